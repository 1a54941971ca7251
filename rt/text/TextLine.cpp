/*
 * Gives each line of a laid-out paragraph its own geometry, hit testing, caret lookup and drawing.
 * One ParagraphLines object holds the layout, the start position and all lines of a paragraph; a
 * line points back to it and adds its index and place. Glyph clusters, called atoms, are read from
 * Pango on first need and then serve the bounds, caret and decoration code. Atom indices count
 * characters from the paragraph's start, and adding paragraphStart() turns them into flow
 * positions.
 */
#include "rt/text/TextLine.h"

#include <algorithm>
#include <cmath>

#include "rt/core/Trace.h"
#include "rt/text/PangoHandles.h"
#include "rt/text/PangoUnits.h"
#include "rt/text/ParagraphLayout.h"
#include "rt/text/TextFlow.h"

namespace rt {

namespace {

bool holdsLink(const FlowGroupElement& g) {
  for (const auto& c : g.children()) {
    if (dynamic_cast<const LinkElement*>(c.get())) return true;
    if (auto* sub = dynamic_cast<const FlowGroupElement*>(c.get()); sub && holdsLink(*sub)) return true;
  }
  return false;
}
}  // namespace

ParagraphLines::ParagraphLines(std::shared_ptr<ParagraphLayout> l, const std::shared_ptr<ParagraphElement>& p)
    : layout(std::move(l)), paragraph(p) {
  // Pointer input on a line only matters to the links in its text (a new link recomposes
  // the paragraph into new lines).
  linked = p && holdsLink(*p);
  // Read from the member, since l has been moved from. Each line keeps a pointer to this object,
  // which therefore must not move while its lines are in use.
  const int n = static_cast<int>(layout->lines.size());
  lines.reserve(static_cast<size_t>(n));  // made in place: the lines never move
  for (int i = 0; i < n; ++i) lines.emplace_back(*this, i);
}

TextLine::TextLine(ParagraphLines& paragraphLines, int lineIndex) : m_lines(&paragraphLines), m_lineIndex(lineIndex) {}

TextLine::~TextLine() = default;

// A page holds tens of thousands of lines.
static_assert(sizeof(TextLine) <= 48);

const ParagraphLayout& TextLine::layout() const { return *m_lines->layout; }

int TextLine::paragraphStart() const { return m_lines->paragraphStart; }

// The start is shared, so setting it through one line shifts every line of the paragraph.
void TextLine::setParagraphStart(int s) { m_lines->paragraphStart = s; }

// Null once the paragraph is gone; the lines do not keep it alive.
std::shared_ptr<ParagraphElement> TextLine::paragraph() const { return m_lines->paragraph.lock(); }

bool TextLine::linked() const { return m_lines->linked; }

bool TextLine::vertical() const { return layout().vertical; }

const Rectangle& TextLine::logical() const { return layout().lines[static_cast<size_t>(m_lineIndex)].logical; }

int TextLine::start() const { return layout().lines[static_cast<size_t>(m_lineIndex)].startChar; }

// The paragraph's last line counts one more for the terminator: "abc" on a single line has length
// 4. Without it the terminator's position would belong to no line.
int TextLine::textLength() const {
  const auto& line = layout().lines[static_cast<size_t>(m_lineIndex)];
  return line.lengthChars + (m_lineIndex + 1 == static_cast<int>(layout().lines.size()) ? 1 : 0);
}

// The logical rectangle is measured from the baseline with y growing downwards. With y -12 and
// height 16, the ascent is 12 and the descent 4.
double TextLine::ascent() const { return -logical().y; }
double TextLine::descent() const { return logical().y + logical().height; }
// In vertical text the layout's line direction runs down the page, so width and height change
// places.
double TextLine::lineWidth() const { return layout().vertical ? logical().height : logical().width; }
double TextLine::lineHeight() const { return layout().vertical ? logical().width : logical().height; }

bool TextLine::placeAt(double x, double y) {
  if (m_x == x && m_y == y) return false;
  m_x = x;
  m_y = y;
  return true;
}

DisplayObjectContainer* TextLine::parent() const { return m_shownIn ? m_shownIn->parent() : nullptr; }

Stage* TextLine::stage() const { return m_shownIn ? m_shownIn->stage() : nullptr; }

Homography TextLine::localToGlobalMap() const {
  Matrix place;
  place.tx = m_x;
  place.ty = m_y;
  // The line's own offset applies first, then the map of the object that shows it. Without a
  // parent there, only the offset counts.
  if (m_shownIn && m_shownIn->parent()) return m_shownIn->localToGlobalMap() * Homography(place);
  return Homography(place);
}

Matrix TextLine::concatenatedMatrix() const {
  Matrix m;
  m.tx = m_x;
  m.ty = m_y;
  if (m_shownIn && m_shownIn->parent()) m.concat(m_shownIn->concatenatedMatrix());
  return m;
}

Point TextLine::localToGlobal(const Point& p) const { return localToGlobalMap().map(p); }
Point TextLine::globalToLocal(const Point& p) const { return localToGlobalMap().inverted().map(p); }

Rectangle TextLine::getBounds(const DisplayObject* space) const {
  Homography toSpace;
  if (space) toSpace = space->localToGlobalMap().inverted() * localToGlobalMap();
  const Rectangle own{0, 0, lineWidth(), lineHeight()};
  // An empty line still reports where it is, as a rectangle of no size at its mapped origin.
  if (own.isEmpty()) {
    const Point o = toSpace.map({0, 0});
    return {o.x, o.y, 0, 0};
  }
  return toSpace.mapRect(own);
}

// A null space means the parent's space here, while getBounds() takes it as the line's own.
Rectangle TextLine::boundsIn(const DisplayObject* space) const {
  if (!space && parent()) return getBounds(parent());
  return getBounds(space);
}

// Moves a box from layout axes, u along the line and v down from the baseline, to the line's box
// with its corner at 0, 0. Vertical text is turned a quarter clockwise. With a logical rectangle
// of y -12 and height 16, a box at u 10, v -12, 8 wide and 16 high lands at x 0, y 10, 16 wide and
// 8 high.
Rectangle TextLine::toLocal(double u, double v, double w, double h) const {
  const Rectangle& rel = logical();
  if (!layout().vertical) return {u - rel.x, v - rel.y, w, h};
  return {rel.y + rel.height - v - h, u - rel.x, h, w};
}

const std::vector<TextLine::Atom>& TextLine::atoms() const {
  if (m_atoms) return *m_atoms;
  // Stored before the line is looked up, so a line without a Pango line is remembered as having no
  // atoms.
  m_atoms = std::make_unique<std::vector<Atom>>();
  std::vector<Atom>& out = *m_atoms;
  PangoLayoutLine* line = layout().line(m_lineIndex);
  if (!line) return out;
  const double relX = logical().x;
  const char* text = pango_layout_get_text(layout().layout.get());
  auto toChar = [&](int byte) { return layout().charAtByte(byte); };
  double runX = 0;
  for (GSList* l = line->runs; l; l = l->next) {
    auto* run = static_cast<PangoGlyphItem*>(l->data);
    PangoGlyphString* glyphs = run->glyphs;
    PangoRectangle logical;
    pango_glyph_string_extents(glyphs, run->item->analysis.font, nullptr, &logical);
    // Pango's y_offset raises the run when positive, while y grows downwards, hence the
    // subtraction.
    double top = logical.y / kPangoScale - run->y_offset / kPangoScale;
    double height = logical.height / kPangoScale;
    // Glyph x positions within the run.
    std::vector<double> gx(static_cast<size_t>(glyphs->num_glyphs) + 1, 0);
    // Running sums with one extra entry: widths 5, 7 and 4 give 0, 5, 12 and 16, so a cluster's
    // width is a difference of two entries and the last entry is the run's width.
    for (int g = 0; g < glyphs->num_glyphs; ++g)
      gx[static_cast<size_t>(g) + 1] = gx[static_cast<size_t>(g)] + glyphs->glyphs[g].geometry.width / kPangoScale;
    PangoGlyphItemIter it;
    for (gboolean ok = pango_glyph_item_iter_init_start(&it, run, text); ok; ok = pango_glyph_item_iter_next_cluster(&it)) {
      int lo = it.start_glyph, hi = it.end_glyph;
      // Right-to-left clusters count glyphs backwards, with the end excluded. Start 4 and end 2
      // mean glyphs 4 and 3, which become the forward range 3 up to but not including 5.
      if (lo > hi) { lo = it.end_glyph + 1; hi = it.start_glyph + 1; }
      lo = std::clamp(lo, 0, glyphs->num_glyphs);
      hi = std::clamp(hi, lo, glyphs->num_glyphs);
      bool missing = false;
      for (int g = lo; g < hi; ++g)
        if (glyphs->glyphs[g].glyph & PANGO_GLYPH_UNKNOWN_FLAG) missing = true;
      double u = runX + gx[static_cast<size_t>(lo)];
      double w = gx[static_cast<size_t>(hi)] - gx[static_cast<size_t>(lo)];
      int b = toChar(std::min(it.start_index, it.end_index));
      int e = toChar(std::max(it.start_index, it.end_index));
      out.push_back({toLocal(u + relX, top, w, height), b, e, missing, run->item->analysis.font});
    }
    runX += gx.back();
  }
  // Runs arrive in visual order, so mixed directions leave the characters out of order. Sorting
  // makes atom indices follow the text.
  std::sort(out.begin(), out.end(), [](const Atom& a, const Atom& b) { return a.begin < b.begin; });
  return out;
}

int TextLine::atomCount() const {
  return static_cast<int>(atoms().size());
}

Rectangle TextLine::getAtomBounds(int i) const {
  const std::vector<Atom>& a = atoms();
  if (i < 0 || i >= static_cast<int>(a.size())) return {};
  return a[static_cast<size_t>(i)].bounds;
}

Rectangle TextLine::getAtomBoundsIn(int i, const DisplayObject* space) const {
  Rectangle r = getAtomBounds(i);
  Matrix m = concatenatedMatrix();
  if (space) m.concat(space->concatenatedMatrix().inverted());
  return m.transformRect(r);
}

Rectangle TextLine::rangeBoundsIn(int start, int length, const DisplayObject* space) const {
  const int atoms = atomCount();
  if (atoms <= 0) {
    const Rectangle line = boundsIn(space);
    return {line.x, line.y, 0, 0};
  }
  int s = getAtomIndexAtCharIndex(start - paragraphStart());
  // A start with no atom on this line, such as one on an earlier line, falls back to the first
  // atom.
  if (s < 0) s = 0;
  int e = s;  // one past the last glyph of the range on this line
  if (length > 0) {
    const int last = getAtomIndexAtCharIndex(start + length - 1 - paragraphStart());
    // A range whose last character has no atom here extends to the line's end. A length of 0
    // leaves e equal to s, and the result is the whole box of that one atom.
    e = last < 0 ? atoms : last + 1;
  }
  e = std::min(e, atoms);
  Rectangle r = getAtomBoundsIn(s, space);
  for (int i = s + 1; i < e; ++i) {
    const Rectangle b = getAtomBoundsIn(i, space);
    const double x0 = std::min(r.x, b.x), y0 = std::min(r.y, b.y);
    const double x1 = std::max(r.x + r.width, b.x + b.width), y1 = std::max(r.y + r.height, b.y + b.height);
    r = {x0, y0, x1 - x0, y1 - y0};
  }
  return r;
}

int TextLine::getAtomTextBlockBeginIndex(int i) const {
  const std::vector<Atom>& a = atoms();
  if (i < 0 || i >= static_cast<int>(a.size())) return -1;
  return a[static_cast<size_t>(i)].begin;
}

int TextLine::getAtomTextBlockEndIndex(int i) const {
  const std::vector<Atom>& a = atoms();
  if (i < 0 || i >= static_cast<int>(a.size())) return -1;
  return a[static_cast<size_t>(i)].end;
}

int TextLine::getAtomIndexAtCharIndex(int c) const {
  const std::vector<Atom>& a = atoms();
  for (size_t i = 0; i < a.size(); ++i)
    if (c >= a[i].begin && c < a[i].end) return static_cast<int>(i);
  return -1;
}

int TextLine::atomIndexAtLocalPoint(const Point& p) const {
  const std::vector<Atom>& a = atoms();
  for (size_t i = 0; i < a.size(); ++i) {
    const Rectangle& r = a[i].bounds;
    // Right and bottom edges are excluded, so a point on the edge between two atoms hits only the
    // one that starts there.
    if (p.x >= r.x && p.x < r.right() && p.y >= r.y && p.y < r.bottom()) return static_cast<int>(i);
  }
  return -1;
}

int TextLine::getAtomIndexAtPoint(double stageX, double stageY) const {
  return atomIndexAtLocalPoint(globalToLocal({stageX, stageY}));
}

int TextLine::caretPositionAtLocalPoint(const Point& p) const {
  bool v = layout().vertical;
  double along = v ? p.y : p.x;
  // Positions on this line that a caret may take: its atoms, not the terminator.
  const int first = start();
  int lineEnd = first + textLength();
  if (m_lineIndex + 1 == static_cast<int>(layout().lines.size())) lineEnd -= 1;
  int best = first;
  bool found = false;
  for (const Atom& a : atoms()) {
    double lo = v ? a.bounds.y : a.bounds.x;
    double hi = v ? a.bounds.bottom() : a.bounds.right();
    // A point before the first atom takes that atom's start; one in a gap keeps the end of the
    // atom before it.
    if (along < lo) { if (!found) { best = a.begin; found = true; } break; }
    // The nearer half decides: for an atom from 20 to 30 holding character 2, 24 gives position 2
    // and 26 gives 3.
    if (along < hi) { best = along < (lo + hi) / 2 ? a.begin : a.end; found = true; break; }
    best = a.end;
    found = true;
  }
  best = std::clamp(best, first, std::max(first, lineEnd));
  return paragraphStart() + best;
}

std::string TextLine::getAtomFontFamily(int atomIndex) const {
  const std::vector<Atom>& a = atoms();
  if (atomIndex < 0 || atomIndex >= static_cast<int>(a.size())) return {};
  PangoFont* font = a[static_cast<size_t>(atomIndex)].font;
  if (!font) return {};
  // Names the font the glyphs were really shaped with. The family string belongs to the
  // description, so it is copied into the result before the description is freed.
  const FontDescriptionPtr d(pango_font_describe(font));
  const char* family = pango_font_description_get_family(d.get());
  return family ? family : "";
}

int TextLine::missingGlyphCount() const {
  int n = 0;
  for (const Atom& a : atoms()) n += a.missing ? 1 : 0;
  return n;
}

void TextLine::draw(ContentSink& out, double dx, double dy) const {
  TextContent t;
  t.line = layout().line(m_lineIndex);
  if (!t.line) return;
  const Rectangle& rel = logical();
  t.turned = layout().vertical;
  // This is where toLocal() puts the layout's 0, 0, so the text lines up with the atoms' boxes;
  // change both together.
  t.origin = t.turned ? Point(dx + (rel.y + rel.height), dy + -rel.x) : Point(dx + -rel.x, dy + -rel.y);
  out.text(t);
  decorations(out, dx, dy);
}

// Underlines and line-throughs: one snapped stroke per run of touching decorated glyphs.
void TextLine::decorations(ContentSink& out, double dx, double dy) const {
  if (layout().vertical || layout().decorations.empty()) return;
  const int first = start(), lineEnd = first + textLength();
  for (const auto& d : layout().decorations) {
    // Decoration ranges are relative to the paragraph and may cover several lines; those that miss
    // this line are skipped.
    if (d.endChar <= first || d.startChar >= lineEnd) continue;
    // The decorated glyphs' extents along the line, joined where they touch.
    std::vector<std::pair<double, double>> spans;
    for (const Atom& a : atoms())
      if (a.begin >= d.startChar && a.end <= d.endChar && a.bounds.width > 0)
        spans.emplace_back(a.bounds.x, a.bounds.right());
    if (spans.empty()) continue;
    // Atoms follow the text, not the x axis, so the joining below needs them sorted from left to
    // right.
    std::sort(spans.begin(), spans.end());
    const double y = ascent() + d.offset;
    auto stroke = [&](double x0, double x1) {
      out.rect({Rectangle(dx + x0, dy + (y - d.thickness / 2), x1 - x0, d.thickness), d.color, false, d.alpha, true});
    };
    double x0 = spans.front().first, x1 = spans.front().second;
    // Runs one step past the end to draw the last stroke. Spans 0 to 5, 5 to 9 and 20 to 25 give
    // two strokes, 0 to 9 and 20 to 25; the 0.01 absorbs rounding between neighbours.
    for (size_t i = 1; i <= spans.size(); ++i) {
      if (i < spans.size() && spans[i].first <= x1 + 0.01) {
        x1 = std::max(x1, spans[i].second);
        continue;
      }
      stroke(x0, x1);
      if (i < spans.size()) { x0 = spans[i].first; x1 = spans[i].second; }
    }
  }
}

}  // namespace rt
