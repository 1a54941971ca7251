// Find-the-word: the question text's links by limit (words of any script, groups,
// alternatives), taps on the stage that pick and unpick words with their sounds and report
// the picked words, the limits on picks, the solution and the reset on snapshots.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/vela/engine/element/activity/ActivityPageKit.h"
#include "vela/engine/VLConfig.h"
#include "vela/engine/activity/VLActivity.h"
#include "vela/engine/element/activity/VLActivityText.h"
#include "vela/engine/element/base/IPageParts.h"
#include "vela/engine/element/base/VLPageHost.h"
#include "vela/engine/element/base/VLPooled.h"
#include "vela/common/util/StrUtil.h"

using namespace vela;

namespace {

std::vector<std::string>& plays() {
  static std::vector<std::string> p;
  return p;
}

// An answer sound that records its plays.
class TSound : public VLPooled<TSound, VLElement>, public IPageSound {
public:
  static constexpr const char* TAG = "audio";
  void playFrom(double) override { plays().push_back(id()); }
};

// A generated paragraph: word links as #w#, answer links as *w*, groups in <>, text as is.
std::string shape(const pugi::xml_node& n) {
  std::string s;
  for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
    const std::string name = c.name();
    if (c.type() == pugi::node_pcdata) {
      s += c.value();
    } else if (name == "a") {
      const bool answer = std::string(c.attribute("id").value()).rfind(VLActivityText::ANSWER_PREFIX, 0) == 0;
      EXPECT_STREQ(c.attribute("activity_type").value(), "fw");
      s += (answer ? "*" : "#") + std::string(c.child_value()) + (answer ? "*" : "#");
    } else if (name == "span") {
      s += "<" + shape(c) + ">";
    }
  }
  return s;
}

std::string question(const std::string& src, const std::string& extra = "") {
  return "<zeto:activitytext id=\"q\" data-quiz-question-text=\"true\" style=\"width:700px;height:300px;font-size:30px;"
         "color:#000000\" src=\"" +
         src + "\" " + extra + "></zeto:activitytext>";
}

class FindWordTest : public parlo::test::ActivityPageTest {
protected:
  void SetUp() override {
    ActivityPageTest::SetUp();
    VLElement::setTagClass(TSound::TAG, [](const pugi::xml_node& n, VLContainer* o) { return TSound::getInstance(n, o); });
    plays().clear();
  }
  void TearDown() override {
    ActivityPageTest::TearDown();
    VLContentElements::install();
  }
  // A find-the-word page: its activity values, the question's markup and two answer sounds.
  VLActivityText& page(const std::string& values, const std::string& src, const std::string& extra = "") {
    const std::string act = R"({"activity_type":"fw","correct_sound":"ok","wrong_sound":"no")" +
                            std::string(values.empty() ? "" : ",") + values + "}";
    const std::string sounds = R"(<audio id="ok" style="width:1px;height:1px"/><audio id="no" style="width:1px;height:1px"/>)";
    EXPECT_TRUE(build(act, question(src, extra) + sounds)) << error;
    return child<VLActivityText>("q");
  }
  std::vector<std::string> shapes(VLActivityText& t) {
    std::vector<std::string> v;
    for (pugi::xml_node p = t.xml().first_child(); p; p = p.next_sibling()) v.push_back(shape(p));
    return v;
  }
  std::shared_ptr<rt::LinkElement> link(VLActivityText& t, const std::string& word) {
    auto l = t.findWordLink(word);
    if (!l) ADD_FAILURE() << "no link " << word;
    return l;
  }
  // The link's glyphs on the stage.
  rt::Rectangle bounds(VLActivityText& t, const std::string& word) {
    auto l = link(t, word);
    auto r = l ? t.linkBounds(*l) : std::nullopt;
    EXPECT_TRUE(r) << word;
    return r.value_or(rt::Rectangle());
  }
  void tap(VLActivityText& t, const std::string& word) {
    const rt::Rectangle r = bounds(t, word);
    runtime->stage().tap(r.x + r.width / 2, r.y + r.height / 2);
    runtime->stepFrames(1);
  }
  std::string answer() const { return StrUtil::textForm(m_page->activity()->user_inputs()); }
  // The share of the link's pixels that have exactly this colour.
  double share(VLActivityText& t, const std::string& word, std::uint32_t colour) {
    const rt::Rectangle r = bounds(t, word);
    auto snap = runtime->stage().snapshot();
    int hit = 0, all = 0;
    for (int y = int(r.y) + 1; y < int(r.bottom()) - 1; ++y)
      for (int x = int(r.x) + 1; x < int(r.right()) - 1; ++x, ++all)
        if ((snap->getPixel(x, y) & 0xFFFFFF) == colour) ++hit;
    return all ? double(hit) / all : 0;
  }
};

