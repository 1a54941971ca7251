#pragma once
// ActionCommon: the shared vocabulary of the action system: sync types, action types, speeds,
// duration kinds, time sentinels, start results, and the small easing and extent helpers.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vela/common/action/utils/ActionTime.h"

namespace vela {

class Action;

class ActionCommon {
public:
  static constexpr const char* SYNC_PLAYER = "player";
  static constexpr const char* SYNC_TIME = "time";

  static constexpr const char* SPEED_PAST = "fast";
  static constexpr const char* SPEED_SLOW = "slow";
  static constexpr const char* SPEED_NORMAL = "normal";

  static constexpr std::uint32_t DURATION_TIME = 0;
  static constexpr std::uint32_t DURATION_REPEAT = 1;
  static constexpr std::uint32_t DURATION_INFINITY = 2;
  static constexpr std::uint32_t DURATION_MOMENT = 3;

  static constexpr std::int32_t TIME_BEFORE_START = -1;
  static constexpr std::int32_t TIME_AFTER_END = -100;
  // The endless duration (ms); INFINITY itself is a macro of the C library.
  static constexpr std::uint32_t INFINITY_MS = 2000000000;

  static constexpr int ACTION_NONE = 0;
  static constexpr int ACTION_STARTED = 1;
  static constexpr int ACTION_RETURNED = 2;

  static constexpr const char* ACT_BLINK = "blink";
  static constexpr const char* ACT_DRAG = "drag";
  static constexpr const char* ACT_FADE = "fade";
  static constexpr const char* ACT_FLIP = "flip";
  static constexpr const char* ACT_FLOAT = "float";
  static constexpr const char* ACT_JUMP = "jump";
  static constexpr const char* ACT_MOVE = "move";
  static constexpr const char* ACT_ROTATE = "rotate";
  static constexpr const char* ACT_SCALE = "scale";
  static constexpr const char* ACT_BEAT = "beat";
  static constexpr const char* ACT_SHEAR = "shear";
  static constexpr const char* ACT_SWING = "swing";
  static constexpr const char* ACT_WADDLE = "waddle";
  static constexpr const char* ACT_PLAY = "play";
  static constexpr const char* ACT_PAUSE = "pause";
  static constexpr const char* ACT_NEXTPAGE = "nextpage";
  static constexpr const char* ACT_PREVPAGE = "prevpage";
  static constexpr const char* ACT_LINK = "link";
  static constexpr const char* ACT_WAIT = "wait";
  static constexpr const char* ACT_PUZZLE = "puzzle";
  static constexpr const char* ACT_TOGGLE = "toggle";
  static constexpr const char* ACT_HELPER = "helper";
  static constexpr const char* ACT_COMPLETE = "complete";

  // The kinds that turn or scale about "centerX"/"centerY".
  static bool isHaveCenter(const std::string& type);
  // "fast": ratio squared, "slow": its square root, anything else: unchanged.
  static double calcRatioBySpeed(double ratio, const std::string& speed);
  // (1 + cos(2 pi diff / cycle)) / 2.
  static double calcRepeatRatio(double diff, double cycle);
  // The extent in page time of the actions started by "time".
  static ActionTime getActionsTime(const std::vector<std::shared_ptr<Action>>& actions);
};

}  // namespace vela
