#include "vela/engine/loader/VLDecodedPictures.h"

#include <functional>
#include <list>
#include <mutex>
#include <string>

namespace vela {

namespace {

struct Kept {
  std::size_t hash;
  std::string bytes;
  rt::ImageLimits limits;
  rt::BitmapDataPtr bitmap;  // never handed out: each load takes a copy
  std::size_t size;          // its pixels' bytes and the file's, counted against MAX_BYTES
};

struct Store {
  std::mutex lock;
  std::list<Kept> pictures;  // the most recently used first
  std::size_t bytes = 0;
};

Store& store() {
  static Store s;
  return s;
}

bool sameLimits(const rt::ImageLimits& a, const rt::ImageLimits& b) {
  return a.maxSide == b.maxSide && a.maxPixels == b.maxPixels && a.scaleJpegToFit == b.scaleJpegToFit;
}

}  // namespace

rt::DecodedImage VLDecodedPictures::decode(std::string_view bytes, const rt::ImageLimits& limits) {
  Store& s = store();
  const std::size_t hash = std::hash<std::string_view>()(bytes);
  {
    std::lock_guard<std::mutex> hold(s.lock);
    for (auto it = s.pictures.begin(); it != s.pictures.end(); ++it) {
      if (it->hash != hash || it->bytes != bytes || !sameLimits(it->limits, limits)) continue;
      s.pictures.splice(s.pictures.begin(), s.pictures, it);
      rt::DecodedImage copy;
      copy.bitmap = it->bitmap->clone();
      return copy;
    }
  }
  rt::DecodedImage img = rt::ImageCodec::decode(bytes, limits);
  if (!img.ok() || img.bitmap->disposed()) return img;
  const std::size_t size = std::size_t(img.bitmap->width()) * std::size_t(img.bitmap->height()) * 4 + bytes.size();
  if (size > MAX_BYTES) return img;
  // The kept one is a copy too: what the caller does with its bitmap stays its own.
  Kept k{hash, std::string(bytes), limits, img.bitmap->clone(), size};
  std::lock_guard<std::mutex> hold(s.lock);
  s.bytes += size;
  s.pictures.push_front(std::move(k));
  while (s.pictures.size() > MAX_PICTURES || s.bytes > MAX_BYTES) {
    s.bytes -= s.pictures.back().size;
    s.pictures.pop_back();
  }
  return img;
}

std::size_t VLDecodedPictures::count() {
  std::lock_guard<std::mutex> hold(store().lock);
  return store().pictures.size();
}

void VLDecodedPictures::clear() {
  Store& s = store();
  std::lock_guard<std::mutex> hold(s.lock);
  s.pictures.clear();
  s.bytes = 0;
}

}  // namespace vela
