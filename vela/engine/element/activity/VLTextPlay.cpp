/*
 * A repeating timer steps an index through the stored chunks; a chunk with text goes into the
 * single span of a text flow, and the flow's completion event then centres the sprite in the area.
 * init must come before start, because without chunks start only stops the timer. stop rewinds and
 * keeps the chunks, while clear forgets them.
 */
#include "vela/engine/element/activity/VLTextPlay.h"

#include "rt/core/Event.h"
#include "rt/core/Timer.h"
#include "rt/text/CompositionArea.h"
#include "rt/text/FlowElement.h"
#include "vela/common/util/StrUtil.h"

namespace vela {

VLTextPlay::VLTextPlay()
    : m_timer(std::make_shared<rt::Timer>(10)),
      m_flow(rt::makeElement<rt::TextFlow>()),
      m_span(rt::makeElement<rt::SpanElement>()),
      m_box(rt::make<rt::Sprite>()) {
  auto p = rt::makeElement<rt::ParagraphElement>();
  p->addChild(m_span);
  m_flow->addChild(p);
  addChild(m_box);
  m_area = std::make_shared<rt::CompositionArea>(m_box, rt::CompositionArea::UNLIMITED, rt::CompositionArea::UNLIMITED);
  m_flow->setArea(m_area);
  m_tick = m_timer->addEventListener(rt::TimerEvent::TIMER, [this](rt::Event&) { _timerHandler(); });
}

VLTextPlay::~VLTextPlay() { m_timer->stop(); }

bool VLTextPlay::running() const { return m_timer->running(); }

void VLTextPlay::init(const std::vector<std::string>& chunks, const rt::Rectangle& area, double delayMs,
                      const rt::TextFormat& format, std::function<void()> complete) {
  stop();
  if (chunks.empty()) return;
  m_idx = 0;
  m_arr = chunks;
  m_rect = area;
  m_delay = delayMs;
  m_timer->setDelay(delayMs);
  m_completeFnc = std::move(complete);
  m_flow->setFormat(format);
  m_composed = m_flow->addEventListener(rt::Event::UPDATE_COMPLETE, [this](rt::Event&) { _flowUpdateComplete(); });
}

void VLTextPlay::start() {
  if (!m_arr) {
    m_timer->stop();
    return;
  }
  m_idx = 0;
  _timerHandler();
  m_timer->reset();
  // The step above may have reached the end and run the callback, which can call clear; then
  // nothing is left to time.
  if (m_arr) m_timer->start();
}

void VLTextPlay::_timerHandler() {
  if (!m_arr) {
    m_timer->stop();
    return;
  }
  // The next chunk with any text in it, without its blank braces.
  while (m_idx < m_arr->size()) {
    // Blank chunks are passed within one tick: for "{a}", "{ }", "b" the first step shows a, the
    // second skips to b and the third ends.
    std::string c = (*m_arr)[m_idx++];
    std::erase(c, '{');
    std::erase(c, '}');
    c = StrUtil::trim(c);
    if (!c.empty()) {
      show(c);
      return;
    }
  }
  show("");
  m_timer->stop();
  // A copy is called, since the callback may call clear, which empties the member while it runs.
  if (auto fn = m_completeFnc) fn();
}

void VLTextPlay::show(const std::string& text) {
  m_shown = text;
  m_span->setText(text);
  m_flow->compose();
}

void VLTextPlay::_flowUpdateComplete() {
  if (!m_rect) return;
  const rt::Rectangle b = m_area->contentBounds();
  // With x 100, width 300 and text 120 wide, the sprite goes to 100 + 90 = 190.
  setPosition(m_rect->x + (m_rect->width - b.width) / 2, m_rect->y + (m_rect->height - b.height) / 2);
}

void VLTextPlay::stop() {
  m_idx = 0;
  if (!m_shown.empty()) show("");
  m_timer->stop();
}

void VLTextPlay::clear() {
  stop();
  m_composed.disconnect();
  m_arr.reset();
  m_completeFnc = nullptr;
  m_rect.reset();
}

void VLTextPlay::resize(const rt::Rectangle& area) { m_rect = area; }

}  // namespace vela
