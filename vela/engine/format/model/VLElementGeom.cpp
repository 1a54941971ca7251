#include "vela/engine/format/model/VLElementGeom.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <optional>

#include "rt/display/DisplayObject.h"
#include "vela/common/action/LinkData.h"
#include "vela/common/action/utils/AniData.h"
#include "vela/common/container/ResizeBox.h"
#include "vela/engine/VLConstant.h"
#include "vela/engine/VLStyle.h"
#include "vela/engine/format/VLFormatUtil.h"
#include "vela/engine/format/VLLength.h"
#include "vela/engine/format/VLPadding.h"
#include "vela/engine/format/model/GeomBorders.h"
#include "vela/engine/format/model/VLGeomEvent.h"

namespace vela {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Snapshots larger than this are not drawn (answered with none).
constexpr double kMaxSnapshotPixels = 4096.0 * 4096.0;

bool isNaN(double v) { return std::isnan(v); }

// A style length against a base: absent, unparsable or automatic count as 0.
double resolve(const VLStyle* style, const VLStyle::Name& name, double base) {
  if (!style) return 0;
  double v = VLFormatUtil::lengthToPixel(VLLength::parse(style->findStyle(name).value_or(std::string_view())), base, 0);
  return std::isfinite(v) ? v : 0;
}
double resolve(const std::optional<VLLength>& len, double base) {
  double v = VLFormatUtil::lengthToPixel(len, base, 0);
  return std::isfinite(v) ? v : 0;
}

// Drops the fraction toward zero and brings the angle into 0 to 359. For example -90.7 becomes -90
// and then 270, and 725 becomes 5. Non-finite input gives 0, because converting it to an integer
// would be undefined.
std::uint32_t foldDegrees(double deg) {
  if (!std::isfinite(deg)) return 0;
  double r = std::fmod(std::trunc(deg), 360.0);
  if (r < 0) r += 360;
  return static_cast<std::uint32_t>(r) % 360;
}

// The angles in radians serve directly as the shear factors, without a tangent: a skew of 45 gives
// a factor of about 0.785.
rt::Matrix shear(const rt::Point& skewDeg) {
  return rt::Matrix(1, skewDeg.y * kPi / 180, skewDeg.x * kPi / 180, 1, 0, 0);
}

// Rotation by deg about the point q.
rt::Matrix rotateAbout(const rt::Point& q, double deg) {
  // q is moved to the origin, the turn is made there, and q is moved back, so q itself stays where
  // it was. The three steps depend on this order.
  rt::Matrix m(1, 0, 0, 1, -q.x, -q.y);
  m.rotate(deg * kPi / 180);
  m.translate(q.x, q.y);
  return m;
}

rt::Matrix scaleAbout(const rt::Point& q, const rt::Point& f) {
  rt::Matrix m(1, 0, 0, 1, -q.x, -q.y);
  m.scale(f.x, f.y);
  m.translate(q.x, q.y);
  return m;
}

// An automatic dimension as reported: MIN_SIZE while unknown or not positive.
double effective(double v) { return (isNaN(v) || v <= 0) ? VLElementGeom::MIN_SIZE : v; }

// The transform text's parts: spaces and "deg" removed, brackets and commas split.
std::vector<std::string> transformParts(std::string text) {
  // For "rotate(30deg) scale(1, 2)" the parts are rotate, 30, scale, 1, 2. Brackets and commas are
  // what separates parts; blanks are dropped before the split, so two numbers with just a blank
  // between them join into one.
  std::string t;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The loop's own increment adds the third step, so the whole word "deg" is skipped.
    if (text.compare(i, 3, "deg") == 0) { i += 2; continue; }
    char c = text[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
    t += (c == '(' || c == ')' || c == ',') ? ' ' : c;
  }
  std::vector<std::string> parts;
  std::string cur;
  for (char c : t) {
    if (c == ' ') { if (!cur.empty()) parts.push_back(cur); cur.clear(); }
    else cur += c;
  }
  // Text that ends without a bracket or comma still has its last part in cur.
  if (!cur.empty()) parts.push_back(cur);
  return parts;
}

}  // namespace

VLElementGeom::VLElementGeom(IGeomElement* element)
    : m_element(element),
      m_width_auto(NAN), m_height_auto(NAN), m_percentW(NAN), m_percentH(NAN),
      m_posBase_hor(VLConstant::POS_LEFT), m_posBase_ver(VLConstant::POS_TOP) {}

// Records still queued are owned here and go back to AniData; the snapshot's pixels are disposed
// as well.
VLElementGeom::~VLElementGeom() {
  if (m_ani)
    for (auto* r : m_ani->queued) AniData::returnInstance(r);
  releaseSnapshot();
}

VLElementGeom::Ani& VLElementGeom::ani() {
  if (!m_ani) {
    m_ani = std::make_unique<Ani>();
    authoredPoseToAni();
  }
  return *m_ani;
}

void VLElementGeom::authoredPoseToAni() {
  if (!m_ani) return;
  m_ani->rotate = m_rotate;
  m_ani->rotateRoute = 0;
  m_ani->scale = m_scale;
  m_ani->skew = m_skew;
}

namespace {
// Both axes share one table, so an anchor is stored as a small index into it. The order matters:
// index 0, the left anchor, is also the fallback for an unknown name.
const std::string_view kAnchors[] = {VLConstant::POS_LEFT, VLConstant::POS_CENTER, VLConstant::POS_RIGHT,
                                     VLConstant::POS_TOP,  VLConstant::POS_MIDDLE, VLConstant::POS_BOTTOM};
}  // namespace

VLElementGeom::Anchor::Anchor(std::string_view name) : m_at(0) {
  for (std::uint8_t i = 0; i < std::size(kAnchors); ++i)
    if (kAnchors[i] == name) m_at = i;
}

std::string_view VLElementGeom::Anchor::name() const { return kAnchors[m_at]; }

VLElementGeom* VLElementGeom::parent() const { return m_element ? m_element->ownerGeom() : nullptr; }

