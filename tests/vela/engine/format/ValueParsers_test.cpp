/*
 * Checks the small parsers that turn style text into lengths, colours, rotations, matrices, shadow
 * filters and paddings. Most cases are tables of an input, whether it is accepted, and the value
 * expected. Refusal is mostly an empty optional, but a rotation has no such state and comes back
 * as 0. The padding test goes through a parsed style, since its sides combine several properties.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "vela/engine/VLStyle.h"
#include "vela/engine/format/VLColor.h"
#include "vela/engine/format/VLFilters.h"
#include "vela/engine/format/VLFormatUtil.h"
#include "vela/engine/format/VLLength.h"
#include "vela/engine/format/VLPadding.h"

using namespace vela;

TEST(VLLength, Parse) {
  // Surrounding spaces and hexadecimal are accepted, but units are case-sensitive, a unit without
  // a number is refused, and so are two units together.
  struct { const char* in; bool ok; double n; bool pct; } cases[] = {
      {"12", true, 12, false},  {"12px", true, 12, false}, {" 12 ", true, 12, false},
      {"50%", true, 50, true},  {"-3px", true, -3, false}, {"0x10", true, 16, false},
      {"%", false, 0, false},   {"px", false, 0, false},   {"12PX", false, 0, false},
      {"12em", false, 0, false}, {"5px%", false, 0, false}, {"AUTO", false, 0, false},
      {"", false, 0, false},
  };
  for (auto& c : cases) {
    auto l = VLLength::parse(c.in);
    // The assertion compares presence first, so the optional is read below only when it holds a
    // value.
    ASSERT_EQ(l.has_value(), c.ok) << c.in;
    if (!l) continue;
    EXPECT_EQ(l->length, c.n) << c.in;
    EXPECT_EQ(l->isPercent, c.pct) << c.in;
  }
  auto a = VLLength::parse("auto");
  ASSERT_TRUE(a);
  EXPECT_TRUE(a->isAuto);
  // An auto length carries NaN, which equals nothing, itself included, so code must test isAuto or
  // isnan rather than compare.
  EXPECT_TRUE(std::isnan(a->length));
}

TEST(VLFormatUtil, LengthsToPixels) {
  // Percentages are taken of the second argument: 50% of 300 is 150. A missing length gives 0
  // here, while auto passes through as NaN.
  EXPECT_EQ(VLFormatUtil::lengthToPixel(VLLength::parse("50%"), 300, 0), 150);
  EXPECT_EQ(VLFormatUtil::lengthToPixel(std::nullopt, 300, 0), 0);
  EXPECT_TRUE(std::isnan(VLFormatUtil::lengthToPixel(VLLength::parse("auto"), 300, 0)));
  EXPECT_EQ(VLFormatUtil::stringToPixel("20px", 300), 20);
}

TEST(VLColor, Parse) {
  // Out-of-range rgba parts are refused, not clamped. Transparent is a valid colour with alpha 0,
  // which differs from no colour at all. The decimal 16746496 is 0xFF8800.
  struct { const char* in; bool ok; std::uint32_t color; double alpha; } cases[] = {
      {"#FF8800", true, 0xFF8800, 1},  {"#ff8800", true, 0xFF8800, 1},
      {"#12ABzz", false, 0, 0},        // needs six hexadecimal digits
      {"#abc", false, 0, 0},           // read as a bare number: none
      {"0xFF8800", true, 0xFF8800, 1}, {"16746496", true, 0xFF8800, 1},
      {"rgba(255,136,0,0.5)", true, 0xFF8800, 0.5},
      {"rgba(256,0,0,1)", false, 0, 0}, {"rgba(0,0,0,1.5)", false, 0, 0}, {"rgba(1,2,3)", false, 0, 0},
      {"red", false, 0, 0},            {"transparent", true, 0, 0},     {"", false, 0, 0},
  };
  for (auto& c : cases) {
    auto col = VLColor::parse(c.in);
    ASSERT_EQ(col.has_value(), c.ok) << c.in;
    if (!col) continue;
    EXPECT_EQ(col->color, c.color) << c.in;
    EXPECT_EQ(col->alpha, c.alpha) << c.in;
  }
  EXPECT_EQ(VLColor::parse("0x1FF000000")->color, 0xFF000000u);  // bare numbers keep 32 bits
}

// Numbers that are no finite value, or too large to hold their digits, are no colour and no
// rotation (callers fall back to their defaults).
TEST(VLFormatUtil, NumbersOutOfRangeAreRefused) {
  const std::string ones(400, '1');  // reads as infinity
  // Accepted numbers wrap to 32 bits: 2^53 is a multiple of 2^32 and so gives 0, and -1 gives
  // 0xFFFFFFFF. The ok flag is what separates that valid 0 from a refusal.
  const struct { std::string in; bool ok; std::uint32_t color; } colors[] = {
      {ones, false, 0},
      {"-" + ones, false, 0},
      {"0x" + std::string(300, 'f'), false, 0},
      {"100000000000000000000", false, 0},  // 1e20: beyond 2^53
      {"9007199254740992", true, 0},        // 2^53 is kept, modulo 2^32
      {"-1", true, 0xFFFFFFFFu},
      {"rgba(" + ones + ",0,0,1)", false, 0},
      {"rgba(0,0,0," + ones + ")", false, 0},
  };
  for (const auto& c : colors) {
    auto col = VLColor::parse(c.in);
    ASSERT_EQ(col.has_value(), c.ok) << c.in.substr(0, 30);
    if (col) {
      EXPECT_EQ(col->color, c.color) << c.in;
    }
  }
  // 2^53 leaves 32 when divided by 360, so the last two cases expect 32 and 360 - 32 = 328.
  const struct { std::string in; std::uint32_t deg; } rotations[] = {
      {"rotate(100000000000000000000)", 0},
      {"rotate(" + ones + ")", 0},
      {"rotate(-" + ones + ")", 0},
      {"rotate(9007199254740992)", 9007199254740992ull % 360},
      {"rotate(-9007199254740992)", 360 - 9007199254740992ull % 360},
  };
  for (const auto& r : rotations) EXPECT_EQ(VLFormatUtil::stringToRotate(r.in), r.deg) << r.in.substr(0, 30);
}

TEST(VLFormatUtil, HexRotateMatrix) {
  // The result has six digits: short values are padded with zeros, and bits above the low 24 are
  // dropped.
  EXPECT_EQ(VLFormatUtil::color2hex(0xABC), "000ABC");
  EXPECT_EQ(VLFormatUtil::color2hex(0x80FF8800), "FF8800");
  EXPECT_EQ(VLFormatUtil::color2hex(0), "000000");
  // Angles are brought into 0 to 359: -90 becomes 270, and 725 less two turns is 5. Unreadable
  // text and other functions give 0, the same as no rotation.
  EXPECT_EQ(VLFormatUtil::stringToRotate("rotate(-90deg)"), 270u);
  EXPECT_EQ(VLFormatUtil::stringToRotate("rotate(725)"), 5u);
  EXPECT_EQ(VLFormatUtil::stringToRotate("rotate(abc)"), 0u);
  EXPECT_EQ(VLFormatUtil::stringToRotate("scale(2)"), 0u);
  auto m = VLFormatUtil::stringToMatrix("matrix(1,2,3,4,5,6)");
  ASSERT_TRUE(m);
  EXPECT_EQ(*m, rt::Matrix(1, 2, 3, 4, 5, 6));
  EXPECT_FALSE(VLFormatUtil::stringToMatrix("matrix(1,2,3,4,5)"));
  // An empty slot still counts as one of the six and reads as 0, whereas five values above are
  // refused.
  EXPECT_EQ(VLFormatUtil::stringToMatrix("matrix(1,,3,4,5,6)")->b, 0);
  EXPECT_FALSE(VLFormatUtil::stringToMatrix3D("matrix3d(1)"));
}

TEST(VLFilters, TextShadow) {
  auto d = VLFilters::getDropShadowFilter("2 2 4 #000000");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->kind, rt::BitmapFilter::Kind::DropShadow);
  // The offsets become polar form: 2 and 2 give a distance of sqrt(4 + 4) and an angle of 45
  // degrees. The tolerance allows for floating-point rounding.
  EXPECT_NEAR(d->distance, std::sqrt(8.0), 1e-12);
  EXPECT_NEAR(d->angle, 45, 1e-12);
  EXPECT_EQ(d->blurX, 4);
  auto g = VLFilters::getDropShadowFilter("0 0 3px #FF0000");
  ASSERT_TRUE(g);
  // With both offsets 0 there is no direction to cast a shadow in, so a glow is made instead.
  EXPECT_EQ(g->kind, rt::BitmapFilter::Kind::Glow);
  EXPECT_EQ(g->strength, 10);
  EXPECT_EQ(g->color, 0xFF0000u);
  EXPECT_NEAR(VLFilters::getDropShadowFilter("-3 0 1 #000000")->angle, 180, 1e-12);
  EXPECT_NEAR(VLFilters::getDropShadowFilter("0 -3 1 #000000")->angle, -90, 1e-12);
  // Refused in turn: a transparent colour, a missing blur, a percentage offset and empty text.
  for (const char* bad : {"2 2 4 transparent", "2 2 #000000", "2% 2 4 #000000", ""})
    EXPECT_FALSE(VLFilters::getDropShadowFilter(bad)) << bad;
}

TEST(VLPadding, SidesOverrideTheShorthand) {
  // The unreadable top value does not erase the shorthand's 10, while the valid left one replaces
  // it and stays a percentage.
  auto s = VLStyle::parseString("padding:10px;padding-left:5%;padding-top:x");
  VLPadding p(*s);
  ASSERT_TRUE(p.left && p.right && p.top && p.bottom);
  EXPECT_TRUE(p.left->isPercent);
  EXPECT_EQ(p.left->length, 5);
  EXPECT_EQ(p.top->length, 10);
  // A shorthand of two values is not split into sides, so the left padding stays unset.
  VLPadding none(*VLStyle::parseString("padding:1px 2px"));
  EXPECT_FALSE(none.left);
}
