#pragma once
// MediaControls: what the media player asks of its control group (the overlay with the
// control bar, centre buttons and script strip). The controls register a maker with
// MediaPlayer::setControlsMaker; without one a player shows no controls.
#include <memory>

#include "rt/display/Sprite.h"
#include "vela/common/player/PopupPoint.h"

namespace vela {

class MediaControls : public rt::Sprite {
public:
  // Rebuilds from the player's settings.
  virtual void playerChangedConfig() = 0;
  virtual void addPopupPoint(const PopupPointList& points) = 0;
  virtual void resize(double width, double height) = 0;
  virtual void scale(double s) = 0;
  // The height the bar takes from the picture (0 when it lies over it).
  virtual double minusHeight() const = 0;
  // Seek bar and script strip back to the start; an open script popup closes.
  virtual void reset() = 0;
  virtual void clear() = 0;
  virtual void unload() = 0;
};

using MediaControlsPtr = std::shared_ptr<MediaControls>;

}  // namespace vela