// Without a parent the size is 0 by 0: percentages then resolve to 0, and a centred box of width
// 100 with offset 0 gets its left edge at -50.
rt::Point VLElementGeom::parentContentSize() const {
  if (auto* p = parent()) {
    rt::Rectangle r = p->contentRect();
    return {r.width, r.height};
  }
  return {0, 0};
}

// --- layout -------------------------------------------------------------------------------

void VLElementGeom::loadBorders(const VLStyle* style) {
  GeomBorders::load(*this, style, m_borders);
  bordersChanged();
}

void VLElementGeom::bordersChanged() {
  // The widths are cached because getTotalPadding reads them on each call. Code that replaces or
  // alters m_borders has to come through here afterwards, or the outer rectangle keeps using the
  // old widths.
  m_brdW = {borderWidth(m_borders.l()), borderWidth(m_borders.r()), borderWidth(m_borders.t()),
            borderWidth(m_borders.b()), GeomBorders::isAll(m_borders.l())};
  if (m_element) m_element->changedBorders();
}

double VLElementGeom::borderWidth(const std::shared_ptr<VLBorder>& b) { return GeomBorders::maxWidth(b); }

void VLElementGeom::copyBorder() {
  // The left border serves as the model for all four sides.
  m_borders.setAll(m_borders.l());
  bordersChanged();
}

void VLElementGeom::unshareBorders() { m_borders.unshare(); }

rt::Point VLElementGeom::connectionPoint() const { return GeomBorders::connectionPoint(m_borders.l()); }
double VLElementGeom::conerRadius() const { return GeomBorders::radius(m_borders.l()); }

void VLElementGeom::load(const VLStyle* style) {
  loadBorders(style);
  rt::Point pq = parentContentSize();
  // The names read, hashed once for the program.
  static constexpr VLStyle::Name kPosBase(VLStyle::ST_zetoPosBase), kHorPos(VLStyle::ST_zetoHorPos),
      kVerPos(VLStyle::ST_zetoVerPos), kWidth(VLStyle::ST_width), kHeight(VLStyle::ST_height),
      kOverflow(VLStyle::ST_overflow), kTransform(VLStyle::ST_transform), kSameRatio(VLStyle::ST_zetoSameRatio);
  auto get = [&](const VLStyle::Name& name) -> std::string {
    return style ? std::string(style->findStyle(name).value_or(std::string_view())) : std::string();
  };

  m_posBase_hor = VLConstant::POS_LEFT;
  m_posBase_ver = VLConstant::POS_TOP;
  setPosBase(get(kPosBase));

  double h = resolve(style, kHorPos, pq.x);
  double v = resolve(style, kVerPos, pq.y);

  double W = 0, H = 0;
  m_percentW = m_percentH = NAN;
  std::string ws = get(kWidth), hs = get(kHeight);
  if (ws == VLConstant::AUTO || hs == VLConstant::AUTO) {
    m_autoSize = true;
    m_bScroll = false;
    W = H = MIN_SIZE;
  } else {
    m_autoSize = false;
    auto wl = VLLength::parse(ws), hl = VLLength::parse(hs);
    W = resolve(wl, pq.x);
    H = resolve(hl, pq.y);
    if (wl && wl->isPercent && std::isfinite(wl->length)) m_percentW = wl->length;
    if (hl && hl->isPercent && std::isfinite(hl->length)) m_percentH = hl->length;
    m_bScroll = get(kOverflow) == VLConstant::AUTO;
  }
  W = std::max(0.0, W);
  H = std::max(0.0, H);

  m_paddingLeft = m_paddingRight = m_paddingTop = m_paddingBottom = 0;
  if (style) {
    VLPadding pad(*style);
    m_paddingLeft = resolve(pad.left, pq.x);
    m_paddingRight = resolve(pad.right, pq.x);
    m_paddingTop = resolve(pad.top, pq.y);
    m_paddingBottom = resolve(pad.bottom, pq.y);
  }

  m_rotate = 0;
  m_scale = {1, 1};
  m_skew = {0, 0};
  std::string tf = get(kTransform);
  if (!tf.empty()) {
    auto parts = transformParts(tf);
    double rot = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      const std::string& p = parts[i];
      if (p == "rotate" && i + 1 < parts.size()) {
        double r = VLFormatUtil::parseLeadingInt(parts[i + 1], 10);
        rot = isNaN(r) ? 0 : r;
      } else if (p == "scale" && i + 2 < parts.size()) {
        double a = VLFormatUtil::parseLeadingFloat(parts[i + 1]), b = VLFormatUtil::parseLeadingFloat(parts[i + 2]);
        m_scale = (std::isfinite(a) && std::isfinite(b)) ? rt::Point(a, b) : rt::Point(1, 1);
      } else if (p == "skew" && i + 2 < parts.size()) {
        double a = VLFormatUtil::parseLeadingInt(parts[i + 1], 10), b = VLFormatUtil::parseLeadingInt(parts[i + 2], 10);
        m_skew = (std::isfinite(a) && std::isfinite(b)) ? rt::Point(a, b) : rt::Point(0, 0);
      }
    }
    m_rotate = foldDegrees(rot);
  }
  if (m_ani) {
    m_ani->scale = m_scale;
    m_ani->skew = m_skew;
  }

  rt::Point tp = getTotalPadding();
  rt::Point lt = displayPos2LeftTop(h, v, W + tp.x, H + tp.y);
  m_bounds.width = m_bounds.height = 0;
  changePosSize(lt.x, lt.y, W, H);

  m_hor_org = h;
  m_ver_org = v;
  rt::Rectangle b = bounds();
  m_cntW_org = b.width;
  m_cntH_org = b.height;
  if (m_ani) {
    m_ani->rotate = m_rotate;
    m_ani->rotateRoute = 0;
  }
  m_isSameRatio = !m_autoSize && !m_bScroll && get(kSameRatio) == "y";
}

