// The free text area: the one-line title cut to its width in whole grapheme clusters, the
// multi-line text typed through the input field with line breaks, kept above a scripted soft
// keyboard (slot moved up, view shortened, caret line in view), drags, releases elsewhere,
// scroll buttons, editable switching and resets.
#include "vela/engine/element/activity/VLTextInputArea.h"

#include <gtest/gtest.h>

#include <string>

#include "rt/text/Graphemes.h"
#include "rt/text/HeadlessTextInputField.h"
#include "rt/text/SoftKeyboard.h"
#include "rt/text/Utf8.h"
#include "tests/vela/engine/element/activity/ActivityPageKit.h"
#include "vela/engine/component/VLScroller.h"
#include "vela/engine/element/VLButton.h"
#include "vela/engine/element/activity/VLRecord.h"
#include "vela/engine/element/base/IPageTextArea.h"

using namespace vela;

namespace {

const std::string kFamily = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";  // 👨‍👩‍👧
const std::string kThumb = "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD";                                        // 👍🏽

TEST(TextAreaCut, DropsWholeGraphemeClustersAtTheEdge) {
  // Each code point measures 10 px: the text is cut where a cluster would reach the limit.
  auto measure = [](const std::string& s) { return 10.0 * rt::utf8::length(s); };
  struct Case { std::string text; double limit; std::string kept; } cases[] = {
      {"abc" + kFamily, 40, "abc"},        // the family's first person alone would fit: all of it goes
      {"abc" + kFamily, 81, "abc" + kFamily},
      {"ab" + kThumb + "c", 35, "ab"},     // the thumb never loses its skin tone alone
      {"ab" + kThumb + "c", 45, "ab" + kThumb},
      {"한국어", 25, "한국"},
      {"", 10, ""},
      {"abc", 0, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(VLTextInputArea::cutToWidth(c.text, c.limit, measure), c.kept) << c.text << " " << c.limit;
}

class TextAreaTest : public parlo::test::ActivityPageTest {
protected:
  rt::RuntimeOptions options() const override {
    rt::RuntimeOptions o;
    o.stageWidth = 800;
    o.stageHeight = 1000;
    return o;
  }
  void TearDown() override {
    release();
    ActivityPageTest::TearDown();
  }
  VLTextInputArea& area(const std::string& id, const std::string& style, const std::string& more = "",
                        const std::string& attrs = "") {
    EXPECT_TRUE(build(R"({"activity_type":"pf"})", "<zeto:textarea id='" + id + "' " + attrs +
                                                      " style='font-size:20px;font-family:DejaVu Sans;" + style + "'/>" + more))
        << error;
    m_page->playElement(false);
    return child<VLTextInputArea>(id);
  }
  void tapAt(VLTextInputArea& a, double x, double y) {
    rt::Point p = a.localToGlobal({x, y});
    runtime->stage().tap(p.x, p.y);
  }
  rt::SoftKeyboard& kb() { return rt::SoftKeyboard::of(*runtime); }
};

TEST_F(TextAreaTest, TheTitleKeepsWhatFitsInWholeClusters) {
  VLTextInputArea& t = area("activity_subject", "width:200px;height:40px");
  EXPECT_TRUE(t.singleLine());
  EXPECT_FALSE(t.scroller());
  tapAt(t, 20, 20);
  ASSERT_TRUE(t.hasFocus());
  ASSERT_TRUE(rt::ScriptedKeyboard::type("abc"));
  EXPECT_EQ(t.getInputText(), "abc");
  // Typed past the edge: removed again at once.
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(rt::ScriptedKeyboard::type("w"));
  const std::string typed = t.getInputText();
  const int n = rt::utf8::length(typed);
  ASSERT_GT(n, 3);
  rt::Rectangle last = t.field()->getCharBoundaries(n - 1);
  EXPECT_LT(last.x + last.width, 200 - 5);
  // Pasted with emoji at the edge: the kept text ends where a cluster of it ends, for every
  // place of the edge among the emoji.
  for (int k = 0; k < 14; ++k) {
    const std::string pasted = std::string(static_cast<std::size_t>(k), 'w') + kThumb + kFamily + kThumb + kFamily + "wwwwwwwwwwwwwwwwwww";
    t.setText(pasted);
    const std::vector<int> cuts = rt::graphemes::boundaries(pasted);
    const int kept = rt::utf8::length(t.getInputText());
    EXPECT_TRUE(std::find(cuts.begin(), cuts.end(), kept) != cuts.end()) << k << ": " << t.getInputText();
    EXPECT_LT(kept, rt::utf8::length(pasted));
  }
  // Pasted: the same cut.
  t.setText(std::string(100, 'w'));
  EXPECT_LT(t.getInputText().size(), 100u);
  EXPECT_GT(t.getInputText().size(), 3u);
  // The title never moves the slot.
  kb().open({0, 800, 800, 200});
  runtime->stepFrames(5);
  EXPECT_EQ(m_page->y(), 0);
}

TEST_F(TextAreaTest, TypesLinesAndStaysAboveTheKeyboard) {
  VLTextInputArea& a = area("activity_textarea", "-zeto-vertical-position:400px;width:400px;height:500px");
  ASSERT_TRUE(a.scroller());
  tapAt(a, 50, 50);
  ASSERT_TRUE(a.hasFocus());
  EXPECT_TRUE(kb().requested());
  ASSERT_TRUE(rt::ScriptedKeyboard::type("one"));
  ASSERT_TRUE(rt::ScriptedKeyboard::press(rt::Keyboard::ENTER));
  ASSERT_TRUE(rt::ScriptedKeyboard::type("two"));
  EXPECT_EQ(a.getInputText(), "one\ntwo");
  EXPECT_EQ(a.field()->numLines(), 2);
  // A keyboard that reports 200 px on a 1000 px stage is taken as 570 px tall; the field's
  // top, 400 px into its slot, comes 80 px below the slot's top.
  ASSERT_TRUE(kb().open({0, 800, 800, 200}));
  runtime->stepFrames(5);
  EXPECT_DOUBLE_EQ(m_page->y(), -320);
  auto info = a.scroller()->curInfo();
  ASSERT_TRUE(info);
  EXPECT_NEAR(info->bndH, 1000 - 570 - 80, 1);  // the part above the keyboard: 350 of 500
  // Typing on until the text passes the view: the caret's line stays 10 px above its bottom.
  for (int i = 0; i < 20; ++i) {
    rt::ScriptedKeyboard::press(rt::Keyboard::ENTER);
    rt::ScriptedKeyboard::type("line");
    runtime->stepFrames(1);
  }
  info = a.scroller()->curInfo();
  ASSERT_TRUE(info);
  EXPECT_LT(info->y, 0);
  const rt::Rectangle caretChar = a.field()->getCharBoundaries(rt::utf8::length(a.getInputText()) - 1);
  EXPECT_NEAR(info->y + caretChar.y + caretChar.height, info->bndH - 10, caretChar.height);
  // Closing gives back the slot and the full view.
  kb().close();
  runtime->stepFrames(2);
  EXPECT_EQ(m_page->y(), 0);
  EXPECT_NEAR(a.scroller()->curInfo()->bndH, 500, 1);
}

TEST_F(TextAreaTest, ADragAcrossTheFieldCancelsTheKeyboard) {
  VLTextInputArea& a = area("activity_textarea", "width:400px;height:300px");
  rt::Point p = a.localToGlobal({50, 50});
  runtime->stage().pointerDown(p.x, p.y);
  runtime->stage().pointerMove(p.x, p.y + 30);
  runtime->stage().pointerUp(p.x, p.y + 30);
  EXPECT_FALSE(kb().open({0, 500, 800, 500}));
  EXPECT_FALSE(a.hasFocus());
  EXPECT_FALSE(kb().isOpen());
}

TEST_F(TextAreaTest, AReleaseElsewhereDropsTheFocus) {
  VLTextInputArea& a = area("activity_textarea", "width:300px;height:200px",
                            "<zeto:button id='b' style='-zeto-horizontal-position:500px;width:100px;height:100px;background-color:#ff0000'/>"
                            "<zeto:textarea id='other' style='-zeto-vertical-position:400px;width:300px;height:100px'/>");
  tapAt(a, 20, 20);
  ASSERT_TRUE(a.hasFocus());
  runtime->stage().tap(550, 50);  // a page button
  EXPECT_FALSE(a.hasFocus());
  tapAt(a, 20, 20);
  auto& other = child<VLTextInputArea>("other");
  rt::Point p = other.localToGlobal({20, 20});
  runtime->stage().tap(p.x, p.y);  // another text field takes the focus over
  EXPECT_TRUE(other.hasFocus());
}

TEST_F(TextAreaTest, ScrollButtonsFollowTheText) {
  const std::string buttons =
      "<zeto:button id='up' style='-zeto-horizontal-position:500px;width:40px;height:40px'/>"
      "<zeto:button id='down' style='-zeto-horizontal-position:500px;-zeto-vertical-position:100px;width:40px;height:40px'/>";
  VLTextInputArea& a = area("activity_textarea", "width:300px;height:100px", buttons,
                            "data-scroll-up-btn='up' data-scroll-down-btn='down'");
  auto& up = child<VLButton>("up");
  auto& down = child<VLButton>("down");
  m_page->resized();
  EXPECT_TRUE(up.disable());
  EXPECT_TRUE(down.disable());
  std::string text;
  for (int i = 0; i < 12; ++i) text += "line " + std::to_string(i) + "\n";
  a.setText(text);
  m_page->resized();
  EXPECT_TRUE(up.disable());
  EXPECT_FALSE(down.disable());
  down.setState(2);  // held: 10 px a frame until the end
  runtime->stepFrames(3);
  EXPECT_NEAR(a.scroller()->curInfo()->y, -30, 0.5);
  runtime->stepFrames(200);
  EXPECT_TRUE(down.disable());
  EXPECT_FALSE(up.disable());
  const double end = a.scroller()->curInfo()->y;
  runtime->stepFrames(3);
  EXPECT_EQ(a.scroller()->curInfo()->y, end);
}

TEST_F(TextAreaTest, EditableResetAndSetText) {
  VLTextInputArea& a = area("activity_textarea", "-zeto-vertical-position:400px;width:400px;height:300px");
  tapAt(a, 20, 20);
  ASSERT_TRUE(kb().open({0, 430, 800, 570}));
  runtime->stepFrames(5);
  EXPECT_DOUBLE_EQ(m_page->y(), -320);
  a.setEditable(false);
  EXPECT_FALSE(a.isEditable());
  EXPECT_FALSE(a.hasFocus());
  EXPECT_EQ(m_page->y(), 0);
  EXPECT_NEAR(a.scroller()->curInfo()->bndH, 300, 1);
  a.setEditable(true);
  a.setText("first\nsecond");
  EXPECT_EQ(a.input()->selectionActiveIndex(), 0);
  EXPECT_EQ(a.getInputText(), "first\nsecond");
  m_page->initElement();
  EXPECT_EQ(a.getInputText(), "");
  EXPECT_TRUE(a.isEditable());
  // Through the interface the speaking element uses.
  IPageTextArea* i = dynamic_cast<IPageTextArea*>(m_page->getChildByID(IPageTextArea::TEXT_ID, false));
  ASSERT_TRUE(i);
  i->setText("saved");
  EXPECT_EQ(i->getInputText(), "saved");
}

// A portfolio's speaking element fills the title and the text from a stored portfolio and
// reads them back when it saves.
TEST_F(TextAreaTest, TheSpeakingElementFillsAndReadsThePortfoliosAreas) {
  area("activity_subject", "width:400px;height:40px", "<zeto:textarea id='activity_textarea' style='width:400px;height:200px'/>");
  auto* subject = dynamic_cast<IPageTextArea*>(m_page->getChildByID("activity_subject", true));
  auto* text = dynamic_cast<IPageTextArea*>(m_page->getChildByID("activity_textarea", true));
  ASSERT_TRUE(subject && text);
  auto& parts = VLRecord::pageParts();
  ASSERT_TRUE(parts.setAreaText && parts.areaText);
  parts.setAreaText(*m_page, "activity_subject", "제목");
  parts.setAreaText(*m_page, "activity_textarea", "첫 줄\n둘째 줄");
  EXPECT_EQ(subject->getInputText(), "제목");
  EXPECT_EQ(text->getInputText(), "첫 줄\n둘째 줄");
  EXPECT_EQ(parts.areaText(*m_page, "activity_textarea"), std::optional<std::string>("첫 줄\n둘째 줄"));
  EXPECT_EQ(parts.areaText(*m_page, "nothing"), std::nullopt);
}

}  // namespace
