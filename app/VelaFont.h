#pragma once
// VelaFont: the twelve font faces the application registers for the page engine, in order.
// Each face is looked for in the application directory's "fonts" folder, then among the
// system's font folders; a face that is not found is traced and left out.
#include <string>
#include <vector>

namespace app {

struct VelaFontFace {
  std::string member;               // "NotoSansKR"
  std::string face;                 // "Noto Sans KR Regular"
  std::vector<std::string> files;   // candidate files, relative to a font folder
};

class VelaFont {
public:
  static const std::vector<VelaFontFace>& getFontClasses();
  // Registers every face found; returns how many were registered.
  static int registerAll();
};

}  // namespace app
