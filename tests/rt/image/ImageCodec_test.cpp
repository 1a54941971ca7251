/*
 * Checks decoding of PNG, JPEG and GIF, the limits on image size, and the errors for bad data. The
 * helpers build real images in memory with cairo, libpng, giflib and a JPEG helper, so no image
 * files are needed. Some helpers then patch the header of a small image to declare a huge one,
 * which shows what the decoder decides from the header alone. Limits set with setLimits are shared
 * by later decodes, so a test that changes them has to restore them.
 */
#include <gtest/gtest.h>

#include <cairo.h>
#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "rt/image/ImageCodec.h"
#include "tests/support/AllocationProbe.h"
#include "tests/support/JpegBytes.h"

using namespace rt;

namespace {

// cairo delivers the PNG in pieces, so each call adds to the string passed as closure.
cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// A w x h PNG: left half opaque red, right half half-transparent blue.
std::string makePng(int w, int h) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgba(cr, 1, 0, 0, 1);
  cairo_rectangle(cr, 0, 0, w / 2.0, h);
  cairo_fill(cr);
  // cairo keeps this colour multiplied by its alpha, but its PNG writer divides it out again, so
  // the file holds blue near 255 at alpha near 128.
  cairo_set_source_rgba(cr, 0, 0, 1, 0.5);
  cairo_rectangle(cr, w / 2.0, 0, w / 2.0, h);
  cairo_fill(cr);
  cairo_destroy(cr);
  std::string out;
  cairo_surface_write_to_png_stream(s, appendBytes, &out);
  cairo_surface_destroy(s);
  return out;
}

// A w x h JPEG of one grey-green colour.
std::string makeJpeg(int w, int h) {
  // The colour is red 40, green 200, blue 90. JPEG is lossy, so tests compare these within a few
  // steps.
  return parlo::test::jpegBytes(w, h, 95, [](int, int) { return 0x28C85Au; });
}

// giflib takes a returned count below len as a failed write, so the full length is reported.
int gifWrite(GifFileType* g, const GifByteType* data, int len) {
  static_cast<std::string*>(g->UserData)->append(reinterpret_cast<const char*>(data), len);
  return len;
}

// A screenW x screenH GIF whose first frame (w x h at 1,1) holds colour 1 (green) with colour 0
// transparent in its first column; a second frame is all colour 2 (blue).
std::string makeGif(int screenW, int screenH, int w, int h) {
  std::string out;
  int err = 0;
  GifFileType* g = EGifOpen(&out, gifWrite, &err);
  GifColorType colors[4] = {{0, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  ColorMapObject* map = GifMakeMapObject(4, colors);
  // Transparency needs the 89a form of GIF. The version is written along with the screen
  // descriptor, so it has to be chosen before that.
  EGifSetGifVersion(g, true);
  EGifPutScreenDesc(g, screenW, screenH, 2, 3, map);
  GraphicsControlBlock gcb{};
  gcb.TransparentColor = 0;
  GifByteType ext[4];
  size_t n = EGifGCBToExtension(&gcb, ext);
  // A control block applies to the image that follows it, so it goes right before the first frame
  // and leaves the second without transparency.
  EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), ext);
  EGifPutImageDesc(g, 1, 1, w, h, false, nullptr);
  // One row serves the whole frame: index 0, the transparent one, in the first column and index 1
  // in the others.
  std::vector<GifPixelType> line(w, 1);
  line[0] = 0;
  for (int y = 0; y < h; ++y) EGifPutLine(g, line.data(), w);
  EGifPutImageDesc(g, 0, 0, w, h, false, nullptr);
  std::vector<GifPixelType> blue(w, 2);
  for (int y = 0; y < h; ++y) EGifPutLine(g, blue.data(), w);
  EGifCloseFile(g, &err);
  // giflib took its own copy of the colour map for the screen, so this one is still ours to free
  // after the close.
  GifFreeMapObject(map);
  return out;
}

