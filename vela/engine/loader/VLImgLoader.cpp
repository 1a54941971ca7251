/*
 * Shares decoded pictures between their users and shows them in button slots. VLImgLoader keeps
 * one counted entry per URL in a static cache and fetches through a pooled VLLoader, retrying on
 * failure. VLImgInfo takes an entry, listens for its end, puts the bitmap into its own display
 * object and holds the entry for as long as it shows the picture. Listeners must be added before
 * load(), since COMPLETE can be sent inside it.
 */
#include "vela/engine/loader/VLImgLoader.h"

#include <algorithm>
#include <cctype>

#include "rt/core/Event.h"
#include "rt/core/Strings.h"
#include "vela/common/util/StrUtil.h"

namespace vela {

std::map<std::string, VLImgLoaderPtr>& VLImgLoader::cache() {
  static std::map<std::string, VLImgLoaderPtr> c;
  return c;
}

VLImgLoader::~VLImgLoader() = default;

// Each call adds one to the count and needs one matching returnInstance(), or the bitmap stays in
// memory.
VLImgLoaderPtr VLImgLoader::getInstance(const std::string& url) {
  auto& c = cache();
  auto it = c.find(url);
  if (it == c.end()) it = c.emplace(url, std::make_shared<VLImgLoader>(Key{}, url)).first;
  ++it->second->m_cnt;
  return it->second;
}

void VLImgLoader::returnInstance(const VLImgLoaderPtr& loader) {
  if (!loader) return;
  if (loader->m_cnt > 0) --loader->m_cnt;
  if (loader->m_cnt > 0) return;
  auto& c = cache();
  // Erased before unload(), which clears the URL that serves as the key. The identity check spares
  // a newer loader cached under the same URL.
  if (auto it = c.find(loader->m_url); it != c.end() && it->second == loader) c.erase(it);
  loader->unload();
}

// Counts are ignored here: users that still hold a loader keep an emptied one, whose load() does
// nothing because its URL is gone.
void VLImgLoader::clearChahe() {
  auto all = std::move(cache());
  cache().clear();
  for (auto& [url, loader] : all) loader->unload();
}

std::size_t VLImgLoader::cacheSize() { return cache().size(); }

void VLImgLoader::unload() {
  // After a success the VLLoader still has the bitmap as its child, so it is released before the
  // pixels are disposed.
  releaseLoader();
  if (m_bmpData) m_bmpData->dispose();
  m_bmpData.reset();
  m_url.clear();
  m_errCnt = 0;
}

void VLImgLoader::releaseLoader() {
  if (!m_loader) return;
  m_loader->removeListenersOf(this);
  VLLoader::returnInstance(m_loader);
  m_loader.reset();
}

void VLImgLoader::load() {
  if (m_url.empty()) return;
  if (m_bmpData) {
    rt::Event e(rt::Event::COMPLETE);
    dispatchEvent(e);
    return;
  }
  // Three failures have ended the last round, so counting starts again from 0.
  if (m_errCnt > 2) {
    m_errCnt = 0;
    releaseLoader();
  }
  if (!m_loader) tryLoad();  // a running try's COMPLETE reaches every listener
}

void VLImgLoader::tryLoad() {
  m_loader = VLLoader::getInstance();
  m_conns += m_loader->addEventListener(rt::Event::COMPLETE, rt::ListenerKey{this, 1}, [this](rt::Event&) { onComplete(); });
  auto onError = [this](rt::Event& e) {
    auto* err = dynamic_cast<rt::ErrorEvent*>(&e);
    onFailed(err ? err->text : "load failed", err ? err->errorID : 0);
  };
  m_conns += m_loader->addEventListener(rt::ErrorEvent::IO_ERROR, rt::ListenerKey{this, 2}, onError);
  m_conns += m_loader->addEventListener(rt::ErrorEvent::SECURITY_ERROR, rt::ListenerKey{this, 3}, onError);
  m_loader->loadByUrl(m_url);
}

void VLImgLoader::onComplete() {
  // Bytes that loaded as an animation clip give no bitmap and count as a failed try.
  if (!m_loader->bitmapData()) {
    onFailed("not an image: " + m_url, 0);
    return;
  }
  // A listener may return the last reference during the dispatch; this one keeps the object alive
  // until it ends.
  auto keep = std::static_pointer_cast<VLImgLoader>(shared_from_this());
  m_loader->removeListenersOf(this);
  m_bmpData = m_loader->bitmapData();
  rt::Event e(rt::Event::COMPLETE);
  dispatchEvent(e);
}

void VLImgLoader::onFailed(const std::string& text, int id) {
  auto keep = shared_from_this();
  ++m_errCnt;
  releaseLoader();
  // Failures 1 and 2 start another try, the third sends the error. Retries do not nest, because
  // VLLoader reports only after loadByUrl has returned.
  if (m_errCnt > 2) {
    rt::ErrorEvent e(rt::ErrorEvent::IO_ERROR, text, id);
    dispatchEvent(e);
  } else {
    tryLoad();
  }
}

// --- VLImgInfo

VLImgInfo::VLImgInfo() : m_bmp(rt::make<rt::Bitmap>(nullptr, true)) {}

VLImgInfo::~VLImgInfo() { dropLoader(); }

void VLImgInfo::setUrl(const std::string& url) {
  m_url = url;
  if (m_url.empty()) m_isLoaded = true;
}

std::shared_ptr<rt::Bitmap> VLImgInfo::bmp() const { return m_bmp->bitmapData() ? m_bmp : nullptr; }

void VLImgInfo::dropLoader() {
  if (!m_loader) return;
  m_loader->removeListenersOf(this);
  VLImgLoader::returnInstance(m_loader);
  m_loader.reset();
}

void VLImgInfo::load(const std::string& url, Callback complete) {
  // A slot that already has a bitmap keeps it even if setUrl() changed the source. To change the
  // picture, call unload(), then setUrl(), then load().
  if (m_url.empty() || m_bmp->bitmapData()) {
    m_isLoaded = true;
    if (complete) complete(*this);
    return;
  }
  if (m_isLoading) return;  // the running load calls back with its own callback
  m_isLoaded = false;
  const std::string ext = rt::lower(StrUtil::getFileExt(m_url));
  // The source as written: a query or fragment behind the extension is not an image.
  const auto cut = m_url.find_first_of("?#");
  // "a.PNG" passes, while "a.png?v=2" or "a.bmp" finishes at once as loaded, with bmp() returning
  // none.
  if (cut != std::string::npos || (ext != "jpg" && ext != "png" && ext != "gif")) {
    m_isLoaded = true;
    if (complete) complete(*this);
    return;
  }
  m_bmp->removeFromParent();
  m_bmp->setBitmapData(nullptr);
  dropLoader();
  m_complete = std::move(complete);
  // Set before m_loader->load(), which may call finish() at once; finish() drops the picture when
  // this is false.
  m_isLoading = true;
  m_loader = VLImgLoader::getInstance(url);
  m_conns += m_loader->addEventListener(rt::Event::COMPLETE, rt::ListenerKey{this, 1}, [this](rt::Event&) { finish(true); });
  m_conns += m_loader->addEventListener(rt::ErrorEvent::IO_ERROR, rt::ListenerKey{this, 2}, [this](rt::Event&) { finish(false); });
  m_loader->load();
}

void VLImgInfo::finish(bool ok) {
  // The loader is shared, and another user's load() can send COMPLETE again, which must not run
  // finish() a second time.
  m_loader->removeListenersOf(this);
  if (ok && m_isLoading && m_loader->bmpData()) {
    // m_loader is kept on success: its count stops the bitmap from being disposed while the slot
    // shows it.
    m_bmp->setBitmapData(m_loader->bmpData());
    m_bmp->setSmoothing(true);
  } else {
    dropLoader();
  }
  // True after a failure as well; bmp() tells whether there is a picture.
  m_isLoaded = true;
  m_isLoading = false;
  Callback cb = std::move(m_complete);
  m_complete = nullptr;
  if (cb) cb(*this);
}

void VLImgInfo::unload() {
  m_isLoaded = false;
  m_isLoading = false;
  m_url.clear();
  m_complete = nullptr;
  m_bmp->removeFromParent();
  // The bitmap is detached before dropLoader(), since returning the last reference disposes its
  // pixels. The pending callback is dropped uncalled.
  m_bmp->setBitmapData(nullptr);
  dropLoader();
}

}  // namespace vela
