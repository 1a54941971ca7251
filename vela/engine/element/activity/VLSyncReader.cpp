/*
 * Shows a script panel handed over by a media element inside this frame and keeps sibling scroll
 * buttons and language toggles in step with it. The hand-over may come before or after the page
 * has loaded, so both setBox() and load() lead to attachBox(), which can be run again for the same
 * panel. Language goes round in a circle: a toggle switched on sets the panel's view language, and
 * the panel's CHANGED_LANG event fits all the toggles through fitToggles(). The toggles are held
 * weakly and the panel is shared, so returnMe() only lets go of them.
 */
#include "vela/engine/element/activity/VLSyncReader.h"

#include "vela/engine/VLConfig.h"
#include "vela/engine/component/VLScroller.h"
#include "vela/engine/component/VLSyncBox.h"
#include "vela/engine/element/VLButton.h"
#include "vela/engine/element/base/VLContainer.h"
#include "vela/engine/events/VelaEvent.h"
#include "vela/engine/format/model/VLElementGeom.h"
#include "vela/engine/format/model/VLScrollerInfo.h"

namespace vela {

// The order of these four entries must match the attribute list in init(), which fills in the ids
// by index. The scroll buttons get a function instead of a pointer, so they find the scroller of
// whichever panel is held at that moment.
VLSyncReader::VLSyncReader()
    : m_toggles{{VLConfig::SCRIPT_ENG, {}, {}},
                {VLConfig::SCRIPT_KOR, {}, {}},
                {VLConfig::SCRIPT_ENGKOR, {}, {}},
                {VLConfig::SCRIPT_NONE, {}, {}}},
      m_scrollButtons(*this, [this]() -> VLScroller* { return m_box ? m_box->scroller().get() : nullptr; }) {
  m_scrollerInfo = std::make_unique<VLScrollerInfo>();
}

VLSyncReader::~VLSyncReader() = default;

SetupResult VLSyncReader::init(const pugi::xml_node& node, VLContainer* owner) {
  SetupResult r = VLElement::init(node, owner);
  const char* attrs[] = {"data-eng-btn", "data-kor-btn", "data-koreng-btn", "data-none-btn"};
  // A missing attribute gives an empty id, which findToggles() skips.
  for (int i = 0; i < 4; ++i) m_toggles[i].id = node.attribute(attrs[i]).value();
  return r;
}

bool VLSyncReader::load() {
  const bool started = VLElement::load();
  if (started) {
    m_scrollButtons.find(m_scrollerInfo->scrUpBtnID(), m_scrollerInfo->scrDownBtnID());
    findToggles();
    // The buttons are in place once the owner has loaded its children.
    if (VLContainer* o = owner(); o && (m_scrollButtons.any() || anyToggle()))
      m_ownerConn = o->addEventListener(rt::Event::COMPLETE, [this](rt::Event&) {
        m_ownerConn.disconnect();
        fitToggles();
        m_scrollButtons.changedScroll();
      });
    // A panel handed over before the load is attached here, after findToggles(), because
    // attachBox() listens for language changes only if a toggle is known.
    if (m_box) attachBox();
  }
  contentLoadComplete();  // nothing of its own to load
  return started;
}

void VLSyncReader::setBox(VLSyncBox* box) {
  setBox(box ? std::static_pointer_cast<VLSyncBox>(box->shared()) : nullptr);
}

void VLSyncReader::setBox(const std::shared_ptr<VLSyncBox>& box) {
  // Handing over the same panel again changes nothing.
  if (box == m_box) return;
  if (m_box) {
    // The old panel's listeners go while m_box still points to it, since the scroll buttons reach
    // its scroller through m_box.
    m_langConn.disconnect();
    m_scrollButtons.listenScroller(false);
    m_box->removeFromParent();
  }
  m_box = box;
  if (m_box) attachBox();
}

void VLSyncReader::attachBox() {
  if (m_box->parent() != this) addChild(m_box);
  m_box->load();
  const rt::Rectangle c = geom()->contentRect();
  m_box->resize(c.width, c.height);
  if (const auto& s = m_box->scroller()) {
    VLScrollBarOptions o;
    o.barShow = static_cast<int>(m_scrollerInfo->barShow());
    o.barColor = m_scrollerInfo->barColor();
    o.barGap = m_scrollerInfo->barGap();
    s->setInfo(o);
    m_scrollButtons.listenScroller(true);
  }
  // A panel handed over after the page has loaded fits its buttons at once.
  m_scrollButtons.changedScroll();
  // Dropped first, so that a repeated attach leaves one listener.
  m_langConn.disconnect();
  if (anyToggle()) m_langConn = m_box->addEventListener(VelaEvent::CHANGED_LANG, [this](rt::Event&) { fitToggles(); });
  fitToggles();
}

rt::Point VLSyncReader::myResizeHandler(bool withChildren, double naturalW, double naturalH) {
  const rt::Point p = VLElement::myResizeHandler(withChildren, naturalW, naturalH);
  placeBox();
  return p;
}

void VLSyncReader::placeBox() {
  // A panel that now sits under another parent is not moved.
  if (!m_box || m_box->parent() != this) return;
  const rt::Rectangle c = geom()->contentRect();
  m_box->setPosition(c.x, c.y);
  m_box->resize(c.width, c.height);
}

void VLSyncReader::initElement() {
  VLElement::initElement();
  m_scrollButtons.stop();
}

void VLSyncReader::resetComplete() {
  if (m_box) m_box->initViewLang();
  fitToggles();
  m_scrollButtons.changedScroll();
}

// --- language toggles -----------------------------------------------------------------------

void VLSyncReader::findToggles() {
  forgetToggles();
  VLContainer* o = owner();
  if (!o) return;
  for (Toggle& t : m_toggles) {
    auto* b = t.id.empty() ? nullptr : dynamic_cast<VLToggleButton*>(o->getChildByID(t.id, false));
    if (!b || b == static_cast<VLElement*>(this)) continue;
    auto shared = std::static_pointer_cast<VLToggleButton>(b->shared());
    t.button = shared;
    std::weak_ptr<VLToggleButton> weak = shared;
    // One element may stand for two languages: it is listened to once.
    bool listened = false;
    // Only earlier entries are compared. With the ids x, y, x the third entry stores its button
    // but adds no listeners.
    for (const Toggle& u : m_toggles) {
      if (&u == &t) break;
      if (u.button.lock() == shared) listened = true;
    }
    if (listened) continue;
    m_toggleConns += b->addEventListener(VelaEvent::TOGGLE_ON, [this, weak](rt::Event&) {
      if (auto tb = weak.lock()) toggledOn(*tb);
    });
    m_toggleConns += b->addEventListener(VelaEvent::TOGGLE_OFF, [weak](rt::Event&) {
      if (auto tb = weak.lock()) tb->setDisable(false);
    });
  }
}

void VLSyncReader::forgetToggles() {
  m_toggleConns.clear();
  for (Toggle& t : m_toggles) t.button.reset();
}

bool VLSyncReader::anyToggle() const {
  for (const Toggle& t : m_toggles)
    if (!t.button.expired()) return true;
  return false;
}

void VLSyncReader::fitToggles() {
  if (!m_box) return;
  const std::string lang = m_box->viewLang();
  std::shared_ptr<VLToggleButton> chosen;
  for (const Toggle& t : m_toggles)
    if (lang == t.lang) chosen = t.button.lock();
  // Without a toggle for the current language the others stay as they are.
  if (!chosen) return;
  // Disabled first, so that switching it on is silent and a tap cannot switch it off.
  chosen->setDisable(true);
  chosen->setToggleOn(true);
  for (const Toggle& t : m_toggles) {
    auto b = t.button.lock();
    if (!b || b == chosen) continue;
    b->setToggleOn(false);
    b->setDisable(false);
  }
}

void VLSyncReader::toggledOn(VLToggleButton& button) {
  button.setDisable(true);  // it stays on
  for (const Toggle& t : m_toggles) {
    // If one button stands for two languages, the first entry in the table decides and the loop
    // ends there.
    if (t.button.lock().get() != &button) continue;
    if (m_box && m_box->viewLang() != t.lang) m_box->setViewLang(t.lang);  // announces "changed_lang"
    return;
  }
}

void VLSyncReader::returnMe() {
  m_scrollButtons.forget();
  m_scrollButtons.listenScroller(false);
  forgetToggles();
  m_ownerConn.disconnect();
  m_langConn.disconnect();
  if (m_box) {
    m_box->removeFromParent();  // detached only: the panel is its media element's
    m_box.reset();
  }
  VLPooled::returnMe();
}

}  // namespace vela
