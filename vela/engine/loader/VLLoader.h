#pragma once
// VLLoader: a pooled display loader that turns image or animation-clip bytes into something
// shown. It fetches through VLURLLoader (the open package first), then decodes: bytes that
// are an image (PNG, JPEG, GIF) become a bitmap within the runtime's image limits, anything
// else is loaded as an animation clip (clips are data only: nothing in them runs). The result
// becomes the loader's child; COMPLETE, ErrorEvent::IO_ERROR or SECURITY_ERROR report the end,
// always after loadByUrl or loadBytes has returned.
#include <cstddef>
#include <memory>
#include <string>

#include "rt/clip/AnimationClip.h"
#include "rt/display/BitmapData.h"
#include "rt/display/DisplayObject.h"
#include "rt/image/ImageCodec.h"
#include "vela/engine/loader/VLURLLoader.h"

namespace vela {

class VLLoader : public rt::DisplayObjectContainer {
  struct Key {
    explicit Key() = default;
  };

public:
  explicit VLLoader(Key) {}
  ~VLLoader() override;

  // A loader from the pool, or a new one when the pool is empty.
  static std::shared_ptr<VLLoader> getInstance();
  // Stops and unloads the loader's content, closes its transfer, takes it off its parent and
  // pools it (once). None does nothing.
  static void returnInstance(const std::shared_ptr<VLLoader>& loader);
  static std::size_t poolSize();

  void loadByUrl(const std::string& url);
  void loadBytes(std::string bytes);
  // Stops the content (clips stopped), drops it and any transfer.
  void unloadAndStop();

  const std::string& url() const { return m_url; }
  rt::BitmapDataPtr bitmapData() const { return m_bitmapData; }
  const std::shared_ptr<rt::AnimationClip>& clip() const { return m_clip; }
  // The loaded file's bytes (kept for a clip; empty for an image).
  const std::string& bytes() const { return m_bytes; }
  // The loaded content's size; 0 when it cannot be read.
  double contentWidth() const;
  double contentHeight() const;

private:
  // Decodes the bytes (a large picture off the loop); results come back on the loop in order.
  void decode(std::string bytes, std::uint64_t generation);
  void decoded(const rt::DecodedImage& img);
  void loadClip(std::string bytes);
  void failed(const std::string& type, const std::string& text, int id);

  std::string m_url;
  VLURLLoaderPtr m_fetch;
  rt::BitmapDataPtr m_bitmapData;
  std::shared_ptr<rt::AnimationClip> m_clip;
  std::string m_bytes;
  std::uint64_t m_generation = 0;
};

using VLLoaderPtr = std::shared_ptr<VLLoader>;

}  // namespace vela
