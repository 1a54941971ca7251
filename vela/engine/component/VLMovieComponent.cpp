/*
 * Plays frame ranges of an animation clip shown through a pooled loader. load() takes the loader
 * and onComplete() starts or holds the clip; playFrom() and stopAt() calls made between the two
 * are only stored and take effect on completion. While a range plays, a frame-end callback on the
 * clip counts the passes and restarts the range through a one-frame delay. Starts, stops and
 * destory() raise m_request, which makes a restart still waiting from an earlier range drop out.
 */
#include "vela/engine/component/VLMovieComponent.h"

#include <algorithm>
#include <limits>

#include "rt/clip/AnimationClip.h"
#include "rt/core/Event.h"
#include "rt/core/Trace.h"
#include "rt/display/Sprite.h"
#include "vela/common/pool/DelayPool.h"

namespace vela {

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
}  // namespace

VLMovieComponent::VLMovieComponent(Key) : m_width_org(kNaN), m_height_org(kNaN) {}

VLMovieComponent::~VLMovieComponent() { destory(); }

std::shared_ptr<VLMovieComponent> VLMovieComponent::create() { return std::make_shared<VLMovieComponent>(Key{}); }

void VLMovieComponent::setX(double v) { if (m_loader) m_loader->setX(v); }
void VLMovieComponent::setY(double v) { if (m_loader) m_loader->setY(v); }
void VLMovieComponent::setScaleX(double v) { if (m_loader) m_loader->setScaleX(v); }
void VLMovieComponent::setScaleY(double v) { if (m_loader) m_loader->setScaleY(v); }
void VLMovieComponent::setAlpha(double v) { if (m_loader) m_loader->setAlpha(v); }

// Null until the clip reports itself loaded, so the methods below use this as their test for
// acting at once or doing nothing more than noting the request.
rt::AnimationClip* VLMovieComponent::clip() const {
  if (!m_loader) return nullptr;
  const auto& c = m_loader->clip();
  return c && c->isLoaded() ? c.get() : nullptr;
}

void VLMovieComponent::setInfo(const std::string& url, Callback complete, Callback error) {
  m_url = url;
  m_complete = std::move(complete);
  m_error = std::move(error);
}

void VLMovieComponent::load() {
  if (m_loader) {
    // destory() clears the callbacks along with the old loader, so they are held aside and put
    // back for the new load.
    Callback c = m_complete, e = m_error;
    destory();
    m_complete = std::move(c);
    m_error = std::move(e);
  }
  ++m_request;
  m_bPlay = m_config.autoPlay;
  m_loop = static_cast<std::uint32_t>(std::max(0, m_config.loop));
  // Zeros stand for the whole clip: playFrom() raises start 0 to 1 and turns end 0 into the last
  // frame. Ranges requested before load() are lost here.
  m_startFrame = m_endFrame = m_loopCnt = 0;
  m_playEnd = nullptr;
  m_loader = VLLoader::getInstance();
  std::weak_ptr<VLMovieComponent> weak = weak_from_this();
  m_conns += m_loader->addEventListener(rt::Event::COMPLETE, [weak](rt::Event&) {
    if (auto s = weak.lock()) s->onComplete();
  });
  auto failed = [weak](rt::Event& e) {
    auto* err = dynamic_cast<rt::ErrorEvent*>(&e);
    rt::trace("movie: ", err ? err->text : std::string("load error"));
    if (auto s = weak.lock()) s->onFailed();
  };
  m_conns += m_loader->addEventListener(rt::ErrorEvent::IO_ERROR, failed);
  m_conns += m_loader->addEventListener(rt::ErrorEvent::SECURITY_ERROR, failed);
  m_loader->loadByUrl(m_url);
}

void VLMovieComponent::onFailed() {
  // Copied first because destory() clears m_error. By the time it runs the loader has gone back to
  // the pool, so the callback may start another load.
  Callback err = m_error;
  destory();
  if (err) err();
}

void VLMovieComponent::onComplete() {
  if (!m_loader) return;
  // The load listeners have done their work; the same set now takes the pointer listeners.
  m_conns.clear();
  rt::AnimationClip* c = clip();
  if (!c) {
    rt::trace("movie: ", m_url, " is not an animation clip");
    onFailed();
    return;
  }
  // Held on frame 1 until the request below says otherwise.
  c->gotoAndStop(1);
  m_width_org = c->widthOrg();
  m_height_org = c->heightOrg();
  std::weak_ptr<VLMovieComponent> weak = weak_from_this();
  for (const char* type : {rt::MouseEvent::MOUSE_DOWN, rt::MouseEvent::MOUSE_UP, rt::MouseEvent::MOUSE_MOVE})
    m_conns += m_loader->addEventListener(type, [weak](rt::Event& e) {
      if (auto s = weak.lock()) s->onPointer(e);
    });
  if (m_bPlay) playFrom(m_startFrame, m_endFrame, m_loop, m_playEnd);
  else stopAt(m_startFrame);
  m_isLoaded = true;
  if (m_complete) {
    // A local copy keeps the function alive while it runs, even if it calls destory(), which
    // empties m_complete.
    Callback done = m_complete;
    done();
  }
}

// Climbs from the node that was hit up to, but not including, the loader, and stops the event at
// the first node that handles it. Press and release count as a pair: a node listening for MOUSE_UP
// alone also holds back MOUSE_DOWN.
void VLMovieComponent::onPointer(rt::Event& e) {
  auto* node = dynamic_cast<rt::DisplayObject*>(e.target());
  const bool downUp = e.type() != rt::MouseEvent::MOUSE_MOVE;
  for (; node && node != m_loader.get(); node = node->parent()) {
    auto* sprite = dynamic_cast<rt::Sprite*>(node);
    const bool handles = (sprite && sprite->buttonMode()) || node->hasEventListener(rt::MouseEvent::CLICK) ||
                         (downUp ? node->hasEventListener(rt::MouseEvent::MOUSE_DOWN) ||
                                       node->hasEventListener(rt::MouseEvent::MOUSE_UP)
                                 : node->hasEventListener(rt::MouseEvent::MOUSE_MOVE));
    if (handles) {
      e.stopPropagation();
      return;
    }
  }
}

