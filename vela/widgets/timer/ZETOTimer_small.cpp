/*
 * Shows a timer as a dial with a turning hand and mm:ss digits, or swaps the digit plate for a
 * reset button. init stores the duration and shows it in digits; current then moves both digits
 * and hand from the elapsed time. go_timer and go_reset switch between the two looks and attach or
 * detach the button's mouse listeners. A duration of 0 selects counting up throughout.
 */
#include "vela/widgets/timer/ZETOTimer_small.h"

#include <algorithm>
#include <cmath>

#include "rt/device/Device.h"
#include "vela/common/loader/ClipAsset.h"
#include "vela/engine/VLConfig.h"

namespace vela {

namespace {
constexpr double SIZE = 100;                       // the dial's artwork is 100 x 100
constexpr double PLATE_X = 24, PLATE_Y = 60;       // the digits' plate (52 x 20)
constexpr double PLATE_W = 52, PLATE_H = 20;

// Answers false when there is no runtime or no device service, so callers need no null checks.
bool platformHasCursor() {
  auto* r = rt::Runtime::currentOrNull();
  auto* device = r ? r->service<rt::Device>() : nullptr;
  return device && device->cursorsSupported();
}
}  // namespace

ZETOTimer_small::ZETOTimer_small()
    : m_face(ClipAsset::make("timer_small_face", "mc_face")),
      m_secHand(rt::make<rt::Sprite>()),
      m_digitBg(ClipAsset::make("timer_small_digit_bg", "mc_digit_bg")),
      m_digit(rt::make<rt::TextField>()),
      m_reset(rt::make<rt::Sprite>()),
      m_btn_on(ClipAsset::make("timer_small_btn_on", "btn_on")),
      m_btn_off(ClipAsset::make("timer_small_btn_off", "btn_off")) {
  addChild(m_face);

  // The hand turns about the dial's centre: its artwork is drawn around (50, 50).
  m_secHand->setName("mc_secHand");
  m_secHand->setPosition(SIZE / 2, SIZE / 2);
  auto hand = ClipAsset::make("timer_small_hand", "hand");
  // Shifts the artwork so that its (50, 50) point lies on the sprite's origin, which is the point
  // setRotation turns about.
  hand->setPosition(-SIZE / 2, -SIZE / 2);
  m_secHand->addChild(hand);
  m_secHand->setMouseChildren(false);
  addChild(m_secHand);

  m_digitBg->setPosition(PLATE_X, PLATE_Y);
  addChild(m_digitBg);

  m_digit->setName("digit_text");
  rt::TextFieldFormat f;
  f.font = VLConfig::defaultFormat()->fontFamily.value_or("Roboto");
  f.size = 13;
  f.bold = true;
  f.color = 0xFFFFFF;
  f.align = rt::TextFieldAlign::Center;
  m_digit->setDefaultTextFormat(f);
  m_digit->setPosition(PLATE_X, PLATE_Y);
  m_digit->setWidth(PLATE_W);
  m_digit->setHeight(PLATE_H);
  m_digit->setMouseEnabled(false);
  addChild(m_digit);

  m_reset->setName("mc_reset");
  m_reset->setButtonMode(true);
  m_reset->setUseHandCursor(true);
  m_reset->setMouseChildren(false);
  // Both looks sit in the button together; the handlers show one and hide the other.
  m_reset->addChild(m_btn_off);
  m_reset->addChild(m_btn_on);
  m_btn_on->setVisible(false);
  addChild(m_reset);

  // The duration is still 0 here, so this starts the dial at 00:00 with the hand at 0 and the
  // button hidden.
  go_timer();
}

ZETOTimer_small::~ZETOTimer_small() = default;

// Minutes never roll over into hours: 3725 seconds reads 62:05.
std::string ZETOTimer_small::timeText(long long seconds) {
  seconds = std::max(0LL, seconds);
  const long long minutes = seconds / 60, rest = seconds % 60;
  auto two = [](long long v) { return (v < 10 ? "0" : "") + std::to_string(v); };
  return two(minutes) + ":" + two(rest);
}

// The value is in the timer's own unit. In millisecond mode 1500 shows as 00:02 when it is time
// left and as 00:01 when it is time elapsed.
void ZETOTimer_small::showDigits(long long value, bool timeLeft) {
  long long seconds = value;
  if (m_milliseconds) {
    // Whole seconds: the time left is rounded up, so that 00:00 shows only when time is up.
    seconds = timeLeft ? static_cast<long long>(std::ceil(static_cast<double>(value) / 1000.0))
                       : static_cast<long long>(std::floor(static_cast<double>(value) / 1000.0));
  }
  m_digit->setText(timeText(seconds));
}

// Leaves m_cur and the hand as they are; they change only in current().
void ZETOTimer_small::init(int duration) {
  m_duration = duration;
  m_digitBg->setVisible(true);
  showDigits(duration, true);
}

void ZETOTimer_small::current(int elapsed) {
  double turn;
  if (m_duration == 0) {
    m_cur = elapsed;
    showDigits(elapsed, false);
    // One turn per minute, not wrapped: 75 seconds gives 1.25 turns, a rotation of 450.
    turn = static_cast<double>(elapsed) / (m_milliseconds ? 60000.0 : 60.0);
  } else {
    m_cur = std::min(elapsed, m_duration);
    // Widened before subtracting, so a negative elapsed time with a large duration can't overflow
    // int.
    showDigits(static_cast<long long>(m_duration) - m_cur, true);
    turn = static_cast<double>(m_cur) / m_duration;
  }
  // Whole degrees only, fractions dropped: 15 of 60 gives 90, 1 of 100 gives 3.
  m_secHand->setRotation(std::trunc(turn * 360));
}

void ZETOTimer_small::go_timer() {
  m_reset->setVisible(false);
  m_digitBg->setVisible(true);
  listenToReset(false);
  // With a duration set, this is the run-out state: nothing left, 00:00, and the hand at 360.
  current(m_duration);
}

void ZETOTimer_small::go_reset() {
  m_reset->setVisible(true);
  // go_timer may have detached the listeners in mid-press, so the released look is restored before
  // the button is used again.
  m_btn_on->setVisible(false);
  m_btn_off->setVisible(true);
  m_digitBg->setVisible(false);
  listenToReset(true);
}

void ZETOTimer_small::listenToReset(bool on) {
  if (on == m_listening) return;
  m_listening = on;
  if (on) {
    m_conns += m_reset->addEventListener(rt::MouseEvent::MOUSE_DOWN, this, &ZETOTimer_small::onResetDown);
    m_conns += m_reset->addEventListener(rt::MouseEvent::MOUSE_UP, this, &ZETOTimer_small::onResetUp);
    // A press released outside the button brings no MOUSE_UP here, so with a cursor, leaving the
    // button also ends the pressed look.
    if (platformHasCursor()) m_conns += m_reset->addEventListener(rt::MouseEvent::ROLL_OUT, this, &ZETOTimer_small::onResetOut);
  } else {
    m_reset->removeEventListener(rt::MouseEvent::MOUSE_DOWN, this, &ZETOTimer_small::onResetDown);
    m_reset->removeEventListener(rt::MouseEvent::MOUSE_UP, this, &ZETOTimer_small::onResetUp);
    // Removed without asking about the cursor again, so a changed answer can't leave the handler
    // attached.
    m_reset->removeEventListener(rt::MouseEvent::ROLL_OUT, this, &ZETOTimer_small::onResetOut);
  }
}

void ZETOTimer_small::onResetDown(rt::Event&) {
  m_btn_on->setVisible(true);
  m_btn_off->setVisible(false);
}

void ZETOTimer_small::onResetUp(rt::Event&) {
  m_btn_on->setVisible(false);
  m_btn_off->setVisible(true);
}

void ZETOTimer_small::onResetOut(rt::Event& e) { onResetUp(e); }

}  // namespace vela
