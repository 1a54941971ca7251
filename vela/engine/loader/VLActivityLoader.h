#pragma once
// VLActivityLoader: loads a study item's book into the view box. Book loading is not part of
// the engine yet: loadBookByURL reports an ErrorEvent (ERROR, id -1) on the loop, never
// COMPLETE.
#include <memory>
#include <string>

#include "rt/core/EventDispatcher.h"

namespace vela {

class VLActivityLoader : public rt::EventDispatcher {
public:
  static VLActivityLoader& instance();

  void loadBookByURL(const std::string& url);
  // Stops a load in progress; nothing is reported for it afterwards.
  void unload();
  const std::string& url() const { return m_url; }

private:
  VLActivityLoader() = default;
  std::string m_url;
  unsigned m_generation = 0;
};

}  // namespace vela