bool VLMovieComponent::needsWatch() const {
  rt::AnimationClip* c = clip();
  if (!c) return false;
  const auto total = static_cast<std::uint32_t>(c->totalFrames());
  // With 40 frames, an endless 1 to 40 is left to the clip's own playback and loopCount() stays 0;
  // an end of 30, a start of 5 or a finite loop count needs the callback.
  return m_loop > 0 || m_startFrame > 1 || m_endFrame < total;
}

void VLMovieComponent::watch(bool on) {
  if (on == m_watching) return;
  m_watching = on;
  // Asks the loader directly, not clip(), so the callback can also be taken off a clip that does
  // not count as loaded.
  rt::AnimationClip* c = m_loader && m_loader->clip() ? m_loader->clip().get() : nullptr;
  if (!c) return;
  if (!on) {
    c->setFrameEndCallback(nullptr);
    return;
  }
  std::weak_ptr<VLMovieComponent> weak = weak_from_this();
  c->setFrameEndCallback([weak] {
    if (auto s = weak.lock()) s->onFrameEnd();
  });
}

void VLMovieComponent::playFrom(std::uint32_t start, std::uint32_t end, std::uint32_t loop, Callback playEnd) {
  m_bPlay = true;
  rt::AnimationClip* c = clip();
  if (!c) {
    m_startFrame = start;
    m_endFrame = end;
    m_loop = loop;
    m_playEnd = std::move(playEnd);
    return;
  }
  const auto total = static_cast<std::uint32_t>(c->totalFrames());
  start = std::clamp<std::uint32_t>(start, 1, total);
  // An end of -1 arrives as the largest unsigned value and so becomes the last frame.
  if (end == 0 || end > total) end = total;
  ++m_request;
  // A range of one frame, or a reversed one, has nothing to play. With start 15 and end 10 the
  // clip stops on 15 and the end callback runs at once, whatever the loop count.
  if (start >= end) {
    stopAt(start);
    m_playEnd = nullptr;
    if (playEnd) playEnd();
    return;
  }
  m_startFrame = start;
  m_endFrame = end;
  m_loop = loop;
  m_playEnd = std::move(playEnd);
  m_loopCnt = 0;
  watch(needsWatch());
  c->gotoAndPlay(static_cast<int>(start));
}

void VLMovieComponent::stopAt(std::uint32_t frame) {
  m_bPlay = false;
  ++m_request;
  rt::AnimationClip* c = clip();
  if (!c) {
    m_startFrame = frame;
    return;
  }
  frame = std::clamp<std::uint32_t>(frame, 1, static_cast<std::uint32_t>(c->totalFrames()));
  watch(false);
  c->gotoAndStop(static_cast<int>(frame));
}

void VLMovieComponent::play() {
  rt::AnimationClip* c = clip();
  // m_loopCnt is kept, so passes made before a pause still count towards the loop limit.
  if (!c || m_bPlay) return;
  m_bPlay = true;
  ++m_request;
  watch(needsWatch());
  c->play();
}

bool VLMovieComponent::pause() {
  const bool was = m_bPlay;
  m_bPlay = false;
  ++m_request;
  if (rt::AnimationClip* c = clip()) {
    watch(false);
    c->stop();
  }
  return was;
}

void VLMovieComponent::onFrameEnd() {
  rt::AnimationClip* c = clip();
  if (!c) return;
  if (!m_bPlay) {
    watch(false);
    return;
  }
  // For range 5 to 12 with loop 2, frames 5 to 11 return here. The first arrival at 12 restarts
  // the range, the second stops on 12 and reports the end.
  if (static_cast<std::uint32_t>(c->currentFrame()) < m_endFrame) return;
  ++m_loopCnt;
  if (m_loop > 0 && m_loopCnt >= m_loop) {
    m_bPlay = false;
    watch(false);
    c->stop();
    // Moved out before the call, so the callback can start a new range without its own end
    // callback being wiped afterwards.
    Callback done = std::move(m_playEnd);
    m_playEnd = nullptr;
    if (done) done();
    return;
  }
  // Holds the end frame; the range starts again on the next frame.
  c->gotoAndStop(static_cast<int>(m_endFrame));
  std::weak_ptr<VLMovieComponent> weak = weak_from_this();
  const std::uint64_t request = m_request;
  DelayPool::addDelay([weak, request] {
    auto s = weak.lock();
    if (!s || s->m_request != request || !s->m_bPlay) return;
    if (rt::AnimationClip* clip = s->clip()) clip->gotoAndPlay(static_cast<int>(s->m_startFrame));
  }, 1);
}

void VLMovieComponent::destory() {
  m_isLoaded = false;
  m_bPlay = false;
  m_width_org = m_height_org = kNaN;
  ++m_request;
  watch(false);
  m_watching = false;
  m_conns.clear();
  if (m_loader) {
    // watch(false) returns early when nothing was being watched, so the callback is removed here
    // as well before the loader goes back to the pool for another user.
    if (m_loader->clip()) m_loader->clip()->setFrameEndCallback(nullptr);
    m_loader->removeFromParent();
    VLLoader::returnInstance(m_loader);
    m_loader.reset();
  }
  m_complete = m_error = m_playEnd = nullptr;
}

}  // namespace vela
