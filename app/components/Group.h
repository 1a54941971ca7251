#pragma once
// Group: a component that holds components and sets them out by its layout (LayoutBase when
// none is given: each keeps its own x and y). Components that are hidden or left out of the
// layout take no room. An optional fill covers the group's own area.
#include <optional>
#include <vector>

#include "app/components/LayoutBase.h"
#include "app/components/UIComponent.h"

namespace app {

class Group : public UIComponent {
public:
  const LayoutPtr& layout() const { return m_layout; }
  virtual void setLayout(LayoutPtr layout) { m_layout = std::move(layout); }
  // A fill of the group's area (none by default).
  void setBackground(std::uint32_t color, double alpha = 1) { m_fill = color; m_fillAlpha = alpha; }
  void clearBackground() { m_fill.reset(); }
  // The components the layout sets out, in child order.
  std::vector<UIComponent*> layoutElements() const;

protected:
  void measure(double& w, double& h) override;
  void updateDisplayList(double w, double h) override;

private:
  LayoutPtr m_layout;
  std::optional<std::uint32_t> m_fill;
  double m_fillAlpha = 1;
};

using GroupPtr = std::shared_ptr<Group>;

}  // namespace app
