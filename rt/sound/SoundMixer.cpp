/*
 * Turns the voices in m_voices into one stereo stream and reports the plays that ran out. With a
 * paced output, pumpTo() fills the rings, calls render() for the frames the clock owes and hands
 * them to the output. With a device, tick() just keeps the rings filled and the output side calls
 * render(). m_mutex guards the voice list, and render() holds it while mixing, so listeners,
 * feeders and channel callbacks run outside it. render() marks a played-out voice finished; a
 * later reportFinished() on the loop thread removes it and tells its channel.
 */
#include "rt/sound/SoundMixer.h"

#include <algorithm>
#include <cmath>

#include "rt/core/Trace.h"
#include "rt/sound/SampleDataEvent.h"
#include "rt/sound/Sound.h"
#include "rt/sound/SoundChannel.h"

namespace rt {

namespace {
constexpr std::size_t kChunk = 4096;        // frames mixed at once on the paced path
constexpr double kTickMs = 50;              // feeding and completion checks while voices play
constexpr std::size_t kPacedAhead = SampleDataEvent::MAX_FRAMES;
constexpr std::size_t kDeviceAhead = 3 * SampleDataEvent::MAX_FRAMES;

// The time of a mixer frame, rounded up to a microsecond so that the frame is due at it.
double frameToMs(std::int64_t frame) {
  // Frame 1 lies at 0.02268 ms and becomes 0.023 ms, which targetFrame() rounds back to frame 1.
  // Taking off 1e-3 first stops rounding noise on an exact microsecond from adding another one.
  double ms = static_cast<double>(frame) / SoundMixer::FRAMES_PER_MS;
  return std::ceil(ms * 1000.0 - 1e-3) / 1000.0;
}
}  // namespace

SoundMixer::SoundMixer(Runtime& runtime)
    : m_runtime(runtime), m_output(std::make_unique<NullAudioOutput>()) {
  // Mixing starts from the present clock, so the time before the mixer existed is not owed to the
  // output.
  m_mixed = targetFrame();
}

SoundMixer::~SoundMixer() {
  *m_alive = false;
  if (m_tick) m_runtime.cancel(m_tick);
  if (m_output) m_output->close();
  stopAll();  // breaks the voice-channel links of sounds still playing
}

SoundMixer& SoundMixer::of(Runtime& runtime) {
  if (auto* m = runtime.service<SoundMixer>()) return *m;
  auto m = std::make_shared<SoundMixer>(runtime);
  runtime.setService<SoundMixer>(m);
  return *m;
}

std::int64_t SoundMixer::targetFrame() const {
  return std::llround(m_runtime.now() * FRAMES_PER_MS);
}

bool SoundMixer::setOutput(std::unique_ptr<AudioOutput> output) {
  if (m_output) m_output->close();
  m_output.reset();
  // Voices do not carry over to a new output: they are dropped without a completion, even when the
  // new one is null or fails to open.
  stopAll();
  if (!output) return true;
  // Without this a paced output would first be handed the frames for the time that passed under
  // the previous one.
  m_mixed = targetFrame();
  if (!output->open(*this)) {
    trace("SoundMixer: the audio output could not be opened");
    return false;
  }
  m_output = std::move(output);
  return true;
}

std::shared_ptr<SoundChannel> SoundMixer::start(const std::shared_ptr<SoundVoice>& voice) {
  if (!m_output || !voice) return nullptr;
  // Frames owed since the last tick are mixed before the voice joins; otherwise it would be mixed
  // into them and begin too early.
  if (m_output->paced()) pump();  // the voice begins at the clock's present frame
  auto channel = std::shared_ptr<SoundChannel>(new SoundChannel(voice, this, m_alive));
  // Voice and channel now hold each other, which keeps both alive while the sound plays.
  // stopVoice(), stopAll() and reportFinished() each break the cycle.
  voice->channel = channel;
  // The ring is one block larger than the device lead, so below that lead there is still room for
  // a full request.
  if (voice->generated() && !voice->ring) voice->ring = std::make_unique<SampleRing>(4 * SampleDataEvent::MAX_FRAMES);
  if (voice->generated() && !voice->feeder) {
    // The first request runs as posted work, after the caller has its channel.
    std::weak_ptr<SoundVoice> weak = voice;
    std::weak_ptr<bool> alive = m_alive;
    m_runtime.post([this, weak, alive] {
      auto a = alive.lock();
      auto v = weak.lock();
      if (!a || !*a || !v || v->finished) return;
      feedVoice(*v, m_output && m_output->paced() ? kPacedAhead : kDeviceAhead);
      scheduleTick();
    });
  }
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_voices.push_back(voice);
  }
  // A feeder runs no listener, so the ring can be filled here at once instead of in posted work.
  if (voice->feeder) feedVoice(*voice, m_output->paced() ? kPacedAhead : kDeviceAhead);
  scheduleTick();
  return channel;
}

