// Stroke order: the base-36 data, the steps and ticks of each stroke on the timer, ranges and
// passes with their events, stopping at a stroke, the centre play button, loops, and bad data.
#include "vela/engine/element/activity/VLStroke.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "rt/display/BitmapData.h"
#include "rt/files/FileSystem.h"
#include "rt/image/ImageCodec.h"
#include "tests/support/SampleServiceFixture.h"
#include "tests/vela/engine/element/activity/ActivityPageKit.h"
#include "vela/common/action/IActionPlayer.h"
#include "vela/engine/element/VLButton.h"
#include "vela/engine/loader/VLImgLoader.h"

using namespace vela;

namespace {

// A stroke's data: a square outline around its centre line.
Json strokeOf(const std::vector<std::string>& dirs, const std::string& box = "0,0|1s,0|1s,1s|0,1s") {
  Json lines = Json::array();
  std::size_t from = 0;
  while (from <= box.size()) {
    std::size_t bar = box.find('|', from);
    lines.push_back(box.substr(from, bar == std::string::npos ? std::string::npos : bar - from));
    if (bar == std::string::npos) break;
    from = bar + 1;
  }
  return {{"lines", lines}, {"dirs", dirs}, {"thick", 20}};
}

class StrokeTest : public parlo::test::ActivityPageTest {
protected:
  void SetUp() override {
    ActivityPageTest::SetUp();
    root = parlo::test::tempDir("stroke");
    parlo::service::ServiceOptions o;
    o.root = root;
    server = std::make_unique<parlo::test::SampleServer>(o);
    rt::BitmapData png(100, 100, true, 0x00000000);
    ASSERT_TRUE(rt::FileSystem::writeFile(root + "/letter.png", rt::ImageCodec::encodePng(png)));
  }
  void TearDown() override {
    release();
    VLImgLoader::clearChahe();  // the next test's server may answer at the same address
    server.reset();
    ActivityPageTest::TearDown();
  }
  std::string pictureAttr() const { return "src='" + server->url("/letter.png") + "' "; }
  // Runs the loop until the picture has arrived (network and decoding on workers).
  bool picture(VLStroke& s) { return runtime->waitFor([&] { return s.isBmpLoaded(); }, 10000); }
  std::string root;
  std::unique_ptr<parlo::test::SampleServer> server;
  // A stroke element on a 100 x 100 picture (none: no picture at all).
  VLStroke& stroke(const Json& data, bool withPicture = true, const std::string& more = "") {
    const std::string src = withPicture ? pictureAttr() : "";
    std::string a = data.dump(), escaped;
    for (char c : a)
      escaped += c == '"' ? std::string("&quot;") : c == '&' ? std::string("&amp;") : c == '<' ? std::string("&lt;") : std::string(1, c);
    EXPECT_TRUE(build(R"({"activity_type":"etc"})", "<zeto:stroke id='s' " + src +
                                                          "style='width:100px;height:100px' data=\"" + escaped + "\"/>" + more))
        << error;
    VLStroke& s = child<VLStroke>("s");
    if (withPicture) {
      EXPECT_TRUE(picture(s));
    }
    completed.clear();
    states.clear();
    conns.clear();
    conns.push_back(s.addEventListener(ActionPlayerEvent::COMPLETED_ONE, [this](rt::Event& e) {
      completed.push_back(static_cast<int>(static_cast<ActionPlayerEvent&>(e).time));
    }));
    conns.push_back(s.addEventListener(ActionPlayerEvent::STATE_CHANGE, [this](rt::Event& e) {
      states.push_back(static_cast<ActionPlayerEvent&>(e).state);
    }));
    return s;
  }
  // Five strokes, each one centre segment.
  static Json five(Json extra = Json::object()) {
    Json d = extra;
    d["data"] = Json::array();
    for (int i = 0; i < 5; ++i) d["data"].push_back(strokeOf({"0,0", "2s,0"}));
    return d;
  }
  // Lets n ticks of the element's timer pass.
  void ticks(VLStroke& s, int n) { runtime->advance(s.speed() * n + 1); }
  static bool painted(const VLStroke::MyInfo& i) { return !i.m_draw->graphics().empty(); }
  std::vector<int> completed;
  std::vector<std::string> states;
  std::vector<rt::Connection> conns;
};

TEST(StrokeData, PointTextsAreBase36Pairs) {
  struct Case { const char* text; bool ok; double x, y; } cases[] = {
      {"1a,2f", true, 46, 87}, {"zz,10", true, 1295, 36}, {"ZZ,1A", true, 1295, 46}, {"!!,5", true, 0, 5},
      {"5", false, 0, 0},      {"1,2,3", false, 0, 0},    {"!!,??", false, 0, 0},   {",", false, 0, 0},
      {"zzzzzzzzzzzzzzzzzzzz,1", true, 1e9, 1},
  };
  for (const auto& c : cases) {
    auto p = VLStroke::parsePoint(c.text);
    ASSERT_EQ(p.has_value(), c.ok) << c.text;
    if (!p) continue;
    EXPECT_EQ(p->x, c.x) << c.text;
    EXPECT_EQ(p->y, c.y) << c.text;
  }
}

TEST(StrokeData, StepsFollowTheLongestSegment) {
  EXPECT_EQ(VLStroke::segmentSteps(100, 100), 10);
  EXPECT_EQ(VLStroke::segmentSteps(25, 100), 3);
  EXPECT_EQ(VLStroke::segmentSteps(1, 100), 1);
  EXPECT_EQ(VLStroke::segmentSteps(0, 100), 0);
  EXPECT_EQ(VLStroke::segmentSteps(0, 0), 0);  // every centre line without length
  EXPECT_EQ(VLStroke::segmentSteps(std::numeric_limits<double>::infinity(), 0), 0);
}

TEST_F(StrokeTest, StrokesTakeTheirStepsAndTicks) {
  // Centre lines of lengths 100 and 25: 10 and 3 steps, 21 and 14 ticks.
  VLStroke& s = stroke({{"data", {strokeOf({"0,0", "2s,0"}), strokeOf({"0,0", "p,0"})}}, {"line-color", 0xFF0000}});
  ASSERT_EQ(s.strokes().size(), 2u);
  EXPECT_DOUBLE_EQ(s.maxLen(), 100);
  EXPECT_DOUBLE_EQ(s.speed(), 60);
  s.playFrom();
  EXPECT_EQ(states, std::vector<std::string>{"playing"});
  ticks(s, 1);
  EXPECT_EQ(s.steps().size(), 10u);
  ticks(s, 20);
  EXPECT_EQ(s.currentTime(), 2);  // stroke 1 finished after 21 ticks
  ticks(s, 1);
  EXPECT_EQ(s.steps().size(), 3u);
  ticks(s, 13);
  EXPECT_EQ(s.currentTime(), 3);
  ticks(s, 1);  // the pass ends on the next tick, painting nothing
  EXPECT_EQ(completed, std::vector<int>{2});
  EXPECT_EQ(s.playerState(), "paused");
  EXPECT_FALSE(s.timerRunning());
  EXPECT_EQ(states, (std::vector<std::string>{"playing", "paused"}));
}

TEST_F(StrokeTest, ARangeWithPassesRepaintsAndThenStops) {
  VLStroke& s = stroke(five());
  s.playFrom(2, 3, 2);
  EXPECT_TRUE(painted(s.strokes()[0]));  // stroke 1 shown finished
  EXPECT_FALSE(painted(s.strokes()[1]));
  ticks(s, 2 * 21 + 1);
  EXPECT_EQ(completed, std::vector<int>{3});
  EXPECT_FALSE(painted(s.strokes()[1]));  // painted again from the start of the range
  ticks(s, 2 * 21 + 1);
  EXPECT_EQ(completed, (std::vector<int>{3, 3}));
  EXPECT_FALSE(s.timerRunning());
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(painted(s.strokes()[i])) << i;
  EXPECT_FALSE(painted(s.strokes()[3]));
  // An end before the start becomes none: strokes 4 to the last.
  s.playFrom(4, 2, 1);
  ticks(s, 2 * 21 + 1);
  EXPECT_EQ(completed.back(), 5);
}

TEST_F(StrokeTest, StopAtAStrokeAndThePlayButton) {
  VLStroke& s = stroke(five({{"data-centerPlayBtn", "play"}}), true,
                       "<zeto:button id='play' style='width:20px;height:20px'/>");
  s.playFrom();
  ticks(s, 30);
  s.stopAt(0);  // as 1: every stroke cleared
  for (const auto& i : s.strokes()) EXPECT_FALSE(painted(i));
  EXPECT_EQ(s.currentTime(), 1);
  s.playFrom(1, -1, -1);
  ticks(s, 25);
  const int at = s.currentTime();
  s.stopAt(7);  // beyond the strokes: only stops
  EXPECT_EQ(s.currentTime(), at);
  EXPECT_FALSE(s.timerRunning());
  // The centre button pressed: the interrupted stroke again from its beginning.
  auto& btn = child<VLButton>("play");
  EXPECT_TRUE(btn.display());
  btn.setState(2);
  EXPECT_TRUE(s.timerRunning());
  EXPECT_FALSE(btn.display());
  EXPECT_EQ(s.currentTime(), at);
  EXPECT_FALSE(painted(s.strokes()[at - 1]));
}

TEST_F(StrokeTest, LoopsRestartAtTheFirstStroke) {
  VLStroke& s = stroke({{"loop", true}, {"data-speed", 30}, {"data", {strokeOf({"0,0", "2s,0"})}}});
  EXPECT_DOUBLE_EQ(s.speed(), 30);
  s.playFrom();
  ticks(s, 22);
  EXPECT_EQ(completed, std::vector<int>{1});
  EXPECT_TRUE(s.timerRunning());
  EXPECT_FALSE(painted(s.strokes()[0]));  // all strokes cleared for the next pass
}

TEST_F(StrokeTest, DotsFadeAndOutlinesFill) {
  VLStroke& s = stroke({{"data", {strokeOf({"a,a"}), strokeOf({})}}});
  s.playFrom();
  ticks(s, 1);
  EXPECT_NEAR(s.strokes()[0].m_draw->alpha(), 0.25, 1e-9);
  ticks(s, 3);
  EXPECT_NEAR(s.strokes()[0].m_draw->alpha(), 1, 1e-9);
  ticks(s, 40);
  EXPECT_TRUE(painted(s.strokes()[1]));
}

TEST_F(StrokeTest, BadDataGivesDefaultsAndNoCrash) {
  struct Case { std::string data; std::size_t strokes; } cases[] = {
      {"not json", 0},
      {"[1,2]", 0},
      {R"({"data":[{"lines":["0,0","a,0","a,a"],"dirs":["0,0","a,a"]}]})", 0},   // three outline points: dropped
      {R"({"data":[{"lines":["0,0","a,0",5,{"x":1},"a,a","0,a"],"dirs":[null,"0,0"]}]})", 1},
      {R"({"data":"x","data-speed":-5,"line-color":16777216,"line-color-normal":-1})", 0},
      {R"({"data":[{"lines":["0,0","a,0","a,a","0,a"],"dirs":["5,5","5,5","5,5"]}]})", 1},  // no length
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data);
    std::string a = c.data, escaped;
    for (char ch : a) escaped += ch == '"' ? std::string("&quot;") : ch == '<' ? std::string("&lt;") : std::string(1, ch);
    ASSERT_TRUE(build(R"({"activity_type":"etc"})", "<zeto:stroke id='s' " + pictureAttr() +
                                                        "style='width:100px;height:100px' data=\"" + escaped + "\"/>"));
    VLStroke& s = child<VLStroke>("s");
    ASSERT_TRUE(picture(s));
    EXPECT_EQ(s.strokes().size(), c.strokes);
    EXPECT_DOUBLE_EQ(s.speed(), 60);
    EXPECT_EQ(s.color(), 0u);
    EXPECT_EQ(s.focusColor(), 0u);
    std::vector<int> passes;
    auto conn = s.addEventListener(ActionPlayerEvent::COMPLETED_ONE, [&](rt::Event& e) {
      passes.push_back(static_cast<int>(static_cast<ActionPlayerEvent&>(e).time));
    });
    s.playFrom(-1, -1, 3);
    runtime->advance(60 * 60);
    EXPECT_EQ(passes.size(), 3u);
    EXPECT_FALSE(s.timerRunning());
  }
}

