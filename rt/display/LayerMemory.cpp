#include "rt/display/LayerMemory.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace rt {

namespace {

const cairo_user_data_key_t kGivenKey{};

SurfacePtr freshSurface(cairo_format_t format, int w, int h) {
  return SurfacePtr(cairo_image_surface_create(format, w, h));
}

// The part of ranges from `from` on (cut at it); the part before it is cleared.
LayerMemory::Ranges clearBefore(unsigned char* data, const LayerMemory::Ranges& ranges, std::size_t from) {
  LayerMemory::Ranges rest;
  for (const auto& [at, n] : ranges) {
    const std::size_t end = at + n;
    if (at < from) std::memset(data + at, 0, std::min(end, from) - at);
    if (end > from) rest.emplace_back(std::max(at, from), end - std::max(at, from));
  }
  return rest;
}

}  // namespace

// A surface's memory: its block, and what is known of where the surface wrote.
struct LayerMemory::Given {
  Block block;
  std::size_t used;     // the bytes the surface covers, from the block's start
  int stride;
  bool inkNoted = false;
  Ranges ink;           // within used, when noted
  Ranges beyond;        // of the block past used: left as they were
};

SurfacePtr imageSurface(cairo_format_t format, int w, int h) { return LayerMemory::surface(format, w, h); }

LayerMemory& LayerMemory::instance() {
  static LayerMemory* memory = new LayerMemory();  // outlives every surface, even at exit
  return *memory;
}

bool LayerMemory::take(std::size_t bytes, Block& got) {
  std::lock_guard<std::mutex> lock(m_lock);
  // The smallest kept block that holds the layer, unless it is much larger than asked.
  std::size_t best = m_free.size();
  for (std::size_t i = 0; i < m_free.size(); ++i)
    if (m_free[i].bytes >= bytes && m_free[i].bytes <= bytes + bytes / 2 &&
        (best == m_free.size() || m_free[i].bytes < m_free[best].bytes))
      best = i;
  if (best == m_free.size()) return false;
  got = std::move(m_free[best]);
  m_free[best] = std::move(m_free.back());
  m_free.pop_back();
  m_keptBytes -= got.bytes;
  return true;
}

void LayerMemory::give(Block block) {
  {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_keptBytes + block.bytes <= kKeptBytes) {
      m_keptBytes += block.bytes;
      m_free.push_back(std::move(block));
      return;
    }
  }
  std::free(block.data);
}

void LayerMemory::noteInk(cairo_surface_t* s, const std::vector<Rectangle>& boxes) {
  auto* given = static_cast<Given*>(cairo_surface_get_user_data(s, &kGivenKey));
  if (!given) return;
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  const int bpp = cairo_image_surface_get_format(s) == CAIRO_FORMAT_ARGB32 ? 4 : 0;
  if (bpp == 0) return;
  Ranges ink;
  for (const Rectangle& b : boxes) {
    const int x0 = std::max(0, int(std::floor(b.x))), x1 = std::min(w, int(std::ceil(b.right())));
    const int y0 = std::max(0, int(std::floor(b.y))), y1 = std::min(h, int(std::ceil(b.bottom())));
    for (int y = y0; x0 < x1 && y < y1; ++y)
      ink.emplace_back(std::size_t(y) * std::size_t(given->stride) + std::size_t(x0) * bpp, std::size_t(x1 - x0) * bpp);
  }
  given->ink = std::move(ink);
  given->inkNoted = true;
}

std::size_t LayerMemory::keptBytes() {
  LayerMemory& m = instance();
  std::lock_guard<std::mutex> lock(m.m_lock);
  return m.m_keptBytes;
}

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
  auto given = std::make_unique<Given>();
  if (m.take(bytes, given->block)) {
    // Only what the last layer in this memory may have left is cleared.
    given->beyond = clearBefore(given->block.data, given->block.dirty, bytes);
    given->block.dirty.clear();
  } else {
    given->block.data = static_cast<unsigned char*>(std::calloc(bytes, 1));
    given->block.bytes = bytes;
    if (!given->block.data) return freshSurface(format, w, h);
  }
  given->used = bytes;
  given->stride = stride;
  unsigned char* data = given->block.data;
  SurfacePtr s(cairo_image_surface_create_for_data(data, format, w, h, stride));
  if (cairo_surface_status(s.get()) == CAIRO_STATUS_SUCCESS &&
      cairo_surface_set_user_data(s.get(), &kGivenKey, given.get(), [](void* p) {
        std::unique_ptr<Given> g(static_cast<Given*>(p));
        Block b = std::move(g->block);
        b.dirty = g->inkNoted ? std::move(g->ink) : Ranges{{0, g->used}};
        b.dirty.insert(b.dirty.end(), g->beyond.begin(), g->beyond.end());
        instance().give(std::move(b));
      }) == CAIRO_STATUS_SUCCESS) {
    given.release();
    return s;
  }
  s.reset();
  Block b = std::move(given->block);
  b.dirty = {{0, bytes}};
  b.dirty.insert(b.dirty.end(), given->beyond.begin(), given->beyond.end());
  m.give(std::move(b));
  return freshSurface(format, w, h);
}

}  // namespace rt
