#pragma once
// MediaTempFile: a temporary local copy of one packaged media file. The base has no file and
// does nothing; the package reader's copier extends it. Completion is Event::COMPLETE.
#include <memory>
#include <string>

#include "rt/core/EventDispatcher.h"

namespace vela {

class MediaTempFile : public rt::EventDispatcher {
public:
  ~MediaTempFile() override = default;
  virtual std::string _url() const { return ""; }
  virtual void _load() {}
  virtual void _pause() {}
  virtual void _resume() {}
  virtual void _unload() {}
};

using MediaTempFilePtr = std::shared_ptr<MediaTempFile>;

}  // namespace vela
