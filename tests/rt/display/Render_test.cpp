#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>

#include "rt/display/Bitmap.h"
#include "rt/display/BitmapPattern.h"
#include "rt/display/CairoHandles.h"
#include "rt/display/LayerCache.h"
#include "rt/display/Renderer.h"
#include "rt/display/Sprite.h"
#include "rt/display/Shape.h"
#include "rt/display/Stage.h"
#include "rt/image/ImageCodec.h"
#include "tests/support/TestSupport.h"

using namespace rt;

namespace {

ShapePtr rect(double x, double y, double w, double h, std::uint32_t color, double alpha = 1) {
  auto s = make<Shape>();
  s->graphics().beginFill(color, alpha);
  s->graphics().drawRect(x, y, w, h);
  s->graphics().endFill();
  return s;
}

::testing::AssertionResult colourNear(std::uint32_t got, std::uint32_t want, int tol) {
  for (int shift : {0, 8, 16, 24}) {
    int a = (got >> shift) & 0xFF, b = (want >> shift) & 0xFF;
    if (std::abs(a - b) > tol) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "got %08X, want %08X", got, want);
      return ::testing::AssertionFailure() << buf;
    }
  }
  return ::testing::AssertionSuccess();
}

class RenderTest : public parlo::test::RuntimeTest {
protected:
  rt::RuntimeOptions options() const override {
    rt::RuntimeOptions o;
    o.stageWidth = 200;
    o.stageHeight = 200;
    return o;
  }
  Stage& stage() { return rt().stage(); }
  std::uint32_t px(int x, int y) { return snap->getPixel32(x, y); }
  void shoot() { snap = stage().snapshot(); }
  // Columns in row y whose pixel differs from the background.
  int drawnWidth(int y) {
    int n = 0;
    for (int x = 0; x < snap->width(); ++x)
      if (px(x, y) != 0xFFFFFFFF) ++n;
    return n;
  }
  BitmapDataPtr snap;
};

}  // namespace

TEST_F(RenderTest, SolidFillsAlphaAndStrokes) {
  stage().addChild(rect(10, 10, 50, 50, 0xFF0000));
  auto half = rect(100, 10, 50, 50, 0x0000FF);
  half->setAlpha(0.5);
  stage().addChild(half);
  auto line = make<Shape>();
  line->graphics().lineStyle(4, 0x00FF00, 1, false, LineScaleMode::Normal, CapsStyle::None);
  line->graphics().moveTo(10, 100);
  line->graphics().lineTo(60, 100);
  stage().addChild(line);
  auto invisible = rect(10, 150, 20, 20, 0x000000, 0);  // alpha-0 fills draw nothing
  stage().addChild(invisible);
  shoot();
  struct Case { int x, y; std::uint32_t want; } cases[] = {
      {30, 30, 0xFFFF0000}, {5, 5, 0xFFFFFFFF}, {125, 30, 0xFF7F7FFF}, {30, 100, 0xFF00FF00},
      {30, 104, 0xFFFFFFFF}, {8, 100, 0xFFFFFFFF} /* butt caps */, {20, 160, 0xFFFFFFFF}};
  for (auto& c : cases) EXPECT_TRUE(colourNear(px(c.x, c.y), c.want, 2)) << c.x << "," << c.y;
}

TEST_F(RenderTest, LinearAndRadialGradients) {
  auto lin = make<Shape>();
  Matrix m;
  m.createGradientBox(100, 20, 0, 0, 0);
  lin->graphics().beginGradientFill(GradientType::Linear, {0xFF0000, 0x0000FF}, {1, 1}, {0, 255}, m);
  lin->graphics().drawRect(0, 0, 100, 20);
  stage().addChild(lin);
  auto rad = make<Shape>();
  Matrix r;
  r.createGradientBox(80, 80, 0, 100, 100);
  rad->graphics().beginGradientFill(GradientType::Radial, {0xFFFFFF, 0x000000}, {1, 1}, {0, 255}, r);
  rad->graphics().drawRect(100, 100, 80, 80);
  stage().addChild(rad);
  shoot();
  EXPECT_TRUE(colourNear(px(1, 10), 0xFFFF0000, 8));
  EXPECT_TRUE(colourNear(px(98, 10), 0xFF0000FF, 8));
  EXPECT_TRUE(colourNear(px(50, 10), 0xFF808080 & 0xFFFF00FF, 12));  // halfway: red and blue at ~128
  EXPECT_TRUE(colourNear(px(140, 140), 0xFFFFFFFF, 8));               // radial centre
  EXPECT_TRUE(colourNear(px(101, 101), 0xFF000000, 8));               // past the radius: padded end colour
}

TEST_F(RenderTest, MaskClipsToTheMaskShape) {
  auto content = rect(0, 0, 100, 100, 0xFF0000);
  auto mask = make<Shape>();
  mask->graphics().beginFill(0);
  mask->graphics().drawCircle(50, 50, 20);
  stage().addChild(content);
  stage().addChild(mask);
  content->setMask(mask);
  shoot();
  EXPECT_TRUE(colourNear(px(50, 50), 0xFFFF0000, 2));
  EXPECT_TRUE(colourNear(px(10, 10), 0xFFFFFFFF, 2));  // outside the circle, inside the rect
  EXPECT_TRUE(colourNear(px(50, 35), 0xFFFF0000, 2));
  EXPECT_TRUE(colourNear(px(50, 75), 0xFFFFFFFF, 2));
}

