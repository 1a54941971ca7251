/*
 * Larger image surfaces get their pixels from blocks that earlier surfaces have finished with.
 * surface() takes a kept block or allocates a zeroed one, and ties it to the Cairo surface as user
 * data. When the surface is destroyed, Cairo runs the callback that hands the block to give(),
 * which keeps it for a later take() or frees it. The free list and its byte total change together
 * under m_lock.
 */
#include "rt/display/LayerMemory.h"

#include <cstdlib>
#include <cstring>

namespace rt {

namespace {

// bytes is the block's full size, which may exceed what the layer uses, so m_keptBytes stays right
// when it returns.
struct Given {
  unsigned char* data;
  std::size_t bytes;
};
const cairo_user_data_key_t kGivenKey{};

SurfacePtr freshSurface(cairo_format_t format, int w, int h) {
  return SurfacePtr(cairo_image_surface_create(format, w, h));
}

}  // namespace

SurfacePtr imageSurface(cairo_format_t format, int w, int h) { return LayerMemory::surface(format, w, h); }

LayerMemory& LayerMemory::instance() {
  static LayerMemory* memory = new LayerMemory();  // outlives every surface, even at exit
  return *memory;
}

// A request for 1,000,000 bytes accepts blocks up to 1,500,000; got receives the real size.
unsigned char* LayerMemory::take(std::size_t bytes, std::size_t& got) {
  std::lock_guard<std::mutex> lock(m_lock);
  // The smallest kept block that holds the layer, unless it is much larger than asked.
  std::size_t best = m_free.size();
  for (std::size_t i = 0; i < m_free.size(); ++i)
    if (m_free[i].bytes >= bytes && m_free[i].bytes <= bytes + bytes / 2 &&
        (best == m_free.size() || m_free[i].bytes < m_free[best].bytes))
      best = i;
  if (best == m_free.size()) return nullptr;
  const Block b = m_free[best];
  // List order carries no meaning, so the last block fills the gap.
  m_free[best] = m_free.back();
  m_free.pop_back();
  m_keptBytes -= b.bytes;
  got = b.bytes;
  return b.data;
}

void LayerMemory::give(unsigned char* data, std::size_t bytes) {
  {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_keptBytes + bytes <= kKeptBytes) {
      m_free.push_back({data, bytes});
      m_keptBytes += bytes;
      return;
    }
  }
  std::free(data);
}

std::size_t LayerMemory::keptBytes() {
  LayerMemory& m = instance();
  std::lock_guard<std::mutex> lock(m.m_lock);
  return m.m_keptBytes;
}

// Blocks under live surfaces are not in m_free and stay valid.
void LayerMemory::clear() {
  LayerMemory& m = instance();
  std::vector<Block> blocks;
  {
    std::lock_guard<std::mutex> lock(m.m_lock);
    blocks.swap(m.m_free);
    m.m_keptBytes = 0;
  }
  for (const Block& b : blocks) std::free(b.data);
}

SurfacePtr LayerMemory::surface(cairo_format_t format, int w, int h) {
  w = w > 0 ? w : 1;
  h = h > 0 ? h : 1;
  const int stride = cairo_format_stride_for_width(format, w);
  const std::size_t bytes = stride > 0 ? std::size_t(stride) * std::size_t(h) : 0;
  if (bytes < kMinBytes) return freshSurface(format, w, h);
  LayerMemory& m = instance();
  std::size_t got = 0;
  unsigned char* data = m.take(bytes, got);
  if (data) {
    // A reused block still holds old pixels; calloc's is already zero.
    std::memset(data, 0, bytes);
  } else {
    data = static_cast<unsigned char*>(std::calloc(bytes, 1));
    got = bytes;
    if (!data) return freshSurface(format, w, h);
  }
  SurfacePtr s(cairo_image_surface_create_for_data(data, format, w, h, stride));
  auto* given = new Given{data, got};
  if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_set_user_data(s.get(), &kGivenKey, given, [](void* p) {
        auto* g = static_cast<Given*>(p);
        instance().give(g->data, g->bytes);
        delete g;
      }) != CAIRO_STATUS_SUCCESS) {
    // The surface goes first, since give() may pass its pixels to another thread at once.
    s.reset();
    delete given;
    m.give(data, got);
    return freshSurface(format, w, h);
  }
  return s;
}

}  // namespace rt
