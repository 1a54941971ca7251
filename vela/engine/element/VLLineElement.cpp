/*
 * Draws a connector line and keeps its ends attached to two sibling elements as they move. init()
 * reads the line and the two ids, initRelated() turns the ids into weak links and listens to both
 * elements, and load() draws for the first time. From then on each geometry event reaches
 * onGeomChanged(), which moves the affected end and redraws. Nothing is drawn before initRelated()
 * has run, and forget() undoes the links wherever they are replaced or the element is unloaded.
 */
#include "vela/engine/element/VLLineElement.h"

#include <nlohmann/json.hpp>

#include "vela/engine/LoadState.h"
#include "vela/engine/element/base/VLContainer.h"
#include "vela/engine/format/model/VLElementGeom.h"
#include "vela/engine/format/model/VLGeomEvent.h"

namespace vela {

namespace {
constexpr std::uint64_t kFollowTag = 0x6c696e65666f6cull;  // listener tag on the linked elements

// An id may be stored as text or as a number: "a1" is used as it is, and 12 becomes "12". A
// missing or null id gives an empty string, which means a free end.
std::string idOf(const nlohmann::ordered_json& end) {
  auto it = end.find("id");
  if (it == end.end() || it->is_null()) return "";
  return it->is_string() ? it->get<std::string>() : it->dump();
}
}  // namespace

VLLineElement::VLLineElement() : VLPooled(TAG) {
  // The box is asked for through a callback, so it follows whatever line is current; without a
  // line it is an empty rectangle.
  setGeom(std::make_unique<VLLineElementGeom>(this, [this] {
    return m_lineInfo ? m_lineInfo->getBounds() : rt::Rectangle();
  }));
  m_isDrawBGOrBorder = false;
}

VLLineElement::~VLLineElement() { forget(); }

SetupResult VLLineElement::init(const pugi::xml_node& node, VLContainer* owner) {
  // A reused element may still be linked from its last use, so the old listeners go before
  // anything else is reset.
  forget();
  m_startElementID.clear();
  m_endElementID.clear();
  m_initedRelate = false;
  m_locked = false;
  m_lineInfo.reset();
  SetupResult r = VLElement::init(node, owner);
  if (!r.ok()) return r;
  // Parsing is told not to throw. Malformed text yields a value that is not an object and takes
  // the null branch below, leaving both ids empty.
  nlohmann::ordered_json desc = nlohmann::ordered_json::parse(node.attribute("data").value(), nullptr, false);
  if (desc.is_object() && desc.contains("startObj") && desc.contains("endObj") && desc["startObj"].is_object() &&
      desc["endObj"].is_object()) {
    m_startElementID = idOf(desc["startObj"]);
    m_endElementID = idOf(desc["endObj"]);
  } else {
    desc = nullptr;
  }
  m_lineInfo = LineInfo::parse(desc);
  return r;
}

// Adding and removing use the same key of this element and tag; with a different key the removal
// would not find the listener.
void VLLineElement::listen(VLElement* e, bool on) {
  if (!e) return;
  if (on)
    m_conns += e->addEventListener(VLGeomEvent::GEOM_CHANGED, rt::ListenerKey{this, kFollowTag},
                                   [this](rt::Event& ev) { onGeomChanged(ev); });
  else
    e->removeEventListener(VLGeomEvent::GEOM_CHANGED, rt::ListenerKey{this, kFollowTag});
}

void VLLineElement::forget() {
  auto s = m_startElement.lock(), e = m_endElement.lock();
  listen(s.get(), false);
  // When both ends link to one element it was listened to once, so it is released once.
  if (e != s) listen(e.get(), false);
  m_startElement.reset();
  m_endElement.reset();
}

void VLLineElement::initRelated() {
  m_initedRelate = true;
  forget();
  VLContainer* o = owner();
  auto find = [&](const std::string& id) -> std::shared_ptr<VLElement> {
    VLElement* e = o && !id.empty() ? o->getChildByID(id, false) : nullptr;
    // A line that names itself as an end is treated as having no element there, or it would follow
    // its own geometry.
    return e && e != this ? std::static_pointer_cast<VLElement>(e->shared()) : nullptr;
  };
  auto s = find(m_startElementID), e = find(m_endElementID);
  m_startElement = s;
  m_endElement = e;
  listen(s.get(), true);
  if (e != s) listen(e.get(), true);
  if (!m_lineInfo) return;
  // An end without its element stays free at the point stored for it.
  if (!s && m_lineInfo->startObj())
    m_lineInfo->changeStart(std::nullopt, std::nullopt, m_lineInfo->startObj()->dir(), m_lineInfo->startObj()->pt());
  if (!e && m_lineInfo->endObj())
    m_lineInfo->changeEnd(std::nullopt, std::nullopt, m_lineInfo->endObj()->dir(), m_lineInfo->endObj()->pt());
}

void VLLineElement::setElement(VLElement* start, VLElement* end) {
  forget();
  auto hold = [](VLElement* e) { return e ? std::static_pointer_cast<VLElement>(e->shared()) : nullptr; };
  auto s = hold(start), e = hold(end);
  m_startElement = s;
  m_endElement = e;
  // The ids are rewritten with the links, so a later initRelated() finds the same elements and not
  // the ones from the attribute.
  m_startElementID = s ? s->id() : "";
  m_endElementID = e ? e->id() : "";
  listen(s.get(), true);
  if (e != s) listen(e.get(), true);
}

void VLLineElement::setLineInfo(const LineInfo& info) {
  if (m_lineInfo) m_lineInfo->copy(info);
  else m_lineInfo = info.clone();
}

bool VLLineElement::load() {
  if (loadState() != LoadState::INITED) return false;
  setVisible(display());
  if (!display()) return false;
  setLoadState(LoadState::LOADING);
  myResizeHandler(false);
  setContentLoaded(true);
  setIconLoaded(true);
  // This flag comes last because it completes the load; the line is already drawn and the state is
  // LOADING by then.
  setBgLoaded(true);  // completes: everything is there
  return true;
}

rt::Point VLLineElement::myResizeHandler(bool, double naturalW, double naturalH) {
  if (m_initedRelate && m_lineInfo) {
    graphics().clear();
    m_lineInfo->draw(&graphics(), false, true, false, false);
  }
  return {naturalW, naturalH};
}

void VLLineElement::onGeomChanged(rt::Event& ev) {
  auto* from = dynamic_cast<VLElement*>(ev.target());
  if (!from || !m_initedRelate || m_locked || !m_lineInfo) return;
  auto s = m_startElement.lock(), e = m_endElement.lock();
  const bool startMoved = s.get() == from, endMoved = e.get() == from;
  if (!startMoved && !endMoved) return;
  const rt::Rectangle r = from->geom()->rect();
  // The box is given in the element's own coordinates and the matrix carries its place. An element
  // 60 by 40 at (100, 50) passes the box (0, 0, 60, 40), and adding its position here would count
  // it twice.
  const rt::Rectangle box(0, 0, r.width, r.height);
  const rt::Matrix m = from->matrix();
  // The side and anchor point are handed back unchanged, so only the linked box and matrix differ.
  // If one element holds both ends, both branches run.
  if (startMoved && m_lineInfo->startObj())
    m_lineInfo->changeStart(box, m, m_lineInfo->startObj()->dir(), m_lineInfo->startObj()->pt());
  if (endMoved && m_lineInfo->endObj())
    m_lineInfo->changeEnd(box, m, m_lineInfo->endObj()->dir(), m_lineInfo->endObj()->pt());
  graphics().clear();
  m_lineInfo->draw(&graphics(), true, true, startMoved, endMoved);
}

void VLLineElement::unload() {
  VLElement::unload();
  graphics().clear();
  // The ids stay, so initRelated() can link the elements again.
  forget();
}

void VLLineElement::returnMe() { VLPooled::returnMe(); }

}  // namespace vela
