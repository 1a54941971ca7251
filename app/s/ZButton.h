#pragma once
// ZButton: a button of the shell's screens; geometry and "fontSize" at the device scale.
// Skin parts "labelDisplay" and "iconDisplay", both optional.
#include "app/components/Button.h"
#include "app/s/ZScaled.h"

namespace app {

class ZButton : public ZFontScaled<Button> {};

using ZButtonPtr = std::shared_ptr<ZButton>;

}  // namespace app
