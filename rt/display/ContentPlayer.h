#pragma once
// ContentPlayer (internal to the display tree): draws the content display objects hand
// over into a Cairo context whose transform is the object's local space.
#include <cairo.h>

#include "rt/display/DisplayContent.h"

namespace rt {

class ContentPlayer : public ContentSink {
public:
  explicit ContentPlayer(cairo_t* cr) : m_cr(cr) {}
  void graphics(const Graphics& g) override;
  void bitmap(const BitmapData& data, bool smooth) override;
  void rect(const RectContent& r) override;
  void text(const TextContent& t) override;
  void frame(const FrameContent& f) override;

private:
  cairo_t* m_cr;
};

}  // namespace rt
