/*
 * Loads a URL's bytes into memory, from the package when it holds the URL, else over HTTP. Both
 * ways end in COMPLETE or an error event, but a packaged entry answers before loadByUrl returns,
 * so listeners have to be added first. Each new load closes the request before it and clears the
 * old data.
 */
#include "vela/engine/loader/VLURLLoader.h"

#include <algorithm>

#include "rt/core/Event.h"
#include "rt/net/NetworkService.h"
#include "vela/common/util/StrUtil.h"
#include "vela/engine/loader/VLZPKManager.h"

namespace vela {

rt::NetworkLimits VLURLLoader::limits() {
  rt::NetworkLimits l = rt::NetworkService::get().limits();
  // A service limit of 0 stands for none set; taking the minimum with it would give 0 instead of
  // maxBytes.
  l.maxBodyBytes = l.maxBodyBytes == 0 ? maxBytes : std::min(l.maxBodyBytes, maxBytes);
  return l;
}

VLURLLoader::~VLURLLoader() { close(); }

void VLURLLoader::close() {
  if (m_request) m_request->close();
  m_request.reset();
}

void VLURLLoader::loadByUrl(const std::string& url) {
  close();
  m_data.clear();
  m_loaded = m_total = 0;
  m_fromPackage = VLZPKManager::check(url);
  if (m_fromPackage) {
    const std::uint64_t len = VLZPKManager::length(url);
    // The length is tested before the entry is read, so an oversized one is not brought into
    // memory.
    if (len > cap()) {
      rt::ErrorEvent e(rt::ErrorEvent::IO_ERROR, "packaged entry too large: " + url, rt::NetError::BODY_TOO_LARGE);
      dispatchEvent(e);
      return;
    }
    auto bytes = VLZPKManager::load(url);
    // A size other than the announced one counts as a failed read, so partial data is not handed
    // out.
    if (!bytes || bytes->size() != len) {
      rt::ErrorEvent e(rt::ErrorEvent::IO_ERROR, "cannot read the packaged entry " + url, rt::NetError::READ_FAILED);
      dispatchEvent(e);
      return;
    }
    m_data.assign(bytes->begin(), bytes->end());
    m_loaded = m_total = static_cast<double>(len);
    rt::Event e(rt::Event::COMPLETE);
    dispatchEvent(e);
    return;
  }
  rt::URLRequest req(StrUtil::myEncodeURI(url));
  rt::NetworkLimits l = limits();
  l.maxBodyBytes = std::min(l.maxBodyBytes, cap());
  req.limits = l;
  m_request = rt::HttpRequest::create();
  // This object owns the request, so a strong reference in its callbacks would form a cycle. The
  // loader has to be held by a shared_ptr, or the weak reference is empty and the callbacks do
  // nothing.
  std::weak_ptr<EventDispatcher> weak = weak_from_this();
  m_request->onProgress = [weak](double loaded, double total) {
    auto self = std::static_pointer_cast<VLURLLoader>(weak.lock());
    if (!self) return;
    self->m_loaded = loaded;
    self->m_total = total;
    rt::ProgressEvent e(rt::ProgressEvent::PROGRESS, loaded, total);
    self->dispatchEvent(e);
  };
  m_request->onComplete = [weak](const rt::HttpResponse& r) {
    if (auto self = std::static_pointer_cast<VLURLLoader>(weak.lock())) self->finish(r);
  };
  m_request->load(req);
}

void VLURLLoader::finish(const rt::HttpResponse& r) {
  auto keep = shared_from_this();  // a listener may drop the last reference
  if (!r.ok()) {
    rt::ErrorEvent e(r.error == rt::NetErrorKind::Security ? rt::ErrorEvent::SECURITY_ERROR : rt::ErrorEvent::IO_ERROR,
                     r.errorText, r.errorID);
    dispatchEvent(e);
    return;
  }
  // The request's own answer is taken over rather than copied: the request is kept (for
  // close()) but nothing reads its body again.
  m_data = m_request && &r == &m_request->response() ? m_request->takeBody() : r.body;
  // Set from the bytes received, so both counts agree at COMPLETE even if no progress came before.
  m_loaded = m_total = static_cast<double>(m_data.size());
  rt::Event e(rt::Event::COMPLETE);
  dispatchEvent(e);
}

}  // namespace vela
