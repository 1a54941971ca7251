/*
 * Shows one picture fetched through a shared loader, either stretched to the content box or scaled
 * to cover it inside a scroller. load() wires the sibling buttons and the scroller; loadByURL()
 * obtains the loader, whose events lead to onLoaded() or onFailed(), and myResizeHandler() then
 * places the bitmap from its pixel size. A held button is tracked by onButtonState() and moves the
 * content box once a frame in onFrame(), while the scroller's change event makes
 * updateScrollButtons() disable a button at its end of the range. The bitmap object is kept from
 * load to load, while unloadContent() drops the loader and its data.
 */
#include "vela/engine/element/VLImage.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "rt/core/Strings.h"
#include "vela/common/util/StrUtil.h"
#include "vela/engine/LoadState.h"
#include "vela/engine/VLConstant.h"
#include "vela/engine/component/VLScroller.h"
#include "vela/engine/element/VLButton.h"
#include "vela/engine/element/base/VLContainer.h"

namespace vela {

namespace {
constexpr std::uint64_t kTag = 0x696d616765ull;
enum : std::uint64_t { T_LOADED = kTag, T_FAILED, T_UP, T_DOWN, T_OWNER, T_SCROLL, T_FRAME };
}  // namespace

VLImage::VLImage() : VLImage(std::string(TAG)) {}

// The bitmap starts without data and loads only swap what it shows, so bitmap() has an object to
// return before a picture has arrived.
VLImage::VLImage(std::string type) : VLPooled(std::move(type)), m_bmp(rt::make<rt::Bitmap>(nullptr, true)) {
  m_scrollerInfo = std::make_unique<VLScrollerInfo>();
}

VLImage::~VLImage() { dropLoader(); }

SetupResult VLImage::init(const pugi::xml_node& node, VLContainer* owner) {
  SetupResult r = VLLoadElement::init(node, owner);
  if (!r.ok()) return r;
  // The check keeps a repeated init from taking a second scroller; returnMe() gives back the one
  // held.
  if (geom()->bScroll() && !m_scroller) {
    auto style = VLStyle::parseString("overflow-x:auto;overflow-y:auto");
    m_scroller = VLScroller::getInstance(*style, true, true, false);
  }
  return r;
}

bool VLImage::load() {
  if (!VLLoadElement::load()) return false;
  if (m_scroller) {
    auto findButton = [this](const std::string& id) -> std::shared_ptr<VLButton> {
      if (id.empty() || !owner()) return nullptr;
      auto* b = dynamic_cast<VLButton*>(owner()->getChildByID(id, false));
      return b ? std::static_pointer_cast<VLButton>(b->shared()) : nullptr;
    };
    // The buttons are looked up by id among the owner's children and held weakly, so this element
    // does not keep them alive.
    auto up = findButton(m_scrollerInfo->scrUpBtnID()), down = findButton(m_scrollerInfo->scrDownBtnID());
    m_scrUpBtn = up;
    m_scrDownBtn = down;
    if (up) m_conns += up->addEventListener(VLButton::CHANGED_STATE, rt::ListenerKey{this, T_UP}, [this, b = up.get()](rt::Event&) { onButtonState(b); });
    if (down)
      m_conns += down->addEventListener(VLButton::CHANGED_STATE, rt::ListenerKey{this, T_DOWN}, [this, b = down.get()](rt::Event&) { onButtonState(b); });
    // The button states are first set when the owner completes. The flag keeps another load() from
    // adding the listener again before then.
    if ((up || down) && owner() && !m_ownerListened) {
      m_ownerListened = true;
      m_conns += owner()->addEventListener(rt::Event::COMPLETE, rt::ListenerKey{this, T_OWNER}, [this](rt::Event&) {
        owner()->removeEventListener(rt::Event::COMPLETE, rt::ListenerKey{this, T_OWNER});
        m_ownerListened = false;
        updateScrollButtons();
      });
    }
    VLScrollBarOptions o;
    o.barShow = int(m_scrollerInfo->barShow());
    o.barColor = m_scrollerInfo->barColor();
    o.barGap = m_scrollerInfo->barGap();
    m_scroller->setInfo(o);
    addNextBG(m_scroller);
    if (up || down)
      m_conns += m_scroller->addEventListener(VLScroller::CHANGED_SCROLL, rt::ListenerKey{this, T_SCROLL},
                                   [this](rt::Event&) { updateScrollButtons(); });
  }
  return true;
}

// A picture address meets one of three cases. A loader that already has its data goes straight to
// onLoaded(), which is how a picture that arrived while hidden appears later. A loader still busy
// is left alone, since its listeners are in place. With no loader, one is obtained and started; a
// failure drops the loader, so the next call tries afresh.
void VLImage::loadByURL(const std::string& url) {
  if (url.empty()) {
    VLLoadElement::loadByURL(url);
    return;
  }
  // Lower-casing first lets "photo.PNG" count as a png.
  const std::string ext = rt::lower(StrUtil::getFileExt(url));
  if (ext == "jpg" || ext == "png" || ext == "gif") {
    if (m_loader && m_loader->bmpData()) {
      onLoaded();
    } else if (!m_loader) {
      m_loader = VLImgLoader::getInstance(absUrl(url));
      // Both listeners go on before load(), so an event raised during that call is not missed.
      m_conns += m_loader->addEventListener(rt::Event::COMPLETE, rt::ListenerKey{this, T_LOADED}, [this](rt::Event&) { onLoaded(); });
      m_conns += m_loader->addEventListener(rt::ErrorEvent::IO_ERROR, rt::ListenerKey{this, T_FAILED}, [this](rt::Event&) { onFailed(); });
      m_loader->load();
    }
    return;
  }
  // Not a picture: nothing to show.
  if (display()) {
    if (geom()->autoSize()) setBgLoaded(true);
    if (!contentLoaded()) contentLoadComplete();
  }
}

void VLImage::onLoaded() {
  if (!m_loader) return;
  m_loader->removeListenersOf(this);
  rt::BitmapDataPtr data = m_loader->bmpData();
  if (!data) return;
  m_bmp->setBitmapData(data);
  m_bmp->setSmoothing(true);
  // A hidden image keeps the picture for when it is shown.
  if (!display()) return;
  showBitmap();
  setLoadState(LoadState::LOADED);
  myResizeHandler(false);
  // A fixed-size image counted its content complete when the load started.
  if (!contentLoaded()) contentLoadComplete();
}

void VLImage::onFailed() {
  if (!m_loader) return;
  // This also drops the loader and empties the bitmap, so the resize below runs as for an image
  // without a picture.
  unloadContent();
  if (!display()) return;
  // Still loading as far as the page is concerned: the element completes without a picture.
  setLoadState(LoadState::LOADING);
  if (geom()->autoSize()) setBgLoaded(true);
  contentLoadComplete();
  myResizeHandler(false);
}

void VLImage::showBitmap() {
  if (m_scroller) {
    if (m_bmp->parent() != m_scroller->contentBox().get()) m_scroller->contentBox()->addChild(m_bmp);
  } else if (m_bmp->parent() != this) {
    addNextBG(m_bmp);
  }
}

void VLImage::dropLoader() {
  if (!m_loader) return;
  // Other images may be using the same loader, so only this element's listeners are removed. That
  // comes before the loader is handed back, as it must not call here afterwards.
  m_loader->removeListenersOf(this);
  VLImgLoader::returnInstance(m_loader);
  m_loader.reset();
}

void VLImage::unloadContent() {
  // The bitmap lets go of the picture before the loader that owns the picture is returned.
  m_bmp->removeFromParent();
  m_bmp->setBitmapData(nullptr);
  m_bmp->setMask(nullptr);
  dropLoader();
  VLLoadElement::unloadContent();
}

rt::Point VLImage::myResizeHandler(bool withChildren, double, double) {
  rt::BitmapDataPtr data = m_bmp->bitmapData();
  // NAN tells the base that there is no natural size. The divisions by nw and nh further down are
  // reached only with data.
  const double nw = data ? data->width() : NAN, nh = data ? data->height() : NAN;
  rt::Point r = VLElement::myResizeHandler(withChildren, nw, nh);
  if (shrinkWhenUnsized(r, withChildren)) return r;
  if (!data) return r;
  rt::Shape* mask = getContentMask();
  m_bmp->setMask(mask ? mask->shared() : nullptr);
  rt::Rectangle c = geom()->contentRect();
  // For a 400 by 200 picture in a 200 by 200 box, sx is 0.5 and sy is 1, so s is 1: the content
  // stays 400 by 200, the horizontal axis scrolls and the vertical one is off.
  if (geom()->bScroll()) {
    // Covers the view: the larger scale wins and the other axis scrolls.
    const double sx = r.x / nw, sy = r.y / nh, s = std::max(sx, sy);
    m_bmp->setScaleX(s);
    m_bmp->setScaleY(s);
    if (m_scroller) {
      m_scroller->setPosition(c.x, c.y);
      m_bmp->setPosition(0, 0);
      if (sx > sy) m_scroller->setOverflow(VLScroller::OFF, VLScroller::AUTO, false);
      else m_scroller->setOverflow(VLScroller::AUTO, VLScroller::OFF, false);
      m_scroller->resizedContentBnd(nw * s, nh * s);
      m_scroller->resizeMe(r.x, r.y);
      updateScrollButtons();
    } else {
      m_bmp->setPosition(c.x, c.y);
    }
    return r;
  }
  m_bmp->setPosition(c.x, c.y);
  // Each axis is stretched to the box on its own, so the picture keeps its proportions only if the
  // box has the same ones.
  m_bmp->setWidth(r.x);
  m_bmp->setHeight(r.y);
  return r;
}

void VLImage::myDrawBG() {
  // An auto-size image has no box to draw until its picture gives it one.
  if (geom()->autoSize() && !m_bmp->bitmapData()) return;
  VLElement::myDrawBG();
}

void VLImage::contentLoadComplete() {
  if (contentLoaded() && loadState() == LoadState::LOADED) return;
  VLLoadElement::contentLoadComplete();
}

// --- scroll buttons

bool VLImage::vertical() const {
  auto info = m_scroller ? m_scroller->curInfo() : std::nullopt;
  return info && info->isV;
}

void VLImage::updateScrollButtons() {
  // The up button raises the position and is disabled at the upper limit, the down button at the
  // lower one. With limits of -200 and 0, a position of 0 disables up and -200 disables down.
  auto info = m_scroller ? m_scroller->curInfo() : std::nullopt;
  if (!info) return;
  const double pos = info->isV ? info->y : info->x;
  const double lo = info->isV ? info->minY : info->minX, hi = info->isV ? info->maxY : info->maxX;
  auto set = [](const std::shared_ptr<VLButton>& b, bool off) {
    if (b && b->disable() != off) b->setDisable(off);
  };
  set(m_scrUpBtn.lock(), pos >= hi);
  set(m_scrDownBtn.lock(), pos <= lo);
}

// A press starts the hold, and pressing the other button takes it over. Only the held button's own
// change to normal, over or disabled ends it, so a late change from the other one does not stop
// the movement.
void VLImage::onButtonState(VLButton* b) {
  const std::uint32_t st = b->state();
  if (st == VLConstant::BTN_DOWN) {
    m_curScrollBtn = b;
    listenFrames(true);
  } else if (b == m_curScrollBtn &&
             (st == VLConstant::BTN_NORMAL || st == VLConstant::BTN_OVER || st == VLConstant::BTN_DISABLE)) {
    m_curScrollBtn = nullptr;
    listenFrames(false);
  }
}

void VLImage::listenFrames(bool on) {
  if (on == m_frames) return;
  m_frames = on;
  if (on) m_conns += addEventListener(rt::Event::ENTER_FRAME, rt::ListenerKey{this, T_FRAME}, [this](rt::Event&) { onFrame(); });
  else removeEventListener(rt::Event::ENTER_FRAME, rt::ListenerKey{this, T_FRAME});
}

void VLImage::onFrame() {
  auto up = m_scrUpBtn.lock(), down = m_scrDownBtn.lock();
  // m_curScrollBtn is a plain pointer that may outlive its button, so it is compared with the
  // locked buttons and not dereferenced. A match with neither ends the hold.
  if (!m_scroller || !m_scroller->contentBox() || !m_curScrollBtn ||
      (m_curScrollBtn != up.get() && m_curScrollBtn != down.get())) {
    m_curScrollBtn = nullptr;
    listenFrames(false);
    return;
  }
  // With the box at y = -50, a held up button gives -(-50 + 10) = 40, so the distance from the
  // start falls from 50 to 40; the down button would give 60.
  const double step = m_curScrollBtn == up.get() ? SCROLL_STEP : -SCROLL_STEP;
  const auto& box = m_scroller->contentBox();
  // scroll() takes the distance from the start: the content box sits at minus that.
  m_scroller->scroll(-(box->x() + step), -(box->y() + step), true);
}

void VLImage::scrollHome() {
  if (m_scroller) m_scroller->scroll(0, 0, false);
}

// --- reset and release

void VLImage::initElement() {
  scrollHome();
  VLLoadElement::initElement();
}

void VLImage::unload() {
  scrollHome();
  VLLoadElement::unload();
}

void VLImage::resetComplete() { updateScrollButtons(); }

void VLImage::returnMe() {
  // The hold ends before the buttons and scroller are let go, and listenFrames(false) also clears
  // m_frames, without which the next use could not start listening again.
  m_curScrollBtn = nullptr;
  listenFrames(false);
  m_scrUpBtn.reset();
  m_scrDownBtn.reset();
  if (m_scroller) {
    m_scroller->removeFromParent();
    VLScroller::returnInstance(m_scroller);
    m_scroller.reset();
  }
  m_ownerListened = false;
  // The element's connections (buttons, scroller, owner) go with the base's release.
  VLPooled<VLImage, VLLoadElement>::returnMe();
}

}  // namespace vela
