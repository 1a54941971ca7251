/*
 * Gives the caller a handle on a voice: its position, its gains and a way to stop it. stop() and
 * finish() share m_done, so a channel stopped first sends no SOUND_COMPLETE. The voice must not be
 * null, as it is used without a test.
 */
#include "rt/sound/SoundChannel.h"

#include "rt/sound/SoundMixer.h"

namespace rt {

SoundChannel::SoundChannel(std::shared_ptr<SoundVoice> voice, SoundMixer* mixer, std::weak_ptr<bool> mixerAlive)
    : m_voice(std::move(voice)), m_mixer(mixer), m_mixerAlive(std::move(mixerAlive)) {
  // For a generated sound pos counts from the start: a start at frame 44,100 with pos 22,050 reads
  // as 1,500 ms.
  if (m_voice->generated()) m_startMs = m_voice->startFrame / SoundMixer::FRAMES_PER_MS;
}

SoundChannel::~SoundChannel() = default;

SoundMixer* SoundChannel::mixer() const {
  auto alive = m_mixerAlive.lock();
  // The flag is checked before the raw pointer is given out, so a channel can outlive its mixer.
  return alive && *alive ? m_mixer : nullptr;
}

double SoundChannel::position() const {
  SoundMixer* mx = mixer();
  // Pumping comes before pos is read, so frames it renders are counted.
  if (!m_done && !m_voiceGone && mx && mx->output() && mx->output()->paced()) mx->pump();
  const double frames = static_cast<double>(m_voice->pos.load());
  if (m_voice->generated()) return m_startMs + frames / SoundMixer::FRAMES_PER_MS;
  return frames / SoundMixer::FRAMES_PER_MS;
}

bool SoundChannel::isPlaying() const { return !m_done && !m_voiceGone; }

void SoundChannel::stop() {
  if (m_done || m_voiceGone) return;
  m_done = true;
  if (SoundMixer* mx = mixer()) mx->stopVoice(m_voice);
}

void SoundChannel::setSoundTransform(const SoundTransform& t) {
  m_transform = t;
  m_voice->gainL = static_cast<float>(t.leftGain());
  m_voice->gainR = static_cast<float>(t.rightGain());
}

void SoundChannel::finish() {
  if (m_done) return;
  m_done = true;
  // Keeps the channel alive if a listener drops the last other reference.
  auto keep = shared_from_this();
  Event e(Event::SOUND_COMPLETE);
  dispatchEvent(e);
}

}  // namespace rt
