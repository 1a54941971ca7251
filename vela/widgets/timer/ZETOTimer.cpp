#include "vela/widgets/timer/ZETOTimer.h"

#include <algorithm>

#include "vela/common/loader/ClipAsset.h"

namespace vela {

namespace {
// The artwork: a 30 x 30 icon, then a 204 x 18 frame holding the 200 x 14 bar window.
constexpr double FRAME_X = 34, FRAME_Y = 6;
constexpr double WINDOW_X = 36, WINDOW_Y = 8, WINDOW_W = 200, WINDOW_H = 14;
}  // namespace

ZETOTimer::ZETOTimer()
    : m_icon(ClipAsset::make("timer_bar_icon", "mc_timer_icon")),
      m_frame(ClipAsset::make("timer_bar_frame", "mc_timer_frame")),
      m_window(rt::make<rt::Sprite>()),
      m_windowMask(rt::make<rt::Shape>()),
      m_bar(rt::make<rt::Sprite>()),
      m_barBg(ClipAsset::make("timer_bar_bg", "clip_timer_bg")) {
  addChild(m_icon);
  m_frame->setPosition(FRAME_X, FRAME_Y);
  addChild(m_frame);
  // The bar slides out of a window as long as itself. The window has the track's round ends,
  // so the bar's trailing end stays round as it slides out.
  m_window->setPosition(WINDOW_X, WINDOW_Y);
  rt::Rectangle window(0, 0, WINDOW_W, WINDOW_H);
  m_window->setScrollRect(&window);
  m_windowMask->setPosition(WINDOW_X, WINDOW_Y);
  m_windowMask->graphics().beginFill(0x000000);
  m_windowMask->graphics().drawRoundRect(0, 0, WINDOW_W, WINDOW_H, WINDOW_H, WINDOW_H);
  m_windowMask->graphics().endFill();
  addChild(m_windowMask);
  m_window->setMask(m_windowMask);
  m_bar->setName("clip_timer");
  m_bar->addChild(m_barBg);
  m_window->addChild(m_bar);
  addChild(m_window);
  // The bar's length is known once its artwork has loaded.
  m_conns += m_barBg->addEventListener(rt::Event::COMPLETE, this, &ZETOTimer::onBarLoaded);
  go_timer();
}

ZETOTimer::~ZETOTimer() = default;

rt::ColorTransform ZETOTimer::warningTint() {
  rt::ColorTransform t;
  t.redMultiplier = 1;
  t.redOffset = 74;
  t.greenMultiplier = 0.7;
  t.blueMultiplier = 0.6;
  t.alphaMultiplier = 1;
  t.alphaOffset = 37;
  return t;
}

void ZETOTimer::init(int duration) {
  m_duration = duration;
  m_cur = 0;
  m_bar->setX(0);
  m_isOver = false;
  m_bar->setColorTransform(rt::ColorTransform());
  m_icon->setColorTransform(rt::ColorTransform());
}

void ZETOTimer::current(int elapsed) {
  if (m_duration == 0) {
    m_cur = elapsed;
    return;
  }
  m_cur = std::min(elapsed, m_duration);
  placeBar();
  if (!m_isOver && 6LL * m_cur >= 5LL * m_duration) {
    m_isOver = true;
    m_bar->setColorTransform(warningTint());
    m_icon->setColorTransform(warningTint());
  }
}

void ZETOTimer::placeBar() {
  if (m_duration == 0) return;
  m_bar->setX(-(m_barBg->width() * m_cur / m_duration));
}

void ZETOTimer::onBarLoaded(rt::Event&) { placeBar(); }

void ZETOTimer::go_timer() { current(m_duration); }

}  // namespace vela
