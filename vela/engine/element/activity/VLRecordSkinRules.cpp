/*
 * Turns a recorder element's states into action triggers and decides when a skin may begin a try.
 * A state passes through trigger and then followUp, and fireState hands both results to the
 * element's actions. A try begun from a skin must pass canStart, which builds on enabled, before
 * startRecordUI touches the sound, the skin or the recorder. Nothing is stored here: the answers
 * come from the arguments and the shared recorder.
 */
#include "vela/engine/element/activity/VLRecordSkinRules.h"

#include <cstring>

#include "vela/common/action/Action.h"
#include "vela/common/action/event/ActionEvent.h"
#include "vela/engine/activity/VLActivity.h"
#include "vela/engine/element/activity/VLRecord.h"
#include "vela/engine/element/base/VLPage.h"
#include "vela/engine/loader/VLRecorderLoader.h"

namespace vela {

bool VLRecordSkinRules::enabled(const rt::DisplayObject& skin, const VLRecord* element) {
  return skin.stage() && element && VLRecorderLoader::recorder() && element->ownsRecorder();
}

const char* VLRecordSkinRules::trigger(const std::string& s) {
  if (s == VLRecord::STATE_READY) return ActionEvent::TGR_RECORD_READY;
  if (s == VLRecord::STATE_RECORD_INIT) return ActionEvent::TGR_RECORDING;
  if (s == VLRecord::STATE_RECORDED) return ActionEvent::TGR_RECORD_SUCCESS;
  if (s == VLRecord::STATE_RECORD_ERROR) return ActionEvent::TGR_RECORD_ERROR;
  if (s == VLRecord::STATE_TRY_AGAIN || s == VLRecord::STATE_PAUSED) return ActionEvent::TGR_RECORD_STOP;
  if (s == VLRecord::STATE_PLAYING) return ActionEvent::TGR_RECORD_START;
  return "";
}

const char* VLRecordSkinRules::followUp(const char* t) {
  // Example: STATE_RECORDED gives TGR_RECORD_SUCCESS and then TGR_RECORD_STOP, while STATE_PAUSED
  // gives TGR_RECORD_STOP alone, because stop has no follow-up.
  if (!std::strcmp(t, ActionEvent::TGR_RECORD_ERROR) || !std::strcmp(t, ActionEvent::TGR_RECORD_SUCCESS))
    return ActionEvent::TGR_RECORD_STOP;
  if (!std::strcmp(t, ActionEvent::TGR_RECORDING)) return ActionEvent::TGR_RECORD_START;
  return "";
}

void VLRecordSkinRules::fireState(VLRecord& element, const std::string& state) {
  const char* t = trigger(state);
  if (!*t) return;
  const char* next = followUp(t);
  // A copy: an action may change the element's list while it runs.
  const auto list = element.actions();
  for (const auto& a : list) {
    a->mouseEventHandler(t);
    if (*next) a->mouseEventHandler(next);
  }
}

bool VLRecordSkinRules::canStart(const rt::DisplayObject& disp, VLRecord* element) {
  if (!element || !enabled(disp, element)) return false;
  auto* page = dynamic_cast<VLPage*>(element->ownerPage());
  return page && page->activity() && page->activity()->canUserInput();
}

bool VLRecordSkinRules::startRecordUI(IRecorderComp& skin, const rt::DisplayObject& disp, VLRecord* element,
                                      rt::Event* e) {
  if (!canStart(disp, element)) return false;
  // The skin shows its recording state before startRecord runs, since startRecord may set another
  // state itself, such as ready when input is refused, and that later state has to win.
  element->stopAndClearSound();
  skin.setState(VLRecord::STATE_RECORD_INIT, "", true);
  element->startRecord(e);
  return true;
}

std::string VLRecordSkinRules::shownAgain(const std::string& state) {
  return state == VLRecord::STATE_RECORDED ? VLRecord::STATE_PAUSED : state;
}

}  // namespace vela
