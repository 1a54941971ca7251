#pragma once
// ContentPlayer (internal to the display tree): draws the content display objects hand
// over into a Cairo context whose transform is the object's local space, in its colours or,
// for a mask, as the shape it covers.
#include <cairo.h>

#include "rt/display/DisplayContent.h"

namespace rt {

class ContentPlayer : public ContentSink {
public:
  // Colours: what the content shows. Shapes: every part of the content in opaque black,
  // whatever its colours and their alpha (a picture or a frame covers its rectangle, text its
  // glyphs).
  enum class Paint { Colours, Shapes };
  explicit ContentPlayer(cairo_t* cr, Paint paint = Paint::Colours) : m_cr(cr), m_shapes(paint == Paint::Shapes) {}
  void graphics(const Graphics& g) override;
  void bitmap(const BitmapData& data, bool smooth) override;
  void rect(const RectContent& r) override;
  void text(const TextContent& t) override;
  void frame(const FrameContent& f) override;

private:
  void opaque() const;
  cairo_t* m_cr;
  bool m_shapes;
};

}  // namespace rt
