/*
 * Lends out pooled labels that show a word's text flow next to a blank. getInstance() restyles the
 * flow and waits; adding the label to the stage composes it, and the flow's completion event then
 * places it in its parent's coordinates. returnInstance() empties the label and takes it off the
 * display for its next use.
 */
#include "vela/engine/component/VLPuzzleCorrect.h"

#include <algorithm>
#include <cmath>

#include "rt/core/Event.h"

namespace vela {

namespace {

void recolour(rt::FlowElement& e, std::uint32_t color) {
  // Groups only pass the colour down; the format is changed on the leaves, where the other
  // properties are kept.
  if (auto* g = dynamic_cast<rt::FlowGroupElement*>(&e)) {
    for (const auto& c : g->children()) recolour(*c, color);
    return;
  }
  rt::TextFormat f = e.format();
  f.color = color;
  f.lineThrough = false;
  e.setFormat(f);
}

}  // namespace

std::vector<std::shared_ptr<VLPuzzleCorrect>>*& VLPuzzleCorrect::pool() {
  static std::vector<std::shared_ptr<VLPuzzleCorrect>>* p = nullptr;
  return p;
}

std::size_t VLPuzzleCorrect::poolSize() { return pool() ? pool()->size() : 0; }

VLPuzzleCorrect::~VLPuzzleCorrect() = default;

std::shared_ptr<VLPuzzleCorrect> VLPuzzleCorrect::getInstance(const rt::TextFlowPtr& flow,
                                                              const std::shared_ptr<IActivityObject>& blank,
                                                              std::uint32_t color, const std::string& position) {
  // Never destroyed: labels still pooled at exit need no teardown order.
  if (!pool()) pool() = new std::vector<std::shared_ptr<VLPuzzleCorrect>>();
  auto& p = *pool();
  if (p.empty())
    for (int i = 0; i < POOL_GROWTH; ++i) {
      p.push_back(rt::make<VLPuzzleCorrect>(Marker{}));
      ++ms_made;
    }
  auto label = p.back();
  p.pop_back();
  label->_init(flow, blank, color, position);
  return label;
}

void VLPuzzleCorrect::returnInstance(const std::shared_ptr<VLPuzzleCorrect>& label) {
  if (!label || !pool()) return;
  label->_clear();
  auto& p = *pool();
  // A label returned twice is stored once; otherwise two later callers could be given the same
  // one.
  if (std::find(p.begin(), p.end(), label) == p.end()) p.push_back(label);
}

void VLPuzzleCorrect::_init(const rt::TextFlowPtr& flow, const std::shared_ptr<IActivityObject>& blank,
                            std::uint32_t color, const std::string& position) {
  m_flow = flow;
  m_dpbox = blank;
  m_pos = position;
  if (!m_flow) return;
  // The flow is changed in place and emptied when the label is cleared, so it must not be one that
  // is still shown elsewhere.
  for (const auto& c : m_flow->children()) recolour(*c, color);
  m_flow->removeArea();
  rt::TextFormat f = m_flow->format();
  f.lineThrough = false;
  f.textIndent = 0;
  f.setPadding(0);
  f.setMargins(0);
  m_flow->setFormat(f);
  m_stageKey = addEventListener(rt::Event::ADDED_TO_STAGE, [this](rt::Event&) { _addedToStage(); });
}

void VLPuzzleCorrect::_addedToStage() {
  // Composing happens once per use; moving the label to another parent later does not repeat it.
  m_stageKey.disconnect();
  if (!m_flow) return;
  if (!m_text) m_text = rt::make<rt::Sprite>();
  addChild(m_text);
  m_area = std::make_shared<rt::CompositionArea>(m_text, rt::CompositionArea::UNLIMITED,
                                                 rt::CompositionArea::UNLIMITED);
  m_flow->setArea(m_area);
  // Registered before compose(), so that the completion of this composition is heard.
  m_flowKey = m_flow->addEventListener(rt::Event::UPDATE_COMPLETE, [this](rt::Event&) { _flowUpdated(); });
  m_flow->compose();
}

void VLPuzzleCorrect::_flowUpdated() {
  auto blank = m_dpbox.lock();
  rt::DisplayObjectContainer* p = parent();
  if (!p || !m_flow || !m_flow->area() || m_flow->numLines() == 0 || !blank) return;
  auto g = blank->getGlobalRect();
  if (!g) return;
  // The blank's rectangle is global, so two opposite corners are converted. Taking the minimum and
  // the absolute difference keeps the size positive under a mirrored parent.
  const rt::Point a = p->globalToLocal({g->x, g->y});
  const rt::Point b = p->globalToLocal({g->x + g->width, g->y + g->height});
  const rt::Rectangle bb(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y));
  const rt::Rectangle cb = m_area->contentBounds();
  // For a blank at 100,50 sized 80 by 20 and a label of 60 by 16, top gives 110,34, bottom 110,70,
  // left 40,52 and right 180,52. Unknown positions count as top.
  double x, y;
  if (m_pos == POS_BOTTOM) {
    x = bb.x + (bb.width - cb.width) / 2;
    y = bb.y + bb.height;
  } else if (m_pos == POS_LEFT) {
    x = bb.x - cb.width;
    y = bb.y + (bb.height - cb.height) / 2;
  } else if (m_pos == POS_RIGHT) {
    x = bb.x + bb.width;
    y = bb.y + (bb.height - cb.height) / 2;
  } else {
    x = bb.x + (bb.width - cb.width) / 2;
    y = bb.y - cb.height;
  }
  setPosition(x, y);
}

void VLPuzzleCorrect::_clear() {
  m_stageKey.disconnect();
  graphics().clear();
  m_flowKey.disconnect();
  if (m_flow) {
    m_flow->removeAllChildren();
    m_flow->removeArea();
  }
  m_flow.reset();
  m_area.reset();
  m_dpbox.reset();
  // The text sprite is detached but kept, and the next use adds it again.
  if (m_text) m_text->removeFromParent();
  removeFromParent();
}

}  // namespace vela
