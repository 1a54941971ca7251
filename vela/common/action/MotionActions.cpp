/*
 * Builds pose records for ten motion kinds out of the life cycle's SyncTime. Constructors write
 * their defaults back into the ActionInfo, so later ticks read settled values. A tick runs
 * Action::sync first, gives up on a negative diff, then computes one value and hands it to the
 * target through push. Timed kinds move from a start value to an end value by ratio, except that a
 * path move follows its own point times; repeat kinds feed phase into a sine or cosine. Scale and
 * shear must pass through start first, because that is where they capture the pose they leave
 * from.
 */
#include "vela/common/action/MotionActions.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "vela/common/action/ActionCommon.h"
#include "vela/common/action/ActionPageManager.h"
#include "vela/common/action/IActionTarget.h"
#include "vela/common/action/event/ActionEvent.h"
#include "vela/common/draw/PathGroup.h"
#include "vela/engine/LoadState.h"

namespace vela {

using AC = ActionCommon;
using LS = LoadState;
using AI = ActionInfo;

namespace {

// Fills the pivot keys before the kind reads its own.
std::unique_ptr<ActionInfo> withPivot(IActionTarget* target, std::unique_ptr<ActionInfo> info, bool pivot) {
  // Runs while the base class is being initialised, so the pivot is in place before a derived
  // constructor body executes. A null info is passed on untouched.
  if (info && pivot) Action::initCenterPt(target, *info);
  return info;
}
}  // namespace

void registerMotionKinds() {
  Action::registerKindOf<RotateAction>(AC::ACT_ROTATE);
  Action::registerKindOf<FadeAction>(AC::ACT_FADE);
  Action::registerKindOf<FlipAction>(AC::ACT_FLIP);
  Action::registerKindOf<ScaleAction>(AC::ACT_SCALE);
  Action::registerKindOf<ShearAction>(AC::ACT_SHEAR);
  Action::registerKindOf<MoveAction>(AC::ACT_MOVE);
  Action::registerKindOf<BlinkAction>(AC::ACT_BLINK);
  Action::registerKindOf<JumpAction>(AC::ACT_JUMP);
  Action::registerKindOf<BeatAction>(AC::ACT_BEAT);
  Action::registerKindOf<WaddleAction>(AC::ACT_WADDLE);
}

// --- timed kinds

TimedMotionAction::TimedMotionAction(IActionTarget* target, std::unique_ptr<ActionInfo> info, bool pivot)
    : Action(target, withPivot(target, std::move(info), pivot)) {}

// The state is tested before the times, so a finished or returned run lands exactly on its end
// pose whatever diff says. Diff 0 is tested before the duration: a run of zero length still shows
// its start pose first, then jumps to 1 without a division by zero. Diff 250 of 1000 gives x =
// 0.25 before easing, and the clamp holds an overrun at 1.
double TimedMotionAction::ratio(const SyncTime& r) const {
  if (state() == LS::FINISH) return 1;
  if (state() == LS::RETURNFINISH || r.diff == 0) return 0;
  if (r.duration <= 0) return 1;
  double x = std::clamp(static_cast<double>(r.diff) / r.duration, 0.0, 1.0);
  return AC::calcRatioBySpeed(x, info()->speed());
}

rt::Point TimedMotionAction::pivot() const { return {info()->centerX(), info()->centerY()}; }

// Stamps the record with currentPoseTime, where the repeat kinds use syncTime. The axis stays
// empty for values that do not depend on a pivot.
void TimedMotionAction::push(std::uint32_t kind, const AniData::Value& value, bool withAxis, bool flag) {
  std::optional<rt::Point> axis;
  if (withAxis) axis = pivot();
  target()->aniPush(AniData::getInstance(kind, value, axis, startTime(), currentPoseTime(), m_playerTime), flag);
}

RotateAction::RotateAction(IActionTarget* target, std::unique_ptr<ActionInfo> in)
    : TimedMotionAction(target, std::move(in), true) {
  info()->setProperty(AI::ANGLE, info()->getInt(AI::ANGLE, 360));
}

SyncTime RotateAction::sync(std::uint32_t t, std::uint32_t s) {
  SyncTime r = Action::sync(t, s);
  if (r.diff < 0) return r;
  // The angle is a total turn from 0, not a step: 90 degrees at ratio 0.5 gives 45, and a returned
  // run gives 0.
  push(AniData::ROTATE, info()->angle() * ratio(r), true);
  return r;
}

FadeAction::FadeAction(IActionTarget* target, std::unique_ptr<ActionInfo> in)
    : TimedMotionAction(target, std::move(in), false) {
  info()->setProperty(AI::DIRECTION, info()->getText(AI::DIRECTION, FADE_IN));
  m_startAlpha = fadesIn() ? 0 : 1;
}

// Any direction other than FADE_IN counts as a fade out.
bool FadeAction::fadesIn() const { return info()->direction() == FADE_IN; }

// The background is tested first, so it wins when both restrictions are set. The constructor does
// not store the kind; it is worked out anew for each record.
std::uint32_t FadeAction::recordKind() const {
  if (info()->isOnlyBG()) return AniData::ALPHA_BG;
  if (info()->isOnlyIcon()) return AniData::ALPHA_ICON;
  return AniData::ALPHA;
}

// A fade leaves from full 0 or 1, not from the target's present alpha as scale and shear do with
// their poses. A refused start changes nothing here.
bool FadeAction::start(const std::string& name, std::uint32_t t, std::uint32_t s) {
  if (!Action::start(name, t, s)) return false;
  m_startAlpha = fadesIn() ? 0 : 1;
  return true;
}

void FadeAction::gotoBegin(bool clearing) {
  Action::gotoBegin(clearing);
  m_startAlpha = fadesIn() ? 0 : 1;
  // Shows the first pose at once, for example alpha 0 for a fade in, with zero time stamps. When
  // clearing, no record is queued.
  if (!clearing && target())
    target()->aniPush(AniData::getInstance(recordKind(), m_startAlpha, std::nullopt, 0, 0, 0));
}

void FadeAction::setState(std::uint32_t st) {
  Action::setState(st);
  // Replaces the alpha last reported by sync with -1, which is neither end of a fade nor a value
  // between them.
  if ((st == LS::INITED || st == LS::RETURNFINISH) && target())
    target()->setLastFadeAlpha(-1, info()->isOnlyBG(), info()->isOnlyIcon());
}

SyncTime FadeAction::sync(std::uint32_t t, std::uint32_t s) {
  SyncTime r = Action::sync(t, s);
  if (r.diff < 0) return r;
  const double k = ratio(r);
  const double end = fadesIn() ? 1 : 0;
  // A fade out at k = 0.25 gives 1 + (0 - 1) * 0.25 = 0.75.
  const double a = m_startAlpha + (end - m_startAlpha) * k;
  // The flag is set only for a fade in that has not progressed yet; a fade out that reaches alpha
  // 0 does not set it.
  push(recordKind(), a, false, k == 0 && fadesIn());
  target()->setLastFadeAlpha(a, info()->isOnlyBG(), info()->isOnlyIcon());
  return r;
}

FlipAction::FlipAction(IActionTarget* target, std::unique_ptr<ActionInfo> in)
    : TimedMotionAction(target, std::move(in), true) {
  info()->setProperty(AI::DIRECTION, info()->getText(AI::DIRECTION, FLIP_HORIZONTAL));
}

SyncTime FlipAction::sync(std::uint32_t t, std::uint32_t s) {
  SyncTime r = Action::sync(t, s);
  if (r.diff < 0) return r;
  // The factor runs from 1 through 0 to -1, so the element narrows to a line at ratio 0.5 and then
  // opens mirrored. The other axis stays at 1, and any direction but vertical flips horizontally.
  const double f = 1 - 2 * ratio(r);
  push(AniData::SCALE_RATIO, info()->direction() == FLIP_VERTICAL ? rt::Point{1, f} : rt::Point{f, 1}, true);
  return r;
}

ScaleAction::ScaleAction(IActionTarget* target, std::unique_ptr<ActionInfo> in)
    : TimedMotionAction(target, std::move(in), true) {
  // Percentages: the default 200 doubles the size once sync has divided by 100.
  info()->setProperty(AI::SCALEX, info()->getInt(AI::SCALEX, 200));
  info()->setProperty(AI::SCALEY, info()->getInt(AI::SCALEY, 200));
}

bool ScaleAction::start(const std::string& name, std::uint32_t t, std::uint32_t s) {
  if (!Action::start(name, t, s)) return false;
  // Captured only after the base accepts the start, so a refused start keeps the earlier value.
  // Ratio 0 leads back to this scale, which need not be 1.
  if (target()) m_startScale = target()->currentScale();
  return true;
}

SyncTime ScaleAction::sync(std::uint32_t t, std::uint32_t s) {
  SyncTime r = Action::sync(t, s);
  if (r.diff < 0) return r;
  const double k = ratio(r);
  const double ex = info()->scaleX() / 100, ey = info()->scaleY() / 100;
  // From 1 to 2 at k = 0.5 gives 1.5 on that axis.
  push(AniData::SCALE, rt::Point{m_startScale.x + (ex - m_startScale.x) * k, m_startScale.y + (ey - m_startScale.y) * k},
       true);
  return r;
}

ShearAction::ShearAction(IActionTarget* target, std::unique_ptr<ActionInfo> in)
    : TimedMotionAction(target, std::move(in), false) {
  // With no skew given the goal is 0, so an element that is already skewed straightens out.
  info()->setProperty(AI::SKEWX, info()->getInt(AI::SKEWX, 0));
  info()->setProperty(AI::SKEWY, info()->getInt(AI::SKEWY, 0));
}

bool ShearAction::start(const std::string& name, std::uint32_t t, std::uint32_t s) {
  if (!Action::start(name, t, s)) return false;
  // As with scale, the run leaves from the skew found here, and a return leads back to it.
  if (target()) m_startSkew = target()->currentSkew();
  return true;
}

SyncTime ShearAction::sync(std::uint32_t t, std::uint32_t s) {
  SyncTime r = Action::sync(t, s);
  if (r.diff < 0) return r;
  const double k = ratio(r);
  const double ex = info()->skewX(), ey = info()->skewY();
  push(AniData::SKEW, rt::Point{m_startSkew.x + (ex - m_startSkew.x) * k, m_startSkew.y + (ey - m_startSkew.y) * k},
       false);
  return r;
}

MoveAction::MoveAction(IActionTarget* target, std::unique_ptr<ActionInfo> in)
    : TimedMotionAction(target, std::move(in), false) {
  std::string form = info()->form();
  // Unknown forms fall back to a line. The result is written back because sync compares against
  // the stored form.
  if (form != FORM_PATH && form != FORM_MOMENT) form = FORM_LINE;
  info()->setProperty(AI::FORM, form);
  auto path = PathGroup::parseStr(info()->getText(AI::PATHDATA), true);
  const std::size_t n = path->segments().size();
  // A path needs at least two points to run between; the other forms need exactly one. Data that
  // does not fit is unloaded, and sync sends no move for a path without segments.
  if (form == FORM_PATH ? n < 2 : n != 1) path->unload();
  info()->setPath(std::move(path));
}

SyncTime MoveAction::sync(std::uint32_t t, std::uint32_t s) {
  SyncTime r = Action::sync(t, s);
  if (r.diff < 0 || !info()->path()) return r;
  const auto& pts = info()->path()->segments();
  const std::string form = info()->form();
  // A moment move still goes through the life cycle in Action::sync but queues no offset.
  if (pts.empty() || form == FORM_MOMENT) return r;
  rt::Point offset;
  if (form == FORM_LINE) {
    const double k = ratio(r);
    // The single point is the full offset to travel: (100, 40) at k = 0.25 gives (25, 10).
    offset = {pts[0].x * k, pts[0].y * k};
  } else {
    const PathSegment& last = pts.back();
    if (r.duration == 0) {
      // With no duration there is nothing to interpolate, so the state picks an end: the last
      // point up to and including FINISH, the first point for later states.
      offset = state() <= LS::FINISH ? rt::Point(last) : rt::Point(pts.front());
    } else {
      // Scales the run onto the path's own times: diff 500 of 1000 with a last time of 4000 gives
      // tau 2000. This branch does not use ratio, so "speed" has no effect on it.
      const double tau = static_cast<double>(r.diff) * last.time() / r.duration;
      // Stands when no interval below holds tau, as at the very end of the path.
      offset = last;
      for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
        // Half-open intervals give a shared time to the later one. Two points with equal times
        // form an empty interval, so the division below cannot be by zero.
        if (pts[i].time() <= tau && tau < pts[i + 1].time()) {
          const double u = (tau - pts[i].time()) / (pts[i + 1].time() - pts[i].time());
          offset = PathSegment::getPoint(pts[i + 1], pts[i], u);
          break;
        }
      }
    }
  }
  // Announces a drag while the element is under way, but not on the tick that shows a final pose.
  if (state() != LS::FINISH && state() != LS::RETURNFINISH && pageManager())
    pageManager()->transMouseEvent(target()->actionEventTarget(), ActionEvent::TGR_DRAG);
  push(AniData::MOVE, offset, false);
  return r;
}

