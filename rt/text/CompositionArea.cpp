#include "rt/text/CompositionArea.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "rt/text/ComposedLines.h"
#include "rt/text/ParagraphLayout.h"
#include "rt/text/TextEngine.h"
#include "rt/text/TextFlow.h"
#include "rt/text/TextLine.h"
#include "rt/text/ParagraphLines.h"

namespace rt {

namespace {
double normalize(double v) { return (std::isnan(v) || std::isinf(v) || v < 0) ? CompositionArea::UNLIMITED : v; }
}  // namespace

CompositionArea::CompositionArea(const std::shared_ptr<DisplayObjectContainer>& container, double width,
                                 double height)
    : m_container(container), m_width(normalize(width)), m_height(normalize(height)), m_shown(make<ComposedLines>()) {}

CompositionArea::~CompositionArea() = default;

const std::vector<std::shared_ptr<TextLine>>& CompositionArea::lines() const { return m_shown->lines(); }

void CompositionArea::setCompositionSize(double width, double height) {
  width = normalize(width);
  height = normalize(height);
  // Both sizes are normalized, so a second NaN or negative value equals the stored infinity and
  // asks for no new layout.
  if (width == m_width && height == m_height) return;
  m_width = width;
  m_height = height;
  m_geometryChanged = true;
}

void CompositionArea::attach(TextFlow* flow) {
  m_flow = flow;
  m_geometryChanged = true;
}

void CompositionArea::detach() {
  auto container = m_container.lock();
  // This has to come before show() below, which clears the marks that shows() tests.
  for (auto& l : m_shown->lines())
    if (m_shown->shows(*l)) l->invalidateLine();  // not one that another flow shows now
  if (container && m_shown->parent() == container.get()) container->removeChild(m_shown.get());
  m_shown->show({}, {}, true);
  m_contentBounds = {};
  m_flow = nullptr;
  m_geometryChanged = true;
}

CompositionArea::Frame CompositionArea::frame() const {
  const TextFormat ff = m_flow->computedFormat();
  const bool vertical = ff.blockProgression == BlockProgression::RL;
  const double padL = *ff.paddingLeft, padR = *ff.paddingRight, padT = *ff.paddingTop, padB = *ff.paddingBottom;
  const bool wUnl = std::isinf(m_width), hUnl = std::isinf(m_height);
  return {vertical, vertical ? (hUnl ? -1 : std::max(0.0, m_height - padT - padB))
                             : (wUnl ? -1 : std::max(0.0, m_width - padL - padR))};
}

bool CompositionArea::layoutsStale(const Frame& f) const {
  return m_geometryChanged || TextEngine::instance().generation() != m_fontGeneration || f.vertical != m_vertical;
}

bool CompositionArea::needsLayout(const ParagraphElement& p, double inlineExtent) {
  const ParagraphElement::Cache* c = p.cache();
  return !c || !c->layout || p.dirty() || c->inlineExtent != inlineExtent;
}

bool CompositionArea::layOutAhead(int& budget) const {
  if (!m_flow) return true;
  const Frame f = frame();
  const bool stale = layoutsStale(f);
  TextEngine& engine = TextEngine::instance();
  for (ParagraphElement* p : m_flow->paragraphs()) {
    if (!stale && !needsLayout(*p, f.inlineExtent)) continue;
    const TextFormat pf = p->computedFormat();
    if (engine.keptLayout(*p, pf, f.inlineExtent, f.vertical)) continue;
    if (budget <= 0) return false;
    engine.layoutParagraph(*p, pf, f.inlineExtent, f.vertical);
    --budget;
  }
  return true;
}

void CompositionArea::compose(bool everything) {
  TextFlow& flow = *m_flow;
  const TextFormat ff = flow.computedFormat();
  const auto [vertical, inlineExtent] = frame();
  const double padL = *ff.paddingLeft, padR = *ff.paddingRight, padT = *ff.paddingTop, padB = *ff.paddingBottom;
  const bool wUnl = std::isinf(m_width), hUnl = std::isinf(m_height);
  TextEngine& engine = TextEngine::instance();
  const bool all = everything || layoutsStale({vertical, inlineExtent});
  m_fontGeneration = engine.generation();
  m_vertical = vertical;

  std::vector<ParagraphElement*> paragraphs = flow.paragraphs();
  std::weak_ptr<TextFlow> flowRef = std::static_pointer_cast<TextFlow>(flow.sharedElement());
  bool changed = false;  // a line came, went or moved
  double blockTotal = 0;
  int abs = 0;
  size_t lineCount = 0;
  for (ParagraphElement* p : paragraphs) {
    const bool layOut = all || needsLayout(*p, inlineExtent);
    auto& c = p->ensureCache();
    if (layOut) {
      TextFormat pf = p->computedFormat();
      c.layout = engine.layoutParagraph(*p, pf, inlineExtent, vertical);
      c.marginTop = pf.marginTop.value_or(0);
      c.marginBottom = pf.marginBottom.value_or(0);
      c.marginLeft = pf.marginLeft.value_or(0);
      if (c.lines)
        for (auto& old : c.lines->lines) old.invalidateLine();
      c.lines = std::make_shared<ParagraphLines>(c.layout, std::static_pointer_cast<ParagraphElement>(p->sharedElement()));
      changed = true;
      c.extent = c.marginTop + c.layout->height + c.marginBottom;
      c.inlineExtent = inlineExtent;
      p->setDirty(false);
    }
    c.lines->paragraphStart = abs;
    lineCount += c.lines->lines.size();
    blockTotal += c.extent;
    abs += p->textLength();
  }

  // Placement in the block direction.
  const double blockAvail = vertical ? (wUnl ? -1 : m_width - padL - padR) : (hUnl ? -1 : m_height - padT - padB);
  double offset = 0, gap = 0;
  if (blockAvail >= 0 && blockTotal < blockAvail) {
    double extra = blockAvail - blockTotal;
    switch (ff.verticalAlign.value_or(VerticalAlign::Top)) {
      case VerticalAlign::Top: break;
      case VerticalAlign::Middle: offset = extra / 2; break;
      case VerticalAlign::Bottom: offset = extra; break;
      case VerticalAlign::Justify: gap = lineCount > 1 ? extra / static_cast<double>(lineCount - 1) : 0; break;
    }
  }
  const double right = (wUnl ? 0 : m_width) - padR;
  double blockPos = offset;
  int lineNo = 0;
  bool any = false;
  double minX = 0, minY = 0, maxX = 0, maxY = 0;
  std::vector<std::shared_ptr<TextLine>> lines;  // kept by the drawer: no room to spare
  lines.reserve(lineCount);
  for (ParagraphElement* p : paragraphs) {
    auto& c = *p->cache();
    for (auto& l : c.lines->lines) lines.emplace_back(c.lines, &l);  // sharing the paragraph's lines
    const double paraStart = blockPos + c.marginTop;
    for (size_t i = 0; i < c.lines->lines.size(); ++i, ++lineNo) {
      const auto& L = c.layout->lines[i];
      double top = paraStart + L.baseline + L.logical.y + gap * lineNo;
      double along = c.marginLeft + L.x + L.logical.x;
      TextLine& line = c.lines->lines[i];
      double x, y;
      if (vertical) {
        x = right - top - line.lineWidth();
        y = padT + along;
      } else {
        x = padL + along;
        y = padT + top;
      }
      changed = line.placeAt(x, y) || changed;
      if (!any) { minX = x; minY = y; maxX = x + line.lineWidth(); maxY = y + line.lineHeight(); any = true; }
      minX = std::min(minX, x); minY = std::min(minY, y);
      maxX = std::max(maxX, x + line.lineWidth()); maxY = std::max(maxY, y + line.lineHeight());
    }
    blockPos += c.extent;
  }
  if (!any) {
    m_contentBounds = {};
  } else {
    double w = maxX - minX, h = maxY - minY;
    m_contentBounds = {minX - padL, minY - padT, w > 0 ? w + padL + padR : 0, h > 0 ? h + padT + padB : 0};
  }

  // Lines that left the composition show no more; the lines show at the bottom of the
  // container (when there are any).
  if (!changed) {
    const auto& before = m_shown->lines();
    changed = before.size() != lines.size() || !std::equal(before.begin(), before.end(), lines.begin());
  }
  if (changed) {
    std::unordered_set<const TextLine*> current;
    current.reserve(lines.size() * 2);
    for (auto& l : lines) current.insert(l.get());
    for (auto& old : m_shown->lines())
      if (!current.count(old.get()) && m_shown->shows(*old)) old->invalidateLine();
  }
  const bool shows = !lines.empty();
  m_shown->show(std::move(lines), flowRef, changed);
  auto container = m_container.lock();
  if (container && shows && m_shown->parent() != container.get()) container->addChildAt(m_shown, 0);
  if (container && !shows && m_shown->parent() == container.get()) container->removeChild(m_shown.get());
  m_geometryChanged = false;
}

int CompositionArea::positionAtPoint(const Point& p) const {
  const auto& lines = m_shown->lines();
  if (lines.empty()) return -1;
  const TextLine* best = nullptr;
  double bestDist = 0;
  // Only the distance in the block direction picks the line: with lines ending at 30 and starting
  // at 42, a point at 35 is 5 and 7 away and takes the first. Equal distances keep the earlier
  // line.
  for (auto& l : lines) {
    double lo = m_vertical ? l->x() : l->y();
    double hi = lo + (m_vertical ? l->lineWidth() : l->lineHeight());
    double v = m_vertical ? p.x : p.y;
    double d = v < lo ? lo - v : v >= hi ? v - hi : 0;
    if (!best || d < bestDist) { best = l.get(); bestDist = d; }
    if (d == 0) break;
  }
  return best->caretPositionAtLocalPoint({p.x - best->x(), p.y - best->y()});
}

}  // namespace rt
