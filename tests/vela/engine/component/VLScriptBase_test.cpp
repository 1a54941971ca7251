#include "vela/engine/component/VLScriptBase.h"

#include <gtest/gtest.h>

#include "tests/vela/engine/component/ScriptFixture.h"
#include "vela/engine/component/VLScriptText.h"
#include "vela/engine/tfl/VLBox.h"

using namespace vela;

namespace {

class ScriptViewTest : public parlo::test::ScriptTest {
protected:
  static constexpr const char* TWO_LINES =
      R"([{"src":"Go {home} now","translation":{"en":"Geh {heim} jetzt"},"stime":0,"etime":1000},
          {"src":"Stay here","translation":{"en":"Bleib hier"},"stime":1000,"etime":2000}])";
  // The span of a link whose text is t.
  rt::FlowLeafElement* find(const rt::FlowGroupElement& g, const std::string& t) {
    for (const auto& c : g.children()) {
      if (auto* sub = dynamic_cast<rt::FlowGroupElement*>(c.get())) {
        if (auto* l = find(*sub, t)) return l;
      } else if (c->getText() == t) {
        return static_cast<rt::FlowLeafElement*>(c.get());
      }
    }
    return nullptr;
  }
};

TEST_F(ScriptViewTest, FormatsGetDefaultsInPlaceAndParagraphSettingsMoveToTheFlow) {
  auto view = rt::make<VLSyncBox>(&element);
  auto normal = parlo::test::richFormat(0x112233);
  normal->color.reset();
  normal->textAlign = "center";
  normal->marginTop = 8;
  normal->lineHeight = "150%";
  auto kor = parlo::test::richFormat(0x445566, 16);
  kor->fontFamily.reset();
  auto focused = parlo::test::richFormat(0x0000FF);
  focused->fontFamily = "Other";
  focused->textDecoration = "underline";
  view->setFormat("border", "none", normal, focused, parlo::test::richFormat(0xFF0000), kor,
                  parlo::test::richFormat(0x00FF00, 16), parlo::test::richFormat(0xFF00FF, 16));
  // The caller's formats: no decoration reads "none", no colour reads black.
  EXPECT_EQ(normal->textDecoration, "none");
  EXPECT_EQ(normal->color, 0u);
  EXPECT_EQ(focused->textDecoration, "underline");
  const VLScriptFormats& f = view->formats();
  EXPECT_EQ(f.focused.fontFamily, "DejaVu Sans");    // the script normal family
  EXPECT_EQ(f.normal_kor.fontFamily, "DejaVu Sans"); // a translation without family takes the script's
  EXPECT_EQ(f.activity.textAlpha, 0);                // boxed words draw no text
  EXPECT_NE(f.activity_kor.textAlpha, 0);
  ASSERT_TRUE(f.focused_kor.lineHeight);
  EXPECT_EQ(f.focused_kor.lineHeight->value, 150);
  EXPECT_FALSE(f.normal.textAlign);
  EXPECT_FALSE(f.normal.marginTop);
  ASSERT_TRUE(view->flowFormat());
  EXPECT_EQ(view->flowFormat()->textAlign, rt::TextAlign::Center);
  EXPECT_EQ(view->flowFormat()->paddingLeft, 5);
  EXPECT_EQ(view->paraFormat().marginTop, 8);
}

