#include "rt/image/ImageCodec.h"

#include <cairo.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

namespace rt {

namespace {

std::mutex g_limitsMutex;
ImageLimits g_limits;

DecodedImage failure(std::string text, int id) {
  DecodedImage d;
  d.error.text = std::move(text);
  d.error.errorID = id;
  return d;
}

// Whether a declared size is within the limits; *why says which one it is not.
bool sizeOk(unsigned long w, unsigned long h, const ImageLimits& limits, std::string* why = nullptr) {
  const unsigned long side = static_cast<unsigned long>(std::clamp(limits.maxSide, 0, ImageLimits::MAX_SIDE));
  if (w > side || h > side) {
    if (why) *why = "at most " + std::to_string(side) + " px a side";
    return false;
  }
  if (static_cast<std::int64_t>(w) * static_cast<std::int64_t>(h) > limits.maxPixels) {
    if (why) *why = "at most " + std::to_string(limits.maxPixels) + " pixels";
    return false;
  }
  return limits.allows(static_cast<std::int64_t>(w), static_cast<std::int64_t>(h));
}

DecodedImage tooLarge(unsigned long w, unsigned long h, const ImageLimits& limits) {
  std::string why;
  sizeOk(w, h, limits, &why);
  return failure("image too large: " + std::to_string(w) + "x" + std::to_string(h) + " (" + why + ")",
                 ImageError::TOO_LARGE);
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

// The pixels of an image being decoded, one 32-bit word each. Storage grows to the highest
// row asked for so far, so memory follows the rows the data has actually decoded to, not the
// size the header declares; rows never reached stay 0 (transparent). toBitmap() copies the
// rows into a BitmapData of the full size.
class RowCanvas {
public:
  void reset(int width, int height) {
    m_width = static_cast<std::size_t>(width);
    m_height = static_cast<std::size_t>(height);
    m_pixels.clear();
  }
  // Row y (0 <= y < height), or null when memory runs out.
  std::uint32_t* row(std::size_t y) {
    const std::size_t need = (y + 1) * m_width;
    if (need > m_pixels.size()) {
      try {
        if (need > m_pixels.capacity())
          m_pixels.reserve(std::min(std::max(need, m_pixels.capacity() * 2), m_width * m_height));
        m_pixels.resize(need, 0);
      } catch (const std::bad_alloc&) {
        return nullptr;
      }
    }
    return m_pixels.data() + y * m_width;
  }
  std::size_t rows() const { return m_width ? m_pixels.size() / m_width : 0; }
  BitmapDataPtr toBitmap() {
    auto bmp = std::make_shared<BitmapData>(static_cast<int>(m_width), static_cast<int>(m_height), true, 0);
    if (bmp->disposed()) return nullptr;
    cairo_surface_t* s = bmp->surface();
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const auto stride = static_cast<std::size_t>(cairo_image_surface_get_stride(s));
    for (std::size_t y = 0; y < rows(); ++y)
      std::memcpy(data + y * stride, m_pixels.data() + y * m_width, m_width * sizeof(std::uint32_t));
    cairo_surface_mark_dirty(s);
    std::vector<std::uint32_t>().swap(m_pixels);
    return bmp;
  }

private:
  std::size_t m_width = 0, m_height = 0;
  std::vector<std::uint32_t> m_pixels;
};

DecodedImage decoded(RowCanvas& canvas, const char* kind) {
  DecodedImage out;
  out.bitmap = canvas.toBitmap();
  if (!out.bitmap) return failure(std::string(kind) + ": out of memory", ImageError::CORRUPT);
  return out;
}

// How one decoder's run ended: the image decoded, the header declared too large a size, or
// the library reported an error.
enum class Step { Decoded, TooLarge, Failed };

// --- PNG input from memory; errors longjmp back out of the library.
struct PngSource {
  const unsigned char* data;
  std::size_t size, pos;
  char message[200];
  png_uint_32 width, height;  // as declared
};

void pngRead(png_structp png, png_bytep out, std::size_t n) {
  auto* s = static_cast<PngSource*>(png_get_io_ptr(png));
  if (n > s->size - s->pos) png_error(png, "truncated data");
  std::memcpy(out, s->data + s->pos, n);
  s->pos += n;
}

void pngError(png_structp png, png_const_charp msg) {
  auto* s = static_cast<PngSource*>(png_get_error_ptr(png));
  std::snprintf(s->message, sizeof s->message, "%s", msg ? msg : "error");
  png_longjmp(png, 1);
}
void pngWarning(png_structp, png_const_charp) {}

// Reads the header, then the image row by row (every pass of an interlaced one) into canvas
// as straight RGBA bytes. Everything that must outlive a longjmp is the caller's.
Step readPngRows(png_structp png, png_infop info, PngSource& src, RowCanvas& canvas, const ImageLimits& limits) {
  if (setjmp(png_jmpbuf(png))) return Step::Failed;
  png_read_info(png, info);
  src.width = png_get_image_width(png, info);
  src.height = png_get_image_height(png, info);
  if (!sizeOk(src.width, src.height, limits)) return Step::TooLarge;
  // 8-bit straight RGBA in sRGB, whatever the file holds.
  png_set_expand(png);
  png_set_scale_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_set_alpha_mode(png, PNG_ALPHA_PNG, PNG_DEFAULT_sRGB);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != static_cast<std::size_t>(src.width) * 4) png_error(png, "unexpected pixel layout");
  canvas.reset(static_cast<int>(src.width), static_cast<int>(src.height));
  for (int pass = 0; pass < passes; ++pass)
    for (png_uint_32 y = 0; y < src.height; ++y) {
      if (passes > 1 && !PNG_ROW_IN_INTERLACE_PASS(y, pass)) {
        png_read_row(png, nullptr, nullptr);  // no pixels of this pass in the row
        continue;
      }
      std::uint32_t* row = canvas.row(y);
      if (!row) png_error(png, "out of memory");
      png_read_row(png, reinterpret_cast<png_bytep>(row), nullptr);
    }
  return Step::Decoded;
}

// --- JPEG error handling: longjmp back out of the library.
struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  bool dataMissing;  // the data ended inside a scan and the library made up the rest
};

void jpegErrorExit(j_common_ptr c) {
  auto* e = reinterpret_cast<JpegError*>(c->err);
  (*c->err->format_message)(c, e->message);
  std::longjmp(e->jump, 1);
}
// Warnings are tolerated, but for one: the entropy decoder needed bits the scan does not
// have (the data ends early; reading ahead past the end, as without an end marker, is fine).
void jpegMessage(j_common_ptr c, int level) {
  if (level < 0 && c->err->msg_code == JWRN_HIT_MARKER) reinterpret_cast<JpegError*>(c->err)->dataMissing = true;
}

// Reads the header, then the image scanline by scanline into canvas. Data that ends early is
// an error (the library would fill the rest with grey). Everything that must outlive a
// longjmp is the caller's.
Step readJpegRows(jpeg_decompress_struct& cinfo, JpegError& err, std::string_view bytes, RowCanvas& canvas,
                  std::vector<unsigned char>& line, const ImageLimits& limits) {
  if (setjmp(err.jump)) return Step::Failed;
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&cinfo, TRUE);
  if (!sizeOk(cinfo.image_width, cinfo.image_height, limits)) {
    // A progressive file keeps every coefficient of the full size while it decodes, however
    // small its output: only baseline files are scaled down.
    if (!limits.scaleJpegToFit || jpeg_has_multiple_scans(&cinfo)) return Step::TooLarge;
    // A large photo is decoded at a half, a quarter or an eighth of its size (libjpeg's DCT
    // scaling, without decoding the full size first) when that fits within the limits.
    unsigned denom = 2;
    auto scaled = [&](unsigned long side) { return (side + denom - 1) / denom; };
    while (denom <= 8 && !sizeOk(scaled(cinfo.image_width), scaled(cinfo.image_height), limits)) denom *= 2;
    if (denom > 8) return Step::TooLarge;
    cinfo.scale_num = 1;
    cinfo.scale_denom = denom;
  }
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  canvas.reset(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height));
  line.resize(static_cast<std::size_t>(cinfo.output_width) * cinfo.output_components);
  auto missing = [&] {
    if (err.dataMissing) std::snprintf(err.message, sizeof err.message, "premature end of data");
    return err.dataMissing;
  };
  while (cinfo.output_scanline < cinfo.output_height) {
    if (missing()) return Step::Failed;
    const JDIMENSION y = cinfo.output_scanline;
    JSAMPROW r = line.data();
    std::uint32_t* d = jpeg_read_scanlines(&cinfo, &r, 1) == 1 ? canvas.row(y) : nullptr;
    if (!d) {
      std::snprintf(err.message, sizeof err.message, "out of memory");
      return Step::Failed;
    }
    for (JDIMENSION x = 0; x < cinfo.output_width; ++x) {
      const unsigned char* s = line.data() + static_cast<std::size_t>(x) * 3;
      d[x] = pack(s[0], s[1], s[2], 255);
    }
  }
  if (missing()) return Step::Failed;
  jpeg_finish_decompress(&cinfo);
  return Step::Decoded;
}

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

