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

LinkElement* linkOf(FlowElement* e) {
  for (; e; e = e->parent())
    if (auto* l = dynamic_cast<LinkElement*>(e)) return l;
  return nullptr;
}

bool holdsLink(const FlowGroupElement& g) {
  for (const auto& c : g.children()) {
    if (dynamic_cast<const LinkElement*>(c.get())) return true;
    if (auto* sub = dynamic_cast<const FlowGroupElement*>(c.get()); sub && holdsLink(*sub)) return true;
  }
  return false;
}
}  // namespace

TextLine::TextLine(std::shared_ptr<ParagraphLayout> layout, int lineIndex,
                   const std::shared_ptr<ParagraphElement>& paragraph, std::weak_ptr<TextFlow> flow)
    : m_layout(std::move(layout)), m_lineIndex(lineIndex), m_paragraph(paragraph), m_flow(std::move(flow)) {
  const auto& line = m_layout->lines[static_cast<size_t>(lineIndex)];
  m_start = line.startChar;
  m_length = line.lengthChars + (lineIndex + 1 == static_cast<int>(m_layout->lines.size()) ? 1 : 0);
  m_relX = line.logical.x;
  m_relY = line.logical.y;
  m_relW = line.logical.width;
  m_relH = line.logical.height;
  m_ascent = -m_relY;
  m_descent = m_relY + m_relH;
  m_boxW = m_layout->vertical ? m_relH : m_relW;
  m_boxH = m_layout->vertical ? m_relW : m_relH;
  // Pointer input on a line only matters to the links in its text: a paragraph without one
  // keeps its lines free of listeners (a new link recomposes the paragraph into new lines).
  if (!paragraph || !holdsLink(*paragraph)) return;
  for (const char* type : {MouseEvent::MOUSE_MOVE, MouseEvent::MOUSE_OVER, MouseEvent::MOUSE_OUT,
                           MouseEvent::MOUSE_DOWN, MouseEvent::MOUSE_UP, MouseEvent::CLICK})
    addEventListener(type, ListenerKey{this, 0x7e571u}, [this](Event& e) { onPointer(e); }).release();  // its own
}

TextLine::~TextLine() = default;

bool TextLine::vertical() const { return m_layout->vertical; }

void TextLine::placeAt(double x, double y) {
  if (this->x() != x || this->y() != y) setPosition(x, y);
}

Rectangle TextLine::boundsIn(const DisplayObject* space) const {
  if (!space && parent()) return getBounds(parent());
  return getBounds(space);
}

Rectangle TextLine::toLocal(double u, double v, double w, double h) const {
  if (!m_layout->vertical) return {u - m_relX, v - m_relY, w, h};
  return {m_relY + m_relH - v - h, u - m_relX, h, w};
}

void TextLine::ensureAtoms() const {
  if (m_atomsReady) return;
  m_atomsReady = true;
  PangoLayoutLine* line = m_layout->line(m_lineIndex);
  if (!line) return;
  const char* text = pango_layout_get_text(m_layout->layout.get());
  const int textBytes = static_cast<int>(m_layout->byteToChar.size()) - 1;
  auto toChar = [&](int byte) { return m_layout->byteToChar[static_cast<size_t>(std::clamp(byte, 0, textBytes))]; };
  double runX = 0;
  for (GSList* l = line->runs; l; l = l->next) {
    auto* run = static_cast<PangoGlyphItem*>(l->data);
    PangoGlyphString* glyphs = run->glyphs;
    PangoRectangle logical;
    pango_glyph_string_extents(glyphs, run->item->analysis.font, nullptr, &logical);
    double top = logical.y / kPangoScale - run->y_offset / kPangoScale;
    double height = logical.height / kPangoScale;
    // Glyph x positions within the run.
    std::vector<double> gx(static_cast<size_t>(glyphs->num_glyphs) + 1, 0);
    for (int g = 0; g < glyphs->num_glyphs; ++g)
      gx[static_cast<size_t>(g) + 1] = gx[static_cast<size_t>(g)] + glyphs->glyphs[g].geometry.width / kPangoScale;
    PangoGlyphItemIter it;
    for (gboolean ok = pango_glyph_item_iter_init_start(&it, run, text); ok; ok = pango_glyph_item_iter_next_cluster(&it)) {
      int lo = it.start_glyph, hi = it.end_glyph;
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
      m_atoms.push_back({toLocal(u + m_relX, top, w, height), b, e, missing, run->item->analysis.font});
    }
    runX += gx.back();
  }
  std::sort(m_atoms.begin(), m_atoms.end(), [](const Atom& a, const Atom& b) { return a.begin < b.begin; });
}

