#pragma once
// VLMediaLoader: an image or animation clip for one user (the element icon). Each URL is
// downloaded once: the first successful loader of a URL stands for it in the cache, later
// loaders copy its decoded image or load its clip bytes. A failed try is repeated on the fifth
// frame after, at most three times; then COMPLETE comes with the state UNLOAD, so users tell
// success from failure by state() after COMPLETE.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "rt/display/Bitmap.h"
#include "rt/display/DisplayObject.h"
#include "vela/engine/loader/VLLoader.h"
#include "rt/core/Connection.h"

namespace vela {

class VLMediaLoader;
using VLMediaLoaderPtr = std::shared_ptr<VLMediaLoader>;

class VLMediaLoader : public rt::DisplayObjectContainer {
  struct Key {
    explicit Key() = default;
  };

public:
  // The file extension of animation clips.
  static constexpr const char* CLIP_EXTENSION = "json";
  // A dimension that stays 0 after the size checks counts as this.
  static constexpr double DEFAULT_SIZE = 20;

  VLMediaLoader(Key, std::string url, bool smoothing);
  ~VLMediaLoader() override;

  // Always a new loader; it stands for its URL when none does yet and the URL is not packaged.
  static VLMediaLoaderPtr getInstance(const std::string& url, bool smoothing = true);
  static void unloadCache();
  static std::size_t cacheSize();

  void loadImage();
  void unload();

  std::uint32_t state() const { return m_state; }
  const std::shared_ptr<rt::Bitmap>& bmp() const { return m_bmp; }
  // What to show: the clip's display loader for a clip, else the bitmap; none when not loaded.
  rt::DisplayObjectPtr displayObj() const;
  bool isMovie() const { return m_isMovie; }
  double ow() const { return m_ow; }
  double oh() const { return m_oh; }
  const std::string& url() const { return m_url; }
  std::string getBytes() const;
  std::uint32_t tries() const { return m_nTry; }

private:
  static std::map<std::string, VLMediaLoaderPtr>& cache();
  VLMediaLoaderPtr entry() const;
  VLMediaLoaderPtr self() { return std::static_pointer_cast<VLMediaLoader>(shared_from_this()); }
  void takeLoader();
  void releaseLoader();
  void fetch();
  // Copies the loaded entry's content; false when it cannot.
  bool copyFrom(const VLMediaLoader& other);
  void waitFor(const VLMediaLoaderPtr& other);
  void loaded();
  void check();
  void failedTry();
  void complete();
  void later(std::int32_t frames, void (VLMediaLoader::*fn)());

  std::string m_url;
  bool m_isMovie;
  bool m_smoothing;
  std::uint32_t m_state;
  VLLoaderPtr m_loader;
  std::shared_ptr<rt::Bitmap> m_bmp;
  std::weak_ptr<VLMediaLoader> m_waitingOn;
  std::uint32_t m_nTry = 0;
  std::int32_t m_chk = 0;
  double m_ow = 0, m_oh = 0;
  std::uint64_t m_generation = 0;  // moves on when a load is dropped, voiding deferred steps

protected:
  // Listeners registered on other objects (and on this one) that call this object.
  rt::Connections m_conns;
};

}  // namespace vela
