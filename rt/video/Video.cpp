/*
 * Keeps a frame and a box, and gives the sink a callback that yields the frame's pixels at the
 * raster size asked for. setFrame() and setBox() replace that state and call invalidate(); bounds
 * and hit tests follow the box, not the frame's own size.
 */
#include "rt/video/Video.h"

#include "rt/display/DisplayContent.h"

namespace rt {

Video::Video(double width, double height) : m_w(width), m_h(height) {}

void Video::setBox(double width, double height) {
  // The comparison is false for NaN too, which therefore also becomes 0.
  m_w = width > 0 ? width : 0;
  m_h = height > 0 ? height : 0;
  invalidate();
}

void Video::setFrame(VideoFramePtr frame) {
  m_frame = std::move(frame);
  invalidate();
}

void Video::content(ContentSink& out) const {
  if (!m_frame || m_frame->width <= 0 || m_frame->height <= 0 || m_w <= 0 || m_h <= 0) return;
  // The frame is scaled to the device raster asked for, nearest pixel, once per size.
  struct Scaled {
    int w = 0, h = 0;
    std::vector<std::uint32_t> pixels;
  };
  auto scaled = std::make_shared<Scaled>();
  FrameContent f;
  f.width = m_w;
  f.height = m_h;
  // The shared pointers keep the frame and its scaled copy alive as long as the callback, even
  // after setFrame() replaces m_frame.
  f.pixels = [frame = m_frame, scaled](int w, int h) -> const std::uint32_t* {
    if (w <= 0 || h <= 0) return nullptr;
    if (w == frame->width && h == frame->height) return frame->pixels.data();
    if (scaled->w != w || scaled->h != h) {
      scaled->w = w;
      scaled->h = h;
      scaled->pixels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
      for (int y = 0; y < h; ++y) {
        // Samples at pixel centres: 4 source rows shown in 2 give rows 1 and 3, and the result
        // stays below frame->height.
        const int sy = static_cast<int>((static_cast<std::int64_t>(y) * 2 + 1) * frame->height / (2 * h));
        const std::uint32_t* src = frame->pixels.data() + static_cast<std::size_t>(sy) * frame->width;
        std::uint32_t* dst = scaled->pixels.data() + static_cast<std::size_t>(y) * w;
        for (int x = 0; x < w; ++x)
          dst[x] = src[(static_cast<std::int64_t>(x) * 2 + 1) * frame->width / (2 * w)];
      }
    }
    return scaled->pixels.data();
  };
  out.frame(f);
}

Rectangle Video::contentBounds(bool) const {
  if (!m_frame) return {};
  return Rectangle{0, 0, m_w, m_h};
}

bool Video::hitContent(const Point& local) const { return m_frame && contentBounds(false).containsPoint(local); }

}  // namespace rt
