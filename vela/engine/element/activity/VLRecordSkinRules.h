#pragma once
// VLRecordSkinRules: what every recorder skin shares: the enabled test (on the stage, with its
// element, the shared recorder loaded and claimed by that element) and the action triggers of
// the element's states.
#include <string>

#include "vela/common/util/StrUtil.h"

namespace rt {
class DisplayObject;
class Event;
}  // namespace rt

namespace vela {

class IRecorderComp;
class VLRecord;

class VLRecordSkinRules {
public:
  static bool enabled(const rt::DisplayObject& skin, const VLRecord* element);
  // The trigger of a state ("" for none) and the one that follows it on each action ("" none).
  static const char* trigger(const std::string& state);
  static const char* followUp(const char* trigger);
  // Offers the state's trigger (and its follow-up) to each of the element's actions in turn.
  static void fireState(VLRecord& element, const std::string& state);
  // A try started from a skin: nothing unless the skin is enabled and the element's page
  // accepts input now; then the element's playback stops, the skin shows "recordInit" with its
  // triggers and the element starts recording. True when the try was asked for.
  // Whether a try may start now: the skin is enabled and the page takes input.
  static bool canStart(const rt::DisplayObject& disp, VLRecord* element);
  static bool startRecordUI(IRecorderComp& skin, const rt::DisplayObject& disp, VLRecord* element, rt::Event* e);
  // The state a skin shows again when its element starts playing on the stage: a finished
  // recording is a held one.
  static std::string shownAgain(const std::string& state);
};

// The learner's and the reference curves a graph skin keeps to draw, while it shows a graph.
struct VLRecordCurves {
  bool view = true;
  Json learner, reference;
  // Keeps both curves when the graph is shown (else drops them); true when it is.
  bool set(const Json& l, const Json& r) {
    if (!view) {
      drop();
      return false;
    }
    learner = l;
    reference = r;
    return true;
  }
  void drop() {
    learner = nullptr;
    reference = nullptr;
  }
};

}  // namespace vela
