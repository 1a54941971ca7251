/*
 * Loads a clip file and plays frame ranges on it. playFrom stores the request, start runs it at
 * once or when loading completes, and onFrameEnd counts the passes and calls the end callback.
 * destory drops the callbacks and listeners, so nothing is reported after it.
 */
#include "vela/engine/element/activity/VLHelperMovie.h"

#include <algorithm>
#include <cmath>

namespace vela {

VLHelperMovie::VLHelperMovie(std::string url, std::function<void()> done)
    : m_url(std::move(url)), m_done(std::move(done)), m_clip(rt::make<rt::AnimationClip>()) {
  m_clip->stop();
  m_conns += m_clip->addEventListener(rt::Event::COMPLETE, rt::ListenerKey{this, 1}, [this](rt::Event&) {
    m_loaded = true;
    m_clip->setFrameEndCallback([this] { onFrameEnd(); });
    if (m_hasRequest) start();
    else m_clip->gotoAndStop(1);
    // Called through a copy, so the function stays alive if the callback leads to destory, which
    // empties m_done.
    if (auto d = m_done) d();
  });
  m_conns += m_clip->addEventListener(rt::ErrorEvent::IO_ERROR, rt::ListenerKey{this, 2}, [this](rt::Event&) {
    m_failed = true;
    if (auto d = m_done) d();
  });
}

VLHelperMovie::~VLHelperMovie() { destory(); }

double VLHelperMovie::width_org() const { return m_loaded ? m_clip->widthOrg() : NAN; }
double VLHelperMovie::height_org() const { return m_loaded ? m_clip->heightOrg() : NAN; }

void VLHelperMovie::load() {
  // Loading is attempted once; an empty address reports failure immediately through the same
  // callback.
  if (m_loading || !m_clip) return;
  m_loading = true;
  if (m_url.empty()) {
    m_failed = true;
    if (auto d = m_done) d();
    return;
  }
  m_clip->load(m_url);
}

void VLHelperMovie::destory() {
  m_conns.clear();
  m_done = nullptr;
  m_end = nullptr;
  if (m_clip) {
    m_clip->setFrameEndCallback(nullptr);
    m_clip->stop();
    m_clip->removeFromParent();
  }
}

void VLHelperMovie::playFrom(int first, int last, int passes, std::function<void()> end) {
  m_first = first;
  m_last = last;
  m_passes = passes;
  // A new request replaces the previous end callback without calling it.
  m_end = std::move(end);
  m_hasRequest = true;
  if (m_loaded) start();
}

void VLHelperMovie::start() {
  m_hasRequest = false;
  const int total = std::max(1, m_clip->totalFrames());
  m_first = std::clamp(m_first, 1, total);
  if (m_last <= 0 || m_last > total) m_last = total;
  m_passesDone = 0;
  if (m_first >= m_last) {
    m_ranging = false;
    m_clip->gotoAndStop(m_first);
    // Moved out before the call, because the callback may call playFrom and store a new one that
    // must not be cleared.
    auto end = std::move(m_end);
    m_end = nullptr;
    if (end) end();
    return;
  }
  m_ranging = true;
  m_atEnd = false;
  m_clip->gotoAndPlay(m_first);
}

void VLHelperMovie::onFrameEnd() {
  if (!m_ranging) return;
  // The last frame of the range shows for a frame of its own; the pass ends on the next one.
  if (!m_atEnd) {
    // For one pass of 3 to 5, the call at frame 5 only sets the flag; the next call ends the pass.
    m_atEnd = m_clip->currentFrame() >= m_last;
    return;
  }
  m_atEnd = false;
  ++m_passesDone;
  if (m_passes == 0 || m_passesDone < m_passes) {
    m_clip->gotoAndPlay(m_first);
    return;
  }
  // The range is closed before the callback runs, so a range started from it is not undone here.
  m_ranging = false;
  m_clip->gotoAndStop(m_last);
  auto end = std::move(m_end);
  m_end = nullptr;
  if (end) end();
}

}  // namespace vela
