#pragma once
// The application's fonts: font files shipped with the application are registered here
// (fontconfig application fonts) and the text layout sees them; the device's own fonts are
// enumerated on request and used by the layout only when allowed.
#include <fontconfig/fontconfig.h>

#include <set>
#include <string>
#include <unordered_map>
#include <vector>

typedef struct _PangoFontMap PangoFontMap;

namespace rt {

enum class FontStyle { Regular, Bold, Italic, BoldItalic };
// Embedded: registered by the application, for plain text fields; EmbeddedCFF: registered
// by the application for the rich-text layout; Device: installed on the device.
enum class FontType { Embedded, EmbeddedCFF, Device };

const char* toString(FontStyle s);  // "regular", "bold", "italic", "boldItalic"
const char* toString(FontType t);   // "embedded", "embeddedCFF", "device"

struct FontInfo {
  std::string fontName;   // family name
  FontStyle fontStyle = FontStyle::Regular;
  FontType fontType = FontType::Device;
  std::string file;       // the font file
  bool operator==(const FontInfo& o) const {
    return fontName == o.fontName && fontStyle == o.fontStyle && fontType == o.fontType && file == o.file;
  }
};

class FontRegistry {
public:
  // The process-wide registry (loop thread only).
  static FontRegistry& instance();

  FontRegistry();
  ~FontRegistry();
  FontRegistry(const FontRegistry&) = delete;
  FontRegistry& operator=(const FontRegistry&) = delete;

  // Registers every face of a font file (a collection gives several). Returns false, and
  // registers nothing, when the file is missing or holds no usable face. Registering the
  // same file twice keeps one registration (the first kind).
  bool registerFont(const std::string& path, FontType type = FontType::EmbeddedCFF);
  // Registered faces in registration order, then (with device fonts) the device's faces
  // sorted by family and style, leaving out files that were registered.
  std::vector<FontInfo> enumerateFonts(bool enumerateDeviceFonts = false) const;
  // True when a registered (or, with device fonts on, installed) face has this family.
  bool hasFamily(const std::string& family) const;

  // Fallback faces serve only characters that no other face has (colour emoji): they are
  // not listed by enumerateFonts nor found by hasFamily, and the layout always sees them.
  // The device's colour emoji face is one from the start. Returns false for a missing
  // file or one without a usable face.
  bool addFallbackFont(const std::string& path);
  const std::vector<std::string>& fallbackFonts() const { return m_fallbacks; }
  // The device's colour emoji face (empty when it has none).
  std::string deviceColorEmojiFont() const;
  // The file of the device's installed face that best matches a fontconfig name ("sans-serif",
  // "emoji") at a weight (FC_WEIGHT_*; negative for any); with colourOnly, only a face with
  // colour glyphs counts. Empty when nothing matches.
  std::string deviceFontFile(const char* name, int weight = -1, bool colourOnly = false) const;

  // The default faces: the device's default sans-serif faces (regular and bold), which draw
  // text whose family has no face, as a browser's default font does. The layout always sees
  // them; they are not listed by enumerateFonts nor found by hasFamily.
  const std::vector<std::string>& defaultFaces() const { return m_defaults; }
  // The family the text layout asks fontconfig for: the family itself when the layout has a
  // face of it (fontconfig's comparison: case and blanks ignored) or it is a generic name
  // ("sans-serif", "serif", "monospace"); otherwise "sans-serif", the default faces, with a
  // trace the first time the family is missing. Characters the family lacks come from the
  // faces fontconfig prefers for their language (Hangul from the Korean face).
  std::string resolveFamily(const std::string& family);

  // Whether the text layout may use the device's installed fonts besides the registered
  // ones (off by default, so that layout depends only on the shipped faces).
  bool useDeviceFonts() const { return m_useDeviceFonts; }
  void setUseDeviceFonts(bool on);

  // The font map the text layout draws from; it changes generation whenever fonts change.
  // Its fontconfig configuration is made again on the first use after a change, so that the
  // fonts registered at start-up cost one configuration.
  PangoFontMap* fontMap();
  unsigned generation() const { return m_generation; }

private:
  void changed();
  FcConfig* config();
  void rebuildConfig();
  FcConfig* m_config = nullptr;         // what the layout sees
  bool m_configStale = true;
  mutable FcConfig* m_deviceConfig = nullptr;  // the device's fonts, loaded once on first use
  FcConfig* deviceConfig() const;
  PangoFontMap* m_fontMap = nullptr;
  std::vector<FontInfo> m_registered;
  std::vector<std::pair<std::string, FontType>> m_files;
  std::vector<std::string> m_fallbacks;
  std::vector<std::string> m_defaults;
  std::unordered_map<std::string, bool> m_hasFace;  // per generation
  unsigned m_hasFaceGeneration = 0;
  std::set<std::string> m_warned;                  // missing families already traced
  bool m_useDeviceFonts = false;
  unsigned m_generation = 1;
};

}  // namespace rt
