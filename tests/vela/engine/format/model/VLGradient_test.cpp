// Gradients read from "background", and the fill they begin for a box.
#include <gtest/gtest.h>

#include <cmath>

#include "rt/display/Shape.h"
#include "rt/display/Stage.h"
#include "tests/support/TestSupport.h"
#include "vela/common/draw/CustomGraphics.h"
#include "vela/engine/format/model/VLGradient.h"

namespace vela {
namespace {

using GT = rt::GradientType;

// What one text should parse to. The stops are listed by ascending ratio, in whatever order the
// text has them, and a ratio is the percentage over 100.
struct ParseCase {
  const char* text;
  GT type;
  int angle;
  double focal;
  std::vector<std::tuple<std::uint32_t, double, double>> stops;  // colour, alpha, ratio
};

TEST(VLGradient, ParsesLinearAndRadialForms) {
  // Out-of-range numbers are pulled to the nearest limit: -30deg gives 0, 400deg gives 359, an
  // alpha of 2 gives 1 and 150% gives ratio 1. The fraction of a percentage is dropped, so 50.7%
  // is 0.5. For radial forms the centre position becomes a direction and a distance from the
  // middle: 75% 50% lies halfway to the right edge, so angle 0 and focal 0.5, while the corner 0%
  // 0% gives 225 with the distance held at 1. A centre of 50% 50% has no direction and reads as
  // 90.
  const ParseCase cases[] = {
      {"linear-gradient(90deg,rgba(255,0,0,1) 0%,rgba(0,0,255,1) 100%)", GT::Linear, 90, 0,
       {{0xFF0000, 1, 0}, {0x0000FF, 1, 1}}},
      {"-webkit-linear-gradient(10deg,rgba(1,2,3,0.5) 40%,rgba(4,5,6,1) 20%)", GT::Linear, 10, 0,
       {{0x040506, 1, 0.2}, {0x010203, 0.5, 0.4}}},  // sorted ascending
      {"linear-gradient(-30deg,rgba(0,0,0,1) 0%,rgba(9,9,9,1) 100%)", GT::Linear, 0, 0,
       {{0, 1, 0}, {0x090909, 1, 1}}},
      {"linear-gradient(400deg,rgba(0,0,0,1) 0%,rgba(9,9,9,1) 100%)", GT::Linear, 359, 0,
       {{0, 1, 0}, {0x090909, 1, 1}}},
      {"linear-gradient(0deg,rgba(0,0,0,2) 150%,rgba(10,20,30,0.5) 50.7%)", GT::Linear, 0, 0,
       {{0x0A141E, 0.5, 0.5}, {0, 1, 1}}},
      // The third stop has a component of 256: it and the rest go.
      {"linear-gradient(0deg,rgba(0,0,0,1) 0%,rgba(1,1,1,1) 50%,rgba(256,0,0,1) 60%,rgba(2,2,2,1) 100%)",
       GT::Linear, 0, 0, {{0, 1, 0}, {0x010101, 1, 0.5}}},
      {"radial-gradient(50% 50%,ellipse cover,rgba(0,0,0,1) 0%,rgba(255,255,255,1) 100%)", GT::Radial, 90, 0,
       {{0, 1, 0}, {0xFFFFFF, 1, 1}}},
      {"radial-gradient(100% 50%,ellipse cover,rgba(0,0,0,1) 0%,rgba(255,255,255,1) 100%)", GT::Radial, 0, 1,
       {{0, 1, 0}, {0xFFFFFF, 1, 1}}},
      {"radial-gradient(0% 0%,ellipse cover,rgba(0,0,0,1) 0%,rgba(255,255,255,1) 100%)", GT::Radial, 225, 1,
       {{0, 1, 0}, {0xFFFFFF, 1, 1}}},
      {"radial-gradient(75% 50%,ellipse cover,rgba(0,0,0,1) 0%,rgba(255,255,255,1) 100%)", GT::Radial, 0, 0.5,
       {{0, 1, 0}, {0xFFFFFF, 1, 1}}},
      // Both openings: radial.
      {"radial-gradient(50% 100%,ellipse cover,rgba(0,0,0,1) 0%,rgba(1,1,1,1) 100%) linear-gradient(", GT::Radial,
       90, 1, {{0, 1, 0}, {0x010101, 1, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    VLGradient g = VLGradient::parse(std::string(c.text));
    EXPECT_EQ(g.type(), c.type);
    EXPECT_EQ(g.angle(), c.angle);
    EXPECT_NEAR(g.focalPointRatio(), c.focal, 1e-9);
    // Fatal on a mismatch, because the loop below indexes both lists by the expected count.
    ASSERT_EQ(g.stops().size(), c.stops.size());
    for (size_t i = 0; i < c.stops.size(); ++i) {
      EXPECT_EQ(g.stops()[i].color(), std::get<0>(c.stops[i]));
      EXPECT_DOUBLE_EQ(g.stops()[i].alpha(), std::get<1>(c.stops[i]));
      EXPECT_DOUBLE_EQ(g.stops()[i].ratio(), std::get<2>(c.stops[i]));
    }
  }
}

TEST(VLGradient, MalformedTextGivesTheEmptyGradient) {
  // One deviation anywhere rejects the whole text, unlike the component of 256 above, where the
  // two stops already read were enough to keep the gradient.
  const char* cases[] = {
      "",
      "red",
      "linear-gradient(90deg,rgba(255,0,0,1) 0%)",                            // one stop
      "linear-gradient(to bottom,rgba(255,0,0,1) 0%,rgba(0,0,255,1) 100%)",   // a word for the angle
      "linear-gradient(90deg, rgba(255,0,0,1) 0%,rgba(0,0,255,1) 100%)",      // blank after a comma
      "linear-gradient(90deg,rgba(255,0,0,1),rgba(0,0,255,1) 100%)",          // missing percentage
      "linear-gradient(90deg,rgba(x,0,0,1) 0%,rgba(0,0,255,1) 100%)",
      "linear-gradient(90deg,rgb(255,0,0,1) 0%,rgba(0,0,255,1) 100%)",
      "radial-gradient(50%  50%,ellipse cover,rgba(0,0,0,1) 0%,rgba(1,1,1,1) 100%)",  // two blanks
      "radial-gradient(50% 50%,circle,rgba(0,0,0,1) 0%,rgba(1,1,1,1) 100%)",
      "radial-gradient(50% 50%, ellipse cover,rgba(0,0,0,1) 0%,rgba(1,1,1,1) 100%)",
      "linear-gradient)(90deg,rgba(255,0,0,1) 0%,rgba(0,0,255,1) 100%",
      "linear-gradient(",
      "radial-gradient(",
  };
  for (const char* t : cases) {
    SCOPED_TRACE(t);
    VLGradient g = VLGradient::parse(std::string(t));
    // The empty gradient still has a type and an angle, linear at 45, even for text that opened as
    // radial. Only the empty stop list tells it from a real one.
    EXPECT_EQ(g.type(), GT::Linear);
    EXPECT_EQ(g.angle(), 45);
    EXPECT_TRUE(g.stops().empty());
  }
  EXPECT_TRUE(VLGradient::parse(std::nullopt).stops().empty());
}

TEST(VLGradient, StyleTextAndDeepCopy) {
  VLGradient g = VLGradient::parse(
      std::string("radial-gradient(75% 50%,ellipse cover,rgba(10,20,30,0.5) 40%,rgba(255,255,255,1) 100%)"));
  // The centre is worked back from angle and focal ratio: 50% + 0.5 * 50% = 75% across and 50%
  // down. Alphas are written with two decimals, so 0.5 comes back as 0.50.
  EXPECT_EQ(g.getStyle(), "radial-gradient(75% 50%,ellipse cover,rgba(10,20,30,0.50) 40%,rgba(255,255,255,1.00) 100%)");
  VLGradient c;
  c.copy(&g);
  EXPECT_TRUE(VLGradient::isSame(&c, &g));
  // Ratio 0.1 sorts ahead of the 0.4 the copy began with, so the new stop becomes the front one.
  // The source keeps its two stops, which is what makes the two differ.
  c.addStop(VLGradientStop(0x123456, 1, 0.1));
  EXPECT_FALSE(VLGradient::isSame(&c, &g));
  EXPECT_EQ(c.stops().front().color(), 0x123456u);
  // Copying from null drops the stops but leaves the type as it was, and a gradient without stops
  // has an empty style text.
  c.copy(nullptr);
  EXPECT_TRUE(c.stops().empty());
  EXPECT_EQ(c.type(), GT::Radial);
  EXPECT_EQ(c.getStyle(), "");
  VLGradient lin = VLGradient::parse(std::string("linear-gradient(90deg,rgba(255,0,0,1) 0%,rgba(0,0,255,1) 100%)"));
  EXPECT_EQ(lin.getStyle(), "linear-gradient(90deg,rgba(255,0,0,1.00) 0%,rgba(0,0,255,1.00) 100%)");
}

// The ratio the fill gives at a point of the box, from the spec's matrix (unit box -819.2..819.2).
double ratioAt(const rt::GradientSpec& g, double px, double py) {
  // The matrix maps the unit box to the target box, so its inverse brings a box point back. Only
  // u.x counts, as colour changes along that axis: -819.2 gives 0, the centre 0.5 and 819.2 gives
  // 1.
  rt::Point u = g.matrix.inverted().transformPoint({px, py});
  return 0.5 + u.x / 1638.4;
}

TEST(VLGradient, FillFollowsTheBoxWhateverItsProportions) {
  VLGradient g = VLGradient::parse(std::string("linear-gradient(90deg,rgba(255,0,0,1) 0%,rgba(0,0,255,0.5) 50%)"));
  // The last argument multiplies each stop's alpha: 1 * 0.5 = 0.5 and 0.5 * 0.5 = 0.25.
  rt::GradientSpec s = g.fillSpec(200, 100, 10, 20, std::nullopt, std::nullopt, 0.5);
  EXPECT_EQ(s.ratios, (std::vector<double>{0, 128}));  // quantised to 256 steps
  EXPECT_EQ(s.alphas, (std::vector<double>{0.5, 0.25}));
  // The box spans x 10..210 and y 20..120. The direction is taken in the unit box and then
  // stretched, so 90 runs exactly from top to bottom though the box is twice as wide as high. At
  // 45 the corner (10, 20) gets 0.5 - 0.7071 = -0.2071: corners may lie outside 0..1, before the
  // first stop.
  struct { int angle; double x, y, ratio; } cases[] = {
      {90, 60, 20, 0}, {90, 200, 20, 0}, {90, 60, 120, 1}, {90, 110, 70, 0.5},
      {0, 10, 70, 0}, {0, 210, 70, 1}, {180, 10, 70, 1}, {180, 210, 70, 0},
      {45, 10, 20, 0.5 - (std::cos(M_PI / 4) + std::sin(M_PI / 4)) / 2},
  };
  for (auto c : cases) {
    // The angle given here replaces the parsed 90.
    rt::GradientSpec k = g.fillSpec(200, 100, 10, 20, std::nullopt, c.angle);
    EXPECT_NEAR(ratioAt(k, c.x, c.y), c.ratio, 1e-9) << c.angle << " " << c.x << "," << c.y;
  }
}

TEST(VLGradient, RadialEllipsePassesThroughTheCornersAndHoldsTheFocalPoint) {
  VLGradient g = VLGradient::parse(
      std::string("radial-gradient(75% 50%,ellipse cover,rgba(0,0,0,1) 0%,rgba(255,255,255,1) 100%)"));
  // The semi-axes are the half sides times the square root of two: 50 * 1.4142 = 70.71 and 25 *
  // 1.4142 = 35.36. At a corner this gives 0.5 + 0.5 = 1 in the ellipse equation, so the ellipse
  // passes through it.
  rt::GradientSpec s = g.fillSpec(100, 50, 0, 0);
  EXPECT_EQ(s.type, GT::Radial);
  // The unit circle (radius 819.2) maps to semi-axes 70.7 and 35.4 about the box centre.
  rt::Point right = s.matrix.transformPoint({819.2 * std::cos(0.0), 0});
  rt::Point edgeX = s.matrix.transformPoint({819.2, 0});
  EXPECT_NEAR(edgeX.x, 50 + 70.7107, 1e-3);
  rt::Point top = s.matrix.transformPoint({0, -819.2});
  // Measured as a distance, so the test does not depend on which way the second axis points.
  EXPECT_NEAR(std::hypot(top.x - 50, top.y - 25), 35.3553, 1e-3);
  // The focal point, along the gradient's own axis: 35.4 right of the centre.
  rt::Point focal = s.matrix.transformPoint({s.focalPointRatio * 819.2, 0});
  // 50 + 0.5 * 70.7107 = 85.3553: the focal ratio is a share of the semi-axis, not of the half
  // width.
  EXPECT_NEAR(focal.x, 85.3553, 1e-3);
  EXPECT_NEAR(focal.y, 25, 1e-9);
  (void)right;
}

class GradientSnapshot : public parlo::test::RuntimeTest {};

TEST_F(GradientSnapshot, LinearFillRunsTopToBottomOnScreen) {
  auto shape = rt::make<rt::Shape>();
  rt().stage().addChild(shape);
  VLGradient g = VLGradient::parse(std::string("linear-gradient(90deg,rgba(255,0,0,1) 0%,rgba(0,0,255,1) 100%)"));
  auto pen = CustomGraphics::getInstance("solid", &shape->graphics());
  // The size comes first here and the position after it, the reverse of drawRect. Both calls must
  // describe the same box, or the colours would not start and end at its edges.
  g.setGradientFill(*pen, 200, 100, 20, 30);
  pen->drawRect(20, 30, 200, 100);
  pen->myEndFill();
  // The pen is borrowed, so it goes back only after the fill has been ended.
  CustomGraphics::returnInstance(pen);
  auto snap = rt().stage().snapshot();
  auto red = [&](int x, int y) { return (snap->getPixel(x, y) >> 16) & 0xFF; };
  auto blue = [&](int x, int y) { return snap->getPixel(x, y) & 0xFF; };
  // Row 31 is about 1.5% down the box that starts at 30, so red is still near 251. Row 128 is as
  // close to the bottom edge at 130, with the colours exchanged.
  EXPECT_GT(red(120, 31), 240u);
  EXPECT_LT(blue(120, 31), 15u);
  EXPECT_GT(blue(120, 128), 240u);
  EXPECT_LT(red(120, 128), 15u);
  EXPECT_NEAR(static_cast<int>(red(120, 80)), 128, 8);  // halfway down
  EXPECT_EQ(red(25, 80), red(215, 80));                   // constant across
  EXPECT_EQ(snap->getPixel(120, 135), 0xFFFFFFu);         // outside the box
}

}  // namespace
}  // namespace vela
