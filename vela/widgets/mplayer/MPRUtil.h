#pragma once
// MPRUtil: helpers shared by the player controls: emptying a display tree before it is
// dropped, stopping pointer events, and whether the device has a hover pointer.
#include <functional>
#include <memory>

#include "rt/core/Event.h"
#include "rt/display/DisplayObject.h"

namespace vela {

class MPRUtil {
public:
  // Empties o's subtree: clips stopped, children removed last to first (each emptied the same
  // way), drawings cleared, bitmaps disposed, texts emptied. o itself stays in its parent.
  static void unloadDisplayObj(rt::DisplayObject* o);
  // Default action prevented and propagation stopped at once.
  static void stopEvent(rt::Event& e);
  // Whether the device has a pointer that hovers (a mouse); true when no device is known.
  static bool hoverPointer();
  // Puts o at identity (position, scale, rotation) as a part taken from the skin.
  static void resetTransform(rt::DisplayObject* o);
  // A named descendant by a dotted path ("a.b"), or null.
  static rt::DisplayObjectPtr part(const rt::DisplayObject* from, const std::string& path);
  // Takes a named part out of its parent, with an identity transform; null when missing.
  static rt::DisplayObjectPtr takePart(const rt::DisplayObject* from, const std::string& path);
  // Pointer moves and the release anywhere on the screen, ahead of every other handler (a
  // drag in progress): taken in the capture phase, and at the stage itself when the pointer
  // is over no object. `on` false removes what `owner` registered.
  static void screenPointer(rt::EventDispatcher& stage, const void* owner, const std::function<void(rt::Event&)>& move,
                            const std::function<void(rt::Event&)>& up, bool on);
  // A drag's hold on the screen's pointer: lets go of the stage kept in `held`, then, when `on`
  // and owner is on a stage, takes that stage's pointer (screenPointer) and keeps it in `held`.
  static void holdScreenPointer(rt::DisplayObject& owner, std::weak_ptr<rt::EventDispatcher>& held, bool on,
                                const std::function<void(rt::Event&)>& move, const std::function<void(rt::Event&)>& up);
  // Attaches child on top of parent when it is not already a child there.
  static void attach(rt::DisplayObjectContainer* parent, const rt::DisplayObjectPtr& child);
  static void detach(const rt::DisplayObjectPtr& child);
};

}  // namespace vela
