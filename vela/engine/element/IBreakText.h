#pragma once
// IBreakText: an activity text that plays a media element chunk by chunk. The media element
// asks it first whenever its media ends.
namespace vela {

class IBreakText {
public:
  virtual ~IBreakText() = default;
  // True when a further chunk is shown and the media is played again; false after the last.
  virtual bool breakNext() = 0;
};

}  // namespace vela
