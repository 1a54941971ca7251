#pragma once
// SoundChannel: one play of a sound. Reports its position in milliseconds, stops, takes a new
// transform, and dispatches Event::SOUND_COMPLETE on the loop thread when the play ends by
// itself (never after stop()).
#include <memory>

#include "rt/core/EventDispatcher.h"
#include "rt/sound/SoundTransform.h"

namespace rt {

struct SoundVoice;
class SoundMixer;

class SoundChannel : public EventDispatcher {
public:
  ~SoundChannel() override;

  // Milliseconds into the sound (within the current loop; generated sounds: from the start
  // position given to play plus what has played).
  double position() const;
  void stop();
  bool isPlaying() const;
  const SoundTransform& soundTransform() const { return m_transform; }
  void setSoundTransform(const SoundTransform& t);

private:
  friend class SoundMixer;
  SoundChannel(std::shared_ptr<SoundVoice> voice, SoundMixer* mixer, std::weak_ptr<bool> mixerAlive);
  SoundMixer* mixer() const;
  void finish();  // the mixer: the play ended by itself

  std::shared_ptr<SoundVoice> m_voice;
  SoundMixer* m_mixer;
  std::weak_ptr<bool> m_mixerAlive;
  SoundTransform m_transform;
  bool m_done = false;
  bool m_voiceGone = false;  // the mixer dropped every voice (output changed)
  double m_startMs = 0;
};

}  // namespace rt