// A mask covers its drawn shape whatever the alpha it is painted with: a transparent fill or
// gradient, a faint fill, a transparent child and a picture of transparent pixels all clip
// at full coverage.
TEST_F(RenderTest, MasksCoverTheirShapeWhateverTheirAlpha) {
  auto circle = [](Graphics& g) { g.drawCircle(50, 50, 20); };
  struct Case {
    const char* name;
    std::function<DisplayObjectPtr()> mask;
    std::vector<Point> inside, outside;
  } cases[] = {
      {"transparent fill",
       [&] {
         auto m = make<Shape>();
         m->graphics().beginFill(0, 0);
         circle(m->graphics());
         return m;
       },
       {{50, 50}, {50, 33}},
       {{10, 10}, {34, 34}, {50, 75}}},
      {"faint fill",
       [&] {
         auto m = make<Shape>();
         m->graphics().beginFill(0xFFFFFF, 0.25);
         circle(m->graphics());
         return m;
       },
       {{50, 50}, {50, 33}},
       {{10, 10}, {34, 34}}},
      {"transparent gradient",
       [&] {
         auto m = make<Shape>();
         Matrix box;
         box.createGradientBox(40, 40, 0, 30, 30);
         m->graphics().beginGradientFill(GradientType::Linear, {0, 0}, {0, 0}, {0, 255}, box);
         circle(m->graphics());
         return m;
       },
       {{50, 50}, {35, 50}},
       {{10, 10}, {34, 34}}},
      {"transparent child of a sprite",
       [&] {
         auto m = make<Sprite>();
         auto kid = make<Shape>();
         kid->graphics().beginFill(0, 1);
         circle(kid->graphics());
         kid->setAlpha(0);
         m->addChild(kid);
         return m;
       },
       {{50, 50}},
       {{10, 10}, {34, 34}}},
      {"picture of transparent pixels",
       [&] {
         auto m = make<Bitmap>(std::make_shared<BitmapData>(40, 40, true, 0x00000000));
         m->setPosition(30, 30);
         return m;
       },
       {{50, 50}, {32, 32}, {68, 68}},  // its rectangle, corners included
       {{10, 10}, {28, 50}, {72, 50}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto content = rect(0, 0, 100, 100, 0xFF0000);
    auto mask = c.mask();
    stage().addChild(content);
    stage().addChild(mask);
    content->setMask(mask);
    shoot();
    for (Point p : c.inside) EXPECT_TRUE(colourNear(px(int(p.x), int(p.y)), 0xFFFF0000, 2)) << p.x << "," << p.y;
    for (Point p : c.outside) EXPECT_TRUE(colourNear(px(int(p.x), int(p.y)), 0xFFFFFFFF, 2)) << p.x << "," << p.y;
    content->setMask(nullptr);
    stage().removeChild(content.get());
    stage().removeChild(mask.get());
  }
}

TEST_F(RenderTest, DropShadowAndKnockout) {
  auto s = rect(20, 20, 40, 40, 0xFF0000);
  s->setFilters({BitmapFilter::dropShadow(10, 45, 0x000000, 1, 0, 0)});
  stage().addChild(s);
  auto k = rect(120, 20, 40, 40, 0xFF0000);
  k->setFilters({BitmapFilter::dropShadow(10, 45, 0x0000FF, 1, 0, 0, 1, 1, false, true)});
  stage().addChild(k);
  auto blurred = rect(20, 120, 40, 40, 0x00FF00);
  blurred->setFilters({BitmapFilter::glow(0xFF0000, 1, 8, 8, 2)});
  stage().addChild(blurred);
  shoot();
  int d = static_cast<int>(std::lround(10 * std::cos(M_PI / 4)));  // 7 px right and down
  EXPECT_TRUE(colourNear(px(40, 40), 0xFFFF0000, 2));                // the object
  EXPECT_TRUE(colourNear(px(60 + d - 2, 60 + d - 2), 0xFF000000, 2));  // the shadow beyond its corner
  EXPECT_TRUE(colourNear(px(15, 15), 0xFFFFFFFF, 2));
  EXPECT_TRUE(colourNear(px(140, 40), 0xFFFFFFFF, 2));                 // knocked out object
  EXPECT_TRUE(colourNear(px(160 + d - 2, 60 + d - 2), 0xFF0000FF, 2));
  EXPECT_TRUE(colourNear(px(40, 140), 0xFF00FF00, 2));
  std::uint32_t glow = px(18, 140);  // just outside the left edge: reddish
  EXPECT_GT((glow >> 16) & 0xFF, 200u);
  EXPECT_LT(glow & 0xFF, 200u);
}

TEST_F(RenderTest, ColourTransformAndInvert) {
  auto tint = rect(10, 10, 40, 40, 0xFF0000);
  ColorTransform ct;
  ct.setColor(0x00FF00);
  tint->setColorTransform(ct);
  stage().addChild(tint);
  auto dim = rect(60, 10, 40, 40, 0xFF0000);
  ColorTransform half;
  half.redMultiplier = 0.5;
  half.blueOffset = 100;
  dim->setColorTransform(half);
  stage().addChild(dim);
  auto inv = rect(110, 10, 40, 40, 0x123456);
  inv->setBlendMode(BlendMode::Invert);
  stage().addChild(inv);
  auto under = rect(110, 60, 40, 40, 0x00FF00);
  auto inv2 = rect(110, 60, 20, 40, 0x000000);
  inv2->setBlendMode(BlendMode::Invert);
  stage().addChild(under);
  stage().addChild(inv2);
  shoot();
  EXPECT_TRUE(colourNear(px(30, 30), 0xFF00FF00, 2));
  EXPECT_TRUE(colourNear(px(80, 30), 0xFF800064, 2));
  EXPECT_TRUE(colourNear(px(130, 30), 0xFF000000, 2));   // white inverted
  EXPECT_TRUE(colourNear(px(115, 80), 0xFFFF00FF, 2));   // green inverted
  EXPECT_TRUE(colourNear(px(145, 80), 0xFF00FF00, 2));   // not covered
}

TEST_F(RenderTest, CardTurnedAboutY) {
  auto card = make<Sprite>();
  card->graphics().beginFill(0x3366CC);
  card->graphics().drawRect(-40, -50, 80, 100);
  card->setPosition(100, 100);
  stage().addChild(card);
  shoot();
  EXPECT_EQ(drawnWidth(100), 80);

  struct Case { double angle; int minW, maxW; } cases[] = {
      {90, 0, 0},     // edge-on: nothing drawn
      {-90, 0, 0},
      {45, 50, 62},   // about 80 * cos 45 = 57
      {60, 35, 45},   // about 40
      {180, 80, 80},  // the back, full width
  };
  for (auto& c : cases) {
    card->setRotationY(c.angle);
    shoot();
    int w = drawnWidth(100);
    EXPECT_GE(w, c.minW) << c.angle;
    EXPECT_LE(w, c.maxW) << c.angle;
  }
  // The centre of a turned card is still drawn in its colour, and it is a hit there.
  card->setRotationY(45);
  shoot();
  EXPECT_TRUE(colourNear(px(100, 100), 0xFF3366CC, 3));
  EXPECT_TRUE(card->hitTestPoint(100, 100, true));
  EXPECT_FALSE(card->hitTestPoint(135, 100, true));
  card->setRotationY(90);
  EXPECT_FALSE(card->hitTestPoint(100, 100, true));
  // Away from the projection centre an edge-on card still draws nothing.
  card->setX(50);
  shoot();
  EXPECT_EQ(drawnWidth(100), 0);
  EXPECT_EQ(stage().hitObjectAt(50, 100).get(), &stage());
  card->setX(100);
  // Turned about x: shorter, not narrower at the centre row.
  card->setRotationY(0);
  card->setRotationX(60);
  shoot();
  int rows = 0;
  for (int y = 0; y < 200; ++y)
    if (px(100, y) != 0xFFFFFFFF) ++rows;
  EXPECT_GE(rows, 45);
  EXPECT_LE(rows, 56);
}

// The slanted edges of a turned card are anti-aliased: each column's coverage matches the
// projected outline to a fraction of a pixel (stair-steps miss it by up to half a pixel an edge).
TEST_F(RenderTest, TurnedCardEdgesAreSmooth) {
  auto card = make<Sprite>();
  card->graphics().beginFill(0x000000);
  card->graphics().drawRect(-60, -40, 120, 80);
  card->setPosition(100, 100);
  card->setRotationY(50);
  stage().addChild(card);
  shoot();
  Point tl = card->localToGlobal({-60, -40}), tr = card->localToGlobal({60, -40});
  Point bl = card->localToGlobal({-60, 40}), br = card->localToGlobal({60, 40});
  auto at = [](Point a, Point b, double x) { return a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x); };
  int columns = 0, partial = 0;
  double worst = 0;
  for (int x = static_cast<int>(std::ceil(tl.x)) + 1; x + 2 < tr.x; ++x) {
    double want = at(bl, br, x + 0.5) - at(tl, tr, x + 0.5);
    double got = 0;
    for (int y = 0; y < 200; ++y) {
      double c = 1 - (px(x, y) & 0xFF) / 255.0;
      got += c;
      if (c > 0.1 && c < 0.9) ++partial;
    }
    worst = std::max(worst, std::abs(got - want));
    ++columns;
  }
  EXPECT_GT(columns, 40);
  EXPECT_LT(worst, 0.3);
  EXPECT_GT(partial, columns);  // most columns show a partly covered pixel at both edges
}

TEST_F(RenderTest, NestedTransformsAndScrollRect) {
  auto parent = make<Sprite>();
  parent->setPosition(50, 50);
  parent->setScaleX(2);
  auto child = rect(0, 0, 10, 10, 0x000000);
  child->setPosition(5, 0);
  parent->addChild(child);
  stage().addChild(parent);
  auto scrolled = make<Sprite>();
  scrolled->addChild(rect(0, 0, 20, 20, 0xFF0000));
  scrolled->addChild(rect(20, 0, 20, 20, 0x0000FF));
  Rectangle sr(20, 0, 20, 20);
  scrolled->setScrollRect(&sr);
  scrolled->setPosition(150, 150);
  stage().addChild(scrolled);
  shoot();
  EXPECT_TRUE(colourNear(px(61, 55), 0xFF000000, 2));
  EXPECT_TRUE(colourNear(px(79, 55), 0xFF000000, 2));
  EXPECT_TRUE(colourNear(px(81, 55), 0xFFFFFFFF, 2));
  EXPECT_TRUE(colourNear(px(155, 155), 0xFF0000FF, 2));  // the blue half scrolled into view
  EXPECT_TRUE(colourNear(px(175, 155), 0xFFFFFFFF, 2));  // clipped
}

TEST_F(RenderTest, BitmapsDrawCopyAndPng) {
  auto shape = rect(0, 0, 10, 10, 0x00FF00);
  shape->setPosition(500, 500);  // draw() ignores the source's own transform
  auto bmp = std::make_shared<BitmapData>(40, 40, true, 0);
  Matrix m;
  m.translate(5, 5);
  bmp->draw(*shape, m);
  EXPECT_TRUE(colourNear(bmp->getPixel32(10, 10), 0xFF00FF00, 1));
  EXPECT_EQ(bmp->getPixel32(2, 2), 0u);
  bmp->setPixel32(0, 0, 0x80FF0000);
  EXPECT_TRUE(colourNear(bmp->getPixel32(0, 0), 0x80FF0000, 2));
  bmp->fillRect({30, 30, 5, 5}, 0xFF0000FF);
  auto copy = bmp->clone();
  EXPECT_EQ(copy->getPixel32(32, 32), 0xFF0000FFu);
  auto dest = std::make_shared<BitmapData>(10, 10, true, 0xFFFFFFFF);
  dest->copyPixels(*bmp, {30, 30, 5, 5}, {0, 0});
  EXPECT_EQ(dest->getPixel32(1, 1), 0xFF0000FFu);
  EXPECT_EQ(dest->getPixel32(6, 6), 0xFFFFFFFFu);

  auto tile = std::make_shared<BitmapData>(2, 2, true, 0xFF0000FF);
  tile->setPixel32(1, 1, 0xFFFF0000);
  auto filled = make<Shape>();
  filled->graphics().beginBitmapFill(tile, Matrix(), true);  // repeats
  filled->graphics().drawRect(0, 150, 20, 20);
  stage().addChild(filled);

  auto view = make<Bitmap>(copy);
  view->setPosition(100, 100);
  stage().addChild(view);
  shoot();
  EXPECT_TRUE(colourNear(px(110, 110), 0xFF00FF00, 1));
  EXPECT_EQ(view->width(), 40);
  EXPECT_EQ(px(10, 150), 0xFF0000FFu);
  EXPECT_EQ(px(11, 151), 0xFFFF0000u);
  EXPECT_EQ(px(13, 153), 0xFFFF0000u);

  std::string path = parlo::test::tempDir("render") + "/stage.png";
  EXPECT_TRUE(stage().writePng(path));
  std::string png = ImageCodec::encodePng(*stage().snapshot());
  ASSERT_GT(png.size(), 8u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  copy->dispose();
  EXPECT_TRUE(copy->disposed());
  EXPECT_EQ(copy->getPixel32(1, 1), 0u);
  EXPECT_TRUE(ImageCodec::encodePng(*copy).empty());
  shoot();  // a bitmap over a disposed surface draws nothing and does not crash
  EXPECT_TRUE(colourNear(px(110, 110), 0xFFFFFFFF, 1));
}

TEST_F(RenderTest, ReusedLayersFollowChanges) {
  auto s = rect(10, 10, 40, 40, 0xFF0000);
  s->setFilters({BitmapFilter::dropShadow(4, 45, 0, 1, 0, 0)});
  auto g = make<Shape>();
  Matrix m;
  m.createGradientBox(40, 40, 0, 100, 10);
  g->graphics().beginGradientFill(GradientType::Linear, {0x0000FF, 0x0000FF}, {1, 1}, {0, 255}, m);
  g->graphics().drawRect(100, 10, 40, 40);
  stage().addChild(s);
  stage().addChild(g);
  for (int i = 0; i < 3; ++i) shoot();  // drawn the same way: kept and reused
  EXPECT_TRUE(colourNear(px(30, 30), 0xFFFF0000, 2));
  EXPECT_TRUE(colourNear(px(120, 30), 0xFF0000FF, 2));

  struct Step { std::function<void()> change; int x, y; std::uint32_t want; } steps[] = {
      {[&] { ColorTransform ct; ct.setColor(0x00FF00); s->setColorTransform(ct); }, 30, 30, 0xFF00FF00},
      {[&] { s->setX(5); }, 52, 30, 0xFF00FF00},
      {[&] { s->setFilters({}); }, 57, 57, 0xFFFFFFFF},
      {[&] { g->graphics().clear(); g->graphics().beginFill(0xFFFF00); g->graphics().drawRect(100, 10, 40, 40); },
       120, 30, 0xFFFFFF00},
      {[&] { g->setX(30); }, 160, 30, 0xFFFFFF00},
  };
  for (auto& st : steps) {
    st.change();
    shoot();
    shoot();
    EXPECT_TRUE(colourNear(px(st.x, st.y), st.want, 2)) << st.x << "," << st.y;
  }
}

namespace {

// Largest channel difference between two snapshots of the same size.
int maxDifference(const BitmapData& a, const BitmapData& b) {
  int worst = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      std::uint32_t p = a.getPixel32(x, y), q = b.getPixel32(x, y);
      for (int shift : {0, 8, 16, 24}) worst = std::max(worst, std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF)));
    }
  return worst;
}

