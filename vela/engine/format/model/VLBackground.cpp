/*
 * Paints an element's box in layers: a fill, then a picture, then the border, on its own graphics
 * or, for a table cell, on the table's. The style is taken over by setup or copy; draw then
 * records box and borders, and redraw paints at once or, when a picture must first be fetched,
 * leaves the painting to loadComplete. The picture and decoration records are made only when
 * needed, and the getters answer with defaults without them. A finished paint, a failed load and
 * an empty box end in sendComplete, which an element may be waiting for.
 */
#include "vela/engine/format/model/VLBackground.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <random>
#include <utility>

#include "rt/core/Strings.h"
#include "rt/display/Shape.h"
#include "vela/common/draw/CustomGraphics.h"
#include "vela/common/util/StrUtil.h"
#include "vela/engine/VLConfig.h"
#include "vela/engine/VLConstant.h"
#include "vela/engine/VLStyle.h"
#include "vela/engine/format/VLColor.h"

namespace vela {

namespace {

// Borrows a pen for one drawing step and gives it back.
class Pen {
public:
  Pen(const std::string& style, rt::Graphics* target, double dash = 5, double gap = 5)
      : m_pen(CustomGraphics::getInstance(style, target, dash, gap)) {}
  // The pen goes back when the scope ends, so the braces around a Pen decide when the next step
  // can borrow it.
  ~Pen() { CustomGraphics::returnInstance(m_pen); }
  CustomGraphics* operator->() const { return m_pen.get(); }
  CustomGraphics& operator*() const { return *m_pen; }

private:
  CustomGraphicsPtr m_pen;
};

rt::Rectangle inset(const rt::Rectangle& r, double d) { return {r.x + d, r.y + d, r.width - 2 * d, r.height - 2 * d}; }

bool sameRect(const rt::Rectangle& a, const rt::Rectangle& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

std::mt19937& randomSource() {
  // Seeded once on first use, then shared by the random picks of all backgrounds.
  static std::mt19937 gen{std::random_device{}()};
  return gen;
}

// Clears a layer's own drawing; one with nothing drawn is left alone, so that it does not ask
// for a new frame (a table cell paints into the table's layer, never into its own).
void clearDrawing(rt::Sprite& layer) {
  if (!std::as_const(layer).graphics().empty()) layer.graphics().clear();
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The URL of "background-image": every url('…') and url("…") gives the text between its quotes
// (blanks may stand around the parentheses and quotes); an unquoted url(…) stays as written.
std::string imageUrl(std::string_view v) {
  std::string out;
  size_t i = 0;
  while (i < v.size()) {
    if (v.compare(i, 3, "url") == 0) {
      size_t j = i + 3;
      while (j < v.size() && isBlank(v[j])) ++j;
      if (j < v.size() && v[j] == '(') {
        ++j;
        while (j < v.size() && isBlank(v[j])) ++j;
        if (j < v.size() && (v[j] == '\'' || v[j] == '"')) {
          const char q = v[j];
          // The scan stops at either kind of quote or at "^", but only the opening kind is
          // accepted as the end. So url('a"b') does not match and is copied as written.
          size_t start = j + 1, end = start;
          while (end < v.size() && v[end] != '\'' && v[end] != '"' && v[end] != '^') ++end;
          if (end < v.size() && v[end] == q) {
            size_t k = end + 1;
            while (k < v.size() && isBlank(v[k])) ++k;
            if (k < v.size() && v[k] == ')') {
              out.append(StrUtil::trim(v.substr(start, end - start)));
              i = k + 1;
              continue;
            }
          }
        }
      }
    }
    // Without a match one character is copied and the scan moves on by one, so a later url(…) in
    // the same text is still found.
    out.push_back(v[i++]);
  }
  return StrUtil::trim(out);
}

// Runs of two or more blanks become one space.
std::string collapseBlanks(std::string_view v) {
  std::string out;
  for (size_t i = 0; i < v.size();) {
    if (isBlank(v[i]) && i + 1 < v.size() && isBlank(v[i + 1])) {
      while (i < v.size() && isBlank(v[i])) ++i;
      out.push_back(' ');
    } else {
      // A single blank is copied as it is, even a tab; only runs turn into a space.
      out.push_back(v[i++]);
    }
  }
  return out;
}

}  // namespace

namespace {
// The configured palette, shared by the backgrounds made while it stays the same.
std::shared_ptr<const std::vector<std::uint32_t>> configuredPalette() {
  static std::shared_ptr<const std::vector<std::uint32_t>> kept;
  // The contents are compared, so a changed configuration gives a new vector. Backgrounds that
  // hold the old one keep their colours, since the vector itself is never altered.
  if (!kept || *kept != VLConfig::randomBgColors)
    kept = std::make_shared<const std::vector<std::uint32_t>>(VLConfig::randomBgColors);
  return kept;
}
}  // namespace

VLBackground::VLBackground(IBackgroundHost* host)
    : m_host(host), m_random(configuredPalette()), m_alpha_org(NAN) {}

VLBackground::~VLBackground() = default;

// A record made after setup starts with the same placement that the getters answer without a
// record, so creating it does not change what they return. Before setup the texts stay empty.
VLBackground::Picture& VLBackground::picture() {
  if (!m_picture) {
    m_picture = std::make_unique<Picture>();
    if (m_styled) {
      m_picture->repeat = VLConstant::REPEAT;
      m_picture->size = VLConstant::AUTO;
      m_picture->positionX = VLConstant::POS_LEFT;
      m_picture->positionY = VLConstant::POS_TOP;
    }
  }
  return *m_picture;
}

namespace {
const std::string kEmpty;
// The placement a style gives when it names none.
const std::string kRepeat = VLConstant::REPEAT, kAuto = VLConstant::AUTO, kLeft = VLConstant::POS_LEFT,
                  kTop = VLConstant::POS_TOP;
}  // namespace

// The getters return references, so the answer for a missing record has to be an object that
// outlives the call.
const std::optional<std::string>& VLBackground::url() const {
  static const std::optional<std::string> none;
  return m_picture ? m_picture->url : none;
}
const std::string& VLBackground::repeat() const { return m_picture ? m_picture->repeat : m_styled ? kRepeat : kEmpty; }
const std::string& VLBackground::size() const { return m_picture ? m_picture->size : m_styled ? kAuto : kEmpty; }
const std::string& VLBackground::positionX() const {
  return m_picture ? m_picture->positionX : m_styled ? kLeft : kEmpty;
}
const std::string& VLBackground::positionY() const {
  return m_picture ? m_picture->positionY : m_styled ? kTop : kEmpty;
}
const rt::BitmapDataPtr& VLBackground::bitmap() const {
  static const rt::BitmapDataPtr none;
  return m_picture ? m_picture->bmpData : none;
}

void VLBackground::setAlpha_org(double a) {
  m_alpha_org = a;
  setAlpha(a);
}

// Can be null, without a host or when the table offers no surface, so the drawing steps test the
// result first.
rt::Graphics* VLBackground::drawGraphics() {
  if (!m_host) return nullptr;
  if (m_host->isTableCell()) return m_host->tableGraphics();
  return &graphics();
}

const VLGradient& VLBackground::gradient() const {
  static const VLGradient none;
  return m_decoration ? m_decoration->gradient : none;
}

const VLBoxShadow& VLBackground::shadow() const {
  static const VLBoxShadow none;
  return m_decoration ? m_decoration->shadow : none;
}

VLBackground::Decoration& VLBackground::decoration() {
  if (!m_decoration) m_decoration = std::make_unique<Decoration>();
  return *m_decoration;
}

std::vector<rt::BitmapFilter> VLBackground::shadowFilters(double scaleX, double scaleY) {
  return m_decoration ? m_decoration->shadow.getFilters(scaleX, scaleY) : std::vector<rt::BitmapFilter>{};
}

// Merges a style's colours with the configured palette by position. A negative or missing entry
// takes the configured colour at its place, or 0 past the end of that palette: {5, -1} over {10,
// 20, 30} gives {5, 20, 30}.
void VLBackground::setRandom(const std::vector<std::int32_t>& list) {
  if (list.empty()) {
    m_random = configuredPalette();
    return;
  }
  const auto& configured = VLConfig::randomBgColors;
  const size_t n = std::max(list.size(), configured.size());
  std::vector<std::uint32_t> palette(n, 0);
  for (size_t i = 0; i < n; ++i) {
    std::int32_t v = i < list.size() ? list[i] : -1;
    palette[i] = v >= 0 ? static_cast<std::uint32_t>(v) : i < configured.size() ? configured[i] : 0;
  }
  // Mostly the configured palette itself: that one is shared.
  auto configuredOne = configuredPalette();
  m_random = palette == *configuredOne ? std::move(configuredOne)
                                       : std::make_shared<const std::vector<std::uint32_t>>(std::move(palette));
}

// Takes over a style's background properties and hands the shadow filters to the host, but paints
// nothing. A null style resets the fill, the placement and the authored alpha, and leaves the
// decoration, the loaded bitmap and the alpha now shown as they are.
void VLBackground::setup(const VLStyle* style) {
  m_focused = false;
  if (!style) {
    m_fillType = SharedName();
    m_color = NO_COLOR;
    m_colorAlpha = 1;
    m_isBitmapFill = false;
    m_styled = false;
    if (m_picture) {
      m_picture->url.reset();
      m_picture->repeat.clear();
      m_picture->size.clear();
      m_picture->positionX.clear();
      m_picture->positionY.clear();
    }
    m_alpha_org = NAN;
    m_random = configuredPalette();
    return;
  }
  auto get = [&](const char* name) { return style->getStyle(name); };

  // The colour keeps its alpha: "transparent" paints nothing visible yet takes pointer input.
  m_color = NO_COLOR;
  m_colorAlpha = 1;
  if (auto t = get(VLStyle::ST_backgroundColor)) {
    if (auto c = VLColor::parse(*t)) {
      // A bare colour number can fill 32 bits; only the lower 24 are the colour.
      m_color = c->color & 0xFFFFFF;
      m_colorAlpha = std::isnan(c->alpha) ? 1 : std::clamp(c->alpha, 0.0, 1.0);
    }
  }

  std::vector<std::int32_t> list;
  if (auto t = get(VLStyle::ST_zetoBackgroundRandom)) {
    Json arr = StrUtil::nteArray(*t);
    if (arr.is_array())
      for (const auto& v : arr) list.push_back(StrUtil::nteInt(v, -1));
  }
  setRandom(list);

  double a = StrUtil::nteFloat(get(VLStyle::ST_zetoBackgroundAlpha), NAN);
  // A value out of range counts as fully opaque and is not clamped, so -0.2 gives 1, not 0.
  m_alpha_org = std::isnan(a) || a < 0 || a > 1 ? 1 : a;
  setAlpha(m_alpha_org);

  auto image = get(VLStyle::ST_backgroundImage);
  auto rep = get(VLStyle::ST_backgroundRepeat);
  auto sz = get(VLStyle::ST_backgroundSize);
  auto pos = get(VLStyle::ST_backgroundPosition);
  m_styled = true;
  // No record is made for a style without picture properties. An existing one must still go
  // through the other branch, or the URL of the earlier style would survive.
  if (!m_picture && !(image && !image->empty()) && !rep && !sz && !pos) {
    m_isBitmapFill = false;
  } else {
    Picture& pic = picture();
    pic.url.reset();
    if (image && !image->empty()) pic.url = imageUrl(*image);
    m_isBitmapFill = pic.url && !pic.url->empty();
    setPlacement(pic, rep, sz, pos);
  }

  VLGradient gradient = VLGradient::parse(get(VLStyle::ST_background));
  VLBoxShadow shadow = VLBoxShadow::parseStyle(style);
  const VLGradient noGradient;
  const VLBoxShadow noShadow;
  // The same rule as for the picture: nothing is allocated for an empty gradient and shadow, but
  // an existing record is overwritten even with empty ones.
  if (m_decoration || !VLGradient::isSame(&gradient, &noGradient) || !VLBoxShadow::isSame(&shadow, &noShadow)) {
    Decoration& d = decoration();
    d.gradient = std::move(gradient);
    d.shadow = shadow;
  }

  // The order sets the precedence: a gradient of at least two stops, then a palette, then a plain
  // colour. The palette counts only when the style itself lists colours, although m_random also
  // holds the configured ones otherwise.
  if (this->gradient().stops().size() >= 2) m_fillType = GRADIENT;
  else if (!list.empty()) m_fillType = RANDOM;
  else if (m_color != NO_COLOR) m_fillType = COLOR;
  else m_fillType = NONE;


  if (m_host) {
    // The filters are passed on even when the list is empty, so the host also learns that a shadow
    // is gone.
    rt::Point s = m_host->viewScale();
    m_host->setFillters(shadowFilters(s.x, s.y));
  }
}

void VLBackground::setPlacement(Picture& pic, const std::optional<std::string>& rep,
                                const std::optional<std::string>& sz, const std::optional<std::string>& pos) {
  pic.repeat = rep && (*rep == VLConstant::REPEAT_X || *rep == VLConstant::REPEAT_Y || *rep == VLConstant::NO_REPEAT)
                   ? *rep
                   : VLConstant::REPEAT;
  pic.size = sz && (*sz == VLConstant::SIZE_COVER || *sz == VLConstant::SIZE_CONTAIN || *sz == VLConstant::SIZE_STRETCH)
                 ? *sz
                 : VLConstant::AUTO;
  pic.positionX = VLConstant::POS_LEFT;
  pic.positionY = VLConstant::POS_TOP;
  if (pos) {
    std::string p = collapseBlanks(*pos);
    size_t sp = p.find(' ');
    // Only a text of exactly two words is read; one word or three leave the picture at left and
    // top.
    if (sp != std::string::npos && p.find(' ', sp + 1) == std::string::npos) {
      std::string x = p.substr(0, sp), y = p.substr(sp + 1);
      pic.positionX = x == VLConstant::POS_RIGHT || x == VLConstant::POS_CENTER ? x : VLConstant::POS_LEFT;
      // Both "center" and "middle" are stored as the middle here, the one vertical word besides
      // bottom that drawImage tests for.
      pic.positionY = y == VLConstant::POS_BOTTOM                            ? std::string(VLConstant::POS_BOTTOM)
                      : y == VLConstant::POS_CENTER || y == VLConstant::POS_MIDDLE ? std::string(VLConstant::POS_MIDDLE)
                                                                           : std::string(VLConstant::POS_TOP);
    }
  }
}

void VLBackground::draw(const rt::Rectangle& rect, const VLBorderPtr& brdL, const VLBorderPtr& brdR,
                        const VLBorderPtr& brdT, const VLBorderPtr& brdB, ITableBorderSink* tableBorder, bool focused) {
  if (!m_host) return;
  // An empty box has nothing to paint, and its element must not wait for a paint that never
  // comes.
  if (rect.width == 0 || rect.height == 0) {
    sendComplete();
    return;
  }
  // Only the size and the focus are compared. A box that merely moved, or got other borders or
  // another style at the same size, is not painted again until resetBG has set the kept size to 0.
  if (m_bnd.width == rect.width && m_bnd.height == rect.height && m_focused == focused) return;
  // Must come before the new values are stored, because it clears the kept size and the focus.
  resetBG();
  m_bnd = rect;
  m_focused = focused;
  m_borders.set(brdL, brdR, brdT, brdB);
  m_border = tableBorder;
  redraw();
}

void VLBackground::sendComplete() {
  if (m_host) m_host->backgroundPainted();
  rt::Event e(rt::Event::COMPLETE);
  dispatchEvent(e);
}

void VLBackground::redraw() {
  // Returns without a completion notice, as there is no surface, border or box to paint with yet.
  if (!drawGraphics() || !m_borders.l() || m_bnd.width == 0 || m_bnd.height == 0) return;
  if (!m_host->isDrawBGOrBorder()) {
    sendComplete();
    return;
  }
  clearDrawing(*this);
  if (m_isBitmapFill) {
    if (bitmap()) {
      // Fill, picture and border are painted in this order, so the picture covers the fill and the
      // border lies on top of both.
      drawBGOrBorder(true, false);
      drawImage();
      drawBGOrBorder(false, true);
      sendComplete();
      return;
    }
    const std::string ext = rt::lower(StrUtil::getFileExt(url() ? *url() : ""));
    // Only these three extensions are fetched, in either case of letters. For others the flag is
    // dropped, so this and later paints treat the box as one without a picture.
    if (ext == "jpg" || ext == "gif" || ext == "png") {
      requestImage();
      return;
    }
    m_isBitmapFill = false;
  }
  drawBGOrBorder(true, true);
  sendComplete();
}

void VLBackground::requestImage() {
  Picture& pic = picture();
  if (pic.loading) return;  // the load under way paints when it ends
  // Set before the load starts, since the callback may run inside the call and clear it; set
  // afterwards, it would stay on and block later requests.
  pic.loading = true;
  // The load can end after this background is gone. The weak pointer is tested before the callback
  // touches any member.
  std::weak_ptr<rt::EventDispatcher> self = weak_from_this();
  pic.loader.reset();
  auto request = VLImageSource::load(m_host->bgAbsUrl(pic.url ? *pic.url : std::string()), [this, self](rt::BitmapDataPtr bmp) {
    if (self.expired()) return;
    loadComplete(std::move(bmp));
  });
  // A picture in memory has been painted already; keep the request: it holds the reference.
  picture().loader = std::move(request);
}

void VLBackground::loadComplete(rt::BitmapDataPtr bmp) {
  picture().loading = false;
  if (rt::Graphics* own = m_host ? m_host->hostGraphics() : nullptr) own->clear();
  // The box may have been reset while the picture was loading. The bitmap is then only kept, and
  // the next draw finds it ready.
  const bool canPaint = drawGraphics() && m_borders.l() && m_bnd.width != 0 && m_bnd.height != 0;
  // A failed load still paints the plain fill and border and reports completion, so the element
  // does not wait forever.
  if (!bmp) {
    picture().bmpData.reset();
    if (canPaint) drawBGOrBorder(true, true);
    sendComplete();
    return;
  }
  picture().bmpData = std::move(bmp);
  if (m_host && m_host->isTable()) {
    m_host->drawBG_table();
  } else if (canPaint) {
    drawBGOrBorder(true, false);
    drawImage();
    drawBGOrBorder(false, true);
  }
  sendComplete();
}

// Paints the fill, the border or both; redraw calls it twice to slip the picture in between. An
// all-sides border is drawn as one closed outline, separate sides as four lines. Fill and outline
// use the same inset box, so that the fill ends under the middle of the line.
void VLBackground::drawBGOrBorder(bool fill, bool stroke) {
  rt::Graphics* surface = drawGraphics();
  if (!surface || !m_borders.l()) return;
  // A host that keeps its side lines (a table cell) has a plain box of four sides: its borders
  // are not read.
  const BoxSideLines* kept = m_host->boxSideLines();
  rt::Rectangle box = m_bnd;
  double fillR = 0, strokeR = 0;
  bool drawStroke = false;
  double t = 0;
  std::uint32_t strokeColor = 0;
  double strokeAlpha = 1;
  const bool all = !kept && m_borders.l()->type() == VLBorder::TYPE_ALL;
  if (all) {
    const double b = m_borders.l()->width();
    const double R = m_borders.l()->radius();
    fillR = strokeR = R;
    if (m_focused && m_host->focusBrdThick() > 0 && m_host->focusBrdColor() >= 0) {
      t = m_host->focusBrdThick();
      // Puts the focus line against the inner edge of the border's room. With b = 4 and t = 2 the
      // inset is 3, so the line covers 2 to 4, and a radius of 10 shrinks to 9 to stay parallel.
      box = inset(box, b / 2 + (b - t) / 2);
      strokeR = fillR = std::max(0.0, R - (b - t) / 2);
      strokeColor = static_cast<std::uint32_t>(m_host->focusBrdColor()) & 0xFFFFFF;
      drawStroke = true;
    } else if (b > 0) {
      // A line is centred on its path, so half its width is taken off to keep it inside the box: a
      // width of 4 covers 0 to 4.
      box = inset(box, b / 2);
      t = b;
      strokeColor = m_borders.l()->color();
      strokeAlpha = m_borders.l()->alpha();
      drawStroke = VLBorder::canDraw(m_borders.l().get());
    }
  }
  auto outline = [&](CustomGraphics& pen, const rt::Rectangle& r) {
    if (kept) pen.drawRoundRect(r.x, r.y, r.width, r.height, 0);
    else drawShape(pen, r, std::nullopt, fillR);
  };

  if (fill) {
    {
      Pen pen(CustomGraphics::SOLID, surface);
      pen->myLineStyle(std::nullopt);
      bool begun = true;
      if (m_fillType == COLOR && m_color != NO_COLOR) {
        pen->myBeginFill(m_color, m_colorAlpha);
      } else if (m_fillType == RANDOM && !m_random->empty()) {
        // The colour is picked once and kept, so repaints do not change it; a negative index means
        // no pick yet. With four colours a draw of 0.7 gives index 2.
        if (m_random_idx < 0) {
          std::uniform_real_distribution<double> u(0, 1);
          m_random_idx = static_cast<int>(u(randomSource()) * static_cast<double>(m_random->size()));
        }
        // The palette may have become shorter since the pick: index 5 with three colours becomes
        // 2.
        m_random_idx = std::min(m_random_idx, static_cast<int>(m_random->size()) - 1);
        pen->myBeginFill((*m_random)[static_cast<size_t>(m_random_idx)], 1);
      } else if (m_fillType == GRADIENT && gradient().stops().size() >= 2) {
        gradient().setGradientFill(*pen, box.width, box.height, box.x, box.y);
      } else if (m_host->isMask()) {
        pen->myBeginFill(0xFFFFFF, 0.3);
      } else {
        // With no fill opened, the outline below is skipped as well.
        begun = false;
      }
      if (begun) {
        outline(*pen, box);
        pen->myEndFill();
      }
    }
    // The fill's pen is given back first, so that the hit area borrows the same one.
    if (m_host->isTableCell()) {
      // A cell paints into the table's surface, so its own graphics gets a fully transparent box,
      // placed at its own origin, to take pointer input.
      if (rt::Graphics* own = m_host->hostGraphics()) {
        Pen hit(CustomGraphics::SOLID, own);
        hit->myLineStyle(std::nullopt);
        hit->myBeginFill(0xFFFFFF, 0);
        outline(*hit, {0, 0, m_bnd.width, m_bnd.height});
        hit->myEndFill();
      }
    }
  }
  if (!stroke) return;

  if (all && drawStroke) {
    const std::string& style = m_borders.l()->style();
    // Dash and gap grow with the thickness: a line of 3 gets dashes of 12 and gaps of 6.
    Pen pen(style, surface, 4 * t, 2 * t);
    const bool dashed = style == CustomGraphics::DASHED;
    if (!m_isBitmapFill) pen->myBeginFill(0xFFFFFF, 0);  // the inside takes pointer input
    pen->myLineStyle(t, strokeColor, strokeAlpha, true, rt::LineScaleMode::Normal, rt::CapsStyle::Square,
                     dashed ? rt::JointStyle::Round : rt::JointStyle::Miter, 3);
    drawShape(*pen, box, std::nullopt, strokeR);
    pen->myEndFill();
    return;
  }
  const double x = box.x, y = box.y, w = box.width, h = box.height;
  struct Side {
    const VLBorderPtr& border;
    const VLBorder::Line* line;
    rt::Point from, to;
  } sides[] = {
      {m_borders.l(), kept ? &kept->l : nullptr, {x, y}, {x, y + h}},
      {m_borders.r(), kept ? &kept->r : nullptr, {x + w, y}, {x + w, y + h}},
      {m_borders.t(), kept ? &kept->t : nullptr, {x, y}, {x + w, y}},
      {m_borders.b(), kept ? &kept->b : nullptr, {x, y + h}, {x + w, y + h}},
  };
  for (const auto& s : sides) {
    // A host that keeps its side lines has already settled what is drawable; otherwise the border
    // itself is asked.
    if (s.line ? !s.line->drawable : !VLBorder::canDraw(s.border.get())) continue;
    if (m_border) {
      // With a sink the line is handed over instead of painted.
      m_border->addLine(s.border, s.line ? *s.line : VLBorder::lineOf(s.border.get()), s.from, s.to);
      continue;
    }
    const double sw = s.border->width();
    // The dash grows with the square root of the width and the gap in proportion to it: at width 4
    // both are 10.
    Pen pen(s.border->style(), surface, 5 * std::sqrt(sw), 2.5 * sw);
    pen->myLineStyle(sw, s.border->color(), s.border->alpha(), true, rt::LineScaleMode::Normal, rt::CapsStyle::None);
    pen->myMoveTo(s.from.x, s.from.y);
    pen->myLineTo(s.to.x, s.to.y);
  }
}

// Adds the outline to a pen whose fill and line the caller has already set. A negative radius
// stands for the border's own.
void VLBackground::drawShape(CustomGraphics& pen, const rt::Rectangle& r, std::optional<rt::Matrix> matrix,
                             double radius) const {
  if (!m_borders.l()) {
    pen.drawRect(r.x, r.y, r.width, r.height);
    return;
  }
  if (radius < 0) radius = m_borders.l()->radius();
  const bool ellipse = m_borders.l()->shape() == VLBorder::ELLIPSE;
  bool bubble = m_borders.l()->connectionType() == VLBorder::CONNECT_BUBBLE;
  rt::Point tip;
  if (bubble) {
    // The connection point lies in the space the matrix maps to, so the inverse brings it into the
    // box's own. With a scale of 2 and a shift of (10, 0), the point (30, 20) becomes (10, 10).
    rt::Matrix m = matrix ? *matrix : m_host ? m_host->hostMatrix() : rt::Matrix();
    // An element scaled to nothing has no inside to point out of: the outline goes without tail.
    if (!(std::abs(m.determinant()) > 1e-12)) bubble = false;
    else tip = m.inverted().transformPoint(m_borders.l()->aconnectionPoint());
  }
  if (ellipse) {
    if (bubble) pen.drawSpeechBubbleEllipse(r.x, r.y, r.width, r.height, tip.x, tip.y);
    else pen.drawEllipse(r.x, r.y, r.width, r.height);
  } else {
    if (bubble) pen.drawSpeechBubbleRect(r.x, r.y, r.width, r.height, tip.x, tip.y, radius);
    else pen.drawRoundRect(r.x, r.y, r.width, r.height, radius);
  }
}

void VLBackground::drawImage() {
  rt::Graphics* surface = drawGraphics();
  if (!m_picture || !m_picture->bmpData || !m_isBitmapFill || !surface || !m_borders.l()) return;
  Picture& pic = *m_picture;
  const double iw = pic.bmpData->width(), ih = pic.bmpData->height();
  if (iw <= 0 || ih <= 0) return;
  const double b = m_borders.l()->width();
  const double R = m_borders.l()->radius();
  rt::Rectangle F = m_bnd;
  // The picture is scaled and placed inside the border, while F, the area to be painted, starts as
  // the whole box.
  const rt::Rectangle I = b > 0 ? inset(m_bnd, b) : m_bnd;
  const double sx = I.width / iw, sy = I.height / ih;
  double scX = 1, scY = 1, w = iw, h = ih;
  // Cover takes the larger scale and contain the smaller. A 100 by 100 picture in a 200 by 100
  // space has scales 2 and 1: cover makes it 200 by 200, contain leaves it 100 by 100.
  if (pic.size == VLConstant::SIZE_STRETCH) {
    scX = sx; scY = sy; w = I.width; h = I.height;
  } else if (pic.size == VLConstant::SIZE_COVER) {
    if (sx < sy) { scX = scY = sy; w = sy * iw; h = I.height; }
    else { scX = scY = sx; w = I.width; h = sx * ih; }
  } else if (pic.size == VLConstant::SIZE_CONTAIN) {
    if (sx < sy) { scX = scY = sx; w = I.width; h = sx * ih; }
    else { scX = scY = sy; w = sy * iw; h = I.height; }
  }
  // A border as wide as the box leaves no room to scale the image into.
  if (!(scX > 0 && scY > 0 && std::isfinite(scX) && std::isfinite(scY))) return;
  double x = I.x, y = I.y;
  if (pic.positionX == VLConstant::POS_RIGHT) x = I.x + I.width - w;
  else if (pic.positionX == VLConstant::POS_CENTER) x = I.x + (I.width - w) / 2;
  // The offset is negative when the picture is taller than the space: a height of 200 in 100, set
  // to the middle, starts 50 above it, so both ends are cut equally.
  if (pic.positionY == VLConstant::POS_BOTTOM) y = I.y + I.height - h;
  else if (pic.positionY == VLConstant::POS_MIDDLE) y = I.y + (I.height - h) / 2;
  rt::Matrix place(scX, 0, 0, scY, x, y);

  const bool noRepeat = pic.repeat == VLConstant::NO_REPEAT;
  // The axis that does not repeat is cut to the picture: repeat-y limits the width, repeat-x the
  // height, no-repeat both. A picture larger than the box leaves F unchanged.
  if (noRepeat || pic.repeat == VLConstant::REPEAT_Y) {
    if (F.width > w) { F.x = x; F.width = w; }
  }
  if (noRepeat || pic.repeat == VLConstant::REPEAT_X) {
    if (F.height > h) { F.y = y; F.height = h; }
  }
  pic.bmpData_draw.reset();

  if (R > 0 && !sameRect(F, m_bnd)) {
    // The cut image on a bitmap of the whole box, so that the rounded outline clips it.
    const int bw = std::max(1, static_cast<int>(std::ceil(m_bnd.width)));
    // Rounded up so that a fractional edge is still covered, and at least 1 so that the bitmap has
    // a size.
    const int bh = std::max(1, static_cast<int>(std::ceil(m_bnd.height)));
    auto composed = std::make_shared<rt::BitmapData>(bw, bh, true, 0x00000000);
    rt::Shape tile;
    rt::Matrix local = place;
    // Moves the placement from the surface to the bitmap, whose origin is the box's corner; the
    // matrix of the fill below moves it back.
    local.translate(-m_bnd.x, -m_bnd.y);
    tile.graphics().beginBitmapFill(pic.bmpData, local, !noRepeat, true);
    tile.graphics().drawRect(F.x - m_bnd.x, F.y - m_bnd.y, F.width, F.height);
    tile.graphics().endFill();
    composed->draw(tile);
    pic.bmpData_draw = composed;
    F = m_bnd;
    Pen pen(CustomGraphics::SOLID, surface);
    pen->myLineStyle(std::nullopt);
    pen->myBeginBitmapFill(pic.bmpData_draw, rt::Matrix(1, 0, 0, 1, m_bnd.x, m_bnd.y), true, true);
    // The border's radius applies to the middle of its line, so the outer edge is half a width
    // rounder: 10 with a border of 4 gives 12.
    drawShape(*pen, F, std::nullopt, R + b / 2);
    pen->myEndFill();
    return;
  }
  Pen pen(CustomGraphics::SOLID, surface);
  pen->myLineStyle(std::nullopt);
  pen->myBeginBitmapFill(pic.bmpData, place, !noRepeat, true);
  drawShape(*pen, F, std::nullopt, R + b / 2);
  pen->myEndFill();
}

void VLBackground::drawContentMask(rt::Graphics* surface, const rt::Rectangle& rect) const {
  if (!surface || !m_borders.l()) return;
  // The counterpart of drawImage's radius for the border's inner edge: 10 with a border of 4 gives
  // 8, never below 0.
  const double r = std::max(0.0, static_cast<double>(m_borders.l()->radius()) - m_borders.l()->width() / 2.0);
  // Clears the surface first, so repeated calls do not pile up outlines.
  surface->clear();
  Pen pen(CustomGraphics::SOLID, surface);
  pen->myLineStyle(std::nullopt);
  pen->myBeginFill(0, 0);
  if (m_borders.l()->shape() == VLBorder::ELLIPSE) pen->drawEllipse(rect.x, rect.y, rect.width, rect.height);
  else pen->drawRoundRect(rect.x, rect.y, rect.width, rect.height, r);
  pen->myEndFill();
}

void VLBackground::chgViewScale(double scaleX, double scaleY) {
  // The filters are computed for a view scale, so a change of scale makes them anew; without a
  // shadow the host is left alone.
  if (m_host && shadow().isOk()) m_host->setFillters(shadowFilters(scaleX, scaleY));
}

// Takes over the other background's style, not its loaded bitmap, box or random pick; the next
// draw must paint, and fetch the picture, anew. A null source only clears what was drawn and
// loaded, and gives null.
VLBackground* VLBackground::copy(const VLBackground* other) {
  // Copying from itself would drop the loaded picture in clearBG.
  if (other == this) return this;
  const int pick = m_random_idx;
  clearBG();
  m_random_idx = pick;
  if (!other) return nullptr;
  m_fillType = other->m_fillType;
  m_color = other->m_color;
  m_colorAlpha = other->m_colorAlpha;
  m_random = other->m_random;
  m_styled = other->m_styled;
  if (other->m_picture) {
    Picture& pic = picture();
    pic.url = other->m_picture->url;
    pic.repeat = other->m_picture->repeat;
    pic.size = other->m_picture->size;
    pic.positionX = other->m_picture->positionX;
    pic.positionY = other->m_picture->positionY;
  } else if (m_picture) {
    m_picture->url.reset();
    // The getters supply the placement that holds without a record, so this one ends up equal to
    // the source.
    m_picture->repeat = other->repeat();
    m_picture->size = other->size();
    m_picture->positionX = other->positionX();
    m_picture->positionY = other->positionY();
  }
  if (m_decoration || other->m_decoration) {
    Decoration& d = decoration();
    d.gradient.copy(&other->gradient());
    d.shadow.copy(&other->shadow());
  }
  if (m_host) {
    rt::Point s = m_host->viewScale();
    m_host->setFillters(shadowFilters(s.x, s.y));
  }
  m_isBitmapFill = other->m_isBitmapFill;
  m_alpha_org = other->m_alpha_org;
  // NaN means that no alpha was authored, and the alpha now shown is then kept.
  if (!std::isnan(m_alpha_org)) setAlpha(m_alpha_org);
  return this;
}

// Removes the drawing but keeps the loaded picture. The size of 0 makes the next draw paint even
// for an unchanged box.
void VLBackground::resetBG() {
  m_focused = false;
  m_bnd.width = m_bnd.height = 0;
  clearDrawing(*this);
  if (rt::Graphics* own = m_host ? m_host->hostGraphics() : nullptr) own->clear();
  if (m_picture) m_picture->bmpData_draw.reset();
}

// Also lets go of the picture and its request. The URL stays, so a later redraw can load it again.
void VLBackground::clearBG() {
  resetBG();
  if (m_picture) {
    m_picture->bmpData.reset();
    m_picture->loader.reset();
    m_picture->loading = false;
  }
}

void VLBackground::unloadBG() {
  // Forgetting the pick lets the next paint choose a new random colour, which clearBG alone does
  // not do.
  m_random_idx = -1;
  clearBG();
}

// Gives a background without fill or URL a colour fill on a layer of alpha 0. It has to follow
// setup, which sets the fill type and the alpha again.
void VLBackground::fillInvisiblyWhenEmpty() {
  if (url() || fillType() != NONE) return;
  setFillType(COLOR);
  setColor(0);
  setAlpha_org(0);
}

}  // namespace vela
