#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "rt/display/CairoHandles.h"
#include "rt/display/FilterEffects.h"
#include "rt/display/Shape.h"
#include "rt/display/Stage.h"
#include "tests/support/TestSupport.h"

using namespace rt;

namespace {

// The shadow's coverage worked out pixel by pixel from the formulas (w x h): shifted alpha
// of the premultiplied ARGB32 pixels (tightly packed), box blurs, strength and alpha.
std::vector<int> referenceCoverage(const std::vector<std::uint32_t>& px, int w, int h, const BitmapFilter& f) {
  const int rx = f.blurX > 1 ? std::min(128, int(f.blurX / 2)) : 0, ry = f.blurY > 1 ? std::min(128, int(f.blurY / 2)) : 0;
  const int passes = std::clamp(f.quality, 1, 3), outside = f.inner ? 255 : 0;
  const int dx = int(std::lround(std::cos(f.angle * M_PI / 180) * f.distance));
  const int dy = int(std::lround(std::sin(f.angle * M_PI / 180) * f.distance));
  std::vector<int> sh(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int sx = x - dx, sy = y - dy;
      int a = (sx < 0 || sy < 0 || sx >= w || sy >= h) ? 0 : int(px[size_t(sy) * w + sx] >> 24);
      sh[size_t(y) * w + x] = f.inner ? 255 - a : a;
    }
  auto box = [&](int r, bool rows) {
    if (r <= 0) return;
    std::vector<int> out(sh.size());
    const int win = 2 * r + 1;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        int sum = 0;
        for (int k = -r; k <= r; ++k) {
          int X = rows ? x + k : x, Y = rows ? y : y + k;
          sum += (X < 0 || Y < 0 || X >= w || Y >= h) ? outside : sh[size_t(Y) * w + X];
        }
        out[size_t(y) * w + x] = (sum + win / 2) / win;
      }
    sh = out;
  };
  for (int i = 0; i < passes; ++i) {
    box(rx, true);
    box(ry, false);
  }
  for (int& v : sh) v = int(std::min(255.0, v * f.strength) * f.alpha + 0.5);
  return sh;
}

// The shadow worked out pixel by pixel from the formulas: the coverage combined with the
// object. The reference the alpha-plane shadow is held to.
std::vector<std::uint32_t> referenceShadow(const std::vector<std::uint32_t>& px, int w, int h, const BitmapFilter& f) {
  auto mul = [](int a, int b) { return (a * b + 127) / 255; };
  const std::vector<int> sh = referenceCoverage(px, w, h, f);
  const int cr = (f.color >> 16) & 0xFF, cg = (f.color >> 8) & 0xFF, cb = f.color & 0xFF;
  std::vector<std::uint32_t> out(px.size());
  for (size_t i = 0; i < px.size(); ++i) {
    int sa = sh[i];
    std::uint32_t o = px[i];
    int oa = int(o >> 24);
    if (f.inner) sa = mul(sa, oa);
    else if (f.knockout) sa = mul(sa, 255 - oa);
    int s[4] = {sa, mul(cr, sa), mul(cg, sa), mul(cb, sa)};
    int p[4] = {oa, int((o >> 16) & 0xFF), int((o >> 8) & 0xFF), int(o & 0xFF)};
    int r[4];
    for (int c = 0; c < 4; ++c) {
      if (f.knockout || f.hideObject) r[c] = s[c];
      else if (f.inner) r[c] = s[c] + mul(p[c], 255 - sa);
      else r[c] = p[c] + mul(s[c], 255 - oa);
    }
    out[i] = (std::uint32_t(r[0]) << 24) | (std::uint32_t(r[1]) << 16) | (std::uint32_t(r[2]) << 8) | std::uint32_t(r[3]);
  }
  return out;
}

// A 90 x 70 layer: a turned ellipse with a half-transparent gradient and soft edges.
SurfacePtr sampleLayer() {
  SurfacePtr s = imageSurface(CAIRO_FORMAT_ARGB32, 90, 70);
  CairoPtr c = contextFor(s.get());
  cairo_translate(c.get(), 45, 35);
  cairo_rotate(c.get(), 0.4);
  cairo_scale(c.get(), 28, 16);
  cairo_arc(c.get(), 0, 0, 1, 0, 2 * M_PI);
  PatternPtr g(cairo_pattern_create_linear(-1, 0, 1, 0));
  cairo_pattern_add_color_stop_rgba(g.get(), 0, 1, 0.8, 0, 1);
  cairo_pattern_add_color_stop_rgba(g.get(), 1, 0.1, 0.2, 0.7, 0.5);
  cairo_set_source(c.get(), g.get());
  cairo_fill(c.get());
  cairo_surface_flush(s.get());
  return s;
}