// A rotated radial-gradient ellipse with optional alpha and drop shadow.
ShapePtr blob(double alpha, bool shadow) {
  auto s = make<Shape>();
  Matrix m;
  m.createGradientBox(50, 30, 0.3, 0, 0);
  s->graphics().beginGradientFill(GradientType::Radial, {0xFFCC00, 0x2040A0}, {1, 1}, {0, 255}, m);
  s->graphics().drawEllipse(0, 0, 50, 30);
  s->setRotation(25);
  s->setAlpha(alpha);
  if (shadow) s->setFilters({BitmapFilter::dropShadow(4, 45, 0, 0.8, 4, 4)});
  return s;
}

}  // namespace

// Kept layers follow moves: whole-pixel moves and rest at any position give the pixels of a
// fresh drawing; while moving by fractions of a pixel a layer is at most half a pixel off.
TEST_F(RenderTest, MovedObjectsMatchAFreshDrawing) {
  struct Case { const char* name; double alpha; bool shadow; } cases[] = {
      {"plain", 1, false}, {"alpha", 0.6, false}, {"shadow", 1, true}, {"alpha and shadow", 0.5, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    stage().removeChildren();
    auto s = blob(c.alpha, c.shadow);
    s->setPosition(40.25, 60.5);
    stage().addChild(s);
    for (int i = 0; i < 3; ++i) shoot();  // kept from here on
    auto fresh = [&](double x, double y) {
      auto f = blob(c.alpha, c.shadow);
      f->setPosition(x, y);
      stage().removeChildren();
      stage().addChild(f);
      auto b = stage().snapshot();
      stage().removeChildren();
      stage().addChild(s);
      return b;
    };
    s->setPosition(77.25, 43.5);  // whole pixels
    shoot();
    EXPECT_LE(maxDifference(*snap, *fresh(77.25, 43.5)), 2);
    s->setPosition(77.6, 43.9);   // moving by a fraction: snapped to the nearest pixel
    shoot();
    auto snapped = snap;
    EXPECT_LE(maxDifference(*snapped, *fresh(77.25, 43.5)), 2);
    shoot();                      // at rest there: drawn exactly
    EXPECT_LE(maxDifference(*snap, *fresh(77.6, 43.9)), 2);
    EXPECT_GT(maxDifference(*snapped, *snap), 2);
  }
}

// Content, filter and colour changes of a moving object are never hidden by a kept layer;
// an object wholly outside the stage draws nothing and shows again when it comes back.
TEST_F(RenderTest, KeptLayersFollowChangesWhileMoving) {
  auto s = rect(0, 0, 30, 30, 0xFF0000);
  s->setAlpha(0.999);
  stage().addChild(s);
  for (int i = 0; i < 3; ++i) shoot();
  s->setX(100.5);
  s->graphics().clear();
  s->graphics().beginFill(0x0000FF);
  s->graphics().drawRect(0, 0, 30, 30);
  shoot();
  EXPECT_TRUE(colourNear(px(115, 15), 0xFF0000FF, 2));
  ColorTransform ct;
  ct.setColor(0x00FF00);
  s->setColorTransform(ct);
  s->setX(120.25);
  shoot();
  EXPECT_TRUE(colourNear(px(135, 15), 0xFF00FF00, 2));
  s->setX(-500);
  shoot();
  EXPECT_EQ(drawnWidth(15), 0);
  s->setX(10);
  shoot();
  EXPECT_TRUE(colourNear(px(25, 15), 0xFF00FF00, 2));
}

// A gradient line across a thin bar's thickness: the gradient box is a few pixels wide and
// the line runs far beyond it (as in a progress bar's track), in a plain Shape and in a
// Shape with inner and drop shadows inside a Sprite subclass, first drawn and kept.
TEST_F(RenderTest, ThinBarGradientStrokes) {
  struct Bar : Sprite {};
  auto track = [](double t, double length) {
    auto s = make<Shape>();
    GradientSpec g;
    g.colors = {0x000000, 0x959595};
    g.alphas = {0.6, 0.6};
    g.ratios = {0, 255};
    g.matrix.createGradientBox(t, t, M_PI / 2);
    s->graphics().lineStyle(t, 0, 1, true, LineScaleMode::Normal, CapsStyle::Round);
    s->graphics().lineGradientStyle(g);
    s->graphics().moveTo(t / 2, t / 2);
    s->graphics().lineTo(length, t / 2);
    return s;
  };
  auto plain = track(8, 180);
  plain->setPosition(10, 10);
  stage().addChild(plain);
  auto bar = make<Bar>();
  auto inBar = track(8, 180);
  inBar->setFilters({BitmapFilter::dropShadow(0, 90, 0, 0.64, 4, 4, 1, 1, true),
                     BitmapFilter::dropShadow(1, 90, 0xFFFFFF, 0.72, 1, 1)});
  bar->addChild(inBar);
  bar->setPosition(10, 50);
  stage().addChild(bar);
  for (int round = 0; round < 3; ++round) {
    shoot();
    for (int x : {20, 100, 180}) {
      SCOPED_TRACE(x);
      std::uint32_t top = px(x, 11), bottom = px(x, 17);
      EXPECT_LT(top & 0xFF, 0xB0u);              // drawn: grey over white
      EXPECT_GT(bottom & 0xFF, (top & 0xFF) + 8);  // darker at the top, lighter below
      EXPECT_LT(px(x, 54) & 0xFF, 0xC0u);          // the bar's track shows too
    }
    EXPECT_EQ(px(100, 30), 0xFFFFFFFFu);
  }
  // A small radial box far from the local origin fills with its colours.
  auto dot = make<Shape>();
  Matrix m;
  m.createGradientBox(10, 10, 0, 300, 300);
  dot->graphics().beginGradientFill(GradientType::Radial, {0xFF0000, 0x0000FF}, {1, 1}, {0, 255}, m);
  dot->graphics().drawRect(300, 300, 10, 10);
  dot->setPosition(-200, -200);
  stage().addChild(dot);
  shoot();
  EXPECT_TRUE(colourNear(px(105, 105), 0xFFFF0000, 40));
  EXPECT_TRUE(colourNear(px(100, 100), 0xFF0000FF, 40));
}

// A hairline and an unscaled line take their gradient in local space, like scaled lines.
TEST_F(RenderTest, DeviceWidthGradientLines) {
  for (LineScaleMode mode : {LineScaleMode::Normal, LineScaleMode::None}) {
    stage().removeChildren();
    auto s = make<Shape>();
    GradientSpec g;
    g.colors = {0xFF0000, 0x0000FF};
    g.alphas = {1, 1};
    g.ratios = {0, 255};
    g.matrix.createGradientBox(50, 4, 0, 0, 0);
    s->graphics().lineStyle(mode == LineScaleMode::None ? 4 : 2, 0, 1, false, mode, CapsStyle::None);
    s->graphics().lineGradientStyle(g);
    s->graphics().moveTo(0, 2);
    s->graphics().lineTo(50, 2);
    s->setPosition(50, 50);
    s->setScaleX(2);  // 100 px on the stage
    stage().addChild(s);
    shoot();
    SCOPED_TRACE(static_cast<int>(mode));
    EXPECT_TRUE(colourNear(px(53, 52), 0xFFFF0000, 24));
    EXPECT_TRUE(colourNear(px(147, 52), 0xFF0000FF, 24));
    std::uint32_t mid = px(100, 52);
    EXPECT_NEAR(int((mid >> 16) & 0xFF), 128, 24);
    EXPECT_NEAR(int(mid & 0xFF), 128, 24);
  }
}

// draw() with smoothing smooths bitmaps it scales; without, each Bitmap's own setting holds.
TEST_F(RenderTest, DrawSmoothsScaledBitmapsOnRequest) {
  auto two = std::make_shared<BitmapData>(2, 1, false, 0xFF000000);
  two->setPixel32(1, 0, 0xFFFFFFFF);
  Matrix m;
  m.scale(10, 10);
  struct Case { bool own, smoothing, smooth; } cases[] = {
      {false, false, false}, {false, true, true}, {true, false, true}};
  for (auto& c : cases) {
    auto picture = make<Bitmap>(two, c.own);
    auto out = std::make_shared<BitmapData>(20, 10, false, 0xFF00FF00);
    out->draw(*picture, m, nullptr, nullptr, c.smoothing);
    int edge = out->getPixel(9, 5) & 0xFF;
    SCOPED_TRACE(std::to_string(c.own) + std::to_string(c.smoothing));
    if (c.smooth) {
      EXPECT_GT(edge, 40);  // between black and white near the middle
      EXPECT_LT(edge, 215);
    } else {
      EXPECT_EQ(out->getPixel(9, 5), 0x000000u);
      EXPECT_EQ(out->getPixel(10, 5), 0xFFFFFFu);
    }
  }
}

// A frame drawn by damage-only redraw onto the last frame equals a full drawing of the same
// tree, after each of a sequence of changes; one moved object leaves the rest untouched.
TEST_F(RenderTest, DamagedRedrawMatchesAFullDrawing) {
  auto a = rect(10, 10, 40, 40, 0xFF0000);
  auto b = blob(0.6, false);
  b->setPosition(60, 40);
  auto c = blob(1, true);
  c->setPosition(100, 100);
  auto clipBox = make<Sprite>();
  clipBox->setPosition(120, 20);
  Rectangle sr{0, 0, 60, 60};
  clipBox->setScrollRect(&sr);
  auto inside = rect(0, 0, 50, 50, 0x00AA00, 0.8);
  inside->setPosition(30, 30);
  clipBox->addChild(inside);
  auto d = rect(30, 120, 50, 50, 0x0000FF);
  auto circle = make<Shape>();
  circle->graphics().beginFill(0);
  circle->graphics().drawCircle(55, 145, 20);
  for (auto& o : std::initializer_list<DisplayObjectPtr>{a, b, c, clipBox, d}) stage().addChild(o);

  auto frame = std::make_shared<BitmapData>(200, 200, false, 0xFF000000u);
  auto drawFrame = [&] {
    stage().renderFrame(contextFor(frame->surface()).get());
    cairo_surface_mark_dirty(frame->surface());
  };
  auto sameAsFull = [&] {
    drawFrame();
    shoot();
    return maxDifference(*frame, *snap);
  };
  for (int i = 0; i < 3; ++i) EXPECT_EQ(sameAsFull(), 0);

  struct Step { const char* name; std::function<void()> change; } steps[] = {
      {"move", [&] { a->setPosition(a->x() + 20, a->y() + 5); }},
      {"alpha", [&] { d->setAlpha(0.5); }},
      {"remove", [&] { stage().removeChild(b.get()); }},
      {"add", [&] { auto e = blob(0.7, false); e->setPosition(20, 150); stage().addChild(e); }},
      {"reorder", [&] { stage().setChildIndex(d.get(), stage().numChildren() - 1); }},  // over the added one
      {"swap", [&] { stage().swapChildren(a.get(), clipBox.get()); }},
      {"move inside a scroll rectangle", [&] { inside->setPosition(inside->x() - 25, inside->y() - 10); }},
      {"scroll", [&] { Rectangle r{10, 5, 60, 60}; clipBox->setScrollRect(&r); }},
      {"mask", [&] { stage().addChild(circle); d->setMask(circle); }},
      {"unmask", [&] { d->setMask(nullptr); stage().removeChild(circle.get()); }},
      {"filter change", [&] { c->setFilters({BitmapFilter::dropShadow(8, 90, 0x800000, 0.6, 6, 6)}); }},
      {"filter removed", [&] { c->setFilters({}); }},
      {"colour transform", [&] { ColorTransform ct; ct.setColor(0x00CCCC); a->setColorTransform(ct); }},
      {"hidden", [&] { c->setVisible(false); }},
      {"moved back and shown", [&] { a->setPosition(10, 10); c->setVisible(true); }},
      {"stage colour", [&] { stage().setColor(0xEEDDCC); }},
  };
  // A changed shape without effects is drawn straight in the first frame after the change
  // and from its new layer in the next, which may round one level apart: the full drawing
  // taken after the first frame is that next drawing.
  for (auto& st : steps) {
    SCOPED_TRACE(st.name);
    st.change();
    EXPECT_LE(sameAsFull(), 1) << "frame 0";
    for (int i = 1; i < 3; ++i) EXPECT_EQ(sameAsFull(), 0) << "frame " << i;
  }

  // Far from a moved object the frame is left as it was.
  frame->setPixel32(195, 5, 0xFF123456);
  cairo_surface_flush(frame->surface());
  a->setX(a->x() + 3);
  drawFrame();
  EXPECT_EQ(frame->getPixel32(195, 5), 0xFF123456u);
  frame->setPixel32(195, 5, 0xFFEEDDCC);
  cairo_surface_flush(frame->surface());
  EXPECT_EQ(sameAsFull(), 0);
}

// Hinted lines and hairlines cover whole device pixels: under a root scale of 1, 2 and 3,
// each line's rows (or columns) are fully dark and the ones beside them untouched. A hinted
// width rounds to whole device pixels: odd widths centre on half pixels, even ones on whole.
TEST_F(RenderTest, HintedLinesAndHairlinesCoverWholeDevicePixels) {
  struct Case {
    const char* name;
    double scale, thickness;
    bool hinted, vertical;
    double at;        // local y (or x) of the line
    int first, rows;  // device rows (or columns) that must be fully dark
    LineScaleMode mode = LineScaleMode::Normal;
  } cases[] = {
      {"1px at 1x", 1, 1, true, false, 20, 20, 1},
      {"1px vertical at 1x", 1, 1, true, true, 20, 20, 1},
      {"1px off the grid at 1x", 1, 1, true, false, 20.3, 20, 1},
      {"2px at 1x", 1, 2, true, false, 20, 19, 2},
      {"1.4px rounds to 1", 1, 1.4, true, false, 20, 20, 1},
      {"1px at 2x", 2, 1, true, false, 20, 39, 2},
      {"1px vertical at 2x", 2, 1, true, true, 20, 39, 2},
      {"hairline at 1x", 1, 0, false, false, 20, 20, 1},
      {"hairline at 2x", 2, 0, false, false, 20, 40, 1},
      {"hairline at 3x", 3, 0, false, true, 20, 60, 1},
      {"hinted hairline at 3x", 3, 0, true, false, 20.1, 60, 1},
      {"unscaled 1px at 2x", 2, 1, true, false, 20, 40, 1, LineScaleMode::None},
      {"unscaled 3px at 2x", 2, 3, true, true, 20, 39, 3, LineScaleMode::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    stage().removeChildren();
    auto root = make<Sprite>();
    root->setScaleX(c.scale);
    root->setScaleY(c.scale);
    auto line = make<Shape>();
    line->graphics().lineStyle(c.thickness, 0x000000, 1, c.hinted, c.mode, CapsStyle::None);
    if (c.vertical) {
      line->graphics().moveTo(c.at, 5);
      line->graphics().lineTo(c.at, 60);
    } else {
      line->graphics().moveTo(5, c.at);
      line->graphics().lineTo(60, c.at);
    }
    root->addChild(line);
    stage().addChild(root);
    shoot();
    auto at = [&](int along, int across) { return c.vertical ? px(across, along) : px(along, across); };
    for (int along : {int(10 * c.scale), int(30 * c.scale), int(50 * c.scale)}) {
      SCOPED_TRACE(along);
      for (int r = c.first; r < c.first + c.rows; ++r) EXPECT_TRUE(colourNear(at(along, r), 0xFF000000, 2)) << r;
      EXPECT_EQ(at(along, c.first - 1), 0xFFFFFFFFu);
      EXPECT_EQ(at(along, c.first + c.rows), 0xFFFFFFFFu);
    }
  }
}

// A hinted rectangle outline: its four sides each cover one whole pixel, corners included.
TEST_F(RenderTest, HintedOutlineCoversWholePixels) {
  auto box = make<Shape>();
  box->graphics().lineStyle(1, 0x000000, 1, true, LineScaleMode::Normal, CapsStyle::Square, JointStyle::Miter);
  box->graphics().drawRect(10, 10, 40, 30);
  stage().addChild(box);
  shoot();
  struct Case { int x, y; std::uint32_t want; } cases[] = {
      {30, 10, 0xFF000000}, {30, 40, 0xFF000000}, {10, 25, 0xFF000000}, {50, 25, 0xFF000000},
      {10, 10, 0xFF000000}, {50, 40, 0xFF000000}, {30, 9, 0xFFFFFFFF},  {30, 11, 0xFFFFFFFF},
      {30, 39, 0xFFFFFFFF}, {30, 41, 0xFFFFFFFF}, {9, 25, 0xFFFFFFFF},  {11, 25, 0xFFFFFFFF},
      {49, 25, 0xFFFFFFFF}, {51, 25, 0xFFFFFFFF}};
  for (auto& c : cases) EXPECT_TRUE(colourNear(px(c.x, c.y), c.want, 2)) << c.x << "," << c.y;
}

namespace {

// Black and white stripes `period` pixels apart (0: a one-pixel checkerboard).
BitmapDataPtr stripes(int side, int period) {
  auto b = std::make_shared<BitmapData>(side, side, false, 0xFFFFFFFF);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      bool dark = period == 0 ? (x + y) % 2 == 0 : (x / period) % 2 == 0;
      if (dark) b->setPixel32(x, y, 0xFF000000);
    }
  return b;
}

}  // namespace

// A fine pattern reduced and turned averages to its mean grey, with no light and dark bands,
// whether shown by a Bitmap or as a shape's bitmap fill, and reduced much more across its
// stripes than along them; a coarse one stays sharp.
TEST_F(RenderTest, DownscaledTurnedBitmapsKeepTheirMeanGrey) {
  struct Case { const char* name; int period; double scale; bool fill; double scaleY = 0; } cases[] = {
      {"stripes, bitmap", 1, 0.4, false},      {"checkerboard, bitmap", 0, 0.4, false},
      {"stripes, fill", 1, 0.4, true},         {"checkerboard, fill", 0, 0.4, true},
      {"stripes at 0.6, bitmap", 1, 0.6, false}, {"stripes at 0.3, fill", 1, 0.3, true},
      {"coarse stripes, bitmap", 20, 0.4, false}, {"coarse stripes, fill", 20, 0.4, true},
      {"stripes squeezed across, bitmap", 1, 0.3, false, 0.9}, {"stripes squeezed across, fill", 1, 0.3, true, 0.9},
      {"stripes squeezed to 0.6 across, bitmap", 1, 0.6, false, 1.0},
      {"stripes at 0.72, bitmap", 1, 0.72, false}, {"stripes at 0.72, fill", 1, 0.72, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    stage().removeChildren();
    auto photo = stripes(400, c.period);
    Matrix m;  // turned by 30 degrees about its centre, at the stage's centre
    m.translate(-200, -200);
    m.scale(c.scale, c.scaleY > 0 ? c.scaleY : c.scale);
    m.rotate(M_PI / 6);
    m.translate(100, 100);
    if (c.fill) {
      auto s = make<Shape>();
      s->graphics().beginBitmapFill(photo, m, false, true);
      s->graphics().drawRect(0, 0, 200, 200);
      stage().addChild(s);
    } else {
      auto view = make<Bitmap>(photo, true);
      view->setMatrix(m);
      stage().addChild(view);
    }
    shoot();
    int worst = 0, lo = 255, hi = 0;
    for (int y = 60; y < 140; ++y)
      for (int x = 60; x < 140; ++x) {
        int sum = 0;  // the mean of a 3x3 neighbourhood
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) sum += px(x + dx, y + dy) & 0xFF;
        worst = std::max(worst, std::abs(sum / 9 - 128));
        lo = std::min<int>(lo, px(x, y) & 0xFF);
        hi = std::max<int>(hi, px(x, y) & 0xFF);
      }
    if (c.period < 2) {
      EXPECT_LE(worst, 6);
      EXPECT_LE(hi - lo, 20);  // light and dark bands reached 102..153
    } else {
      EXPECT_LE(lo, 8);  // 8 px bands: still black and white
      EXPECT_GE(hi, 247);
    }
  }
}

// A smoothed bitmap drawn smaller is painted from the halving whose pixels are drawn 0.75 to
// 1.5 device pixels across on each side (under 0.75 Cairo would filter through a convolution
// several times slower than the bilinear sampling it uses above).
TEST_F(RenderTest, AReducedBitmapIsPaintedFromTheCopyNearItsSize) {
  auto photo = stripes(400, 1);
  struct Case { double sx, sy; int w, h; } cases[] = {
      {0.8, 0.8, 400, 400}, {0.76, 0.76, 400, 400}, {0.72, 0.72, 200, 200}, {0.5, 0.5, 200, 200},
      {0.36, 0.36, 100, 100}, {0.3, 0.9, 100, 400}, {0.9, 0.36, 400, 100}, {2, 2, 400, 400},
  };
  SurfacePtr target(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8));
  CairoPtr cr(cairo_create(target.get()));
  cairo_matrix_t identity;
  cairo_matrix_init_identity(&identity);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sx << " x " << c.sy);
    cairo_identity_matrix(cr.get());
    cairo_scale(cr.get(), c.sx, c.sy);
    PatternPtr p = bitmapPattern(cr.get(), *photo, identity, true, CAIRO_EXTEND_NONE);
    cairo_surface_t* copy = nullptr;
    ASSERT_EQ(cairo_pattern_get_surface(p.get(), &copy), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(copy), c.w);
    EXPECT_EQ(cairo_image_surface_get_height(copy), c.h);
  }
}

