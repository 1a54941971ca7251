#pragma once
// VLActivityArt: the drawn artwork of the activity controls, made by name as the package's
// symbols are: the choice icons (ICON_CHECK, ICON_CORRECT, ICON_WRONG), the badge icon sets
// (MC_1, MC_A, MC_NUM with the parts "icon_off_N" and "icon_on_N", and the check looks
// MC_CHECK_R, MC_CHECK_G, MC_CHECK_B), the activity buttons (BTN_* with the children "btn_off"
// and "btn_on") and the result popups (RESULT_POPUP_01 to 03). Each call makes a new drawing
// at its natural size. A name can be replaced or withdrawn (another package, or a test that
// needs a symbol to be missing).
#include <functional>
#include <memory>
#include <string>

#include "rt/display/Sprite.h"

namespace vela {

class VLActivityArt {
public:
  using Maker = std::function<std::shared_ptr<rt::Sprite>()>;
  // Numbered parts of the number sets (MC_1, MC_NUM) and of the letter set (MC_A).
  static constexpr int NUMBER_PARTS = 20;
  static constexpr int LETTER_PARTS = 26;

  // A new drawing of the named symbol; none when the package has no such symbol.
  static std::shared_ptr<rt::Sprite> make(const std::string& name);
  static bool has(const std::string& name);
  // Replaces a symbol's drawing; an empty maker withdraws the symbol.
  static void setMaker(const std::string& name, Maker maker);
  // Back to the package's own drawings.
  static void restoreDefaults();
};

}  // namespace vela
