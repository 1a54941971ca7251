// Scroll-bar and speaker options read from element nodes.
#include <gtest/gtest.h>

#include "vela/engine/VLConfig.h"
#include "vela/engine/format/model/VLScrollerInfo.h"
#include "vela/engine/format/model/VLSpeakerInfo.h"

namespace vela {
namespace {

// Reads one element node into a fresh record for each row and compares the getters with the
// expected values. The rows pin the fallbacks: a bar-show value of 3, -1 or abc reads 0, an
// unreadable colour reads 0x666666 and an unreadable gap reads 0.
TEST(VLScrollerInfo, ReadsTheBarOptionsWithDefaults) {
  struct { const char* xml; std::uint32_t show; std::int32_t color; std::int32_t gap; const char* up; const char* down; } cases[] = {
      {"<p/>", 0, 0x666666, 0, "", ""},
      {"<p data-bar-show='2'/>", 2, 0x666666, 0, "", ""},
      {"<p data-bar-show='1'/>", 1, 0x666666, 0, "", ""},
      {"<p data-bar-show='3'/>", 0, 0x666666, 0, "", ""},
      {"<p data-bar-show='-1'/>", 0, 0x666666, 0, "", ""},
      {"<p data-bar-show='abc'/>", 0, 0x666666, 0, "", ""},
      {"<p data-bar-color='#FF0000' data-bar-gap='6'/>", 0, 0xFF0000, 6, "", ""},
      {"<p data-bar-color='nonsense' data-bar-gap='x'/>", 0, 0x666666, 0, "", ""},
      {"<p data-scroll-up-btn='u' data-scroll-down-btn='d'/>", 0, 0x666666, 0, "u", "d"},
  };
  for (auto c : cases) {
    pugi::xml_document doc;
    doc.load_string(c.xml);
    // A new record per row keeps one row's values from standing in for the next row's defaults.
    VLScrollerInfo info;
    info.init(doc.first_child());
    SCOPED_TRACE(c.xml);
    EXPECT_EQ(info.barShow(), c.show);
    EXPECT_EQ(info.barColor(), c.color);
    EXPECT_EQ(info.barGap(), c.gap);
    EXPECT_EQ(info.scrUpBtnID(), c.up);
    EXPECT_EQ(info.scrDownBtnID(), c.down);
  }
}

// A value equal to its default is left out when written: the gap of 0 is in the input but not in
// the output. Colours come back in upper case, so #00ff00 turns into #00FF00.
TEST(VLScrollerInfo, WritesBackOnlyWhatDiffersFromTheDefaults) {
  pugi::xml_document doc;
  doc.load_string("<p data-bar-show='2' data-bar-color='#00ff00' data-bar-gap='0' data-scroll-up-btn='u'/>");
  VLScrollerInfo info;
  info.init(doc.first_child());
  pugi::xml_document out;
  auto n = out.append_child("p");
  info.setXML(n);
  EXPECT_STREQ(n.attribute("data-bar-show").value(), "2");
  EXPECT_STREQ(n.attribute("data-bar-color").value(), "#00FF00");
  EXPECT_FALSE(n.attribute("data-bar-gap"));
  EXPECT_STREQ(n.attribute("data-scroll-up-btn").value(), "u");
  EXPECT_FALSE(n.attribute("data-scroll-down-btn"));
  // The copy is made from the record and has no node of its own, so a colour other than the
  // default must have come from info.
  VLScrollerInfo copy;
  copy.copy(info);
  EXPECT_EQ(copy.barColor(), 0x00FF00);
}

// The two details count only while on is true, so {"on":false,"script":true} gives false for all
// three. The string "true" is accepted as a flag, but the number 1 is not.
TEST(VLSpeakerInfo, DecidesWhereTheSpeakerNameShows) {
  struct { const char* value; bool on, script, translate; } cases[] = {
      {"true", true, true, true},
      {"false", false, false, false},
      {"", false, false, false},
      {R"({"on":true,"script":true})", true, true, false},
      {R"({"on":false,"script":true})", false, false, false},
      {R"({"on":"true","translate":"true"})", true, false, true},
      {R"({"on":1,"script":true})", false, false, false},
      {"yes", false, false, false},
      {"[true]", false, false, false},
  };
  for (auto c : cases) {
    VLSpeakerInfo info;
    info.on = info.script = info.translate = true;  // every parse decides all three
    VLSpeakerInfo::parse(info, std::string_view(c.value));
    SCOPED_TRACE(c.value);
    EXPECT_EQ(info.on, c.on);
    EXPECT_EQ(info.script, c.script);
    EXPECT_EQ(info.translate, c.translate);
  }
  // The Json overload treats a plain true like the text "true": it turns on all three flags, and
  // getObject then writes them out in full.
  VLSpeakerInfo b;
  VLSpeakerInfo::parse(b, Json(true));
  EXPECT_TRUE(b.script && b.translate);
  EXPECT_EQ(VLSpeakerInfo::getObject(b).dump(), R"({"on":true,"script":true,"translate":true})");
  VLSpeakerInfo::clear(b);
  EXPECT_FALSE(b.on || b.script || b.translate);
}

}  // namespace
}  // namespace vela
