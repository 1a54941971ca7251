#pragma once
// VLMediaActionPlayer: a media element's player as the action system's time source. It
// answers with the player's time and state and passes the player's state, time and play-end
// notices on as action-player events. It holds the player weakly: a gone player answers as
// uninitialised.
#include <memory>
#include <string>

#include "vela/common/action/IActionPlayer.h"
#include "vela/common/player/MediaPlayer.h"

namespace vela {

class VLMediaActionPlayer : public IActionPlayer {
public:
  // The adapter of a player. Its listeners on the player stay with the player (they do
  // nothing once the adapter has gone), so that neither outliving the other costs a call.
  static std::shared_ptr<VLMediaActionPlayer> make(const MediaPlayerPtr& player);
  explicit VLMediaActionPlayer(const MediaPlayerPtr& player) : m_player(player) {}
  ~VLMediaActionPlayer() override;

  double currentTime() const override;
  double duration() const override;
  std::string state() const override;
  void start() override;
  void stop() override;
  void play() override;
  void pause() override;

  // The player behind it; none when it has gone.
  MediaPlayerPtr mediaPlayer() const { return m_player.lock(); }

private:
  std::weak_ptr<MediaPlayer> m_player;
};

}  // namespace vela