void VLElementGeom::setPosBase(const std::string& text) {
  // The text must be a horizontal and a vertical word joined by exactly one dash; anything else
  // leaves the current anchors untouched. An unknown word in a valid pair means left or top.
  auto dash = text.find('-');
  if (dash == std::string::npos || text.find('-', dash + 1) != std::string::npos) return;
  std::string hor = text.substr(0, dash), ver = text.substr(dash + 1);
  m_posBase_hor = hor == VLConstant::POS_CENTER ? VLConstant::POS_CENTER
                  : hor == VLConstant::POS_RIGHT ? VLConstant::POS_RIGHT
                                                 : VLConstant::POS_LEFT;
  m_posBase_ver = ver == VLConstant::POS_MIDDLE ? VLConstant::POS_MIDDLE
                  : ver == VLConstant::POS_BOTTOM ? VLConstant::POS_BOTTOM
                                                  : VLConstant::POS_TOP;
}

std::string VLElementGeom::posBase() const { return std::string(m_posBase_hor.name()) + "-" + std::string(m_posBase_ver.name()); }

rt::Rectangle VLElementGeom::bounds() const {
  // The automatic size is held apart from m_bounds, which supplies just the position in this mode.
  // Code that needs the size should therefore call bounds() instead of reading m_bounds.
  if (m_autoSize) return {m_bounds.x, m_bounds.y, effective(m_width_auto), effective(m_height_auto)};
  return m_bounds;
}

rt::Point VLElementGeom::getTotalPadding() const {
  return {paddingLeft() + paddingRight() + m_brdW.l + m_brdW.r, paddingTop() + paddingBottom() + m_brdW.t + m_brdW.b};
}

// The outer rectangle in the parent's coordinates: content plus padding and borders. bounds() has
// the same left top corner but the content size.
rt::Rectangle VLElementGeom::rect() const {
  rt::Rectangle b = bounds();
  rt::Point tp = getTotalPadding();
  return {b.x, b.y, b.width + tp.x, b.height + tp.y};
}

// The content area in the element's own coordinates, so it starts after the left and top border
// and padding and not at the element's position.
rt::Rectangle VLElementGeom::contentRect() const {
  rt::Rectangle b = bounds();
  return {m_brdW.l + paddingLeft(), m_brdW.t + paddingTop(), b.width, b.height};
}

rt::Matrix VLElementGeom::getMatrix(bool) const {
  rt::Matrix m;
  // The order is scale, skew, rotate, then position. Because the move comes last, the first three
  // act about the element's left top corner and the position is not scaled or turned with them.
  m.scale(m_scale.x, m_scale.y);
  if (m_skew.x != 0 || m_skew.y != 0) m.concat(shear(m_skew));
  if (m_rotate != 0) m.rotate(m_rotate * kPi / 180);
  rt::Rectangle r = rect();
  m.translate(r.x, r.y);
  return m;
}

rt::Point VLElementGeom::displayPos2LeftTop(double h, double v, double w, double t) const {
  // With a parent 400 wide, a box 100 wide and an offset of 10, the left edge is 10 for a left
  // anchor, (400 - 100) / 2 + 10 = 160 for a centre anchor, and 400 - 110 = 290 for a right one.
  rt::Point pq = parentContentSize();
  double x = h, y = v;
  if (m_posBase_hor == VLConstant::POS_CENTER) x = (pq.x - w) / 2 + h;
  else if (m_posBase_hor == VLConstant::POS_RIGHT) x = pq.x - (h + w);
  if (m_posBase_ver == VLConstant::POS_MIDDLE) y = (pq.y - t) / 2 + v;
  else if (m_posBase_ver == VLConstant::POS_BOTTOM) y = pq.y - (v + t);
  return {x, y};
}

// Takes a left top corner and a content size, without padding or borders. It writes either the
// automatic or the fixed size depending on the mode, and the element hears of it if the size
// differs; a mere move is not reported.
void VLElementGeom::changePosSize(double x, double y, double w, double h) {
  m_bounds.x = x;
  m_bounds.y = y;
  m_pos_ani = {x, y};
  double oldW, oldH;
  if (m_autoSize) {
    oldW = m_width_auto;
    oldH = m_height_auto;
    m_width_auto = w;
    m_height_auto = h;
    // An automatic size follows the content, so it cannot be a share of the parent at the same
    // time.
    m_percentW = m_percentH = NAN;
  } else {
    oldW = m_bounds.width;
    oldH = m_bounds.height;
    m_bounds.width = w;
    m_bounds.height = h;
    if (parent()) {
      rt::Point pq = parentContentSize();
      // A percentage dimension stays one after a resize, with its share recomputed in whole
      // percents: 150 in a parent 400 wide is 37.5 and is kept as 38. A parent without a size
      // leaves the old share, which also avoids a division by zero.
      if (!isNaN(m_percentW) && pq.x > 0) m_percentW = std::round(w / pq.x * 100);
      if (!isNaN(m_percentH) && pq.y > 0) m_percentH = std::round(h / pq.y * 100);
    }
  }
  if (m_brdW.all) {
    // The corner radius may be at most half the shorter outer side. A box of 30 by 50 with radius
    // 20 fails the test, since 40 exceeds 30, and gets radius 15.
    rt::Rectangle r = rect();
    double radius = GeomBorders::radius(m_borders.l());
    if (2 * radius > r.width || 2 * radius > r.height)
      GeomBorders::setRadius(m_borders.l(), std::floor(std::max(0.0, std::min(r.width, r.height)) / 2));
  }
  // NaN equals nothing, so an automatic size that was still unknown counts as changed.
  if (!(w == oldW) || !(h == oldH)) {
    if (m_element) m_element->changedSize();
  }
}

// Percentage dimensions are resolved again, fixed ones keep their size. Then centre, right, middle
// and bottom anchors are placed anew from the styled offsets, while a left or top position stays
// as it is.
void VLElementGeom::changedParentSize() {
  if (!parent()) return;
  rt::Point pq = parentContentSize();
  rt::Rectangle b = bounds();
  double w = b.width, h = b.height;
  if (!isNaN(m_percentW)) w = pq.x * m_percentW / 100;
  if (!isNaN(m_percentH)) h = pq.y * m_percentH / 100;
  rt::Point tp = getTotalPadding();
  rt::Point lt = displayPos2LeftTop(m_hor_org, m_ver_org, w + tp.x, h + tp.y);
  double x = m_posBase_hor == VLConstant::POS_LEFT ? m_bounds.x : lt.x;
  double y = m_posBase_ver == VLConstant::POS_TOP ? m_bounds.y : lt.y;
  changePosSize(x, y, w, h);
}