std::vector<std::uint32_t> pixelsOf(cairo_surface_t* s) {
  cairo_surface_flush(s);
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  const int stride = cairo_image_surface_get_stride(s);
  const unsigned char* d = cairo_image_surface_get_data(s);
  std::vector<std::uint32_t> out(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    std::copy_n(reinterpret_cast<const std::uint32_t*>(d + size_t(y) * stride), w, out.begin() + size_t(y) * w);
  return out;
}

int worstChannel(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
  int worst = 0;
  for (size_t i = 0; i < a.size(); ++i)
    for (int shift : {0, 8, 16, 24})
      worst = std::max(worst, std::abs(int((a[i] >> shift) & 0xFF) - int((b[i] >> shift) & 0xFF)));
  return worst;
}

}  // namespace

// The shadow from the alpha plane gives the formulas' pixels to rounding (at most 2 per
// channel) for every kind: outer, inner, knockout, hidden object, glows, strength, passes.
TEST(FilterEffectsTest, ShadowMatchesThePerPixelFormulas) {
  struct Case { const char* name; BitmapFilter f; } cases[] = {
      {"drop shadow", BitmapFilter::dropShadow(6, 45, 0x102030, 0.8, 6, 6)},
      {"sharp drop shadow", BitmapFilter::dropShadow(5, 120, 0xFF0000, 1, 0, 0)},
      {"three passes, uneven", BitmapFilter::dropShadow(4, 200, 0x00FF00, 0.5, 10, 3, 1, 3)},
      {"inner", BitmapFilter::dropShadow(4, 45, 0x000000, 0.7, 5, 5, 1, 1, true)},
      {"knockout", BitmapFilter::dropShadow(8, 30, 0x0000FF, 1, 4, 4, 1, 2, false, true)},
      {"inner knockout", BitmapFilter::dropShadow(3, 90, 0x00FFFF, 1, 4, 4, 1, 1, true, true)},
      {"glow, strength 2", BitmapFilter::glow(0xFF8000, 1, 8, 8, 2, 2)},
      {"inner glow", BitmapFilter::glow(0xFFFFFF, 0.6, 6, 6, 3, 1, true)},
  };
  BitmapFilter hidden = BitmapFilter::dropShadow(5, 45, 0x404040, 0.9, 6, 6);
  hidden.hideObject = true;
  std::vector<Case> all(std::begin(cases), std::end(cases));
  all.push_back({"hidden object", hidden});
  for (const Case& c : all) {
    SCOPED_TRACE(c.name);
    SurfacePtr layer = sampleLayer();
    std::vector<std::uint32_t> before = pixelsOf(layer.get());
    std::vector<std::uint32_t> want = referenceShadow(before, 90, 70, c.f);
    FilterEffects::apply(layer.get(), c.f);
    std::vector<std::uint32_t> got = pixelsOf(layer.get());
    EXPECT_LE(worstChannel(got, want), 2);
    EXPECT_GT(worstChannel(got, before), 20);  // the filter did something
  }
}

