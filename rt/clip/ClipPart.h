#pragma once
// ClipPart: a named part (a layer by name) of an animation clip, as a child display object of
// the clip. Its visibility and alpha show, hide and fade that layer when the clip draws; it
// takes pointer input where the layer has pixels in the current frame. A part starts at the
// clip's origin; moving it (x, y) moves its layer by as much (for a layer with a parent layer,
// in that parent's space); its scale and rotation are not applied to the layer. The clip draws
// the parts, so a part draws nothing itself.
#include <string>

#include "rt/display/DisplayObject.h"

namespace rt {

class AnimationClip;

class ClipPart : public DisplayObject {
public:
  ClipPart(AnimationClip* clip, std::string layerName);
  ~ClipPart() override;

  const std::string& layerName() const { return m_layer; }
  Rectangle contentBounds(bool withStrokes) const override;
  bool hitContent(const Point& local) const override;

private:
  friend class AnimationClip;
  AnimationClip* m_clip;  // cleared by the clip when it goes
  std::string m_layer;
};

}  // namespace rt
