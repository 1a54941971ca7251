#pragma once
// What a resize box edits: the content that its geometry lays out.
#include "rt/core/EventDispatcher.h"

namespace vela {

class IResizeGeom;
class ResizeBox;

class IResizeContent {
public:
  virtual ~IResizeContent() = default;
  // The object on which the box listens for pointer and focus events (the content itself).
  virtual rt::EventDispatcher* resizeDispatcher() = 0;
  virtual IResizeGeom* igeom() = 0;
  virtual ResizeBox* ibox() = 0;
  virtual void changedGeomMatrix() = 0;
  virtual void resized() = 0;
  virtual void resizeComplete() = 0;
  virtual void applyFocus(bool on) = 0;
  virtual void changedFocus(bool on) = 0;
};

}  // namespace vela