// A layer mostly empty: a thin line from corner to corner, a dot on the right edge and one
// near the bottom, as the shadow of a shape with a long thin tail sees it. Blurs that skip
// the empty parts of its rows and columns still give the formulas' pixels.
TEST(FilterEffectsTest, ShadowsOfMostlyEmptyLayersMatchThePerPixelFormulas) {
  const int w = 240, h = 150;
  auto sparseLayer = [&] {
    SurfacePtr s = imageSurface(CAIRO_FORMAT_ARGB32, w, h);
    CairoPtr c = contextFor(s.get());
    cairo_set_source_rgba(c.get(), 0.2, 0.5, 0.1, 0.9);
    cairo_set_line_width(c.get(), 1.5);
    cairo_move_to(c.get(), 3, 2);
    cairo_line_to(c.get(), w - 20, h - 4);
    cairo_stroke(c.get());
    cairo_rectangle(c.get(), w - 2, 40, 2, 3);
    cairo_rectangle(c.get(), 10, h - 1, 1, 1);
    cairo_fill(c.get());
    cairo_surface_flush(s.get());
    return s;
  };
  struct Case { const char* name; BitmapFilter f; } cases[] = {
      {"drop shadow", BitmapFilter::dropShadow(4, 45, 0x000000, 1, 6, 6)},
      {"three passes, uneven", BitmapFilter::dropShadow(7, 160, 0x2040FF, 0.6, 12, 4, 1, 3)},
      {"wide, across the plane", BitmapFilter::dropShadow(3, 300, 0x000000, 1, 40, 40, 1, 2)},
      {"knockout", BitmapFilter::dropShadow(5, 60, 0xFF0000, 1, 8, 8, 1, 2, false, true)},
      {"glow, strength 2", BitmapFilter::glow(0x00FF00, 1, 10, 10, 2, 3)},
      {"pushed past the left and bottom edges", BitmapFilter::dropShadow(30, 135, 0x000000, 1, 4, 4, 1, 2)},
      {"sharp, half alpha", BitmapFilter::dropShadow(5, 45, 0x203040, 0.5, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SurfacePtr layer = sparseLayer();
    std::vector<std::uint32_t> before = pixelsOf(layer.get());
    std::vector<std::uint32_t> want = referenceShadow(before, w, h, c.f);
    FilterEffects::apply(layer.get(), c.f);
    EXPECT_LE(worstChannel(pixelsOf(layer.get()), want), 2);
  }
}

// An outer shadow painted under the object gives exactly the pixels of Cairo painting the
// shadow's colour under the layer through the whole coverage plane, on full and mostly empty
// layers, big and small one after the other (the shadows share a scratch plane), with the
// shadow pushed past each edge, sharp, blurred in passes, strengthened and half transparent.
TEST(FilterEffectsTest, ShadowsUnderTheObjectGiveCairosPixelsExactly) {
  auto tail = [](int w, int h) {
    SurfacePtr s = imageSurface(CAIRO_FORMAT_ARGB32, w, h);
    CairoPtr c = contextFor(s.get());
    cairo_move_to(c.get(), w - 40, h - 30);
    cairo_line_to(c.get(), 4, 3);
    cairo_line_to(c.get(), w - 20, h - 30);
    cairo_close_path(c.get());
    cairo_rectangle(c.get(), w - 60, h - 40, 55, 35);
    cairo_set_source_rgba(c.get(), 0.9, 0.3, 0.1, 0.85);
    cairo_fill(c.get());
    cairo_surface_flush(s.get());
    return s;
  };
  auto full = [](int w, int h) {
    SurfacePtr s = imageSurface(CAIRO_FORMAT_ARGB32, w, h);
    CairoPtr c = contextFor(s.get());
    cairo_set_source_rgb(c.get(), 0.2, 0.6, 0.9);
    cairo_paint(c.get());
    cairo_surface_flush(s.get());
    return s;
  };
  struct Case {
    const char* name;
    std::function<SurfacePtr()> layer;
    BitmapFilter f;
  } cases[] = {
      {"tail, box shadow", [&] { return tail(700, 420); }, BitmapFilter::dropShadow(5, 37, 0x000000, 0.5, 6, 6)},
      {"ellipse, box shadow", sampleLayer, BitmapFilter::dropShadow(5, 37, 0x102030, 0.5, 6, 6)},
      {"tail, three passes, coloured", [&] { return tail(300, 200); }, BitmapFilter::dropShadow(9, 160, 0x2040FF, 0.7, 12, 5, 1, 3)},
      {"full layer, sharp", [&] { return full(40, 30); }, BitmapFilter::dropShadow(3, 45, 0x808080, 1, 0, 0)},
      {"ellipse, glow of strength 2", sampleLayer, BitmapFilter::glow(0xFF8000, 1, 8, 8, 2, 2)},
      {"ellipse, past the left and top", sampleLayer, BitmapFilter::dropShadow(30, 225, 0x000000, 1, 4, 4, 1, 2)},
      {"full layer, past the right and bottom", [&] { return full(50, 20); }, BitmapFilter::dropShadow(60, 30, 0x00FF00, 0.8, 4, 8)},
      {"tail, beyond the layer", [&] { return tail(120, 90); }, BitmapFilter::dropShadow(400, 45, 0x000000, 1, 6, 6)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SurfacePtr layer = c.layer();
    const int w = cairo_image_surface_get_width(layer.get()), h = cairo_image_surface_get_height(layer.get());
    const std::vector<std::uint32_t> before = pixelsOf(layer.get());
    SurfacePtr plane = imageSurface(CAIRO_FORMAT_A8, w, h);
    const std::vector<int> coverage = referenceCoverage(before, w, h, c.f);
    unsigned char* p = cairo_image_surface_get_data(plane.get());
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) p[size_t(y) * cairo_image_surface_get_stride(plane.get()) + x] = std::uint8_t(coverage[size_t(y) * w + x]);
    cairo_surface_mark_dirty(plane.get());
    SurfacePtr want = imageSurface(CAIRO_FORMAT_ARGB32, w, h);
    {
      CairoPtr wc = contextFor(want.get());
      cairo_set_source_surface(wc.get(), layer.get(), 0, 0);
      cairo_paint(wc.get());
      cairo_set_operator(wc.get(), CAIRO_OPERATOR_DEST_OVER);
      cairo_set_source_rgb(wc.get(), ((c.f.color >> 16) & 0xFF) / 255.0, ((c.f.color >> 8) & 0xFF) / 255.0, (c.f.color & 0xFF) / 255.0);
      cairo_mask_surface(wc.get(), plane.get(), 0, 0);
    }
    FilterEffects::apply(layer.get(), c.f);
    EXPECT_EQ(worstChannel(pixelsOf(layer.get()), pixelsOf(want.get())), 0);
  }
}

namespace {

class StraightDrawingTest : public parlo::test::RuntimeTest {
protected:
  rt::RuntimeOptions options() const override {
    rt::RuntimeOptions o;
    o.stageWidth = 160;
    o.stageHeight = 120;
    return o;
  }
  Stage& stage() { return rt().stage(); }
};

int worstChannel(const BitmapData& a, const BitmapData& b) {
  int worst = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      std::uint32_t p = a.getPixel32(x, y), q = b.getPixel32(x, y);
      for (int shift : {0, 8, 16, 24}) worst = std::max(worst, std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF)));
    }
  return worst;
}

}  // namespace

