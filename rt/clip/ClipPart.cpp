/*
 * Answers bounds and hit queries by passing the layer name to the clip.
 */
#include "rt/clip/ClipPart.h"

#include "rt/clip/AnimationClip.h"

namespace rt {

ClipPart::ClipPart(AnimationClip* clip, std::string layerName) : m_clip(clip), m_layer(std::move(layerName)) {
  setName(m_layer);
}

ClipPart::~ClipPart() = default;

Rectangle ClipPart::contentBounds(bool) const { return m_clip ? m_clip->partLocalBounds(m_layer) : Rectangle(); }

// The null test comes first, so a part that outlives its clip is never hit.
bool ClipPart::hitContent(const Point& local) const { return m_clip && m_clip->partLocalHit(m_layer, local); }

}  // namespace rt
