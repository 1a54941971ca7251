#include "vela/engine/loader/VLDecodedPictures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rt/display/BitmapData.h"
#include "rt/image/ImageCodec.h"

using vela::VLDecodedPictures;

namespace {

// A picture whose pixels differ from one another, and its PNG.
std::string picturesPng(int w, int h, std::uint32_t seed) {
  rt::BitmapData b(w, h, true, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.setPixel32(x, y, 0xFF000000u | ((seed + std::uint32_t(x * 7 + y * 131)) * 2654435761u >> 8));
  b.setPixel32(0, 0, 0x80FF0000u);  // one translucent pixel
  return rt::ImageCodec::encodePng(b);
}

void expectSamePixels(const rt::BitmapData& a, const rt::BitmapData& b) {
  ASSERT_EQ(a.width(), b.width());
  ASSERT_EQ(a.height(), b.height());
  EXPECT_EQ(a.transparent(), b.transparent());
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) ASSERT_EQ(a.getPixel32(x, y), b.getPixel32(x, y)) << x << "," << y;
}

class DecodedPicturesTest : public ::testing::Test {
protected:
  void SetUp() override { VLDecodedPictures::clear(); }
  void TearDown() override { VLDecodedPictures::clear(); }
};

TEST_F(DecodedPicturesTest, APictureDecodedAgainIsACopyOfItsFirstDecoding) {
  const std::string bytes = picturesPng(7, 5, 1);
  const rt::ImageLimits limits = rt::ImageCodec::limits();
  const rt::DecodedImage fresh = rt::ImageCodec::decode(bytes, limits);
  ASSERT_TRUE(fresh.ok());
  rt::DecodedImage a = VLDecodedPictures::decode(bytes, limits);
  rt::DecodedImage b = VLDecodedPictures::decode(bytes, limits);
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(VLDecodedPictures::count(), 1u);
  EXPECT_NE(a.bitmap, b.bitmap);
  expectSamePixels(*a.bitmap, *fresh.bitmap);
  expectSamePixels(*b.bitmap, *fresh.bitmap);
  // What a user draws into its bitmap stays its own.
  a.bitmap->setPixel32(1, 1, 0xFF00FF00u);
  b.bitmap->fillRect(rt::Rectangle(0, 0, 3, 3), 0xFF0000FFu);
  rt::DecodedImage c = VLDecodedPictures::decode(bytes, limits);
  ASSERT_TRUE(c.ok());
  expectSamePixels(*c.bitmap, *fresh.bitmap);
  // Other bytes are another picture.
  rt::DecodedImage other = VLDecodedPictures::decode(picturesPng(7, 5, 2), limits);
  ASSERT_TRUE(other.ok());
  EXPECT_NE(other.bitmap->getPixel32(3, 3), c.bitmap->getPixel32(3, 3));
  EXPECT_EQ(VLDecodedPictures::count(), 2u);
}

// A picture kept under some limits is refused under tighter ones, as decoding refuses it;
// refusals and unreadable bytes are not kept.
TEST_F(DecodedPicturesTest, KeptPicturesAnswerOnlyUnderTheirLimits) {
  const std::string bytes = picturesPng(40, 30, 3);
  ASSERT_TRUE(VLDecodedPictures::decode(bytes, rt::ImageLimits{}).ok());
  struct Case {
    rt::ImageLimits limits;
    bool ok;
  } cases[] = {{{20, rt::ImageLimits::MAX_PIXELS, false}, false},
               {{rt::ImageLimits::MAX_SIDE, 1000, false}, false},
               {{rt::ImageLimits::MAX_SIDE, 1200, false}, true},
               {{}, true}};
  for (const auto& c : cases) {
    const rt::DecodedImage want = rt::ImageCodec::decode(bytes, c.limits);
    ASSERT_EQ(want.ok(), c.ok);
    for (int round = 0; round < 2; ++round) {
      const rt::DecodedImage got = VLDecodedPictures::decode(bytes, c.limits);
      EXPECT_EQ(got.ok(), c.ok) << c.limits.maxSide << " " << c.limits.maxPixels;
      EXPECT_EQ(got.error.errorID, want.error.errorID);
      EXPECT_EQ(got.error.text, want.error.text);
      if (got.ok()) expectSamePixels(*got.bitmap, *want.bitmap);
    }
  }
  EXPECT_EQ(VLDecodedPictures::count(), 2u);  // the default limits and the 1200-pixel ones
  std::string broken = bytes.substr(0, bytes.size() / 2);
  EXPECT_FALSE(VLDecodedPictures::decode(broken, rt::ImageLimits{}).ok());
  EXPECT_FALSE(VLDecodedPictures::decode("not a picture", rt::ImageLimits{}).ok());
  EXPECT_EQ(VLDecodedPictures::count(), 2u);
}

TEST_F(DecodedPicturesTest, KeepsAtMostItsPicturesAndBytes) {
  for (std::uint32_t i = 0; i < VLDecodedPictures::MAX_PICTURES + 6; ++i)
    ASSERT_TRUE(VLDecodedPictures::decode(picturesPng(3, 2, i), rt::ImageLimits{}).ok());
  EXPECT_EQ(VLDecodedPictures::count(), VLDecodedPictures::MAX_PICTURES);
  VLDecodedPictures::clear();
  // 1 MB of pixels each, and their files: no more than MAX_BYTES of them stay, the latest.
  const std::size_t n = VLDecodedPictures::MAX_BYTES / (512 * 512 * 4) + 2;
  std::vector<std::size_t> sizes;
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::string png = picturesPng(512, 512, i);
    sizes.push_back(512 * 512 * 4 + png.size());
    ASSERT_TRUE(VLDecodedPictures::decode(png, rt::ImageLimits{}).ok());
  }
  std::size_t fit = 0, total = 0;
  for (auto it = sizes.rbegin(); it != sizes.rend() && total + *it <= VLDecodedPictures::MAX_BYTES; ++it, ++fit)
    total += *it;
  EXPECT_LT(fit, n - 2) << "the files count too";
  EXPECT_EQ(VLDecodedPictures::count(), fit);
}

}  // namespace