void VLElementGeom::chgLeftTop(double x, double y) {
  if (x == m_bounds.x && y == m_bounds.y) return;
  rt::Rectangle b = bounds();
  changePosSize(x, y, b.width, b.height);
}

// W and H are the outer size; padding and borders are taken off and the content does not go below
// 0. An automatic box ignores the request because its content decides the size.
void VLElementGeom::chgRect(double W, double H) {
  if (m_autoSize) return;
  rt::Point tp = getTotalPadding();
  double w = std::max(0.0, W - tp.x), h = std::max(0.0, H - tp.y);
  if (w == m_bounds.width && h == m_bounds.height) return;
  changePosSize(m_bounds.x, m_bounds.y, w, h);
  // The reference content size follows the new size when there are no children. A container with
  // children keeps the earlier one.
  bool hasChildren = m_element && m_element->isContainer() && !m_element->childGeoms().empty();
  if (!hasChildren) {
    m_cntW_org = w;
    m_cntH_org = h;
  }
}

// Takes the new content size, for fixed and automatic boxes alike, and moves the corner so that
// the anchored edge or centre stays put. A right-anchored box growing from 100 to 140 moves 40 to
// the left, a centred one 20.
void VLElementGeom::chgContentRect(double w, double h) {
  w = std::max(0.0, w);
  h = std::max(0.0, h);
  if (w == m_bounds.width && h == m_bounds.height) {
    if (m_autoSize) {
      m_width_auto = w;
      m_height_auto = h;
    }
    return;
  }
  double pw, ph;
  if (m_autoSize) {
    // An unknown automatic size counts as 0 here, not as MIN_SIZE, so the first measured size
    // shifts the corner by its full amount.
    pw = (isNaN(m_width_auto) || m_width_auto <= 0) ? 0 : m_width_auto;
    ph = (isNaN(m_height_auto) || m_height_auto <= 0) ? 0 : m_height_auto;
  } else {
    pw = m_bounds.width;
    ph = m_bounds.height;
  }
  double x = m_bounds.x, y = m_bounds.y;
  if (m_posBase_hor == VLConstant::POS_CENTER) x -= (w - pw) / 2;
  else if (m_posBase_hor == VLConstant::POS_RIGHT) x -= (w - pw);
  if (m_posBase_ver == VLConstant::POS_MIDDLE) y -= (h - ph) / 2;
  else if (m_posBase_ver == VLConstant::POS_BOTTOM) y -= (h - ph);
  changePosSize(x, y, w, h);
}

rt::Rectangle& VLElementGeom::calcRectByContentRect(rt::Rectangle& r) const {
  rt::Point tp = getTotalPadding();
  r.width += tp.x;
  r.height += tp.y;
  return r;
}

// Keeps the content size and lets the outer size grow or shrink with the padding. If the content
// has no width or height, the old padding is put back and nothing changes.
void VLElementGeom::chgPadding(double l, double r, double t, double b) {
  if (l == m_paddingLeft && r == m_paddingRight && t == m_paddingTop && b == m_paddingBottom) return;
  double ol = m_paddingLeft, orr = m_paddingRight, ot = m_paddingTop, ob = m_paddingBottom;
  m_paddingLeft = l;
  m_paddingRight = r;
  m_paddingTop = t;
  m_paddingBottom = b;
  rt::Rectangle cb = bounds();
  if (cb.width > 0 && cb.height > 0) {
    rt::Point tp = getTotalPadding();
    double W = cb.width + tp.x, H = cb.height + tp.y;
    // The stored size is zeroed because chgRect returns early on an unchanged size, and the
    // content size is the same as before. For an automatic box chgRect does nothing, and these
    // fields do not hold its size anyway.
    m_bounds.width = m_bounds.height = 0;
    chgRect(W, H);
  } else {
    m_paddingLeft = ol;
    m_paddingRight = orr;
    m_paddingTop = ot;
    m_paddingBottom = ob;
  }
}

void VLElementGeom::recalcContainerAutoSize() {
  // Fits an automatic container around its children; pages and empty containers are left alone.
  // Children at 10 to 60 and 30 to 110 give a width of 100; a left-anchored container moves right
  // by 10 and the children move left by 10, so they stay where they were in the outer view.
  if (!m_autoSize || !m_element || !m_element->isContainer() || m_element->isPage()) return;
  std::vector<VLElementGeom*> children = m_element->childGeoms();
  if (children.empty()) return;

  constexpr double kMax = std::numeric_limits<double>::max();
  // Right and bottom extents start at the lowest value so that children lying wholly at
  // negative coordinates still measure from their own left or top edge.
  double minLeft = kMax, minTop = kMax, maxRight = -kMax, maxBottom = -kMax, maxW = 0, maxH = 0;
  for (auto* c : children) {
    rt::Rectangle r = c->rect();
    // A percentage child takes its size from this container, so counting that size would make the
    // two depend on each other. Its left or top edge still counts.
    bool fixedW = isNaN(c->m_percentW), fixedH = isNaN(c->m_percentH);
    if (c->m_posBase_hor == VLConstant::POS_LEFT) {
      minLeft = std::min(minLeft, r.x);
      if (fixedW) maxRight = std::max(maxRight, r.right());
    }
    if (c->m_posBase_ver == VLConstant::POS_TOP) {
      minTop = std::min(minTop, r.y);
      if (fixedH) maxBottom = std::max(maxBottom, r.bottom());
    }
    // Children with other anchors have positions that depend on the container's size, so they
    // contribute their size alone, as a lower limit.
    if (fixedW) maxW = std::max(maxW, r.width);
    if (fixedH) maxH = std::max(maxH, r.height);
  }
  // Without a left-anchored child of fixed width the extents are still at their starting values or
  // crossed. Setting both to 0 leaves the width to maxW and makes the shift 0.
  if (maxRight <= minLeft) maxRight = minLeft = 0;
  if (maxBottom <= minTop) maxBottom = minTop = 0;

  double prevW = effective(m_width_auto), prevH = effective(m_height_auto);
  m_width_auto = std::max(maxRight - minLeft, maxW);
  m_height_auto = std::max(maxBottom - minTop, maxH);

  rt::Rectangle r = rect();
  rt::Point lt = displayPos2LeftTop(m_hor_org, m_ver_org, r.width, r.height);
  m_bounds.x = m_posBase_hor == VLConstant::POS_LEFT ? m_bounds.x + minLeft : lt.x;
  m_bounds.y = m_posBase_ver == VLConstant::POS_TOP ? m_bounds.y + minTop : lt.y;
  m_pos_ani = {m_bounds.x, m_bounds.y};

  for (auto* c : children) {
    // Children anchored to another edge are not shifted, since their position is not measured from
    // the container's left or top.
    double dx = c->m_posBase_hor == VLConstant::POS_LEFT ? minLeft : 0;
    double dy = c->m_posBase_ver == VLConstant::POS_TOP ? minTop : 0;
    if (dx == 0 && dy == 0) continue;
    c->chgLeftTop(c->m_bounds.x - dx, c->m_bounds.y - dy);
    if (c->m_element) c->m_element->changedGeomMatrix();
  }
  m_element->changedSize();
  m_element->changedGeomMatrix();
  m_element->resized();

  if (auto* p = parent()) {
    // The fitting continues upward only when this size really changed, which also ends the
    // recursion early.
    if (m_width_auto != prevW || m_height_auto != prevH) p->recalcContainerAutoSize();
  }
}

