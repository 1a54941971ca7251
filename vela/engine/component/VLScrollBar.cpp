/*
 * Draws scroll thumbs from the sizes of a view and its content. initMe stores the shared
 * rectangles and attaches a shape for each wanted axis; setPosition then turns the content
 * position into an extent and strokes it as one thick line. Before initMe, setPosition draws
 * nothing.
 */
#include "vela/engine/component/VLScrollBar.h"

#include <algorithm>

#include "vela/engine/VLConfig.h"

namespace vela {

void VLScrollBar::initMe(std::shared_ptr<const rt::Rectangle> view, std::shared_ptr<const rt::Rectangle> content,
                         bool horizontal, bool vertical, bool inside, double thickness, double gap) {
  m_view = std::move(view);
  m_content = std::move(content);
  m_inside = inside;
  m_thick = thickness < 0 ? VLConfig::SBAR_THICK : thickness;
  m_gap = gap;
  // Being a child of the bar marks an axis as in use, which setPosition tests. An unwanted shape
  // is detached but kept for reuse.
  auto keep = [this](std::shared_ptr<rt::Shape>& s, bool want) {
    if (want) {
      if (!s) s = rt::make<rt::Shape>();
      if (s->parent() != this) addChild(s);
    } else if (s) {
      s->graphics().clear();
      s->removeFromParent();
    }
  };
  keep(m_h, horizontal);
  keep(m_v, vertical);
}

void VLScrollBar::clear() {
  for (auto* s : {&m_h, &m_v})
    if (*s) {
      (*s)->graphics().clear();
      (*s)->removeFromParent();
    }
}

// Scales the visible part of the content to the view's length. View 100, content 400 and position
// -100 show 100 to 200, so the thumb runs from 25 to 50.
VLScrollBar::Extent VLScrollBar::extent(double contentPos, double view, double content, double thick) {
  Extent e;
  if (content <= 0) return e;
  // Clamping shortens the thumb when content is pulled past an end: position 50 in that case
  // leaves 0 to 12.5.
  e.start = std::clamp(-contentPos, 0.0, content);
  e.end = std::clamp(-contentPos + view, 0.0, content);
  e.start *= view / content;
  e.end *= view / content;
  const double least = 1.5 * thick;
  // Grows a short thumb forward, then shifts it back if it passes the view's end. At thickness 5,
  // 97.5 to 100 becomes 92.5 to 100.
  if (e.end - e.start < least) {
    e.end = e.start + least;
    if (e.end > view) {
      e.end = view;
      e.start = e.end - least;
    }
  }
  return e;
}

void VLScrollBar::drawThumb(rt::Shape& s, bool vertical, double centre, Extent e, std::uint32_t color) {
  auto& g = s.graphics();
  g.clear();
  g.lineStyle(m_thick, color, 1, true, rt::LineScaleMode::None, rt::CapsStyle::Round);
  rt::GradientSpec grad;
  grad.type = rt::GradientType::Linear;
  const auto& alphas = VLConfig::SBAR_ALPHAS;
  for (std::size_t i = 0; i < alphas.size(); ++i) {
    grad.colors.push_back(color);
    grad.alphas.push_back(alphas[i]);
    grad.ratios.push_back(i < VLConfig::SBAR_RATIOS.size() ? VLConfig::SBAR_RATIOS[i] : 255);
  }
  // Across the thickness: left to right on the vertical thumb, top to bottom on the horizontal one.
  if (vertical) grad.matrix.createGradientBox(m_thick, m_thick, 0, centre - m_thick / 2, 0);
  else grad.matrix.createGradientBox(m_thick, m_thick, 3.14159265358979323846 / 2, 0, centre - m_thick / 2);
  g.lineGradientStyle(grad);
  // The round caps add half a thickness at each end, so an extent of 25 to 50 at thickness 5 is
  // stroked from 27.5 to 47.5.
  const double a = e.start + m_thick / 2, b = e.end - m_thick / 2;
  if (vertical) {
    g.moveTo(centre, a);
    g.lineTo(centre, b);
  } else {
    g.moveTo(a, centre);
    g.lineTo(b, centre);
  }
}

void VLScrollBar::setPosition(double contentX, double contentY, std::int64_t color) {
  if (!m_view || !m_content) return;
  const std::uint32_t c = static_cast<std::uint32_t>(color < 0 ? VLConfig::SBAR_COLOR : color) & 0xFFFFFF;
  if (m_h && m_h->parent() == this) {
    m_hExt = extent(contentX, m_view->width, m_content->width, m_thick);
    // With height 200, thickness 5 and no gap, the centre is 197.5 inside or 202.5 outside. A
    // positive gap moves it outward in both cases.
    double cy = m_inside ? m_view->height - m_thick / 2 + m_gap : m_view->height + m_thick / 2 + m_gap;
    drawThumb(*m_h, false, cy, m_hExt, c);
  }
  if (m_v && m_v->parent() == this) {
    m_vExt = extent(contentY, m_view->height, m_content->height, m_thick);
    double cx = m_inside ? m_view->width - m_thick / 2 + m_gap : m_view->width + m_thick / 2 + m_gap;
    drawThumb(*m_v, true, cx, m_vExt, c);
  }
}

}  // namespace vela
