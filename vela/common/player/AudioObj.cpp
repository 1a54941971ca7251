/*
 * Plays a shared SoundCache entry under the state machine of MediaPlayObj. load fetches the entry,
 * startLoad waits for it, and onLoadComplete sets the position and starts play if it is wanted.
 * Output is opened only in seek: near normal speed the cached sound plays directly, otherwise a
 * second sound asks onSampleData for resampled frames. Channel positions count output time, so
 * they are multiplied by m_speed to give a place in the sound. Failed tries are repeated some
 * frames later until failedTry gives up.
 */
#include "vela/common/player/AudioObj.h"

#include <cmath>

#include "rt/core/Runtime.h"
#include "rt/core/Trace.h"
#include "rt/sound/SoundMixer.h"
#include "vela/common/player/MediaPlayer.h"
#include "vela/common/pool/DelayPool.h"

namespace vela {

AudioObj::AudioObj(MediaPlayer* player) : MediaPlayObj(player) {}

AudioObj::~AudioObj() { releaseOutput(); }

bool AudioObj::hasAudioOutput() {
  rt::Runtime* r = rt::Runtime::currentOrNull();
  return r && rt::SoundMixer::of(*r).hasAudioOutput();
}

// The object is held weakly, so a waiting retry neither keeps it alive nor runs after it is gone.
// Callers test the state again inside fn, because it may have changed during the wait.
void AudioObj::afterFrames(std::function<void(AudioObj&)> fn) {
  std::weak_ptr<rt::EventDispatcher> weak = weak_from_this();
  auto run = [weak, fn = std::move(fn)] {
    if (auto self = weak.lock()) fn(static_cast<AudioObj&>(*self));
  };
  if (DelayPool::allocated()) {
    DelayPool::addDelay(std::function<void()>(run), 1);  // on the second frame
  } else if (rt::Runtime* r = rt::Runtime::currentOrNull()) {
    r->schedule(2 * r->frameInterval(), run);  // no frame scheduler yet: the same wait in time
  }
}

void AudioObj::applyTransform() {
  m_transform.volume = m_muted ? 0 : m_volume;
  if (m_channel) m_channel->setSoundTransform(m_transform);
}

void AudioObj::setSpeed(double v) {
  if (v < 0 || v == m_speed) return;
  MediaPlayObj::setSpeed(v);
  // The choice between direct and resampled output is made in seek, so a speed change during play
  // has to pass through it again.
  if (isReady() && m_bPlay) seek(-1);
}

void AudioObj::setVolume(double v) {
  MediaPlayObj::setVolume(v);
  applyTransform();
}

void AudioObj::setMuted(bool m) {
  MediaPlayObj::setMuted(m);
  applyTransform();
}

double AudioObj::currentTime() {
  // At speed 2, a channel position of 3000 ms is 6000 ms into the sound; with m_starttime at 1000
  // the time returned is 5000.
  if (m_channel && m_state == MPRState::PLAYING) setPos(m_channel->position() * m_speed);
  return m_pos - m_starttime;
}

// Listeners go before the sound and channel are stopped, so that an event raised by stopping is
// not taken for the natural end of play.
void AudioObj::stopOutput() {
  if (m_sound_dynamic) {
    m_sound_dynamic->removeListenersOf(this);
    m_sound_dynamic->close();
    m_sound_dynamic.reset();
  }
  if (m_channel) {
    m_channel->removeListenersOf(this);
    m_channel->stop();
    m_channel.reset();
  }
}

void AudioObj::releaseOutput() {
  stopOutput();
  m_transform.volume = 0;
  m_sound.reset();
  m_nTry = 0;
  // Makes the callbacks of a load still under way stale, so they cannot act on an object that has
  // been cleared or unloaded.
  ++m_loadGen;
}

void AudioObj::setStandBy(bool on) {
  if (on == m_standBy) return;
  if (on) {
    stopOutput();
    m_standBy = true;
    _setState(MPRState::STANDBY);
  } else {
    m_standBy = false;
    if (!m_bPlay) _setState(MPRState::PAUSED);
  }
}

void AudioObj::play(bool reset) {
  MediaPlayObj::play(reset);
  if (!hasAudioOutput()) __playEnd();  // nothing can be heard: whatever waits for the end goes on
}

double AudioObj::seek(double t) {
  if (!hasAudioOutput()) return t;
  // While play is not wanted, only the position moves and no channel is opened.
  if (!m_bPlay) {
    if (!isReady()) notePendingSeek(t);
    const double r = MediaPlayObj::seek(t);
    _setState(MPRState::PAUSED);
    return r;
  }
  if (m_state == MPRState::UNINITIALIZED) {
    notePendingSeek(t);
    // Output does not start here: m_bPlay is set, so onLoadComplete calls play once the sound has
    // arrived.
    load();
    return t;
  }
  if (m_state == MPRState::PLAYBACK_ERROR || m_state == MPRState::LOADING || !m_sound) {
    if (m_state == MPRState::LOADING) notePendingSeek(t);
    return t;
  }
  t = MediaPlayObj::seek(t);
  if (m_standBy) return t;
  // The old channel is closed before a new one opens; otherwise both would be heard.
  stopOutput();
  if (t >= duration()) {
    __playEnd();
    return t;
  }
  m_transform.volume = m_muted ? 0 : m_volume;
  const double at = m_starttime + t;
  // Rounding to tenths lets small deviations count as normal speed: 1.04 gives 10 and plays
  // directly, 1.1 gives 11 and is resampled.
  if (std::lround(10 * m_speed) == 10) {
    m_channel = m_sound->play(at, 0, &m_transform);
  } else {
    m_sound_dynamic = std::make_shared<rt::Sound>();
    m_conns += m_sound_dynamic->addEventListener(rt::SampleDataEvent::SAMPLE_DATA, this, &AudioObj::onSampleData);
    m_phase = at * rt::SoundMixer::FRAMES_PER_MS;
    // The start is given in output time so that position() * m_speed reads back the place in the
    // sound: 6000 ms at speed 2 starts at 3000.
    m_channel = m_sound_dynamic->play(at / m_speed, 0, &m_transform);
  }
  if (!m_channel) {
    // The cache gave no channel: a failed try like a failed load, tried again a frame later.
    if (m_sound_dynamic) {
      m_sound_dynamic->removeListenersOf(this);
      m_sound_dynamic.reset();
    }
    if (failedTry())
      afterFrames([](AudioObj& a) {
        if (a.m_bPlay && !a.m_standBy && a.m_state == MPRState::BUFFERING) a.seek(-1);
      });
    return t;
  }
  m_channel->setSoundTransform(m_transform);
  m_conns += m_channel->addEventListener(rt::Event::SOUND_COMPLETE, this, &AudioObj::onSoundComplete);
  _setState(MPRState::PLAYING);
  return t;
}

void AudioObj::onSoundComplete(rt::Event&) {
  // An end that arrives in another state, such as after a pause, is ignored.
  if (m_state == MPRState::PLAYING) __playEnd();
}

void AudioObj::onSampleData(rt::SampleDataEvent& e) {
  e.data.clear();
  if (!m_sound) return;
  const std::int64_t start = static_cast<std::int64_t>(m_phase);
  // BYTES_PER_CALLBACK serves as a count of frames here. Each output frame moves the phase by
  // m_speed, so a full output at speed 2 uses up twice as many cached frames.
  const auto want = static_cast<std::size_t>(std::lround(BYTES_PER_CALLBACK * m_speed));
  m_scratch.clear();
  m_sound->extract(m_scratch, want, start);
  const std::size_t frames = m_scratch.size() / 2;
  e.data.reserve(2 * BYTES_PER_CALLBACK);
  // Each output frame is the cached frame at the phase. The pass that finds no frame to copy
  // (the scratch's last frame, or a full output) leaves the phase where it is, so that the
  // next request begins with that frame: at 0.5 every frame comes out exactly twice.
  for (;;) {
    // The fraction of the phase is dropped, with no blending between frames. From phase 10.5 at
    // speed 1.5, start is 10 and the indexes are 0, 2 and 3.
    const auto i = static_cast<std::size_t>(m_phase - static_cast<double>(start));
    if (i + 1 >= frames || e.frames() >= static_cast<std::size_t>(BYTES_PER_CALLBACK)) break;
    e.writeFrame(m_scratch[2 * i], m_scratch[2 * i + 1]);
    m_phase += m_speed;
    // A phase that does not advance would write the same frame until the output is full, so one
    // frame is enough.
    if (m_speed <= 0) break;
  }
  m_scratch.clear();
}

void AudioObj::_pauseMe() {
  MediaPlayObj::_pauseMe();
  stopOutput();
  _setState(MPRState::PAUSED);
}

void AudioObj::stop() {
  _pauseMe();
  MediaPlayObj::stop();
  _setState(MPRState::PAUSED);
}

void AudioObj::stopAt(double t) {
  pause();
  MediaPlayObj::stopAt(t);
  _setState(MPRState::PAUSED);
}

void AudioObj::clear() {
  releaseOutput();
  MediaPlayObj::clear();
}

void AudioObj::unload() {
  releaseOutput();
  MediaPlayObj::unload();
}

void AudioObj::load() {
  // Calls made while loading, when ready or after a playback error do nothing; only the
  // uninitialized state starts a load.
  if (m_state != MPRState::UNINITIALIZED || m_url.empty()) return;
  _setState(MPRState::LOADING);
  PlayerConfig* cfg = playerConfig();
  std::vector<std::uint8_t> bytes;
  if (cfg && cfg->lengthOfZPK(m_url) > 0) bytes = cfg->loadZPK(m_url);
  std::optional<rt::URLRequest> req;
  if (bytes.empty() && cfg && cfg->iszpkPC()) req = cfg->pcGetRequest(m_url);
  m_sound = SoundCache::getInstance(m_url, bytes.empty() ? nullptr : &bytes, req ? &*req : nullptr);
  startLoad();
}

void AudioObj::startLoad() {
  if (!m_sound) return;
  // Each try has its own number, so a late answer to an earlier try is ignored.
  const std::uint64_t gen = ++m_loadGen;
  std::weak_ptr<rt::EventDispatcher> weak = weak_from_this();
  auto sound = m_sound;  // the callbacks may run at once, during load
  sound->load(
      [weak, gen] {
        if (auto self = weak.lock()) static_cast<AudioObj&>(*self).onLoadComplete(gen);
      },
      [weak, gen](int code, const std::string& text) {
        if (auto self = weak.lock()) static_cast<AudioObj&>(*self).onLoadError(gen, code, text);
      });
}

void AudioObj::onLoadComplete(std::uint64_t generation) {
  if (generation != m_loadGen || !m_sound) return;
  const double length = m_sound->length();
  // The duration is passed on even if the state has left LOADING meanwhile; only the start of play
  // depends on that state.
  _durationChanged(length);
  if (m_state != MPRState::LOADING) return;
  if (length <= 0) {
    if (failedTry())
      afterFrames([](AudioObj& a) {
        if (a.m_state == MPRState::LOADING) a.startLoad();
      });
    return;
  }
  // READY has to come before play: with m_bPlay set, seek returns early while the state is
  // LOADING.
  _setState(MPRState::READY);
  const double target = takeStartTarget();
  MediaPlayObj::seek(target);  // the position only; output starts below when asked for
  if (m_bPlay) play();
  else _setState(MPRState::PAUSED);
}

void AudioObj::onLoadError(std::uint64_t generation, int code, const std::string& text) {
  if (generation != m_loadGen) return;
  rt::trace("AudioObj: load failed (" + std::to_string(code) + " " + text + ") " + m_url);
  if (m_state != MPRState::LOADING) return;
  // The text decides because the cache reports several different failures with the same code, -1.
  const bool empty = text == rt::Sound::EMPTY_TEXT;
  if (!failedTry()) return;
  if (empty) {
    // A sound that decoded to nothing is loaded again, whoever waits for it.
    afterFrames([](AudioObj& a) {
      if (a.m_state == MPRState::LOADING) a.startLoad();
    });
    return;
  }
  // load runs only from this state, so the retry needs it. The empty case above stays in LOADING
  // because startLoad reuses the entry already held.
  _setState(MPRState::UNINITIALIZED, true);
  // Tried again while someone still wants it played; otherwise the next play or load does.
  afterFrames([](AudioObj& a) {
    if (a.m_state == MPRState::UNINITIALIZED && (a.m_bPlay || a.m_bPlayFrom)) a.load();
  });
}

// Load failures and refused channels share one count, which releaseOutput sets back to zero. True
// means another try may follow; the failure that reaches MAX_TRIES stops output and leaves the
// error state.
bool AudioObj::failedTry() {
  ++m_nTry;
  if (m_nTry < MAX_TRIES) return true;
  stopOutput();
  _setState(MPRState::PLAYBACK_ERROR, true);
  return false;
}

void AudioObj::__chkState() {
  if (m_channel) _setPos(m_channel->position() * m_speed);
  if (m_standBy) return;
  if (!m_bPlay) {
    pause();
  } else if (m_state == MPRState::PLAYING && m_maxtime > 0) {
    // The end is taken slightly early, by a thousandth of the duration but at most 200 ms: 60 ms
    // for a 60,000 ms sound, 200 ms for one of 300,000 ms.
    const double guard = std::min(duration() / 1000, 200.0);
    if (currentTime() + guard > duration()) __playEnd();
  }
}

}  // namespace vela
