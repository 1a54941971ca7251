#pragma once
// The motion kinds: actions that animate their target's pose. The timed kinds (rotate, fade,
// flip, scale, shear, move) run once over a duration and can return; the repeat kinds (blink,
// jump, beat, waddle) repeat a cycle. Each turns the life cycle's SyncTime into one animation
// record per tick and relies on the target holding its last pose on ticks without one.
#include <memory>
#include <string>

#include "rt/core/Geom.h"
#include "vela/common/action/Action.h"
#include "vela/common/action/utils/AniData.h"
#include "vela/common/action/utils/SyncTime.h"

namespace vela {

// Installs the ten motion kinds with the action factory.
void registerMotionKinds();

// Shared by the timed kinds: the eased ratio of the run and the pivot.
class TimedMotionAction : public Action {
public:
  TimedMotionAction(IActionTarget* target, std::unique_ptr<ActionInfo> info, bool pivot);

protected:
  // 1 once finished, 0 once returned or at diff 0, else diff / duration eased by "speed".
  double ratio(const SyncTime& r) const;
  rt::Point pivot() const;
  // Queues a record stamped as the timed kinds stamp theirs.
  void push(std::uint32_t kind, const AniData::Value& value, bool withPivot, bool flag = false);
};


class RotateAction : public TimedMotionAction {
public:
  RotateAction(IActionTarget* target, std::unique_ptr<ActionInfo> info);
  SyncTime sync(std::uint32_t t, std::uint32_t s) override;
};

class FadeAction : public TimedMotionAction {
public:
  static constexpr const char* FADE_IN = "fade-in";
  static constexpr const char* FADE_OUT = "fade-out";
  FadeAction(IActionTarget* target, std::unique_ptr<ActionInfo> info);
  SyncTime sync(std::uint32_t t, std::uint32_t s) override;

protected:
  bool start(const std::string& name, std::uint32_t t, std::uint32_t s) override;
  void gotoBegin(bool clearing) override;
  void setState(std::uint32_t state) override;

private:
  bool fadesIn() const;
  std::uint32_t recordKind() const;
  double m_startAlpha = 0;
};

class FlipAction : public TimedMotionAction {
public:
  static constexpr const char* FLIP_HORIZONTAL = "horizontal";
  static constexpr const char* FLIP_VERTICAL = "vertical";
  FlipAction(IActionTarget* target, std::unique_ptr<ActionInfo> info);
  SyncTime sync(std::uint32_t t, std::uint32_t s) override;
};

class ScaleAction : public TimedMotionAction {
public:
  ScaleAction(IActionTarget* target, std::unique_ptr<ActionInfo> info);
  SyncTime sync(std::uint32_t t, std::uint32_t s) override;

protected:
  bool start(const std::string& name, std::uint32_t t, std::uint32_t s) override;

private:
  rt::Point m_startScale{1, 1};
};

class ShearAction : public TimedMotionAction {
public:
  ShearAction(IActionTarget* target, std::unique_ptr<ActionInfo> info);
  SyncTime sync(std::uint32_t t, std::uint32_t s) override;

protected:
  bool start(const std::string& name, std::uint32_t t, std::uint32_t s) override;

private:
  rt::Point m_startSkew;
};

class MoveAction : public TimedMotionAction {
public:
  static constexpr const char* FORM_LINE = "line";
  static constexpr const char* FORM_PATH = "path";
  static constexpr const char* FORM_MOMENT = "moment";
  MoveAction(IActionTarget* target, std::unique_ptr<ActionInfo> info);
  SyncTime sync(std::uint32_t t, std::uint32_t s) override;
};

// Shared by the repeat kinds: records stamped with the page time of the tick.
class RepeatMotionAction : public Action {
public:
  RepeatMotionAction(IActionTarget* target, std::unique_ptr<ActionInfo> info, bool pivot);

protected:
  // The run's phase in [0, 1) of the cycle (0 with no cycle time).
  double phase(const SyncTime& r) const;
  void push(std::uint32_t kind, const AniData::Value& value, bool withPivot);
};

class BlinkAction : public RepeatMotionAction {
public:
  BlinkAction(IActionTarget* target, std::unique_ptr<ActionInfo> info);
  SyncTime sync(std::uint32_t t, std::uint32_t s) override;
};

class JumpAction : public RepeatMotionAction {
public:
  JumpAction(IActionTarget* target, std::unique_ptr<ActionInfo> info);
  SyncTime sync(std::uint32_t t, std::uint32_t s) override;
};

class BeatAction : public RepeatMotionAction {
public:
  BeatAction(IActionTarget* target, std::unique_ptr<ActionInfo> info);
  SyncTime sync(std::uint32_t t, std::uint32_t s) override;
};

class WaddleAction : public RepeatMotionAction {
public:
  WaddleAction(IActionTarget* target, std::unique_ptr<ActionInfo> info);
  SyncTime sync(std::uint32_t t, std::uint32_t s) override;
  // Recomputes the phase that puts the swing at 0 degrees at the start of each cycle; a range
  // that does not hold 0 starts at its end nearest to 0.
  void setAngleMiddle();

private:
  double m_middle = 0;
};

}  // namespace vela