// --- repeat kinds

RepeatMotionAction::RepeatMotionAction(IActionTarget* target, std::unique_ptr<ActionInfo> info, bool pivot)
    : Action(target, withPivot(target, std::move(info), pivot)) {}

double RepeatMotionAction::phase(const SyncTime& r) const {
  const double c = info()->cycletime();
  if (c <= 0) return 0;
  // The remainder is taken before dividing, so diff 2500 with a cycle of 1000 gives 0.5. Callers
  // turn away a negative diff first, since fmod would keep its sign.
  return std::fmod(static_cast<double>(r.diff), c) / c;
}

void RepeatMotionAction::push(std::uint32_t kind, const AniData::Value& value, bool withAxis) {
  std::optional<rt::Point> axis;
  if (withAxis) axis = rt::Point{info()->centerX(), info()->centerY()};
  target()->aniPush(AniData::getInstance(kind, value, axis, startTime(), syncTime(), m_playerTime));
}

BlinkAction::BlinkAction(IActionTarget* target, std::unique_ptr<ActionInfo> in)
    : RepeatMotionAction(target, std::move(in), false) {}

SyncTime BlinkAction::sync(std::uint32_t t, std::uint32_t s) {
  SyncTime r = Action::sync(t, s);
  if (r.diff < 0) return r;
  const std::uint32_t kind = info()->isOnlyBG()     ? AniData::ALPHA_BG_ROUTE
                             : info()->isOnlyIcon() ? AniData::ALPHA_ICON_ROUTE
                                                    : AniData::ALPHA_ROUTE;
  // Alpha is 1 at phase 0, 0 at half a cycle and 1 again at the end, so cycles join without a
  // jump.
  push(kind, (1 + std::cos(2 * std::numbers::pi * phase(r))) / 2, false);
  return r;
}

