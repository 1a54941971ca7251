/*
 * Keeps one entry per trimmed URL in a static map; each entry loads its sound once and queues the
 * callbacks of callers who ask meanwhile. When the sound completes, its decoded size is checked
 * against the shared bound: older unused entries are evicted, or the new sound is refused, before
 * anyone is answered. Lookup, load, play and extract stamp an entry with a running number, and
 * that order picks what is evicted. Clearing the cache also empties entries still held elsewhere,
 * which then have no source to load from.
 */
#include "vela/common/loader/SoundCache.h"

#include <cstdio>

#include "rt/core/Event.h"
#include "rt/core/Trace.h"
#include "vela/common/util/StrUtil.h"

namespace vela {

std::map<std::string, SoundCachePtr>& SoundCache::caches() {
  static std::map<std::string, SoundCachePtr> m;
  return m;
}

std::int64_t& SoundCache::maxTotal() {
  static std::int64_t bytes = DEFAULT_MAX_TOTAL_BYTES;
  return bytes;
}

std::int64_t SoundCache::maxTotalBytes() { return maxTotal(); }
void SoundCache::setMaxTotalBytes(std::int64_t bytes) { maxTotal() = bytes; }

std::int64_t SoundCache::totalBytes() {
  std::int64_t total = 0;
  for (const auto& [key, e] : caches()) total += e->decodedBytes();
  return total;
}

// The counter is shared by all entries, so no two uses tie and a larger number is a later use.
void SoundCache::touch() {
  static std::uint64_t clock = 0;
  m_lastUse = ++clock;
}

// Works before m_isLoaded is set, because onComplete has to measure a sound before accepting it.
// With four-byte floats, 100,000 samples count as 400,000 bytes.
std::int64_t SoundCache::pcmBytes() const {
  auto pcm = m_sound ? m_sound->pcm() : nullptr;
  return pcm ? static_cast<std::int64_t>(pcm->size() * sizeof(float)) : 0;
}

std::int64_t SoundCache::decodedBytes() const { return m_isLoaded ? pcmBytes() : 0; }

bool SoundCache::inUse() const {
  // Called for entries in the map, which holds one reference; any other is a part that may
  // play it.
  if (weak_from_this().use_count() > 1) return true;
  for (const auto& c : m_channels)
    if (c && c->isPlaying()) return true;
  return false;
}

// With a bound of 256 MB, 250 MB held and 10 MB asked for, entries go until at most 246 MB remain.
// A sound larger than the whole bound is refused before anything is evicted. Entries evicted
// before the search runs out of victims stay evicted even though the answer is then false.
bool SoundCache::makeRoom(std::int64_t bytes) {
  const std::int64_t max = maxTotal();
  if (max <= 0) return true;
  if (bytes > max) return false;
  auto& m = caches();
  for (std::int64_t total = totalBytes(); total + bytes > max;) {
    auto victim = m.end();
    for (auto it = m.begin(); it != m.end(); ++it) {
      SoundCache& e = *it->second;
      // An entry with nothing decoded would free no room, and evicting one that is still loading
      // would drop its waiting callbacks.
      if (&e == this || e.decodedBytes() == 0 || e.inUse()) continue;
      if (victim == m.end() || e.m_lastUse < victim->second->m_lastUse) victim = it;
    }
    if (victim == m.end()) return false;
    // The map holds the last reference to the victim, so this copy keeps it alive past the erase.
    // The trace has to come before unload, which clears the URL.
    SoundCachePtr gone = victim->second;
    total -= gone->decodedBytes();
    rt::trace("SoundCache: evicted ", gone->m_url, " (", gone->decodedBytes(), " bytes) for room");
    m.erase(victim);
    gone->unload();
  }
  return true;
}

SoundCache::SoundCache(std::string url, std::vector<std::uint8_t> bytes, std::optional<rt::URLRequest> req)
    : m_url(std::move(url)), m_bytes(std::move(bytes)), m_req(std::move(req)) {}

SoundCache::~SoundCache() { stopListening(); }

SoundCachePtr SoundCache::getInstance(const std::string& url, std::vector<std::uint8_t>* bytes,
                                      const rt::URLRequest* request) {
  std::string key = StrUtil::trim(url);
  auto& m = caches();
  auto it = m.find(key);
  if (it != m.end()) {
    if (bytes) { bytes->clear(); bytes->shrink_to_fit(); }  // the cache owns what it is given
    it->second->touch();
    return it->second;
  }
  std::vector<std::uint8_t> own;
  if (bytes) own = std::move(*bytes), bytes->clear();
  std::optional<rt::URLRequest> req;
  if (request) req = *request;
  auto entry = std::make_shared<SoundCache>(key, std::move(own), std::move(req));
  entry->touch();
  m[key] = entry;
  return entry;
}

std::size_t SoundCache::cacheSize() { return caches().size(); }

void SoundCache::clearChahe() {
  auto& m = caches();
  // The map is emptied before the entries are unloaded, so a getInstance made meanwhile creates a
  // new entry instead of finding one being torn down.
  auto all = std::move(m);
  m.clear();
  for (auto& [k, e] : all) e->unload();
}

// Waiting callbacks are dropped without being called. Whoever still holds the entry gets "no
// source" from a later load and null from play.
void SoundCache::unload() {
  for (auto& c : m_channels)
    if (c) c->stop();
  m_channels.clear();
  m_completes.clear();
  m_errors.clear();
  m_progress.clear();
  if (m_sound) {
    stopListening();
    m_sound->close();
    m_sound.reset();
  }
  m_url.clear();
  m_isLoaded = false;
  m_req.reset();
  m_bytes.clear();
  m_bytes.shrink_to_fit();
}

void SoundCache::load(Complete complete, Error error, Progress progress) {
  touch();
  if (m_isLoaded) {
    if (complete) complete();
    return;
  }
  // A sound without m_isLoaded means a load is under way. Failures reset m_sound, so the next load
  // call starts afresh instead of waiting here for an answer that has already gone out.
  if (m_sound) {
    if (complete) m_completes.push_back(std::move(complete));
    if (error) m_errors.push_back(std::move(error));
    if (progress) m_progress.push_back(std::move(progress));
    return;
  }
  if (m_bytes.empty() && !m_req && m_url.empty()) {
    // Nothing to load from: say so instead of never answering.
    if (error) error(-1, "no source");
    return;
  }
  if (complete) m_completes.push_back(std::move(complete));
  if (error) m_errors.push_back(std::move(error));
  if (progress) m_progress.push_back(std::move(progress));
  // The callbacks are queued and the listeners attached before loading starts, so an early event
  // finds both in place.
  m_sound = std::make_shared<rt::Sound>();
  listen();
  if (!m_bytes.empty()) {
    m_sound->loadBytes(m_bytes);  // decoded on the media worker; the answer comes as an event
  } else if (m_req) {
    m_sound->load(*m_req);
  } else {
    m_sound->load(StrUtil::myEncodeURI(m_url));
  }
}

void SoundCache::listen() {
  m_conns += m_sound->addEventListener(rt::ProgressEvent::PROGRESS, this, &SoundCache::onProgress);
  m_conns += m_sound->addEventListener(rt::Event::COMPLETE, this, &SoundCache::onComplete);
  m_conns += m_sound->addEventListener(rt::ErrorEvent::IO_ERROR, this, &SoundCache::onError);
}

void SoundCache::stopListening() {
  if (m_sound) m_sound->removeListenersOf(this);
}

void SoundCache::onProgress(rt::Event& e) {
  auto& p = static_cast<rt::ProgressEvent&>(e);
  // Iterates over a copy, since a callback may call load or clear the cache and so change
  // m_progress.
  auto list = m_progress;
  for (auto& fn : list) fn(p.bytesLoaded, p.bytesTotal);
}

void SoundCache::onComplete(rt::Event&) {
  // A callback may clear the cache and drop the last outside reference; this one keeps the entry
  // alive until the method returns.
  auto keep = shared_from_this();
  stopListening();
  // The lists are moved out first, so a callback that calls load again queues into fresh lists and
  // is not run or lost in this round.
  auto completes = std::move(m_completes);
  auto errors = std::move(m_errors);
  m_completes.clear();
  m_errors.clear();
  m_progress.clear();
  const std::int64_t bytes = pcmBytes();
  // m_isLoaded is still false here, so totalBytes leaves this sound out and makeRoom adds its size
  // exactly once.
  if (m_sound && m_sound->length() > 0 && !makeRoom(bytes)) {
    char why[128];
    std::snprintf(why, sizeof why, "sound cache full: %.1f MB more would pass the %.1f MB it may hold",
                  static_cast<double>(bytes) / (1 << 20), static_cast<double>(maxTotal()) / (1 << 20));
    rt::trace("SoundCache: ", m_url, " refused, ", why);
    m_sound->close();
    m_sound.reset();
    for (auto it = errors.rbegin(); it != errors.rend(); ++it) (*it)(-1, why);
  } else if (m_sound && m_sound->length() > 0) {
    // Set before the callbacks run, so that they can call play, length or extract straight away.
    m_isLoaded = true;
    for (auto it = completes.rbegin(); it != completes.rend(); ++it) (*it)();
  } else {
    m_sound.reset();
    for (auto it = errors.rbegin(); it != errors.rend(); ++it) (*it)(-1, "sound.length==0");
  }
}

void SoundCache::onError(rt::Event& e) {
  auto keep = shared_from_this();
  auto& err = static_cast<rt::ErrorEvent&>(e);
  std::string text = err.text;
  int code = err.errorID;
  stopListening();
  if (m_sound) m_sound->close();
  m_sound.reset();
  auto errors = std::move(m_errors);
  m_errors.clear();
  m_completes.clear();
  m_progress.clear();
  for (auto it = errors.rbegin(); it != errors.rend(); ++it) (*it)(code, text);
}

std::shared_ptr<rt::SoundChannel> SoundCache::play(double startMs, int loops, const rt::SoundTransform* transform) {
  if (!m_isLoaded || !m_sound) return nullptr;
  touch();
  auto ch = m_sound->play(startMs, loops, transform);
  if (!ch) return nullptr;
  // Finished channels are dropped at each new play, which keeps the list from growing when a sound
  // is played repeatedly.
  std::erase_if(m_channels, [](const auto& c) { return !c || !c->isPlaying(); });
  m_channels.push_back(ch);
  return ch;
}

double SoundCache::length() const { return m_isLoaded && m_sound ? m_sound->length() : 0; }

std::size_t SoundCache::extract(std::vector<float>& target, std::size_t frames, std::int64_t startFrame) {
  if (!m_isLoaded || !m_sound) return 0;
  touch();
  return m_sound->extract(target, frames, startFrame);
}

}  // namespace vela
