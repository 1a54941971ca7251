#pragma once
// Shared set-up of the text tests: the fixed faces (DejaVu Sans for Latin, Noto Sans CJK for
// Korean, Japanese and Chinese) registered once, and small builders of flows.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <hb.h>

#include <string>
#include <vector>

#include "rt/display/Stage.h"
#include "rt/fonts/FontRegistry.h"
#include "rt/text/CompositionArea.h"
#include "rt/text/TextFlow.h"
#include "rt/text/TextLine.h"
#include "rt/text/Utf8.h"
#include "tests/support/TestSupport.h"

namespace parlo::test {

inline const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const char* kNotoCjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

inline void registerTestFonts() {
  auto& reg = rt::FontRegistry::instance();
  for (const char* f : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf", "DejaVuSans-BoldOblique.ttf"})
    ASSERT_TRUE(reg.registerFont(std::string("/usr/share/fonts/truetype/dejavu/") + f));
  ASSERT_TRUE(reg.registerFont(kNotoCjk));
  ASSERT_TRUE(reg.registerFont("/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc"));
}

// Advance width of a text in one face at a pixel size, read from the font file with
// FreeType (no shaping, no kerning): an oracle independent of the layout.
inline double advanceOf(const char* file, const std::string& text, double px, int faceIndex = 0) {
  FT_Library lib;
  FT_Init_FreeType(&lib);
  FT_Face face;
  double w = 0;
  if (FT_New_Face(lib, file, faceIndex, &face) == 0) {
    for (char32_t c : rt::utf8::decode(text)) {
      FT_UInt g = FT_Get_Char_Index(face, c);
      if (FT_Load_Glyph(face, g, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) == 0)
        w += face->glyph->advance.x * px / face->units_per_EM;
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(lib);
  return w;
}

// Advance of each character of a run shaped alone by HarfBuzz in one face (kerning
// included), for checking line widths and breaks independently of the layout.
inline std::vector<double> shapedAdvances(const char* file, int faceIndex, const std::u32string& text, double px,
                                          const char* lang) {
  hb_blob_t* blob = hb_blob_create_from_file(file);
  hb_face_t* face = hb_face_create(blob, static_cast<unsigned>(faceIndex));
  hb_font_t* font = hb_font_create(face);
  unsigned upem = hb_face_get_upem(face);
  hb_font_set_scale(font, static_cast<int>(upem), static_cast<int>(upem));
  hb_buffer_t* buf = hb_buffer_create();
  hb_buffer_add_utf32(buf, reinterpret_cast<const uint32_t*>(text.data()), static_cast<int>(text.size()), 0, -1);
  hb_buffer_set_language(buf, hb_language_from_string(lang, -1));
  hb_buffer_guess_segment_properties(buf);
  hb_shape(font, buf, nullptr, 0);
  unsigned n = 0;
  hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
  hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
  std::vector<double> adv(text.size(), 0);
  for (unsigned i = 0; i < n; ++i) adv[info[i].cluster] += pos[i].x_advance * px / upem;
  hb_buffer_destroy(buf);
  hb_font_destroy(font);
  hb_face_destroy(face);
  hb_blob_destroy(blob);
  return adv;
}

inline rt::TextFormat fmt(double size, const std::string& family = "DejaVu Sans") {
  rt::TextFormat f;
  f.fontFamily = family;
  f.fontSize = size;
  return f;
}

inline std::shared_ptr<rt::SpanElement> span(const std::string& text, const rt::TextFormat* f = nullptr) {
  auto s = rt::makeElement<rt::SpanElement>(text);
  if (f) s->setFormat(*f);
  return s;
}

inline std::shared_ptr<rt::ParagraphElement> para(std::initializer_list<rt::FlowElementPtr> children) {
  auto p = rt::makeElement<rt::ParagraphElement>();
  for (auto& c : children) p->addChild(c);
  return p;
}

class TextTest : public RuntimeTest {
protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    registerTestFonts();
    container = rt::make<rt::DisplayObjectContainer>();
    rt().stage().addChild(container);
  }
  std::shared_ptr<rt::TextFlow> flowOf(std::initializer_list<rt::FlowElementPtr> paragraphs, double w, double h,
                                      const rt::TextFormat& f) {
    auto flow = rt::makeElement<rt::TextFlow>();
    for (auto& p : paragraphs) flow->addChild(p);
    flow->setFormat(f);
    flow->setArea(std::make_shared<rt::CompositionArea>(container, w, h));
    return flow;
  }
  std::shared_ptr<rt::DisplayObjectContainer> container;
};

}  // namespace parlo::test
