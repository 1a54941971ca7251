#include <gtest/gtest.h>

#include <cairo.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "rt/core/Geom.h"
#include "rt/display/CairoHandles.h"
#include "rt/display/FilterEffects.h"
#include "rt/display/Graphics.h"
#include "rt/display/GraphicsPlayer.h"
#include "rt/display/DisplayObject.h"
#include "rt/display/LayerInk.h"

using namespace rt;

namespace {

// A mostly empty layer: a bubble's long thin tail from the top left to a small box at the
// bottom right.
SurfacePtr tailLayer(int w, int h) {
  SurfacePtr s = imageSurface(CAIRO_FORMAT_ARGB32, w, h);
  CairoPtr c = contextFor(s.get());
  cairo_set_source_rgba(c.get(), 0.1, 0.6, 0.2, 1);
  cairo_move_to(c.get(), 6, 5);
  cairo_line_to(c.get(), w - 60, h - 40);
  cairo_line_to(c.get(), w - 70, h - 30);
  cairo_close_path(c.get());
  cairo_rectangle(c.get(), w - 70, h - 40, 50, 30);
  cairo_fill(c.get());
  cairo_surface_flush(s.get());
  return s;
}

// A bubble's path for a fill begun on g: a long thin tail from the top left to a box at the
// bottom right.
void bubbleWithTail(Graphics& g) {
  g.moveTo(8, 6);  // the tail
  g.lineTo(240, 190);
  g.lineTo(230, 200);
  g.lineTo(8, 6);
  g.moveTo(230, 180);  // the bubble
  g.lineTo(300, 180);
  g.lineTo(300, 225);
  g.lineTo(230, 225);
  g.lineTo(230, 180);
  g.endFill();
}

// g drawn at (3, 2), turned and scaled, over a plain background; notched: under a clip of all
// but the top right pixel, far from the fill (not one rectangle: the fill is composited whole).
SurfacePtr drawnOnBackground(const Graphics& g, int w, int h, bool notched, double turn = 0, double scale = 1) {
  SurfacePtr s = imageSurface(CAIRO_FORMAT_ARGB32, w, h);
  CairoPtr cr = contextFor(s.get());
  cairo_set_source_rgb(cr.get(), 0.9, 0.9, 0.8);
  cairo_paint(cr.get());
  if (notched) {
    cairo_rectangle(cr.get(), 0, 0, w - 1, h);
    cairo_rectangle(cr.get(), w - 1, 1, 1, h - 1);
    cairo_clip(cr.get());
  }
  cairo_translate(cr.get(), 3, 2);
  cairo_rotate(cr.get(), turn);
  cairo_scale(cr.get(), scale, scale);
  GraphicsPlayer::draw(cr.get(), g);
  cairo_surface_flush(s.get());
  return s;
}

// The same pixels on a surface of their own, that no step has told where its ink is.
SurfacePtr copyOfPixels(cairo_surface_t* s) {
  SurfacePtr out = imageSurface(CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(s), cairo_image_surface_get_height(s));
  CairoPtr c = contextFor(out.get());
  cairo_set_operator(c.get(), CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(c.get(), s, 0, 0);
  cairo_paint(c.get());
  cairo_surface_flush(out.get());
  return out;
}

std::string boxesText(const LayerInk& ink) {
  std::string t;
  for (const Rectangle& b : ink.boxes())
    t += "(" + std::to_string(int(b.x)) + "," + std::to_string(int(b.y)) + " " + std::to_string(int(b.width)) + "x" +
         std::to_string(int(b.height)) + ")";
  return t;
}

bool samePixels(cairo_surface_t* a, cairo_surface_t* b) {
  cairo_surface_flush(a);
  cairo_surface_flush(b);
  const int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
  const int stride = cairo_image_surface_get_stride(a);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const auto* p = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(a) + std::size_t(y) * stride);
      const auto* q = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(b) + std::size_t(y) * stride);
      if (p[x] != q[x]) {
        ADD_FAILURE() << "first difference at (" << x << ", " << y << "): " << std::hex << p[x] << " against " << q[x];
        return false;
      }
    }
  return true;
}

}  // namespace

