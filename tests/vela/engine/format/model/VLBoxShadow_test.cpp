// Box shadows read from the style, and the drop shadow they cast on screen.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "rt/display/Sprite.h"
#include "rt/display/Stage.h"
#include "tests/support/TestSupport.h"
#include "vela/engine/VLStyle.h"
#include "vela/engine/format/model/VLBoxShadow.h"

namespace vela {
namespace {

struct ShadowCase {
  const char* style;
  bool ok;
  double h, v, blur;
  std::uint32_t color;
  bool inner;
  double alpha;
};

TEST(VLBoxShadow, ReadsOffsetsBlurColourAndInset) {
  const ShadowCase cases[] = {
      {"box-shadow:5px", false, 7.07, 7.07, 10, 0, false, 0.5},
      {"width:3px", false, 7.07, 7.07, 10, 0, false, 0.5},
      {"box-shadow:5px 5px", true, 5, 5, 10, 0, false, 0.5},
      {"box-shadow:2px 3px #FF0000 inset", true, 2, 3, 10, 0xFF0000, true, 0.5},
      {"box-shadow:2px 3px 4px inset", true, 2, 3, 4, 0, false, 0.5},
      {"box-shadow:2px 3px #00FF00 8px", true, 2, 3, 10, 0x00FF00, false, 0.5},
      {"box-shadow:2px 3px 4px 5px #112233", true, 2, 3, 4, 0x112233, false, 0.5},  // a spread is skipped
      {"box-shadow:inset 2px  -3.5px #zz 6px #0000FF inset", true, 2, -3.5, 6, 0x0000FF, true, 0.5},
      {"box-shadow:2px 3px;-zeto-box-shadow-alpha:0.8", true, 2, 3, 10, 0, false, 0.8},
      {"box-shadow:2px 3px;-zeto-box-shadow-alpha:abc", true, 2, 3, 10, 0, false, 0.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.style);
    auto s = VLBoxShadow::parseStyle(VLStyle::parseString(c.style).get());
    EXPECT_EQ(s.isOk(), c.ok);
    EXPECT_DOUBLE_EQ(s.hShadow(), c.h);
    EXPECT_DOUBLE_EQ(s.vShadow(), c.v);
    EXPECT_DOUBLE_EQ(s.blur(), c.blur);
    EXPECT_EQ(s.color(), c.color);
    EXPECT_EQ(s.inner(), c.inner);
    EXPECT_DOUBLE_EQ(s.alpha(), c.alpha);
    EXPECT_EQ(s.getFilters(1, 1).size(), c.ok ? 1u : 0u);
  }
}

TEST(VLBoxShadow, EffectIsCastByTheAuthoredOffsetsScaledPerAxis) {
  struct { double h, v, sx, sy, distance, angle, blurX, blurY; } cases[] = {
      {10, 0, 1, 1, 10, 0, 10, 10},      // to the right
      {0, 10, 1, 1, 10, 90, 10, 10},     // down
      {-10, 0, 1, 1, 10, 180, 10, 10},   // left
      {0, -10, 1, 1, 10, -90, 10, 10},   // up
      {5, 5, 1, 1, std::hypot(5, 5), 45, 10, 10},
      {10, 4, 2, 0.5, std::hypot(20, 2), std::atan2(2, 20) * 180 / M_PI, 20, 5},
  };
  for (auto c : cases) {
    VLBoxShadow s(true, c.h, c.v, 10);
    auto f = s.getFilters(c.sx, c.sy);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_NEAR(f[0].distance, c.distance, 1e-9) << c.h << "," << c.v;
    EXPECT_NEAR(f[0].angle, c.angle, 1e-9) << c.h << "," << c.v;
    EXPECT_DOUBLE_EQ(f[0].blurX, c.blurX);
    EXPECT_DOUBLE_EQ(f[0].blurY, c.blurY);
    EXPECT_EQ(f[0].kind, rt::BitmapFilter::Kind::DropShadow);
    EXPECT_EQ(f[0].quality, 1);
  }
  VLBoxShadow five(true, 5, 5);
  EXPECT_EQ(five.distance(), 7);
  EXPECT_EQ(five.angle(), 45);
}

TEST(VLBoxShadow, CopyAndStyleText) {
  auto s = VLBoxShadow::parseStyle(
      VLStyle::parseString("box-shadow:2px -3px 4px #0a0b0c inset;-zeto-box-shadow-alpha:0.25").get());
  EXPECT_EQ(s.getStyle(), "box-shadow:2.0px -3.0px 4px #0A0B0C inset;-zeto-box-shadow-alpha:0.25;");
  VLBoxShadow c;
  c.copy(&s);
  EXPECT_TRUE(VLBoxShadow::isSame(&c, &s));
  c.copy(nullptr);
  EXPECT_FALSE(c.isOk());
  EXPECT_TRUE(c.getFilters(1, 1).empty());
  EXPECT_EQ(c.getCSSString(), "");
}

// A small page of cards whose shadows are authored with unequal offsets (12px across, 4px
// down, no blur), rendered as the shadows are cast now and as they were cast before the fix
// (offsets swapped and lengthened by the view scale's length). Both images are written next to
// the build (box_shadow_after.png, box_shadow_before.png) and kept in tests/data/vela/format.
class ShadowSnapshot : public parlo::test::RuntimeTest {
protected:
  rt::BitmapDataPtr renderPage(bool before) {
    auto& stage = rt().stage();
    while (stage.numChildren() > 0) stage.removeChildAt(0);
    const char* styles[] = {"box-shadow:12px 4px 0px #000000;-zeto-box-shadow-alpha:1",
                            "box-shadow:-12px 4px 0px #CC0000;-zeto-box-shadow-alpha:1"};
    for (int i = 0; i < 2; ++i) {
      auto card = rt::make<rt::Sprite>();
      card->graphics().beginFill(0x3399FF);
      card->graphics().drawRect(0, 0, 100, 60);
      card->graphics().endFill();
      card->setX(40 + i * 180);
      card->setY(40);
      auto shadow = VLBoxShadow::parseStyle(VLStyle::parseString(styles[i]).get());
      auto filters = shadow.getFilters(1, 1);
      if (before) {
        // The former cast: the direction of (v, h) and the distance times sqrt(2).
        const double h = shadow.hShadow(), v = shadow.vShadow();
        double a = std::round(std::atan(h / v) * 180 / M_PI);
        if (v < 0) a += 180;
        else if (h < 0) a += 360;
        filters[0].angle = a;
        filters[0].distance = std::round(std::hypot(h, v)) * std::sqrt(2.0);
      }
      card->setFilters(filters);
      stage.addChild(card);
    }
    auto snap = stage.snapshot();
    snap->savePng(std::string(PARLO_BINARY_DIR) + (before ? "/box_shadow_before.png" : "/box_shadow_after.png"));
    return snap;
  }
};

TEST_F(ShadowSnapshot, UnequalOffsetsCastAcrossAndDownAsAuthored) {
  auto after = renderPage(false);
  struct { int x, y; std::uint32_t c; } now[] = {
      {146, 70, 0x000000}, {151, 90, 0x000000}, {154, 70, 0xFFFFFF},  // 12 to the right of the first card
      {100, 102, 0x000000}, {100, 106, 0xFFFFFF},                    // 4 below it
      {45, 102, 0xFFFFFF},                                           // left edge not reached (starts at 52)
      {214, 70, 0xCC0000}, {322, 70, 0xFFFFFF},                      // second card: 12 to the left
      {300, 102, 0xCC0000},
      {90, 70, 0x3399FF},                                            // the card itself on top
  };
  for (auto c : now) EXPECT_EQ(after->getPixel(c.x, c.y), c.c) << "after " << c.x << "," << c.y;

  auto before = renderPage(true);
  // Before: the first card's shadow fell 17 down and 6 across.
  struct { int x, y; std::uint32_t c; } was[] = {
      {146, 70, 0xFFFFFF}, {144, 70, 0x000000}, {100, 110, 0x000000}, {100, 118, 0xFFFFFF},
  };
  for (auto c : was) EXPECT_EQ(before->getPixel(c.x, c.y), c.c) << "before " << c.x << "," << c.y;
}

}  // namespace
}  // namespace vela
