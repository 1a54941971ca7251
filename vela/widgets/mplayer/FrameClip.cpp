/*
 * Keeps m_current and the children's visibility in step, finding frames by child name.
 */
#include "vela/widgets/mplayer/FrameClip.h"

namespace vela {

void FrameClip::addFrame(const std::string& label, const rt::DisplayObjectPtr& look) {
  look->setName(label);
  // Visibility is set before m_current, because an empty m_current is what marks the first frame.
  look->setVisible(m_current.empty());
  if (m_current.empty()) m_current = label;
  addChild(look);
}

bool FrameClip::gotoAndStop(const std::string& label) {
  if (!getChildByName(label)) return false;
  for (const auto& c : children()) c->setVisible(c->name() == label);
  m_current = label;
  return true;
}

std::vector<std::string> FrameClip::labels() const {
  std::vector<std::string> r;
  for (const auto& c : children()) r.push_back(c->name());
  return r;
}

}  // namespace vela