int TextLine::atomCount() const {
  ensureAtoms();
  return static_cast<int>(m_atoms.size());
}

Rectangle TextLine::getAtomBounds(int i) const {
  ensureAtoms();
  if (i < 0 || i >= static_cast<int>(m_atoms.size())) return {};
  return m_atoms[static_cast<size_t>(i)].bounds;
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
  int s = getAtomIndexAtCharIndex(start - m_paragraphStart);
  if (s < 0) s = 0;
  int e = s;  // one past the last glyph of the range on this line
  if (length > 0) {
    const int last = getAtomIndexAtCharIndex(start + length - 1 - m_paragraphStart);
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
  ensureAtoms();
  if (i < 0 || i >= static_cast<int>(m_atoms.size())) return -1;
  return m_atoms[static_cast<size_t>(i)].begin;
}

int TextLine::getAtomTextBlockEndIndex(int i) const {
  ensureAtoms();
  if (i < 0 || i >= static_cast<int>(m_atoms.size())) return -1;
  return m_atoms[static_cast<size_t>(i)].end;
}

int TextLine::getAtomIndexAtCharIndex(int c) const {
  ensureAtoms();
  for (size_t i = 0; i < m_atoms.size(); ++i)
    if (c >= m_atoms[i].begin && c < m_atoms[i].end) return static_cast<int>(i);
  return -1;
}

int TextLine::atomIndexAtLocalPoint(const Point& p) const {
  ensureAtoms();
  for (size_t i = 0; i < m_atoms.size(); ++i) {
    const Rectangle& r = m_atoms[i].bounds;
    if (p.x >= r.x && p.x < r.right() && p.y >= r.y && p.y < r.bottom()) return static_cast<int>(i);
  }
  return -1;
}

int TextLine::getAtomIndexAtPoint(double stageX, double stageY) const {
  return atomIndexAtLocalPoint(globalToLocal({stageX, stageY}));
}

int TextLine::caretPositionAtLocalPoint(const Point& p) const {
  ensureAtoms();
  bool v = m_layout->vertical;
  double along = v ? p.y : p.x;
  // Positions on this line that a caret may take: its atoms, not the terminator.
  int lineEnd = m_start + m_length;
  if (m_lineIndex + 1 == static_cast<int>(m_layout->lines.size())) lineEnd -= 1;
  int best = m_start;
  bool found = false;
  for (const Atom& a : m_atoms) {
    double lo = v ? a.bounds.y : a.bounds.x;
    double hi = v ? a.bounds.bottom() : a.bounds.right();
    if (along < lo) { if (!found) { best = a.begin; found = true; } break; }
    if (along < hi) { best = along < (lo + hi) / 2 ? a.begin : a.end; found = true; break; }
    best = a.end;
    found = true;
  }
  best = std::clamp(best, m_start, std::max(m_start, lineEnd));
  return m_paragraphStart + best;
}

std::string TextLine::getAtomFontFamily(int atomIndex) const {
  ensureAtoms();
  if (atomIndex < 0 || atomIndex >= static_cast<int>(m_atoms.size())) return {};
  PangoFont* font = m_atoms[static_cast<size_t>(atomIndex)].font;
  if (!font) return {};
  const FontDescriptionPtr d(pango_font_describe(font));
  const char* family = pango_font_description_get_family(d.get());
  return family ? family : "";
}

int TextLine::missingGlyphCount() const {
  ensureAtoms();
  int n = 0;
  for (const Atom& a : m_atoms) n += a.missing ? 1 : 0;
  return n;
}

void TextLine::content(ContentSink& out) const {
  TextContent t;
  t.line = m_layout->line(m_lineIndex);
  if (!t.line) return;
  t.turned = m_layout->vertical;
  t.origin = t.turned ? Point(m_relY + m_relH, -m_relX) : Point(-m_relX, -m_relY);
  out.text(t);
  decorations(out);
}

// Underlines and line-throughs: one snapped stroke per run of touching decorated glyphs.
void TextLine::decorations(ContentSink& out) const {
  if (m_layout->vertical || m_layout->decorations.empty()) return;
  ensureAtoms();
  const int lineEnd = m_start + m_length;
  for (const auto& d : m_layout->decorations) {
    if (d.endChar <= m_start || d.startChar >= lineEnd) continue;
    // The decorated glyphs' extents along the line, joined where they touch.
    std::vector<std::pair<double, double>> spans;
    for (const Atom& a : m_atoms)
      if (a.begin >= d.startChar && a.end <= d.endChar && a.bounds.width > 0)
        spans.emplace_back(a.bounds.x, a.bounds.right());
    if (spans.empty()) continue;
    std::sort(spans.begin(), spans.end());
    const double y = m_ascent + d.offset;
    auto stroke = [&](double x0, double x1) {
      out.rect({Rectangle(x0, y - d.thickness / 2, x1 - x0, d.thickness), d.color, false, d.alpha, true});
    };
    double x0 = spans.front().first, x1 = spans.front().second;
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

Rectangle TextLine::contentBounds(bool) const { return {0, 0, m_boxW, m_boxH}; }

bool TextLine::hitContent(const Point& p) const {
  return p.x >= 0 && p.y >= 0 && p.x < m_boxW && p.y < m_boxH;
}

void TextLine::onPointer(Event& e) {
  auto* me = dynamic_cast<MouseEvent*>(&e);
  if (!me || e.target() != this) return;
  auto flow = m_flow.lock();
  auto para = m_paragraph.lock();
  if (!flow || !para || !m_valid) return;
  LinkElement* link = nullptr;
  if (e.type() != MouseEvent::MOUSE_OUT) {
    int atom = atomIndexAtLocalPoint({me->localX, me->localY});
    if (atom >= 0) link = linkOf(para->findLeaf(getAtomTextBlockBeginIndex(atom)));
  }
  auto send = [&](FlowElement* target, const char* type, bool cancelable) {
    FlowElementMouseEvent fe(type, true, cancelable);
    fe.flowElement = target->sharedElement();
    fe.stageX = me->stageX;
    fe.stageY = me->stageY;
    return target->dispatchEvent(fe);
  };
  auto hovered = flow->hoverLink().lock();
  if (hovered.get() != link) {
    if (hovered) send(hovered.get(), FlowElementMouseEvent::ROLL_OUT, false);
    flow->hoverLink() = link ? link->sharedElement() : std::weak_ptr<FlowElement>();
    if (link) send(link, FlowElementMouseEvent::ROLL_OVER, false);
  }
  if (!link) return;
  std::shared_ptr<FlowElement> keep = link->sharedElement();
  if (e.type() == MouseEvent::CLICK) {
    if (send(link, FlowElementMouseEvent::CLICK, true)) {
      if (auto& nav = LinkElement::defaultNavigator()) nav(link->href(), link->target());
      else trace("LinkElement: no navigator for ", link->href());
    }
  } else if (e.type() == MouseEvent::MOUSE_DOWN) {
    send(link, FlowElementMouseEvent::MOUSE_DOWN, false);
  } else if (e.type() == MouseEvent::MOUSE_UP) {
    send(link, FlowElementMouseEvent::MOUSE_UP, false);
  } else if (e.type() == MouseEvent::MOUSE_MOVE) {
    send(link, FlowElementMouseEvent::MOUSE_MOVE, false);
  }
}

}  // namespace rt
