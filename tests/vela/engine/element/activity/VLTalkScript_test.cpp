// A dialogue line: the record it reads from its group, and where its icons, balloon and text go
// for a given width, checked on rendered snapshots.
#include "vela/engine/element/activity/VLTalkScript.h"

#include <gtest/gtest.h>

#include <map>

#include "rt/display/Stage.h"
#include "rt/files/FileSystem.h"
#include "rt/image/ImageCodec.h"
#include "tests/support/SampleServiceFixture.h"
#include "tests/support/TestSupport.h"
#include "vela/engine/activity/VLActivityGroup.h"
#include "vela/engine/VLStyle.h"
#include "vela/engine/element/activity/VLTalkConfig.h"
#include "vela/engine/loader/VLImgLoader.h"

namespace vela {
namespace {

// A talk box as far as its lines see it.
class Box : public ITalkScriptBox {
public:
  const VLTalkConfig& cfgA() const override { return a; }
  const VLTalkConfig& cfgB() const override { return b; }
  rt::BitmapDataPtr myIconData() const override { return my; }
  double paddingLR() const override { return pLR; }
  double paddingTB() const override { return pTB; }
  double gapIcon() const override { return gap; }
  double roundR() const override { return 8; }
  TalkMargins scriptMargins() const override { return margins; }
  void updateScript() override { ++restacks; }
  std::shared_ptr<VLStyle> talkStyle(TalkStyle which) const override {
    auto it = styles.find(which);
    return it == styles.end() ? nullptr : it->second;
  }
  void scriptPlayComplete(VLTalkScript& line) override { completed.push_back(&line); }
  void setFocusByScript(VLTalkScript& line) override { focusedBy.push_back(&line); }
  bool isPlaying() const override { return playing; }
  int playIdx() const override { return idx; }
  std::string playType() const override { return type; }
  const std::vector<std::shared_ptr<VLTalkScript>>& scripts() const override { return lines; }
  int ballonClick() const override { return click; }
  VLPage* scriptPage() const override { return page; }
  std::string getABSUrl(const std::string& url) const override { return url.empty() ? url : base + url; }
  VLTalkConfig a, b;
  std::map<TalkStyle, std::shared_ptr<VLStyle>> styles;
  std::vector<VLTalkScript*> completed, focusedBy;
  bool playing = false;
  int idx = 0;
  std::string type;
  std::vector<std::shared_ptr<VLTalkScript>> lines;
  int click = ITalkScriptBox::PLAY_ORG;
  VLPage* page = nullptr;
  std::string base;
  rt::BitmapDataPtr my;
  double pLR = 10, pTB = 5, gap = 30;
  TalkMargins margins;
  int restacks = 0;
};

TEST(TalkScriptRecord, GroupGivesALineOnlyWithASpeakerAScriptAndAudio) {
  auto group = [](const std::string& text, bool audio, Json tr = nullptr) {
    Json data = Json::array({Json{{"type", "text"}, {"src", text}}});
    if (audio) data.push_back(Json{{"type", "audio"}, {"src", "a/1.mp3"}, {"data-break-word", "안 녕"}});
    if (!tr.is_null()) data.push_back(Json{{"type", "translation"}, {"src", tr}});
    return VLActivityGroup(Json{{"id", "id_talk_script_0"}, {"data", data}});
  };
  struct Case {
    std::string text;
    bool audio;
    bool line;
    std::string speaker, script;
  } cases[] = {
      {"A: 안녕하세요", true, true, "A", "안녕하세요"},
      {" B \u3000: 네, 반가워요 \u3000", true, true, "B", "네, 반가워요"},
      {"A: x: y", true, true, "A", "x: y"},
      {"C: 안녕", true, false, "", ""},
      {"안녕", true, false, "", ""},
      {"A:  \u3000", true, false, "", ""},
      {"A: 안녕", false, false, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = VLTalkScript::group2obj(group(c.text, c.audio));
    ASSERT_EQ(r.has_value(), c.line);
    if (!r) continue;
    EXPECT_EQ((*r)["speaker"], c.speaker);
    EXPECT_EQ((*r)["script"], c.script);
    EXPECT_EQ((*r)["mp3"], "a/1.mp3");
    EXPECT_EQ((*r)["pronounce"], "안 녕");
    EXPECT_EQ((*r)["hint"], Json::object());
  }
  EXPECT_EQ((*VLTalkScript::group2obj(group("A: a", true, Json{{"en", "hi"}})))["hint"]["en"], "hi");
  EXPECT_EQ((*VLTalkScript::group2obj(group("A: a", true, "{\"ja\":\"やあ\"}")))["hint"]["ja"], "やあ");
  EXPECT_EQ((*VLTalkScript::group2obj(group("A: a", true, "{bad")))["hint"], Json::object());
}

class TalkScript : public parlo::test::RuntimeTest {
protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    root = parlo::test::tempDir("talkscript");
    // Role icons 40 x 60: A green, B blue.
    put("/a.png", 40, 60, 0x00FF00);
    put("/b.png", 40, 60, 0x0000FF);
    parlo::service::ServiceOptions o;
    o.root = root;
    server = std::make_unique<parlo::test::SampleServer>(o);
    box.a.setup(Json{{"icon", server->url("/a.png")}, {"bgColor_N", "#FF0000"}, {"bgColor_F", "#FFFF00"}});
    box.b.setup(Json{{"icon", server->url("/b.png")}, {"bgColor_N", "#00FFFF"}, {"bgColor_F", "#FF00FF"}});
    box.a.load(nullptr, nullptr);
    box.b.load(nullptr, nullptr);
    ASSERT_TRUE(rt().waitFor([&] { return box.a.settled() && box.b.settled(); }, 10000));
    ASSERT_TRUE(box.a.iconData() && box.b.iconData());
  }
  void TearDown() override {
    if (line) VLTalkScript::returnInstance(line);
    line.reset();
    box.a.unload();
    box.b.unload();
    VLImgLoader::clearChahe();
    server.reset();
    RuntimeTest::TearDown();
  }
  void put(const std::string& path, int w, int h, std::uint32_t rgb) {
    ASSERT_TRUE(rt::FileSystem::writeFile(root + path, rt::ImageCodec::encodePng(rt::BitmapData(w, h, true, 0xFF000000u | rgb))));
  }
  void make(const std::string& speaker, const std::string& script, double width) {
    line = VLTalkScript::getInstance(&box);
    line->setup(Json{{"speaker", speaker}, {"script", script}, {"mp3", "a.mp3"}});
    rt().stage().addChild(line);
    line->load(width);
  }
  std::uint32_t px(int x, int y) { return rt().stage().snapshot()->getPixel(x, y) & 0xFFFFFF; }
  std::string root;
  std::unique_ptr<parlo::test::SampleServer> server;
  Box box;
  VLTalkScriptPtr line;
};

TEST_F(TalkScript, SpeakerAHasTheIconLeftAndTheBalloonTailPointingAtIt) {
  box.margins = {6, 6, 4, 4};
  make("A", "Hi", 300);
  ASSERT_GT(line->getHeight(), 0);
  // Icon at (10, 5), 40 x 60; balloon from x 80 (10 + 40 + 30), y 5, its tail at (50, 35).
  // The balloon's bounds run from the tail's point to the body's right edge.
  const auto b = line->balloon().getBounds(line.get());
  EXPECT_NEAR(b.x, 50, 1);
  EXPECT_EQ(px(30, 30), 0x00FF00u);   // role icon
  EXPECT_EQ(px(83, 8), 0xFF0000u);    // balloon body, near its top left corner
  EXPECT_EQ(px(76, 20), 0xFF0000u);   // the tail, between icon and body
  EXPECT_EQ(px(70, 32), 0xFFFFFFu);   // below the tail
  EXPECT_EQ(px(int(b.x + b.width) + 3, 10), 0xFFFFFFu);
  EXPECT_EQ(px(int(b.x + b.width) - 3, 10), 0xFF0000u);
  EXPECT_EQ(line->textLayer().x(), 86);
  EXPECT_EQ(line->textLayer().y(), 9);
  // Row: the icon is the tallest part, so 60 + 2 x 5.
  EXPECT_EQ(line->getHeight(), 70);
  line->setFocus(true);
  EXPECT_EQ(px(83, 8), 0xFFFF00u);
  line->setFocus(false);
  EXPECT_EQ(px(83, 8), 0xFF0000u);
}

TEST_F(TalkScript, SpeakerBMirrorsTheRowWithTheLearnerIconLeftOfTheBalloon) {
  box.my = std::make_shared<rt::BitmapData>(20, 20, true, 0xFF000000u);
  box.margins = {6, 6, 4, 4};
  make("B", "Hi", 300);
  ASSERT_GT(line->getHeight(), 0);
  const auto b = line->balloon().getBounds(line.get());
  EXPECT_EQ(px(270, 30), 0x0000FFu);  // role icon at 250..290
  EXPECT_EQ(px(224, 20), 0x00FFFFu);  // the tail points right at (250, 35)
  EXPECT_EQ(px(230, 33), 0xFFFFFFu);
  EXPECT_NEAR(b.x + b.width, 250, 1);  // the body's left edge is the bounds' left
  EXPECT_EQ(px(int(b.x) + 4, 8), 0x00FFFFu);  // body, near its top left corner
  EXPECT_EQ(px(int(b.x) - 3, 10), 0xFFFFFFu);
  // The learner icon sits left of the balloon, centred on the 60-high row content.
  EXPECT_EQ(line->myIconLayer().y(), 5 + 20);
  EXPECT_NEAR(line->myIconLayer().x() + 20, b.x, 1);
}

TEST_F(TalkScript, NarrowLinesGetAnEmptyBalloonRowInsteadOfNoHeight) {
  box.margins = {0, 0, 3, 3};
  // Text width = width - 20 - 40 - 30: 110, 12, 0 and below 0.
  struct Case {
    double width;
    bool text;
  } cases[] = {{200, true}, {102, false}, {90, false}, {50, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    make("A", "A long line of speech that wraps", c.width);
    EXPECT_EQ(line->textLayer().getBounds(line.get()).width > 1, c.text);
    EXPECT_EQ(line->getHeight(), 60 + 2 * 5);
    if (c.text) {
      EXPECT_LE(line->textLayer().getBounds(line.get()).width, 110.5);
    }
    VLTalkScript::returnInstance(line);
    line.reset();
  }
  // Without icons or paddings the empty row still has a height.
  box.a.unload();
  box.pTB = 0;
  box.margins = {};
  make("A", "x", 10);
  EXPECT_GT(line->getHeight(), 0);
}

TEST_F(TalkScript, AWidthChangeLaysTheLineOutAgainAndKeepsTheScore) {
  make("A", "Hi", 300);
  line->setScore(80);
  const int before = box.restacks;
  line->resize(250);
  EXPECT_EQ(line->width(), 250);
  EXPECT_GT(box.restacks, before);
  EXPECT_GT(line->getHeight(), 0);
  EXPECT_EQ(line->score(), 80);
  VLTalkScript::returnInstance(line);
  EXPECT_EQ(line->score(), -1);
  EXPECT_EQ(line->box(), nullptr);
  EXPECT_EQ(line->width(), -1);
  // The pool hands the same line out again.
  auto again = VLTalkScript::getInstance(&box);
  EXPECT_EQ(again, line);
}

TEST_F(TalkScript, TheTranslationViewShowsTheCurrentLanguagesTextInTheBalloon) {
  line = VLTalkScript::getInstance(&box);
  line->setup(Json{{"speaker", "A"}, {"script", "Hi"}, {"hint", Json{{"en", "Hello, how are you"}}}});
  rt().stage().addChild(line);
  line->load(300);
  EXPECT_EQ(line->hint(), "Hello, how are you");
  const double scriptWidth = line->balloon().getBounds(line.get()).width;
  line->setViewTrans(true);
  EXPECT_TRUE(line->viewTrans());
  EXPECT_GT(line->getHeight(), 0);
  EXPECT_GT(line->balloon().getBounds(line.get()).width, scriptWidth + 20);
  line->setViewTrans(false);
  EXPECT_NEAR(line->balloon().getBounds(line.get()).width, scriptWidth, 0.01);
  line->setViewTrans(true);
  VLTalkScript::returnInstance(line);
  EXPECT_FALSE(line->viewTrans());
}

TEST_F(TalkScript, HidingAFocusedLineUnfocusesItAndEveryCallRestacks) {
  make("A", "Hi", 300);
  line->setFocus(true);
  const int before = box.restacks;
  line->setLineVisible(false);
  EXPECT_FALSE(line->focused());
  line->setLineVisible(true);
  line->setLineVisible(true);
  EXPECT_GE(box.restacks, before + 3);
}

}  // namespace
}  // namespace vela