void VLElementGeom::setRotate(std::int32_t degrees) {
  // Stores the resting angle and drops any route share of the animated one. The display object's
  // matrix is not touched here.
  m_rotate = foldDegrees(degrees);
  if (m_ani) {
    m_ani->rotate = m_rotate;
    m_ani->rotateRoute = 0;
  }
}

void VLElementGeom::setScale(const rt::Point& s) {
  m_scale = s;
  if (m_ani) m_ani->scale = s;
}
void VLElementGeom::setSkew(const rt::Point& s) {
  m_skew = s;
  if (m_ani) m_ani->skew = s;
}

rt::Point VLElementGeom::getReferPoint(unsigned index) const {
  // The points are laid out on the unrotated outer box and then taken through the display object's
  // current matrix, so handles follow a running animation. An unknown index gives the left top
  // corner.
  rt::Rectangle r = rect();
  double w = r.width, t = r.height;
  rt::Point p;
  switch (index) {
    case ResizeBox::IDX_CENTER_TOP: p = {w / 2, 0}; break;
    case ResizeBox::IDX_RIGHT_TOP: p = {w, 0}; break;
    case ResizeBox::IDX_LEFT_MIDDLE: p = {0, t / 2}; break;
    case ResizeBox::IDX_RIGHT_MIDDLE: p = {w, t / 2}; break;
    case ResizeBox::IDX_LEFT_BOTTOM: p = {0, t}; break;
    case ResizeBox::IDX_CENTER_BOTTOM: p = {w / 2, t}; break;
    case ResizeBox::IDX_RIGHT_BOTTOM: p = {w, t}; break;
    case ResizeBox::IDX_MOVE: p = {w / 2, t / 2}; break;
    default: p = {0, 0}; break;
  }
  return aniMatrix().transformPoint(p);
}

bool VLElementGeom::isIn(const rt::Point& p) const {
  // The point is brought back into the element's own coordinates, where the test is against a
  // plain rectangle at 0, 0 even when the element is turned or skewed.
  rt::Point local = aniMatrix().inverted().transformPoint(p);
  rt::Rectangle r = rect();
  return rt::Rectangle(0, 0, r.width, r.height).containsPoint(local);
}

// The inverse of displayPos2LeftTop, rounded to whole pixels. A box from 160 to 260 in a parent
// 400 wide gives (160 + 260 - 400) / 2 = 10 when centred.
rt::Point VLElementGeom::getDisplayPos() const {
  rt::Point pq = parentContentSize();
  rt::Rectangle r = rect();
  double h = r.left(), v = r.top();
  if (m_posBase_hor == VLConstant::POS_CENTER) h = (r.left() + r.right() - pq.x) / 2;
  else if (m_posBase_hor == VLConstant::POS_RIGHT) h = pq.x - r.right();
  if (m_posBase_ver == VLConstant::POS_MIDDLE) v = (r.top() + r.bottom() - pq.y) / 2;
  else if (m_posBase_ver == VLConstant::POS_BOTTOM) v = pq.y - r.bottom();
  return {std::round(h), std::round(v)};
}

void VLElementGeom::setDisplayPos(double h, double v) {
  rt::Rectangle r = rect();
  rt::Point lt = displayPos2LeftTop(h, v, r.width, r.height);
  chgLeftTop(lt.x, lt.y);
}

void VLElementGeom::chgPercent(bool w, bool h) {
  rt::Point pq = parentContentSize();
  rt::Rectangle b = bounds();
  bool has = parent() != nullptr && !m_autoSize;
  // Switches the dimension between a share of the parent and a fixed size, without changing the
  // box. A width of 50 in a parent 200 wide becomes 25; an automatic box, or one without a sized
  // parent, stays at NaN.
  m_percentW = (w && has && pq.x > 0) ? std::round(100 * b.width / pq.x) : NAN;
  m_percentH = (h && has && pq.y > 0) ? std::round(100 * b.height / pq.y) : NAN;
}

// --- composition --------------------------------------------------------------------------

void VLElementGeom::aniPush(AniData* record, bool) {
  // The record is held from here until aniApply, dropQueued or the destructor gives it back to
  // AniData. A null record is ignored.
  if (record) ani().queued.push_back(record);
}

