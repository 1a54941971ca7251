#include <gtest/gtest.h>

#include <cairo.h>
#include <gif_lib.h>
#include <jpeglib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "rt/image/ImageCodec.h"

using namespace rt;

namespace {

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
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &buf, &size);
  c.image_width = w;
  c.image_height = h;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 95, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<unsigned char> row(static_cast<size_t>(w) * 3);
  for (int x = 0; x < w; ++x) { row[x * 3] = 40; row[x * 3 + 1] = 200; row[x * 3 + 2] = 90; }
  while (c.next_scanline < c.image_height) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  std::string out(reinterpret_cast<char*>(buf), size);
  jpeg_destroy_compress(&c);
  free(buf);
  return out;
}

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
  EGifSetGifVersion(g, true);
  EGifPutScreenDesc(g, screenW, screenH, 2, 3, map);
  GraphicsControlBlock gcb{};
  gcb.TransparentColor = 0;
  GifByteType ext[4];
  size_t n = EGifGCBToExtension(&gcb, ext);
  EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), ext);
  EGifPutImageDesc(g, 1, 1, w, h, false, nullptr);
  std::vector<GifPixelType> line(w, 1);
  line[0] = 0;
  for (int y = 0; y < h; ++y) EGifPutLine(g, line.data(), w);
  EGifPutImageDesc(g, 0, 0, w, h, false, nullptr);
  std::vector<GifPixelType> blue(w, 2);
  for (int y = 0; y < h; ++y) EGifPutLine(g, blue.data(), w);
  EGifCloseFile(g, &err);
  GifFreeMapObject(map);
  return out;
}

}  // namespace

TEST(ImageCodec, DecodesEachFormat) {
  {
    DecodedImage d = ImageCodec::decode(makePng(8, 4));
    ASSERT_TRUE(d.ok()) << d.error.text;
    EXPECT_EQ(d.bitmap->width(), 8);
    EXPECT_EQ(d.bitmap->height(), 4);
    EXPECT_EQ(d.bitmap->getPixel32(1, 1), 0xFFFF0000u);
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
    DecodedImage d = ImageCodec::decode(makeGif(10, 6, 5, 3));
    ASSERT_TRUE(d.ok()) << d.error.text;
    EXPECT_EQ(d.bitmap->width(), 10);  // the logical screen
    EXPECT_EQ(d.bitmap->height(), 6);
    EXPECT_EQ(d.bitmap->getPixel32(3, 2), 0xFF00FF00u);  // first frame, not the blue second one
    EXPECT_EQ(d.bitmap->getPixel32(1, 2), 0u);           // its transparent colour
    EXPECT_EQ(d.bitmap->getPixel32(8, 5), 0u);           // outside the frame
  }
}

TEST(ImageCodec, RefusesImagesOverTheSizeCap) {
  struct Case { const char* name; std::string bytes; } cases[] = {
      {"png", makePng(8193, 1)}, {"jpeg", makeJpeg(1, 8193)}, {"gif", makeGif(9000, 2, 2, 2)}};
  for (auto& c : cases) {
    DecodedImage d = ImageCodec::decode(c.bytes);
    EXPECT_FALSE(d.ok()) << c.name;
    EXPECT_EQ(d.error.errorID, ImageError::TOO_LARGE) << c.name;
    EXPECT_NE(d.error.text.find("too large"), std::string::npos) << c.name;
  }
  EXPECT_TRUE(ImageCodec::decode(makePng(8192, 1)).ok());
}

TEST(ImageCodec, ReportsBadDataAsErrors) {
  std::string png = makePng(4, 4), jpeg = makeJpeg(4, 4), gif = makeGif(4, 4, 2, 2);
  struct Case { std::string bytes; int id; } cases[] = {
      {"", ImageError::UNKNOWN_FORMAT},
      {"hello, not an image", ImageError::UNKNOWN_FORMAT},
      {png.substr(0, 30), ImageError::CORRUPT},
      {png.substr(0, png.size() - 20), ImageError::CORRUPT},
      {jpeg.substr(0, 12), ImageError::CORRUPT},
      {gif.substr(0, 20), ImageError::CORRUPT},
  };
  for (auto& c : cases) {
    DecodedImage d = ImageCodec::decode(c.bytes);
    EXPECT_FALSE(d.ok()) << c.bytes.size();
    EXPECT_EQ(d.error.errorID, c.id) << c.bytes.size();
    EXPECT_FALSE(d.error.text.empty());
  }
}

TEST(ImageCodec, PngRoundTrip) {
  BitmapData b(6, 3, true, 0);
  b.setPixel32(0, 0, 0xFF102030);
  b.setPixel32(5, 2, 0x80FFFFFF);
  DecodedImage d = ImageCodec::decodePng(ImageCodec::encodePng(b));
  ASSERT_TRUE(d.ok());
  EXPECT_EQ(d.bitmap->getPixel32(0, 0), 0xFF102030u);
  EXPECT_EQ(d.bitmap->getPixel32(1, 0), 0u);
  EXPECT_NEAR(static_cast<int>(d.bitmap->getPixel32(5, 2) >> 24), 0x80, 1);
}
