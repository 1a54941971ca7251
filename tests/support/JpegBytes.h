/*
 * Builds a whole JPEG in memory, one RGB row at a time, calling colourAt(x, y) for each pixel from
 * the top row down.
 */
#pragma once
// JPEG files made in memory with libjpeg for the tests, from a colour per pixel (0xRRGGBB).
#include <jpeglib.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace parlo::test {

template <class Colour>
std::string jpegBytes(int w, int h, int quality, Colour colourAt) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  // With buf null, libjpeg allocates the output itself and sets buf and size when compression
  // finishes, so both are read after jpeg_finish_compress and buf is released with free.
  jpeg_mem_dest(&c, &buf, &size);
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<unsigned char> row(static_cast<std::size_t>(w) * 3);
  while (c.next_scanline < c.image_height) {
    const int y = static_cast<int>(c.next_scanline);
    for (int x = 0; x < w; ++x) {
      const std::uint32_t col = colourAt(x, y);
      // 0x123456 gives the bytes 0x12, 0x34, 0x56; bits above the low 24 are dropped.
      row[x * 3] = (col >> 16) & 0xFF;
      row[x * 3 + 1] = (col >> 8) & 0xFF;
      row[x * 3 + 2] = col & 0xFF;
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  std::string out(reinterpret_cast<char*>(buf), size);
  jpeg_destroy_compress(&c);
  std::free(buf);
  return out;
}

}  // namespace parlo::test