void VLElementGeom::aniApply() {
  // With nothing queued the display object keeps what was composed last; going back to rest is
  // left to aniClear.
  if (!m_ani || m_ani->queued.empty()) return;
  Ani& A = *m_ani;
  // Sorting has to come before the loop because the order decides the result: for absolute values
  // the last record wins.
  AniData::sortRecords(A.queued);
  A.applied = true;

  std::optional<double> alpha, alphaBg, alphaIcon;
  double alphaRoute = 1, bgRoute = 1, iconRoute = 1;
  rt::Point moveSum;
  std::optional<rt::Point> moveAbs, skew;
  std::vector<const AniData*> rotates, scales, ratios;
  const AniData* rotateAbs = nullptr;
  for (const AniData* r : A.queued) {
    switch (r->type()) {
      // Plain alpha replaces, route alpha multiplies. With an alpha of 0.8 and two route records
      // of 0.5 the result is 0.2.
      case AniData::ALPHA: alpha = r->number(); break;
      case AniData::ALPHA_ROUTE: alphaRoute *= r->number(); break;
      case AniData::MOVE: moveSum = moveSum + r->pt(); break;
      // The route offset is stored in the animation part and not in a local, so it still counts in
      // later calls that bring no route record. aniClear resets it.
      case AniData::MOVE_ROUTE: A.moveRoute = r->pt(); break;
      case AniData::MOVE_ABS: moveAbs = r->pt(); break;
      case AniData::ROTATE:
      case AniData::ROTATE_ROUTE: rotates.push_back(r); break;
      case AniData::ROTATE_ABS: rotateAbs = r; break;
      case AniData::SCALE: scales.push_back(r); break;
      case AniData::SCALE_RATIO: ratios.push_back(r); break;
      case AniData::SKEW: skew = r->pt(); break;
      case AniData::ALPHA_BG: alphaBg = r->number(); break;
      case AniData::ALPHA_BG_ROUTE: bgRoute *= r->number(); break;
      case AniData::ALPHA_ICON: alphaIcon = r->number(); break;
      case AniData::ALPHA_ICON_ROUTE: iconRoute *= r->number(); break;
      default: break;
    }
  }
  auto axisOf = [](const AniData* r) { return r->axis().value_or(rt::Point()); };

  // Scale: each absolute scale replaces the one before, keeping its axis where the previous
  // scale put it.
  rt::Matrix S;
  S.scale(m_scale.x, m_scale.y);
  for (const AniData* r : scales) {
    // With scale 2 in force and the axis at x = 50, the axis lies at 100. A new scale of 3 would
    // put it at 150, so a shift of -50 brings it back to 100.
    rt::Point a = axisOf(r);
    rt::Point landed = S.transformPoint(a);
    rt::Matrix next;
    next.scale(r->pt().x, r->pt().y);
    rt::Point moved = next.transformPoint(a);
    next.translate(landed.x - moved.x, landed.y - moved.y);
    S = next;
  }
  A.scale = scales.empty() ? m_scale : scales.back()->pt();
  // N follows M but leaves out ratio scales, route rotations and the position. It is split off
  // here, before the ratios are applied, and is what aniMatrixNonRouteMove returns.
  rt::Matrix N = S;
  for (const AniData* r : ratios) S.concat(scaleAbout(S.transformPoint(axisOf(r)), r->pt()));
  rt::Matrix M = S;

  A.skew = skew.value_or(m_skew);
  M.concat(shear(A.skew));
  N.concat(shear(A.skew));

  double rot = m_rotate, route = 0;
  for (const AniData* r : rotates) {
    // The axis is given in element coordinates, so it is first taken through everything composed
    // so far. The turn is then made about the place where that point now lies.
    rt::Matrix R = rotateAbout(M.transformPoint(axisOf(r)), r->number());
    M.concat(R);
    rot += r->number();
    if (r->type() == AniData::ROTATE_ROUTE) route += r->number();
    else N.concat(R);
  }
  // The resting rotation comes after the animated ones and is already part of rot, so it is not
  // added to the sum again.
  if (m_rotate != 0) {
    M.rotate(m_rotate * kPi / 180);
    N.rotate(m_rotate * kPi / 180);
  }
  if (rotateAbs) {
    // An absolute angle is reached by turning the difference. With a resting 30 and an animated
    // 20, rot is 50, and a target of 90 turns by another 40.
    rt::Matrix R = rotateAbout(M.transformPoint(axisOf(rotateAbs)), rotateAbs->number() - rot);
    M.concat(R);
    N.concat(R);
    rot = rotateAbs->number();
    route = 0;
  }
  A.rotate = rot;
  A.rotateRoute = route;

  rt::Rectangle box = rect();
  // An absolute move replaces the sum of the relative ones, but the route offset is added in both
  // cases.
  rt::Point move = moveAbs.value_or(moveSum);
  double x = box.x + move.x + A.moveRoute.x, y = box.y + move.y + A.moveRoute.y;
  M.translate(x, y);
  m_pos_ani = {x, y};
  A.nonRouteMove = N;

  rt::DisplayObject* d = m_element ? m_element->geomDisplay() : nullptr;
  if (d) d->setMatrix(M);

  if (m_element) {
    // Without an alpha record the last finished fade holds, and without one the element's own
    // opacity. A negative lastFade means there is none.
    double a = alpha ? *alpha : (A.lastFade >= 0 ? A.lastFade : m_element->opacity());
    if (d) {
      // An alpha of exactly 0 also hides the object, while the element's display flag stays as it
      // is. The route factor is not part of this test.
      d->setVisible(a == 0 ? false : m_element->displayFlag());
      d->setAlpha(a * alphaRoute);
    }
    if (IFadeLayer* bg = m_element->backgroundFade()) {
      double b = alphaBg ? *alphaBg : (A.lastFadeBg >= 0 ? A.lastFadeBg : bg->alphaOrg());
      bg->setLayerAlpha(b * bgRoute);
    }
    if (IFadeLayer* icon = m_element->iconFade()) {
      double b = alphaIcon ? *alphaIcon : (A.lastFadeIcon >= 0 ? A.lastFadeIcon : icon->alphaOrg());
      icon->setLayerAlpha(b * iconRoute);
    }
  }
  // The lists collected above point to these records, so they must not be used after this loop.
  // The queue is emptied before the event goes out, so records pushed by a listener are kept for
  // the next call.
  for (auto* r : A.queued) AniData::returnInstance(r);
  A.queued.clear();
  dispatchGeomChanged();
}

