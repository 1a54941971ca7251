#pragma once
// IRecorderMovie: an animation movie that carries a recorder of its own.
#include <memory>

#include "vela/codexinterface/IRecorder.h"

namespace vela {

class IRecorderMovie {
public:
  virtual ~IRecorderMovie() = default;
  virtual std::shared_ptr<IRecorder> getRecorder() = 0;
};

}  // namespace vela
