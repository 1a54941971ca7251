/*
 * Checks which font faces a registry lists and which families it knows, using installed font
 * files. Each test makes its own registry, so registrations in one do not show in another.
 * Registered files come first in the list, in the order they were added, and the device's fonts
 * follow only when asked for. Files that yield no face leave the registry empty.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "rt/core/Trace.h"
#include "rt/fonts/FontRegistry.h"
#include "tests/support/TestSupport.h"

using namespace rt;

namespace {
const std::string kDir = "/usr/share/fonts/truetype/dejavu/";

// Compares family, style and kind but not the file, so it finds a face wherever it stands in the
// list.
bool has(const std::vector<FontInfo>& list, const std::string& family, FontStyle style, FontType type) {
  return std::any_of(list.begin(), list.end(), [&](const FontInfo& f) {
    return f.fontName == family && f.fontStyle == style && f.fontType == type;
  });
}
}  // namespace

TEST(FontRegistry, RegistersFacesAndEnumeratesTheirStylesAndKinds) {
  FontRegistry reg;  // a registry of its own: nothing registered yet
  EXPECT_TRUE(reg.enumerateFonts().empty());
  EXPECT_FALSE(reg.hasFamily("DejaVu Serif"));
  // The order matters: the loop below matches list[i] with cases[i].
  struct Case { const char* file; FontStyle style; } cases[] = {
      {"DejaVuSerif.ttf", FontStyle::Regular}, {"DejaVuSerif-Bold.ttf", FontStyle::Bold},
      {"DejaVuSerif-Italic.ttf", FontStyle::Italic}, {"DejaVuSerif-BoldItalic.ttf", FontStyle::BoldItalic}};
  for (auto& c : cases) ASSERT_TRUE(reg.registerFont(kDir + c.file, FontType::EmbeddedCFF)) << c.file;
  ASSERT_TRUE(reg.registerFont("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", FontType::Embedded));
  // A second registration of a file changes nothing.
  EXPECT_TRUE(reg.registerFont(kDir + "DejaVuSerif.ttf"));

  auto list = reg.enumerateFonts();
  // Four single-face files plus at least five faces from the collection; the bound is a minimum
  // because the collection may hold more.
  ASSERT_GE(list.size(), 4u + 5u);
  for (size_t i = 0; i < 4; ++i) {  // registration order
    EXPECT_EQ(list[i].fontName, "DejaVu Serif");
    EXPECT_EQ(list[i].fontStyle, cases[i].style);
    // The first face keeps this kind although its file was registered a second time without one
    // being named.
    EXPECT_EQ(list[i].fontType, FontType::EmbeddedCFF);
    EXPECT_EQ(list[i].file, kDir + cases[i].file);
  }
  // A collection gives every face it holds.
  EXPECT_TRUE(has(list, "Noto Sans CJK KR", FontStyle::Regular, FontType::Embedded));
  EXPECT_TRUE(has(list, "Noto Sans CJK JP", FontStyle::Regular, FontType::Embedded));
  EXPECT_TRUE(reg.hasFamily("Noto Sans CJK SC"));
  EXPECT_STREQ(toString(FontStyle::BoldItalic), "boldItalic");
  EXPECT_STREQ(toString(FontType::EmbeddedCFF), "embeddedCFF");
}

TEST(FontRegistry, RefusesMissingAndBrokenFiles) {
  FontRegistry reg;
  TraceCapture trace;
  std::string dir = parlo::test::tempDir("fonts");
  std::string junk = dir + "/junk.ttf";
  FILE* f = std::fopen(junk.c_str(), "wb");
  std::fputs("not a font at all", f);
  std::fclose(f);
  EXPECT_FALSE(reg.registerFont(junk));
  EXPECT_FALSE(reg.registerFont(dir + "/missing.ttf"));
  EXPECT_FALSE(reg.registerFont(dir));  // a folder
  EXPECT_FALSE(reg.registerFont(""));
  EXPECT_TRUE(reg.enumerateFonts().empty());
  // The junk file opens but holds no face, so the reason is traced as well as returned as false.
  EXPECT_TRUE(trace.contains("no usable face"));
}

TEST(FontRegistry, DeviceFontsAreListedSeparatelyAndOnlyOnRequest) {
  FontRegistry reg;
  ASSERT_TRUE(reg.registerFont(kDir + "DejaVuSans.ttf"));
  auto mine = reg.enumerateFonts(false);
  ASSERT_EQ(mine.size(), 1u);
  auto all = reg.enumerateFonts(true);
  ASSERT_GT(all.size(), 1u);
  EXPECT_EQ(all[0], mine[0]);
  // The installed copy of a registered file is not listed again as a device font.
  for (size_t i = 1; i < all.size(); ++i) {
    EXPECT_EQ(all[i].fontType, FontType::Device);
    EXPECT_NE(all[i].file, kDir + "DejaVuSans.ttf");
  }
  // The bold face is in another file that was not registered, so it stays in the device list.
  // Duplicates are dropped by file, not by family.
  EXPECT_TRUE(has(all, "DejaVu Sans", FontStyle::Bold, FontType::Device));
  // Listing device fonts above did not make their families available; that takes the separate
  // setting switched on next.
  EXPECT_FALSE(reg.hasFamily("Roboto"));
  reg.setUseDeviceFonts(true);
  EXPECT_TRUE(reg.hasFamily("Roboto"));
}