JumpAction::JumpAction(IActionTarget* target, std::unique_ptr<ActionInfo> in)
    : RepeatMotionAction(target, std::move(in), false) {
  info()->setProperty(AI::ANGLE, info()->getInt(AI::ANGLE, 0));
  info()->setProperty(AI::DISTANCE, info()->getInt(AI::DISTANCE, 200));
}

SyncTime JumpAction::sync(std::uint32_t t, std::uint32_t s) {
  SyncTime r = Action::sync(t, s);
  if (r.diff < 0) return r;
  const double theta = info()->angle() * std::numbers::pi / 180;
  const double f = (1 + std::cos(2 * std::numbers::pi * phase(r))) / 2;
  // The height is 0 at the cycle's ends and -distance halfway. With angle 0 and distance 200 the
  // peak offset is (0, -200); with angle 90 it is (-200, 0).
  const double h = -info()->distance() * (1 - f);
  push(AniData::MOVE_ROUTE, rt::Point{std::sin(theta) * h, std::cos(theta) * h}, false);
  return r;
}

BeatAction::BeatAction(IActionTarget* target, std::unique_ptr<ActionInfo> in)
    : RepeatMotionAction(target, std::move(in), true) {
  info()->setProperty(AI::DISTANCE, info()->getInt(AI::DISTANCE, 125));
}

