#pragma once
// SizeCtrlPoint: a corner handle of the photo editor's crop box: a size x size square, white
// at half opacity with a black outline at half opacity.
#include "app/components/UIComponent.h"

namespace app {

class SizeCtrlPoint : public UIComponent {
public:
  void setSize(int size);
  int size() const { return _size; }

private:
  int _size = 0;
};

using SizeCtrlPointPtr = std::shared_ptr<SizeCtrlPoint>;

}  // namespace app