TEST_F(FindWordTest, LinksAreBuiltFromBlanksWordsGroupsAndAlternatives) {
  struct Case {
    const char* values;
    std::string src, extra;
    std::vector<std::string> want;
  } cases[] = {
      {"", "I {saw} a {cat}.", "", {"#I# *saw* #a# *cat*."}},
      {"", "(hello), world", "", {"(#hello#), #world#"}},
      // Words of any script are words: Hangul text around a blank is tappable too.
      {"", "나는 {사과}를 먹었다", "", {"#나는# *사과*#를# #먹었다#"}},
      {"", "x {y}", "data-prefix=\"Q: \" data-sufix=\" end\"", {"#Q#: #x# *y* #end#"}},
      {"", "one&#10;{two}", "", {"#one#", "*two*"}},
      {R"("fw_limit":"on")", "He <{runs} fast> today", "data-prefix=\"Q \"", {"Q He <*runs* #fast#> today"}},
      {R"("fw_limit":"on")", "no <group", "", {"no <group"}},
      {R"("fw_limit":"toggle")", "<{went}/goes/go>", "", {"<*went*/#goes#/#go#>"}},
      {R"("fw_limit":"toggle")", "< a  b /{x}>", "", {"< #a b# /*x*>"}},
      {R"("fw_limit":"toggle")", "<{a/b}/c>", "", {"<*a/b*/#c#>"}},
      {R"("fw_limit":"toggle")", "<x/{y>", "", {"<#x#>"}},  // an alternative left open is dropped
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.src);
    EXPECT_EQ(shapes(page(c.values, c.src, c.extra)), c.want);
  }
}

TEST_F(FindWordTest, TapsPickAndUnpickWordsAndReportThePickedWordsInTextOrder) {
  VLActivityText& t = page("", "I {saw} a {cat}");
  tap(t, "saw");
  tap(t, "cat");
  EXPECT_EQ(answer(), R"(["saw","cat"])");
  EXPECT_TRUE(m_page->activity()->user_isCorrect());
  EXPECT_TRUE(m_page->activity()->user_isAll());
  EXPECT_EQ(t.wordState(*link(t, "saw")), VLActivityText::WordState::On);
  tap(t, "cat");  // unpicked: no sound
  EXPECT_EQ(answer(), R"(["saw"])");
  EXPECT_FALSE(m_page->activity()->user_isAll());
  tap(t, "I");
  EXPECT_EQ(answer(), R"(["I","saw"])");
  EXPECT_TRUE(m_page->activity()->user_isAll());
  EXPECT_FALSE(m_page->activity()->user_isCorrect());
  // Every accepted pick plays the correct sound, whether the word is an answer or not.
  EXPECT_EQ(plays(), (std::vector<std::string>{"ok", "ok", "ok"}));
}

TEST_F(FindWordTest, TappingEveryWordOfAKoreanTextIsNotCorrect) {
  VLActivityText& t = page("", "나는 {사과}를 먹었다");
  for (const char* w : {"나는", "사과", "를", "먹었다"}) t.findWordClick(*link(t, w));
  EXPECT_TRUE(m_page->activity()->user_isAll());
  EXPECT_FALSE(m_page->activity()->user_isCorrect());
  for (const char* w : {"나는", "를", "먹었다"}) t.findWordClick(*link(t, w));
  EXPECT_EQ(answer(), R"(["사과"])");
  EXPECT_TRUE(m_page->activity()->user_isCorrect());
}