void VLElementGeom::aniClear() {
  releaseSnapshot();
  if (m_ani) m_ani->lastFade = m_ani->lastFadeBg = m_ani->lastFadeIcon = -1;
  if (m_element) {
    if (IFadeLayer* bg = m_element->backgroundFade()) bg->setLayerAlpha(bg->alphaOrg());
    if (IFadeLayer* icon = m_element->iconFade()) icon->setLayerAlpha(icon->alphaOrg());
  }
  authoredPoseToAni();
  m_pos_ani = {bounds().x, bounds().y};
  if (m_ani) m_ani->moveRoute = {0, 0};
  if (m_element) {
    rt::DisplayObject* d = m_element->geomDisplay();
    if (d) d->setMatrix(getMatrix());
    bool org = m_element->displayOrg();
    m_element->setDisplay(org, false);
    if (d) {
      d->setAlpha(m_element->opacity());
      d->setVisible(org);
    }
  }
  if (m_ani && m_ani->applied) {
    m_ani->applied = false;
    dispatchGeomChanged();
  }
}

void VLElementGeom::dispatchGeomChanged() {
  if (!m_element) return;
  if (rt::DisplayObject* d = m_element->geomDisplay()) {
    VLGeomEvent e;
    d->dispatchEvent(e);
  }
}

bool VLElementGeom::actionView() {
  // Answers true when the call had something to change, so a caller can tell a real show from a
  // repeated one. actionHide works the same way.
  if (!m_element || m_element->displayFlag()) return false;
  m_element->setDisplay(true, false);
  return true;
}

bool VLElementGeom::actionHide() {
  if (!m_element || !m_element->displayFlag()) return false;
  m_element->setDisplay(false, false);
  return true;
}

void VLElementGeom::dropQueued() {
  if (!m_ani) return;
  for (auto* r : m_ani->queued) AniData::returnInstance(r);
  m_ani->queued.clear();
}

void VLElementGeom::actionClear() {
  // Discards pending records and returns to the authored visibility, but leaves the composed
  // matrix and alpha in place, unlike aniClear.
  dropQueued();
  if (m_element) m_element->setDisplay(m_element->displayOrg(), false);
}

void VLElementGeom::doLink(const LinkData& link) {
  if (m_element) m_element->followLink(link);
}

PlayStopState VLElementGeom::doPlayStop(bool play, double start, double end, int loop) {
  PlayStopState answer;
  if (!m_element) return answer;
  using K = IGeomElement::Kind;
  switch (m_element->geomKind()) {
    case K::EmbedMovie:
    case K::Media:
    case K::Stroke:
      // The state is read before playing or stopping, so the answer describes what was going on
      // before this call. The other kinds answer with a default state.
      answer = m_element->rangeState();
      if (play) m_element->playRange(start, end, loop);
      else m_element->stopRange(end);
      break;
    case K::PopupButton: m_element->doPopup(play, false); break;
    // The activity text pauses on stop (it does not start again).
    case K::ActivityText:
    case K::Timer:
    case K::Camera:
      if (play) m_element->playElement(true);
      else m_element->pauseElement();
      break;
    case K::WebFrame: m_element->setEmbed(play); break;
    case K::TalkBox:
      if (play) m_element->linesPlayFrom(-1);
      else m_element->linesStopAt(-1);
      break;
    default: break;
  }
  return answer;
}

std::string VLElementGeom::getABSUrl(const std::string& url) const {
  return m_element ? m_element->absUrl(url) : url;
}
std::int32_t VLElementGeom::lengthOfZPK(const std::string& url) const {
  return m_element ? m_element->packageLength(url) : 0;
}
std::vector<std::uint8_t> VLElementGeom::loadZPK(const std::string& url) const {
  return m_element ? m_element->packageBytes(url) : std::vector<std::uint8_t>();
}
IActionTarget* VLElementGeom::getTargetById(const std::string& id) {
  return m_element ? m_element->siblingGeomById(id) : nullptr;
}
void VLElementGeom::setEtcData(const std::string& text) {
  if (m_element) m_element->setEtcText(text);
}
std::string VLElementGeom::getEtcData() const { return m_element ? m_element->etcText() : ""; }

namespace {
constexpr const char* kPlayComplete = "play_complete";  // the element's event
}  // namespace

rt::Connection VLElementGeom::addPlayCompleteListener(PlayCompleteListener fn) {
  rt::DisplayObject* d = m_element ? m_element->geomDisplay() : nullptr;
  // Without a display object or a callback there is nothing to connect, and an empty connection is
  // returned.
  if (!d || !fn) return {};
  return d->addEventListener(kPlayComplete, [fn = std::move(fn)](rt::Event&) { fn(); });
}

rt::Matrix VLElementGeom::aniMatrix() const {
  rt::DisplayObject* d = m_element ? m_element->geomDisplay() : nullptr;
  return d ? d->matrix() : rt::Matrix();
}

rt::Matrix VLElementGeom::aniMatrixNonRouteMove() const {
  // Before the first composition, and again after aniClear, the resting scale, skew and rotation
  // stand in, also without the position.
  if (m_ani && m_ani->applied) return m_ani->nonRouteMove;
  rt::Matrix m;
  m.scale(m_scale.x, m_scale.y);
  if (m_skew.x != 0 || m_skew.y != 0) m.concat(shear(m_skew));
  if (m_rotate != 0) m.rotate(m_rotate * kPi / 180);
  return m;
}

void VLElementGeom::releaseSnapshot() {
  if (!m_ani || !m_ani->bmp) return;
  // The bitmap is shared, but its pixels are disposed here regardless of other holders. A pointer
  // obtained earlier from aniBitmapData is not usable after this.
  m_ani->bmp->dispose();
  m_ani->bmp.reset();
}

