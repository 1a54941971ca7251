#include "vela/engine/loader/VLActivityLoader.h"

#include "rt/core/Runtime.h"
#include "rt/core/Trace.h"

namespace vela {

VLActivityLoader& VLActivityLoader::instance() {
  static std::shared_ptr<VLActivityLoader> s(new VLActivityLoader());
  return *s;
}

void VLActivityLoader::loadBookByURL(const std::string& url) {
  m_url = url;
  unsigned gen = ++m_generation;
  rt::trace("VLActivityLoader: cannot load ", url, ": book loading is not available in this build");
  std::weak_ptr<rt::EventDispatcher> self = weak_from_this();
  rt::Runtime::current().post([this, self, gen] {
    if (!self.lock() || gen != m_generation) return;
    rt::ErrorEvent e(rt::ErrorEvent::ERROR, "book loading is not available", -1);
    dispatchEvent(e);
  });
}

void VLActivityLoader::unload() {
  ++m_generation;
  m_url.clear();
}

}  // namespace vela