// Each of the six formats on a snapshot: the focused line in its focused colours, the other
// line in the normal ones, activity words in their activity colours.
TEST_F(ScriptViewTest, ThePanelDrawsTheSixFormats) {
  VLConfig::scriptLanguage = VLConfig::SCRIPT_ENGKOR;
  auto& p = makePanel(TWO_LINES);
  line(0).setFocus(true, p.formats());
  p.flow()->compose();
  struct Case { std::size_t line; bool kor; const char* text; std::uint32_t colour; };
  const Case cases[] = {
      {0, false, "Go ", parlo::test::FOCUSED},      {0, false, "home", parlo::test::ACTIVITY},
      {0, true, "Geh ", parlo::test::FOCUSED_KOR},  {0, true, "heim", parlo::test::ACTIVITY_KOR},
      {1, false, "Stay here", parlo::test::NORMAL}, {1, true, "Bleib hier", parlo::test::NORMAL_KOR},
  };
  for (const auto& c : cases) {
    auto& l = line(c.line);
    auto* s = find(c.kor ? *l.link_kor() : *l.link_eng(), c.text);
    ASSERT_NE(s, nullptr) << c.text;
    EXPECT_TRUE(drawnIn(*s, c.colour)) << c.text;
  }
  // The unfocused line's activity words would use the normal look: switch back and look again.
  line(0).setFocus(false, p.formats());
  p.flow()->compose();
  EXPECT_TRUE(drawnIn(*find(*line(0).link_eng(), "home"), parlo::test::NORMAL));
}

TEST_F(ScriptViewTest, BoxTypesDrawBoxesInPlaceOfTheWords) {
  VLConfig::scriptLanguage = VLConfig::SCRIPT_ENGKOR;
  auto& p = makePanel(TWO_LINES, 400, 300, "border", "none");
  line(0).setFocus(true, p.formats());
  p.flow()->compose();
  runtime->stepFrame();
  auto boxes = p.boxes();
  ASSERT_EQ(boxes.size(), 1u);  // the script's word only; the translation's shows as text
  EXPECT_EQ(boxes[0]->text(), "home");
  EXPECT_EQ(boxes[0]->boxType(), "border");
  auto* word = find(*line(0).link_eng(), "home");
  ASSERT_NE(word, nullptr);
  // The word's text is not drawn; the box's outline is, at its left edge.
  EXPECT_FALSE(drawnIn(*word, parlo::test::ACTIVITY));
  auto snap = runtime->stage().snapshot();
  const auto g = boxes[0]->getGlobalRect();
  ASSERT_TRUE(g);
  int dark = 0;
  for (int y = static_cast<int>(g->y + 2); y < static_cast<int>(g->y + g->height - 2); ++y)
    for (int dx = -1; dx <= 1; ++dx)
      if ((snap->getPixel(static_cast<int>(g->x) + dx, y) & 0xFF) < 0x80) ++dark;
  EXPECT_GT(dark, 5);
  EXPECT_TRUE(drawnIn(*find(*line(0).link_kor(), "heim"), parlo::test::ACTIVITY_KOR));
  // Rebuilding releases the boxes and makes them anew.
  p.load();
  runtime->stepFrame();
  EXPECT_EQ(p.boxes().size(), 1u);
}

TEST_F(ScriptViewTest, TheOneLineViewShowsItsLineCentredAndHonoursItsFlags) {
  auto view = rt::make<VLScriptText>();
  view->setPosition(0, 0);
  runtime->stage().addChild(view);
  setFormats(*view);
  view->resize(400, 100);
  const auto lines = VLSyncObj::parse(&element, TWO_LINES, false);
  VLSpeakerInfo none;
  view->setSyncObj(lines[1], none);
  ASSERT_TRUE(view->flow());
  EXPECT_EQ(view->flow()->getText(), "Stay here\nBleib hier");
  // Always the focused look, centred vertically: the text sits in the middle band.
  auto* s = find(*lines[1]->eng(), "Stay here");
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(drawnIn(*s, parlo::test::FOCUSED));
  const rt::Rectangle r = spanRect(*s);
  EXPECT_GT(r.y, 15);
  // Unchanged load flags do nothing even with reload; the translation off turns the sub-language off.
  view->setLoadLang(true, true, true);
  view->setViewLang(true, false, true);
  EXPECT_FALSE(view->viewSub());
  s = find(*lines[1]->eng(), "Stay here");  // every build makes the spans anew
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(drawnIn(*s, parlo::test::FOCUSED));
  view->setLoadLang(true, false, true);
  EXPECT_EQ(view->flow()->getText(), "Stay here");
  // A size of 0 composes nothing.
  view->resize(0, 100);
  view->load();
  EXPECT_EQ(view->flow()->numLines(), 0);
  view->removeFromParent();
}

}  // namespace
