#pragma once
// Pictures for the profile-photo tests: JPEGs made with libjpeg, in four coloured quadrants so
// a turn shows, and EXIF blocks with an orientation tag spliced in after the start of image.
#include <cstdio>
#include <cstdlib>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/JpegBytes.h"

namespace parlo::test {

// The quadrants' colours: top-left red, top-right green, bottom-left blue, bottom-right white.
inline constexpr std::uint32_t kQuadrant[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};

inline std::string makeQuadrantJpeg(int w, int h) {
  return jpegBytes(w, h, 100, [&](int x, int y) { return kQuadrant[(y >= h / 2 ? 2 : 0) + (x >= w / 2 ? 1 : 0)]; });
}

// Writes v in count bytes, in the chosen byte order.
inline void put(std::string& s, std::uint32_t v, int count, bool little) {
  for (int i = 0; i < count; ++i) {
    const int shift = little ? 8 * i : 8 * (count - 1 - i);
    s.push_back(static_cast<char>((v >> shift) & 0xFF));
  }
}

// The TIFF data of an EXIF block: one image directory with the given tag and value (a SHORT),
// a second directory when `secondTag` is set.
inline std::string tiffWith(std::uint16_t tag, std::uint16_t value, bool little, bool inSecondDirectory = false) {
  std::string t = little ? std::string("II\x2A\x00", 4) : std::string("MM\x00\x2A", 4);
  put(t, 8, 4, little);  // the first directory right after the header
  auto entry = [&](std::uint16_t tg, std::uint16_t val) {
    put(t, tg, 2, little);
    put(t, 3, 2, little);  // SHORT
    put(t, 1, 4, little);
    put(t, val, 2, little);
    put(t, 0, 2, little);
  };
  put(t, 1, 2, little);
  if (inSecondDirectory) {
    entry(0x0100, 640);            // image width
    put(t, 8 + 2 + 12 + 4, 4, little);  // the next directory follows
    put(t, 1, 2, little);
  }
  entry(tag, value);
  put(t, 0, 4, little);
  return t;
}

// An APP1 segment holding the payload.
inline std::string segment(std::uint8_t marker, const std::string& payload) {
  std::string s{'\xFF', static_cast<char>(marker)};
  put(s, static_cast<std::uint32_t>(payload.size() + 2), 2, false);
  return s + payload;
}

inline std::string exifSegment(const std::string& tiff) { return segment(0xE1, std::string("Exif\0\0", 6) + tiff); }

// The JPEG with these segments after its start of image.
inline std::string withSegments(const std::string& jpeg, const std::string& segments) {
  return jpeg.substr(0, 2) + segments + jpeg.substr(2);
}

inline std::string jpegWithOrientation(const std::string& jpeg, int orientation, bool little = true) {
  return withSegments(jpeg, exifSegment(tiffWith(0x0112, static_cast<std::uint16_t>(orientation), little)));
}

}  // namespace parlo::test