SyncTime BeatAction::sync(std::uint32_t t, std::uint32_t s) {
  SyncTime r = Action::sync(t, s);
  if (r.diff < 0) return r;
  // Distance 125 swings the scale to 1.25 at a quarter cycle and 0.75 at three quarters, passing 1
  // in between.
  const double b = 1 + (info()->distance() / 100.0 - 1) * std::sin(2 * std::numbers::pi * phase(r));
  push(AniData::SCALE_RATIO, rt::Point{b, b}, true);
  return r;
}

WaddleAction::WaddleAction(IActionTarget* target, std::unique_ptr<ActionInfo> in)
    : RepeatMotionAction(target, std::move(in), true) {
  info()->setProperty(AI::ANGLES, info()->getInt(AI::ANGLES, -30));
  info()->setProperty(AI::ANGLEE, info()->getInt(AI::ANGLEE, 30));
  // Must follow the two defaults above, because it reads both angles. Changing either angle later
  // calls for another call.
  setAngleMiddle();
}

void WaddleAction::setAngleMiddle() {
  const double a = info()->angleS(), b = info()->angleE();
  // An empty or reversed range would break the division below, and sync draws nothing for it. A
  // range symmetric about 0 needs no shift.
  if (a >= b || a == -b) {
    m_middle = 0;
    return;
  }
  // Outside [-1, 1] the range does not hold 0: the swing starts at its nearer end.
  m_middle = std::asin(std::clamp(-(b + a) / (b - a), -1.0, 1.0));
}

SyncTime WaddleAction::sync(std::uint32_t t, std::uint32_t s) {
  SyncTime r = Action::sync(t, s);
  if (r.diff < 0) return r;
  const double a = info()->angleS(), b = info()->angleE();
  if (a >= b) return r;
  const double phi = 2 * std::numbers::pi * phase(r) + m_middle;
  // The sine is centred on the middle of the range and scaled to half its width. For -10 to 30,
  // setAngleMiddle takes asin(-0.5), so phase 0 gives 40 * -0.5 / 2 + 10 = 0.
  push(AniData::ROTATE_ROUTE, (b - a) * std::sin(phi) / 2 + (b + a) / 2, true);
  return r;
}

}  // namespace vela
