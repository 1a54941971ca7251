#include "rt/image/ImageCodec.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

namespace rt {

namespace {

DecodedImage failure(std::string text, int id) {
  DecodedImage d;
  d.error.text = std::move(text);
  d.error.errorID = id;
  return d;
}

DecodedImage tooLarge(unsigned long w, unsigned long h) {
  return failure("image too large: " + std::to_string(w) + "x" + std::to_string(h) + " (at most " +
                     std::to_string(ImageCodec::MAX_SIDE) + " px a side)",
                 ImageError::TOO_LARGE);
}

bool sizeOk(unsigned long w, unsigned long h) {
  return w >= 1 && h >= 1 && w <= static_cast<unsigned long>(ImageCodec::MAX_SIDE) &&
         h <= static_cast<unsigned long>(ImageCodec::MAX_SIDE);
}

// Writes one straight-alpha pixel into a premultiplied ARGB32 row.
inline std::uint32_t pack(unsigned r, unsigned g, unsigned b, unsigned a) {
  if (a != 255) {
    r = (r * a + 127) / 255;
    g = (g * a + 127) / 255;
    b = (b * a + 127) / 255;
  }
  return (a << 24) | (r << 16) | (g << 8) | b;
}

struct Rows {
  unsigned char* data;
  int stride;
  explicit Rows(BitmapData& b) {
    cairo_surface_flush(b.surface());
    data = cairo_image_surface_get_data(b.surface());
    stride = cairo_image_surface_get_stride(b.surface());
  }
  std::uint32_t* row(int y) { return reinterpret_cast<std::uint32_t*>(data + static_cast<size_t>(y) * stride); }
};

// --- JPEG error handling: longjmp back out of the library.
struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void jpegErrorExit(j_common_ptr c) {
  auto* e = reinterpret_cast<JpegError*>(c->err);
  (*c->err->format_message)(c, e->message);
  std::longjmp(e->jump, 1);
}
void jpegSilent(j_common_ptr, int) {}

// --- GIF input from memory.
struct GifSource {
  const unsigned char* data;
  size_t size, pos;
};

int gifRead(GifFileType* g, GifByteType* buf, int len) {
  auto* s = static_cast<GifSource*>(g->UserData);
  size_t n = std::min(static_cast<size_t>(std::max(len, 0)), s->size - s->pos);
  std::memcpy(buf, s->data + s->pos, n);
  s->pos += n;
  return static_cast<int>(n);
}

cairo_status_t pngWrite(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

ImageCodec::Format ImageCodec::sniff(std::string_view b) {
  if (b.size() >= 8 && std::memcmp(b.data(), "\x89PNG\r\n\x1a\n", 8) == 0) return Format::Png;
  if (b.size() >= 3 && static_cast<unsigned char>(b[0]) == 0xFF && static_cast<unsigned char>(b[1]) == 0xD8 &&
      static_cast<unsigned char>(b[2]) == 0xFF)
    return Format::Jpeg;
  if (b.size() >= 6 && (b.substr(0, 6) == "GIF87a" || b.substr(0, 6) == "GIF89a")) return Format::Gif;
  return Format::Unknown;
}

DecodedImage ImageCodec::decode(std::string_view bytes) {
  switch (sniff(bytes)) {
    case Format::Png: return decodePng(bytes);
    case Format::Jpeg: return decodeJpeg(bytes);
    case Format::Gif: return decodeGif(bytes);
    default: return failure("unknown image format", ImageError::UNKNOWN_FORMAT);
  }
}

DecodedImage ImageCodec::decodePng(std::string_view bytes) {
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, bytes.data(), bytes.size())) {
    std::string msg = std::string("PNG: ") + img.message;
    png_image_free(&img);
    return failure(msg, ImageError::CORRUPT);
  }
  if (!sizeOk(img.width, img.height)) {
    png_image_free(&img);
    return tooLarge(img.width, img.height);
  }
  img.format = PNG_FORMAT_RGBA;
  std::vector<unsigned char> buf(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, buf.data(), 0, nullptr)) {
    std::string msg = std::string("PNG: ") + img.message;
    png_image_free(&img);
    return failure(msg, ImageError::CORRUPT);
  }
  auto bmp = std::make_shared<BitmapData>(static_cast<int>(img.width), static_cast<int>(img.height), true, 0);
  if (bmp->disposed()) return failure("PNG: out of memory", ImageError::CORRUPT);
  Rows rows(*bmp);
  for (png_uint_32 y = 0; y < img.height; ++y) {
    const unsigned char* s = buf.data() + static_cast<size_t>(y) * img.width * 4;
    std::uint32_t* d = rows.row(static_cast<int>(y));
    for (png_uint_32 x = 0; x < img.width; ++x, s += 4) d[x] = pack(s[0], s[1], s[2], s[3]);
  }
  cairo_surface_mark_dirty(bmp->surface());
  DecodedImage out;
  out.bitmap = std::move(bmp);
  return out;
}