// The reduced copies follow the bitmap's pixels: a picture turned from white to black after
// it was drawn small shows black.
TEST_F(RenderTest, ReducedBitmapsFollowTheirPixels) {
  auto photo = stripes(64, 1);
  auto view = make<Bitmap>(photo, true);
  view->setScaleX(0.25);
  view->setScaleY(0.25);
  view->setPosition(10, 10);
  stage().addChild(view);
  shoot();
  EXPECT_TRUE(colourNear(px(18, 18), 0xFF808080, 3));
  photo->fillRect(photo->rect(), 0xFF000000);
  shoot();
  EXPECT_TRUE(colourNear(px(18, 18), 0xFF000000, 2));
  for (int y = 0; y < 4; ++y)  // the block that one device pixel shows
    for (int x = 0; x < 4; ++x) photo->setPixel32(x, y, 0xFFFFFFFF);
  shoot();
  EXPECT_TRUE(colourNear(px(10, 10), 0xFFFFFFFF, 40));
  EXPECT_TRUE(colourNear(px(18, 18), 0xFF000000, 2));
}

namespace {

// Drops every kept layer of a subtree, so that the next drawing of it is a fresh one.
void forgetLayers(const DisplayObject& o) {
  o.renderCache().reset();
  if (auto* c = dynamic_cast<const DisplayObjectContainer*>(&o))
    for (const auto& k : c->children()) forgetLayers(*k);
}

}  // namespace

