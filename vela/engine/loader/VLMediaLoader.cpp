/*
 * Loads an image or animation clip for one display object and reports the outcome by COMPLETE.
 * loadImage picks the source: a packaged entry, the content of the cached loader for the same URL,
 * a wait for that loader, or a download. Packaged, copied clip and downloaded content goes through
 * a VLLoader, whose COMPLETE leads through loaded to check and whose errors lead to failedTry. The
 * static cache holds strong references, and m_generation voids the steps that unload has
 * overtaken.
 */
#include "vela/engine/loader/VLMediaLoader.h"

#include <algorithm>
#include <cctype>

#include "rt/core/Event.h"
#include "rt/core/Strings.h"
#include "vela/common/pool/DelayPool.h"
#include "vela/common/util/StrUtil.h"
#include "vela/engine/LoadState.h"
#include "vela/engine/loader/VLURLLoader.h"
#include "vela/engine/loader/VLZPKManager.h"

namespace vela {

namespace {
constexpr std::uint32_t kMaxRetries = 3;  // further tries after the first
constexpr std::int32_t kRetryFrames = 4;  // the retry runs on the fifth frame after a failure
constexpr std::int32_t kSizeChecks = 3;   // re-checks of a size that reads 0

bool isClipUrl(const std::string& url) {
  // Compared in lower case, so an extension written JSON makes a clip as well.
  return rt::lower(StrUtil::getFileExt(url)) == VLMediaLoader::CLIP_EXTENSION;
}
}  // namespace

std::map<std::string, VLMediaLoaderPtr>& VLMediaLoader::cache() {
  static std::map<std::string, VLMediaLoaderPtr> c;
  return c;
}

VLMediaLoader::VLMediaLoader(Key, std::string url, bool smoothing)
    : m_url(std::move(url)), m_isMovie(isClipUrl(m_url)), m_smoothing(smoothing), m_state(LoadState::INITED) {}

VLMediaLoader::~VLMediaLoader() {
  if (m_loader) VLLoader::returnInstance(m_loader);
}

VLMediaLoaderPtr VLMediaLoader::getInstance(const std::string& url, bool smoothing) {
  auto l = std::make_shared<VLMediaLoader>(Key{}, url, smoothing);
  // The cache's reference keeps this loader alive after its user has let go, until unloadCache or
  // a replacement in check.
  if (!cache().count(url) && !VLZPKManager::check(url)) cache()[url] = l;
  return l;
}

void VLMediaLoader::unloadCache() {
  // The map is emptied before the first unload, so a loader registered while the unloading runs
  // goes into a fresh map, not into the one being walked.
  auto all = std::move(cache());
  cache().clear();
  for (auto& [url, l] : all) l->unload();
}

std::size_t VLMediaLoader::cacheSize() { return cache().size(); }

VLMediaLoaderPtr VLMediaLoader::entry() const {
  auto it = cache().find(m_url);
  return it == cache().end() ? nullptr : it->second;
}

rt::DisplayObjectPtr VLMediaLoader::displayObj() const {
  if (m_state != LoadState::LOADED) return nullptr;
  if (m_isMovie) return m_loader;
  return m_bmp;
}

std::string VLMediaLoader::getBytes() const {
  return m_state == LoadState::LOADED && m_isMovie && m_loader ? m_loader->bytes() : std::string();
}

// The weak reference keeps a waiting step from prolonging this object's life. The generation is
// compared too, because the object may outlive the load that the step belonged to.
void VLMediaLoader::later(std::int32_t frames, void (VLMediaLoader::*fn)()) {
  std::weak_ptr<VLMediaLoader> weak = self();
  const std::uint64_t gen = m_generation;
  DelayPool::addDelay([weak, gen, fn] {
    auto s = weak.lock();
    if (s && s->m_generation == gen) (s.get()->*fn)();
  }, frames);
}

void VLMediaLoader::takeLoader() {
  releaseLoader();
  m_loader = VLLoader::getInstance();
  m_conns += m_loader->addEventListener(rt::Event::COMPLETE, rt::ListenerKey{this, 1}, [this](rt::Event&) { loaded(); });
  auto onError = [this](rt::Event&) { failedTry(); };
  m_conns += m_loader->addEventListener(rt::ErrorEvent::IO_ERROR, rt::ListenerKey{this, 2}, onError);
  m_conns += m_loader->addEventListener(rt::ErrorEvent::SECURITY_ERROR, rt::ListenerKey{this, 3}, onError);
}

void VLMediaLoader::releaseLoader() {
  if (!m_loader) return;
  // Listeners go first: once handed back, the instance may serve another user, and its events must
  // not reach this object.
  m_loader->removeListenersOf(this);
  VLLoader::returnInstance(m_loader);
  m_loader.reset();
}

void VLMediaLoader::loadImage() {
  if (m_state == LoadState::LOADING) return;
  if (m_state >= LoadState::LOADED) {
    complete();
    return;
  }
  if (VLZPKManager::check(m_url)) {
    auto bytes = VLURLLoader::create(VLURLLoader::DataFormat::BINARY);
    bool ok = false;
    // Held for this call only: a late answer must not reach the stack variable.
    rt::Connection done = bytes->addEventListener(rt::Event::COMPLETE, [&ok](rt::Event&) { ok = true; });
    bytes->loadByUrl(m_url);  // a packaged entry answers at once
    m_state = LoadState::LOADING;
    m_chk = 0;
    takeLoader();
    if (!ok) {
      failedTry();
      return;
    }
    m_loader->loadBytes(bytes->data());
    return;
  }
  auto e = entry();
  // An entry that is neither loaded nor loading, such as one between two tries, gives nothing to
  // copy or wait for, so this loader downloads on its own, as it does when the copy fails.
  if (e && e.get() != this && e->m_state == LoadState::LOADED) {
    if (copyFrom(*e)) return;
  } else if (e && e.get() != this && e->m_state == LoadState::LOADING) {
    waitFor(e);
    return;
  }
  fetch();
}

void VLMediaLoader::fetch() {
  releaseLoader();
  m_state = LoadState::LOADING;
  m_chk = 0;
  takeLoader();
  m_loader->loadByUrl(m_url);
}

// For a clip, true means only that loading has begun, and COMPLETE follows by way of check; for a
// bitmap, COMPLETE has been sent before the return. On false nothing has changed, so loadImage can
// still turn to fetch.
bool VLMediaLoader::copyFrom(const VLMediaLoader& other) {
  if (m_isMovie) {
    const std::string bytes = other.getBytes();
    if (bytes.empty()) return false;
    m_state = LoadState::LOADING;
    m_chk = 0;
    takeLoader();
    m_loader->loadBytes(bytes);
    return true;
  }
  auto data = other.m_bmp ? other.m_bmp->bitmapData() : nullptr;
  // A clone, because unload disposes the bitmap data and would otherwise take the picture from the
  // other loader too.
  auto copy = data ? data->clone() : nullptr;
  if (!copy) return false;
  if (m_bmp) m_bmp->removeFromParent();
  m_bmp = rt::make<rt::Bitmap>(copy, m_smoothing);
  addChild(m_bmp);
  m_ow = other.m_ow;
  m_oh = other.m_oh;
  m_state = LoadState::LOADED;
  complete();
  return true;
}

void VLMediaLoader::waitFor(const VLMediaLoaderPtr& other) {
  m_state = LoadState::LOADING;
  m_waitingOn = other;
  const std::uint64_t gen = m_generation;
  std::weak_ptr<VLMediaLoader> weak = self();
  // The entry sends COMPLETE on success or after its last try, not between tries, so one event
  // settles the wait.
  m_conns += other->addEventListener(rt::Event::COMPLETE, rt::ListenerKey{this, 4}, [weak, gen](rt::Event&) {
    auto s = weak.lock();
    if (!s || s->m_generation != gen) return;
    auto o = s->m_waitingOn.lock();
    s->m_waitingOn.reset();
    if (!o) return;
    o->removeListenersOf(s.get());
    s->m_state = LoadState::INITED;
    if (o->m_state == LoadState::LOADED && s->copyFrom(*o)) return;
    s->m_state = o->m_state;  // the entry failed: no try of its own
    s->complete();
  });
}

void VLMediaLoader::loaded() {
  m_chk = 0;
  check();
}

// Content can report a size of 0 at first, so it is looked at again one frame later, up to four
// looks in all. A width of 0 and a height of 50 at every look end as m_ow 20 and m_oh 50.
void VLMediaLoader::check() {
  if (!m_loader || m_state != LoadState::LOADING) return;
  const double w = m_loader->contentWidth(), h = m_loader->contentHeight();
  if (!((w > 0 && h > 0) || m_chk >= kSizeChecks)) {
    ++m_chk;
    later(1, &VLMediaLoader::check);
    return;
  }
  m_ow = w > 0 ? w : DEFAULT_SIZE;
  m_oh = h > 0 ? h : DEFAULT_SIZE;
  if (m_isMovie) {
    if (!m_loader->clip() && !m_loader->bitmapData()) {
      failedTry();
      return;
    }
    // The loader itself becomes the child on display, so it is kept and just its listeners go.
    m_loader->removeListenersOf(this);
    addChild(m_loader);
  } else {
    auto data = m_loader->bitmapData();
    auto copy = data ? data->clone() : nullptr;
    if (!copy) {
      failedTry();
      return;
    }
    if (m_bmp) m_bmp->removeFromParent();
    m_bmp = rt::make<rt::Bitmap>(copy, m_smoothing);
    addChild(m_bmp);
    data->dispose();
    releaseLoader();
  }
  m_state = LoadState::LOADED;
  complete();
  auto e = entry();
  // A success takes the place of an entry that has failed or is still trying, so later loaders
  // find content to copy.
  if (e && e.get() != this && e->m_state != LoadState::LOADED) cache()[m_url] = self();
}

// With m_nTry at 0, 1 or 2 another try is scheduled; at 3, the fourth failure, the load is given
// up. The state goes back to INITED for a retry because loadImage returns at once while it is
// LOADING.
void VLMediaLoader::failedTry() {
  auto keep = self();
  const bool retry = m_nTry < kMaxRetries;
  ++m_nTry;
  if (retry) {
    releaseLoader();
    m_state = LoadState::INITED;
    later(kRetryFrames, &VLMediaLoader::loadImage);
  } else {
    unload();
    complete();
  }
}

void VLMediaLoader::complete() {
  // A listener may drop the last reference to this object during the dispatch.
  auto keep = self();
  rt::Event e(rt::Event::COMPLETE);
  dispatchEvent(e);
}

void VLMediaLoader::unload() {
  // Raised first, so that delayed checks, retries and wait callbacks of the dropped load find
  // another number and do nothing.
  ++m_generation;
  if (auto o = m_waitingOn.lock()) o->removeListenersOf(this);
  m_waitingOn.reset();
  releaseLoader();
  if (m_bmp) {
    if (auto d = m_bmp->bitmapData()) d->dispose();
    m_bmp->removeFromParent();
    m_bmp.reset();
  }
  removeChildren();
  m_state = LoadState::UNLOAD;
}

}  // namespace vela
