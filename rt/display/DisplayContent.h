#pragma once
// The kinds of content a display object hands the renderer to draw in its local space. An
// object lists its content into a ContentSink, in painting order; the renderer's player
// draws each kind. Objects never draw themselves.
#include <cstdint>
#include <functional>
#include <optional>

#include "rt/core/Geom.h"

typedef struct _PangoLayout PangoLayout;
typedef struct _PangoLayoutLine PangoLayoutLine;

namespace rt {

class BitmapData;
class Graphics;

// A rectangle of one colour: filled, or outlined by a one-unit line along its edges. A snapped
// fill (a text decoration) covers whole device pixel rows, at least one, and whole columns
// where the device space is not turned, so that it shows solid at any position and scale.
struct RectContent {
  Rectangle rect;
  std::uint32_t rgb = 0;
  bool outline = false;
  double alpha = 1;
  bool snapToPixels = false;
};

// Laid-out text: a whole layout or one of its lines (line set), its top-left (a line: its
// baseline start) at origin; turned a quarter clockwise about origin for vertical text;
// clipped to clip when set.
struct TextContent {
  PangoLayout* layout = nullptr;
  PangoLayoutLine* line = nullptr;
  Point origin;
  bool turned = false;
  std::optional<Rectangle> clip;
};

// Pixels made on demand at the device scale (an animation frame), shown over width x height.
// pixels(w, h) gives w * h premultiplied ARGB32 pixels, rows of w, or null for none.
struct FrameContent {
  double width = 0, height = 0;
  std::function<const std::uint32_t*(int w, int h)> pixels;
};

class ContentSink {
public:
  virtual ~ContentSink() = default;
  virtual void graphics(const Graphics& g) = 0;
  // The bitmap's pixels at (0, 0), one unit each.
  virtual void bitmap(const BitmapData& data, bool smooth) = 0;
  virtual void rect(const RectContent& r) = 0;
  virtual void text(const TextContent& t) = 0;
  virtual void frame(const FrameContent& f) = 0;
};

}  // namespace rt
