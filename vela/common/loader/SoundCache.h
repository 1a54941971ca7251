#pragma once
// SoundCache: one loaded sound per URL (or packaged file), shared by every part that plays
// it, with the channels it handed out so that clearing the cache (when a book closes)
// silences everything.
//
// The decoded sounds together stay within a bound (maxTotalBytes, 256 MB by default). A sound
// that would go past it makes room by evicting the least recently used sounds not in use:
// held by nothing but the cache and with no channel playing (a later getInstance loads them
// again). When that is not room enough the new sound is refused: its load fails with the
// error callback (-1 and a text saying the cache is full).
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "rt/net/URLRequest.h"
#include "rt/sound/Sound.h"
#include "rt/sound/SoundChannel.h"
#include "rt/sound/SoundTransform.h"
#include "rt/core/Connection.h"

namespace vela {

class SoundCache;
using SoundCachePtr = std::shared_ptr<SoundCache>;

class SoundCache : public std::enable_shared_from_this<SoundCache> {
public:
  using Complete = std::function<void()>;
  using Error = std::function<void(int code, const std::string& text)>;
  using Progress = std::function<void(double loaded, double total)>;

  // The entry of the trimmed URL, made with the bytes and request when new. For an existing
  // entry the bytes passed are cleared at once and the entry keeps its own data.
  static SoundCachePtr getInstance(const std::string& url, std::vector<std::uint8_t>* bytes = nullptr,
                                   const rt::URLRequest* request = nullptr);
  static void clearChahe();
  static std::size_t cacheSize();
  // Bytes of decoded sound the cache holds, and the bound on them (0: none).
  static std::int64_t totalBytes();
  static std::int64_t maxTotalBytes();
  static void setMaxTotalBytes(std::int64_t bytes);
  static constexpr std::int64_t DEFAULT_MAX_TOTAL_BYTES = 256ll << 20;

  // Loaded: complete at once. Loading: the callbacks wait. Otherwise a load starts (packaged
  // bytes, else the request, else the URL). With no source at all the error callback gets
  // (-1, "no source"). Waiting callbacks run last-queued first.
  void load(Complete complete = nullptr, Error error = nullptr, Progress progress = nullptr);
  std::shared_ptr<rt::SoundChannel> play(double startMs = 0, int loops = 0, const rt::SoundTransform* transform = nullptr);
  double length() const;
  std::size_t extract(std::vector<float>& target, std::size_t frames, std::int64_t startFrame = -1);

  const std::string& url() const { return m_url; }
  bool isLoaded() const { return m_isLoaded; }
  bool isLoading() const { return m_sound != nullptr && !m_isLoaded; }

  SoundCache(std::string url, std::vector<std::uint8_t> bytes, std::optional<rt::URLRequest> req);
  ~SoundCache();

private:
  void listen();
  void stopListening();
  void onProgress(rt::Event& e);
  void onComplete(rt::Event& e);
  void onError(rt::Event& e);
  void unload();
  void touch();
  std::int64_t pcmBytes() const;      // the samples of the sound held, loaded or not
  std::int64_t decodedBytes() const;  // those of a loaded sound: what the cache counts
  bool inUse() const;
  // Evicts unused sounds, least recently used first, until `bytes` more fit; false when they
  // cannot.
  bool makeRoom(std::int64_t bytes);

  static std::map<std::string, SoundCachePtr>& caches();
  static std::int64_t& maxTotal();

  std::string m_url;
  std::vector<std::uint8_t> m_bytes;
  std::optional<rt::URLRequest> m_req;
  std::shared_ptr<rt::Sound> m_sound;
  std::vector<std::shared_ptr<rt::SoundChannel>> m_channels;
  bool m_isLoaded = false;
  std::uint64_t m_lastUse = 0;
  std::vector<Complete> m_completes;
  std::vector<Error> m_errors;
  std::vector<Progress> m_progress;

protected:
  // Listeners registered on other objects (and on this one) that call this object.
  rt::Connections m_conns;
};

}  // namespace vela
