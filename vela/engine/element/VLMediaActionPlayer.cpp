#include "vela/engine/element/VLMediaActionPlayer.h"

#include "vela/widgets/mplayer/event/MPREvents.h"

namespace vela {

std::shared_ptr<VLMediaActionPlayer> VLMediaActionPlayer::make(const MediaPlayerPtr& player) {
  auto adapter = std::make_shared<VLMediaActionPlayer>(player);
  if (!player) return adapter;
  std::weak_ptr<VLMediaActionPlayer> weak = adapter;
  player->addEventListener(MPRStageChangeEvent::MPR_STATE_CHANGE, [weak](rt::Event& e) {
    auto self = weak.lock();
    if (!self) return;
    auto* s = dynamic_cast<MPRStageChangeEvent*>(&e);
    ActionPlayerEvent out(ActionPlayerEvent::STATE_CHANGE, s ? s->state() : self->state(), self->currentTime());
    self->dispatchEvent(out);
  }).release();
  for (const char* type : {MPRTimeEvent::MPR_COMPLETED_ONE, MPRTimeEvent::MPR_CURRENT_TIME_CHANGE}) {
    player->addEventListener(type, [weak, type](rt::Event& e) {
      auto self = weak.lock();
      if (!self) return;
      auto* t = dynamic_cast<MPRTimeEvent*>(&e);
      ActionPlayerEvent out(type, self->state(), t ? t->time() : self->currentTime());
      self->dispatchEvent(out);
    }).release();
  }
  return adapter;
}

VLMediaActionPlayer::~VLMediaActionPlayer() = default;

double VLMediaActionPlayer::currentTime() const {
  auto p = m_player.lock();
  return p ? p->currentTime() : 0;
}
double VLMediaActionPlayer::duration() const {
  auto p = m_player.lock();
  return p ? p->duration() : 0;
}
std::string VLMediaActionPlayer::state() const {
  auto p = m_player.lock();
  return p ? p->state() : STATE_UNINITIALIZED;
}
void VLMediaActionPlayer::start() {
  if (auto p = m_player.lock()) {
    p->stop();
    p->play(true);
  }
}
void VLMediaActionPlayer::stop() {
  if (auto p = m_player.lock()) p->stop();
}
void VLMediaActionPlayer::play() {
  if (auto p = m_player.lock()) p->play();
}
void VLMediaActionPlayer::pause() {
  if (auto p = m_player.lock()) p->pause();
}

}  // namespace vela
