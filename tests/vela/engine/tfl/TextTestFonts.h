#pragma once
// The faces the text tests compose with: DejaVu Sans for Latin text and Noto Sans CJK for
// Korean, registered once as the engine's own fonts; Noto Sans CJK KR is the default font.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "rt/fonts/FontRegistry.h"
#include "vela/engine/VLConfig.h"
#include "vela/engine/VLFont.h"

namespace parlo::test {

inline void registerEngineTextFonts() {
  static const bool done = [] {
    auto& reg = rt::FontRegistry::instance();
    bool ok = reg.registerFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf") &&
              reg.registerFont("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf") &&
              reg.registerFont("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc") &&
              reg.registerFont("/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc");
    vela::VLFont::resetList();
    return ok;
  }();
  ASSERT_TRUE(done);
}

// Sets the engine's default font for the test's lifetime.
class DefaultFont {
public:
  explicit DefaultFont(const std::string& family) : m_saved(vela::VLConfig::defaultFormat()->fontFamily) {
    vela::VLConfig::defaultFormat()->fontFamily = family;
  }
  ~DefaultFont() { vela::VLConfig::defaultFormat()->fontFamily = m_saved; }

private:
  std::optional<std::string> m_saved;
};

}  // namespace parlo::test