ImageLimits ImageCodec::limits() {
  std::lock_guard<std::mutex> lock(g_limitsMutex);
  return g_limits;
}

void ImageCodec::setLimits(const ImageLimits& limits) {
  std::lock_guard<std::mutex> lock(g_limitsMutex);
  g_limits = limits;
}

ImageCodec::Format ImageCodec::sniff(std::string_view b) {
  if (b.size() >= 8 && std::memcmp(b.data(), "\x89PNG\r\n\x1a\n", 8) == 0) return Format::Png;
  if (b.size() >= 3 && static_cast<unsigned char>(b[0]) == 0xFF && static_cast<unsigned char>(b[1]) == 0xD8 &&
      static_cast<unsigned char>(b[2]) == 0xFF)
    return Format::Jpeg;
  if (b.size() >= 6 && (b.substr(0, 6) == "GIF87a" || b.substr(0, 6) == "GIF89a")) return Format::Gif;
  return Format::Unknown;
}

ImageCodec::Size ImageCodec::declaredSize(std::string_view b) {
  auto at = [&](std::size_t i) { return std::int64_t(static_cast<unsigned char>(b[i])); };
  switch (sniff(b)) {
    case Format::Png:  // the IHDR chunk comes first: its width and height, big-endian
      if (b.size() < 24 || b.substr(12, 4) != "IHDR") return {};
      return {at(16) << 24 | at(17) << 16 | at(18) << 8 | at(19), at(20) << 24 | at(21) << 16 | at(22) << 8 | at(23)};
    case Format::Gif:  // the logical screen, little-endian
      if (b.size() < 10) return {};
      return {at(6) | at(7) << 8, at(8) | at(9) << 8};
    case Format::Jpeg: {  // the first start-of-frame segment
      std::size_t i = 2;
      while (i + 9 < b.size()) {
        if (at(i) != 0xFF) return {};
        const std::int64_t marker = at(i + 1);
        if (marker == 0xFF) {  // fill byte
          ++i;
          continue;
        }
        const std::size_t length = std::size_t(at(i + 2) << 8 | at(i + 3));
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) return {at(i + 7) << 8 | at(i + 8), at(i + 5) << 8 | at(i + 6)};
        if (length < 2) return {};
        i += 2 + length;
      }
      return {};
    }
    default: return {};
  }
}