TEST_F(StrokeTest, APlayBeforeThePictureWaitsForIt) {
  VLStroke& s = stroke(five(), false);
  s.playFrom(2, 3, 1);
  EXPECT_FALSE(s.timerRunning());
  EXPECT_FALSE(s.isBmpLoaded());
  // Played by its page with "autoplay": starts once shown with a picture.
  VLStroke& a = stroke(five({{"autoplay", "true"}}));
  m_page->playElement(false);
  EXPECT_TRUE(a.timerRunning());
  m_page->pauseElement();
  EXPECT_FALSE(a.timerRunning());
  m_page->initElement();
  EXPECT_EQ(a.playerState(), "ready");
  EXPECT_EQ(a.currentTime(), -1);
}

}  // namespace

namespace {

// On screen: the stroke being painted shows in the focus colour as far as it has come, only
// inside its outline, and turns to the normal colour once done.
TEST_F(StrokeTest, PaintsInsideTheOutlineOnScreen) {
  VLStroke& s = stroke({{"line-color", 0xFF0000}, {"line-color-normal", 0x0000FF}, {"data", {strokeOf({"0,0", "2s,0"})}}});
  m_page->resized();
  s.playFrom();
  ticks(s, 3);  // 3 of 10 steps: 30 px of the centre line
  auto px = [this](int x, int y) { return runtime->stage().snapshot()->getPixel(x, y); };
  EXPECT_EQ(px(10, 4), 0xFF0000u);
  EXPECT_EQ(px(55, 4), 0xFFFFFFu);
  ticks(s, 20);
  EXPECT_EQ(px(10, 4), 0x0000FFu);
  EXPECT_EQ(px(55, 4), 0x0000FFu);
  EXPECT_EQ(px(80, 4), 0xFFFFFFu);  // beyond the outline (64 px wide): masked away
  EXPECT_EQ(px(30, 40), 0xFFFFFFu);  // inside the outline, away from the centre line
}

}  // namespace

namespace {

TEST_F(StrokeTest, APlayAskedBeforeThePictureStartsWhenItArrives) {
  std::string data = five({{"autoplay", true}}).dump(), escaped;
  for (char c : data) escaped += c == '"' ? std::string("&quot;") : std::string(1, c);
  ASSERT_TRUE(build(R"({"activity_type":"etc"})", "<zeto:stroke id='s' " + pictureAttr() +
                                                      "style='width:100px;height:100px' data=\"" + escaped + "\"/>"));
  m_page->playElement(false);  // as a rule before the picture is there
  VLStroke& s = child<VLStroke>("s");
  ASSERT_TRUE(picture(s));
  runtime->stepFrames(1);
  EXPECT_TRUE(s.timerRunning());
  EXPECT_EQ(s.strokeLayer()->parent(), &s);
}

}  // namespace