rt::BitmapDataPtr VLElementGeom::aniBitmapData() {
  rt::DisplayObject* d = m_element ? m_element->geomDisplay() : nullptr;
  if (!d) return nullptr;
  rt::Matrix mat = d->matrix();
  // The object's own bounds are taken through its matrix, so the size is that of the turned and
  // scaled picture in the parent. The negated comparisons below also reject NaN.
  rt::Rectangle bnd = mat.transformRect(d->getBounds(d));
  if (!(bnd.width > 0) || !(bnd.height > 0) || !std::isfinite(bnd.width) || !std::isfinite(bnd.height))
    return nullptr;
  // The snapshot is reused while the size has moved less than 2 px in both directions.
  Ani& A = ani();
  if (A.bmp && std::abs(A.bmpBnd.width - bnd.width) < 2 && std::abs(A.bmpBnd.height - bnd.height) < 2) {
    // A reused snapshot keeps its pixels; just the position is brought up to date.
    A.bmpBnd.x = bnd.x;
    A.bmpBnd.y = bnd.y;
    return A.bmp;
  }
  releaseSnapshot();
  double w = std::ceil(bnd.width), h = std::ceil(bnd.height);
  // The old snapshot is already gone at this point, so an oversized element has none at all. A
  // picture of 8192 by 2048 is exactly at the limit and is still drawn.
  if (w * h > kMaxSnapshotPixels) return nullptr;
  try {
    auto bmp = std::make_shared<rt::BitmapData>(int(w), int(h), true, 0x00000000);
    // Moves the left top of the transformed bounds to pixel 0, 0; otherwise the part at negative
    // coordinates would fall outside the bitmap.
    mat.translate(-bnd.x, -bnd.y);
    bmp->draw(*d, mat);
    A.bmp = bmp;
    A.bmpBnd = bnd;
  } catch (...) {
    A.bmp.reset();
    return nullptr;
  }
  return A.bmp;
}

double VLElementGeom::currentAlpha() const {
  rt::DisplayObject* d = m_element ? m_element->geomDisplay() : nullptr;
  return d ? d->alpha() : 1;
}
void VLElementGeom::setCurrentAlpha(double a) {
  if (rt::DisplayObject* d = m_element ? m_element->geomDisplay() : nullptr) d->setAlpha(a);
}

rt::Point VLElementGeom::originPos() const { return {bounds().x, bounds().y}; }
bool VLElementGeom::isView() const { return m_element && m_element->displayFlag(); }

bool VLElementGeom::isViewStage() const {
  rt::DisplayObject* d = m_element ? m_element->geomDisplay() : nullptr;
  // Hidden ancestors hide the element too, so the walk goes up to the root. Both flags are needed:
  // a fade to 0 clears visible() while the display flag stays set.
  for (rt::DisplayObject* o = d; o; o = o->parent()) {
    if (!o->visible()) return false;
    if (auto* e = dynamic_cast<IGeomElement*>(o); e && !e->displayFlag()) return false;
  }
  return true;
}

std::uint32_t VLElementGeom::loadState() const { return m_element ? m_element->elementLoadState() : 0; }
rt::DisplayObject* VLElementGeom::actionEventTarget() const { return m_element ? m_element->geomDisplay() : nullptr; }
rt::Rectangle VLElementGeom::limitBound() const {
  // The area is in the parent's own coordinates, the same ones that rect() uses; without a parent
  // it is empty.
  auto* p = parent();
  return p ? p->contentRect() : rt::Rectangle();
}
std::vector<Action*> VLElementGeom::otherActions() const {
  return m_element ? m_element->pageActions() : std::vector<Action*>();
}
IActionPlayer* VLElementGeom::player() const { return m_element ? m_element->mediaPlayer() : nullptr; }
bool VLElementGeom::isRecorder() const { return m_element && m_element->geomKind() == IGeomElement::Kind::Recorder; }
bool VLElementGeom::isCard() const { return m_element && m_element->geomKind() == IGeomElement::Kind::Card; }
bool VLElementGeom::isStroke() const { return m_element && m_element->geomKind() == IGeomElement::Kind::Stroke; }
bool VLElementGeom::isTimer() const { return m_element && m_element->geomKind() == IGeomElement::Kind::Timer; }
bool VLElementGeom::isQustionGroup() const { return m_element && m_element->isQuestionGroup(); }

void VLElementGeom::setLastFadeAlpha(double alpha, bool onlyBg, bool onlyIcon) {
  // The stored value is what aniApply falls back to when a later call brings no alpha record,
  // until aniClear resets it. If both flags are set, the background takes the value.
  Ani& A = ani();
  if (onlyBg) A.lastFadeBg = alpha;
  else if (onlyIcon) A.lastFadeIcon = alpha;
  else A.lastFade = alpha;
}

// --- geometries with a box from outside ---------------------------------------------------

VLFixedBoxGeom::VLFixedBoxGeom(IGeomElement* element, BoxSource box)
    : VLElementGeom(element), m_box(box ? std::move(box) : BoxSource([] { return rt::Rectangle(); })) {}

rt::Matrix VLFixedBoxGeom::getMatrix(bool) const { return rt::Matrix(); }
bool VLFixedBoxGeom::isIn(const rt::Point& p) const { return rect().containsPoint(p); }
rt::Point VLFixedBoxGeom::getReferPoint(unsigned) const { return {0, 0}; }
void VLFixedBoxGeom::load(const VLStyle*) {
  GeomBorders::loadDefault(*this, m_borders);
  bordersChanged();
  authoredPoseToAni();
}

void VLLineElementGeom::aniApply() {
  if (!m_ani || m_ani->queued.empty()) {
    // Here an empty queue means a return to rest, where the base class would keep the last
    // composition.
    aniClear();
    return;
  }
  Ani& A = *m_ani;
  A.applied = true;
  AniData::sortRecords(A.queued);
  std::optional<double> alpha;
  double route = 1;
  // Alpha is the one property animated here. Records of other types have no effect, but they are
  // still returned to AniData with the rest below.
  for (const AniData* r : A.queued) {
    if (r->type() == AniData::ALPHA) alpha = r->number();
    else if (r->type() == AniData::ALPHA_ROUTE) route *= r->number();
  }
  if (m_element) {
    double a = alpha ? *alpha : m_element->opacity();
    if (rt::DisplayObject* d = m_element->geomDisplay()) d->setAlpha(a * route);
  }
  for (auto* r : A.queued) AniData::returnInstance(r);
  A.queued.clear();
}

}  // namespace vela