DecodedImage ImageCodec::decode(std::string_view bytes, const ImageLimits& limits) {
  switch (sniff(bytes)) {
    case Format::Png: return decodePng(bytes, limits);
    case Format::Jpeg: return decodeJpeg(bytes, limits);
    case Format::Gif: return decodeGif(bytes, limits);
    default: return failure("unknown image format", ImageError::UNKNOWN_FORMAT);
  }
}

DecodedImage ImageCodec::decodePng(std::string_view bytes, const ImageLimits& limits) {
  PngSource src{reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), 0, {0}, 0, 0};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &src, pngError, pngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return failure("PNG: out of memory", ImageError::CORRUPT);
  }
  png_set_read_fn(png, &src, pngRead);
  RowCanvas canvas;
  const Step step = readPngRows(png, info, src, canvas, limits);
  png_destroy_read_struct(&png, &info, nullptr);
  if (step == Step::TooLarge) return tooLarge(src.width, src.height, limits);
  if (step == Step::Failed) return failure(std::string("PNG: ") + src.message, ImageError::CORRUPT);
  // Straight RGBA bytes to premultiplied ARGB words, in place.
  for (std::size_t y = 0; y < canvas.rows(); ++y) {
    std::uint32_t* row = canvas.row(y);
    for (png_uint_32 x = 0; x < src.width; ++x) {
      unsigned char p[4];
      std::memcpy(p, &row[x], 4);
      row[x] = pack(p[0], p[1], p[2], p[3]);
    }
  }
  return decoded(canvas, "PNG");
}

DecodedImage ImageCodec::decodeJpeg(std::string_view bytes, const ImageLimits& limits) {
  jpeg_decompress_struct cinfo;
  std::memset(&cinfo, 0, sizeof cinfo);
  JpegError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpegErrorExit;
  err.mgr.emit_message = jpegMessage;
  err.message[0] = 0;
  err.dataMissing = false;
  RowCanvas canvas;
  std::vector<unsigned char> line;
  const Step step = readJpegRows(cinfo, err, bytes, canvas, line, limits);
  const unsigned long w = cinfo.image_width, h = cinfo.image_height;
  jpeg_destroy_decompress(&cinfo);
  if (step == Step::TooLarge) return tooLarge(w, h, limits);
  if (step == Step::Failed) return failure(std::string("JPEG: ") + err.message, ImageError::CORRUPT);
  return decoded(canvas, "JPEG");
}

