#pragma once
// VLTextPlay: the word player of a timed activity text. It shows one chunk of the text at a
// time, alone and centred in an area, for a fixed time each, and reports when the chunks run
// out. Empty chunks (after removing blank braces) take no time.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "rt/core/Connection.h"
#include "rt/core/Geom.h"
#include "rt/display/Sprite.h"
#include "rt/text/TextFlow.h"

namespace rt {
class CompositionArea;
class SpanElement;
class Timer;
}  // namespace rt

namespace vela {

class VLTextPlay : public rt::Sprite {
public:
  VLTextPlay();
  ~VLTextPlay() override;

  // Stops, then keeps the chunks, a copy of the area (in the owner's coordinates), the time
  // per chunk, the text's format and the callback for the end; without chunks nothing else.
  void init(const std::vector<std::string>& chunks, const rt::Rectangle& area, double delayMs,
            const rt::TextFormat& format, std::function<void()> complete);
  // Shows the first chunk at once and the next one every delay.
  void start();
  // Empties the shown text and stops the timer; a start begins again from the first chunk.
  void stop();
  // Stops and forgets the chunks, the callback and the area.
  void clear();
  // The area the shown chunk is centred in, from the next composition on.
  void resize(const rt::Rectangle& area);

  // --- state (tests, hosts)
  const std::string& shownText() const { return m_shown; }
  bool running() const;
  double delay() const { return m_delay; }
  std::size_t index() const { return m_idx; }

private:
  void _timerHandler();
  void _flowUpdateComplete();
  void show(const std::string& text);

  std::optional<std::vector<std::string>> m_arr;
  std::optional<rt::Rectangle> m_rect;
  std::shared_ptr<rt::Timer> m_timer;
  double m_delay = 10;
  std::size_t m_idx = 0;
  rt::TextFlowPtr m_flow;
  std::shared_ptr<rt::SpanElement> m_span;
  std::shared_ptr<rt::Sprite> m_box;
  std::shared_ptr<rt::CompositionArea> m_area;
  std::function<void()> m_completeFnc;
  std::string m_shown;
  rt::Connection m_tick, m_composed;
};

}  // namespace vela