// A container keeps its finished layer while its subtree stays the same and moves it as a
// whole (one with a shadow, one without effects once it has drawn the same for a few frames,
// one cached as a bitmap at once); every change below it, of its own effects or of its scale,
// draws it again: each frame matches a fresh drawing of the same tree, and differs from the
// one before.
TEST_F(RenderTest, KeptContainerLayersFollowTheirSubtree) {
  for (const char* kind : {"shadow", "plain", "cached as a bitmap"}) {
    SCOPED_TRACE(kind);
    stage().removeChildren();
    const bool shadow = kind[0] == 's';
    auto box = make<Sprite>();
    box->setPosition(20, 20);
    if (shadow) box->setFilters({BitmapFilter::dropShadow(6, 45, 0, 0.8, 6, 6)});
    box->setCacheAsBitmap(kind[0] == 'c');
    auto a = rect(0, 0, 40, 30, 0xFF0000);
    auto b = rect(50, 0, 30, 30, 0x0000FF);
    auto pixels = std::make_shared<BitmapData>(20, 20, false, 0xFF00AA00);
    auto pic = make<Bitmap>(pixels);
    pic->setPosition(0, 50);
    box->addChild(a);
    box->addChild(b);
    box->addChild(pic);
    stage().addChild(box);
    auto far = rect(0, 0, 5, 5, 0x000000);
    far->setPosition(190, 190);
    stage().addChild(far);
    for (int i = 0; i < 3; ++i) shoot();  // kept from here on
    ASSERT_TRUE(box->renderCache() && box->renderCache()->surface()) << "the container's layer is kept";
    auto fresh = [&] {
      forgetLayers(stage());
      return stage().snapshot();
    };
    ASSERT_LE(maxDifference(*snap, *fresh()), 2);

    struct Step { const char* name; std::function<void()> change; } steps[] = {
        {"moved by whole pixels", [&] { box->setPosition(30, 25); }},
        {"child content", [&] { a->graphics().clear(); a->graphics().beginFill(0xFFCC00); a->graphics().drawRect(0, 0, 40, 30); }},
        {"child moved", [&] { b->setX(60); }},
        {"child faded", [&] { b->setAlpha(0.4); }},
        {"child hidden", [&] { a->setVisible(false); }},
        {"child added", [&] { box->addChild(rect(0, 80, 50, 10, 0x880088)); }},
        {"child removed", [&] { box->removeChild(b.get()); }},
        // New pixels ask for no frame by themselves: an object elsewhere asks for it.
        {"bitmap pixels", [&] { pixels->fillRect(Rectangle(0, 0, 10, 20), 0xFFFF00FF); far->setX(far->x() + 1); }},
        {"shadow", [&] { box->setFilters({BitmapFilter::dropShadow(12, 90, 0xFF0000, 1, 2, 2)}); }},
        {"shadow taken off", [&] { box->setFilters({}); }},
        {"colour transform", [&] { ColorTransform ct; ct.setColor(0x00FFFF); box->setColorTransform(ct); }},
        {"scaled", [&] { box->setScaleX(1.5); }},
    };
    for (auto& st : steps) {
      SCOPED_TRACE(st.name);
      shoot();  // kept as it was
      auto before = snap;
      st.change();
      shoot();
      shoot();  // and again, from what it kept of the change
      EXPECT_GT(maxDifference(*before, *snap), 2);
      EXPECT_LE(maxDifference(*snap, *fresh()), 2);
    }
  }
}

