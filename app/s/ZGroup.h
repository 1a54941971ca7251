#pragma once
// ZGroup: a layout group of the shell's screens, placed and sized in units of the 768-unit
// screen. A vertical or horizontal layout given to it has its gap and paddings scaled; the
// layout given is kept as declared, so giving the same layout twice, or to two groups,
// scales it once for each group.
#include "app/components/Group.h"
#include "app/s/ZScaled.h"

namespace app {

class ZGroup : public ZScaled<Group> {
public:
  void setLayout(LayoutPtr layout) override;
  // The layout as given (the group lays out with a scaled copy).
  const LayoutPtr& declaredLayout() const { return m_declaredLayout; }

private:
  LayoutPtr m_declaredLayout;
};

using ZGroupPtr = std::shared_ptr<ZGroup>;

}  // namespace app
