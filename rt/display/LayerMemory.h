#pragma once
// LayerMemory (internal to the renderer): the pixel memory of large offscreen layers, kept
// for the next layer when a layer goes. A layer of a page's size is about 2 MB: fresh memory
// of that size comes from the system page by page, and faulting it in costs more than drawing
// the layer; memory kept from a layer let go serves the next one after a clear. A layer whose
// ink was noted before it went (LayerInk) leaves only its ink to clear: a shape with a long
// thin tail has a layer of its bounding box's size, mostly empty.
#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

#include "rt/core/Geom.h"
#include "rt/display/CairoHandles.h"

namespace rt {

class LayerMemory {
public:
  // Layers smaller than this take fresh memory (the allocator keeps small blocks anyway).
  static constexpr std::size_t kMinBytes = 64 * 1024;
  // At most this much memory is kept unused; a layer let go beyond it is freed.
  static constexpr std::size_t kKeptBytes = 8 * 1024 * 1024;

  // A cleared (transparent) image surface of w x h (at least 1 x 1), its pixels in kept memory
  // when some fits, given back when the surface is destroyed.
  static SurfacePtr surface(cairo_format_t format, int w, int h);
  // Notes that every pixel of s that is not all zero lies within boxes (pixels of s): once s
  // goes, only those are cleared for the next layer in its memory. Its pixels must not change
  // after that. Nothing is noted for a surface not made here.
  static void noteInk(cairo_surface_t* s, const std::vector<Rectangle>& boxes);
  // The memory kept unused now, in bytes.
  static std::size_t keptBytes();
  // Frees the memory kept unused.
  static void clear();

  // Byte ranges (offset, length) of a block that may hold non-zero bytes; the rest is zero.
  using Ranges = std::vector<std::pair<std::size_t, std::size_t>>;

private:
  struct Block {
    unsigned char* data;
    std::size_t bytes;
    Ranges dirty;
  };
  struct Given;
  static LayerMemory& instance();
  bool take(std::size_t bytes, Block& got);
  void give(Block block);

  std::mutex m_lock;  // a surface may be destroyed on another thread than the one that made it
  std::vector<Block> m_free;
  std::size_t m_keptBytes = 0;
};

}  // namespace rt
