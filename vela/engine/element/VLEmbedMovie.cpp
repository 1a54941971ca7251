/*
 * Ties an animation clip, held by a movie component, to the element's loading, playing and
 * pausing. loadByURL hands a clip address to the component and its callbacks lead to onLoaded or
 * onFailed. m_isPlaying carries the wish to run across a pause, so playElement resumes only a
 * movie that was meant to run. Resizing fits the clip to the content box and lays a clipping shape
 * and a tap area over the same rectangle.
 */
#include "vela/engine/element/VLEmbedMovie.h"

#include <cmath>

#include "rt/clip/AnimationClip.h"
#include "rt/core/Strings.h"
#include "vela/engine/LoadState.h"
#include "vela/engine/loader/VLMediaLoader.h"
#include "vela/widgets/mplayer/event/MPREvents.h"

namespace vela {

VLEmbedMovie::VLEmbedMovie() : m_comp(VLMovieComponent::create()) {}

VLEmbedMovie::~VLEmbedMovie() { m_comp->destory(); }

SetupResult VLEmbedMovie::init(const pugi::xml_node& node, VLContainer* owner) {
  SetupResult r = VLLoadElement::init(node, owner);
  if (!r.ok()) return r;
  // Only the exact value "false" turns autoplay off; a missing attribute leaves it on.
  m_autoPlay = std::string(node.attribute("autoplay").value()) != "false";
  config().autoPlay = m_autoPlay;
  // Movies loop unless told not to (media elements play once by default).
  config().loop = std::string(node.attribute("loop").value()) != "false" ? 0 : 1;
  // Set directly and not through setState, so that setting up the element sends no event.
  m_state = "uninitialized";
  m_isPlaying = m_autoPlay;
  return r;
}

void VLEmbedMovie::setState(const std::string& s) {
  // Repeating the current state is silent, so listeners get one event for each real change.
  if (s == m_state) return;
  m_state = s;
  MPRStageChangeEvent e(MPRStageChangeEvent::MPR_STATE_CHANGE, s);
  dispatchEvent(e);
}

void VLEmbedMovie::loadByURL(const std::string& url) {
  if (url.empty()) {
    VLLoadElement::loadByURL(url);
    return;
  }
  const auto dot = url.find_last_of('.');
  // The text after the last dot, in lower case, decides: "a/B.XYZ" gives "xyz", and an address
  // without a dot gives an empty extension.
  const std::string ext = dot == std::string::npos ? "" : rt::lower(url.substr(dot + 1));
  if (ext == VLMediaLoader::CLIP_EXTENSION) {
    // The callbacks hold the element weakly: a load that ends late neither keeps it alive nor
    // touches one that is gone.
    std::weak_ptr<VLEmbedMovie> weak = std::static_pointer_cast<VLEmbedMovie>(shared());
    m_comp->setInfo(
        absUrl(url),
        [weak] {
          if (auto s = weak.lock()) s->onLoaded();
        },
        [weak] {
          if (auto s = weak.lock()) s->onFailed();
        });
    m_comp->load();
    setState("loading");
    return;
  }
  // Not a movie file: nothing to show. A fixed box has counted as loaded already; an automatic
  // or same-ratio one would wait for a size that never comes.
  if (geom()->autoSize() || geom()->isSameRatio()) completeEmpty();
}

void VLEmbedMovie::completeEmpty() {
  // Once the content counts as loaded, a further call changes nothing.
  if (contentLoaded() && loadState() >= LoadState::LOADED) return;
  // The load state is only raised here, never lowered.
  if (loadState() < LoadState::LOADING) setLoadState(LoadState::LOADING);
  if (geom()->autoSize()) setBgLoaded(true);
  contentLoadComplete();
  myResizeHandler(false);
}

void VLEmbedMovie::onLoaded() {
  rt::DisplayObjectPtr d = m_comp->disp();
  if (!d) return;
  // Each finished load starts again from the authored autoplay, whatever play or stop calls came
  // before it.
  m_isPlaying = m_autoPlay;
  // Taps go to the page, never to the movie.
  d->setMouseEnabled(false);
  if (auto* box = dynamic_cast<rt::DisplayObjectContainer*>(d.get())) box->setMouseChildren(false);
  addNextBG(d);
  // Scale, clip and tap area are set before the content is reported as loaded, and "ready" goes
  // out last, so its listeners find the movie in place.
  myResizeHandler(false);
  if (!contentLoaded()) contentLoadComplete();
  setState("ready");
}

void VLEmbedMovie::onFailed() {
  unloadContent();
  if (!display()) return;
  completeEmpty();
}

void VLEmbedMovie::unloadContent() {
  m_comp->destory();
  // Both shapes are emptied and detached but kept, so the next load draws into them again.
  if (m_hitBox) {
    m_hitBox->graphics().clear();
    m_hitBox->removeFromParent();
  }
  if (m_clipMask) {
    m_clipMask->graphics().clear();
    m_clipMask->removeFromParent();
  }
  setState("uninitialized");
  VLLoadElement::unloadContent();
}

rt::Shape* VLEmbedMovie::contentClip() {
  // A mask from getContentMask wins over the plain rectangle, which is redrawn at every call
  // because the content box may have changed.
  if (rt::Shape* shaped = getContentMask()) return shaped;
  // A plain rectangle clips too.
  if (!m_clipMask) m_clipMask = rt::make<rt::Shape>();
  if (m_clipMask->parent() != this) addChild(m_clipMask);
  const rt::Rectangle c = geom()->contentRect();
  auto& g = m_clipMask->graphics();
  g.clear();
  g.beginFill(0xFF0000, 1);
  g.drawRect(c.x, c.y, c.width, c.height);
  g.endFill();
  return m_clipMask.get();
}

rt::Point VLEmbedMovie::myResizeHandler(bool withChildren, double, double) {
  rt::AnimationClip* clip = m_comp->clip();
  // The natural size passed in is ignored: the clip's own size counts, or NaN while there is no
  // clip.
  const double nw = clip ? m_comp->width_org() : NAN, nh = clip ? m_comp->height_org() : NAN;
  rt::Point r = VLElement::myResizeHandler(withChildren, nw, nh);
  if (!clip || shrinkWhenUnsized(r, withChildren)) return r;
  if (r.x > 0 && r.y > 0) {
    const rt::Rectangle c = geom()->contentRect();
    m_comp->setX(c.x);
    m_comp->setY(c.y);
    // The two scales are independent: a clip of 200 by 100 in a box of 400 by 300 gets 2 and 3, so
    // it fills the box and may be stretched.
    m_comp->setScaleX(r.x / nw);
    m_comp->setScaleY(r.y / nh);
    rt::Shape* mask = contentClip();
    if (auto d = m_comp->disp()) d->setMask(mask ? mask->shared() : nullptr);
    // The movie itself is deaf: the element takes the taps over the box it shows.
    if (!m_hitBox) m_hitBox = rt::make<rt::Shape>();
    if (m_hitBox->parent() != this) addChild(m_hitBox);
    auto& g = m_hitBox->graphics();
    g.clear();
    g.beginFill(0, 0);
    g.drawRect(c.x, c.y, c.width, c.height);
    g.endFill();
  }
  return r;
}

void VLEmbedMovie::initElement() {
  VLLoadElement::initElement();
  m_isPlaying = m_autoPlay;
  if (rt::AnimationClip* clip = m_comp->clip()) {
    // Both branches go back to frame 1. A loop count below 0 becomes 0, since the cast to unsigned
    // would turn it into a huge number.
    if (m_autoPlay)
      m_comp->playFrom(1, static_cast<std::uint32_t>(clip->totalFrames()),
                       static_cast<std::uint32_t>(std::max(0, config().loop)));
    else
      m_comp->stopAt(1);
  }
}

void VLEmbedMovie::playElement(bool flag) {
  VLLoadElement::playElement(flag);
  // A movie that was stopped before the pause stays stopped.
  if (m_comp->clip() && m_isPlaying) m_comp->play();
}

void VLEmbedMovie::pauseElement() {
  VLLoadElement::pauseElement();
  // What pause() returns becomes the flag that the next playElement reads.
  if (m_comp->clip()) m_isPlaying = m_comp->pause();
}

void VLEmbedMovie::playFrom(int start, int end, int loop) {
  rt::AnimationClip* clip = m_comp->clip();
  if (!clip) return;
  m_isPlaying = true;
  // At frame 7, a start of -1 with an end of 20 plays 7 to 20.
  if (start < 1) start = clip->currentFrame();
  // -1 wraps to the largest frame number: the last frame.
  m_comp->playFrom(static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end), static_cast<std::uint32_t>(loop));
  setState("playing");
}

