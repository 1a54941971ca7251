#pragma once
// DisplayUtil: recursive unloading of a display subtree when an element or widget is released.
#include <memory>

#include "rt/display/DisplayObject.h"

namespace vela {

// A display container that shows external content it loaded (a page, a picture, a clip).
// unloadAll unloads it instead of walking its children.
class IContentLoader {
public:
  virtual ~IContentLoader() = default;
  // Unloads the content and stops everything it runs (sounds, timers, frames).
  virtual void unloadAndStop() = 0;
  // Unloads the content only.
  virtual void unload() = 0;
};

class DisplayUtil {
public:
  // By kind: a content loader is unloaded and stopped (plainly unloaded when that fails); any
  // other container stops the clips inside it, removes and unloads its children last-first,
  // clears its drawing and stops itself when it is a clip; a bitmap releases its pixels, a
  // shape clears its drawing, a text field empties its text. A null argument does nothing;
  // every error on the way is ignored and the walk always finishes.
  static void unloadAll(rt::DisplayObject* d);
  static void unloadAll(const std::shared_ptr<rt::DisplayObject>& d) { unloadAll(d.get()); }

private:
  static void stopAllClips(rt::DisplayObjectContainer* c);
};

}  // namespace vela
