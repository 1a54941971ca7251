/*
 * Finds a font file for each face in a fixed table and hands its path to the font registry. For
 * each face, registerAll tries the candidate files in the application's folder before it turns to
 * the system's, and the first path that exists wins. A face without a file does not stop the rest.
 */
#include "app/VelaFont.h"

#include "rt/core/Trace.h"
#include "rt/files/FileSystem.h"
#include "rt/fonts/FontRegistry.h"

namespace app {

const std::vector<VelaFontFace>& VelaFont::getFontClasses() {
  // Built once, on the first call, and kept until the program ends, so the returned reference
  // stays valid.
  static const std::vector<VelaFontFace> faces = {
      {"NotoSansKR", "Noto Sans KR Regular", {"NotoSansKR-Regular.otf", "opentype/noto/NotoSansCJK-Regular.ttc"}},
      {"NotoSansKRBold", "Noto Sans KR Bold", {"NotoSansKR-Bold.otf", "opentype/noto/NotoSansCJK-Bold.ttc"}},
      {"Roboto", "Roboto Regular", {"Roboto-Regular.ttf", "truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf"}},
      {"Roboto_Bold", "Roboto Black", {"Roboto-Black.ttf", "truetype/roboto/unhinted/RobotoTTF/Roboto-Black.ttf"}},
      {"Roboto_Italic", "Roboto Italic", {"Roboto-Italic.ttf", "truetype/roboto/unhinted/RobotoTTF/Roboto-Italic.ttf"}},
      {"Roboto_Bold_Italic", "Roboto Black Italic",
       {"Roboto-BlackItalic.ttf", "truetype/roboto/unhinted/RobotoTTF/Roboto-BlackItalic.ttf"}},
      {"ComicNeue_Angular", "Comic Neue Angular Regular", {"ComicNeueAngular-Regular.ttf"}},
      {"MonospaceTypewriter", "Monospace Typewriter", {"MonospaceTypewriter.ttf"}},
      {"Oranienbaum", "Oranienbaum", {"Oranienbaum-Regular.ttf"}},
      {"NotoSansJP", "Noto Sans JP Regular", {"NotoSansJP-Regular.otf", "opentype/noto/NotoSansCJK-Regular.ttc"}},
      {"NotoSansSC", "Noto Sans SC Regular", {"NotoSansSC-Regular.otf", "opentype/noto/NotoSansCJK-Regular.ttc"}},
      {"NotoSansTC", "Noto Sans TC Regular", {"NotoSansTC-Regular.otf", "opentype/noto/NotoSansCJK-Regular.ttc"}},
  };
  return faces;
}

int VelaFont::registerAll() {
  const std::string folders[] = {rt::FileSystem::applicationDirectory() + "/fonts", "/usr/share/fonts"};
  int n = 0;
  for (const auto& f : getFontClasses()) {
    bool done = false;
    for (const auto& folder : folders) {
      for (const auto& file : f.files) {
        std::string path = folder + "/" + file;
        if (!rt::FileSystem::exists(path)) continue;
        rt::FontRegistry::instance().registerFont(path, rt::FontType::EmbeddedCFF);
        done = true;
        break;
      }
      // The break above ends just the file loop; without this one the system folder could register
      // a second file for the same face.
      if (done) break;
    }
    // Faces are counted, not files: if the system's NotoSansCJK-Regular.ttc is the one file
    // present, the KR, JP, SC and TC regular faces each find it and n becomes 4.
    if (done) ++n;
    else rt::trace("fonts: the face \"", f.face, "\" is not available");
  }
  return n;
}

}  // namespace app
