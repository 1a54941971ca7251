#include "rt/text/TextFlow.h"

#include <algorithm>
#include <climits>

#include "rt/text/CompositionArea.h"
#include "rt/text/ParagraphLayout.h"
#include "rt/text/TextEngine.h"
#include "rt/text/TextLine.h"

namespace rt {

TextFlow::TextFlow() = default;

TextFlow::~TextFlow() {
  if (m_area) m_area->detach();
}

bool TextFlow::canHold(const FlowElement& c) const {
  return dynamic_cast<const ParagraphElement*>(&c) || dynamic_cast<const DivElement*>(&c);
}

std::vector<FlowElementPtr> TextFlow::getElementsByStyleName(const std::string& name) const {
  std::vector<FlowElementPtr> out;
  collectByStyleName(name, out);
  return out;
}

FlowElementPtr TextFlow::getElementByID(const std::string& id) const {
  if (id.empty()) return nullptr;
  return findById(id);
}

std::vector<ParagraphElement*> TextFlow::paragraphs() const {
  std::vector<ParagraphElement*> out;
  collectParagraphs(out);
  return out;
}

void TextFlow::setArea(const std::shared_ptr<CompositionArea>& area) {
  if (area == m_area) return;
  if (m_area) m_area->detach();
  m_area.reset();
  if (area) {
    // An area serves one flow at a time. The old flow lets go through its own removeArea(), which
    // also marks it for a full composition.
    if (area->m_flow && area->m_flow != this) area->m_flow->removeArea();
    m_area = area;
    area->attach(this);
  }
  m_allDamaged = true;
}

void TextFlow::removeArea() {
  if (!m_area) return;
  m_area->detach();
  m_area.reset();
  m_allDamaged = true;
}

bool TextFlow::isDamaged() const {
  if (m_allDamaged || m_structureDamage >= 0) return true;
  if (m_area && (m_area->m_geometryChanged || m_area->m_fontGeneration != TextEngine::instance().generation()))
    return true;
  for (ParagraphElement* p : paragraphs())
    if (p->dirty()) return true;
  return false;
}

int TextFlow::damageAbsoluteStart() const {
  if (!m_everComposed || m_allDamaged) return 0;
  if (m_area && (m_area->m_geometryChanged || m_area->m_fontGeneration != TextEngine::instance().generation()))
    return 0;
  // INT_MAX stands for no structural damage. With paragraphs of 10, 5 and 8 characters, structural
  // damage at 15 and the second paragraph dirty, the walk stops at 10 and returns it.
  int pos = m_structureDamage >= 0 ? m_structureDamage : INT_MAX;
  int abs = 0;
  for (ParagraphElement* p : paragraphs()) {
    if (abs >= pos) break;
    if (p->dirty()) { pos = std::min(pos, abs); break; }
    abs += p->textLength();
  }
  return pos == INT_MAX ? textLength() : pos;
}

bool TextFlow::compose() {
  if (!m_area || m_composing || !isDamaged()) return false;
  auto keep = sharedElement();
  m_composing = true;
  m_area->compose(m_allDamaged);
  m_composing = false;
  m_everComposed = true;
  m_structureDamage = -1;
  m_allDamaged = false;
  // The damage is cleared before the event goes out, so a change made by a listener counts as new
  // and a nested compose() can run.
  Event e(Event::UPDATE_COMPLETE);
  dispatchEvent(e);
  return true;
}

bool TextFlow::layOutAhead(int& budget) const { return !m_area || m_area->layOutAhead(budget); }

int TextFlow::numLines() const { return m_area ? static_cast<int>(m_area->lines().size()) : 0; }

std::shared_ptr<TextLine> TextFlow::getLineAt(int i) const {
  if (!m_area || i < 0 || i >= numLines()) return nullptr;
  return m_area->lines()[static_cast<size_t>(i)];
}

int TextFlow::findLineIndexAtPosition(int pos) const {
  if (!m_area || pos < 0) return -1;
  const auto& lines = m_area->lines();
  // Needs lines sorted by start. With starts 0, 10 and 25, position 12 finds the line at 25 and
  // steps back to index 1.
  auto it = std::upper_bound(lines.begin(), lines.end(), pos,
                             [](int p, const std::shared_ptr<TextLine>& l) { return p < l->absoluteStart(); });
  if (it == lines.begin()) return -1;
  --it;
  if (pos >= (*it)->absoluteStart() + (*it)->textLength()) return -1;
  return static_cast<int>(it - lines.begin());
}

std::shared_ptr<TextLine> TextFlow::findLineAtPosition(int pos) const { return getLineAt(findLineIndexAtPosition(pos)); }

void TextFlow::noteStructureChange(int position) {
  m_structureDamage = m_structureDamage < 0 ? position : std::min(m_structureDamage, position);
}

void TextFlow::noteAllDamaged() { m_allDamaged = true; }

}  // namespace rt