TEST_F(FindWordTest, LimitsRefuseTapsWithTheWrongSound) {
  {
    SCOPED_TRACE("qz_check_limit");
    VLActivityText& t = page(R"("qz_check_limit":true)", "I {saw} a {cat}");
    tap(t, "saw");
    tap(t, "cat");
    plays().clear();
    tap(t, "I");  // a third pick with two answers
    EXPECT_EQ(plays(), std::vector<std::string>{"no"});
    EXPECT_EQ(answer(), R"(["saw","cat"])");
    EXPECT_EQ(t.wordState(*link(t, "I")), VLActivityText::WordState::Off);
    tap(t, "cat");
    EXPECT_EQ(answer(), R"(["saw"])");
    EXPECT_FALSE(m_page->activity()->user_isAll());
  }
  {
    SCOPED_TRACE("return-wrong");
    VLActivityText& t = page(R"("return-wrong":1)", "I {saw} a {cat}");
    plays().clear();
    tap(t, "I");
    EXPECT_EQ(plays(), std::vector<std::string>{"no"});
    EXPECT_TRUE(m_page->activity()->user_inputs().is_null());  // nothing reported
    tap(t, "saw");
    EXPECT_EQ(answer(), R"(["saw"])");
  }
  {
    SCOPED_TRACE("toggle");
    VLActivityText& t = page(R"("fw_limit":"toggle")", "He <{went}/goes/go> home");
    tap(t, "went");
    tap(t, "goes");  // the group's other pick goes off
    EXPECT_EQ(answer(), R"(["goes"])");
    EXPECT_EQ(t.wordState(*link(t, "went")), VLActivityText::WordState::Off);
  }
  {
    SCOPED_TRACE("input closed");
    VLActivityText& t = page("", "I {saw}");
    m_page->timeOut();
    plays().clear();
    tap(t, "saw");
    EXPECT_TRUE(plays().empty());
    EXPECT_EQ(t.wordState(*link(t, "saw")), VLActivityText::WordState::Off);
  }
}

// What shows: picked words take the picked colour; the solution gives unpicked answers the
// picked look and strikes wrong picks through at half alpha; a reset takes every look off.
TEST_F(FindWordTest, PickedSolvedAndResetWordsOnTheSnapshot) {
  VLActivityText& t = page(R"("fw_bg_color":[16711680],"fw_font_color":255)", "MMM {WWW} NNN {HHH}");
  const std::uint32_t red = 0xFF0000, white = 0xFFFFFF;
  EXPECT_EQ(share(t, "MMM", red), 0);
  tap(t, "MMM");
  EXPECT_GT(share(t, "MMM", red), 0.3);
  EXPECT_EQ(share(t, "WWW", red), 0);
  t.viewCorrect(false);
  runtime->stepFrames(1);
  EXPECT_GT(share(t, "WWW", red), 0.3);  // answers shown picked
  EXPECT_GT(share(t, "HHH", red), 0.3);
  EXPECT_EQ(share(t, "MMM", red), 0);  // the wrong pick: its red at half alpha over white
  EXPECT_GT(share(t, "MMM", 0xFF7F7F) + share(t, "MMM", 0xFF8080), 0.3);
  EXPECT_EQ(t.wordState(*link(t, "MMM")), VLActivityText::WordState::On);
  t.initElement();
  runtime->stepFrames(1);
  for (const char* w : {"MMM", "WWW", "HHH"}) {
    EXPECT_EQ(share(t, w, red), 0) << w;
    EXPECT_GT(share(t, w, white), 0.3) << w;
    EXPECT_EQ(t.wordState(*link(t, w)), VLActivityText::WordState::Off);
  }
}

TEST_F(FindWordTest, BackgroundColoursComeFromTheListThePaletteOrNothing) {
  VLPageHost::random = [] { return 0.5; };
  struct Case {
    const char* values;
    std::uint32_t colour;  // 0: no background
  } cases[] = {
      {"", VLConfig::randomBgColors.at(VLConfig::randomBgColors.size() / 2)},
      {R"("fw_bg_color":"")", 0},
      {R"("fw_bg_color":false)", 0},
      {R"("fw_bg_color":"[65280, 255]")", 0x0000FF},  // an array text: index floor(0.5 x 2)
      {R"("fw_bg_color":"0x00FF00")", 0x00FF00},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.values);
    VLActivityText& t = page(c.values, "MMM {WWW}");
    tap(t, "MMM");
    if (c.colour) EXPECT_GT(share(t, "MMM", c.colour), 0.3);
    else EXPECT_GT(share(t, "MMM", 0xFFFFFF), 0.3);
  }
}

}  // namespace
