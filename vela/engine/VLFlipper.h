#pragma once
// VLFlipper: the page turn's horizontal slide. One slot slides over the other in 10 ticks of
// 24 ms, easing out along a quarter sine; the running flag stays set until the view box ends
// the whole turn with flipEnd. The pair slides as two kept layers: the one of the slot left
// is drawn as the turn starts, the one of the slot coming in in the next frame, before the
// first tick, and its page's elements from the frame after, a share of pixels a frame.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include "rt/core/Connection.h"

namespace rt {
class EventDispatcher;
class Renderer;
class Runtime;
class Timer;
class Event;
}

namespace vela {

class VLBody;

class VLFlipper {
public:
  static constexpr double TICK_MS = 24;
  static constexpr int TICKS = 10;
  // The pixels of element layers drawn in one frame of a slide, about: elements are drawn
  // until a frame's share is reached, at least one a frame.
  static constexpr std::uint64_t ELEMENT_PIXELS_PER_FRAME = 256 * 1024;
  using EndHandler = std::function<void(bool forward, VLBody* left, VLBody* right)>;

  static VLFlipper& instance();
  bool isFlip() const { return m_isFlip; }
  // Starts a slide of the pair; false while a slide runs, for a missing slot or twice the
  // same slot. onEnd runs after the last tick with the direction and the pair.
  bool flip(bool forward, VLBody* left, VLBody* right, std::function<void(bool, VLBody*, VLBody*)> onEnd);
  void flipEnd() { m_isFlip = false; }
  // Stops a running slide without calling its end (the book was unloaded).
  void cancel();
  bool sliding() const;
  // The x of the moving slot after tick k (1..10) of a slide over width w.
  static double slideX(int k, double w, bool forward);

  VLFlipper(const VLFlipper&) = delete;
  VLFlipper& operator=(const VLFlipper&) = delete;

private:
  VLFlipper() = default;
  ~VLFlipper();
  void onTick(rt::Event&);
  void restoreCaching();
  // One frame's share of the incoming slot's layers (its hook is removed by every new slide,
  // cancel and the slide's end, so it only ever draws for the slide running).
  void preparePiece();
  void endPieces();

  bool m_isFlip = false;
  std::shared_ptr<rt::Timer> m_timer;
  rt::Runtime* m_timerRuntime = nullptr;
  bool m_forward = true;
  double m_w = 0;
  VLBody* m_left = nullptr;
  VLBody* m_right = nullptr;
  bool m_leftCache = false, m_rightCache = false;
  EndHandler m_onEnd;
  rt::Connection m_pieces;  // the frame hook drawing the incoming slot's layers
  std::weak_ptr<rt::EventDispatcher> m_incoming;  // that slot, while it lives
  bool m_incomingDrawn = false;
  std::size_t m_nextElement = 0;  // its page's elements drawn so far
  // The pair's layers are drawn as one pass of drawing, whichever frame draws each (an object
  // drawn into its own layer and into its slot's counts once towards its drawing being stable).
  std::unique_ptr<rt::Renderer> m_renderer;

protected:
  // Listeners registered on other objects (and on this one) that call this object.
  rt::Connections m_conns;
};

}  // namespace vela