void VLEmbedMovie::stopAt(int frame) {
  rt::AnimationClip* clip = m_comp->clip();
  if (!clip) return;
  m_isPlaying = false;
  if (frame < 1) frame = clip->currentFrame();
  m_comp->stopAt(static_cast<std::uint32_t>(frame));
  setState("paused");
}

void VLEmbedMovie::stop() {
  if (!m_comp->clip()) return;
  m_isPlaying = false;
  // Unlike stopAt(1), which reports "paused", this reports "ready".
  m_comp->stopAt(1);
  setState("ready");
}

int VLEmbedMovie::currentTime() const {
  rt::AnimationClip* clip = m_comp->clip();
  return clip ? clip->currentFrame() : -1;
}

void VLEmbedMovie::playRange(double start, double end, int loop) {
  // The value is clamped before the cast, because a double outside the int range has no defined
  // result. Fractions are cut, so 12.9 gives 12; NaN and infinity give -1, which playFrom reads as
  // the current or last frame.
  auto frame = [](double v) { return std::isfinite(v) ? static_cast<int>(std::clamp(v, -1.0, 2147483647.0)) : -1; };
  playFrom(frame(start), frame(end), loop);
}

void VLEmbedMovie::stopRange(double at) {
  stopAt(std::isfinite(at) ? static_cast<int>(std::clamp(at, -1.0, 2147483647.0)) : -1);
}

}  // namespace vela