// A changing shape is drawn straight (alpha folded into its fill, a shadow painted under
// it); once stable it is kept as a layer composited as a group. Both give the same pixels,
// so the first frame (straight) matches the third (kept). Two overlapping paints (a fill
// and its line) are never folded: they still fade as one group.
TEST_F(StraightDrawingTest, StraightFramesMatchKeptLayers) {
  auto gradient = [](Shape& s) {
    Matrix m;
    m.createGradientBox(60, 40, 0.5, 0, 0);
    s.graphics().beginGradientFill(GradientType::Radial, {0xFFCC00, 0x2040A0}, {1, 0.7}, {0, 255}, m);
  };
  struct Case { const char* name; std::function<void(Shape&)> build; } cases[] = {
      {"solid, alpha", [](Shape& s) { s.graphics().beginFill(0xC03020, 0.9); s.graphics().drawEllipse(0, 0, 60, 40); s.setAlpha(0.6); }},
      {"gradient, alpha", [&](Shape& s) { gradient(s); s.graphics().drawRoundRect(0, 0, 60, 40, 10); s.setAlpha(0.45); }},
      {"gradient line, alpha", [](Shape& s) {
         GradientSpec g;
         g.colors = {0xFF0000, 0x0000FF};
         g.alphas = {1, 1};
         g.ratios = {0, 255};
         g.matrix.createGradientBox(60, 40, 0, 0, 0);
         s.graphics().lineStyle(6, 0);
         s.graphics().lineGradientStyle(g);
         s.graphics().moveTo(0, 0);
         s.graphics().curveTo(60, 0, 60, 40);
         s.setAlpha(0.5);
       }},
      {"fill and line, alpha", [](Shape& s) {
         s.graphics().lineStyle(10, 0x0000FF);
         s.graphics().beginFill(0xFF0000);
         s.graphics().drawRect(0, 0, 60, 40);
         s.setAlpha(0.5);
       }},
      {"shadow", [&](Shape& s) { gradient(s); s.graphics().drawEllipse(0, 0, 60, 40); s.setFilters({BitmapFilter::dropShadow(5, 60, 0x101010, 0.8, 6, 6)}); }},
      {"gradient of one alpha, shadow", [](Shape& s) {
         Matrix m;
         m.createGradientBox(60, 40, 0, 0, 0);
         s.graphics().beginGradientFill(GradientType::Linear, {0xFF0000, 0x00FF00}, {0.6, 0.6}, {0, 255}, m);
         s.graphics().drawEllipse(0, 0, 60, 40);
         s.setFilters({BitmapFilter::dropShadow(5, 60, 0x000080, 1, 4, 4)});
       }},
      {"glow, strength", [](Shape& s) { s.graphics().beginFill(0x20A020); s.graphics().drawRect(0, 0, 60, 40); s.setFilters({BitmapFilter::glow(0xFF0000, 0.9, 8, 4, 2.5, 2)}); }},
      {"shadow, scrolled", [](Shape& s) {
         s.graphics().beginFill(0x3050F0);
         s.graphics().drawEllipse(0, 0, 60, 40);
         Rectangle r(10, 0, 40, 30);
         s.setScrollRect(&r);
         s.setFilters({BitmapFilter::dropShadow(6, 45, 0, 1, 4, 4)});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    stage().removeChildren();
    auto s = make<Shape>();
    c.build(*s);
    s->setPosition(50.3, 30.6);
    s->setRotation(17);
    stage().addChild(s);
    auto straight = stage().snapshot();
    stage().snapshot();
    auto kept = stage().snapshot();
    EXPECT_LE(worstChannel(*straight, *kept), 2);
    if (std::string(c.name) == "fill and line, alpha") {
      // Where the line covers the fill only the line shows, at half strength: blue over white.
      Point p = s->localToGlobal({2, 20});
      std::uint32_t got = straight->getPixel32(int(p.x), int(p.y));
      EXPECT_NEAR(int((got >> 16) & 0xFF), 128, 4);
      EXPECT_NEAR(int(got & 0xFF), 255, 4);
    }
  }
}

// A shape turning every frame keeps being drawn straight and shows each turn; when it stops,
// its kept layer shows the last turn.
TEST_F(StraightDrawingTest, TurningShapesShowEveryTurn) {
  auto make_shape = [](double rotation) {
    auto s = make<Shape>();
    s->graphics().beginFill(0xFF0000);
    s->graphics().drawRect(-30, -5, 60, 10);
    s->setPosition(80, 60);
    s->setRotation(rotation);
    s->setFilters({BitmapFilter::dropShadow(4, 45, 0, 1, 4, 4)});
    return s;
  };
  auto turning = make_shape(0);
  stage().addChild(turning);
  for (int step = 0; step < 5; ++step) {
    const double rotation = step * 30;
    turning->setRotation(rotation);
    auto frame = stage().snapshot();
    stage().removeChildren();
    auto fresh = make_shape(rotation);
    stage().addChild(fresh);
    auto want = stage().snapshot();
    stage().removeChildren();
    stage().addChild(turning);
    EXPECT_LE(worstChannel(*frame, *want), 2) << rotation;
  }
  auto still = stage().snapshot();
  stage().snapshot();
  auto kept = stage().snapshot();
  EXPECT_LE(worstChannel(*still, *kept), 2);
}

namespace {

// A colour matrix on a rendered stage: greys by the mean, keeps alpha, leaves the rest of the
// stage alone, and changes nothing beyond the object's own pixels.
TEST(ColorMatrixFilter, GreysByTheMeanOfTheChannels) {
  rt::Runtime runtime;
  auto s = rt::make<Shape>();
  s->graphics().beginFill(0xD64541);
  s->graphics().drawRect(10, 10, 40, 40);
  s->graphics().endFill();
  s->graphics().beginFill(0x2E9E5B, 0.5);
  s->graphics().drawRect(60, 10, 40, 40);
  s->graphics().endFill();
  runtime.stage().addChild(s);
  constexpr double t = 1.0 / 3;
  s->setFilters({BitmapFilter::colorMatrix({t, t, t, 0, 0, t, t, t, 0, 0, t, t, t, 0, 0, 0, 0, 0, 1, 0})});
  auto snap = runtime.stage().snapshot();
  const std::uint32_t red = snap->getPixel(30, 30);
  EXPECT_NEAR(int((red >> 16) & 255), 116, 2);
  EXPECT_NEAR(int((red >> 8) & 255), 116, 2);
  EXPECT_NEAR(int(red & 255), 116, 2);
  // Half-transparent green over white: grey at half strength.
  const std::uint32_t g = snap->getPixel(80, 30);
  const int mean = (0x2E + 0x9E + 0x5B) / 3, over = (mean + 255) / 2;
  EXPECT_NEAR(int((g >> 16) & 255), over, 3);
  EXPECT_NEAR(int(g & 255), over, 3);
  EXPECT_EQ(snap->getPixel(5, 5), 0xFFFFFFu);
  EXPECT_EQ(FilterEffects::padding(BitmapFilter::colorMatrix({})), 0);
  s->setFilters({});
  EXPECT_EQ(runtime.stage().snapshot()->getPixel(30, 30), 0xD64541u);
}

}  // namespace
