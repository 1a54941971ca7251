/*
 * Turns encoded bytes into shared PCM that play() and extract() read. load() fetches and then
 * hands over to startDecode(), while loadBytes() goes there directly. Load callbacks hold a weak
 * pointer and the generation they began with, so one that arrives after close(), a newer load or
 * the sound's destruction does nothing. The worker job leaves the Sound's members alone: it works
 * on the bytes, its own result and a shared cancel flag, and its continuation stores the outcome
 * on the loop thread.
 */
#include "rt/sound/Sound.h"

#include <algorithm>
#include <cmath>

#include "rt/core/Runtime.h"
#include "rt/core/Trace.h"
#include "rt/net/NetworkService.h"
#include "rt/sound/MediaDecoder.h"
#include "rt/sound/MediaLoader.h"
#include "rt/sound/MediaWorker.h"
#include "rt/sound/SampleDataEvent.h"
#include "rt/sound/SoundChannel.h"
#include "rt/sound/SoundMixer.h"

namespace rt {

namespace {

struct DecodeResult {
  bool ok = false;
  std::string text;
  int id = 0;
  std::shared_ptr<const std::vector<float>> pcm;
  double bytes = 0;
};

// Runs on the worker, so it returns its outcome as a value. Null or empty input skips the decoder
// and ends as ERROR_EMPTY.
DecodeResult decodeBytes(const std::shared_ptr<const std::vector<std::uint8_t>>& bytes, const std::atomic<bool>& cancel) {
  DecodeResult r;
  r.bytes = bytes ? static_cast<double>(bytes->size()) : 0;
  auto pcm = std::make_shared<std::vector<float>>();
  if (bytes && !bytes->empty()) {
    MediaDecoder dec;
    if (!dec.openBytes(bytes) || !dec.decodeAudio(SoundMixer::RATE, 2, *pcm, &cancel)) {
      // This one decoder text is not treated as a decode failure: partial samples are cleared and
      // the result falls through to ERROR_EMPTY.
      if (dec.error() != "no decodable audio") {
        r.text = "Error #2124: the sound could not be decoded (" + dec.error() + ")";
        r.id = Sound::ERROR_DECODE;
        return r;
      }
      pcm->clear();
    }
  }
  if (pcm->size() < 2) {  // nothing at all, or a valid file without samples
    r.text = Sound::EMPTY_TEXT;
    r.id = Sound::ERROR_EMPTY;
    return r;
  }
  r.ok = true;
  r.pcm = std::move(pcm);
  return r;
}

}  // namespace

namespace {
int g_loading = 0;  // sounds loading now, counted on the loop thread
}  // namespace

Sound::Sound() = default;

int Sound::loadsInFlight() { return g_loading; }

void Sound::setLoading(bool on) {
  // Just a real change moves the count, so close() followed by the destructor takes off one, not
  // two.
  if (on == m_loading) return;
  m_loading = on;
  g_loading += on ? 1 : -1;
}

Sound::~Sound() {
  setLoading(false);
  // The job holds its own reference to the flag, which can therefore outlive this object.
  if (m_cancel) *m_cancel = true;
  if (m_transfer)
    if (auto* r = Runtime::currentOrNull())
      if (auto* net = r->service<NetworkService>()) net->cancel(m_transfer);
}

double Sound::length() const {
  // Two floats make a frame: 88,200 floats are 44,100 frames, or 1,000 ms.
  return m_pcm ? static_cast<double>(m_pcm->size() / 2) / SoundMixer::FRAMES_PER_MS : 0;
}

std::int64_t Sound::frameCount() const { return m_pcm ? static_cast<std::int64_t>(m_pcm->size() / 2) : 0; }

void Sound::close() {
  if (m_transfer) {
    if (auto* net = Runtime::current().service<NetworkService>()) net->cancel(m_transfer);
    m_transfer = 0;
  }
  if (m_cancel) *m_cancel = true;
  m_cancel.reset();
  // A continuation already posted is past cancelling by the flag; the new number makes it stale.
  ++m_generation;
  setLoading(false);
}

void Sound::failLoad(const std::string& text, int id) {
  // State settles before the event goes out, because a listener may call load() again; clearing
  // m_cancel afterwards would drop the new load's flag.
  setLoading(false);
  m_cancel.reset();
  trace("Sound: ", text, m_url.empty() ? "" : " (" + m_url + ")");
  ErrorEvent e(ErrorEvent::IO_ERROR, text, id);
  dispatchEvent(e);
}

void Sound::load(const std::string& url) { load(URLRequest(url)); }

void Sound::load(const URLRequest& request) {
  close();
  m_url = request.url;
  // The weak pointer is empty when no shared_ptr owns the sound. The callbacks could then never
  // reach it, so the load fails at once.
  auto weak = std::weak_ptr<EventDispatcher>(weak_from_this());
  if (weak.expired()) { failLoad("Error #2032: Stream Error (a Sound must be held by std::shared_ptr)", ERROR_STREAM); return; }
  setLoading(true);
  const std::uint64_t gen = ++m_generation;
  MediaLoadHandlers h;
  h.progress = [weak, gen](double loaded, double total) {
    auto self = std::static_pointer_cast<Sound>(weak.lock());
    if (!self || self->m_generation != gen) return;
    self->m_bytesLoaded = loaded;
    self->m_bytesTotal = total;
    ProgressEvent p(ProgressEvent::PROGRESS, loaded, total);
    self->dispatchEvent(p);
  };
  h.done = [weak, gen](const MediaBytes& r) {
    auto self = std::static_pointer_cast<Sound>(weak.lock());
    if (!self || self->m_generation != gen) return;
    // The transfer is over, so a later close() has no id to cancel.
    self->m_transfer = 0;
    if (!r.ok) {
      // Names the decoded path for a local file and the requested URL otherwise, but only when the
      // loader gave no text of its own.
      const std::string where = r.local ? r.path : self->m_url;
      self->failLoad(r.errorText.empty() ? "Error #2032: Stream Error. URL: " + where : r.errorText,
                     r.errorID ? r.errorID : ERROR_STREAM);
      return;
    }
    self->m_bytesLoaded = self->m_bytesTotal = static_cast<double>(r.bytes.size());
    // Keeping the generation makes fetch and decode one load. The bytes are copied because r is
    // only a reference, while the decode runs later on the worker.
    self->startDecode(std::make_shared<const std::vector<std::uint8_t>>(r.bytes.begin(), r.bytes.end()), true);
  };
  m_transfer = MediaLoader::load(request, std::move(h));
}

void Sound::loadBytes(std::vector<std::uint8_t> bytes) {
  close();
  startDecode(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)));
}

