// Tracing: pointer scripts through ordered guide points with their hit squares and corridor,
// the ink, the guide circles and arrow on screen, blinking, the error sound, the report after
// every pen-up, and bad settings and points.
#include "vela/engine/element/activity/VLDraw.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/MediaFixtures.h"
#include "tests/vela/engine/element/activity/ActivityPageKit.h"
#include "vela/common/loader/SoundCache.h"
#include "vela/engine/VLConfig.h"

using namespace vela;

namespace {

constexpr double X0 = 100, Y0 = 100;  // the element's place on the stage

class DrawTest : public parlo::test::ActivityPageTest {
protected:
  void SetUp() override {
    ActivityPageTest::SetUp();
    VLConfig::drawingShowArrow = true;  // as the application sets it
  }
  void TearDown() override {
    VLConfig::drawingShowArrow = false;
    SoundCache::clearChahe();
    ActivityPageTest::TearDown();
  }
  // A tracing page; points as [x, y, move] triples.
  VLDraw& draw(const Json& points, Json settings = Json::object(), bool play = true) {
    Json pts = Json::array();
    for (const Json& p : points) pts.push_back({{"x", p[0]}, {"y", p[1]}, {"move", p[2]}});
    settings["activity_type"] = "dw";
    settings["correct-answer"] = pts.dump();
    if (!settings.contains("ln-offset")) settings["ln-offset"] = 10;
    if (!settings.contains("line-thick")) settings["line-thick"] = 6;
    if (!settings.contains("line-color")) settings["line-color"] = 0x0000FF;
    std::string a = settings.dump(), escaped;
    for (char c : a) escaped += c == '&' ? std::string("&amp;") : c == '<' ? std::string("&lt;") : std::string(1, c);
    EXPECT_TRUE(build(escaped, "<zeto:draw id='d' style='-zeto-horizontal-position:100px;-zeto-vertical-position:100px;"
                               "width:200px;height:150px;background-color:#ffffff'/>"))
        << error;
    if (play) m_page->playElement(false);
    return child<VLDraw>("d");
  }
  void down(double x, double y) { runtime->stage().pointerDown(X0 + x, Y0 + y); }
  void move(double x, double y) { runtime->stage().pointerMove(X0 + x, Y0 + y); }
  void up(double x, double y) { runtime->stage().pointerUp(X0 + x, Y0 + y); }
  // A stroke through the given local points, pressed at the first and lifted at the last.
  void stroke(std::initializer_list<rt::Point> pts) {
    auto it = pts.begin();
    down(it->x, it->y);
    for (++it; it != pts.end(); ++it) move(it->x, it->y);
    up((pts.end() - 1)->x, (pts.end() - 1)->y);
  }
  std::uint32_t pixel(double x, double y) {
    auto snap = runtime->stage().snapshot();
    return snap->getPixel(static_cast<int>(X0 + x), static_cast<int>(Y0 + y));
  }
  int userInputs() const { return static_cast<int>(std::count(events.begin(), events.end(), "user_input")); }
  std::string errorSound() {
    if (dir.empty()) dir = parlo::test::tempDir("draw");
    std::string d = dir;
    VLPageHost::engineTempDir = [d] { return d; };
    EXPECT_TRUE(parlo::test::writeFileBytes(dir + "/e.wav", parlo::test::makeWav(parlo::test::sineTone(440, 2000, 22050, 1), 22050, 1)));
    return "file://" + dir + "/e.wav";
  }
  std::string dir;
};

// A segment 0 -> 1 and a dot 2.
const Json kLetter = Json::array({Json::array({20, 20, true}), Json::array({120, 20, false}), Json::array({60, 100, true})});

TEST_F(DrawTest, TracesASegmentAndADotAndReportsEveryPenUp) {
  VLDraw& d = draw(kLetter);
  ASSERT_EQ(d.points().size(), 3u);
  EXPECT_EQ(d.guideIndex(), 0);
  stroke({{20, 20}, {50, 22}, {90, 18}, {121, 21}});
  EXPECT_EQ(d.reached(), 2);
  EXPECT_EQ(d.guideIndex(), 2);
  EXPECT_FALSE(d.stroking());
  // Every pen-up reports; the record is not complete while the trace is not.
  EXPECT_FALSE(m_page->activity()->user_isAll());
  EXPECT_EQ(userInputs(), 0);
  stroke({{61, 99}});  // the dot: press and lift in its square
  EXPECT_EQ(d.reached(), 3);
  EXPECT_TRUE(m_page->activity()->user_isAll());
  EXPECT_TRUE(m_page->activity()->user_isCorrect());
  EXPECT_EQ(StrUtil::textForm(m_page->activity()->user_inputs()), "");
  EXPECT_EQ(userInputs(), 1);
  EXPECT_TRUE(d.guide()->graphics().empty());
  // Ink on screen: the stroke's line and the dot; later presses are refused.
  EXPECT_EQ(pixel(70, 20), 0x0000FFu);
  EXPECT_EQ(pixel(61, 99), 0x0000FFu);
  EXPECT_EQ(pixel(40, 60), 0xFFFFFFu);
  down(20, 20);
  EXPECT_FALSE(d.stroking());
}

TEST_F(DrawTest, APressBeforeTheFirstGuideIsRefused) {
  VLDraw& d = draw(kLetter, Json::object(), false);
  EXPECT_EQ(d.guideIndex(), -1);
  stroke({{20, 20}, {121, 20}});
  EXPECT_FALSE(d.stroking());
  EXPECT_EQ(d.reached(), 0);
  EXPECT_EQ(d.guideIndex(), -1);
  EXPECT_TRUE(d.ink()->graphics().empty());
  m_page->playElement(false);
  EXPECT_EQ(d.guideIndex(), 0);
  stroke({{20, 20}, {121, 20}});
  EXPECT_EQ(d.reached(), 2);
}

TEST_F(DrawTest, TheGuideOnScreenCirclesAndArrow) {
  VLDraw& d = draw(kLetter, {{"activity_hint_color", 0xFF00CC}, {"circle_bgcolor", 0x00AA00}, {"activity_hint_thick", 4}});
  EXPECT_TRUE(d.showArrow());
  auto greenish = [](std::uint32_t c) { return ((c >> 8) & 255) > 180 && ((c >> 16) & 255) < 140; };
  auto pink = [](std::uint32_t c) { return ((c >> 16) & 255) > 200 && (c & 255) > 150 && ((c >> 8) & 255) < 150; };
  EXPECT_TRUE(greenish(pixel(20, 27))) << std::hex << pixel(20, 27);    // the start circle, below the arrow
  EXPECT_TRUE(greenish(pixel(120, 20))) << std::hex << pixel(120, 20);  // the end circle
  EXPECT_TRUE(pink(pixel(70, 20))) << std::hex << pixel(70, 20);        // the arrow between them
  EXPECT_EQ(pixel(60, 100), 0xFFFFFFu);
  // Without arrows: one circle, moving to the segment's end once its start is reached.
  VLDraw& n = draw(kLetter, {{"activity_show_hint", "n"}, {"circle_bgcolor", 0x00AA00}});
  EXPECT_FALSE(n.showArrow());
  EXPECT_TRUE(greenish(pixel(20, 20)));
  EXPECT_EQ(pixel(120, 20), 0xFFFFFFu);
  down(20, 20);
  EXPECT_EQ(n.reached(), 1);
  EXPECT_TRUE(greenish(pixel(120, 20))) << std::hex << pixel(120, 20);
  EXPECT_FALSE(greenish(pixel(10, 30)));
  up(20, 20);
}

TEST_F(DrawTest, HitSquaresIncludeTheirTopAndExcludeTheirBottomEdge) {
  // r = 10 below P0 (not rotated): y = 30 is outside, y = 10 inside.
  VLDraw& d = draw(kLetter);
  stroke({{20, 30}});
  EXPECT_EQ(d.reached(), 0);
  VLDraw& e = draw(kLetter);
  down(20, 10);
  EXPECT_EQ(e.reached(), 1);
  up(20, 10);
  // The squares turn with their segment: a vertical segment's end square.
  VLDraw& v = draw(Json::array({Json::array({50, 10, true}), Json::array({50, 110, false})}));
  stroke({{50, 10}, {52, 60}, {59, 111}});
  EXPECT_EQ(v.reached(), 2);
}

TEST_F(DrawTest, WrongMovesBlinkAndSoundAndLiftingHalfWaySendsBack) {
  VLDraw& d = draw(kLetter, {{"error_sound", errorSound()}});
  ASSERT_TRUE(parlo::test::settleMedia(*runtime));
  runtime->stepFrames(1);
  down(20, 20);
  move(70, 25);
  EXPECT_FALSE(d.errorPlaying());
  move(70, 45);  // out of the corridor: one error sound, blinking
  EXPECT_TRUE(d.errorPlaying());
  EXPECT_TRUE(d.blinking());
  move(75, 50);  // still out: the sound is not started again
  EXPECT_TRUE(d.errorPlaying());
  // The guide blinks: its first flip on the third frame, then every six frames.
  runtime->stepFrames(3);
  EXPECT_FALSE(d.guideVisible());
  runtime->stepFrames(6);
  EXPECT_TRUE(d.guideVisible());
  move(80, 20);  // back in: sound and blinking stop
  EXPECT_FALSE(d.errorPlaying());
  EXPECT_FALSE(d.blinking());
  up(80, 20);  // lifted half-way: back to the segment's start, error
  EXPECT_EQ(d.reached(), 0);
  EXPECT_TRUE(d.errorPlaying());
  EXPECT_TRUE(d.blinking());
  EXPECT_FALSE(m_page->activity()->user_isAll());
  EXPECT_EQ(pixel(70, 35), 0x0000FFu);  // the ink stays
  stroke({{20, 20}, {120, 20}});
  EXPECT_EQ(d.reached(), 2);
  EXPECT_FALSE(d.errorPlaying());
}

TEST_F(DrawTest, TwoDotsAndAHeldLastPoint) {
  VLDraw& d = draw(Json::array({Json::array({30, 30, true}), Json::array({150, 100, true})}));
  stroke({{32, 31}});
  EXPECT_EQ(d.reached(), 1);
  stroke({{150, 100}});
  EXPECT_EQ(d.reached(), 2);
  EXPECT_EQ(pixel(32, 31), 0x0000FFu);
  EXPECT_EQ(pixel(150 + 1, 100), 0x0000FFu);  // a dot of radius 3

  // Held on a stroke's last point, then moved on: an error without ink; lifting still counts.
  VLDraw& h = draw(kLetter);
  down(20, 20);
  move(120, 20);
  EXPECT_EQ(h.reached(), 2);
  move(120, 22);  // held on P1 (the end of its stroke)
  move(120, 60);  // no ink on the way out, and the held guide stays away
  EXPECT_EQ(pixel(120, 45), 0xFFFFFFu);
  EXPECT_FALSE(h.blinking());
  up(120, 60);
  EXPECT_EQ(h.reached(), 2);
  EXPECT_EQ(h.guideIndex(), 2);
}

TEST_F(DrawTest, SettingsAndPointsFallBack) {
  struct Case { Json offset; int radius; } cases[] = {{4, 5}, {51, 5}, {5, 5}, {50, 50}, {"x", 5}, {nullptr, 5}};
  for (const auto& c : cases) {
    Json s = Json::object();
    s["ln-offset"] = c.offset;
    EXPECT_EQ(draw(kLetter, s).radius(), c.radius) << c.offset.dump();
  }
  // Bad points: not a list, entries that are not objects, odd fields.
  VLDraw& none = draw(Json::array());
  stroke({{20, 20}});
  EXPECT_EQ(none.reached(), 0);
  EXPECT_FALSE(none.stroking());
  Json bad = {{"activity_type", "dw"}, {"correct-answer", R"([null, 5, {"x":"12.7","y":"a","move":"yes"}, {"x":1e300}])"}};
  EXPECT_TRUE(build(bad.dump(), "<zeto:draw id='d' style='width:100px;height:100px;background-color:#ffffff'/>"));
  m_page->playElement(false);
  VLDraw& odd = child<VLDraw>("d");
  ASSERT_EQ(odd.points().size(), 2u);
  EXPECT_EQ(odd.points()[0].x, 12);
  EXPECT_EQ(odd.points()[0].y, 0);
  EXPECT_TRUE(odd.points()[0].move);
  runtime->stage().pointerDown(12, 2);
  EXPECT_EQ(odd.reached(), 1);  // the segment toward the far point has begun
  runtime->stage().pointerUp(12, 2);
  EXPECT_EQ(odd.reached(), 0);  // lifted long before its end
  EXPECT_TRUE(build(R"({"activity_type":"dw","correct-answer":"not json"})", "<zeto:draw id='d' style='width:100px;height:100px;background-color:#ffffff'/>"));
  m_page->playElement(false);
  EXPECT_TRUE(child<VLDraw>("d").points().empty());
}

TEST_F(DrawTest, AResetClearsAndTheNextPlayShowsPointZero) {
  VLDraw& d = draw(kLetter);
  stroke({{20, 20}, {120, 20}});
  m_page->initElement();
  EXPECT_EQ(d.reached(), 0);
  EXPECT_EQ(d.guideIndex(), -1);
  EXPECT_TRUE(d.ink()->graphics().empty());
  EXPECT_TRUE(d.guide()->graphics().empty());
  m_page->playElement(false);
  EXPECT_EQ(d.guideIndex(), 0);
  // Taken off the display during a stroke: the pen listeners go, nothing is reported.
  down(20, 20);
  EXPECT_TRUE(d.stroking());
  auto keep = d.shared();
  d.removeFromParent();
  EXPECT_FALSE(d.stroking());
  runtime->stage().pointerUp(X0 + 120, Y0 + 20);
  EXPECT_EQ(userInputs(), 0);
}

}  // namespace