// Computes the checksum PNG chunks carry, one bit at a time. The term 0u - (c & 1u) is all ones
// when the low bit is set and zero otherwise, so the polynomial is mixed in without a branch.
// Starting from all ones and inverting at the end are part of the format.
std::uint32_t crc32(const std::string& bytes, std::size_t from, std::size_t length) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = from; i < from + length; ++i) {
    c ^= static_cast<unsigned char>(bytes[i]);
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

// Overwrites bytes in place, highest first, as PNG and JPEG store numbers: 8192 in four bytes
// becomes 00 00 20 00. The string must already reach past at + bytes.
void putBE(std::string& b, std::size_t at, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b[at + i] = static_cast<char>((v >> (8 * (bytes - 1 - i))) & 0xFF);
}
// GIF stores its sizes lowest byte first, so 4096 becomes 00 10.
void putLE16(std::string& b, std::size_t at, int v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

// A PNG whose header declares w x h, with the data of a small image (its CRC made right).
std::string pngDeclaring(int w, int h) {
  std::string b = makePng(16, 16);
  // The signature takes 8 bytes, then the first chunk's length and type take 4 each, which puts
  // the width at 16 and the height at 20.
  putBE(b, 16, static_cast<std::uint32_t>(w), 4);
  putBE(b, 20, static_cast<std::uint32_t>(h), 4);
  // The checksum covers the chunk's type and its 13 data bytes, 17 in all from offset 12, and
  // stands right after them at 29. Without this a decoder would reject the header as damaged
  // before looking at the size.
  putBE(b, 29, crc32(b, 12, 17), 4);
  return b;
}

// A JPEG whose frame header declares w x h, with the data of a small image.
std::string jpegDeclaring(int w, int h) {
  std::string b = makeJpeg(16, 16);
  // Finds the baseline frame header. After the two marker bytes come a two-byte length and one
  // byte of precision, so the height is at +5 and the width, which comes second, at +7.
  std::size_t sof = b.find("\xFF\xC0");
  EXPECT_NE(sof, std::string::npos);
  putBE(b, sof + 5, static_cast<std::uint32_t>(h), 2);
  putBE(b, sof + 7, static_cast<std::uint32_t>(w), 2);
  return b;
}

// A GIF whose screen and first frame declare w x h, with the data of a 2 x 2 frame.
std::string gifDeclaring(int w, int h) {
  std::string b = makeGif(4, 4, 2, 2);
  // The screen size follows the 6-byte signature, width first.
  putLE16(b, 6, w);
  putLE16(b, 8, h);
  // That is 13 bytes of signature and screen, 12 of colour table and 8 of control block, so 33.
  // The check for 0x2C, which starts an image descriptor, fails if the layout ever shifts. Left
  // and top take the next 4 bytes, so the frame's size begins at +5.
  const std::size_t desc = 13 + 4 * 3 + 8;  // header, screen, colour table, control block
  EXPECT_EQ(static_cast<unsigned char>(b[desc]), 0x2C);
  putLE16(b, desc + 5, w);
  putLE16(b, desc + 7, h);
  return b;
}

// A PNG written by libpng: rows of raw samples in the given colour type and depth.
std::string writePng(int w, int h, int colorType, int depth, bool interlaced,
                     const std::vector<std::vector<unsigned char>>& rows,
                     const std::function<void(png_structp, png_infop)>& extra = {}) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, std::size_t n) {
        static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<char*>(data), n);
      },
      nullptr);
  png_set_IHDR(png, info, w, h, depth, colorType, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Runs once the colour type is set and before anything is written, the moment at which a palette
  // and its transparency can still be added.
  if (extra) extra(png, info);
  std::vector<png_bytep> ptrs;
  // libpng asks for non-const rows although writing only reads them. The pointers refer into rows,
  // which outlives the write.
  for (const auto& r : rows) ptrs.push_back(const_cast<png_bytep>(r.data()));
  png_set_rows(png, info, ptrs.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Compares two colours channel by channel with room for rounding. Where the wanted pixel is fully
// transparent only its alpha counts, because its colour cannot be seen.
void expectArgbNear(std::uint32_t got, std::uint32_t want, const std::string& where) {
  if ((want >> 24) == 0) {
    EXPECT_EQ(got >> 24, 0u) << where;
    return;
  }
  for (int shift : {24, 16, 8, 0})
    EXPECT_NEAR(static_cast<int>((got >> shift) & 0xFF), static_cast<int>((want >> shift) & 0xFF), 2)
        << where << std::hex << " got " << got << " want " << want;
}

}  // namespace

TEST(ImageCodec, DecodesEachFormat) {
  {
    DecodedImage d = ImageCodec::decode(makePng(8, 4));
    ASSERT_TRUE(d.ok()) << d.error.text;
    EXPECT_EQ(d.bitmap->width(), 8);
    EXPECT_EQ(d.bitmap->height(), 4);
    EXPECT_EQ(d.bitmap->getPixel32(1, 1), 0xFFFF0000u);
    // The picture is 8 wide, so the colour changes at x = 4 and this pixel lies in the
    // half-transparent part.
    std::uint32_t half = d.bitmap->getPixel32(6, 1);
    EXPECT_NEAR(static_cast<int>(half >> 24), 128, 2);
    EXPECT_NEAR(static_cast<int>(half & 0xFF), 255, 3);
  }
  {
    DecodedImage d = ImageCodec::decode(makeJpeg(16, 8));
    ASSERT_TRUE(d.ok()) << d.error.text;
    EXPECT_EQ(d.bitmap->width(), 16);
    std::uint32_t p = d.bitmap->getPixel32(5, 5);
    EXPECT_EQ(p >> 24, 0xFFu);
    EXPECT_NEAR(static_cast<int>((p >> 16) & 0xFF), 40, 6);
    EXPECT_NEAR(static_cast<int>((p >> 8) & 0xFF), 200, 6);
    EXPECT_NEAR(static_cast<int>(p & 0xFF), 90, 6);
  }
  {
    // The first frame sits at 1,1 and is 5 x 3, so it covers x 1 to 5 and y 1 to 3. Pixel 3,2 is
    // inside both frames and would be blue if the second were drawn too.
    DecodedImage d = ImageCodec::decode(makeGif(10, 6, 5, 3));
    ASSERT_TRUE(d.ok()) << d.error.text;
    EXPECT_EQ(d.bitmap->width(), 10);  // the logical screen
    EXPECT_EQ(d.bitmap->height(), 6);
    EXPECT_EQ(d.bitmap->getPixel32(3, 2), 0xFF00FF00u);  // first frame, not the blue second one
    EXPECT_EQ(d.bitmap->getPixel32(1, 2), 0u);           // its transparent colour
    EXPECT_EQ(d.bitmap->getPixel32(8, 5), 0u);           // outside the frame
  }
}

// The size a header declares, read without decoding, for each format; none for bytes that
// are no image or stop before the size.
TEST(ImageCodec, ReadsTheDeclaredSizeWithoutDecoding) {
  const std::string jpeg = makeJpeg(1200, 700);
  // The cut PNG ends at byte 20, after the width but before the height, and must still report
  // neither. The cut JPEG stops before its frame header. A result of 0 x 0 stands for no size
  // found.
  const struct {
    const char* what;
    std::string bytes;
    std::int64_t width, height;
  } cases[] = {
      {"png", makePng(300, 20), 300, 20},
      {"jpeg", jpeg, 1200, 700},
      {"gif", makeGif(640, 480, 5, 3), 640, 480},
      {"not an image", "hello, world, not a picture", 0, 0},
      {"png cut short", makePng(300, 20).substr(0, 20), 0, 0},
      {"jpeg cut short", jpeg.substr(0, 12), 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ImageCodec::Size size = ImageCodec::declaredSize(c.bytes);
    EXPECT_EQ(size.width, c.width);
    EXPECT_EQ(size.height, c.height);
  }
}

TEST(ImageCodec, RefusesImagesOverTheSizeCap) {
  // These images have few pixels, so only the limit on a side can refuse them. For the GIF the
  // screen counts: its frame is just 2 x 2.
  struct Case { const char* name; std::string bytes; } cases[] = {
      {"png", makePng(8193, 1)}, {"jpeg", makeJpeg(1, 8193)}, {"gif", makeGif(9000, 2, 2, 2)}};
  for (auto& c : cases) {
    DecodedImage d = ImageCodec::decode(c.bytes);
    EXPECT_FALSE(d.ok()) << c.name;
    EXPECT_EQ(d.error.errorID, ImageError::TOO_LARGE) << c.name;
    EXPECT_NE(d.error.text.find("too large"), std::string::npos) << c.name;
  }
  // The limit is inclusive: 8192 passes where 8193 did not.
  EXPECT_TRUE(ImageCodec::decode(makePng(8192, 1)).ok());
}

TEST(ImageCodec, DecodesEveryKindOfPng) {
  // 9 x 7, so that every interlace pass has a part-filled last block.
  const int w = 9, h = 7;
  const unsigned char palette[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  const unsigned char paletteAlpha[4] = {255, 128, 0, 255};
  // The factors keep the largest values, 8 * 28 = 224 and 6 * 36 = 216, within a byte while making
  // each column and row distinct, so a misplaced pixel shows.
  auto red = [](int x) { return static_cast<unsigned char>(x * 28); };
  auto green = [](int y) { return static_cast<unsigned char>(y * 36); };
  auto alpha = [](int x, int y) { return static_cast<unsigned char>((x + y) % 2 ? 255 : 128); };
  struct Case {
    const char* name;
    int colorType, depth, bytesPerPixel;
    std::function<void(int, int, unsigned char*)> sample;
    std::function<std::uint32_t(int, int)> want;
  };
  // Each kind has a function that writes the raw sample and one that gives the colour expected
  // from it. The 16-bit samples repeat one byte, such as 0x1C1C, which reduces to 0x1C in 8 bits.
  // Grey kinds expect the same value in all three channels, and palette index 2 has alpha 0, so
  // only its alpha is compared.
  const Case cases[] = {
      {"rgba", PNG_COLOR_TYPE_RGBA, 8, 4,
       [&](int x, int y, unsigned char* p) { p[0] = red(x); p[1] = green(y); p[2] = 100; p[3] = alpha(x, y); },
       [&](int x, int y) { return std::uint32_t(alpha(x, y)) << 24 | red(x) << 16 | green(y) << 8 | 100u; }},
      {"rgb16", PNG_COLOR_TYPE_RGB, 16, 6,
       [&](int x, int y, unsigned char* p) { p[0] = p[1] = red(x); p[2] = p[3] = green(y); p[4] = p[5] = 100; },
       [&](int x, int y) { return 0xFF000000u | red(x) << 16 | green(y) << 8 | 100u; }},
      {"gray", PNG_COLOR_TYPE_GRAY, 8, 1, [&](int x, int, unsigned char* p) { p[0] = red(x); },
       [&](int x, int) { return 0xFF000000u | red(x) << 16 | red(x) << 8 | red(x); }},
      {"gray+alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8, 2,
       [&](int x, int y, unsigned char* p) { p[0] = red(x); p[1] = alpha(x, y); },
       [&](int x, int y) { return std::uint32_t(alpha(x, y)) << 24 | red(x) << 16 | red(x) << 8 | red(x); }},
      {"palette+tRNS", PNG_COLOR_TYPE_PALETTE, 8, 1,
       [&](int x, int y, unsigned char* p) { p[0] = static_cast<unsigned char>((x + y) % 4); },
       [&](int x, int y) {
         const int i = (x + y) % 4;
         return std::uint32_t(paletteAlpha[i]) << 24 | palette[i][0] << 16 | palette[i][1] << 8 | palette[i][2];
       }},
  };
  for (const Case& c : cases)
    for (bool interlaced : {false, true}) {
      const std::string where = std::string(c.name) + (interlaced ? " interlaced" : "");
      // Rows are packed without padding. This holds because no kind here uses fewer than 8 bits
      // per sample; the 16-bit RGB rows take 9 * 6 = 54 bytes.
      std::vector<std::vector<unsigned char>> rows(h, std::vector<unsigned char>(w * c.bytesPerPixel));
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) c.sample(x, y, rows[y].data() + x * c.bytesPerPixel);
      const std::string bytes = writePng(w, h, c.colorType, c.depth, interlaced, rows, [&](png_structp p, png_infop i) {
        // Only the palette kind needs the extra chunks; the others carry their colour in the
        // samples.
        if (c.colorType != PNG_COLOR_TYPE_PALETTE) return;
        png_color colors[4];
        for (int k = 0; k < 4; ++k) colors[k] = {palette[k][0], palette[k][1], palette[k][2]};
        png_set_PLTE(p, i, colors, 4);
        png_set_tRNS(p, i, paletteAlpha, 4, nullptr);
      });
      DecodedImage d = ImageCodec::decode(bytes);
      ASSERT_TRUE(d.ok()) << where << ": " << d.error.text;
      ASSERT_EQ(d.bitmap->width(), w);
      ASSERT_EQ(d.bitmap->height(), h);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          expectArgbNear(d.bitmap->getPixel32(x, y), c.want(x, y), where + " at " + std::to_string(x) + "," + std::to_string(y));
    }
}

TEST(ImageCodec, RefusesAPixelCountOverTheCapBeforeAllocating) {
  // Each side within 8,192 px, but 64 M pixels: refused on the header alone.
  struct Case { const char* name; std::string bytes; } cases[] = {
      {"png", pngDeclaring(8192, 8192)}, {"jpeg", jpegDeclaring(8192, 8192)}, {"gif", gifDeclaring(8192, 8192)}};
  for (auto& c : cases) {
    // Made after the test images and right before the decode, so that building them is not
    // measured.
    parlo::test::AllocationProbe probe;
    DecodedImage d = ImageCodec::decode(c.bytes);
    EXPECT_EQ(d.error.errorID, ImageError::TOO_LARGE) << c.name << ": " << d.error.text;
    // The text has to name the size and mention pixels, which separates this refusal from the one
    // for a side that is too long.
    EXPECT_NE(d.error.text.find("8192x8192"), std::string::npos) << d.error.text;
    EXPECT_NE(d.error.text.find("pixels"), std::string::npos) << d.error.text;
    // The decoded image would need 8192 * 8192 * 4 bytes, 256 MiB, so staying under 4 MiB shows
    // that its buffer was not requested.
    if (probe.available()) {
      EXPECT_LT(probe.largest(), 4u << 20) << c.name;
    }
  }
}

TEST(ImageCodec, AShortFileDeclaringALargeImageFailsBeforeItsMemoryIsTaken) {
  // 4096 x 4096 is within the caps (64 MB decoded), but the data is that of a 16 x 16 image.
  struct Case { const char* name; std::string bytes; } cases[] = {
      {"png", pngDeclaring(4096, 4096)}, {"jpeg", jpegDeclaring(4096, 4096)}, {"gif", gifDeclaring(4096, 4096)}};
  for (auto& c : cases) {
    EXPECT_LT(c.bytes.size(), 1000u) << c.name;
    parlo::test::AllocationProbe probe;
    DecodedImage d = ImageCodec::decode(c.bytes);
    EXPECT_FALSE(d.ok()) << c.name;
    // 4096 x 4096 is exactly the pixel limit and so passes it. The error must therefore come from
    // the missing data and not from the size.
    EXPECT_EQ(d.error.errorID, ImageError::CORRUPT) << c.name << ": " << d.error.text;
    if (probe.available()) {
      // Taking the buffer on the word of the header would show up here as one block of 64 MiB.
      EXPECT_LT(probe.largest(), 4u << 20) << c.name;
    }
  }
}

TEST(ImageCodec, ThePixelCapIsASetting) {
  EXPECT_EQ(ImageCodec::limits().maxPixels, 4096 * 4096);
  EXPECT_EQ(ImageCodec::limits().maxSide, 8192);
  ImageLimits small;
  // With 100 pixels allowed, 20 x 5, 10 x 10 and 25 x 4 fit exactly, while 110, 101 and 104 pixels
  // are over. The sides are short throughout, so the pixel count alone decides.
  small.maxPixels = 100;
  ImageCodec::setLimits(small);
  struct Case { const char* name; std::string atCap, overCap; } cases[] = {
      {"png", makePng(20, 5), makePng(11, 10)},
      {"jpeg", makeJpeg(10, 10), makeJpeg(101, 1)},
      {"gif", makeGif(25, 4, 2, 2), makeGif(4, 26, 2, 2)},
  };
  for (auto& c : cases) {
    EXPECT_TRUE(ImageCodec::decode(c.atCap).ok()) << c.name;
    DecodedImage d = ImageCodec::decode(c.overCap);
    EXPECT_EQ(d.error.errorID, ImageError::TOO_LARGE) << c.name;
  }
  // The limits outlast this test, so the defaults are put back. The images refused a moment ago
  // then decode, which shows that the setting had caused the refusal.
  ImageCodec::setLimits({});
  for (auto& c : cases) EXPECT_TRUE(ImageCodec::decode(c.overCap).ok()) << c.name;
  // A call may name its own limits.
  ImageLimits narrow;
  // These limits go with the call and leave the shared ones alone: a side of 11 is refused
  // although the image has only 11 pixels.
  narrow.maxSide = 10;
  EXPECT_EQ(ImageCodec::decode(makePng(11, 1), narrow).error.errorID, ImageError::TOO_LARGE);
  EXPECT_TRUE(ImageCodec::decode(makePng(10, 10), narrow).ok());
}

TEST(ImageCodec, ALargeJpegIsScaledToFitWhenAsked) {
  ImageLimits fit;
  fit.scaleJpegToFit = true;
  struct Case {
    int w, h, outW, outH;
  } cases[] = {{9000, 10, 4500, 5}, {10, 20000, 3, 5000}, {8192, 8192, 4096, 4096}, {100, 100, 100, 100}};
  for (const Case& c : cases) {
    // Only the 8192 x 8192 case passes a million pixels. Its header is faked so that the test need
    // not encode 67 million of them.
    const std::string jpeg = c.w * c.h > 1000000 ? jpegDeclaring(c.w, c.h) : makeJpeg(c.w, c.h);
    DecodedImage d = ImageCodec::decode(jpeg, fit);
    if (c.w * c.h > 1000000) {
      // Only declared: the scaled size is taken, then the short data fails.
      EXPECT_EQ(d.error.errorID, ImageError::CORRUPT) << c.w << ": " << d.error.text;
      continue;
    }
    ASSERT_TRUE(d.ok()) << c.w << "x" << c.h << ": " << d.error.text;
    EXPECT_EQ(d.bitmap->width(), c.outW);
    EXPECT_EQ(d.bitmap->height(), c.outH);
    // Dropping the low four bits of each channel leaves room for JPEG's losses: 0x28C85A becomes
    // 0x20C050, and red may lie anywhere from 32 to 47.
    EXPECT_EQ(d.bitmap->getPixel(0, 0) & 0xF0F0F0, 0x20C050u);
  }
  // Beyond an eighth of the limits: still refused, on the header alone.
  DecodedImage huge = ImageCodec::decode(jpegDeclaring(65500, 65500), fit);
  EXPECT_EQ(huge.error.errorID, ImageError::TOO_LARGE) << huge.error.text;
  // Not asked: refused as before.
  EXPECT_EQ(ImageCodec::decode(makeJpeg(9000, 10)).error.errorID, ImageError::TOO_LARGE);
}

TEST(ImageCodec, ReportsBadDataAsErrors) {
  std::string png = makePng(4, 4), jpeg = makeJpeg(4, 4), gif = makeGif(4, 4, 2, 2);
  std::string photo = makeJpeg(64, 64);
  // The cuts fall in different parts of the formats. 30 bytes of PNG end inside the header's
  // checksum, and dropping 20 from its end removes the 12-byte end chunk and some image data. 20
  // bytes of GIF stop inside the colour table, which runs from 13 to 25.
  struct Case { std::string bytes; int id; } cases[] = {
      {"", ImageError::UNKNOWN_FORMAT},
      {"hello, not an image", ImageError::UNKNOWN_FORMAT},
      {png.substr(0, 30), ImageError::CORRUPT},
      {png.substr(0, png.size() - 20), ImageError::CORRUPT},
      {jpeg.substr(0, 12), ImageError::CORRUPT},
      {photo.substr(0, photo.size() / 2), ImageError::CORRUPT},  // data ends before the last row
      {gif.substr(0, 20), ImageError::CORRUPT},
  };
  for (auto& c : cases) {
    DecodedImage d = ImageCodec::decode(c.bytes);
    EXPECT_FALSE(d.ok()) << c.bytes.size();
    EXPECT_EQ(d.error.errorID, c.id) << c.bytes.size();
    EXPECT_FALSE(d.error.text.empty());
  }
}

TEST(ImageCodec, AJpegWithoutItsEndMarkerStillDecodes) {
  std::string jpeg = makeJpeg(16, 8);
  // The last two bytes are the end marker, so the picture data itself is complete. That sets this
  // apart from the photo cut in half above, which has to fail.
  DecodedImage d = ImageCodec::decode(jpeg.substr(0, jpeg.size() - 2));
  ASSERT_TRUE(d.ok()) << d.error.text;
  // This is the last pixel of the last row, the one most likely to suffer from a missing end.
  EXPECT_NEAR(static_cast<int>((d.bitmap->getPixel32(15, 7) >> 8) & 0xFF), 200, 6);
}

TEST(ImageCodec, PngRoundTrip) {
  BitmapData b(6, 3, true, 0);
  // The two pixels are at opposite corners, so a wrong row length or swapped axes would move one
  // of them. The untouched pixel checks that full transparency survives as well.
  b.setPixel32(0, 0, 0xFF102030);
  b.setPixel32(5, 2, 0x80FFFFFF);
  DecodedImage d = ImageCodec::decodePng(ImageCodec::encodePng(b));
  ASSERT_TRUE(d.ok());
  EXPECT_EQ(d.bitmap->getPixel32(0, 0), 0xFF102030u);
  EXPECT_EQ(d.bitmap->getPixel32(1, 0), 0u);
  // Half-transparent alpha is allowed one step of rounding, while the opaque pixel above has to
  // come back exactly.
  EXPECT_NEAR(static_cast<int>(d.bitmap->getPixel32(5, 2) >> 24), 0x80, 1);
}
