// The pixel memory of large layers: a layer let go lends its memory to the next one of about
// its size, which starts transparent all the same; memory kept unused has a limit.
#include "rt/display/LayerMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using rt::LayerMemory;

// True when every byte of the surface's pixels is 0.
bool clearedLayer(cairo_surface_t* s) {
  cairo_surface_flush(s);
  const unsigned char* p = cairo_image_surface_get_data(s);
  const std::size_t n = std::size_t(cairo_image_surface_get_stride(s)) * std::size_t(cairo_image_surface_get_height(s));
  for (std::size_t i = 0; i < n; ++i)
    if (p[i] != 0) return false;
  return true;
}

void paintLayerOpaque(cairo_surface_t* s) {
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgba(cr, 0.2, 0.4, 0.6, 1);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(s);
}

TEST(LayerMemory, ALayerLetGoLendsItsMemoryToTheNextWhichStartsClear) {
  LayerMemory::clear();  // whatever earlier drawings left
  struct Case {
    cairo_format_t format;
    int w, h, nextW, nextH;
    bool reused;  // the next one takes the first one's memory
  } cases[] = {
      {CAIRO_FORMAT_ARGB32, 802, 602, 803, 601, true},  // a page's layer, then one a pixel off
      {CAIRO_FORMAT_A8, 800, 600, 790, 600, true},      // a coverage mask
      {CAIRO_FORMAT_ARGB32, 802, 602, 200, 200, false},  // much smaller: fresh memory
      {CAIRO_FORMAT_ARGB32, 60, 60, 60, 60, false},      // small layers are not kept
  };
  for (const Case& c : cases) {
    const unsigned char* first = nullptr;
    {
      rt::SurfacePtr s = LayerMemory::surface(c.format, c.w, c.h);
      ASSERT_EQ(cairo_surface_status(s.get()), CAIRO_STATUS_SUCCESS);
      EXPECT_TRUE(clearedLayer(s.get()));
      paintLayerOpaque(s.get());
      first = cairo_image_surface_get_data(s.get());
    }
    const std::size_t given = LayerMemory::keptBytes();
    rt::SurfacePtr next = LayerMemory::surface(c.format, c.nextW, c.nextH);
    EXPECT_EQ(LayerMemory::keptBytes() < given, c.reused) << c.w << "x" << c.h;
    if (c.reused) {
      EXPECT_EQ(cairo_image_surface_get_data(next.get()), first);
    }
    EXPECT_EQ(cairo_image_surface_get_width(next.get()), c.nextW);
    EXPECT_EQ(cairo_image_surface_get_height(next.get()), c.nextH);
    EXPECT_TRUE(clearedLayer(next.get())) << c.w << "x" << c.h;
    // What is drawn on the lent memory is what fresh memory shows.
    paintLayerOpaque(next.get());
    rt::SurfacePtr fresh(cairo_image_surface_create(c.format, c.nextW, c.nextH));
    paintLayerOpaque(fresh.get());
    const int stride = cairo_image_surface_get_stride(fresh.get());
    ASSERT_EQ(cairo_image_surface_get_stride(next.get()), stride);
    EXPECT_EQ(std::vector<unsigned char>(cairo_image_surface_get_data(next.get()),
                                         cairo_image_surface_get_data(next.get()) + std::size_t(stride) * c.nextH),
              std::vector<unsigned char>(cairo_image_surface_get_data(fresh.get()),
                                         cairo_image_surface_get_data(fresh.get()) + std::size_t(stride) * c.nextH));
    next.reset();
    EXPECT_LE(LayerMemory::keptBytes(), LayerMemory::kKeptBytes);
    LayerMemory::clear();
    EXPECT_EQ(LayerMemory::keptBytes(), 0u);
  }
}

TEST(LayerMemory, MemoryKeptUnusedStaysWithinItsLimit) {
  LayerMemory::clear();
  // Many page-sized layers at once, all let go: only the limit's worth stays.
  std::vector<rt::SurfacePtr> layers;
  for (int i = 0; i < 12; ++i) layers.push_back(LayerMemory::surface(CAIRO_FORMAT_ARGB32, 1024, 768));
  for (auto& l : layers) EXPECT_TRUE(clearedLayer(l.get()));
  layers.clear();
  EXPECT_LE(LayerMemory::keptBytes(), LayerMemory::kKeptBytes);
  EXPECT_GE(LayerMemory::keptBytes(), LayerMemory::kKeptBytes - std::size_t(1024) * 768 * 4);
  // Taken again, the kept blocks serve, each cleared.
  for (int i = 0; i < 3; ++i) layers.push_back(LayerMemory::surface(CAIRO_FORMAT_ARGB32, 1024, 768));
  for (auto& l : layers) EXPECT_TRUE(clearedLayer(l.get()));
}

}  // namespace