// A subtree cached as a bitmap and prepared ahead is shown from the prepared layer where it
// then moves by whole pixels (nothing of it is drawn again) and gives the pixels of a fresh
// drawing; objects off the stage are not prepared.
TEST_F(RenderTest, PreparedLayersServeTheNextFrame) {
  auto box = make<Sprite>();
  box->setCacheAsBitmap(true);
  box->addChild(rect(0, 0, 50, 40, 0x3366CC));
  auto faded = rect(20, 20, 50, 40, 0xCC3300, 0.5);
  box->addChild(faded);
  Renderer renderer(200, 200);
  EXPECT_FALSE(renderer.prepare(*box));
  box->setPosition(-300, 10);  // waiting off screen
  stage().addChild(box);
  ASSERT_TRUE(renderer.prepare(*box));
  cairo_surface_t* prepared = box->renderCache()->surface();
  ASSERT_NE(prepared, nullptr);
  box->setPosition(60, 70);
  shoot();
  EXPECT_EQ(box->renderCache()->surface(), prepared);
  auto shown = snap;
  forgetLayers(stage());
  shoot();
  EXPECT_LE(maxDifference(*shown, *snap), 2);
  EXPECT_TRUE(colourNear(px(70, 80), 0xFF3366CC, 2));
}

// A page prepared ahead draws a text box cached as a bitmap into the page's layer, where the
// page then stands. When the box's content changes after that, it is drawn on the stage at the
// same place: it has not moved, so it is drawn at its exact fraction of a pixel (the pixels of a
// fresh drawing), not on whole pixels as a moving one is; so is a box of the page changed with it.
TEST_F(RenderTest, AContainerChangedAfterItsPageWasPreparedIsDrawnExactlyWhereItStands) {
  auto page = make<Sprite>();
  page->setPosition(20.4, 10.3);
  page->addChild(rect(0, 0, 150, 120, 0xEEEEEE));
  auto box = make<Sprite>();
  box->setCacheAsBitmap(true);
  box->setPosition(30.35, 20.6);
  auto filled = rect(0.25, 0.5, 60.5, 20.25, 0x3366CC);
  box->addChild(filled);
  page->addChild(box);
  stage().addChild(page);
  ASSERT_TRUE(Renderer(200, 200).prepare(*page));
  shoot();
  auto before = snap;
  // The blank is filled: the box's drawing changes where it stands.
  filled->graphics().clear();
  filled->graphics().beginFill(0xCC3300);
  filled->graphics().drawRect(0.25, 0.5, 80.5, 20.25);
  filled->graphics().endFill();
  shoot();
  auto shown = snap;
  forgetLayers(stage());
  shoot();
  EXPECT_EQ(maxDifference(*shown, *snap), 0);
  EXPECT_GT(maxDifference(*before, *snap), 2);
}

// A word drawn twice by one renderer preparing layers ahead (into its page's layer and into
// its word bank's) was drawn in one pass, not in two frames: it is not yet stable. Put somewhere
// else once (tapped into a blank), it is drawn exactly where it lands, not on whole pixels as a
// stable subtree in motion is.
TEST_F(RenderTest, AWordPreparedTwiceInOnePassIsDrawnExactlyWhereItLands) {
  auto page = make<Sprite>();
  page->setPosition(20.4, 10.3);
  page->addChild(rect(0, 0, 150, 120, 0xEEEEEE));
  auto bank = make<Sprite>();
  bank->setPosition(10.25, 70.5);
  bank->addChild(rect(0, 0, 120, 40, 0xDDDDDD));
  auto word = make<Sprite>();
  word->setPosition(20.35, 10.1);
  word->addChild(rect(0.25, 0.5, 40.5, 20.25, 0x3366CC));
  word->addChild(rect(10.5, 5.25, 20.25, 10.5, 0xCC3300, 0.5));
  bank->addChild(word);
  page->addChild(bank);
  stage().addChild(page);
  Renderer ahead(200, 200);
  ASSERT_TRUE(ahead.prepare(*page));
  ASSERT_TRUE(ahead.prepare(*bank));
  word->setPosition(40.7, -50.15);
  shoot();
  auto shown = snap;
  forgetLayers(stage());
  shoot();
  EXPECT_EQ(maxDifference(*shown, *snap), 0);
  EXPECT_TRUE(colourNear(px(75, 34), 0xFF3366CC, 2));
}

namespace {

// The layers drawn while f runs.
std::uint64_t layersDrawn(const std::function<void()>& f) {
  const std::uint64_t before = Renderer::work().layers;
  f();
  return Renderer::work().layers - before;
}

}  // namespace

// A subtree cached as a bitmap, prepared while it is still empty (a page whose document has
// not come yet) and given content while it moves by fractions of a pixel (its slide under
// way): the layer drawn then lies on whole pixels, serves the rest of the way and where the
// subtree comes to rest, and shows there what a fresh drawing shows.
TEST_F(RenderTest, AnEmptySubtreePreparedAheadIsDrawnOnWholePixelsWhenItFillsOnTheWay) {
  auto box = make<Sprite>();
  box->setCacheAsBitmap(true);
  box->setPosition(200, 10);  // waiting beside the stage
  stage().addChild(box);
  EXPECT_FALSE(Renderer(200, 200).prepare(*box));
  box->setX(150.4);
  box->addChild(rect(0, 0, 50, 40, 0x3366CC));
  box->addChild(rect(20, 20, 50, 40, 0xCC3300, 0.5));
  EXPECT_EQ(layersDrawn([&] { shoot(); }), 1u);
  for (double x : {90.7, 40.2, 10.55, 0.0, 0.0, 0.0}) EXPECT_EQ(layersDrawn([&] {
                                                       box->setX(x);
                                                       shoot();
                                                     }),
                                                     0u)
                                           << x;
  auto shown = snap;
  forgetLayers(stage());
  shoot();
  EXPECT_EQ(maxDifference(*shown, *snap), 0);
}

// A holder that draws nothing of its own (a hit area) around one slot that keeps a prepared
// layer (a page slot after a turn): frames composite the slot's layer and never copy it into a
// layer of the holder, and give the pixels of a fresh drawing; drawn afresh and left still,
// the slot gets the layer, not the holder; with a second child the holder is kept as a layer.
TEST_F(RenderTest, AHolderOfOneContainerGetsNoLayerOfItsOwn) {
  auto holder = make<Sprite>();
  holder->graphics().beginFill(0xFFFFFF, 0);
  holder->graphics().drawRect(0, 0, 200, 200);
  holder->graphics().endFill();
  holder->setPosition(10, 5);
  auto slot = make<Sprite>();
  slot->setCacheAsBitmap(true);
  slot->addChild(rect(0, 0, 60, 40, 0x3366CC));
  slot->addChild(rect(20, 20, 60, 40, 0xCC3300, 0.5));
  slot->setPosition(30, 20);
  holder->addChild(slot);
  stage().addChild(holder);
  auto elsewhere = rect(0, 0, 4, 4, 0x000000);  // moves every frame: each frame walks the tree
  elsewhere->setPosition(190, 0);
  stage().addChild(elsewhere);
  ASSERT_TRUE(Renderer(200, 200).prepare(*slot));
  shoot();
  slot->setCacheAsBitmap(false);
  const std::uint64_t pixels0 = Renderer::work().pixels;
  for (int frame = 0; frame < 5; ++frame) {
    elsewhere->setY(frame + 1);
    shoot();
  }
  EXPECT_LT(Renderer::work().pixels - pixels0, 100u) << "at most the moving square's own layer";
  EXPECT_FALSE(holder->renderCache() && holder->renderCache()->surface());
  auto shown = snap;
  forgetLayers(stage());
  shoot();
  EXPECT_EQ(maxDifference(*shown, *snap), 0);
  for (int frame = 0; frame < 4; ++frame) {
    elsewhere->setY(frame + 6);
    shoot();
  }
  EXPECT_TRUE(slot->renderCache() && slot->renderCache()->surface());
  EXPECT_FALSE(holder->renderCache() && holder->renderCache()->surface());
  holder->addChild(rect(150, 150, 20, 20, 0x00AA00));
  for (int frame = 0; frame < 4; ++frame) {
    elsewhere->setY(frame + 10);
    shoot();
  }
  EXPECT_TRUE(holder->renderCache() && holder->renderCache()->surface());
}

