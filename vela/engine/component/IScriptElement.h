#pragma once
// IScriptElement: what a script line and the script panel read of the media element that
// owns them: its player, its script settings, the effect looks and the page it sits on.
// The audio and video elements implement it.
#include <cstdint>
#include <memory>
#include <string>

#include "vela/common/player/MediaPlayer.h"
#include "vela/engine/VLStyle.h"
#include "vela/engine/format/model/VLSpeakerInfo.h"

namespace vela {

class VLBody;
class VLPage;
class VLElement;
class VLSyncBox;

class IScriptElement {
public:
  virtual ~IScriptElement() = default;

  // The element's player; none before it is set up.
  virtual MediaPlayer* player() const = 0;
  // Whether the element plays audio (the piece-by-piece effect runs only there).
  virtual bool isAudio() const = 0;
  virtual const VLSpeakerInfo& speakerInfo() const = 0;
  // "front", "back", or anything else for no effect.
  virtual std::string scriptEffect() const = 0;
  // "/", " ", "auto" or empty: how the script is cut into pieces.
  virtual std::string splitWord() const = 0;
  // The translation lights up with the script.
  virtual bool translation_ef() const = 0;
  // Effects start only on taps.
  virtual bool click_ef() const = 0;
  // How often a tapped line plays (0: no tap count).
  virtual std::uint32_t clickPlayPiece() const = 0;
  // Silent gaps longer than this (ms) are skipped; 0 or less: none.
  virtual double scriptSkipTime() const = 0;
  // Milliseconds per lit piece.
  virtual double limit_ef() const = 0;
  // The effect styles of the script and the translation, and the element's focused style.
  virtual VLStylePtr style_ef() const = 0;
  virtual VLStylePtr style_ef_kor() const = 0;
  virtual VLStylePtr style_focused() const = 0;
  // The main player of a multimedia page (its lines open their embedded pages).
  virtual bool isMultimediaPlayer() const = 0;
  // The element's script panel.
  virtual VLSyncBox* box() const = 0;
  virtual VLBody* ownerBody() const = 0;
  virtual VLPage* ownerPage() const = 0;
  // The element as a page element (handed to a page that borrows a line).
  virtual VLElement* asElement() = 0;
  // Stops the media; a negative time stops where it is.
  virtual void stopAt(double ms) = 0;
};

}  // namespace vela
