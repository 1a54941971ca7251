/*
 * Reads a border for one side or for all sides from a style, compares, merges and copies borders,
 * and writes them back as style text. A speech-bubble border can also point at a sibling element:
 * parseByStyle stores just the sibling's ID, and initRelated later turns it into a geometry and
 * starts listening. From then on onGeomChanged moves the bubble's tip and has the element resized.
 * Merging with sumWithType leaves markers for values that differ (MIXED, a NaN alpha, a cleared
 * style), and the drawing and comparing functions have to allow for them.
 */
#include "vela/engine/format/model/VLBorder.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "rt/display/DisplayObject.h"
#include "vela/engine/VLStyle.h"
#include "vela/engine/format/VLColor.h"
#include "vela/engine/format/VLFormatUtil.h"
#include "vela/engine/format/VLLength.h"
#include "vela/engine/format/model/IGeomElement.h"
#include "vela/engine/format/model/VLElementGeom.h"
#include "vela/engine/format/model/VLGeomEvent.h"

namespace vela {

namespace {

// Whole pixels of a style number: the fraction cut; negative, NaN and "auto" give 0 and huge
// values stop below the mixed marker.
std::uint32_t wholePixels(double v) {
  // Written as a negated test so that NaN, which fails every comparison, also ends here. A width
  // of 2.9 passes and is cut to 2.
  if (!(v > 0)) return 0;
  constexpr double top = static_cast<double>(VLBorder::MIXED - 1);
  return v >= top ? VLBorder::MIXED - 1 : static_cast<std::uint32_t>(v);
}

std::uint32_t lengthPixels(const std::optional<std::string>& text) {
  if (!text) return 0;
  auto len = VLLength::parse(*text);
  return len ? wholePixels(len->length) : 0;
}

// A leading whole number (sign and decimal digits), 0 without one.
double leadingWhole(std::string_view s) {
  // The parser reports a missing number as NaN. The clamp to the int range keeps the later cast of
  // the position index to int defined for very long digit strings.
  double v = VLFormatUtil::parseLeadingInt(s, 10);
  if (std::isnan(v)) return 0;
  constexpr double lim = std::numeric_limits<int>::max();
  return std::max(-lim, std::min(lim, v));
}

struct SideNames {
  const char* width;
  const char* color;
  const char* style;
};

// A type that is none of the four sides falls through to the all-sides names.
SideNames sideNames(const std::string& type) {
  if (type == VLBorder::TYPE_LEFT)
    return {VLStyle::ST_borderLeftWidth, VLStyle::ST_borderLeftColor, VLStyle::ST_borderLeftStyle};
  if (type == VLBorder::TYPE_RIGHT)
    return {VLStyle::ST_borderRightWidth, VLStyle::ST_borderRightColor, VLStyle::ST_borderRightStyle};
  if (type == VLBorder::TYPE_TOP)
    return {VLStyle::ST_borderTopWidth, VLStyle::ST_borderTopColor, VLStyle::ST_borderTopStyle};
  if (type == VLBorder::TYPE_BOTTOM)
    return {VLStyle::ST_borderBottomWidth, VLStyle::ST_borderBottomColor, VLStyle::ST_borderBottomStyle};
  return {VLStyle::ST_borderWidth, VLStyle::ST_borderColor, VLStyle::ST_borderStyle};
}

// The tags tell this border's two listeners apart, so that each can be removed on its own even if
// both sit on the same display object.
constexpr std::uint64_t TAG_OWN = 0x6f776e;
constexpr std::uint64_t TAG_RELATED = 0x72656c;

// NaN marks a mixed alpha and never equals itself, so two mixed borders would otherwise count as
// different.
bool sameNumber(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

}  // namespace

// A border of width 0 cannot keep a connection, whatever type is passed in. The largest width
// starts as the width itself and grows only through sumWithType.
VLBorder::VLBorder(IGeomElement* element, std::string type, std::string shape, std::uint32_t width, std::string style,
                   std::uint32_t color, double alpha, std::uint32_t radius, std::string connectionType,
                   std::optional<rt::Point> connectionPoint)
    : m_element(element),
      m_type(std::move(type)),
      m_shape(std::move(shape)),
      m_style(std::move(style)),
      m_width(width),
      m_color(color),
      m_alpha(alpha),
      m_radius(radius),
      m_maxWidth(width),
      m_connectionType(width == 0 ? CONNECT_NONE : std::move(connectionType)),
      m_connectionPoint(connectionPoint.value_or(rt::Point{0, 0})) {}

// The listeners capture a bare pointer to this border, so they must be gone before it is.
VLBorder::~VLBorder() { unsubscribe(); }

// Without a style the result keeps the constructor's defaults. Shape, radius and connection are
// read for the all-sides type only, and the related element is not looked up here.
std::shared_ptr<VLBorder> VLBorder::parseByStyle(IGeomElement* element, const VLStyle* style,
                                                 const std::string& type) {
  auto b = std::make_shared<VLBorder>(element, type);
  if (!style) return b;
  auto get = [&](const char* name) { return style->getStyle(name); };
  if (type == TYPE_ALL) {
    auto shape = get(VLStyle::ST_zetoBorderShape);
    b->m_shape = shape && (*shape == ELLIPSE || *shape == FIGURE) ? *shape : RECTANGLE;
    auto conn = get(VLStyle::ST_zetoBorderConnectionType);
    if (conn && *conn == CONNECT_BUBBLE) {
      b->m_connectionType = CONNECT_BUBBLE;
      if (auto pt = get(VLStyle::ST_zetoBorderConnectionPoint)) {
        std::string_view s = *pt;
        size_t sp = s.find(' ');
        std::string_view first = s.substr(0, sp);
        std::string_view second;
        if (sp != std::string_view::npos) {
          second = s.substr(sp + 1);
          second = second.substr(0, second.find(' '));
        }
        // "12 -5" gives the point (12, -5), and "12" alone gives (12, 0), because an empty second
        // part reads as 0.
        b->m_connectionPoint = {leadingWhole(first), leadingWhole(second)};
      }
      Link& link = b->link();
      link.relatedElementID = get(VLStyle::ST_zetoBorderConnectionElement);
      auto idx = get(VLStyle::ST_zetoBorderConnectionPositionIdx);
      // A missing index becomes 0 and an empty one -1. Both are below 1, the lowest index that
      // initRelated and onGeomChanged accept.
      link.relatedIdx = !idx ? 0 : idx->empty() ? -1 : static_cast<int>(leadingWhole(*idx));
    }
    b->m_radius = lengthPixels(get(VLStyle::ST_borderRadius));
  }
  const SideNames n = sideNames(type);
  b->m_width = lengthPixels(get(n.width));
  b->m_maxWidth = b->m_width;
  if (auto ct = get(n.color)) {
    auto c = VLColor::parse(*ct);
    // An unreadable or fully transparent colour is ignored, which leaves the default colour and
    // alpha in place.
    if (c && c->alpha > 0 && c->color <= 0xFFFFFF) {
      b->m_color = c->color;
      b->m_alpha = c->alpha;
    }
  }
  auto st = get(n.style);
  b->m_style = st && (*st == "dashed" || *st == "dotted" || *st == "double") ? *st : "solid";
  return b;
}

// The alpha needs its own NaN test, since NaN != 0 is true and a mixed alpha would otherwise pass
// as visible.
bool VLBorder::canDraw(const VLBorder* b) {
  return b && b->m_width != 0 && b->m_width != MIXED && b->m_color <= 0xFFFFFF && b->m_alpha != 0 &&
         !std::isnan(b->m_alpha) && !b->m_style.empty();
}

namespace {
// Style names are few ("solid", "dashed", "dotted", "double" from styles): each gets a number
// the first time it is seen.
std::uint32_t styleNumber(const std::string& style) {
  // Numbers start at 1 and follow the order of first use in this run: if "dashed" is seen first it
  // gets 1, and "solid" then gets 2. They serve to test for equality and must not be stored or
  // ordered by meaning.
  static std::vector<std::string> names;
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == style) return static_cast<std::uint32_t>(i + 1);
  names.push_back(style);
  return static_cast<std::uint32_t>(names.size());
}
}  // namespace

// The result is a snapshot: a host that keeps it has to read it again after the border changes.
VLBorder::Line VLBorder::lineOf(const VLBorder* b) {
  if (!b) return {};
  return {b->width(), b->m_color, b->m_alpha, styleNumber(b->m_style), canDraw(b)};
}

// Asks whether the values are unmixed, not whether anything shows: a border of width 0 or alpha 0
// passes here but fails canDraw.
bool VLBorder::isSumOne(const VLBorder* b) {
  return b && b->m_width != MIXED && b->m_color <= 0xFFFFFF && !std::isnan(b->m_alpha) && !b->m_style.empty();
}

// Compares only what affects a straight line, so shape, radius and connection may differ. A
// missing border equals only another missing one.
bool VLBorder::isSameForLine(const VLBorder* a, const VLBorder* b) {
  if (!a || !b) return a == b;
  return a->width() == b->width() && a->m_style == b->m_style && a->m_color == b->m_color &&
         sameNumber(a->m_alpha, b->m_alpha);
}

// Links are compared by geometry pointer and index, not by element ID. The pointers are never
// followed, so a sibling that has gone does no harm here.
bool VLBorder::isSameIgnoreType(const VLBorder* a, const VLBorder* b) {
  if (!a && !b) return true;
  if (!a || !b) return false;
  return a->m_shape == b->m_shape && a->m_width == b->m_width && a->m_maxWidth == b->m_maxWidth &&
         a->m_style == b->m_style && a->m_color == b->m_color && sameNumber(a->m_alpha, b->m_alpha) &&
         a->m_radius == b->m_radius && a->m_connectionType == b->m_connectionType &&
         a->m_connectionPoint.x == b->m_connectionPoint.x && a->m_connectionPoint.y == b->m_connectionPoint.y &&
         (a->m_link ? a->m_link->relatedGeom : nullptr) == (b->m_link ? b->m_link->relatedGeom : nullptr) &&
         a->relatedIdx() == b->relatedIdx();
}

bool VLBorder::isSame(const VLBorder* a, const VLBorder* b) {
  // Two nulls must be settled first: isSameIgnoreType accepts them too, and the type comparison
  // would then read through null.
  if (!a && !b) return true;
  return isSameIgnoreType(a, b) && a->m_type == b->m_type;
}

// Creates the link part on first use, so code that merely reads should test m_link instead of
// calling this.
VLBorder::Link& VLBorder::link() {
  if (!m_link) m_link = std::make_unique<Link>();
  return *m_link;
}

const std::optional<std::string>& VLBorder::relatedElementID() const {
  // The function returns a reference, so the empty answer needs an object that outlives the call.
  static const std::optional<std::string> none;
  return m_link ? m_link->relatedElementID : none;
}

// Also gives null while the sibling's display object was never locked by subscribe, since an unset
// weak pointer counts as expired.
VLElementGeom* VLBorder::relatedGeom() const {
  // The sibling may have gone without unlinking: its display object tells.
  return m_link && m_link->relatedGeom && !m_link->listenRelated.expired() ? m_link->relatedGeom : nullptr;
}

std::shared_ptr<VLBorder> VLBorder::clone() const {
  auto b = std::make_shared<VLBorder>(m_element, m_type, m_shape, m_width, m_style, m_color, m_alpha, m_radius,
                                      m_connectionType, m_connectionPoint);
  // The constructor set this to the plain width, which would lose the largest width gathered by
  // sumWithType.
  b->m_maxWidth = m_maxWidth;
  if (m_link) {
    // The clone gets the link's data but registers no listeners, so its tip does not follow the
    // sibling. Its destructor cannot remove the original's listeners, because the keys contain the
    // border's own address.
    Link& l = b->link();
    l.relatedElementID = m_link->relatedElementID;
    l.relatedGeom = relatedGeom();
    l.relatedIdx = m_link->relatedIdx;
    if (l.relatedGeom) l.listenRelated = m_link->listenRelated;  // for the liveness check only
  }
  return b;
}

// Unlike clone, this subscribes to the sibling through setRelated. The element must be assigned
// before that call, because subscribe listens on the new element's display object. A null source
// changes nothing and returns null.
VLBorder* VLBorder::copy(const VLBorder* other) {
  if (!other) return nullptr;
  if (other == this) return this;
  m_element = other->m_element;
  m_type = other->m_type;
  m_shape = other->m_shape;
  m_width = other->m_width;
  m_maxWidth = other->m_maxWidth;
  m_style = other->m_style;
  m_color = other->m_color;
  m_alpha = other->m_alpha;
  m_radius = other->m_radius;
  m_connectionType = other->m_width == 0 ? CONNECT_NONE : other->m_connectionType;
  m_connectionPoint = other->m_connectionPoint;
  setRelated(other->relatedGeom(), other->relatedIdx());
  if (m_link && m_link->relatedGeom) m_link->relatedElementID = other->relatedElementID();
  return this;
}

// Looks the stored ID up among the element's siblings, so these must exist by then. Every path
// returns true, whether or not a link was made.
bool VLBorder::initRelated() {
  if (m_type != TYPE_ALL || m_connectionType != CONNECT_BUBBLE || !m_link || !m_link->relatedElementID ||
      m_link->relatedElementID->empty() || m_link->relatedIdx < 1 || !m_element)
    return true;
  VLElementGeom* found = m_element->siblingGeomById(*m_link->relatedElementID);
  if (!found) {
    // Dropping an unknown ID makes later calls stop at the first check instead of searching again.
    m_link->relatedElementID.reset();
    return true;
  }
  if (found == m_link->relatedGeom && !m_link->listenRelated.expired()) return true;  // already linked
  const int idx = m_link->relatedIdx;
  const std::string id = *m_link->relatedElementID;
  setRelated(found, idx);
  m_link->relatedElementID = id;
  return true;
}

void VLBorder::setRelated(VLElementGeom* geom, int index) {
  // Has to come first, while the link still holds the old display objects the listeners are
  // registered on.
  unsubscribe();
  if (!geom && index == -1) {  // no link: the part goes
    m_link.reset();
    return;
  }
  Link& l = link();
  l.relatedGeom = geom;
  l.relatedIdx = index;
  if (!geom) l.relatedElementID.reset();
  if (geom) subscribe();
}

// Listens to the sibling, whose change can move the tip, and to the own element, whose change
// calls for a new layout. Display objects are held weakly, so a border keeps neither of them
// alive.
void VLBorder::subscribe() {
  auto listen = [this](rt::DisplayObject* d, std::uint64_t tag) -> std::weak_ptr<rt::EventDispatcher> {
    if (!d) return {};
    auto sp = d->weak_from_this().lock();
    if (!sp) return {};
    link().conns += sp->addEventListener(VLGeomEvent::GEOM_CHANGED, rt::ListenerKey{this, tag},
                                         [this](rt::Event& e) { onGeomChanged(e); });
    return sp;
  };
  // Reads the raw field because relatedGeom() would still return null: the weak pointer it checks
  // is set only by the next statement.
  VLElementGeom* related = link().relatedGeom;
  m_link->listenRelated =
      listen(related && related->element() ? related->element()->geomDisplay() : nullptr, TAG_RELATED);
  m_link->listenOwn = listen(m_element ? m_element->geomDisplay() : nullptr, TAG_OWN);
}

// Display objects that have already gone are skipped. Clearing the weak pointers also makes
// relatedGeom() return null until the next subscribe.
void VLBorder::unsubscribe() {
  if (!m_link) return;
  if (auto d = m_link->listenRelated.lock())
    d->removeEventListener(VLGeomEvent::GEOM_CHANGED, rt::ListenerKey{this, TAG_RELATED});
  if (auto d = m_link->listenOwn.lock()) d->removeEventListener(VLGeomEvent::GEOM_CHANGED, rt::ListenerKey{this, TAG_OWN});
  m_link->listenRelated.reset();
  m_link->listenOwn.reset();
}

void VLBorder::onGeomChanged(rt::Event& e) {
  // A non-null result also proves that m_link exists, which the lines below rely on.
  VLElementGeom* related = relatedGeom();
  if (m_type != TYPE_ALL || m_connectionType != CONNECT_BUBBLE || !related || m_link->relatedIdx < 1) return;
  rt::EventDispatcher* sender = e.currentTarget();
  if (!sender) return;
  if (sender == m_link->listenRelated.lock().get()) {
    rt::Point p = related->getReferPoint(static_cast<unsigned>(m_link->relatedIdx));
    // A sibling change that leaves the reference point where it was must not trigger a resize. If
    // the point goes from (10, 20) to (30, 20), it is stored first, so that resized() already
    // finds the new value.
    if (p.x == m_connectionPoint.x && p.y == m_connectionPoint.y) return;
    m_connectionPoint = p;
    if (m_element) m_element->resized();
  } else if (sender == m_link->listenOwn.lock().get()) {
    if (m_element) m_element->resized();
  }
}

void VLBorder::change(const std::string& shape, std::uint32_t width, const std::string& style, std::uint32_t color,
                      double alpha, std::uint32_t radius, const std::string& connectionType,
                      std::optional<rt::Point> point) {
  m_shape = shape == ELLIPSE || shape == FIGURE ? shape : RECTANGLE;
  m_width = width;
  m_style = style;
  m_color = color;
  m_alpha = alpha;
  // Only rectangles have rounded corners, so the other shapes drop the radius.
  m_radius = m_shape == RECTANGLE ? radius : 0;
  m_connectionType = width == 0 ? CONNECT_NONE : connectionType;
  if (m_connectionType == CONNECT_NONE) {
    // Listeners go before the link, which holds the pointers needed to remove them. Without a
    // connection the tip returns to the origin, whereas a kept connection given no new point
    // retains its current one.
    unsubscribe();
    m_link.reset();
    m_connectionPoint = {0, 0};
  } else if (point) {
    m_connectionPoint = *point;
  }
}

// Folds another border into this one, so a series can be summed one by one. Visible widths 1 and 3
// give a width of MIXED and a largest width of 3; adding 2 changes neither. Differing shape,
// radius or connection fall back to plain values, not to a marker. With null or itself, even the
// type stays as it was.
VLBorder* VLBorder::sumWithType(const VLBorder* other, const std::string& type) {
  if (!other || other == this) return this;
  m_type = type;
  if (m_shape != other->m_shape) m_shape = RECTANGLE;
  if (m_width != other->m_width) m_width = MIXED;
  if (m_color != other->m_color) m_color = MIXED;
  if (!sameNumber(m_alpha, other->m_alpha)) m_alpha = NAN;
  if (m_style != other->m_style) m_style = SharedName();
  if (m_radius != other->m_radius) m_radius = 0;
  if (m_connectionType != other->m_connectionType) m_connectionType = CONNECT_NONE;
  if (m_connectionPoint.x != other->m_connectionPoint.x || m_connectionPoint.y != other->m_connectionPoint.y)
    m_connectionPoint = {0, 0};
  // A mixed alpha is NaN and fails this test, so such a border does not raise the largest width.
  if (other->m_alpha > 0 && other->width() > m_maxWidth) m_maxWidth = other->width();
  return this;
}

// Writes declarations that parseByStyle can read back; a border that cannot be drawn, mixed ones
// included, gives an empty string.
std::string VLBorder::getStyle() const {
  std::string s;
  if (!canDraw(this)) return s;
  auto px = [](double v) {
    char buf[32];
    // This format drops trailing zeros, so 2.0 is written as "2".
    std::snprintf(buf, sizeof buf, "%.15g", v);
    return std::string(buf);
  };
  s += m_type == TYPE_ALL ? std::string("border") : "border-" + m_type.str();
  s += ":" + px(m_width) + "px " + m_style.str() + " #" + VLFormatUtil::color2hex(m_color) + ";";
  // Radius, shape and connection are read back for the all-sides type only, so a single side ends
  // here.
  if (m_type != TYPE_ALL) return s;
  if (m_radius > 0) s += std::string(VLStyle::ST_borderRadius) + ":" + px(m_radius) + "px;";
  if (m_shape != RECTANGLE) s += std::string(VLStyle::ST_zetoBorderShape) + ":" + m_shape.str() + ";";
  if (m_connectionType == CONNECT_BUBBLE) {
    s += std::string(VLStyle::ST_zetoBorderConnectionType) + ":" + m_connectionType.str() + ";";
    s += std::string(VLStyle::ST_zetoBorderConnectionPoint) + ":" + px(m_connectionPoint.x) + " " +
         px(m_connectionPoint.y) + ";";
    // The ID and index are written only while the sibling is alive; otherwise the bubble keeps
    // just its fixed point.
    if (relatedGeom() && m_link->relatedIdx >= 0 && m_link->relatedElementID) {
      s += std::string(VLStyle::ST_zetoBorderConnectionElement) + ":" + *m_link->relatedElementID + ";";
      s += std::string(VLStyle::ST_zetoBorderConnectionPositionIdx) + ":" + std::to_string(m_link->relatedIdx) + ";";
    }
  }
  return s;
}

}  // namespace vela
