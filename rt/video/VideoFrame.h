#pragma once
// VideoFrame: one decoded picture, premultiplied ARGB32 (opaque), rows of width pixels,
// with its presentation time in the stream.
#include <cstdint>
#include <memory>
#include <vector>

namespace rt {

struct VideoFrame {
  int width = 0, height = 0;
  double timeMs = 0;
  std::vector<std::uint32_t> pixels;
};

using VideoFramePtr = std::shared_ptr<const VideoFrame>;

}  // namespace rt
