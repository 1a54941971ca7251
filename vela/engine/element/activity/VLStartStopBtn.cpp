/*
 * Turns taps into a timed reading and a words-per-minute answer. onTap is the centre: the on state
 * of m_pair tells whether a tap starts or stops, and m_startTime carries the start from one tap to
 * the next. A start may also set a lock, kept as a scheduled task plus mouseChildren set to false,
 * during which a stop is refused. A stop passes the text through cleanText, wordCount and
 * wordsPerMinute, then reports to the helper and the page. Resetting, unloading and pooling share
 * toStartLook, which ends the lock and the on state together.
 */
#include "vela/engine/element/activity/VLStartStopBtn.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "rt/display/Shape.h"
#include "rt/display/Sprite.h"
#include "vela/common/util/StrUtil.h"
#include "vela/engine/VLConfig.h"
#include "vela/engine/activity/VLActivity.h"
#include "vela/engine/component/VLVectorButtons.h"
#include "vela/engine/element/VLTextBox.h"
#include "vela/engine/element/activity/VLHelper.h"
#include "vela/engine/element/base/VLPage.h"
#include "vela/engine/format/VLFormatUtil.h"

namespace vela {

namespace {
constexpr std::uint64_t kButtonTapTag = 1;
constexpr double kSize = 80;

// The grey look: red, green and blue each become their mean.
rt::BitmapFilter greyLook() {
  constexpr double t = 1.0 / 3;
  // Each row gives one output channel, so a pure red of 255 becomes 85 in red, green and blue; the
  // last row keeps alpha as it is.
  return rt::BitmapFilter::colorMatrix({t, t, t, 0, 0, t, t, t, 0, 0, t, t, t, 0, 0, 0, 0, 0, 1, 0});
}

// One look of the button: a round plate with a white start triangle or stop square; the
// pressed child is darker.
std::shared_ptr<rt::Shape> plate(bool stop, bool pressed) {
  auto s = rt::make<rt::Shape>();
  s->setName(pressed ? "btn_on" : "btn_off");
  rt::Graphics& g = s->graphics();
  g.beginFill(stop ? (pressed ? 0x9E2F2C : 0xD64541) : (pressed ? 0x1F6E3F : 0x2E9E5B));
  g.drawCircle(kSize / 2, kSize / 2, kSize / 2);
  g.endFill();
  g.beginFill(0xFFFFFF);
  if (stop) {
    g.drawRect(26, 26, 28, 28);
  } else {
    g.moveTo(30, 22);
    g.lineTo(60, 40);
    g.lineTo(30, 58);
    g.lineTo(30, 22);
  }
  g.endFill();
  return s;
}

std::shared_ptr<VLVectorBtn> look(bool stop) {
  auto clip = rt::make<rt::Sprite>();
  clip->setName(stop ? "BTN_STOP" : "BTN_START");
  auto off = plate(stop, false), on = plate(stop, true);
  clip->addChild(off);
  clip->addChild(on);
  return std::make_shared<VLVectorBtn>(clip, off, on);
}

}  // namespace

VLStartStopBtn::VLStartStopBtn() = default;
VLStartStopBtn::~VLStartStopBtn() { cancelLock(); }

VLPage* VLStartStopBtn::page() const { return dynamic_cast<VLPage*>(ownerPage()); }

SetupResult VLStartStopBtn::init(const pugi::xml_node& node, VLContainer* owner) {
  SetupResult r = VLComponent::init(node, owner);
  if (!r.ok()) return r;
  m_lastWpm = -1;
  m_tapConn = addEventListener(rt::MouseEvent::CLICK, rt::ListenerKey{this, kButtonTapTag}, [this](rt::Event&) { onTap(); });
  setUseHandCursor(true);
  setButtonMode(true);
  return r;
}

void VLStartStopBtn::setComponentType(const std::string& type) {
  // The old pair goes first, because a pair that is still set makes onTap treat the button as the
  // drawn start/stop kind; with ICON_TYPE_BUTTON it stays empty and taps do nothing here.
  m_pair.reset();
  m_startBtn.reset();
  m_stopBtn.reset();
  if (type == ICON_TYPE_BUTTON) {
    VLComponent::setComponentType(type);
    return;
  }
  releaseComponent();
  m_startBtn = look(false);
  m_stopBtn = look(true);
  // Start is the off side and stop the on side, which is why reading() can simply ask the pair.
  m_pair = rt::make<VLVectorIconOnOff>(m_startBtn->disp(), m_stopBtn->disp());
  m_comp = m_pair;
  addNextBG(m_pair);
  m_componentType = type;
}

bool VLStartStopBtn::reading() const { return m_pair && m_pair->on(); }

bool VLStartStopBtn::greyed() const { return m_pair && !m_pair->filters().empty(); }

std::string VLStartStopBtn::cleanText(const std::string& text) {
  std::string t = StrUtil::trim(text), out;
  out.reserve(t.size());
  for (std::size_t i = 0; i < t.size(); ++i) {
    char c = t[i];
    // A CR followed by LF is one break: the CR is skipped and the LF becomes the space.
    if (c == '\r' && i + 1 < t.size() && t[i + 1] == '\n') ++i;
    out += (c == '\r' || c == '\n') ? ' ' : c;
  }
  std::string collapsed;
  collapsed.reserve(out.size());
  for (std::size_t i = 0; i < out.size();) {
    if (VLFormatUtil::isWhiteSpace(out[i])) {
      std::size_t j = i;
      while (j < out.size() && VLFormatUtil::isWhiteSpace(out[j])) ++j;
      // A lone white space character is kept as it is; two or more become one space. "a\r\n\r\nb"
      // is first "a", two spaces and "b", then "a b".
      collapsed += j - i >= 2 ? std::string(" ") : out.substr(i, 1);
      i = j;
    } else {
      collapsed += out[i++];
    }
  }
  return collapsed;
}

std::int32_t VLStartStopBtn::wordCount(const std::string& cleaned) {
  if (cleaned.empty()) return 0;
  // Relies on cleanText having trimmed the ends and merged the runs: "a b c" has two spaces, hence
  // 3 words.
  return static_cast<std::int32_t>(std::count(cleaned.begin(), cleaned.end(), ' ')) + 1;
}

std::int32_t VLStartStopBtn::wordsPerMinute(std::int32_t words, std::int64_t durationMs) {
  const double ms = static_cast<double>(std::max<std::int64_t>(durationMs, 1));
  // 150 words in 61000 ms give 147.54, and with the added half the floor is 148. The clamp comes
  // before the cast because converting a double outside the 32-bit range is undefined.
  const double wpm = std::floor(words * 60000.0 / ms + 0.5);
  return static_cast<std::int32_t>(std::clamp(wpm, 0.0, static_cast<double>(std::numeric_limits<std::int32_t>::max())));
}

void VLStartStopBtn::send(const char* type) {
  rt::Event e(type);
  dispatchEvent(e);
}

void VLStartStopBtn::onTap() {
  VLPage* p = page();
  if (!p || !p->activity() || p->activity()->typeCode() != "rd" || id() != ID || !m_pair || m_comp != m_pair) return;
  auto self = shared();  // the page's answer may reset the page
  // Sent for each tap that passes the guard, even one that the lock then refuses.
  send("toggle_on_off");
  auto* helper = dynamic_cast<VLHelper*>(p->getChildByID(HELPER_ID, true));
  const std::int64_t now = rt::getTimer();
  if (reading()) {
    // mouseChildren only shuts off the children; the click listener sits on the button itself, so
    // the lock has to be asked here as well.
    if (locked()) return;
    const std::int64_t duration = now - m_startTime;
    if (IPageTimer* t = p->timer()) t->pauseTimer();
    m_pair->setOn(false);
    auto* text = dynamic_cast<VLTextBox*>(p->getChildByID(READ_ID, true));
    // Without a reading text the reading still ends, with the clock paused and the start look
    // back, but no figure is computed and neither "toggle_off" nor "click_toggle" is sent.
    if (!text) return;
    const std::string cleaned = cleanText(text->getDataSrc());
    const std::int32_t wpm = wordsPerMinute(wordCount(cleaned), duration);
    m_lastWpm = wpm;
    if (helper) helper->setWPM(wpm);
    VLActivity* a = p->activity();
    // The higher limit is tried first and a figure equal to a limit belongs to its band: with
    // limits 200 and 120, 200 is top, 150 middle and 119 bottom.
    const char* band = wpm >= static_cast<std::int64_t>(a->limit_top())      ? VLPage::BAND_TOP
                       : wpm >= static_cast<std::int64_t>(a->limit_middle()) ? VLPage::BAND_MIDDLE
                                                                              : VLPage::BAND_BOTTOM;
    p->userInputs(cleaned, true, true, wpm, true, band);
    send("toggle_off");
  } else {
    m_startTime = now;
    if (IPageTimer* t = p->timer())
      if (auto* clock = dynamic_cast<VLElement*>(t)) {
        // Reset before playing, so a second reading does not go on from the time where the first
        // was paused.
        clock->initElement();
        clock->playElement(true);
      }
    if (helper) helper->setHelpState(VLHelper::STATE_STAND_BY);
    m_pair->setOn(true);
    // A configured wait of 0 or more wins, and 0 means no lock at all; a negative one falls back
    // to the activity's own value, or 0 when that gives no number.
    double lock = VLConfig::readWaitTime >= 0
                      ? VLConfig::readWaitTime
                      : StrUtil::nteUInt(p->activity()->getValue("activity_view_correct_time"), 0);
    setLock(lock);
    send("toggle_on");
  }
  send("click_toggle");
}

// A new start cancels the lock of an earlier one, so that its end cannot cut this one short.
void VLStartStopBtn::setLock(double seconds) {
  cancelLock();
  // Written as a negated test so that NaN also counts as no lock. endLock then clears the grey
  // look and the shut children that a cancelled lock may have left.
  if (!(seconds > 0)) {
    endLock();
    return;
  }
  if (m_pair) m_pair->setFilters({greyLook()});
  setMouseChildren(false);
  // The task holds the button weakly, so a pending lock neither keeps it alive nor touches it
  // after its release.
  std::weak_ptr<rt::DisplayObject> weak = shared();
  m_lockTask = rt::Runtime::current().schedule(seconds * 1000, [weak] {
    if (auto s = weak.lock()) {
      auto* b = static_cast<VLStartStopBtn*>(s.get());
      // The id is forgotten before the lock ends, since this task has run and must not be
      // cancelled later.
      b->m_lockTask = 0;
      b->endLock();
    }
  });
}

void VLStartStopBtn::endLock() {
  setMouseChildren(true);
  if (m_pair) m_pair->setFilters({});
}

void VLStartStopBtn::cancelLock() {
  // The destructor comes through here too, possibly when no runtime is left, hence the null check.
  if (m_lockTask)
    if (rt::Runtime* r = rt::Runtime::currentOrNull()) r->cancel(m_lockTask);
  m_lockTask = 0;
}

void VLStartStopBtn::toStartLook() {
  cancelLock();
  endLock();
  if (m_pair) m_pair->setOn(false);
}

void VLStartStopBtn::initElement() {
  toStartLook();
  VLComponent::initElement();
}

void VLStartStopBtn::unload() {
  toStartLook();
  VLComponent::unload();
}

void VLStartStopBtn::returnMe() {
  m_tapConn.disconnect();
  // Must precede the resets below: it takes the filter and the on state off the pair while the
  // pair is still held.
  toStartLook();
  m_pair.reset();
  m_startBtn.reset();
  m_stopBtn.reset();
  VLPooled::returnMe();
}

}  // namespace vela
