/*
 * Checks the picture helpers on bytes and small bitmaps built in memory, with no app or clock. The
 * orientation tests splice EXIF blocks into one shared JPEG and expect a clockwise angle, with 0
 * for whatever is missing, damaged or cut short. The bitmap tests use pictures whose pixels all
 * differ, so a pixel that lands in the wrong place is noticed. The tests share no changing state
 * and can run in any order.
 */
#include "app/camera/Utils.h"

#include <gtest/gtest.h>

#include <string>

#include "rt/display/Sprite.h"
#include "rt/image/ImageCodec.h"
#include "tests/app/camera/PhotoFixtures.h"

namespace parlo::test {
namespace {

using app::Utils;

// Encoded once, on first use, and handed out as const; the tests splice their segments into
// copies.
const std::string& jpeg() {
  static const std::string j = makeQuadrantJpeg(16, 8);
  return j;
}

TEST(UtilsOrientation, EveryTagInBothByteOrders) {
  // Indexed by the tag value, so entry 0 is not used. Only the pure turns 3, 6 and 8 give an
  // angle; the mirrored orientations 2, 4, 5 and 7 count as no turn.
  const int expected[9] = {0, 0, 0, 180, 0, 0, 90, 0, 270};
  for (bool little : {true, false})
    for (int tag = 1; tag <= 8; ++tag)
      EXPECT_EQ(Utils::getOrientation(jpegWithOrientation(jpeg(), tag, little)), expected[tag])
          << "tag " << tag << (little ? " II" : " MM");
}

TEST(UtilsOrientation, WalkCases) {
  const std::string six = exifSegment(tiffWith(0x0112, 6, true));
  const std::string sixMM = exifSegment(tiffWith(0x0112, 6, false));
  const std::string sos = jpeg().substr(jpeg().find("\xFF\xDA"));
  const std::string png = rt::ImageCodec::encodePng(rt::BitmapData(4, 4));
  struct Case {
    const char* name;
    std::string bytes;
    int angle;
  };
  // Many of the zero cases still hold a tag with value 6, so a walk that went too far or accepted
  // a bad block would return 90. The lengths given to std::string keep zero bytes that would
  // otherwise end the literal.
  const Case cases[] = {
      {"empty", "", 0},
      {"plain jpeg", jpeg(), 0},
      {"png", png, 0},
      {"no orientation tag", withSegments(jpeg(), exifSegment(tiffWith(0x010F, 6, true))), 0},
      {"tag only in the second directory", withSegments(jpeg(), exifSegment(tiffWith(0x0112, 6, true, true))), 0},
      {"fill bytes before the marker", jpeg().substr(0, 2) + "\xFF\xFF\xFF" + six + jpeg().substr(2), 90},
      {"after a non-EXIF APP1 and an APP0",
       withSegments(jpeg(), segment(0xE0, "JFIF" + std::string(10, '\0')) +
                                segment(0xE1, "http://ns.example/xap/1.0/\0<x/>") + sixMM),
       90},
      {"EXIF after the start of scan", jpeg().substr(0, jpeg().find("\xFF\xDA")) + sos.substr(0, 4) + six, 0},
      {"EXIF after the end of image", std::string("\xFF\xD8\xFF\xD9", 4) + six, 0},
      {"segment length past the end", std::string("\xFF\xD8\xFF\xE1\x7F\xFF", 6) + "Exif", 0},
      {"segment length below 2", std::string("\xFF\xD8\xFF\xE0\x00\x01", 6) + six, 0},
      {"no marker at the start", "JUNK" + six, 0},
      {"bad byte order mark", withSegments(jpeg(), exifSegment("IM" + tiffWith(0x0112, 6, true).substr(2))), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Utils::getOrientation(c.bytes), c.angle) << c.name;
}

TEST(UtilsOrientation, OffsetsPastTheBlockGiveNoTurn) {
  // A directory offset past the block, one that would wrap, and an entry count larger than
  // the block holds: each read stays inside the data (the sanitizers watch) and gives 0.
  for (std::uint32_t offset : {0x40u, 0xFFFFFFF0u, 0x7FFFFFFFu, 0xFFFFFFFFu, 4u}) {
    // The block has 26 bytes: header 8, entry count 2, one entry 12, next offset 4. The directory
    // offset is in bytes 4 to 7, so 0x40 lies past the end and 4 points back at the offset itself.
    std::string t = tiffWith(0x0112, 6, true);
    std::string o;
    put(o, offset, 4, true);
    t.replace(4, 4, o);
    EXPECT_EQ(Utils::getOrientation(withSegments(jpeg(), exifSegment(t))), 0) << offset;
  }
  std::string t = tiffWith(0x0100, 6, true);
  // Bytes 8 and 9 are the entry count, now 65,535 with one entry present. The tag is not the
  // orientation, so the walk cannot stop at that entry.
  t[8] = '\xFF';
  t[9] = '\xFF';
  const std::string block = exifSegment(t);
  // Nothing follows the block, so a read past it would leave the string as well.
  EXPECT_EQ(Utils::getOrientation(std::string("\xFF\xD8", 2) + block), 0);
}

TEST(UtilsOrientation, EveryTruncationIsReadSafely) {
  // Cut anywhere: before the whole EXIF segment is there its length runs past the end (0);
  // once it is, the tag is found.
  const std::string full = jpegWithOrientation(jpeg(), 8, false);
  // 2 for the start of image plus a 36-byte segment gives 38: a cut at 37 bytes must return 0 and
  // one at 38 must return 270.
  const std::size_t segEnd = 2 + exifSegment(tiffWith(0x0112, 8, false)).size();
  for (std::size_t n = 0; n <= segEnd + 8; ++n) {
    // The walk needs p + 3 below the count for the marker after the segment only when it
    // goes on; a found block stops it at once.
    const std::string cut(full.data(), n);
    EXPECT_EQ(Utils::getOrientation(cut), n >= segEnd ? 270 : 0) << n;
  }
}

TEST(UtilsPack, Table) {
  const std::string b("\x01\x02\x03\xFF\xFF\xFF\xFF", 7);
  struct Case {
    std::size_t offset;
    int count;
    bool little;
    std::int32_t value;
  };
  // Two bytes of FF give 65,535 without sign extension, while four give -1. A range that passes
  // the end (4 + 4 > 7) or a count outside 1 to 4 gives 0, which a caller cannot tell from a real
  // zero.
  const Case cases[] = {
      {0, 4, false, 0x010203FF}, {0, 4, true, static_cast<std::int32_t>(0xFF030201)}, {0, 2, false, 0x0102},
      {0, 2, true, 0x0201},      {1, 1, true, 2},                                     {3, 4, false, -1},
      {5, 2, true, 0xFFFF},      {4, 4, false, 0} /* past the end */,                {7, 1, false, 0},
      {100, 2, false, 0},        {0, 0, false, 0},                                    {0, 5, false, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Utils::pack(b, c.offset, c.count, c.little), c.value) << c.offset << "/" << c.count << "/" << c.little;
}

// A 4 x 2 bitmap whose pixels are all different.
rt::BitmapDataPtr numbered(int w, int h) {
  // Green holds 40 x and blue 90 y + 10, so (3, 1) has green 120 and blue 100. Neither overflows
  // its channel up to x = 6 and y = 2.
  auto b = std::make_shared<rt::BitmapData>(w, h, false);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b->setPixel32(x, y, 0xFF000000u | static_cast<std::uint32_t>((x * 40) << 8 | (y * 90 + 10)));
  return b;
}

TEST(UtilsRotate, QuarterTurnsMovePixelsClockwise) {
  const int w = 4, h = 2;
  auto src = numbered(w, h);
  for (int angle : {90, 180, 270}) {
    auto r = Utils::getRotatedBitmapData(src, angle);
    ASSERT_TRUE(r) << angle;
    const bool quarter = angle != 180;
    ASSERT_EQ(r->width(), quarter ? h : w) << angle;
    ASSERT_EQ(r->height(), quarter ? w : h) << angle;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // Where source pixel (x, y) must land. For the 4 x 2 source, (0, 0) goes to (1, 0) at 90,
        // (3, 1) at 180 and (0, 3) at 270.
        int tx = angle == 90 ? h - 1 - y : angle == 180 ? w - 1 - x : y;
        int ty = angle == 90 ? x : angle == 180 ? h - 1 - y : w - 1 - x;
        EXPECT_EQ(r->getPixel32(tx, ty), src->getPixel32(x, y)) << angle << " at " << x << "," << y;
      }
  }
  auto back = src;
  for (int i = 0; i < 4; ++i) back = Utils::getRotatedBitmapData(back, 90);
  ASSERT_EQ(back->width(), w);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) EXPECT_EQ(back->getPixel32(x, y), src->getPixel32(x, y));
  EXPECT_FALSE(Utils::getRotatedBitmapData(src, 45));
  // No turn gives null and not a copy, so a caller with angle 0 has to keep its own bitmap.
  EXPECT_FALSE(Utils::getRotatedBitmapData(src, 0));
}

TEST(UtilsCrop, InsideOutsideAndEmpty) {
  auto src = numbered(4, 2);
  auto c = Utils::cropBitmapData(*src, {1, 0}, 2, 2);
  ASSERT_EQ(c->width(), 2);
  EXPECT_EQ(c->getPixel32(0, 0), src->getPixel32(1, 0));
  EXPECT_EQ(c->getPixel32(1, 1), src->getPixel32(2, 1));
  // Partly outside: the rest stays opaque white.
  auto o = Utils::cropBitmapData(*src, {3, 1}, 3, 3);
  // The 3 x 3 area starts at the source's last pixel, so just one pixel overlaps.
  EXPECT_EQ(o->getPixel32(0, 0), src->getPixel32(3, 1));
  EXPECT_EQ(o->getPixel32(1, 0), 0xFFFFFFFFu);
  EXPECT_EQ(o->getPixel32(2, 2), 0xFFFFFFFFu);
  // An empty rectangle still gives one pixel.
  auto e = Utils::cropBitmapData(*src, {2, 1}, 0, -3);
  // Width 0 and height -3 are both raised to 1.
  EXPECT_EQ(e->width(), 1);
  EXPECT_EQ(e->height(), 1);
  EXPECT_EQ(e->getPixel32(0, 0), src->getPixel32(2, 1));
}

TEST(UtilsRect, FitAndFill) {
  // 200 x 100 fits a 500 x 500 box at 500 x 250. With the last two arguments left out, 40 comes
  // off each side length, and x = (1000 - 460) / 2 centres the result.
  auto fit = Utils::getMyRect(0, 1000, 800, 500, 500, 200, 100);
  EXPECT_DOUBLE_EQ(fit.width, 460);
  EXPECT_DOUBLE_EQ(fit.height, 210);
  EXPECT_DOUBLE_EQ(fit.x, 270);
  auto fill = Utils::getMyRect(1, 1000, 800, 500, 500, 200, 100, 0, 0);
  // Filling takes the larger scale, 500 / 100 = 5, for 1000 x 500. The two zeros take nothing off,
  // and y = (800 - 500) / 2.
  EXPECT_DOUBLE_EQ(fill.width, 1000);
  EXPECT_DOUBLE_EQ(fill.y, 150);
}

}  // namespace
}  // namespace parlo::test