void SoundMixer::stopVoice(const std::shared_ptr<SoundVoice>& voice) {
  if (!voice) return;
  // Mixes the frames due so far with the voice still in them, so that it is cut at the present
  // clock and not at the last tick.
  if (m_output && m_output->paced()) pump();
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_voices.erase(std::remove(m_voices.begin(), m_voices.end(), voice), m_voices.end());
  }
  // The posted first request and the loop in feedVoice() test this flag, so a voice stopped by its
  // own listener gets no further requests.
  voice->finished = true;
  voice->channel.reset();
  voice->generator.reset();
}

void SoundMixer::stopAll() {
  std::vector<std::shared_ptr<SoundVoice>> voices;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // After the swap render() finds no voices. The local list keeps each voice alive while its
    // channel, which holds it too, is released.
    voices.swap(m_voices);
  }
  for (auto& v : voices) {
    v->finished = true;
    if (v->channel) v->channel->m_voiceGone = true;
    v->channel.reset();
    v->generator.reset();
  }
}

std::size_t SoundMixer::activeVoices() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_voices.size();
}

void SoundMixer::render(float* out, std::size_t frames) {
  std::fill(out, out + frames * 2, 0.0f);
  std::lock_guard<std::mutex> lock(m_mutex);
  for (auto& vp : m_voices) {
    SoundVoice& v = *vp;
    // A finished voice stays in the list until the loop thread collects it.
    if (v.finished.load(std::memory_order_acquire)) continue;
    const float gl = v.gainL.load(std::memory_order_relaxed), gr = v.gainR.load(std::memory_order_relaxed);
    if (v.generated()) {
      if (!v.primed.load(std::memory_order_acquire)) continue;
      // feedVoice() stores feedEnded after the last write, so once it is seen here an empty ring
      // means that the sound is over.
      const bool ended = v.feedEnded.load(std::memory_order_acquire);
      if (m_tmp.size() < frames * 2) m_tmp.resize(frames * 2);
      std::size_t got = v.ring->read(m_tmp.data(), frames);
      for (std::size_t i = 0; i < got; ++i) {
        out[i * 2] += m_tmp[i * 2] * gl;
        out[i * 2 + 1] += m_tmp[i * 2 + 1] * gr;
      }
      // An underrun while the feed goes on plays silence and does not move the position.
      v.pos.fetch_add(static_cast<std::int64_t>(got), std::memory_order_relaxed);
      if (ended && v.ring->available() == 0) v.finished.store(true, std::memory_order_release);
      continue;
    }
    const std::vector<float>& pcm = *v.pcm;
    const std::int64_t len = static_cast<std::int64_t>(pcm.size() / 2);
    std::int64_t pos = v.pos.load(std::memory_order_relaxed);
    std::size_t i = 0;
    for (;;) {
      // The end is tested before the block's fill level, so a voice whose last frame fills the
      // block exactly is finished in this call. With 1000 frames, startFrame 200, two plays left
      // and position 900, a block of 500 takes 100 frames, jumps back to 200 and ends at 600.
      if (pos >= len) {
        // A start at or past the end leaves nothing to repeat, so such a voice finishes whatever
        // its loop count.
        if (v.loopsLeft > 1 && v.startFrame < len) {
          --v.loopsLeft;
          pos = v.startFrame;
          continue;
        }
        v.pos.store(len, std::memory_order_relaxed);
        v.finished.store(true, std::memory_order_release);
        break;
      }
      if (i >= frames) break;
      std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(frames - i), len - pos));
      const float* src = pcm.data() + pos * 2;
      for (std::size_t k = 0; k < n; ++k) {
        out[(i + k) * 2] += src[k * 2] * gl;
        out[(i + k) * 2 + 1] += src[k * 2 + 1] * gr;
      }
      pos += static_cast<std::int64_t>(n);
      i += n;
    }
    if (!v.finished.load(std::memory_order_relaxed)) v.pos.store(pos, std::memory_order_relaxed);
  }
  // Clamped after all voices are summed: 0.8 and 0.5 give 1.3, which goes out as 1.
  for (std::size_t i = 0; i < frames * 2; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

// Mixes up to the target in chunks, so 10,000 owed frames go out as 4096, 4096 and 1808. feedFirst
// lets sample listeners run; pump() passes false, so start() and stopVoice() do not call back into
// listeners.
void SoundMixer::pumpTo(std::int64_t target, bool feedFirst) {
  if (!m_output || !m_output->paced()) return;
  while (m_mixed < target) {
    std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(kChunk, target - m_mixed));
    // Asks for more than this chunk needs, so that a later pump(), which cannot ask listeners,
    // still finds frames in the rings.
    feed(n + kPacedAhead, !feedFirst);
    if (!m_output || !m_output->paced()) return;  // a listener may have changed the output
    if (m_mix.size() < n * 2) m_mix.resize(n * 2);
    render(m_mix.data(), n);
    m_mixed += static_cast<std::int64_t>(n);
    m_output->consume(m_mix.data(), n);
  }
}

