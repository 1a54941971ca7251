#pragma once
// VLScrollBar: the thumbs of a scroller, one rounded line per scrolling axis along the
// view's right or bottom edge (inside or just outside it), shaded across its thickness.
#include <memory>

#include "rt/core/Geom.h"
#include "rt/display/Shape.h"
#include "rt/display/Sprite.h"

namespace vela {

class VLScrollBar : public rt::Sprite {
public:
  // view and content are the scroller's own rectangles, shared so later sizes are seen. A
  // negative thickness means VLConfig::SBAR_THICK.
  void initMe(std::shared_ptr<const rt::Rectangle> view, std::shared_ptr<const rt::Rectangle> content, bool horizontal,
              bool vertical, bool inside, double thickness = -1, double gap = 0);
  // Redraws the thumbs for the content position; a negative colour means VLConfig::SBAR_COLOR.
  void setPosition(double contentX, double contentY, std::int64_t color);
  void clear();

  double thickness() const { return m_thick; }
  const std::shared_ptr<rt::Shape>& hThumb() const { return m_h; }
  const std::shared_ptr<rt::Shape>& vThumb() const { return m_v; }
  // The extent [start, end] of a thumb along its axis, as last drawn.
  struct Extent { double start = 0, end = 0; };
  Extent hExtent() const { return m_hExt; }
  Extent vExtent() const { return m_vExt; }

private:
  static Extent extent(double contentPos, double view, double content, double thick);
  void drawThumb(rt::Shape& s, bool vertical, double centre, Extent e, std::uint32_t color);

  std::shared_ptr<const rt::Rectangle> m_view, m_content;
  bool m_inside = true;
  double m_thick = 5, m_gap = 0;
  std::shared_ptr<rt::Shape> m_h, m_v;
  Extent m_hExt, m_vExt;
};

}  // namespace vela
