/*
 * Counts time on a page by subtracting a start time from the runtime clock in a frame listener and
 * passing each changed value to the face in use. At a non-zero limit it stops, offers a retry if
 * tries remain, times the page out and reports completion. The start and elapsed fields, where -1
 * means none, decide whether play begins afresh or resumes. init registers the clock with its page
 * and returnMe withdraws it.
 */
#include "vela/engine/element/activity/VLTimer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "rt/core/Runtime.h"
#include "vela/common/action/IActionPlayer.h"
#include "vela/common/util/StrUtil.h"
#include "vela/engine/activity/VLActivity.h"
#include "vela/engine/element/base/VLPage.h"
#include "vela/widgets/timer/ZETOTimer.h"
#include "vela/widgets/timer/ZETOTimer_small.h"

namespace vela {

namespace {
constexpr std::uint64_t kFrameTag = 1, kTapTag = 2;
constexpr std::int64_t kIntMax = std::numeric_limits<std::int32_t>::max();

// The faces take plain ints, so a negative value becomes 0 and one past the 32-bit maximum stays
// at that maximum.
int clampInt(std::int64_t v) { return static_cast<int>(std::clamp<std::int64_t>(v, 0, kIntMax)); }

// A clock face as the component element hosts it. Its artwork loads after it is made, so its
// natural size is measured when asked (NaN while it has none yet).
class FaceInfo final : public IComponentInfo {
public:
  explicit FaceInfo(rt::DisplayObjectPtr face) : m_face(std::move(face)) {}
  rt::DisplayObjectPtr disp() override { return m_face; }
  bool isLoaded() const override { return true; }
  double width_org() const override { return extent().x; }
  double height_org() const override { return extent().y; }
  void load() override {}
  void destory() override {
    if (m_face) m_face->removeFromParent();
    m_face.reset();
  }

private:
  rt::Point extent() const {
    if (!m_face) return {NAN, NAN};
    // Measured in the face's own space up to its right and bottom edges, so artwork at x 5 with
    // width 100 counts as 105 wide.
    rt::Rectangle r = m_face->getBounds(m_face.get());
    double w = r.x + r.width, h = r.y + r.height;
    if (!(w > 0) || !(h > 0)) return {NAN, NAN};
    return {w, h};
  }
  rt::DisplayObjectPtr m_face;
};
}  // namespace

VLTimer::VLTimer() = default;
VLTimer::~VLTimer() = default;

VLPage* VLTimer::page() const { return dynamic_cast<VLPage*>(ownerPage()); }

bool VLTimer::isReadingPage() const {
  VLPage* p = page();
  return p && p->activity() && p->activity()->typeCode() == "rd";
}

SetupResult VLTimer::init(const pugi::xml_node& node, VLContainer* owner) {
  SetupResult r = VLComponent::init(node, owner);  // builds the face from "data-icon-type"
  if (!r.ok()) return r;
  clearState();
  m_limit = StrUtil::nteUInt(node.attribute("data-timer-limit").value(), 0);
  m_try_limit = StrUtil::nteUInt(node.attribute("data-retry-limit").value(), 0);
  // Only an exact "n" turns it off; a missing attribute leaves it on.
  m_autoPlay = std::string(node.attribute("autoplay").value()) != "n";
  if (VLPage* p = page(); p && !p->setTimer(this)) return SetupResult::fail("a page holds two clocks");
  return r;
}

void VLTimer::setComponentType(const std::string& type) {
  const std::string t = type == ICON_DIAL ? ICON_DIAL : ICON_BAR;
  if (m_bar) m_bar->removeFromParent();
  if (m_dial) m_dial->removeFromParent();
  m_bar.reset();
  m_dial.reset();
  releaseComponent();
  rt::DisplayObjectPtr face;
  if (t == ICON_DIAL) face = m_dial = rt::make<ZETOTimer_small>();
  else face = m_bar = rt::make<ZETOTimer>();
  m_comp = std::make_shared<FaceInfo>(face);
  addNextBG(face);
  if (loadState() >= LoadState::LOADED) myResizeHandler(false);
  m_componentType = t;
}

void VLTimer::clearState() {
  m_startTime = -1;
  m_curTime = -1;
  m_try_cnt = 1;
  setCounting(false);
  armRetry(false);
}

std::int64_t VLTimer::limitInUnit() const {
  return USE_MILI_SECOND ? static_cast<std::int64_t>(m_limit) * 1000 : static_cast<std::int64_t>(m_limit);
}

// --- faces ------------------------------------------------------------------------------------

// The bar uses only the ratio of elapsed to duration: it takes milliseconds while the limit
// in milliseconds fits its integers, else seconds. The dial's digits and hand read seconds.
void VLTimer::faceInit() {
  if (m_bar) {
    std::int64_t d = limitInUnit();
    m_bar->init(clampInt(d <= kIntMax ? d : static_cast<std::int64_t>(m_limit)));
  }
  if (m_dial) m_dial->init(clampInt(m_limit));
}

void VLTimer::faceCurrent(std::int64_t elapsed) {
  const std::int64_t seconds = USE_MILI_SECOND ? elapsed / 1000 : elapsed;
  // The unit must be chosen by the same test as in faceInit, or the bar's ratio is wrong by a
  // factor of 1000. When counting milliseconds, a limit of 3,000,000 s is 3,000,000,000 ms, too
  // large for an int, so the bar gets both the duration and the elapsed value in seconds.
  if (m_bar) m_bar->current(clampInt(limitInUnit() <= kIntMax ? elapsed : seconds));
  if (m_dial) m_dial->current(clampInt(seconds));
}

void VLTimer::faceGoTimer() {
  if (m_bar) m_bar->go_timer();
  if (m_dial) m_dial->go_timer();
}

void VLTimer::faceGoReset() {
  if (m_bar) m_bar->go_reset();
  if (m_dial) m_dial->go_reset();
}

// --- life cycle -------------------------------------------------------------------------------

bool VLTimer::load() {
  if (!VLComponent::load()) return false;
  faceInit();
  m_startTime = -1;
  m_curTime = -1;
  m_try_cnt = 1;
  armRetry(false);
  // Play does not start a reading page's clock unless the user asks, so its face is set to zero
  // here.
  if (isReadingPage()) faceCurrent(0);
  return true;
}

void VLTimer::playElement(bool userStarted) {
  VLComponent::playElement(userStarted);
  if (playState() != "playing") return;
  // A user's start always counts. Otherwise a reading page stays still, and other pages start a
  // fresh clock only with autoplay but resume one that already has an elapsed value.
  const bool start = userStarted || (!isReadingPage() && ((m_autoPlay && m_curTime < 0) || m_curTime >= 0));
  if (!start) return;
  // Resuming after a pause moves the start back by the time already counted: at clock 50000 with
  // 12000 ms elapsed it becomes 38000, so the next frame goes on from 12000.
  if (m_curTime >= 0 && m_startTime < 0)
    m_startTime = static_cast<std::int64_t>(rt::getTimer()) - m_curTime * (USE_MILI_SECOND ? 1 : 1000);
  setCounting(true);
}

void VLTimer::pauseElement() {
  VLComponent::pauseElement();
  setCounting(false);
  // Dropping the start time keeps the pause out of the count, because playElement rebuilds it from
  // the elapsed value. pauseTimer leaves it, so play after that call alone also counts the gap.
  m_startTime = -1;
}

void VLTimer::pauseTimer() { setCounting(false); }

void VLTimer::setCounting(bool on) {
  m_counting = on;
  if (!on) {
    m_frameConn.disconnect();
    return;
  }
  if (!m_frameConn)
    m_frameConn = addEventListener(rt::Event::ENTER_FRAME, rt::ListenerKey{this, kFrameTag}, [this](rt::Event&) { onFrame(); });
}

void VLTimer::onFrame() {
  VLPage* p = page();
  if (!m_counting || !p || !p->activity() || !p->activity()->canUserInput()) return;
  const std::int64_t now = rt::getTimer();
  // A fresh count takes its start on the first frame that gets past the input check, not at play.
  // A clock reading below the start begins again too, which keeps elapsed from going negative.
  if (m_startTime < 0 || now < m_startTime) m_startTime = now;
  const std::int64_t L = limitInUnit();
  const std::int64_t elapsed = USE_MILI_SECOND ? now - m_startTime : (now - m_startTime) / 1000;
  // When counting seconds, many frames give the same value; leaving here updates the face and
  // sends the event once per change.
  if (elapsed == m_curTime) return;
  m_curTime = elapsed;
  faceCurrent(elapsed);
  if (L == 0) return;
  if (elapsed < L) {
    // The event carries milliseconds in either unit: counting seconds, limit 30 and elapsed 12
    // give 18000.
    const std::int64_t remaining = (L - elapsed) * (USE_MILI_SECOND ? 1 : 1000);
    ActionPlayerEvent e(ActionPlayerEvent::CURRENT_TIME_CHANGE, "", static_cast<double>(remaining));
    dispatchEvent(e);
    return;
  }
  // The page may release the clock while it times out: keep it until the end of the step.
  auto self = shared();
  goto_reset();
  p->timeOut();
  ActionPlayerEvent done(ActionPlayerEvent::COMPLETED_ONE, "", 0);
  dispatchEvent(done);
}

void VLTimer::goto_reset() {
  setCounting(false);
  // A limit of 0 allows endless retries. With a limit of 3 the retry is offered after tries 1 and
  // 2, but not after the third.
  if (m_try_limit == 0 || m_try_cnt < m_try_limit) {
    faceGoReset();
    armRetry(true);
  }
}

void VLTimer::armRetry(bool on) {
  if (!on) {
    m_tapConn.disconnect();
    return;
  }
  if (!m_tapConn)
    m_tapConn = addEventListener(rt::MouseEvent::CLICK, rt::ListenerKey{this, kTapTag}, [this](rt::Event&) { onRetryTap(); });
}

void VLTimer::onRetryTap() {
  if (!m_tapConn) return;
  auto self = shared();
  m_startTime = -1;
  m_curTime = -1;
  const std::uint32_t tries = m_try_cnt;
  armRetry(false);
  faceGoTimer();
  if (VLPage* p = page()) p->retry();  // resets the clock with the page: the try goes back to 1
  m_try_cnt = tries + 1;
}

void VLTimer::initElement() {
  clearState();
  faceGoTimer();
  faceInit();
  faceCurrent(0);
  VLComponent::initElement();
}

void VLTimer::unload() {
  faceGoTimer();
  // This drops both listeners, so an unloaded clock neither counts nor answers a tap.
  clearState();
  VLComponent::unload();
}

void VLTimer::returnMe() {
  clearState();
  // The page's slot is emptied only if it still holds this clock, so another clock registered
  // there is kept.
  if (VLPage* p = page(); p && p->timer() == this) p->setTimer(nullptr);
  m_bar.reset();
  m_dial.reset();
  VLPooled::returnMe();
}

}  // namespace vela
