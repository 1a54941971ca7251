#pragma once
// ZLabel: a label of the shell's screens; its geometry and its "fontSize" are declared for
// the 768-unit screen and shown at the device scale (the font size rounded).
#include "app/components/Label.h"
#include "app/s/ZScaled.h"

namespace app {

class ZLabel : public ZFontScaled<Label> {};

using ZLabelPtr = std::shared_ptr<ZLabel>;

}  // namespace app
