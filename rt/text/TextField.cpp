/*
 * Keeps a box of text in one format laid out as a Pango layout, and answers size, position and hit
 * queries from it. Setters that affect the layout run relayout, which rebuilds it from the text,
 * format and flags, lets placeLines stack the lines, then fits the box when auto size is on.
 * Queries that need the layout go through ensureLayout, which repeats this once the font
 * generation has moved on. Drawing and both character queries take vertical positions from m_lines
 * and horizontal ones from textOriginX, so they agree with each other.
 */
#include "rt/text/TextField.h"

#include <algorithm>
#include <cmath>

#include "rt/text/PangoUnits.h"
#include "rt/text/ParagraphLayout.h"
#include "rt/text/TextEngine.h"
#include "rt/text/Utf8.h"

namespace rt {

TextField::TextField() { relayout(); }

TextField::~TextField() = default;

void TextField::LayoutRelease::operator()(PangoLayout* layout) const { FreeWith<unrefObject>{}(layout); }

void TextField::setText(const std::string& t) {
  // Sanitized before comparing, because m_text holds sanitized text; setting equal text again
  // costs no layout.
  std::string s = utf8::sanitize(t);
  if (s == m_text) return;
  m_text = std::move(s);
  relayout();
}

void TextField::setDefaultTextFormat(const TextFieldFormat& f) {
  m_format = f;
  relayout();
}

void TextField::setAutoSize(TextFieldAutoSize a) {
  m_autoSize = a;
  relayout();
}

void TextField::setWordWrap(bool w) {
  m_wordWrap = w;
  relayout();
}

void TextField::setMultiline(bool m) {
  m_multiline = m;
  relayout();
}

double TextField::fieldWidth() const { return m_width; }
double TextField::fieldHeight() const { return m_height; }

void TextField::setWidth(double w) {
  // Written so that NaN is refused along with negative widths. With auto size on and no wrapping,
  // the new width only serves as the old width from which relayout works out the shift, and is
  // then replaced by the fitted one.
  if (!(w >= 0)) return;
  m_width = w;
  relayout();
}

void TextField::setHeight(double h) {
  if (!(h >= 0)) return;
  m_height = h;
  // Height plays no part in breaking or placing lines, so a redraw is enough. With auto size on,
  // the next relayout overwrites it.
  invalidate();
}

// Const queries may rebuild the layout here, and with auto size on that can also change the
// field's size and x.
void TextField::ensureLayout() const {
  unsigned gen = TextEngine::instance().generation();
  if (m_layout && gen == m_generation) return;
  const_cast<TextField*>(this)->relayout();
}

void TextField::relayout() {
  TextEngine& engine = TextEngine::instance();
  m_layout.reset(engine.createLayout().release());
  // Must be set before textWidth and textHeight are called below: they call ensureLayout, which
  // would start relayout again if the generation still differed.
  m_generation = engine.generation();
  // Single line: line breaks become blanks (same length, so indices still match).
  m_shown = m_text;
  if (!m_multiline)
    for (char& c : m_shown)
      if (c == '\n' || c == '\r') c = ' ';
  pango_layout_set_text(m_layout.get(), m_shown.c_str(), static_cast<int>(m_shown.size()));
  TextFormat tf;
  tf.fontFamily = m_format.font.value_or("sans-serif");
  tf.fontSize = m_format.size.value_or(12);
  tf.fontWeight = m_format.bold.value_or(false) ? FontWeight::Bold : FontWeight::Normal;
  tf.fontStyle = m_format.italic.value_or(false) ? FontPosture::Italic : FontPosture::Normal;
  pango_layout_set_font_description(m_layout.get(), TextEngine::fontDescription(tf).get());
  AttrListPtr owned(pango_attr_list_new());
  PangoAttrList* attrs = owned.get();
  std::uint32_t c = m_format.color.value_or(0);
  // Multiplying by 257 spreads 8 bits over Pango's 16: 0xFF becomes 65535 and 0x80 becomes 32896.
  // An attribute inserted without a range covers the whole text.
  pango_attr_list_insert(attrs, pango_attr_foreground_new(static_cast<guint16>(((c >> 16) & 0xFF) * 257),
                                                          static_cast<guint16>(((c >> 8) & 0xFF) * 257),
                                                          static_cast<guint16>((c & 0xFF) * 257)));
  if (m_format.underline.value_or(false)) pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
  pango_layout_set_attributes(m_layout.get(), attrs);
  pango_layout_set_indent(m_layout.get(), static_cast<int>(std::lround(m_format.indent.value_or(0) * kPangoScale)));
  pango_layout_set_single_paragraph_mode(m_layout.get(), !m_multiline);
  const double margins = m_format.leftMargin.value_or(0) + m_format.rightMargin.value_or(0);
  const bool wraps = m_wordWrap && m_multiline;
  if (wraps) {
    // At least one pixel, since margins wider than the field would give a negative width, and
    // Pango takes -1 as no wrapping at all.
    pango_layout_set_width(m_layout.get(), static_cast<int>(std::max(1.0, m_width - 2 * GUTTER - margins) * kPangoScale));
    pango_layout_set_wrap(m_layout.get(), PANGO_WRAP_WORD_CHAR);
  }
  PangoAlignment a = PANGO_ALIGN_LEFT;
  switch (m_format.align.value_or(TextFieldAlign::Left)) {
    case TextFieldAlign::Left: case TextFieldAlign::Justify: a = PANGO_ALIGN_LEFT; break;
    case TextFieldAlign::Center: a = PANGO_ALIGN_CENTER; break;
    case TextFieldAlign::Right: a = PANGO_ALIGN_RIGHT; break;
  }
  pango_layout_set_alignment(m_layout.get(), a);
  pango_layout_set_justify(m_layout.get(), m_format.align == TextFieldAlign::Justify && wraps);
  // Comes before the auto size step, which reads the m_textHeight computed here.
  placeLines();
  if (m_autoSize != TextFieldAutoSize::None) {
    double w = wraps ? m_width : textWidth() + 2 * GUTTER + margins;
    double h = textHeight() + 2 * GUTTER;
    if (!wraps) {
      // Left keeps the left edge, Right the right edge, Center the middle.
      double dx = m_autoSize == TextFieldAutoSize::Right ? m_width - w
                  : m_autoSize == TextFieldAutoSize::Center ? (m_width - w) / 2 : 0;
      // A field 100 wide whose text needs 60 moves by 40 for Right and 20 for Center. The shift is
      // in the field's own units, so scaleX converts it to those of x.
      if (dx != 0) setX(x() + dx * scaleX());
      m_width = w;
    }
    m_height = h;
  }
  invalidate();
}

double TextField::textWidth() const {
  ensureLayout();
  PangoRectangle r;
  pango_layout_get_extents(m_layout.get(), nullptr, &r);
  // Empty text has no width but still has the height of one line, as Pango gives an empty layout
  // one line.
  return m_text.empty() ? 0 : r.width / kPangoScale;
}

double TextField::textHeight() const {
  ensureLayout();
  return m_textHeight;
}

// Lines stack line boxes of the field's own font, whichever faces draw their characters (a
// fallback face for Korean is taller than a Latin font), with the leading between them.
void TextField::placeLines() {
  const PrimaryFontMetrics m =
      primaryFontMetrics(pango_layout_get_context(m_layout.get()), pango_layout_get_font_description(m_layout.get()));
  std::vector<LineBoxExtent> boxes =
      lineBoxExtents(m_layout.get(), [&](int) { return LineBoxPiece{m.ascent, m.descent, -1}; });
  const double leading = m_format.leading.value_or(0);
  m_lines.clear();
  double top = 0;
  LayoutIterPtr iter(pango_layout_get_iter(m_layout.get()));
  PangoLayoutIter* it = iter.get();
  size_t i = 0;
  do {
    PangoRectangle logical, rel;
    pango_layout_iter_get_line_extents(it, nullptr, &logical);
    pango_layout_line_get_extents(pango_layout_iter_get_line_readonly(it), nullptr, &rel);
    Line line;
    // The line's origin within the layout, which carries the shift from alignment and indent.
    line.x = (logical.x - rel.x) / kPangoScale;
    if (i < boxes.size()) {
      line.above = boxes[i].above;
      line.below = boxes[i].below;
    }
    if (i > 0) top += leading;
    line.baseline = top + line.above;
    top += line.height();
    m_lines.push_back(line);
    ++i;
  } while (pango_layout_iter_next_line(it));
  m_textHeight = top;
}

int TextField::numLines() const {
  ensureLayout();
  return pango_layout_get_line_count(m_layout.get());
}

// The text's origin in the field: gutter and left margin; the layout aligns within its
// width when it wraps, else the field's inner width decides.
namespace {
double alignOffset(const TextFieldFormat& f, double inner, double text, bool wraps) {
  if (wraps) return 0;
  switch (f.align.value_or(TextFieldAlign::Left)) {
    // Text wider than the field gets 0, so its start stays in view and the excess runs off the
    // right. With 100 inside and 60 of text, Center gives 20 and Right 40.
    case TextFieldAlign::Center: return std::max(0.0, (inner - text) / 2);
    case TextFieldAlign::Right: return std::max(0.0, inner - text);
    default: return 0;
  }
}
}  // namespace

double TextField::textOriginX() const {
  const bool wraps = m_wordWrap && m_multiline;
  // Reads m_width before textWidth can trigger a relayout, so callers run ensureLayout first.
  double inner = m_width - 2 * GUTTER - m_format.leftMargin.value_or(0) - m_format.rightMargin.value_or(0);
  return GUTTER + m_format.leftMargin.value_or(0) + alignOffset(m_format, inner, textWidth(), wraps);
}

Rectangle TextField::getCharBoundaries(int index) const {
  ensureLayout();
  auto off = utf8::offsets(m_shown);
  // The offsets have one entry more than there are characters, the last being the end of the text.
  // For "aé" they are 0, 1, 3: index 1 is byte 1, and index 2 yields an empty rectangle.
  if (index < 0 || index + 1 >= static_cast<int>(off.size())) return {};
  const int byte = off[static_cast<size_t>(index)];
  PangoRectangle r;
  pango_layout_index_to_pos(m_layout.get(), byte, &r);
  int lineIndex = 0, xPos = 0;
  pango_layout_index_to_line_x(m_layout.get(), byte, FALSE, &lineIndex, &xPos);
  if (lineIndex < 0 || lineIndex >= static_cast<int>(m_lines.size())) return {};
  const Line& line = m_lines[static_cast<size_t>(lineIndex)];
  double x0 = r.x / kPangoScale, w = r.width / kPangoScale;
  // Pango reports a negative width for right-to-left characters, with x at their right edge.
  if (w < 0) { x0 += w; w = -w; }
  return {textOriginX() + x0, GUTTER + line.top(), w, line.height()};
}

int TextField::getCharIndexAtPoint(double x, double y) const {
  ensureLayout();
  // The line whose box holds the point; the leading below a line belongs to it.
  const double ty = y - GUTTER;
  if (m_lines.empty() || ty < m_lines.front().top()) return -1;
  size_t i = 0;
  while (i + 1 < m_lines.size() && ty >= m_lines[i + 1].top()) ++i;
  // Nothing follows the last line, so a point below its box hits no character.
  if (i + 1 == m_lines.size() && ty >= m_lines[i].top() + m_lines[i].height()) return -1;
  PangoLayoutLine* pl = pango_layout_get_line_readonly(m_layout.get(), static_cast<int>(i));
  int index = 0, trailing = 0;
  // Fails for a point left or right of the line's text. The trailing half is ignored: the result
  // is the character under the point, not the nearest caret position.
  if (!pl || !pango_layout_line_x_to_index(pl, static_cast<int>((x - textOriginX() - m_lines[i].x) * kPangoScale), &index,
                                           &trailing))
    return -1;
  auto off = utf8::offsets(m_shown);
  // Finds the last character starting at or before the byte: with offsets 0, 1, 3, byte 1 gives
  // character 1.
  auto it = std::upper_bound(off.begin(), off.end(), index);
  return static_cast<int>(it - off.begin()) - 1;
}

void TextField::content(ContentSink& out) const {
  ensureLayout();
  if (m_background) out.rect({Rectangle(0, 0, m_width, m_height), m_backgroundColor, false});
  // Each line at its own baseline (placeLines), clipped to the field.
  const double ox = textOriginX();
  int i = 0;
  for (GSList* l = pango_layout_get_lines_readonly(m_layout.get()); l && i < static_cast<int>(m_lines.size()); l = l->next, ++i) {
    TextContent t;
    // Still owned by m_layout, with no reference taken here; the next relayout replaces that
    // layout.
    t.line = static_cast<PangoLayoutLine*>(l->data);
    t.origin = {ox + m_lines[static_cast<size_t>(i)].x, GUTTER + m_lines[static_cast<size_t>(i)].baseline};
    t.clip = Rectangle(0, 0, m_width, m_height);
    out.text(t);
  }
  if (m_border)
    out.rect({Rectangle(0.5, 0.5, std::max(0.0, m_width - 1), std::max(0.0, m_height - 1)), m_borderColor, true});
}

Rectangle TextField::contentBounds(bool) const { return {0, 0, m_width, m_height}; }

// Right and bottom edges are excluded, so fields that touch do not both claim a point on their
// shared edge.
bool TextField::hitContent(const Point& p) const { return p.x >= 0 && p.y >= 0 && p.x < m_width && p.y < m_height; }

}  // namespace rt