// A shadow tells the layer where it left ink, so that the layer's ink is looked for only
// there; the boxes found are those of a scan of the whole layer, after one shadow or two,
// and also after steps that may put ink anywhere (a blur, a colour matrix that raises alpha,
// a colour transform with an alpha offset), which make the layer be scanned whole again.
TEST(LayerInkTest, InkAfterAShadowIsTheInkOfTheWholeLayer) {
  ColorTransform raiseAlpha;
  raiseAlpha.alphaOffset = 40;
  std::array<double, 20> opaque{};
  opaque[0] = opaque[6] = opaque[12] = 1;
  opaque[19] = 30;  // alpha + 30 everywhere
  const BitmapFilter shadow = BitmapFilter::dropShadow(6, 45, 0x000000, 0.8, 8, 8, 1, 2);
  struct Case {
    const char* name;
    std::function<void(cairo_surface_t*)> steps;
  } cases[] = {
      {"drop shadow", [&](cairo_surface_t* s) { FilterEffects::apply(s, shadow); }},
      {"far shadow, three passes",
       [&](cairo_surface_t* s) { FilterEffects::apply(s, BitmapFilter::dropShadow(30, 300, 0x202020, 1, 12, 4, 1, 3)); }},
      {"knockout", [&](cairo_surface_t* s) {
         FilterEffects::apply(s, BitmapFilter::dropShadow(5, 60, 0xFF0000, 1, 8, 8, 1, 2, false, true));
       }},
      {"inner", [&](cairo_surface_t* s) {
         FilterEffects::apply(s, BitmapFilter::dropShadow(4, 45, 0x000000, 0.7, 5, 5, 1, 1, true));
       }},
      {"two shadows", [&](cairo_surface_t* s) {
         FilterEffects::apply(s, shadow);
         FilterEffects::apply(s, BitmapFilter::glow(0x00FF00, 1, 10, 10, 2, 3));
       }},
      {"shadow, then blur", [&](cairo_surface_t* s) {
         FilterEffects::apply(s, shadow);
         FilterEffects::apply(s, BitmapFilter::blur(24, 24, 2));
       }},
      {"shadow, then a colour matrix raising alpha", [&](cairo_surface_t* s) {
         FilterEffects::apply(s, shadow);
         FilterEffects::apply(s, BitmapFilter::colorMatrix(opaque));
       }},
      {"shadow, then an alpha offset", [&](cairo_surface_t* s) {
         FilterEffects::apply(s, shadow);
         FilterEffects::applyColorTransform(s, raiseAlpha);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SurfacePtr layer = tailLayer(300, 220);
    c.steps(layer.get());
    SurfacePtr copy = copyOfPixels(layer.get());
    const std::string got = boxesText(LayerInk::of(layer.get())), want = boxesText(LayerInk::of(copy.get()));
    EXPECT_FALSE(want.empty());
    EXPECT_EQ(got, want);
  }
}

// A gradient fill of a long thin shape is composited only over the rows its coverage
// reaches: the pixels are those of the fill composited over the whole of its box (as it is
// under a clip that is not one rectangle, here the whole target but a pixel far from it).
TEST(CoverageClipTest, ThinGradientFillsGiveThePixelsOfTheWholeBox) {
  const int w = 320, h = 240;
  Matrix box;
  box.createGradientBox(260, 200, 0.3, 20, 10);
  struct Case {
    const char* name;
    GradientType type;
    std::vector<std::uint32_t> colors;
  } cases[] = {
      {"linear", GradientType::Linear, {0xFF0000, 0x0000FF}},
      {"radial", GradientType::Radial, {0xFFFFFF, 0x008000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Graphics g;
    g.beginGradientFill(c.type, c.colors, {1, 0.8}, {0, 255}, box);
    bubbleWithTail(g);
    SurfacePtr banded = drawnOnBackground(g, w, h, false), whole = drawnOnBackground(g, w, h, true);
    EXPECT_TRUE(samePixels(banded.get(), whole.get()));
    // The fill reached both ends of the tail and the bubble.
    SurfacePtr empty = imageSurface(CAIRO_FORMAT_ARGB32, w, h);
    {
      CairoPtr cr = contextFor(empty.get());
      cairo_set_source_rgb(cr.get(), 0.9, 0.9, 0.8);
      cairo_paint(cr.get());
    }
    cairo_surface_flush(banded.get());
    const int stride = cairo_image_surface_get_stride(banded.get());
    auto at = [&](cairo_surface_t* s, int x, int y) {
      return reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(s) + std::size_t(y) * stride)[x];
    };
    cairo_surface_flush(empty.get());
    EXPECT_NE(at(banded.get(), 124, 102), at(empty.get(), 124, 102));
    EXPECT_NE(at(banded.get(), 290, 220), at(empty.get(), 290, 220));
    EXPECT_EQ(at(banded.get(), 290, 20), at(empty.get(), 290, 20));
  }
}

// A padded gradient fill made for the bubble's box is an end stop's colour all along the
// tail (radial: its last stop, outside its end circle; linear: its first, before its start):
// there the mask is painted with that colour (opaque), or not at all (clear), and the pixels
// are those of the gradient composited over the whole of the fill's box, also under a turn
// and a scale; a stop partly transparent keeps the gradient everywhere.
TEST(CoverageClipTest, GradientFillsBeyondTheirEndsGiveThePixelsOfTheGradient) {
  const int w = 320, h = 240;
  constexpr std::uint32_t kBackground = 0xFFE6E6CCu, kNoCheck = 0;
  struct Case {
    const char* name;
    GradientType type;
    double firstAlpha, lastAlpha;
    double turn, scale;
    std::uint32_t tail;  // the middle of the tail
  } cases[] = {
      {"radial, opaque end", GradientType::Radial, 0.7, 1, 0, 1, 0xFF206090u},
      {"radial, clear end", GradientType::Radial, 0.7, 0, 0, 1, kBackground},
      {"radial, half clear end", GradientType::Radial, 0.7, 0.5, 0, 1, kNoCheck},
      {"radial, opaque end, turned and scaled", GradientType::Radial, 0.7, 1, 0.2, 0.8, 0xFF206090u},
      {"radial, clear end, turned", GradientType::Radial, 0.7, 0, -0.15, 1, kBackground},
      {"linear, opaque start", GradientType::Linear, 1, 0.7, 0, 1, 0xFFFFFFFFu},
      {"linear, clear start", GradientType::Linear, 0, 1, 0, 1, kBackground},
      {"linear, half clear start", GradientType::Linear, 0.5, 1, 0, 1, kNoCheck},
      {"linear, opaque start, turned and scaled", GradientType::Linear, 1, 1, 0.3, 0.7, 0xFFFFFFFFu},
      {"linear, clear start, turned", GradientType::Linear, 0, 0.7, -0.2, 1, kBackground},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Matrix box;
    box.createGradientBox(70, 45, 0.4, 230, 180);
    Graphics g;
    g.beginGradientFill(c.type, {0xFFFFFF, 0x206090}, {c.firstAlpha, c.lastAlpha}, {0, 255}, box);
    bubbleWithTail(g);
    SurfacePtr split = drawnOnBackground(g, w, h, false, c.turn, c.scale),
               whole = drawnOnBackground(g, w, h, true, c.turn, c.scale);
    EXPECT_TRUE(samePixels(split.get(), whole.get()));
    if (c.tail == kNoCheck) continue;
    cairo_matrix_t m;
    cairo_matrix_init_translate(&m, 3, 2);
    cairo_matrix_rotate(&m, c.turn);
    cairo_matrix_scale(&m, c.scale, c.scale);
    double x = 120, y = 100.5;  // on the tail's centre line (8, 6) - (235, 195)
    cairo_matrix_transform_point(&m, &x, &y);
    const int stride = cairo_image_surface_get_stride(split.get());
    const std::uint32_t p =
        reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(split.get()) + std::size_t(y) * stride)[int(x)];
    EXPECT_EQ(p, c.tail);
  }
}
