/*
 * Stateless helpers that shape progress ratios and find the time span covered by a list of
 * actions.
 */
#include "vela/common/action/ActionCommon.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "vela/common/action/Action.h"
#include "vela/common/action/event/ActionEvent.h"

namespace vela {

bool ActionCommon::isHaveCenter(const std::string& t) {
  return t == ACT_FLIP || t == ACT_ROTATE || t == ACT_SCALE || t == ACT_SWING || t == ACT_WADDLE || t == ACT_BEAT;
}

// Both curves keep 0 and 1 fixed, while 0.5 becomes 0.25 or about 0.71.
double ActionCommon::calcRatioBySpeed(double ratio, const std::string& speed) {
  if (speed == SPEED_PAST) return ratio * ratio;
  if (speed == SPEED_SLOW) return std::sqrt(ratio);
  return ratio;
}

// Gives 1 at diff 0, 0 at half a cycle and 1 again after a full one.
double ActionCommon::calcRepeatRatio(double diff, double cycle) {
  return (1 + std::cos(2 * std::numbers::pi * diff / cycle)) / 2;
}

ActionTime ActionCommon::getActionsTime(const std::vector<std::shared_ptr<Action>>& actions) {
  double s = 4294967295.0, e = 0;
  for (const auto& a : actions) {
    const ActionInfo& info = *a->info();
    if (info.trigger() != ActionEvent::TGR_TIME) continue;
    s = std::min<double>(s, info.stime());
    // An endless action extends the span only to its start.
    if (info.duration() < INFINITY_MS) e = std::max<double>(e, info.etime());
    else e = std::max<double>(e, info.stime());
    if (info.returntrigger() == ActionEvent::TGR_TIME)
      e = std::max<double>(e, static_cast<double>(info.return_stime()) + info.returnduration());
  }
  // With no time-triggered action, s still holds the 32-bit maximum and e is 0, so the span
  // becomes 0 to 0.
  if (s > e) s = e;
  return ActionTime(s, e);
}

}  // namespace vela
