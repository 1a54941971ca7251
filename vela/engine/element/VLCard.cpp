/*
 * Sorts the child elements onto two sprites in the content box, shows one of them at a time and
 * swaps them with a 3D flip. A tap or a call ends in _toggle, which announces the turn, pauses the
 * elements in view and starts the flipper; the flipper's end callback, _flipEnd, then swaps the
 * visible side and plays it. Until that callback m_isFront still names the side that is leaving.
 * The flipper is fetched at the first turn, kept for later ones and given back in returnMe.
 */
#include "vela/engine/element/VLCard.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "rt/core/Trace.h"
#include "vela/common/flipper/Flipper3D.h"
#include "vela/common/util/StrUtil.h"
#include "vela/engine/VLStyle.h"
#include "vela/engine/component/IImgButton.h"

namespace vela {

namespace {
constexpr std::uint64_t kCardTapTag = 0x63617264746170ull;  // listener tag of the card's taps
}

VLCard::VLCard() : VLPooled(TAG) {}

VLCard::~VLCard() = default;

// The pointers are bare and belong to the side's child list, so a result is good only while those
// children stay there. Callers take a fresh list each time.
std::vector<VLElement*> VLCard::elementsOf(const rt::Sprite& side) {
  std::vector<VLElement*> v;
  for (int i = 0; i < side.numChildren(); ++i)
    if (auto* e = dynamic_cast<VLElement*>(side.getChildAt(i).get())) v.push_back(e);
  return v;
}

// Front elements come first, and myResizeHandler relies on it: the first child with a finite size
// sets the card's size, so the front is asked before the back.
std::vector<VLElement*> VLCard::childElements() const {
  std::vector<VLElement*> v = elementsOf(*m_front);
  auto back = elementsOf(*m_back);
  v.insert(v.end(), back.begin(), back.end());
  return v;
}

void VLCard::sidesIntoContentBox() {
  rt::Sprite* box = contentBox();
  if (m_front->parent() != box) box->addChild(m_front);
  if (m_back->parent() != box) box->addChild(m_back);
}

SetupResult VLCard::init(const pugi::xml_node& node, VLContainer* owner) {
  // Only the exact value "y" starts the card on its back; a missing attribute starts it on the
  // front.
  m_isFront = m_isFront_first = std::string(node.attribute("data-toggle-on").value()) != "y";
  m_speed = StrUtil::nteUInt(node.attribute("data-speed").value(), DEFAULT_SPEED);
  if (m_speed == 0) m_speed = DEFAULT_SPEED;
  sidesIntoContentBox();
  // The key of this card and the tag lets returnMe remove exactly this listener, so a reused card
  // does not answer one tap twice.
  m_conns += addEventListener(rt::MouseEvent::CLICK, rt::ListenerKey{this, kCardTapTag}, [this](rt::Event& e) { onClick(e); });
  return VLContainer::init(node, owner);
}

SetupResult VLCard::parseChild(pugi::xml_node& node) {
  const std::string srcOn = node.attribute("data-src-on").value();
  std::set<std::string> backIds;
  if (srcOn.empty()) {
    // Two pictures stand in for the authored children.
    while (pugi::xml_node c = node.first_child()) node.remove_child(c);
    auto own = [&](const char* name) { return style() ? style()->getStyle(name).value_or("") : std::string(); };
    // With either dimension automatic the front picture keeps its natural size, from which
    // myResizeHandler sizes the card. The back picture then fills that box.
    const bool autoSized = own(VLStyle::ST_width) == "auto" || own(VLStyle::ST_height) == "auto";
    pugi::xml_node front = node.append_child("img");
    front.append_attribute("src") = node.attribute("src").value();
    front.append_attribute("id") = StrUtil::getUnic().c_str();
    front.append_attribute("style") = autoSized ? "width:auto;height:auto" : "width:100%;height:100%";
    pugi::xml_node back = node.append_child("img");
    back.append_attribute("src") = node.attribute("back-src").value();
    // The made-up id goes into backIds, so the sorting below treats this picture like an authored
    // back child.
    const std::string backId = StrUtil::getUnic();
    back.append_attribute("id") = backId.c_str();
    back.append_attribute("style") = "width:100%;height:100%";
    backIds.insert(backId);
  } else if (srcOn != "none") {
    // Entries that are not strings are turned into text to match ids: a bare 12 matches the id
    // "12". With "none" the set stays empty and every child lands on the front.
    for (const auto& v : StrUtil::nteArray(srcOn)) backIds.insert(v.is_string() ? v.get<std::string>() : v.dump());
  }

  // Elements are collected first and put on a side only when all have parsed, so a failure leaves
  // neither side half filled.
  std::vector<std::pair<std::shared_ptr<VLElement>, bool>> made;
  std::string error;
  // The first child is taken and removed each round. After an error the rest are removed unparsed,
  // so the node ends empty either way.
  while (pugi::xml_node c = node.first_child()) {
    if (error.empty()) {
      VLElement::Made m = VLElement::parse(c, this);
      if (!m.error.empty()) error = m.error;
      else if (m.element) made.emplace_back(m.element, backIds.count(m.element->id()) > 0);
    }
    node.remove_child(c);
  }
  if (!error.empty()) {
    for (auto it = made.rbegin(); it != made.rend(); ++it) it->first->returnMe();
    return SetupResult::fail(error);
  }
  for (auto& [e, back] : made) (back ? m_back : m_front)->addChild(e);
  // A second pass, so that every child already stands on its side when the first one sets up its
  // relations.
  for (auto& [e, back] : made) e->initRelated();
  setIsFront(m_isFront_first);
  return {};
}

void VLCard::setIsFront(bool v) {
  m_isFront = v;
  m_front->setVisible(v);
  m_back->setVisible(!v);
}

bool VLCard::load() {
  if (!VLContainer::load()) return false;
  myResizeHandler(true);
  return true;
}

rt::Point VLCard::myResizeHandler(bool withChildren, double naturalW, double naturalH) {
  // For an automatic or same-ratio box the first child with a finite content size replaces the
  // natural size passed in.
  if (geom()->autoSize() || geom()->isSameRatio()) {
    for (VLElement* c : childElements()) {
      const rt::Rectangle r = c->geom()->contentRect();
      if (std::isfinite(r.width) && std::isfinite(r.height)) {
        naturalW = r.width;
        naturalH = r.height;
        break;
      }
    }
  }
  rt::Point size = VLContainer::myResizeHandler(withChildren, naturalW, naturalH);
  // Without a positive size from the base class the content box is used; if that has none either,
  // the sides keep their old drawing.
  if (!(size.x > 0 && size.y > 0)) {
    const rt::Rectangle c = geom()->contentRect();
    size = {c.width, c.height};
    if (!(size.x > 0 && size.y > 0)) return size;
  }
  // The transparent fill gives both sides the full content size, also where no child stands.
  for (auto* side : {m_front.get(), m_back.get()}) {
    side->graphics().clear();
    side->graphics().beginFill(0x000000, 0);
    side->graphics().drawRect(0, 0, size.x, size.y);
    side->graphics().endFill();
  }
  return size;
}

// A tap on something that handles the pointer itself does not turn the card.
void VLCard::onClick(rt::Event& e) {
  // The walk goes up from the tapped object and stops before the card itself, whose own click
  // listener would otherwise match and block every turn.
  for (auto* d = dynamic_cast<rt::DisplayObject*>(e.target()); d && d != this; d = d->parent()) {
    auto* el = dynamic_cast<VLElement*>(d);
    if (el && el->geomKind() == IGeomElement::Kind::Media) return;
    if (dynamic_cast<IImgButton*>(d)) return;
    if (d->hasEventListener(rt::MouseEvent::MOUSE_DOWN) || d->hasEventListener(rt::MouseEvent::CLICK)) return;
  }
  _toggle(!m_isFront, true);
}

void VLCard::clear3D() {
  Flipper3D::clear3D(*m_front);
  Flipper3D::clear3D(*m_back);
}

bool VLCard::_toggle(bool front, bool) {
  if (front == m_isFront) return false;
  // A running flip is never interrupted: the request is dropped, not queued.
  if (m_flipper && m_flipper->isPlay()) return false;
  if (!m_flipper) m_flipper = FlipperBase::getInstance(Flipper3D::TYPE);
  auto* flipper = dynamic_cast<Flipper3D*>(m_flipper.get());
  if (!flipper) return false;
  clear3D();
  VelaEvent toggled(VelaEvent::TOGGLE);
  dispatchEvent(toggled);
  const rt::Rectangle c = geom()->contentRect();
  const rt::Rectangle box(0, 0, c.width, c.height);
  const bool fromFront = m_isFront;
  // m_isFront has not changed yet, so true here means front to back and sends TOGGLE_ON.
  VelaEvent side(fromFront ? VelaEvent::TOGGLE_ON : VelaEvent::TOGGLE_OFF);
  dispatchEvent(side);
  if (fromFront) flipper->setup(m_front, m_back, box);
  else flipper->setup(m_back, m_front, box);
  for (VLElement* e : elementsOf(fromFront ? *m_front : *m_back)) e->pauseElement();
  // The end callback captures a bare this and must not run once the card is gone. The weak handle
  // names the card without keeping it alive.
  std::weak_ptr<rt::EventDispatcher> self = weak_from_this();
  m_flipper->play(m_speed, self, [this] { _flipEnd(); });
  return true;
}

void VLCard::_flipEnd() {
  // The flip's transforms come off before the sides swap, so the arriving side shows flat.
  clear3D();
  setIsFront(!m_isFront);
  for (VLElement* e : elementsOf(m_isFront ? *m_front : *m_back)) e->playElement(false);
}

void VLCard::playElement(bool flag) {
  VLElement::playElement(flag);
  if (playState() != "playing") return;
  // Only the side in view is started, last child first; the hidden side waits for _flipEnd.
  auto kids = elementsOf(m_isFront ? *m_front : *m_back);
  for (auto it = kids.rbegin(); it != kids.rend(); ++it) (*it)->playElement(flag);
}

void VLCard::initElement() {
  VLContainer::initElement();
  // The flip is stopped before its transforms are cleared, and setIsFront comes last, so the
  // starting side shows however far a turn had got.
  if (m_flipper) m_flipper->stop();
  clear3D();
  sidesIntoContentBox();
  setIsFront(m_isFront_first);
}

void VLCard::returnMe() {
  clear3D();
  if (m_flipper) {
    // The pointer is dropped after the return, so the card's next use fetches its own flipper.
    FlipperBase::returnInstance(m_flipper);
    m_flipper.reset();
  }
  removeEventListener(rt::MouseEvent::CLICK, rt::ListenerKey{this, kCardTapTag});
  VLPooled::returnMe();
  m_front->graphics().clear();
  m_back->graphics().clear();
}

}  // namespace vela
