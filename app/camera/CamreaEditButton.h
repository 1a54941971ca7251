#pragma once
// CamreaEditButton: the look of the photo editor's icon buttons: the host button's icon alone,
// filling the button, at half opacity while pressed or hovered.
#include "app/components/Button.h"

namespace app {

class CamreaEditButton : public Skin {
public:
  static constexpr double ACTIVE_ALPHA = 0.5;
  static SkinFactory factory();

protected:
  void createChildren() override;
  void updateDisplayList(double w, double h) override;
};

}  // namespace app
