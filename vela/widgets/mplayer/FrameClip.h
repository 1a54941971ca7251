#pragma once
// FrameClip: a drawn clip of labelled frames (each frame one named child), of which one shows
// at a time; the player skin's label clips (speed and language) are made of it.
#include <string>
#include <vector>

#include "rt/display/Sprite.h"

namespace vela {

class FrameClip : public rt::Sprite {
public:
  // Adds a frame under its label; the first frame added shows.
  void addFrame(const std::string& label, const rt::DisplayObjectPtr& look);
  // Shows the frame of that label; an unknown label changes nothing and returns false.
  bool gotoAndStop(const std::string& label);
  const std::string& currentLabel() const { return m_current; }
  std::vector<std::string> labels() const;

private:
  std::string m_current;
};

}  // namespace vela
