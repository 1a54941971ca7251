#pragma once
// Layouts of a Group: LayoutBase (children keep their own x and y) and the vertical and
// horizontal layouts, which set their children one after another with a gap between them,
// inside four paddings.
#include <memory>
#include <vector>

namespace app {

class UIComponent;

class LayoutBase {
public:
  virtual ~LayoutBase() = default;
  // The size the elements need.
  virtual void measure(const std::vector<UIComponent*>& elements, double& w, double& h) const;
  // Sizes and places the elements in an area of w by h.
  virtual void updateDisplayList(const std::vector<UIComponent*>& elements, double w, double h) const;
  virtual std::shared_ptr<LayoutBase> clone() const { return std::make_shared<LayoutBase>(*this); }
};

enum class HorizontalAlign { Left, Center, Right, Justify };
enum class VerticalAlign { Top, Middle, Bottom, Justify };

// Shared by the vertical and the horizontal layout.
class LinearLayout : public LayoutBase {
public:
  double gap = 6;
  double paddingLeft = 0, paddingRight = 0, paddingTop = 0, paddingBottom = 0;
};

class VerticalLayout : public LinearLayout {
public:
  HorizontalAlign horizontalAlign = HorizontalAlign::Left;
  void measure(const std::vector<UIComponent*>& elements, double& w, double& h) const override;
  void updateDisplayList(const std::vector<UIComponent*>& elements, double w, double h) const override;
  std::shared_ptr<LayoutBase> clone() const override { return std::make_shared<VerticalLayout>(*this); }
};

class HorizontalLayout : public LinearLayout {
public:
  VerticalAlign verticalAlign = VerticalAlign::Top;
  void measure(const std::vector<UIComponent*>& elements, double& w, double& h) const override;
  void updateDisplayList(const std::vector<UIComponent*>& elements, double w, double h) const override;
  std::shared_ptr<LayoutBase> clone() const override { return std::make_shared<HorizontalLayout>(*this); }
};

using LayoutPtr = std::shared_ptr<LayoutBase>;

}  // namespace app
