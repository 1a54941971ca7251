#include "vela/engine/VLStyle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rt/core/Trace.h"
#include "vela/engine/VLConfig.h"
#include "vela/engine/VLFont.h"

using namespace vela;

namespace {

// Reads the style's own table and not getStyle, so neither the parent nor the handling of
// "inherit" can colour the result. A name that is absent gives nullopt, while "width:" gives an
// empty string.
std::optional<std::string> own(const VLStylePtr& s, const std::string& name) {
  for (auto& [k, v] : s->table())
    if (k == name) return v;
  return std::nullopt;
}

TEST(VLStyleParse, Declarations) {
  // A vendor prefix is dropped from the name, so "transform" and "-webkit-transform" fill one
  // entry and the later one wins: rotate(10deg) replaces the 5deg before it. A border shorthand is
  // spread over width, style and color only when it splits into exactly three tokens, which is why
  // "none" sets no border-style. A note between comment marks is cut out, but one with a backslash
  // in it stays in the value.
  struct { const char* text; const char* name; std::optional<std::string> value; } cases[] = {
      {"color : red ;", "color", "red"},
      {" color:red", "color", std::nullopt},                     // the blank stays in the name
      {" color:red", " color", "red"},
      {"background:url(http://a/b.png)", "background", "url(http://a/b.png)"},
      {";;a;width:10px;;", "width", "10px"},
      {"border:1px solid #FF0000", "border-width", "1px"},
      {"border:1px solid #FF0000", "border-color", "#FF0000"},
      {"border:1px solid #FF0000", "border", std::nullopt},
      {"border-left:solid 2px red", "border-left-width", "solid"},  // by position
      {"border:1px  solid red", "border-width", std::nullopt},       // two blanks: four tokens
      {"border:none", "border-style", std::nullopt},
      {"transform:rotate( 5deg);-webkit-transform:rotate(10deg)", "transform", "rotate(10deg)"},
      {"-ms-transform:scale(2)", "transform", "scale(2)"},
      {"-webkit-perspective:100", "perspective", "100"},
      {"transform:f (a )  x", "transform", "f (a) x"},
      {"transform:f( a )", "transform", "f( a )"},
      {"color:/* note */red", "color", "red"},
      {"color:/* a\\b */red", "color", "/* a\\b */red"},
      {"color:red;\n\tfont-size:12px", "font-size", "12px"},
      {"width:", "width", ""},
  };
  for (auto& c : cases) EXPECT_EQ(own(VLStyle::parseString(c.text), c.name), c.value) << c.text << " / " << c.name;
}

TEST(VLStyleParse, ToStringReadsBack) {
  auto s = VLStyle::parseString("color:red;width:10px;border:1px solid blue");
  // The tables are compared and not the texts, so the border has to come back as the separate
  // entries it was spread into.
  auto back = VLStyle::parseString(s->toString());
  EXPECT_EQ(back->table(), s->table());
  EXPECT_EQ(VLStyle::parseString("")->toString(), "");
}

TEST(VLStyleInherit, ParentChain) {
  auto grand = VLStyle::parseString("color:#111111;width:100px;border-width:3");
  auto parent = VLStyle::parseString("font-size:20", grand);
  // The three declarations take different paths. "inherit" asks the direct parent, even for a name
  // that is not inheritable; an empty font-size hides the parent's 20; and color, which is not
  // declared here, climbs through the parent to the grandparent.
  auto child = VLStyle::parseString("width:inherit;border-width:inherit;font-size:", parent);
  EXPECT_EQ(child->getStyle("color"), "#111111");      // two levels up
  EXPECT_EQ(parent->getStyle("width"), std::nullopt);  // not inheritable
  EXPECT_EQ(child->getStyle("font-size"), "");         // an empty value is a value
  EXPECT_EQ(child->getStyle("border-width"), std::nullopt);  // inherit: parent has none, grand not asked
  // With no parent to ask, "inherit" reads as unset and not as the word itself.
  auto lone = VLStyle::parseString("width:inherit");
  EXPECT_EQ(lone->getStyle("width"), std::nullopt);
  // The grandparent is now the direct parent, so the same declaration finds 100px.
  auto c2 = VLStyle::parseString("width:inherit", grand);
  EXPECT_EQ(c2->getStyle("width"), "100px");
}

TEST(VLStyleEdit, SetRemoveCloneCopy) {
  auto p = VLStyle::parseString("color:red");
  auto s = VLStyle::parseString("width:1", p);
  s->setStyle("height", "2");
  // Setting an empty value removes the property. Parsing differs: "width:" keeps an entry with an
  // empty value.
  s->setStyle("width", "");
  EXPECT_EQ(s->toString(), "height:2;");
  // A clone has its own table, so x does not show up in s, but it points to the same parent.
  auto c = s->clone();
  c->setStyle("x", "y");
  EXPECT_EQ(s->toString(), "height:2;");
  EXPECT_EQ(c->parent(), p);
  auto other = VLStyle::parseString("a:b");
  // copy replaces and does not merge: "a" is gone, and the parent comes along with the table.
  other->copy(*c);
  EXPECT_EQ(other->toString(), "height:2;x:y;");
  EXPECT_EQ(other->parent(), p);
  // unload empties the table and leaves the parent link, so inherited values can still be found
  // afterwards.
  other->unload();
  EXPECT_EQ(other->toString(), "");
  EXPECT_EQ(other->parent(), p);
}

// Lookups see every edit: a property set, removed, set again, cloned, copied or unloaded is
// found exactly while the style holds it, among many names (some share a lookup bit).
TEST(VLStyleEdit, LookupsFollowEdits) {
  std::vector<std::string> names;
  for (const std::string& n : VLStyle::inheritable()) names.push_back(n);
  for (const char* n : {VLStyle::ST_width, VLStyle::ST_height, VLStyle::ST_zetoPosBase, VLStyle::ST_zetoHorPos,
                        VLStyle::ST_zetoVerPos, VLStyle::ST_padding, VLStyle::ST_paddingLeft, VLStyle::ST_borderWidth,
                        VLStyle::ST_borderColor, VLStyle::ST_borderStyle, VLStyle::ST_borderRadius,
                        VLStyle::ST_backgroundColor, VLStyle::ST_boxShadow, VLStyle::ST_transform,
                        VLStyle::ST_opacity, VLStyle::ST_overflow, VLStyle::ST_marginTop, VLStyle::ST_display})
    names.push_back(n);
  auto s = VLStyle::parseString("");
  // Only the names at even places are set, each to a value made from its place, such as "v4" for
  // names[4]. The odd ones must stay unset, so a lookup that mistook one name for another sharing
  // its bit would be caught.
  for (size_t i = 0; i < names.size(); i += 2) s->setStyle(names[i], "v" + std::to_string(i));
  auto expectHeld = [&](const VLStylePtr& st, const char* when) {
    for (size_t i = 0; i < names.size(); ++i)
      EXPECT_EQ(st->getStyle(names[i]), i % 2 ? std::nullopt : std::optional<std::string>("v" + std::to_string(i)))
          << when << ": " << names[i];
  };
  expectHeld(s, "set");
  expectHeld(s->clone(), "cloned");
  auto copied = VLStyle::parseString("");
  copied->copy(*s);
  expectHeld(copied, "copied");
  auto reparsed = VLStyle::parseString(s->toString());
  expectHeld(reparsed, "parsed back");

  // Two ways to take a property out, remove and an empty value, have to look the same to a lookup;
  // names[4] shows that the others are untouched.
  s->remove(names[0]);
  s->setStyle(names[2], "");
  EXPECT_EQ(s->getStyle(names[0]), std::nullopt);
  EXPECT_EQ(s->getStyle(names[2]), std::nullopt);
  s->setStyle(names[0], "again");
  EXPECT_EQ(s->getStyle(names[0]), "again");
  EXPECT_EQ(s->getStyle(names[4]), "v4");
  s->unload();
  for (const auto& n : names) EXPECT_EQ(s->getStyle(n), std::nullopt) << "unloaded: " << n;
  // This name was never set before, so the lookup must also pick up names added after an unload.
  s->setStyle(names[1], "late");
  EXPECT_EQ(s->getStyle(names[1]), "late");

  // Through a parent: inheritable names only, an own "inherit" for any.
  auto child = VLStyle::parseString(std::string(VLStyle::ST_width) + ":inherit", copied);
  // copied still holds its values although s has been unloaded, because the two tables are
  // separate.
  for (size_t i = 0; i < names.size(); i += 2) {
    const bool passes = VLStyle::isInheritable(names[i]) || names[i] == VLStyle::ST_width;
    EXPECT_EQ(child->getStyle(names[i]), passes ? copied->getStyle(names[i]) : std::nullopt) << names[i];
  }
  // Near misses: a wrong spelling, the start of a name, a bare prefix, the empty name and a
  // trailing blank.
  for (const char* n : {"colour", "font", "-zeto-", "", "color "}) EXPECT_FALSE(VLStyle::isInheritable(n)) << n;

  EXPECT_TRUE(VLStyle::parseString("")->ownsOnlyInheritable());
  EXPECT_TRUE(VLStyle::parseString("color:red;font-size:3px;writing-mode:rl")->ownsOnlyInheritable());
  EXPECT_FALSE(VLStyle::parseString("color:red;opacity:0.5")->ownsOnlyInheritable());
  // The name decides and not the value: width counts as not inheritable even when it says
  // "inherit". An empty style passes, as it has nothing that could fail.
  EXPECT_FALSE(VLStyle::parseString("width:inherit")->ownsOnlyInheritable());
}

// A text parsed again gives a style of its own: edits of one parse, values with any byte
// (a NUL or a separator in a value set by code), long texts and replaced values stay apart.
TEST(VLStyleParse, AStyleParsedAgainIsItsOwn) {
  const std::string text = "color:#102030;width:10px;border:1px solid #FF0000;-webkit-transform:rotate(3deg)";
  auto first = VLStyle::parseString(text);
  const VLStyle::Table parsed = first->table();
  first->setStyle("color", "blue");
  first->setStyle("width", "");
  first->setStyle("x", std::string("a\0b;c:d", 7));
  auto parent = VLStyle::parseString("font-size:30px");
  auto again = VLStyle::parseString(text, parent);
  EXPECT_EQ(again->table(), parsed);
  EXPECT_EQ(again->parent(), parent);
  EXPECT_EQ(again->getStyle("font-size"), "30px");
  EXPECT_EQ(first->getStyle("x"), std::string("a\0b;c:d", 7));
  EXPECT_EQ(first->getStyle("color"), "blue");
  first->setStyle("x", "shorter");  // a value replaced in place by one of another length
  EXPECT_EQ(first->getStyle("x"), "shorter");
  EXPECT_EQ(first->getStyle(VLStyle::ST_borderColor), "#FF0000");

  std::string longText;
  for (int i = 0; i < 3000; ++i) longText += "p" + std::to_string(i) + ":v" + std::to_string(i) + ";";
  for (int round = 0; round < 2; ++round) {
    auto l = VLStyle::parseString(longText);
    ASSERT_EQ(l->table().size(), 3000u);
    EXPECT_EQ(l->getStyle("p2999"), "v2999");
    l->setStyle("p0", "edited");
  }
}

// Fonts for the format tests: a full family, a regular-only one, a bold-only one, a device one.
class VLStyleFormat : public ::testing::Test {
protected:
  void SetUp() override {
    // Each family lacks something different: Roboto has the four faces, Italics has no bold, Plain
    // has the regular face alone, OnlyBold has no regular face and Device is not embedded.
    VLFont::setFontSource([](bool) {
      using S = rt::FontStyle;
      using T = rt::FontType;
      return std::vector<rt::FontInfo>{
          {"Roboto", S::Regular, T::EmbeddedCFF, ""},  {"Roboto", S::Bold, T::EmbeddedCFF, ""},
          {"Roboto", S::Italic, T::EmbeddedCFF, ""},   {"Roboto", S::BoldItalic, T::EmbeddedCFF, ""},
          {"Plain", S::Regular, T::EmbeddedCFF, ""},   {"OnlyBold", S::Bold, T::EmbeddedCFF, ""},
          {"Device", S::Regular, T::Device, ""},       {"Italics", S::Regular, T::EmbeddedCFF, ""},
          {"Italics", S::Italic, T::EmbeddedCFF, ""},
      };
    });
    // The default format is one shared object, so its family is saved here and restored in
    // TearDown; otherwise later tests would see this one.
    saved = VLConfig::defaultFormat()->fontFamily;
    VLConfig::defaultFormat()->fontFamily = "Roboto";
  }
  void TearDown() override {
    VLConfig::defaultFormat()->fontFamily = saved;
    VLConfig::fontMap.reset();
    VLFont::setFontSource(nullptr);
  }
  std::optional<std::string> saved;
};

TEST_F(VLStyleFormat, FontList) {
  const auto& list = VLFont::getList();
  ASSERT_EQ(list.size(), 3u);  // sorted; the bold-only and the device family are left out
  EXPECT_EQ(list[0]->label(), "Italics");
  EXPECT_EQ(list[1]->label(), "Plain");
  EXPECT_EQ(list[2]->label(), "Roboto");
  EXPECT_TRUE(list[2]->boldItalic());
  EXPECT_EQ(VLFont::find("OnlyBold"), nullptr);
  // Arial is in no font source; the map leads find to the entry for Plain.
  VLConfig::fontMap = std::map<std::string, std::string>{{"Arial", "Plain"}};
  EXPECT_EQ(VLFont::find("Arial"), list[1]);
}

TEST_F(VLStyleFormat, FormatFields) {
  auto s = VLStyle::parseString(
      "color:#FF0000;font-size:20px;opacity:0.5;font-family:Plain;font-weight:bold;text-align:justify;"
      "line-height:150%;text-decoration:underline;vertical-align:middle;baseline-shift:superscript;"
      "text-background-color:rgba(0,0,255,0.5);writing-mode:tb-rl;direction:rtl;text-indent:10px");
  // Units are dropped from the font size but kept for the line height and the indent. The
  // background takes just the colour of its rgba value, so the 0.5 does not appear in 0x0000FF.
  // The style declares no word spacing, yet the format has one.
  auto f = s->getFormat();
  EXPECT_EQ(f->color, 0xFF0000u);
  EXPECT_EQ(f->fontSize, 20);
  EXPECT_EQ(f->textAlpha, 0.5);
  EXPECT_EQ(f->fontFamily, "Plain");
  EXPECT_EQ(f->fontLookup, "embeddedCFF");
  EXPECT_EQ(f->fontWeight, "normal");  // Plain has no bold face
  EXPECT_EQ(f->textAlign, "justify");
  EXPECT_EQ(f->wordSpacing, "100%, 80%, 170%");
  EXPECT_EQ(f->lineHeight, "150%");
  EXPECT_EQ(f->textDecoration, "underline");
  EXPECT_EQ(f->verticalAlign, "middle");
  EXPECT_EQ(f->baselineShift, "superscript");
  EXPECT_EQ(f->backgroundColor, 0x0000FFu);
  EXPECT_EQ(f->blockProgression, "rl");
  EXPECT_EQ(f->direction, "rtl");
  EXPECT_EQ(f->textIndent, "10px");
  EXPECT_EQ(s->getFormat(), f);  // the same object until the style changes
  // An edit drops the cached format, and the next getFormat builds a new object with the new
  // colour.
  s->setStyle("color", "#00FF00");
  EXPECT_NE(s->getFormat(), f);
  EXPECT_EQ(s->getFormat()->color, 0x00FF00u);

  // An alignment that is not known falls back to the side the text starts from, right for rtl, and
  // a transparent background leaves the field unset.
  auto rtl = VLStyle::parseString("direction:rtl;text-align:other;text-background-color:transparent");
  EXPECT_EQ(rtl->getFormat()->textAlign, "right");
  EXPECT_FALSE(rtl->getFormat()->backgroundColor);
}

TEST_F(VLStyleFormat, WeightAndPosture) {
  // A face is granted only if the family has it, with one exception: Plain has neither bold nor
  // italic, yet when asked for both it keeps bold, while bold alone gives normal. A numeric weight
  // such as 700 does not count as bold, even for Roboto.
  struct { const char* family; const char* w; const char* p; const char* weight; const char* posture; } cases[] = {
      {"Roboto", "bold", "italic", "bold", "italic"}, {"Italics", "bold", "italic", "normal", "italic"},
      {"Plain", "bold", "italic", "bold", "normal"},  {"Plain", "bold", "normal", "normal", "normal"},
      {"Roboto", "700", "italic", "normal", "italic"}, {"Italics", "normal", "italic", "normal", "italic"},
      {"Plain", "normal", "italic", "normal", "normal"},
  };
  for (auto& c : cases) {
    auto s = VLStyle::parseString(std::string("font-family:") + c.family + ";font-weight:" + c.w + ";font-style:" + c.p);
    auto f = s->getFormat();
    EXPECT_EQ(f->fontWeight, c.weight) << c.family << " " << c.w << " " << c.p;
    EXPECT_EQ(f->fontStyle, c.posture) << c.family << " " << c.w << " " << c.p;
  }
}

TEST_F(VLStyleFormat, MarginsAreCachedPerVariant) {
  // The two variants are cached side by side: asking for one does not throw the other out. A
  // margin that is not a number, like "x", becomes 0 and not unset.
  auto s = VLStyle::parseString("margin-left:4;margin-right:5px;margin-top:x;margin-bottom:7px");
  auto plain = s->getFormat(false);
  EXPECT_FALSE(plain->marginLeft);
  auto with = s->getFormat(true);
  EXPECT_NE(with, plain);
  EXPECT_EQ(with->marginLeft, 4);
  EXPECT_EQ(with->marginRight, 5);
  EXPECT_EQ(with->marginTop, 0);
  EXPECT_EQ(with->marginBottom, 7);
  EXPECT_EQ(s->getFormat(false), plain);
  EXPECT_EQ(s->getFormat(true), with);
}

TEST_F(VLStyleFormat, FontFallbacks) {
  auto alias = VLStyle::parseString("font-family:Arial");
  // The map is set after the style was parsed and still takes effect, since the family is resolved
  // when the format is built.
  VLConfig::fontMap = std::map<std::string, std::string>{{"Arial", "Plain"}};
  EXPECT_EQ(alias->getFormat()->fontFamily, "Plain");
  EXPECT_EQ(alias->getStyle("font-family"), "Plain");  // written back into the style

  auto unknown = VLStyle::parseString("font-family:Nope");
  EXPECT_EQ(unknown->getFormat()->fontFamily, "Roboto");  // the default family

  // Neither the style's nor the default family exists: the default's name as written (the
  // text layer draws it in its default faces, not in some other usable font), the request
  // for bold kept, and a complete format; the missing family is traced once however many
  // styles name it.
  VLConfig::defaultFormat()->fontFamily = "Missing";
  rt::TraceCapture capture;
  // No other test asks for this family. As a missing family is traced once, a name used before
  // might leave nothing in this capture.
  auto none = VLStyle::parseString("font-family:Nope Either;text-align:center;font-weight:bold");
  auto f = none->getFormat();
  EXPECT_EQ(f->fontFamily, "Missing");
  EXPECT_EQ(f->fontWeight, "bold");
  EXPECT_EQ(f->textAlign, "center");
  EXPECT_EQ(VLStyle::parseString("font-family:Nope Either")->getFormat()->fontFamily, "Missing");
  const std::string& t = capture.text();
  EXPECT_NE(t.find("no usable font \"Nope Either\""), std::string::npos) << t;
  // The first and the last match are at the same place, so the name was traced once although two
  // styles asked for it.
  EXPECT_EQ(t.find("Nope Either"), t.rfind("Nope Either")) << t;
}

TEST_F(VLStyleFormat, NoFontsAtAllKeepsTheDefaultFamilyAsWritten) {
  VLFont::setFontSource([](bool) { return std::vector<rt::FontInfo>{}; });
  auto s = VLStyle::parseString("text-align:center");
  auto first = s->getFormat();
  EXPECT_EQ(first->fontFamily, VLConfig::defaultFormat()->fontFamily);
  // Without this check the comparison above would also hold if both families were unset.
  EXPECT_TRUE(first->fontFamily);
  EXPECT_EQ(first->textAlign, "center");
  EXPECT_EQ(s->getFormat(), first);
}

TEST_F(VLStyleFormat, TextFieldFormat) {
  auto s = VLStyle::parseString("font-size:20;line-height:150%;font-family:Nope;font-weight:bold;text-decoration:underline;color:#123456");
  TextFieldFormat t = s->getTextFormat();
  // Leading is the space beyond the font size: 150% of 20 is 30, less 20 leaves 10. A plain
  // number, as in the second style below, is taken as the leading itself and needs no size.
  EXPECT_EQ(t.leading, 10);
  EXPECT_EQ(t.size, 20);
  EXPECT_EQ(t.font, "Roboto");
  EXPECT_EQ(t.bold, true);
  EXPECT_TRUE(t.underline);
  EXPECT_EQ(t.color, 0x123456u);
  EXPECT_EQ(t.align, "left");
  TextFieldFormat d = VLStyle::parseString("line-height:8")->getTextFormat();
  EXPECT_EQ(d.leading, 8);
  EXPECT_FALSE(d.size);
}

TEST(VLStyleFromFormat, WritesWhatDiffers) {
  RichTextFormat f, g;
  f.color = 0x00FF00;
  f.fontFamily = "Roboto";
  g.fontFamily = "Roboto";
  f.fontSize = 14;
  f.textAlpha = 0;
  f.marginLeft = 3;
  f.marginTop = 0;
  f.baselineShift = "subscript";
  f.textAlign = "";
  // Fields equal to those of g are left out, here the family. Zero is treated by field: an alpha
  // of 0 is written as opacity, a margin of 0 is not. An empty alignment is left out too.
  auto s = VLStyle::formatToStyle(f, &g);
  EXPECT_EQ(s->getStyle("color"), "#00FF00");
  EXPECT_EQ(s->getStyle("font-family"), std::nullopt);
  EXPECT_EQ(s->getStyle("font-size"), "14");
  EXPECT_EQ(s->getStyle("opacity"), "0");
  EXPECT_EQ(s->getStyle("margin-left"), "3");
  EXPECT_EQ(s->getStyle("margin-top"), std::nullopt);
  EXPECT_EQ(s->getStyle("baseline-shift"), "subscript");
  EXPECT_EQ(s->getStyle("text-align"), std::nullopt);
  // With false as the last argument the opacity is left out, although f has an alpha and there is
  // no format to compare with.
  EXPECT_EQ(VLStyle::formatToStyle(f, nullptr, false)->getStyle("opacity"), std::nullopt);
}

}  // namespace