void Sound::startDecode(std::shared_ptr<const std::vector<std::uint8_t>> bytes, bool keepGeneration) {
  auto weak = std::weak_ptr<EventDispatcher>(weak_from_this());
  if (weak.expired()) { failLoad("Error #2032: Stream Error (a Sound must be held by std::shared_ptr)", ERROR_STREAM); return; }
  setLoading(true);
  m_cancel = std::make_shared<std::atomic<bool>>(false);
  const std::uint64_t gen = keepGeneration ? m_generation : ++m_generation;
  auto cancel = m_cancel;
  MediaWorker::of(Runtime::current()).submit([weak, gen, cancel, bytes](const std::atomic<bool>& stop) -> std::function<void()> {
    // Skips the decode if the load was cancelled while queued; an empty function means nothing is
    // posted.
    if (stop || *cancel) return {};
    DecodeResult r = decodeBytes(bytes, *cancel);
    return [weak, gen, r] {
      auto self = std::static_pointer_cast<Sound>(weak.lock());
      // A decode cut short by close() also ends here with a stale number, so its error is not
      // reported.
      if (!self || self->m_generation != gen) return;
      self->m_bytesLoaded = self->m_bytesTotal = r.bytes;
      if (!r.ok) { self->failLoad(r.text, r.id); return; }
      self->m_pcm = r.pcm;
      // Done before the event, so a COMPLETE listener sees isLoading() false and can start another
      // load.
      self->setLoading(false);
      self->m_cancel.reset();
      Event c(Event::COMPLETE);
      self->dispatchEvent(c);
    };
  });
}

std::shared_ptr<SoundChannel> Sound::play(double startMs, int loops, const SoundTransform* transform) {
  SoundMixer& mixer = SoundMixer::of(Runtime::current());
  if (!mixer.hasAudioOutput()) return nullptr;
  auto voice = std::make_shared<SoundVoice>();
  const double startFrame = std::max(0.0, startMs) * SoundMixer::FRAMES_PER_MS;
  // Loaded data wins over a sample listener. The voice shares the buffer, so a later load that
  // replaces m_pcm does not disturb it. A start of 10 ms becomes frame 441.
  if (m_pcm) {
    voice->pcm = m_pcm;
    voice->startFrame = std::llround(startFrame);
    voice->pos = voice->startFrame;
    voice->loopsLeft = std::max(1, loops);
  } else {
    // While a load is under way the result is null even with a sample listener. On this branch
    // loops has no effect.
    if (m_loading || !hasEventListener(SampleDataEvent::SAMPLE_DATA)) return nullptr;
    auto self = std::static_pointer_cast<Sound>(std::shared_ptr<EventDispatcher>(weak_from_this().lock()));
    if (!self) return nullptr;
    voice->generator = self;
    voice->startFrame = std::llround(startFrame);
    voice->feedPosition = static_cast<double>(voice->startFrame);
  }
  if (transform) {
    // Set before start(), so the voice enters the mixer with its gains; setSoundTransform() below
    // also records the transform in the channel.
    voice->gainL = static_cast<float>(transform->leftGain());
    voice->gainR = static_cast<float>(transform->rightGain());
  }
  auto channel = mixer.start(voice);
  if (channel && transform) channel->setSoundTransform(*transform);
  return channel;
}

std::size_t Sound::extract(std::vector<float>& target, std::size_t frames, std::int64_t startFrame) {
  if (!m_pcm) return 0;
  const std::int64_t len = frameCount();
  // Any negative start, not just -1, continues from the last extract.
  std::int64_t from = startFrame < 0 ? m_extractPos : startFrame;
  if (from >= len) { m_extractPos = len; return 0; }
  // With 1,000 frames decoded, a request for 200 from 900 gives n = 100, copies floats 1,800 to
  // 1,999 and leaves m_extractPos at 1,000.
  std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(frames), len - from));
  target.insert(target.end(), m_pcm->begin() + from * 2, m_pcm->begin() + (from + static_cast<std::int64_t>(n)) * 2);
  m_extractPos = from + static_cast<std::int64_t>(n);
  return n;
}

}  // namespace rt
