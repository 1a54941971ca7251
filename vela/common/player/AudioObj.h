#pragma once
// AudioObj: the play object for sound. The sound comes from the shared SoundCache (its URL,
// or the bytes of a packaged file); at normal speed the cached sound plays on a channel, at
// any other speed a generated sound is fed by resampling the cached one. Times are in ms.
//
// Failed tries (a load error, a sound of length 0, no channel from the cache) are counted
// together; each is tried again a frame later while it still matters, and the third ends in
// "playbackError", so that nothing waiting for the sound is left waiting.
#include <cstdint>
#include <memory>
#include <vector>

#include "rt/sound/SampleDataEvent.h"
#include "rt/sound/Sound.h"
#include "rt/sound/SoundChannel.h"
#include "rt/sound/SoundTransform.h"
#include "vela/common/loader/SoundCache.h"
#include "vela/common/player/MediaPlayObj.h"

namespace vela {

class AudioObj : public MediaPlayObj {
public:
  static constexpr int BYTES_PER_CALLBACK = 8192;  // sample frames per request
  static constexpr int MAX_TRIES = 3;

  explicit AudioObj(MediaPlayer* player);
  ~AudioObj() override;

  void setSpeed(double v) override;
  void setVolume(double v) override;
  void setMuted(bool m) override;
  double currentTime() override;
  void setStandBy(bool on) override;
  void play(bool reset = false) override;
  double seek(double t) override;
  void _pauseMe() override;
  void stop() override;
  void stopAt(double t) override;
  void clear() override;
  void unload() override;
  void load() override;
  void __chkState() override;

  int tries() const { return m_nTry; }
  const SoundCachePtr& sound() const { return m_sound; }
  const std::shared_ptr<rt::SoundChannel>& channel() const { return m_channel; }
  bool resampling() const { return m_sound_dynamic != nullptr; }

private:
  static bool hasAudioOutput();
  void stopOutput();
  void releaseOutput();
  void applyTransform();
  void startLoad();
  void onLoadComplete(std::uint64_t generation);
  void onLoadError(std::uint64_t generation, int code, const std::string& text);
  // One more failed try: again a frame later (retry), or "playbackError" at the last.
  bool failedTry();
  void onSoundComplete(rt::Event& e);
  void onSampleData(rt::SampleDataEvent& e);
  void afterFrames(std::function<void(AudioObj&)> fn);

  SoundCachePtr m_sound;
  std::shared_ptr<rt::Sound> m_sound_dynamic;
  std::shared_ptr<rt::SoundChannel> m_channel;
  rt::SoundTransform m_transform;
  double m_phase = 0;
  std::uint64_t m_loadGen = 0;  // answers of a load from before a clear are dropped
  std::vector<float> m_scratch;
};

}  // namespace vela