void SoundMixer::pump() { pumpTo(targetFrame(), false); }

void SoundMixer::feed(std::size_t ahead, bool fedOnly) {
  std::vector<std::shared_ptr<SoundVoice>> voices;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Works on a copy, since a listener may start or stop sounds, which locks m_mutex again and
    // changes m_voices.
    voices = m_voices;
  }
  for (auto& v : voices)
    if (v->generated() && !v->finished && (v->feeder || !fedOnly)) feedVoice(*v, ahead);
}

void SoundMixer::feedVoice(SoundVoice& v, std::size_t ahead) {
  if (v.feeder) {
    if (!v.finished && !v.feedEnded) v.feeder(v, ahead);
    return;
  }
  // Requests until the ring holds `ahead` frames or the listener delivers too few.
  while (!v.feedEnded && !v.finished && v.ring->available() < ahead &&
         v.ring->space() >= SampleDataEvent::MAX_FRAMES) {
    // The locked pointer keeps the Sound alive through the dispatch, even if its listener stops
    // the voice and clears the generator.
    auto sound = v.generator.lock();
    SampleDataEvent e(v.feedPosition);
    if (sound) sound->dispatchEvent(e);
    if (v.finished) return;  // stopped by the listener
    std::size_t frames = std::min(e.frames(), SampleDataEvent::MAX_FRAMES);
    if (e.frames() > SampleDataEvent::MAX_FRAMES)
      trace("Sound: a sample request delivered ", e.frames(), " frames; only ", SampleDataEvent::MAX_FRAMES, " are used");
    v.ring->write(e.data.data(), frames);
    v.feedPosition += static_cast<double>(frames);
    // A short answer is still played, then the feed ends. feedEnded is stored before primed, so a
    // render that sees a first block as primed also sees that it was the last.
    if (frames < SampleDataEvent::MIN_FRAMES) v.feedEnded.store(true, std::memory_order_release);
    v.primed.store(true, std::memory_order_release);
  }
}

void SoundMixer::reportFinished() {
  std::vector<std::shared_ptr<SoundVoice>> done;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_voices.begin(); it != m_voices.end();) {
      if ((*it)->finished.load(std::memory_order_acquire)) {
        done.push_back(*it);
        it = m_voices.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& v : done) {
    // Moving the channel out breaks its cycle with the voice, and the local pointer keeps it alive
    // during finish(). The lock is already released, so a completion listener may start another
    // sound.
    std::shared_ptr<SoundChannel> channel = std::move(v->channel);
    v->generator.reset();
    if (channel) channel->finish();
  }
}

void SoundMixer::tick() {
  m_tick = 0;
  // While set, scheduleTick() returns at once, so sounds started by listeners during feeding do
  // not schedule ticks of their own; the call at the end covers them.
  m_inTick = true;
  if (m_output && m_output->paced()) pumpTo(targetFrame(), true);
  else if (m_output) feed(kDeviceAhead);
  m_inTick = false;
  reportFinished();
  scheduleTick();
}

// Keeps at most one tick pending and replaces it on each call. Without voices none is scheduled,
// and start() sets the ticking going again.
void SoundMixer::scheduleTick() {
  if (m_inTick) return;
  if (m_tick) {
    m_runtime.cancel(m_tick);
    m_tick = 0;
  }
  if (!m_output) return;
  std::int64_t nextEnd = -1;
  bool any = false;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& vp : m_voices) {
      any = true;
      const SoundVoice& v = *vp;
      std::int64_t left;
      if (v.finished) left = 0;
      else if (v.generated()) {
        // A feed that is still open has no known end, so it just keeps the regular tick.
        if (!v.primed || !v.feedEnded) continue;
        left = static_cast<std::int64_t>(v.ring->available());
      } else {
        const std::int64_t len = static_cast<std::int64_t>(v.pcm->size() / 2);
        left = std::max<std::int64_t>(0, len - v.pos);
        // Adds the repeats still to come: 100 frames left of 1000, startFrame 200 and two plays
        // left make 100 + 800 = 900.
        if (v.startFrame < len) left += std::max<std::int64_t>(0, v.loopsLeft - 1) * (len - v.startFrame);
      }
      if (nextEnd < 0 || left < nextEnd) nextEnd = left;
    }
  }
  if (!any) return;
  double delay = kTickMs;
  if (m_output->paced() && nextEnd >= 0) {
    // Wakes when the earliest voice ends, so its completion need not wait for the full tick. With
    // 4410 frames mixed and 441 left, the end is due at 110 ms; at 100 ms the delay is 10 ms, not
    // 50.
    double due = frameToMs(m_mixed + nextEnd);
    delay = std::min(delay, due - m_runtime.now());
  }
  std::weak_ptr<bool> alive = m_alive;
  m_tick = m_runtime.schedule(std::max(0.0, delay), [this, alive] {
    auto a = alive.lock();
    if (a && *a) tick();
  });
}

}  // namespace rt
