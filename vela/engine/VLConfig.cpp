/*
 * Creates the shared text format on demand and resets per-book settings.
 */
#include "vela/engine/VLConfig.h"

namespace vela {

const std::shared_ptr<RichTextFormat>& VLConfig::defaultFormat() {
  if (!s_defaultFormat) s_defaultFormat = std::make_shared<RichTextFormat>();
  return s_defaultFormat;
}

// These values repeat the header's initializers by hand; change both together.
void VLConfig::unload() {
  recorderModelType = -1;
  recorderTimeOver = -1;
  recorderThreshold = -1;
  recorderCntOfSuccess = -1;
  userPlayCnt = -1;
  questionPlayCnt = -1;
  recorderTopPoint = -1;
  recorderMiddlePoint = -1;
  characterType = 0;
  // An empty optional means not set, which differs from a stored false.
  recorderSuccess.reset();
  recorderViewGraph.reset();
  typeOfPosByMouse = -1;
  scriptRepeatCnt = 0;
  scriptLanguage = SCRIPT_ENG;
  bPlayEndFlip = false;
  bViewCorrectAnswer = false;
}

}  // namespace vela
