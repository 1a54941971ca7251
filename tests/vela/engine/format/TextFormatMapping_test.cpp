/*
 * Parses style strings and checks the two runtime text formats converted from them, one for
 * laid-out text and one for text fields. The style is parsed first, its format object is taken,
 * and the converter turns that into optional fields. The tests also pin down which fields stay
 * unset when the style is silent and which get a default instead. Both rely on a known font list
 * and default family put in place before each test.
 */
#include "vela/engine/format/TextFormatMapping.h"

#include <gtest/gtest.h>

#include "vela/engine/VLConfig.h"
#include "vela/engine/VLFont.h"
#include "vela/engine/VLStyle.h"

using namespace vela;

namespace {

class TextFormatMapping : public ::testing::Test {
protected:
  void SetUp() override {
    // The style strings below name no font family, so the expected "Roboto" can only come from the
    // default format set here. The source lists the regular, bold, italic and bold italic faces.
    VLFont::setFontSource([](bool) {
      using S = rt::FontStyle;
      using T = rt::FontType;
      return std::vector<rt::FontInfo>{{"Roboto", S::Regular, T::EmbeddedCFF, ""}, {"Roboto", S::Bold, T::EmbeddedCFF, ""},
                                       {"Roboto", S::Italic, T::EmbeddedCFF, ""}, {"Roboto", S::BoldItalic, T::EmbeddedCFF, ""}};
    });
    saved = VLConfig::defaultFormat()->fontFamily;
    VLConfig::defaultFormat()->fontFamily = "Roboto";
  }
  // The font source and the default format are static state that outlives the fixture, so both are
  // put back; otherwise later tests in the same process would still see this setup. The saved
  // family is optional, so an unset default is restored as unset.
  void TearDown() override {
    VLConfig::defaultFormat()->fontFamily = saved;
    VLFont::setFontSource(nullptr);
  }
  std::optional<std::string> saved;
};

TEST_F(TextFormatMapping, ParsedStyleToLayoutFormat) {
  auto s = VLStyle::parseString(
      "color:#FF0000;font-size:20px;opacity:0.5;font-weight:bold;font-style:italic;text-align:center;"
      "line-height:150%;text-decoration:underline;vertical-align:bottom;baseline-shift:subscript;"
      "text-background-color:#00FF00;writing-mode:tb-rl;direction:rtl;text-indent:12px;margin-left:4px;"
      "margin-top:3");
  rt::TextFormat t = toTextLayoutFormat(*s->getFormat(true));
  EXPECT_EQ(t.color, 0xFF0000u);
  EXPECT_EQ(t.fontSize, 20);
  EXPECT_EQ(t.textAlpha, 0.5);
  EXPECT_EQ(t.fontFamily, "Roboto");
  EXPECT_EQ(t.fontWeight, rt::FontWeight::Bold);
  EXPECT_EQ(t.fontStyle, rt::FontPosture::Italic);
  EXPECT_EQ(t.textAlign, rt::TextAlign::Center);
  ASSERT_TRUE(t.lineHeight);
  // The flag tells a percentage from pixels: 150% is {150, true}, while 20px below is {20, false}.
  EXPECT_EQ(*t.lineHeight, (rt::LineHeight{150, true}));
  EXPECT_EQ(t.textDecoration, rt::TextDecoration::Underline);
  EXPECT_EQ(t.verticalAlign, rt::VerticalAlign::Bottom);
  EXPECT_EQ(t.baselineShift, rt::BaselineShift::subscript());
  EXPECT_EQ(t.backgroundColor, 0x00FF00u);
  // The style's opacity of 0.5 goes to the text alone; the background stays fully opaque.
  EXPECT_EQ(t.backgroundAlpha, 1);
  EXPECT_EQ(t.blockProgression, rt::BlockProgression::RL);
  EXPECT_EQ(t.direction, rt::Direction::RTL);
  EXPECT_EQ(t.textIndent, 12);
  EXPECT_EQ(t.marginLeft, 4);
  EXPECT_EQ(t.marginTop, 3);
  EXPECT_EQ(t.marginRight, 0);

  // What a style leaves out stays unset, so the layout's inherited value applies.
  rt::TextFormat plain = toTextLayoutFormat(*VLStyle::parseString("line-height:20px;text-decoration:line-through")->getFormat());
  EXPECT_FALSE(plain.color);
  EXPECT_FALSE(plain.fontSize);
  EXPECT_FALSE(plain.backgroundColor);
  EXPECT_FALSE(plain.marginLeft);
  EXPECT_FALSE(plain.textDecoration);
  // Line-through has a flag of its own, so textDecoration stays unset above.
  EXPECT_EQ(plain.lineThrough, true);
  EXPECT_EQ(*plain.lineHeight, (rt::LineHeight{20, false}));
  // Unlike the colour and size, these fields are filled with defaults although the style names
  // none of them.
  EXPECT_EQ(plain.textAlign, rt::TextAlign::Left);
  EXPECT_EQ(plain.verticalAlign, rt::VerticalAlign::Top);
  EXPECT_EQ(plain.blockProgression, rt::BlockProgression::TB);
  EXPECT_EQ(plain.fontWeight, rt::FontWeight::Normal);
  // A percentage indent is dropped, where 12px above gives 12.
  EXPECT_EQ(toTextLayoutFormat(*VLStyle::parseString("text-indent:5%")->getFormat()).textIndent, std::nullopt);
}

TEST_F(TextFormatMapping, ParsedStyleToFieldFormat) {
  struct Case { const char* style; rt::TextFieldAlign align; };
  // The last case is no known alignment and falls back to left.
  const Case cases[] = {{"text-align:right", rt::TextFieldAlign::Right}, {"text-align:center", rt::TextFieldAlign::Center},
                        {"text-align:justify", rt::TextFieldAlign::Justify}, {"text-align:middle", rt::TextFieldAlign::Left}};
  for (const Case& c : cases)
    EXPECT_EQ(toTextFieldFormat(VLStyle::parseString(c.style)->getTextFormat()).align, c.align) << c.style;

  auto s = VLStyle::parseString("font-size:20;line-height:150%;font-weight:bold;font-style:italic;"
                                "text-decoration:underline;color:#123456;text-indent:6px");
  rt::TextFieldFormat t = toTextFieldFormat(s->getTextFormat());
  EXPECT_EQ(t.font, "Roboto");
  EXPECT_EQ(t.size, 20);
  // Leading is the space beyond the font size: 150% of 20 is 30, less 20 leaves 10.
  EXPECT_EQ(t.leading, 10);
  EXPECT_EQ(t.bold, true);
  EXPECT_EQ(t.italic, true);
  EXPECT_EQ(t.underline, true);
  EXPECT_EQ(t.color, 0x123456u);
  EXPECT_EQ(t.indent, 6);
  rt::TextFieldFormat d = toTextFieldFormat(VLStyle::parseString("")->getTextFormat());
  EXPECT_FALSE(d.size);  // the field's own 12
  EXPECT_FALSE(d.bold);
  EXPECT_EQ(d.underline, false);
}

}  // namespace