// The kept layers of a subtree taken off the stage are let go on the frames after, one subtree
// a frame; a subtree put back before then keeps them.
TEST_F(RenderTest, LayersOfSubtreesOffTheStageAreLetGo) {
  auto make2 = [&](double y) {
    auto box = make<Sprite>();
    box->setY(y);
    auto inner = make<Sprite>();
    inner->addChild(rect(0, 0, 30, 20, 0x00AA00));
    inner->setFilters({BitmapFilter::dropShadow(3, 45, 0, 1, 2, 2)});
    box->addChild(inner);
    stage().addChild(box);
    return std::pair{box, inner};
  };
  auto [a, aInner] = make2(0);
  auto [b, bInner] = make2(50);
  auto [c, cInner] = make2(100);
  for (int i = 0; i < 3; ++i) shoot();  // kept from here on
  for (auto* o : {a.get(), aInner.get(), b.get(), bInner.get(), c.get()})
    ASSERT_TRUE(o->renderCache() && o->renderCache()->surface());
  auto kept = [](const DisplayObject& o) { return o.renderCache() && o.renderCache()->surface(); };
  stage().removeChild(a.get());
  stage().removeChild(b.get());
  stage().removeChild(c.get());
  stage().addChild(c);  // back on the stage
  EXPECT_TRUE(kept(*a) && kept(*b));
  rt().stepFrame();
  EXPECT_FALSE(kept(*a) || kept(*aInner));
  EXPECT_TRUE(kept(*b) && kept(*bInner));  // on a later frame
  rt().stepFrame();
  EXPECT_FALSE(kept(*b) || kept(*bInner));
  rt().stepFrame();
  EXPECT_TRUE(kept(*c) && kept(*cInner));
}

// New pixels in a bitmap draw again only the kept layers that show it (through a Bitmap or a
// bitmap fill, in a layer of its own or nested in another's); layers that show other pixels,
// and every layer when the pixels are shown nowhere, are composited as they were. Each frame
// matches a fresh drawing.
TEST_F(RenderTest, NewPixelsRedrawOnlyTheLayersThatShowThem) {
  auto cached = [&](double x, double y) {
    auto s = make<Sprite>();
    s->setCacheAsBitmap(true);
    s->setPosition(x, y);
    stage().addChild(s);
    return s;
  };
  auto shown = std::make_shared<BitmapData>(20, 20, false, 0xFF00AA00);
  auto filled = std::make_shared<BitmapData>(8, 8, false, 0xFF3366CC);
  auto elsewhere = std::make_shared<BitmapData>(30, 30, false, 0xFF000000);
  auto outer = cached(10, 10);
  outer->addChild(rect(0, 0, 60, 40, 0xCC0000));
  auto inner = make<Sprite>();
  inner->setCacheAsBitmap(true);
  inner->setPosition(5, 5);
  inner->addChild(make<Bitmap>(shown));
  inner->addChild(rect(25, 0, 10, 10, 0x000000));
  outer->addChild(inner);
  auto tiles = cached(100, 10);
  auto tiled = make<Shape>();
  tiled->graphics().beginBitmapFill(filled);
  tiled->graphics().drawRect(0, 0, 40, 40);
  tiled->graphics().endFill();
  tiles->addChild(tiled);
  tiles->addChild(rect(45, 0, 10, 10, 0x00CCCC));
  auto plain = cached(10, 120);
  plain->addChild(rect(0, 0, 50, 30, 0x8800AA));
  plain->addChild(rect(20, 20, 50, 30, 0xAA8800, 0.5));
  // New pixels ask for no frame by themselves: an object elsewhere, drawn without a layer,
  // asks for it.
  auto far = make<Bitmap>(std::make_shared<BitmapData>(5, 5, false, 0xFF000000));
  far->setPosition(190, 190);
  stage().addChild(far);
  auto nudge = [&] { far->setX(190); };
  for (int i = 0; i < 3; ++i) shoot();
  auto layerOf = [](const SpritePtr& s) { return s->renderCache() ? s->renderCache()->surface() : nullptr; };

  struct Step {
    const char* name;
    std::function<void()> change;
    std::vector<SpritePtr> redrawn;
  } steps[] = {
      {"pixels shown nowhere", [&] { elsewhere->fillRect(Rectangle(0, 0, 10, 10), 0xFFFFFFFF); }, {}},
      {"a drawing into a bitmap shown nowhere", [&] { elsewhere->draw(*rect(0, 0, 5, 5, 0xFF0000)); }, {}},
      {"a bitmap in a layer within a layer", [&] { shown->fillRect(Rectangle(0, 0, 10, 20), 0xFFFF00FF); }, {outer, inner}},
      {"a bitmap fill", [&] { filled->setPixel32(2, 2, 0xFFFFFF00); }, {tiles}},
  };
  for (auto& st : steps) {
    SCOPED_TRACE(st.name);
    shoot();
    auto before = snap;
    // The layers before the change are held, so that a redrawn layer's new surface can never
    // take a freed one's address and pass for the old one.
    std::map<Sprite*, cairo_surface_t*> layers;
    for (auto& s : {outer, inner, tiles, plain})
      if (cairo_surface_t* l = layerOf(s)) layers[s.get()] = cairo_surface_reference(l);
    st.change();
    nudge();
    const std::uint64_t drawn = layersDrawn([&] { shoot(); });
    EXPECT_EQ(drawn, st.redrawn.size());
    for (auto& s : {outer, inner, tiles, plain}) {
      const bool expectNew = std::find(st.redrawn.begin(), st.redrawn.end(), s) != st.redrawn.end();
      EXPECT_EQ(layerOf(s) != layers[s.get()], expectNew) << (s == outer ? "outer" : s == inner ? "inner" : s == tiles ? "tiles" : "plain");
    }
    for (auto& [sprite, l] : layers) cairo_surface_destroy(l);
    auto shownNow = snap;
    forgetLayers(stage());
    nudge();
    shoot();
    EXPECT_LE(maxDifference(*shownNow, *snap), 2);
    nudge();
    shoot();  // the layers kept again
    if (!st.redrawn.empty()) {
      EXPECT_GT(maxDifference(*before, *shownNow), 2);
    }
  }
}

