#pragma once
// VLFont: the fonts text may use. The list is built once per run from the platform's fonts
// (the application's embedded fonts, and the device's when VLConfig::useDeviceFonts): one
// entry per family with the faces seen, keeping only families that have a regular face.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rt/fonts/FontRegistry.h"

namespace vela {

class VLFont;
using VLFontPtr = std::shared_ptr<VLFont>;

class VLFont {
public:
  explicit VLFont(const rt::FontInfo& font);

  const std::string& value() const { return m_label; }
  const std::string& label() const { return m_label; }
  rt::FontType type() const { return m_type; }
  bool regular() const { return m_regular; }
  bool bold() const { return m_bold; }
  bool italic() const { return m_italic; }
  bool boldItalic() const { return m_boldItalic; }
  // Embedded for the rich-text layout.
  bool isEmbeddedForLayout() const { return m_type == rt::FontType::EmbeddedCFF; }

  // The entry of that family, else of its alias in VLConfig::fontMap, else null.
  static VLFontPtr find(const std::string& name);
  static const std::vector<VLFontPtr>& getList();

  // Where the fonts come from (default: the runtime's font registry). Setting a source, or
  // resetList(), drops the list so that the next read builds it again.
  using FontSource = std::function<std::vector<rt::FontInfo>(bool withDeviceFonts)>;
  static void setFontSource(FontSource source);
  static void resetList();

  rt::FontInfo m_font;
  std::string m_label;
  rt::FontType m_type;
  bool m_regular = false, m_bold = false, m_italic = false, m_boldItalic = false;

private:
  void setFace(rt::FontStyle s);
};

}  // namespace vela
