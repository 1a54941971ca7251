// Line matching on a real page, driven by pointer input on the manual clock and checked on
// snapshots: lines between boxes of neighbouring groups with their answer rows, the capacity,
// refusal and chain rules, direction, offset, width and colour, the correct lines on request,
// the delayed hide of a correct answer, and malformed groups and answers.
#include "vela/engine/element/activity/VLLineBox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rt/core/Trace.h"
#include "rt/display/Stage.h"
#include "tests/vela/engine/element/activity/SamplePageTest.h"
#include "tests/vela/engine/element/activity/SoundProbe.h"
#include "vela/common/action/Action.h"
#include "vela/common/action/ActionManager.h"
#include "vela/common/action/CommandActions.h"
#include "vela/engine/LoadState.h"
#include "vela/engine/VLConfig.h"
#include "vela/engine/activity/VLActivity.h"
#include "vela/engine/format/model/VLGeomEvent.h"

using namespace vela;

namespace {

constexpr std::uint32_t WHITE = 0xFFFFFF, BOX = 0xDDDDDD, INK = 0x00AA00, RED = 0xFF0000, BLUE = 0x0000FF;

class LineMatching : public parlo::test::SamplePageTest {
protected:
  void SetUp() override {
    SamplePageTest::SetUp();
    parlo::test::SoundProbe::install();
  }
  void TearDown() override {
    release();
    parlo::test::SoundProbe::uninstall();
    SamplePageTest::TearDown();
  }
  // Box (g, c): groups side by side 300 px apart, boxes 150 px apart, each 100 x 60.
  static double left(int g) { return 50 + (g - 1) * 300; }
  static double top(int c) { return 100 + (c - 1) * 150; }
  static std::string box(int g, int c, const std::string& extra = "") {
    return "<zeto:linebox id=\"b" + std::to_string(g) + std::to_string(c) + "\" data-line-group-id=\"" +
           std::to_string(g) + "\" data-line-group-cid=\"" + std::to_string(c) + "\" " + extra +
           " style=\"-zeto-horizontal-position:" + std::to_string(int(left(g))) +
           "px;-zeto-vertical-position:" + std::to_string(int(top(c))) +
           "px;width:100px;height:60px;background-color:#DDDDDD\"/>";
  }
  // The groups' boxes and the two answer sounds.
  static std::string boxes(const std::vector<int>& sizes) {
    std::string s = "<audio id=\"ok\"/><audio id=\"no\"/>";
    for (std::size_t g = 0; g < sizes.size(); ++g)
      for (int c = 1; c <= sizes[g]; ++c) s += box(int(g + 1), c);
    return s;
  }
  static std::string activity(const std::string& extra, const std::string& nums = "[3,3]") {
    return R"({"activity_type":"ln","ln-group-nums":)" + nums +
           R"(,"line-thick":4,"line-color":43520,"correct_sound":"ok","wrong_sound":"no")" +
           (extra.empty() ? "" : "," + extra) + "}";
  }
  VLPage* page(const std::string& extra, const std::vector<int>& sizes = {3, 3}, const std::string& nums = "[3,3]") {
    VLPage* p = build(activity(extra, nums), boxes(sizes));
    EXPECT_TRUE(p) << error;
    return p;
  }
  // Drags from the middle of box (g, c) over the way to the middle of box (g + 1, to).
  void link(int g, int c, int to) { drag(left(g) + 50, top(c) + 30, left(g + 1) + 50, top(to) + 30); }
  void drag(double x0, double y0, double x1, double y1) {
    rt::Stage& st = runtime->stage();
    st.pointerDown(x0, y0);
    st.pointerMove((x0 + x1) / 2, (y0 + y1) / 2);
    st.pointerMove(x1, y1);
    st.pointerUp(x1, y1);
    runtime->stepFrame();
  }
  std::uint32_t pixel(double x, double y) { return runtime->stage().snapshot()->getPixel(int(x), int(y)); }
  // The middle of the straight line from box (g, c) to box (g + 1, to).
  std::uint32_t lineMiddle(int g, int c, int to) {
    return pixel((left(g) + 100 + left(g + 1)) / 2, (top(c) + top(to)) / 2 + 30);
  }
  std::string answer() const { return StrUtil::nteString(m_page->activity()->user_inputs(), ""); }
  bool correct() const { return m_page->activity()->user_isCorrect(); }
  bool complete() const { return m_page->activity()->user_isAll(); }
  std::vector<std::string>& plays() { return parlo::test::SoundProbe::plays(); }
  VLLineBox& lb(int g, int c) { return child<VLLineBox>("b" + std::to_string(g) + std::to_string(c)); }
};

TEST_F(LineMatching, LinesJoinNeighbouringGroupsAndEachChangeReportsTheRows) {
  // The correct answer as a JSON text and as the list itself.
  for (const char* key : {R"("correct-answer":"[[2,1,3]]")", R"("correct-answer":[[2,1,3]])"}) {
    SCOPED_TRACE(key);
    ASSERT_TRUE(page(key));
    events.clear();
    plays().clear();
    rt::Stage& st = runtime->stage();
    // While dragging, the line follows the pointer, and snaps to a box of the next group.
    st.pointerDown(100, 130);
    st.pointerMove(250, 130);
    EXPECT_EQ(pixel(200, 130), INK);
    EXPECT_EQ(pixel(300, 130), WHITE);  // past the pointer
    st.pointerMove(420, 290);  // inside box (2, 2): the end goes to its left side's middle
    EXPECT_EQ(lineMiddle(1, 1, 2), INK);
    EXPECT_EQ(pixel(250, 130), WHITE);
    st.pointerUp(420, 290);
    EXPECT_EQ(answer(), "[[2,0,0]]");
    EXPECT_FALSE(correct());
    EXPECT_FALSE(complete());
    EXPECT_EQ(plays(), std::vector<std::string>{"ok"});
    EXPECT_EQ(lb(1, 1).target(), &lb(2, 2));
    EXPECT_EQ(lb(2, 2).sources(), std::vector<VLLineBox*>{&lb(1, 1)});

    link(1, 2, 1);
    link(1, 3, 3);
    EXPECT_EQ(answer(), "[[2,1,3]]");
    EXPECT_TRUE(correct());
    EXPECT_TRUE(complete());
    EXPECT_EQ(lineMiddle(1, 1, 2), INK);
    EXPECT_EQ(lineMiddle(1, 2, 1), INK);
    EXPECT_EQ(lineMiddle(1, 3, 3), INK);
    EXPECT_NE(std::find(events.begin(), events.end(), "user_input"), events.end());
  }
}

TEST_F(LineMatching, AReleaseOverNoBoxOfTheNextGroupIsWrongAndMovingALinkedLineCutsIt) {
  ASSERT_TRUE(page(R"("correct-answer":"[[1,2,3]]")", {3, 3, 1}, "[3,3,1]"));
  link(1, 1, 1);
  EXPECT_EQ(lineMiddle(1, 1, 1), INK);
  plays().clear();
  struct Drop {
    const char* what;
    double x, y;
  } drops[] = {{"over nothing", 250, 300}, {"over the box itself", 100, 130}, {"over its own group", 100, 280},
               {"over a group further on", 700, 130}};
  for (const auto& d : drops) {
    SCOPED_TRACE(d.what);
    link(1, 1, 1);
    plays().clear();
    drag(100, 130, d.x, d.y);
    EXPECT_EQ(lb(1, 1).target(), nullptr);
    EXPECT_EQ(lineMiddle(1, 1, 1), WHITE);
    EXPECT_EQ(pixel(200, 130), WHITE);
    // The first move cut the line (a report), the release is the wrong one.
    EXPECT_EQ(plays(), std::vector<std::string>{"no"});
    EXPECT_EQ(answer(), "[[0,0,0],[0,0,0]]");
  }
}

TEST_F(LineMatching, OneLinePerBoxUnlessDuplicatesAreAllowedAndThenUpToTheCorrectCount) {
  ASSERT_TRUE(page(R"("correct-answer":"[[1,1,2]]")"));
  link(1, 1, 1);
  link(1, 2, 1);  // takes box (2, 1) from box (1, 1)
  EXPECT_EQ(lb(1, 1).target(), nullptr);
  EXPECT_EQ(lineMiddle(1, 1, 1), WHITE);
  EXPECT_EQ(lineMiddle(1, 2, 1), INK);
  EXPECT_EQ(answer(), "[[0,1,0]]");

  ASSERT_TRUE(page(R"("correct-answer":"[[1,1,2]]","can-duplicate":true)"));
  link(1, 1, 1);
  link(1, 2, 1);
  link(1, 3, 1);
  EXPECT_EQ(lineMiddle(1, 1, 1), INK);
  EXPECT_EQ(lineMiddle(1, 2, 1), INK);
  EXPECT_EQ(lineMiddle(1, 3, 1), INK);
  EXPECT_EQ(answer(), "[[1,1,1]]");

  // With the limit, box (2, 1) takes the two lines the answer gives it, box (2, 2) one.
  ASSERT_TRUE(page(R"("correct-answer":"[[1,1,2]]","can-duplicate":true,"qz_check_limit":true)"));
  link(1, 1, 2);
  link(1, 2, 2);
  EXPECT_EQ(lb(1, 2).target(), nullptr);
  EXPECT_EQ(lineMiddle(1, 2, 2), WHITE);
  link(1, 2, 1);
  link(1, 3, 1);
  EXPECT_EQ(answer(), "[[2,1,1]]");
  plays().clear();
  link(1, 1, 1);  // a third line into box (2, 1)
  EXPECT_EQ(plays(), (std::vector<std::string>{"no"}));
  EXPECT_EQ(answer(), "[[0,1,1]]");
  // A limit that is not exactly true sets none.
  ASSERT_TRUE(page(R"("correct-answer":"[[1,2,3]]","can-duplicate":true,"qz_check_limit":"true")"));
  link(1, 1, 1);
  link(1, 2, 1);
  EXPECT_EQ(answer(), "[[1,1,0]]");
}

TEST_F(LineMatching, ChainsStartOnlyWhereALineArrivesAndBreakDownTheChain) {
  const std::string chain = R"("correct-answer":"[[1,2],[2,1]]","related-connection":"true")";
  ASSERT_TRUE(page(chain, {2, 2, 2}, "[2,2,2]"));
  link(2, 1, 1);  // no line reaches box (2, 1)
  EXPECT_EQ(plays(), std::vector<std::string>{"no"});
  EXPECT_EQ(lb(2, 1).target(), nullptr);
  EXPECT_EQ(answer(), "");  // nothing decided, nothing reported

  link(1, 1, 1);
  link(2, 1, 2);
  EXPECT_EQ(answer(), "[[1,0],[2,0]]");
  EXPECT_EQ(lineMiddle(2, 1, 2), INK);
  // Taking the only line into box (2, 1) away takes its own line too.
  drag(100, 130, 250, 500);
  EXPECT_EQ(lb(2, 1).target(), nullptr);
  EXPECT_EQ(lineMiddle(2, 1, 2), WHITE);
  EXPECT_EQ(answer(), "[[0,0],[0,0]]");

  // Replacing the line into box (2, 1) does as well.
  link(1, 1, 1);
  link(2, 1, 2);
  link(1, 2, 1);
  EXPECT_EQ(lb(1, 1).target(), nullptr);
  EXPECT_EQ(lb(2, 1).target(), nullptr);
  EXPECT_EQ(lineMiddle(2, 1, 2), WHITE);
  EXPECT_EQ(answer(), "[[0,1],[0,0]]");
}

TEST_F(LineMatching, WithReturnWrongOnlyTheExpectedBoxTakesTheLine) {
  ASSERT_TRUE(page(R"("correct-answer":"[[2]]","return-wrong":true)"));
  link(1, 1, 1);
  EXPECT_EQ(lb(1, 1).target(), nullptr);
  link(1, 1, 2);
  EXPECT_EQ(lb(1, 1).target(), &lb(2, 2));
  // Past the row's end the expected box is none: every release is refused.
  link(1, 2, 1);
  link(1, 2, 2);
  EXPECT_EQ(lb(1, 2).target(), nullptr);
  EXPECT_EQ(answer(), "[[2,0,0]]");
}

TEST_F(LineMatching, DirectionOffsetWidthAndColourShapeTheLine) {
  // Top to bottom, 5 px in from both boxes: group 1 above group 2.
  const std::string vertical = "<zeto:linebox id=\"t\" data-line-group-id=\"1\" data-line-group-cid=\"1\" "
                               "style=\"-zeto-horizontal-position:100px;-zeto-vertical-position:50px;"
                               "width:100px;height:60px;background-color:#DDDDDD\"/>"
                               "<zeto:linebox id=\"u\" data-line-group-id=\"2\" data-line-group-cid=\"1\" "
                               "style=\"-zeto-horizontal-position:100px;-zeto-vertical-position:300px;"
                               "width:100px;height:60px;background-color:#DDDDDD\"/>";
  ASSERT_TRUE(build(R"({"activity_type":"ln","ln-group-nums":[1,1],"ln-direction":"top2bottom","ln-offset":5,)"
                    R"("line-thick":2,"line-color":"0x0000FF","correct-answer":"[1]"})",
                    vertical));
  drag(150, 80, 150, 330);
  EXPECT_EQ(answer(), "[[1]]");
  EXPECT_TRUE(correct());
  EXPECT_EQ(pixel(150, 112), WHITE);  // the 5 px gap below the upper box
  EXPECT_EQ(pixel(150, 118), BLUE);
  EXPECT_EQ(pixel(150, 200), BLUE);
  EXPECT_EQ(pixel(150, 292), BLUE);
  EXPECT_EQ(pixel(150, 297), WHITE);  // and above the lower one
  EXPECT_EQ(pixel(154, 200), WHITE);  // 2 px wide

  // Colour: negative is red, none is black; a hexadecimal text counts.
  const std::pair<const char*, std::uint32_t> pens[] = {{R"("line-thick":"9","line-color":-1)", RED},
                                                        {R"("line-thick":9)", 0x000000},
                                                        {R"("line-thick":9,"line-color":"0xFF00FF")", 0xFF00FF}};
  for (const auto& [keys, colour] : pens) {
    SCOPED_TRACE(keys);
    ASSERT_TRUE(build(std::string(R"({"activity_type":"ln","ln-group-nums":[3,3],)") + keys + "}", boxes({3, 3})));
    link(1, 1, 1);
    EXPECT_EQ(pixel(250, 130), colour);
    EXPECT_EQ(pixel(250, 133), colour);  // 9 px wide
    EXPECT_EQ(pixel(250, 136), WHITE);
  }
  // Width: none or not a number draws 1 px.
  for (const char* keys : {R"("line-thick":0)", R"("line-thick":"wide")", R"("line-thick":-3)"}) {
    SCOPED_TRACE(keys);
    ASSERT_TRUE(build(std::string(R"({"activity_type":"ln","ln-group-nums":[3,3],)") + keys + "}", boxes({3, 3})));
    link(1, 1, 1);
    EXPECT_NE(pixel(250, 130), WHITE);
    EXPECT_EQ(pixel(250, 132), WHITE);
    EXPECT_EQ(pixel(250, 128), WHITE);
  }
}

TEST_F(LineMatching, TheSolutionShowsBesideWrongAndMissingLinesInTheCorrectColour) {
  const std::pair<std::string, std::uint32_t> colours[] = {
      {R"("correct-color":255)", BLUE},
      {R"("correct-color":16711680)", 0xFF3300},  // red itself gives the configured colour
      {R"("correct-color":255,"activity_result_view":"submit")", 0xFF3300},
  };
  const std::uint32_t saved = VLConfig::correctTextColor_eng;
  VLConfig::correctTextColor_eng = 0xFF3300;
  for (const auto& [keys, want] : colours) {
    SCOPED_TRACE(keys);
    ASSERT_TRUE(page(R"("correct-answer":"[[1,0,3]]","can-duplicate":true,)" + keys));
    link(1, 1, 1);  // right
    link(1, 2, 2);  // wrong: takes no line
    link(1, 3, 2);  // wrong: should reach box (2, 3)
    m_page->viewCorrectAnswer();
    EXPECT_EQ(lineMiddle(1, 1, 1), INK);
    EXPECT_EQ(lineMiddle(1, 2, 2), INK);  // a box that takes no line shows nothing more
    EXPECT_EQ(lineMiddle(1, 3, 2), INK);  // the learner's line stays
    EXPECT_EQ(lineMiddle(1, 3, 3), want);
    EXPECT_FALSE(m_page->activity()->canUserInput());
  }
  VLConfig::correctTextColor_eng = saved;
}

TEST_F(LineMatching, ACorrectAnswerHidesEveryLineAfterTheDelayOfThatUseOnly) {
  ASSERT_TRUE(page(R"("correct-answer":"[[1,2,3]]","ln-hide":1000)"));
  link(1, 1, 1);
  link(1, 2, 2);
  link(1, 3, 3);
  ASSERT_TRUE(correct() && complete());
  runtime->advance(900);
  EXPECT_EQ(lineMiddle(1, 2, 2), INK);
  runtime->advance(150);
  EXPECT_EQ(lineMiddle(1, 1, 1), WHITE);
  EXPECT_EQ(lineMiddle(1, 2, 2), WHITE);
  EXPECT_EQ(lineMiddle(1, 3, 3), WHITE);
  EXPECT_EQ(lb(1, 2).target(), &lb(2, 2));  // the links stay
  // A target that moves redraws its lines, which stay hidden.
  VLGeomEvent moved;
  lb(2, 2).dispatchEvent(moved);
  runtime->stepFrame();
  EXPECT_EQ(lineMiddle(1, 2, 2), WHITE);

  // A reset, or the page given back and built again from its pool, cancels the pending hide:
  // a correct answer restored afterwards keeps its lines.
  const Json stored{{"user_inputs", "[[1,2,3]]"}, {"user_is_correct", true}, {"user_is_all", true}};
  for (const char* interruption : {"reset", "rebuild"}) {
    SCOPED_TRACE(interruption);
    ASSERT_TRUE(page(R"("correct-answer":"[[1,2,3]]","ln-hide":1000)"));
    link(1, 1, 1);
    link(1, 2, 2);
    link(1, 3, 3);
    runtime->advance(500);
    if (std::string(interruption) == "reset") {
      m_page->initElement();
      EXPECT_EQ(lineMiddle(1, 2, 2), WHITE);
    } else {
      ASSERT_TRUE(page(R"("correct-answer":"[[1,2,3]]","ln-hide":1000)"));
    }
    m_page->inputAnswer(stored, true);
    ASSERT_TRUE(correct() && complete());
    EXPECT_EQ(lineMiddle(1, 2, 2), INK);
    runtime->advance(600);  // past the first answer's delay
    EXPECT_EQ(lineMiddle(1, 1, 1), INK);
    EXPECT_EQ(lineMiddle(1, 2, 2), INK);
  }

  // Each change of a line starts the delay again, from whichever box made it.
  ASSERT_TRUE(page(R"("correct-answer":"[[1,2,3]]","ln-hide":1000)"));
  link(1, 1, 1);
  link(1, 2, 2);
  link(1, 3, 3);
  runtime->advance(500);
  link(1, 1, 1);  // cut and drawn again by another box
  runtime->advance(600);
  EXPECT_EQ(lineMiddle(1, 2, 2), INK);
  runtime->advance(450);
  EXPECT_EQ(lineMiddle(1, 2, 2), WHITE);

  // An answer no longer correct when the delay ends keeps its lines.
  ASSERT_TRUE(page(R"("correct-answer":"[[1,2,3]]","ln-hide":1000)"));
  link(1, 1, 1);
  link(1, 2, 2);
  link(1, 3, 3);
  drag(100, 130, 250, 550);  // cut again
  runtime->advance(1100);
  EXPECT_EQ(lineMiddle(1, 2, 2), INK);
}

TEST_F(LineMatching, AnEndedPressLeavesNoLooseLine) {
  ASSERT_TRUE(page(R"("correct-answer":"[[1,2,3]]")"));
  rt::Stage& st = runtime->stage();
  // Input closing before the release: the line being drawn goes.
  st.pointerDown(100, 130);
  st.pointerMove(250, 130);
  ASSERT_EQ(pixel(200, 130), INK);
  m_page->timeOut();
  st.pointerUp(250, 130);
  EXPECT_EQ(pixel(200, 130), WHITE);
  EXPECT_EQ(lb(1, 1).target(), nullptr);

  // A move that comes without the button: the linked line shows again, a loose one goes.
  ASSERT_TRUE(page(R"("correct-answer":"[[1,2,3]]")"));
  link(1, 2, 2);
  st.pointerDown(100, 280);
  st.pointerMove(250, 400);
  ASSERT_EQ(pixel(200, 340), INK);
  rt::MouseEvent up(rt::MouseEvent::MOUSE_MOVE);
  up.stageX = 250;
  up.stageY = 400;
  up.buttonDown = false;
  m_page->dispatchEvent(up);
  EXPECT_EQ(pixel(200, 340), WHITE);
  EXPECT_EQ(lineMiddle(1, 2, 2), WHITE);  // cut by the first move
  st.pointerUp(250, 400);  // no longer watched: nothing happens
  EXPECT_EQ(answer(), "[[0,0,0]]");
}

TEST_F(LineMatching, StoredLinesComeBackWithoutSoundOrReport) {
  ASSERT_TRUE(page(R"("correct-answer":"[[2,1,3]]")"));
  m_page->inputAnswer(Json{{"user_inputs", "[[2,9,\"3\"]]"}, {"user_is_all", true}}, false);
  EXPECT_EQ(lb(1, 1).target(), &lb(2, 2));
  EXPECT_EQ(lb(1, 2).target(), nullptr);
  EXPECT_EQ(lb(1, 3).target(), &lb(2, 3));
  EXPECT_EQ(lineMiddle(1, 1, 2), INK);
  EXPECT_EQ(lineMiddle(1, 3, 3), INK);
  EXPECT_TRUE(plays().empty());
  // A reset clears lines and links.
  m_page->initElement();
  EXPECT_EQ(lb(1, 1).target(), nullptr);
  EXPECT_TRUE(lb(2, 2).sources().empty());
  EXPECT_EQ(lineMiddle(1, 1, 2), WHITE);
}

TEST_F(LineMatching, CorrectAnswersReadAsRowsOrOneFlatRowAndOtherwiseAreUnusable) {
  struct Case {
    const char* json;
    std::optional<VLLineBox::Rows> rows;
  } cases[] = {
      {"[[2,1,0],[1]]", VLLineBox::Rows{{2, 1, 0}, {1}}},
      {"[2,1,0]", VLLineBox::Rows{{2, 1, 0}}},
      {"[\"2\",1]", VLLineBox::Rows{{2, 1}}},
      {"[]", VLLineBox::Rows{{}}},
      {"null", VLLineBox::Rows{{}}},
      {"[2,-1]", std::nullopt},
      {"[[2],[\"x\"]]", std::nullopt},
      {"[[2],3]", std::nullopt},
      {"[3,[2]]", std::nullopt},
      {"[{\"a\":1}]", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(VLLineBox::getCorrectAnswers(Json::parse(c.json)), c.rows) << c.json;

  // An unusable answer: lines can be drawn, nothing is reported, no solution is shown.
  ASSERT_TRUE(page(R"("correct-answer":"[[2,-1,3]]")"));
  link(1, 1, 1);
  EXPECT_EQ(lb(1, 1).target(), &lb(2, 1));
  EXPECT_EQ(answer(), "");
  m_page->viewCorrectAnswer();
  EXPECT_EQ(lineMiddle(1, 1, 2), WHITE);
  // A row for the first pair only: the second pair expects no line.
  ASSERT_TRUE(page(R"("correct-answer":"[[1]]")", {1, 1, 1}, "[1,1,1]"));
  link(1, 1, 1);
  EXPECT_EQ(answer(), "[[1],[0]]");
  EXPECT_TRUE(correct());
}

TEST_F(LineMatching, BoxesOutsideTheirGroupsSizeAreLeftOutAndGapsStayEmpty) {
  rt::TraceCapture traces;
  // Group 2 says two boxes, but holds positions 1, 3 and 0-less 2 twice.
  const std::string kids = "<audio id=\"ok\"/><audio id=\"no\"/>" + box(1, 1) + box(1, 2) +
                           "<zeto:linebox id=\"x3\" data-line-group-id=\"2\" data-line-group-cid=\"3\" "
                           "style=\"-zeto-horizontal-position:350px;-zeto-vertical-position:400px;width:100px;height:60px\"/>" +
                           box(2, 2) +
                           "<zeto:linebox id=\"y2\" data-line-group-id=\"2\" data-line-group-cid=\"2\" "
                           "style=\"-zeto-horizontal-position:350px;-zeto-vertical-position:500px;width:100px;height:60px\"/>";
  ASSERT_TRUE(build(activity(R"("correct-answer":"[[2,1]]")", "[2,2]"), kids)) << error;
  auto g2 = VLLineBox::getGroups(lb(1, 1), 2);
  ASSERT_TRUE(g2);
  EXPECT_EQ(*g2, (std::vector<VLLineBox*>{nullptr, &lb(2, 2)}));
  EXPECT_FALSE(VLLineBox::getGroups(lb(1, 1), 3));
  EXPECT_FALSE(VLLineBox::getGroups(lb(1, 1), 0));
  link(1, 1, 2);
  EXPECT_EQ(answer(), "[[2,0]]");
  drag(100, 280, 380, 430);  // over the box outside the group
  EXPECT_EQ(lb(1, 2).target(), nullptr);
  EXPECT_EQ(answer(), "[[2,0]]");
  // The page's restore and reset pass over the empty position.
  m_page->inputAnswer(Json{{"user_inputs", "[[1,2]]"}}, false);
  EXPECT_EQ(lb(1, 1).target(), nullptr);
  EXPECT_EQ(lb(1, 2).target(), &lb(2, 2));
  m_page->viewCorrectAnswer();
  m_page->initElement();
  EXPECT_TRUE(lb(2, 2).sources().empty());
  // An absurd group size costs no more than the owner's children.
  ASSERT_TRUE(build(activity("", "[2,1000000000]"), boxes({2, 1})));
  auto big = VLLineBox::getGroups(lb(1, 1), 2);
  ASSERT_TRUE(big);
  EXPECT_LE(big->size(), 5u);
  EXPECT_EQ((*big)[0], &lb(2, 1));
  // Not a list: no groups, no line layers, nothing to draw.
  ASSERT_TRUE(build(activity("", "\"3,3\""), boxes({3, 3})));
  EXPECT_FALSE(VLLineBox::getGroups(lb(1, 1), 1));
  EXPECT_EQ(lb(1, 1).lineLayer(), nullptr);
  link(1, 1, 1);
  EXPECT_EQ(pixel(250, 130), WHITE);
}

TEST_F(LineMatching, ABoxWithoutAGroupOrPositionOrASecondFirstBoxFailsThePage) {
  for (const char* attrs : {"data-line-group-cid=\"1\"", "data-line-group-id=\"x\" data-line-group-cid=\"1\"",
                            "data-line-group-id=\"1\" data-line-group-cid=\"0\"",
                            "data-line-group-id=\"0\" data-line-group-cid=\"1\""}) {
    EXPECT_FALSE(build(activity(""), std::string("<zeto:linebox ") + attrs + "/>")) << attrs;
    EXPECT_EQ(error, VLLineBox::FORMAT_ERROR) << attrs;
  }
  EXPECT_FALSE(build(activity(""), box(1, 1) + box(1, 1)));
  EXPECT_EQ(error, VLLineBox::FORMAT_ERROR);
  // The content's integer reading: "2px" is position 2.
  ASSERT_TRUE(build(activity(""), box(1, 1) + "<zeto:linebox id=\"n\" data-line-group-id=\"1\" data-line-group-cid=\"2px\"/>"));
  EXPECT_EQ(child<VLLineBox>("n").group_cid(), 2);
}

TEST_F(LineMatching, AcceptedAndRefusedLinesStartTheBoxsActions) {
  registerCommandKinds();
  ActionManager::initInstance(&runtime->stage());
  const std::string fx = R"(<zeto:bgbox id="fx" style="width:10px;height:10px" data-action='[)"
                         R"({"type":"nextpage","trigger":"event","unic":"hit","repeat":0},)"
                         R"({"type":"nextpage","trigger":"event","unic":"miss","repeat":0}]'/>)";
  ASSERT_TRUE(build(activity(R"("correct-answer":"[[1]]")", "[1,1]"),
                    fx + box(1, 1, R"(correct-action="hit" wrong-action=" miss ")") + box(2, 1)))
      << error;
  Action* hit = m_page->actionManager()->getActionByUnic("hit");
  Action* miss = m_page->actionManager()->getActionByUnic("miss");
  ASSERT_TRUE(hit && miss);
  EXPECT_LT(hit->state(), LoadState::STARTED);
  link(1, 1, 1);
  EXPECT_GE(hit->state(), LoadState::STARTED);
  EXPECT_LT(miss->state(), LoadState::STARTED);
  drag(100, 130, 250, 500);
  EXPECT_GE(miss->state(), LoadState::STARTED);
  release();
  ActionManager::releaseInstance();
}

TEST_F(LineMatching, TheSamplePageMatchesWordsWithTheirMeanings) {
  ASSERT_TRUE(samplePage("lines.xml")) << error;
  auto centre = [&](const char* id) {
    auto r = child<VLLineBox>(id).getGlobalRect();
    return rt::Point{r->x + r->width / 2, r->y + r->height / 2};
  };
  auto join = [&](const char* a, const char* b) {
    const rt::Point p = centre(a), q = centre(b);
    drag(p.x, p.y, q.x, q.y);
  };
  join("k1", "e2");
  join("k2", "e3");
  join("k3", "e1");
  EXPECT_EQ(answer(), "[[2,3,1]]");
  EXPECT_TRUE(correct());
  EXPECT_TRUE(complete());
  const rt::Point s = child<VLLineBox>("k2").geom()->getReferPoint(6), e = child<VLLineBox>("e3").geom()->getReferPoint(4);
  EXPECT_EQ(pixel((s.x + e.x) / 2, (s.y + e.y) / 2), 0x1E88E5u);
}

}  // namespace
