/*
 * Works out how much room a list of elements needs, then gives each one its size, for freely
 * placed elements, a column and a row. measure counts a percent-sized element as zero along that
 * axis, because its share exists only once the area is known; updateDisplayList later divides the
 * real area. Nothing is kept between the two passes, so both must count gaps and paddings alike.
 */
#include "app/components/LayoutBase.h"

#include <algorithm>

#include "app/components/UIComponent.h"

namespace app {

void LayoutBase::measure(const std::vector<UIComponent*>& elements, double& w, double& h) const {
  w = h = 0;
  for (auto* e : elements) {
    // The farthest right edge counts: x 20 with width 100 needs 120, while a percent-wide element
    // at x 20 asks only for its offset, 20.
    w = std::max(w, e->x() + (e->percentWidth() ? 0 : e->preferredWidth()));
    h = std::max(h, e->y() + (e->percentHeight() ? 0 : e->preferredHeight()));
  }
}

void LayoutBase::updateDisplayList(const std::vector<UIComponent*>& elements, double w, double h) const {
  for (auto* e : elements) {
    // The percent applies to the room right of x, not to the whole area: 50 percent at x 100 in a
    // width of 300 gives 100.
    double ew = e->percentWidth() ? std::max(0.0, w - e->x()) * *e->percentWidth() / 100 : e->preferredWidth();
    double eh = e->percentHeight() ? std::max(0.0, h - e->y()) * *e->percentHeight() / 100 : e->preferredHeight();
    e->setLayoutSize(ew, eh);
  }
}

void VerticalLayout::measure(const std::vector<UIComponent*>& elements, double& w, double& h) const {
  double maxW = 0, sum = 0;
  for (auto* e : elements) {
    maxW = std::max(maxW, e->percentWidth() ? 0 : e->preferredWidth());
    sum += e->percentHeight() ? 0 : e->preferredHeight();
  }
  w = paddingLeft + maxW + paddingRight;
  // The test for an empty list matters because size() is unsigned: 0 - 1 would wrap to a huge
  // count of gaps.
  h = paddingTop + sum + gap * (elements.empty() ? 0 : double(elements.size() - 1)) + paddingBottom;
}

void VerticalLayout::updateDisplayList(const std::vector<UIComponent*>& elements, double w, double h) const {
  const double innerW = std::max(0.0, w - paddingLeft - paddingRight);
  double fixed = 0, percent = 0;
  for (auto* e : elements) {
    if (e->percentHeight()) percent += *e->percentHeight();
    else fixed += e->preferredHeight();
  }
  const double gaps = gap * (elements.empty() ? 0 : double(elements.size() - 1));
  const double spare = std::max(0.0, h - paddingTop - paddingBottom - gaps - fixed);
  double y = paddingTop;
  for (auto* e : elements) {
    // Justify wins over both the percent and the element's own width.
    double ew = horizontalAlign == HorizontalAlign::Justify ? innerW
                : e->percentWidth()                          ? innerW * *e->percentWidth() / 100
                                                             : e->preferredWidth();
    // Percents adding up to less than 100 leave room unused, larger sums are scaled to fit: with
    // 200 spare, 50 and 25 give 100 and 50, while 100 and 100 give 100 each.
    double eh = e->percentHeight() ? spare * *e->percentHeight() / std::max(100.0, percent) : e->preferredHeight();
    double ex = paddingLeft;
    if (horizontalAlign == HorizontalAlign::Center) ex += (innerW - ew) / 2;
    else if (horizontalAlign == HorizontalAlign::Right) ex += innerW - ew;
    e->setLayoutSize(ew, eh);
    e->setX(ex);
    e->setY(y);
    y += eh + gap;
  }
}

void HorizontalLayout::measure(const std::vector<UIComponent*>& elements, double& w, double& h) const {
  double maxH = 0, sum = 0;
  for (auto* e : elements) {
    maxH = std::max(maxH, e->percentHeight() ? 0 : e->preferredHeight());
    sum += e->percentWidth() ? 0 : e->preferredWidth();
  }
  w = paddingLeft + sum + gap * (elements.empty() ? 0 : double(elements.size() - 1)) + paddingRight;
  h = paddingTop + maxH + paddingBottom;
}

void HorizontalLayout::updateDisplayList(const std::vector<UIComponent*>& elements, double w, double h) const {
  const double innerH = std::max(0.0, h - paddingTop - paddingBottom);
  double fixed = 0, percent = 0;
  for (auto* e : elements) {
    if (e->percentWidth()) percent += *e->percentWidth();
    else fixed += e->preferredWidth();
  }
  const double gaps = gap * (elements.empty() ? 0 : double(elements.size() - 1));
  const double spare = std::max(0.0, w - paddingLeft - paddingRight - gaps - fixed);
  double x = paddingLeft;
  for (auto* e : elements) {
    // Same sharing as in the column, along the width: percents of 150 and 50 split a spare of 400
    // into 300 and 100.
    double ew = e->percentWidth() ? spare * *e->percentWidth() / std::max(100.0, percent) : e->preferredWidth();
    double eh = verticalAlign == VerticalAlign::Justify ? innerH
                : e->percentHeight()                     ? innerH * *e->percentHeight() / 100
                                                         : e->preferredHeight();
    double ey = paddingTop;
    if (verticalAlign == VerticalAlign::Middle) ey += (innerH - eh) / 2;
    else if (verticalAlign == VerticalAlign::Bottom) ey += innerH - eh;
    e->setLayoutSize(ew, eh);
    e->setX(x);
    e->setY(ey);
    x += ew + gap;
  }
}

}  // namespace app