// A mask that is one rectangle on whole device pixels cuts its object as a clip does: the
// frames of a slide under it draw no layer and give the pixels of the masked layer (the same
// rectangle drawn as a path, which takes the layer). A rectangle off whole pixels, or a child
// that blends with what lies under it, keeps the masked layer.
TEST_F(RenderTest, ARectangleMaskOnWholePixelsCutsWithoutALayer) {
  struct Case {
    const char* name;
    double maskX;
    BlendMode childBlend;
    bool layerPerFrame;
  } cases[] = {
      {"on whole pixels", 20, BlendMode::Normal, false},
      {"off whole pixels", 20.5, BlendMode::Normal, true},
      {"a child that multiplies", 20, BlendMode::Multiply, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    stage().removeChildren();
    auto box = make<Sprite>();
    box->setPosition(10, 10);
    auto still = make<Sprite>();
    still->setCacheAsBitmap(true);
    still->addChild(rect(0, 0, 120, 120, 0xCC0000));
    still->addChild(rect(10, 10, 40, 40, 0x00CC00, 0.5));
    auto sliding = make<Sprite>();
    sliding->setCacheAsBitmap(true);
    sliding->addChild(rect(0, 0, 120, 120, 0x0000CC, 0.7));
    auto blended = rect(30, 30, 30, 30, 0x808080);
    blended->setBlendMode(c.childBlend);
    sliding->addChild(blended);
    box->addChild(still);
    box->addChild(sliding);
    auto asRect = make<Shape>();
    asRect->graphics().beginFill(0x000000, 0.3);
    asRect->graphics().drawRect(c.maskX, 20, 100, 80);
    asRect->graphics().endFill();
    auto asPath = make<Shape>();  // the same rectangle, as a path
    asPath->graphics().beginFill(0x000000);
    asPath->graphics().moveTo(c.maskX, 20);
    asPath->graphics().lineTo(c.maskX + 100, 20);
    asPath->graphics().lineTo(c.maskX + 100, 100);
    asPath->graphics().lineTo(c.maskX, 100);
    asPath->graphics().lineTo(c.maskX, 20);
    asPath->graphics().endFill();
    asRect->setVisible(false);  // each only ever shown as the mask
    asPath->setVisible(false);
    box->addChild(asRect);
    box->addChild(asPath);
    box->setMask(asRect);
    stage().addChild(box);
    for (int i = 0; i < 3; ++i) shoot();
    for (int frame = 1; frame <= 4; ++frame) {
      SCOPED_TRACE(frame);
      sliding->setX(frame * 17);
      const std::uint64_t drawn = layersDrawn([&] { shoot(); });
      if (c.layerPerFrame) {
        EXPECT_GT(drawn, 0u);
      } else {
        EXPECT_EQ(drawn, 0u);
      }
      auto cut = snap;
      box->setMask(asPath);
      shoot();
      EXPECT_LE(maxDifference(*cut, *snap), 1);
      box->setMask(asRect);
    }
  }
}

// A kept layer drawn anew while its subtree moves (its content changed on the way) is drawn on
// whole pixels, as a kept layer is shown while it moves, so that it serves when the subtree
// comes to rest on whole pixels: the frames at rest draw no layer and match a fresh drawing.
TEST_F(RenderTest, ALayerDrawnWhileMovingServesWhereItComesToRest) {
  auto box = make<Sprite>();
  box->setCacheAsBitmap(true);
  auto face = rect(0, 0, 40, 40, 0x3366CC);
  box->addChild(face);
  box->addChild(rect(20, 20, 40, 40, 0xCC3300, 0.6));
  box->setPosition(100.5, 20);
  stage().addChild(box);
  auto far = make<Bitmap>(std::make_shared<BitmapData>(5, 5, false, 0xFF000000));
  far->setPosition(190, 190);
  stage().addChild(far);
  for (int i = 0; i < 3; ++i) shoot();
  box->setX(80.25);
  shoot();
  box->setX(60.7);
  face->graphics().clear();
  face->graphics().beginFill(0x00AA00);
  face->graphics().drawRect(0, 0, 40, 40);
  EXPECT_EQ(layersDrawn([&] { shoot(); }), 1u);
  box->setX(40);  // at rest
  EXPECT_EQ(layersDrawn([&] { shoot(); }), 0u);
  EXPECT_EQ(layersDrawn([&] { shoot(); }), 0u);
  auto rest = snap;
  forgetLayers(stage());
  far->setX(190);  // a new frame, drawn afresh
  shoot();
  EXPECT_LE(maxDifference(*rest, *snap), 2);
  EXPECT_TRUE(colourNear(rest->getPixel32(45, 25), 0xFF00AA00, 2));
}

// Nested containers that come to rest together (a page's boxes after a turn) draw one layer, the
// outermost: the ones inside are drawn into it, and the frame matches a fresh drawing. Once the
// outer one changes every frame, an inner one that stays the same gets a layer of its own.
TEST_F(RenderTest, NestedContainersComingToRestDrawOneLayer) {
  auto outer = make<Sprite>();
  outer->setPosition(10, 10);
  auto middle = make<Sprite>();
  auto inner = make<Sprite>();
  inner->addChild(rect(0, 0, 60, 40, 0xCC3300));
  inner->addChild(rect(30, 20, 60, 40, 0x0033CC, 0.5));
  middle->addChild(inner);
  middle->addChild(rect(0, 70, 80, 20, 0x00AA00));
  outer->addChild(middle);
  auto mover = rect(0, 0, 10, 10, 0x000000);
  mover->setPosition(0, 120);
  outer->addChild(mover);
  stage().addChild(outer);
  auto hasLayer = [](const DisplayObject& o) { return o.renderCache() && o.renderCache()->surface(); };
  const std::uint64_t pixels0 = Renderer::work().pixels;
  for (int i = 0; i < 3; ++i) shoot();
  EXPECT_TRUE(hasLayer(*outer));
  EXPECT_FALSE(hasLayer(*middle) || hasLayer(*inner)) << "drawn into the outer layer";
  EXPECT_LT(Renderer::work().pixels - pixels0, 2u * 100u * 130u) << "about one container's layer";
  EXPECT_EQ(layersDrawn([&] { shoot(); }), 0u);
  auto kept = snap;
  forgetLayers(stage());
  EXPECT_LE(maxDifference(*kept, *stage().snapshot()), 2) << "as a fresh drawing";
  // The outer container changes every frame: the middle one is kept on its own.
  for (int i = 0; i < 4; ++i) {
    mover->setX(i + 1);
    shoot();
  }
  EXPECT_TRUE(hasLayer(*middle));
  EXPECT_EQ(layersDrawn([&] { mover->setX(10); shoot(); }), 0u) << "the middle layer serves";
}

// The own drawing of a container under its children (a page's background) is kept as a layer
// of its own, and a drawing that paints nothing (a hit area over the stage) is passed over: a
// frame in which one child moves paints only where the child was and is, and shows what a
// fresh drawing shows.
TEST_F(RenderTest, AContainersOwnDrawingLetsAFramePaintOnlyWhereAChildMoved) {
  const std::uint64_t pixels0 = Renderer::work().pixels;
  auto hitArea = make<Sprite>();
  hitArea->graphics().beginFill(0xFFFFFF, 0);
  hitArea->graphics().drawRect(0, 0, 200, 200);
  hitArea->graphics().endFill();
  stage().addChild(hitArea);
  auto page = make<Sprite>();
  page->graphics().beginFill(0xEEEEEE);
  page->graphics().drawRect(0, 0, 180, 180);
  page->graphics().endFill();
  page->setPosition(10, 10);
  auto mover = rect(0, 0, 20, 20, 0x0000CC);
  page->addChild(mover);
  page->addChild(rect(100, 100, 30, 30, 0xCC0000));
  hitArea->addChild(page);
  auto frame = std::make_shared<BitmapData>(200, 200, false, 0xFF000000u);
  auto drawFrame = [&] {
    stage().renderFrame(contextFor(frame->surface()).get());
    cairo_surface_mark_dirty(frame->surface());
  };
  for (int i = 0; i < 4; ++i) {  // the page never draws the same twice: its own drawing is kept
    mover->setPosition(10 + i, 10);
    drawFrame();
  }
  frame->setPixel32(150, 30, 0xFF00FF00);  // a mark far from the child
  mover->setPosition(20, 12);
  drawFrame();
  EXPECT_EQ(frame->getPixel32(150, 30), 0xFF00FF00u) << "the frame painted where nothing moved";
  EXPECT_LT(Renderer::work().pixels - pixels0, 200u * 200u) << "no layer for the hit area";
  shoot();
  frame->setPixel32(150, 30, snap->getPixel32(150, 30));
  EXPECT_LE(maxDifference(*frame, *snap), 2);
  EXPECT_TRUE(colourNear(frame->getPixel32(35, 27), 0xFF0000CC, 2));
  EXPECT_TRUE(colourNear(frame->getPixel32(22, 22), 0xFFEEEEEE, 2));  // where the child was
}

// Many objects moved in two corners: the frame matches a full drawing, and the damage they
// make stays near them (it does not grow to their bounding box, which takes in the other
// corners).
TEST_F(RenderTest, ManyMovedObjectsRepaintOnlyNearThem) {
  std::vector<ShapePtr> moved;
  for (int i = 0; i < 30; ++i) {
    const double base = i < 15 ? 4 : 150;
    auto s = rect(0, 0, 5, 5, 0xFF0000u + std::uint32_t(i) * 0x000800u);
    s->setPosition(base + (i % 5) * 7, base + (i % 15 / 5) * 9);
    stage().addChild(s);
    moved.push_back(s);
  }
  auto frame = std::make_shared<BitmapData>(200, 200, false, 0xFF000000u);
  auto drawFrame = [&] {
    stage().renderFrame(contextFor(frame->surface()).get());
    cairo_surface_mark_dirty(frame->surface());
  };
  for (int i = 0; i < 4; ++i) drawFrame();  // the shapes' layers are kept by now
  const int sentinels[][2] = {{190, 8}, {8, 190}, {100, 100}};
  for (int step = 0; step < 3; ++step) {
    SCOPED_TRACE(step);
    for (auto& [x, y] : sentinels) frame->setPixel32(x, y, 0xFF123456u);
    cairo_surface_flush(frame->surface());
    for (auto& s : moved) s->setPosition(s->x() + (step % 2 ? -2 : 2), s->y() + 1);
    drawFrame();
    for (auto& [x, y] : sentinels) EXPECT_EQ(frame->getPixel32(x, y), 0xFF123456u) << x << "," << y;
    for (auto& [x, y] : sentinels) frame->setPixel32(x, y, 0xFFFFFFFFu);
    cairo_surface_flush(frame->surface());
    shoot();
    EXPECT_EQ(maxDifference(*frame, *snap), 0);
  }
}

// A shape with a long thin tail keeps a layer of its bounding box's size, mostly empty: when it
// moves, the frame is painted only near its ink (a mark in the empty part of the box stays),
// faded or not, and gives the pixels of a full drawing.
TEST_F(RenderTest, AMostlyEmptyLayerPaintsOnlyNearItsInk) {
  for (double alpha : {1.0, 0.6}) {
    SCOPED_TRACE(alpha);
    stage().removeChildren();
    auto tail = make<Shape>();
    tail->graphics().lineStyle(draw::LineStyle{.thickness = 3, .color = 0x003300});
    tail->graphics().beginFill(0x22AA44);
    tail->graphics().moveTo(0, 0);
    tail->graphics().lineTo(150, 140);
    tail->graphics().lineTo(170, 140);
    tail->graphics().lineTo(170, 160);
    tail->graphics().lineTo(140, 160);
    tail->graphics().lineTo(148, 145);
    tail->graphics().lineTo(0, 0);
    tail->graphics().endFill();
    tail->setPosition(10, 10);
    tail->setAlpha(alpha);
    stage().addChild(tail);
    auto frame = std::make_shared<BitmapData>(200, 200, false, 0xFF000000u);
    auto drawFrame = [&] {
      stage().renderFrame(contextFor(frame->surface()).get());
      cairo_surface_mark_dirty(frame->surface());
    };
    for (int i = 0; i < 4; ++i) drawFrame();  // its layer is kept by now
    ASSERT_TRUE(tail->renderCache() && tail->renderCache()->surface()) << "the shape's layer is kept";
    const int marks[][2] = {{150, 40}, {40, 150}};  // in its bounding box, far from the tail
    for (int step = 0; step < 3; ++step) {
      SCOPED_TRACE(step);
      for (auto& [x, y] : marks) frame->setPixel32(x, y, 0xFF123456u);
      cairo_surface_flush(frame->surface());
      tail->setPosition(tail->x() + (step % 2 ? -3 : 2), tail->y() + 1);
      drawFrame();
      for (auto& [x, y] : marks) EXPECT_EQ(frame->getPixel32(x, y), 0xFF123456u) << x << "," << y;
      for (auto& [x, y] : marks) frame->setPixel32(x, y, 0xFFFFFFFFu);
      cairo_surface_flush(frame->surface());
      shoot();
      EXPECT_EQ(maxDifference(*frame, *snap), 0);
    }
  }
}