DecodedImage ImageCodec::decodeJpeg(std::string_view bytes) {
  jpeg_decompress_struct cinfo;
  JpegError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpegErrorExit;
  err.mgr.emit_message = jpegSilent;
  err.message[0] = 0;
  // Objects that must survive a longjmp live outside the protected region.
  BitmapDataPtr bmp;
  std::vector<unsigned char> line;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return failure(std::string("JPEG: ") + err.message, ImageError::CORRUPT);
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&cinfo, TRUE);
  if (!sizeOk(cinfo.image_width, cinfo.image_height)) {
    unsigned long w = cinfo.image_width, h = cinfo.image_height;
    jpeg_destroy_decompress(&cinfo);
    return tooLarge(w, h);
  }
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  bmp = std::make_shared<BitmapData>(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height), true, 0);
  if (bmp->disposed()) {
    jpeg_destroy_decompress(&cinfo);
    return failure("JPEG: out of memory", ImageError::CORRUPT);
  }
  line.resize(static_cast<size_t>(cinfo.output_width) * cinfo.output_components);
  {
    Rows rows(*bmp);
    while (cinfo.output_scanline < cinfo.output_height) {
      int y = static_cast<int>(cinfo.output_scanline);
      JSAMPROW r = line.data();
      jpeg_read_scanlines(&cinfo, &r, 1);
      std::uint32_t* d = rows.row(y);
      for (JDIMENSION x = 0; x < cinfo.output_width; ++x) {
        const unsigned char* s = line.data() + static_cast<size_t>(x) * 3;
        d[x] = pack(s[0], s[1], s[2], 255);
      }
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  cairo_surface_mark_dirty(bmp->surface());
  DecodedImage out;
  out.bitmap = std::move(bmp);
  return out;
}

DecodedImage ImageCodec::decodeGif(std::string_view bytes) {
  GifSource src{reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), 0};
  int err = 0;
  GifFileType* gif = DGifOpen(&src, gifRead, &err);
  if (!gif) return failure(std::string("GIF: ") + (GifErrorString(err) ? GifErrorString(err) : "cannot open"), ImageError::CORRUPT);
  auto fail = [&](const std::string& why, int id) {
    int e2 = 0;
    DGifCloseFile(gif, &e2);
    return failure(why, id);
  };
  if (!sizeOk(static_cast<unsigned long>(gif->SWidth), static_cast<unsigned long>(gif->SHeight))) {
    unsigned long w = gif->SWidth, h = gif->SHeight;
    return (w >= 1 && h >= 1) ? fail(tooLarge(w, h).error.text, ImageError::TOO_LARGE)
                              : fail("GIF: empty logical screen", ImageError::CORRUPT);
  }
  int transparent = -1;
  for (;;) {
    GifRecordType rec;
    if (DGifGetRecordType(gif, &rec) == GIF_ERROR) return fail("GIF: truncated or corrupt data", ImageError::CORRUPT);
    if (rec == TERMINATE_RECORD_TYPE) return fail("GIF: no image", ImageError::CORRUPT);
    if (rec == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) return fail("GIF: corrupt extension", ImageError::CORRUPT);
      if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) {
        GraphicsControlBlock gcb;
        if (DGifExtensionToGCB(ext[0], ext + 1, &gcb) == GIF_OK) transparent = gcb.TransparentColor;
      }
      while (ext) {
        if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) return fail("GIF: corrupt extension", ImageError::CORRUPT);
      }
      continue;
    }
    if (rec != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif) == GIF_ERROR) return fail("GIF: corrupt image descriptor", ImageError::CORRUPT);
    const GifImageDesc& d = gif->Image;
    if (!sizeOk(static_cast<unsigned long>(std::max(d.Width, 0)), static_cast<unsigned long>(std::max(d.Height, 0)))) {
      if (d.Width > MAX_SIDE || d.Height > MAX_SIDE) return fail(tooLarge(d.Width, d.Height).error.text, ImageError::TOO_LARGE);
      return fail("GIF: empty frame", ImageError::CORRUPT);
    }
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    if (!map) return fail("GIF: no colour table", ImageError::CORRUPT);
    std::vector<GifPixelType> pixels(static_cast<size_t>(d.Width) * d.Height);
    if (d.Interlace) {
      static const int offset[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; ++pass)
        for (int y = offset[pass]; y < d.Height; y += step[pass])
          if (DGifGetLine(gif, pixels.data() + static_cast<size_t>(y) * d.Width, d.Width) == GIF_ERROR)
            return fail("GIF: truncated image data", ImageError::CORRUPT);
    } else {
      for (int y = 0; y < d.Height; ++y)
        if (DGifGetLine(gif, pixels.data() + static_cast<size_t>(y) * d.Width, d.Width) == GIF_ERROR)
          return fail("GIF: truncated image data", ImageError::CORRUPT);
    }
    auto bmp = std::make_shared<BitmapData>(gif->SWidth, gif->SHeight, true, 0);
    if (bmp->disposed()) return fail("GIF: out of memory", ImageError::CORRUPT);
    Rows rows(*bmp);
    for (int y = 0; y < d.Height; ++y) {
      int sy = d.Top + y;
      if (sy < 0 || sy >= gif->SHeight) continue;
      std::uint32_t* row = rows.row(sy);
      for (int x = 0; x < d.Width; ++x) {
        int sx = d.Left + x;
        if (sx < 0 || sx >= gif->SWidth) continue;
        int idx = pixels[static_cast<size_t>(y) * d.Width + x];
        if (idx == transparent || idx >= map->ColorCount) continue;
        const GifColorType& c = map->Colors[idx];
        row[sx] = pack(c.Red, c.Green, c.Blue, 255);
      }
    }
    cairo_surface_mark_dirty(bmp->surface());
    int e2 = 0;
    DGifCloseFile(gif, &e2);
    DecodedImage out;
    out.bitmap = std::move(bmp);
    return out;
  }
}

std::string ImageCodec::encodePng(const BitmapData& bitmap) {
  std::string out;
  if (bitmap.disposed()) return out;
  if (cairo_surface_write_to_png_stream(bitmap.surface(), pngWrite, &out) != CAIRO_STATUS_SUCCESS) out.clear();
  return out;
}

}  // namespace rt