DecodedImage ImageCodec::decodeGif(std::string_view bytes, const ImageLimits& limits) {
  GifSource src{reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), 0};
  int err = 0;
  GifFileType* gif = DGifOpen(&src, gifRead, &err);
  if (!gif) return failure(std::string("GIF: ") + (GifErrorString(err) ? GifErrorString(err) : "cannot open"), ImageError::CORRUPT);
  auto fail = [&](DecodedImage why) {
    int e2 = 0;
    DGifCloseFile(gif, &e2);
    return why;
  };
  auto corrupt = [&](const char* why) { return fail(failure(why, ImageError::CORRUPT)); };
  // A side of 0 is damage, not size.
  auto sized = [&](int w, int h, const char* empty) {
    return w < 1 || h < 1 ? corrupt(empty) : fail(tooLarge(static_cast<unsigned long>(w), static_cast<unsigned long>(h), limits));
  };
  if (!sizeOk(static_cast<unsigned long>(std::max(gif->SWidth, 0)), static_cast<unsigned long>(std::max(gif->SHeight, 0)), limits))
    return sized(gif->SWidth, gif->SHeight, "GIF: empty logical screen");
  int transparent = -1;
  for (;;) {
    GifRecordType rec;
    if (DGifGetRecordType(gif, &rec) == GIF_ERROR) return corrupt("GIF: truncated or corrupt data");
    if (rec == TERMINATE_RECORD_TYPE) return corrupt("GIF: no image");
    if (rec == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) return corrupt("GIF: corrupt extension");
      if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) {
        GraphicsControlBlock gcb;
        if (DGifExtensionToGCB(ext[0], ext + 1, &gcb) == GIF_OK) transparent = gcb.TransparentColor;
      }
      while (ext) {
        if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) return corrupt("GIF: corrupt extension");
      }
      continue;
    }
    if (rec != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif) == GIF_ERROR) return corrupt("GIF: corrupt image descriptor");
    const GifImageDesc& d = gif->Image;
    if (!sizeOk(static_cast<unsigned long>(std::max(d.Width, 0)), static_cast<unsigned long>(std::max(d.Height, 0)), limits))
      return sized(d.Width, d.Height, "GIF: empty frame");
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    if (!map) return corrupt("GIF: no colour table");
    // Each line goes onto the logical screen as it decodes.
    RowCanvas canvas;
    canvas.reset(gif->SWidth, gif->SHeight);
    std::vector<GifPixelType> line(static_cast<size_t>(d.Width));
    // The error of a line, or null.
    auto putLine = [&](int y) -> const char* {
      if (DGifGetLine(gif, line.data(), d.Width) == GIF_ERROR) return "GIF: truncated image data";
      const int sy = d.Top + y;
      if (sy < 0 || sy >= gif->SHeight) return nullptr;
      std::uint32_t* row = canvas.row(static_cast<std::size_t>(sy));
      if (!row) return "GIF: out of memory";
      for (int x = 0; x < d.Width; ++x) {
        const int sx = d.Left + x;
        if (sx < 0 || sx >= gif->SWidth) continue;
        const int idx = line[static_cast<size_t>(x)];
        if (idx == transparent || idx >= map->ColorCount) continue;
        const GifColorType& c = map->Colors[idx];
        row[sx] = pack(c.Red, c.Green, c.Blue, 255);
      }
      return nullptr;
    };
    if (d.Interlace) {
      static const int offset[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; ++pass)
        for (int y = offset[pass]; y < d.Height; y += step[pass])
          if (const char* why = putLine(y)) return corrupt(why);
    } else {
      for (int y = 0; y < d.Height; ++y)
        if (const char* why = putLine(y)) return corrupt(why);
    }
    int e2 = 0;
    DGifCloseFile(gif, &e2);
    return decoded(canvas, "GIF");
  }
}

std::string ImageCodec::encodePng(const BitmapData& bitmap) {
  std::string out;
  if (bitmap.disposed()) return out;
  if (cairo_surface_write_to_png_stream(bitmap.surface(), pngWrite, &out) != CAIRO_STATUS_SUCCESS) out.clear();
  return out;
}

}  // namespace rt
