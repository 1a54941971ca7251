// The object puzzle on a real page: drops decided by overlap, capacity and the activity's
// flags, replace mode, glides that halve the way, the row layout of tap mode, choice actions
// and sounds, scoring, restore, the stacked correct-answer snapshots, and what bad numbers,
// bad capacity tables and cut-short moves come to.
#include "vela/engine/element/activity/VLPuzzleSrc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "tests/vela/engine/element/activity/PuzzleKit.h"
#include "vela/engine/element/activity/VLPuzzleTgt.h"

using namespace vela;
using parlo::test::PuzzleTest;

namespace {

constexpr std::uint32_t PIECE = 0xFF0000, TARGET = 0x00FF00;

std::string pieceAt(int n, double x, double y, const std::string& size = "width:60px;height:40px") {
  return "<zeto:puzzlesrc id=\"p" + std::to_string(n) + "\" data-line-group-cid=\"" + std::to_string(n) +
         "\" style=\"-zeto-horizontal-position:" + std::to_string(int(x)) + "px;-zeto-vertical-position:" +
         std::to_string(int(y)) + "px;" + size + ";background-color:#FF0000\"/>";
}

std::string targetAt(int n, double x, double y, const std::string& size = "width:200px;height:100px") {
  return "<zeto:puzzletgt id=\"t" + std::to_string(n) + "\" data-line-group-cid=\"" + std::to_string(n) +
         "\" style=\"-zeto-horizontal-position:" + std::to_string(int(x)) + "px;-zeto-vertical-position:" +
         std::to_string(int(y)) + "px;" + size + ";background-color:#00FF00\"/>";
}

// Targets 1 and 2 side by side (x 100..300 and 300..500, y 100..200), three pieces below.
std::string board(const std::string& extra = "") {
  return targetAt(1, 100, 100) + targetAt(2, 300, 100) + pieceAt(1, 50, 400) + pieceAt(2, 250, 400) +
         pieceAt(3, 450, 400) + PuzzleTest::sounds() + extra;
}

std::string puzzleActivity(const std::string& correct, const std::string& extra = "") {
  return std::string(R"({"activity_type":"pz","activity-sub-type":"etc","correct-answer":)") + correct + "," +
         PuzzleTest::soundKeys() + R"(,"choice-actions":["c1","c2","c3"],"unchoice-actions":["u1","u2","u3"])" +
         (extra.empty() ? "" : "," + extra) + "}";
}

std::string acts() { return PuzzleTest::actions({"c1", "c2", "c3", "u1", "u2", "u3"}); }

class ObjectPuzzleTest : public PuzzleTest {
protected:
  VLPuzzleSrc& piece(int n) { return child<VLPuzzleSrc>("p" + std::to_string(n)); }
  VLPuzzleTgt& target(int n) { return child<VLPuzzleTgt>("t" + std::to_string(n)); }
  rt::Rectangle rect(const VLElement& e) { return *e.getGlobalRect(); }
  // Drags piece n so that its left-top lands on the stage point at.
  void dropAt(int n, const rt::Point& at, bool release = true) {
    const rt::Rectangle r = rect(piece(n));
    const rt::Point from{r.x + 10, r.y + 10};
    drag(from, {at.x + 10, at.y + 10}, release);
  }
  void settle(int n = 40) { frames(n); }
  std::map<std::string, std::uint32_t> states() {
    std::map<std::string, std::uint32_t> m;
    for (const char* id : {"c1", "c2", "c3", "u1", "u2", "u3"}) m[id] = actionState(id);
    return m;
  }
  // The actions that started since the states s were read.
  std::vector<std::string> started(const std::map<std::string, std::uint32_t>& s) {
    std::vector<std::string> v;
    for (auto& [id, st] : s)
      if (actionState(id) != st) v.push_back(id);
    return v;
  }
};

TEST_F(ObjectPuzzleTest, DropsOnTheLargestOverlapTiesGoLowAndEdgesGoHome) {
  ASSERT_TRUE(build(puzzleActivity(R"("[1,2,0]")"), board(acts()))) << error;
  auto s0 = states();
  // Half on each target (30 px each): the lower number wins; centred on it.
  dropAt(1, {270, 130});
  EXPECT_EQ(piece(1).state(), VLPuzzleSrc::TO_TGT);
  EXPECT_EQ(piece(1).target(), &target(1));
  EXPECT_EQ(takePlays(), std::vector<std::string>{"ok"});
  EXPECT_EQ(started(s0), std::vector<std::string>{"c1"});
  settle();
  EXPECT_EQ(piece(1).state(), VLPuzzleSrc::ON_TGT);
  EXPECT_NEAR(rect(piece(1)).x, 170, 0.5);
  EXPECT_NEAR(rect(piece(1)).y, 130, 0.5);
  EXPECT_EQ(pixel({175, 135}), PIECE);
  EXPECT_EQ(answer(), "[1,0,0]");
  // Touching a target's edge only: no overlap, home with the wrong sound.
  const rt::Point home2 = {rect(piece(2)).x, rect(piece(2)).y};
  dropAt(2, {300, 200});
  EXPECT_EQ(piece(2).state(), VLPuzzleSrc::TO_ORG);
  EXPECT_EQ(takePlays(), std::vector<std::string>{"no"});
  settle();
  EXPECT_NEAR(rect(piece(2)).x, home2.x, 0.5);
  EXPECT_NEAR(rect(piece(2)).y, home2.y, 0.5);
  EXPECT_EQ(piece(2).state(), VLPuzzleSrc::NONE);
  // Pressed and released without a move: the wrong sound, and an answer all the same.
  tap(centreOf(piece(3)));
  EXPECT_EQ(takePlays(), std::vector<std::string>{"no"});
  settle();
  EXPECT_EQ(answer(), "[1,0,0]");
  // Dropped back on the target it came from: no sound, no action, still an answer.
  auto s1 = states();
  dropAt(1, {180, 140});
  EXPECT_TRUE(takePlays().empty());
  EXPECT_TRUE(started(s1).empty());
  settle();
  // Dragged from its target into empty space: its unchoice action, no wrong sound.
  dropAt(1, {600, 300});
  EXPECT_TRUE(takePlays().empty());
  EXPECT_EQ(started(s1), std::vector<std::string>{"u1"});
  settle();
  EXPECT_EQ(answer(), "[0,0,0]");
}

TEST_F(ObjectPuzzleTest, ReplaceModeSendsTheOccupantHomeWithItsUnchoiceAction) {
  ASSERT_TRUE(build(puzzleActivity(R"("[1,1,0]")"), board(acts())));
  dropAt(1, {150, 120});
  settle();
  auto s = states();
  takePlays();
  dropAt(2, {150, 120});
  EXPECT_TRUE(piece(1).gliding());  // it keeps its state until it is home
  EXPECT_EQ(piece(1).target(), nullptr);
  EXPECT_EQ(started(s), (std::vector<std::string>{"c2", "u1"}));
  EXPECT_EQ(takePlays(), std::vector<std::string>{"ok"});
  settle();
  EXPECT_NEAR(rect(piece(2)).x, 170, 0.5);  // centred
  EXPECT_EQ(target(1).sources(), std::vector<VLPuzzleSrc*>{&piece(2)});
  EXPECT_EQ(answer(), "[0,1,0]");
}

TEST_F(ObjectPuzzleTest, DuplicatesObeyTheLimitTableOrLieWhereReleasedInsideTheTarget) {
  // Named twice: the third piece is refused.
  ASSERT_TRUE(build(puzzleActivity(R"("[1,1,1]")", R"("can-duplicate":true,"qz_check_limit":true)"), board()));
  dropAt(1, {110, 110});
  dropAt(2, {200, 120});
  settle();
  takePlays();
  EXPECT_EQ(target(1).sources().size(), 2u);
  ASSERT_TRUE(build(puzzleActivity(R"("[1,1,2]")", R"("can-duplicate":true,"qz_check_limit":true)"), board()));
  dropAt(1, {110, 110});
  dropAt(2, {200, 120});
  settle();
  takePlays();
  dropAt(3, {150, 150});
  EXPECT_EQ(piece(3).state(), VLPuzzleSrc::TO_ORG);
  EXPECT_EQ(takePlays(), std::vector<std::string>{"no"});
  settle();
  EXPECT_EQ(target(1).sources().size(), 2u);
  // Without the limit any number lies where released, moved just inside the target.
  ASSERT_TRUE(build(puzzleActivity(R"("[1,1,2]")", R"("can-duplicate":true)"), board()));
  dropAt(1, {110, 110});
  dropAt(2, {270, 180});  // sticks out right and below
  dropAt(3, {90, 150});   // sticks out left
  settle();
  EXPECT_EQ(target(1).sources().size(), 3u);
  EXPECT_NEAR(rect(piece(1)).x, 110, 0.5);
  EXPECT_NEAR(rect(piece(2)).x, 240, 0.5);
  EXPECT_NEAR(rect(piece(2)).y, 160, 0.5);
  EXPECT_NEAR(rect(piece(3)).x, 100, 0.5);
  // Per-target scoring with one per target: the first piece on each decides.
  ASSERT_TRUE(build(puzzleActivity(R"("[1,2,0]")", R"("can-duplicate":true,"qz_check_limit":true,"qz_check_limit_cnt":1)"),
                    board()));
  dropAt(1, {150, 120});
  dropAt(2, {350, 120});
  settle();
  EXPECT_TRUE(act().user_isCorrect());
  EXPECT_TRUE(act().user_isAll());
}

TEST_F(ObjectPuzzleTest, TapModeLaysTargetsPiecesInACentredRowAndClosesUp) {
  ASSERT_TRUE(build(puzzleActivity(R"("[1,1,1]")", R"("is_drag_drop":false,"can-duplicate":true)"), board()));
  for (int n = 1; n <= 3; ++n) tap(centreOf(piece(n)));
  settle();
  // 60 + 3 + 60 + 3 + 60 = 186 in a target of 200 from x 100: from 107, centred across.
  EXPECT_NEAR(rect(piece(1)).x, 107, 0.5);
  EXPECT_NEAR(rect(piece(2)).x, 170, 0.5);
  EXPECT_NEAR(rect(piece(3)).x, 233, 0.5);
  EXPECT_NEAR(rect(piece(2)).y, 130, 0.5);
  EXPECT_EQ(takePlays(), (std::vector<std::string>{"ok", "ok", "ok"}));
  EXPECT_EQ(answer(), "[1,1,1]");
  EXPECT_TRUE(act().user_isCorrect());
  // The middle one goes home; the others close up.
  tap(centreOf(piece(2)));
  settle();
  EXPECT_EQ(piece(2).target(), nullptr);
  EXPECT_NEAR(rect(piece(1)).x, 138.5, 0.5);
  EXPECT_NEAR(rect(piece(3)).x, 201.5, 0.5);
  EXPECT_EQ(answer(), "[1,0,1]");
  // With return-wrong a tap succeeds only when the first target with room is the piece's.
  ASSERT_TRUE(build(puzzleActivity(R"("[2,1,1]")", R"("is_drag_drop":false,"return-wrong":1)"), board()));
  tap(centreOf(piece(1)));
  EXPECT_EQ(takePlays(), std::vector<std::string>{"no"});
  EXPECT_EQ(piece(1).target(), nullptr);
  tap(centreOf(piece(2)));
  EXPECT_EQ(piece(2).target(), &target(1));
}

TEST_F(ObjectPuzzleTest, PiecesRaisedTogetherGoBackAboveTheirTargets) {
  // Targets and pieces interleaved: each piece lies just above the target before the next.
  ASSERT_TRUE(build(puzzleActivity(R"("[3,2,1]")", R"("is_drag_drop":false)"),
                    targetAt(1, 50, 50, "width:80px;height:60px") + pieceAt(1, 50, 400) +
                        targetAt(2, 250, 50, "width:80px;height:60px") + pieceAt(2, 250, 400) +
                        targetAt(3, 450, 50, "width:80px;height:60px") + pieceAt(3, 450, 400)));
  for (int n = 1; n <= 3; ++n) tap(centreOf(piece(n)));  // all three raised at once
  settle();
  for (int n = 1; n <= 3; ++n) {
    ASSERT_EQ(piece(n).target(), &target(n));
    EXPECT_EQ(pixel(centreOf(piece(n))), PIECE) << n;  // not hidden under a target
    tap(centreOf(piece(n)));
    EXPECT_EQ(piece(n).state(), VLPuzzleSrc::TO_ORG) << n;
  }
}

TEST_F(ObjectPuzzleTest, AGlideHalvesTheWayEachFrameAndLandsExactly) {
  ASSERT_TRUE(build(puzzleActivity(R"("[1,0,0]")"), targetAt(1, 100, 100) + pieceAt(1, 170, 230)));
  // Released 100 px below its centred place: 50, 25, 12.5 ... px each frame.
  dropAt(1, {170, 230});  // no overlap: it goes home (where it is)
  settle();
  dropAt(1, {170, 190});  // overlaps by 10: centred at y 130, 60 px away
  std::vector<double> steps;
  double y = rect(piece(1)).y;
  while (piece(1).gliding() && steps.size() < 20) {
    frames(1);
    steps.push_back(y - rect(piece(1)).y);
    y = rect(piece(1)).y;
  }
  ASSERT_GE(steps.size(), 6u);
  for (std::size_t i = 0; i + 2 < steps.size(); ++i) EXPECT_NEAR(steps[i], 30 / std::pow(2.0, double(i)), 0.01) << i;
  EXPECT_DOUBLE_EQ(rect(piece(1)).y, 130);
}

TEST_F(ObjectPuzzleTest, MisplacedPiecesStackRecolouredSnapshotsAboveTheirTarget) {
  ASSERT_TRUE(build(puzzleActivity(R"("[1,1,1,0,2]")"),
                    targetAt(1, 300, 300) + targetAt(2, 550, 300) + pieceAt(1, 20, 480) + pieceAt(2, 100, 480) +
                        pieceAt(3, 180, 480) + pieceAt(4, 260, 480) + pieceAt(5, 340, 480)));
  dropAt(5, {570, 320});
  settle();
  for (int n = 1; n <= 5; ++n) piece(n).viewCorrect(false);
  std::vector<rt::Bitmap*> shots;
  for (int i = 0; i < target(1).numChildren(); ++i)
    if (auto* b = dynamic_cast<rt::Bitmap*>(target(1).getChildAt(i).get())) shots.push_back(b);
  ASSERT_EQ(shots.size(), 3u);
  EXPECT_EQ(piece(4).correctBmp(), nullptr);  // belongs nowhere
  EXPECT_EQ(piece(5).correctBmp(), nullptr);  // placed right
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(shots[i]->x(), 70, 0.5);  // centred on the 200 px target
    EXPECT_NEAR(shots[i]->y(), -45.0 * double(i + 1), 0.5) << i;  // 40 high, 5 apart
  }
  // On the stage: three red bands above the target, white gaps between.
  EXPECT_EQ(pixel({400, 300 - 25}), PIECE);
  EXPECT_EQ(pixel({400, 300 - 2}), 0xFFFFFFu);
  EXPECT_EQ(pixel({400, 300 - 70}), PIECE);
  EXPECT_EQ(pixel({400, 300 - 115}), PIECE);
  // A reset takes them away.
  m_page->resetQuiz();
  EXPECT_EQ(pixel({400, 300 - 25}), 0xFFFFFFu);
}

TEST_F(ObjectPuzzleTest, SnapshotsOfAnEmptyOrHugePieceAreSkippedOrCapped) {
  ASSERT_TRUE(build(puzzleActivity(R"("[1,1]")"), targetAt(1, 300, 300) + pieceAt(1, 20, 480, "width:0px;height:0px") +
                                                 pieceAt(2, 100, 480, "width:6000px;height:30px")));
  piece(1).viewCorrect(false);
  EXPECT_EQ(piece(1).correctBmp(), nullptr);
  piece(2).viewCorrect(false);
  ASSERT_NE(piece(2).correctBmp(), nullptr);
  EXPECT_LE(piece(2).correctBmp()->bitmapData()->width(), int(VLPuzzleSrc::MAX_SNAPSHOT_SIDE));
  EXPECT_NEAR(piece(2).correctBmp()->width(), 6000, 2);  // shown at the piece's own size
}

TEST_F(ObjectPuzzleTest, HiddenBackgroundsAtRestComeBackWhenPickedUp) {
  ASSERT_TRUE(build(puzzleActivity(R"("[1,0,0]")", R"("puzzle-hide-bg":true)"), board()));
  dropAt(1, {150, 120});
  settle();
  EXPECT_EQ(pixel({175, 135}), TARGET);
  stage().pointerDown(175, 135);
  frames(1);
  EXPECT_EQ(pixel({175, 135}), PIECE);
  stage().pointerUp(175, 135);
  settle();
  // Given as the text "true", nothing is hidden.
  ASSERT_TRUE(build(puzzleActivity(R"("[1,0,0]")", R"("puzzle-hide-bg":"true")"), board()));
  dropAt(1, {150, 120});
  settle();
  EXPECT_EQ(pixel({175, 135}), PIECE);
}

TEST_F(ObjectPuzzleTest, RestoresStoredPlacesByTargetPosition) {
  ASSERT_TRUE(build(puzzleActivity(R"("[2,0,1]")"), board()));
  m_page->inputAnswer(Json{{"user_inputs", "[2,0,1]"}, {"user_is_correct", true}, {"user_is_all", true}}, false);
  EXPECT_EQ(piece(1).target(), &target(2));
  EXPECT_EQ(piece(2).target(), nullptr);
  EXPECT_EQ(piece(3).target(), &target(1));
  EXPECT_FALSE(piece(1).gliding());
  EXPECT_NEAR(rect(piece(1)).x, 370, 0.5);
  m_page->resetQuiz();
  EXPECT_EQ(piece(1).target(), nullptr);
  EXPECT_NEAR(rect(piece(1)).x, 50, 0.5);
}

// --- moves cut short ------------------------------------------------------------------------------

TEST_F(ObjectPuzzleTest, AReleaseAfterInputClosedGlidesHomeWithoutStaleListeners) {
  ASSERT_TRUE(build(puzzleActivity(R"("[1,0,0]")"), board()));
  dropAt(1, {150, 120}, false);
  m_page->timeOut();
  const rt::Point p = stage().pointer();
  stage().pointerUp(p.x, p.y);
  settle();
  EXPECT_EQ(piece(1).state(), VLPuzzleSrc::NONE);
  EXPECT_NEAR(rect(piece(1)).x, 50, 0.5);
  EXPECT_NEAR(rect(piece(1)).y, 400, 0.5);
  stage().pointerMove(600, 300);
  frames(2);
  EXPECT_NEAR(rect(piece(1)).x, 50, 0.5);
}

TEST_F(ObjectPuzzleTest, ThePointerLeavingTheStageReleasesAndGlidingPiecesCannotBePicked) {
  ASSERT_TRUE(build(puzzleActivity(R"("[1,0,0]")"), board()));
  dropAt(1, {150, 120}, false);
  stage().pointerLeave();
  EXPECT_EQ(piece(1).state(), VLPuzzleSrc::TO_TGT);
  frames(1);
  // Gliding: a press does not pick it up.
  const rt::Point at = centreOf(piece(1));
  drag(at, {600, 300});
  EXPECT_EQ(piece(1).state(), VLPuzzleSrc::TO_TGT);
  settle();
  EXPECT_EQ(piece(1).state(), VLPuzzleSrc::ON_TGT);
  EXPECT_EQ(piece(1).target(), &target(1));
}

TEST_F(ObjectPuzzleTest, LeavingTheStagePutsAMovingPieceAtItsDestination) {
  ASSERT_TRUE(build(puzzleActivity(R"("[1,0,0]")"), board()));
  dropAt(1, {150, 120});
  frames(1);
  ASSERT_TRUE(piece(1).gliding());
  m_page->removeFromParent();
  EXPECT_FALSE(piece(1).gliding());
  EXPECT_EQ(piece(1).state(), VLPuzzleSrc::ON_TGT);
  stage().addChild(m_page);
  EXPECT_NEAR(rect(piece(1)).x, 170, 0.5);
  dropAt(2, {600, 300}, false);
  m_page->removeFromParent();
  EXPECT_EQ(piece(2).state(), VLPuzzleSrc::NONE);
  stage().addChild(m_page);
  EXPECT_NEAR(rect(piece(2)).x, 250, 0.5);
  EXPECT_NEAR(rect(piece(2)).y, 400, 0.5);
}

// --- bad content ----------------------------------------------------------------------------------

TEST_F(ObjectPuzzleTest, BadNumbersFailThePageAndBadTablesStillPlay) {
  const std::string bad = "잘 못된 포맷";
  for (const std::string& body :
       {std::string(R"(<zeto:puzzlesrc data-line-group-cid="0"/>)"), std::string(R"(<zeto:puzzlesrc data-line-group-cid="x"/>)"),
        std::string(R"(<zeto:puzzlesrc/>)"), std::string(R"(<zeto:puzzletgt data-line-group-cid="-3"/>)"),
        std::string(R"(<zeto:puzzletgtclip data-line-group-cid="0"/>)"), pieceAt(1, 0, 0) + pieceAt(1, 90, 0),
        targetAt(1, 0, 0) + targetAt(1, 0, 200)}) {
    SCOPED_TRACE(body);
    EXPECT_FALSE(build(puzzleActivity(R"("[1]")"), body));
    EXPECT_NE(error.find(bad), std::string::npos) << error;
  }
  for (const std::string& flags :
       {std::string(R"("can-duplicate":"maybe","qz_check_limit":{"a":1},"qz_check_limit_cnt":"x")"),
        std::string(R"("can-duplicate":true,"qz_check_limit":true,"qz_check_limit_cnt":-4)"),
        std::string(R"("can-duplicate":[1],"return-wrong":{"k":1},"is_drag_drop":"sometimes")"),
        std::string(R"("choice-actions":{"a":"b"},"unchoice-actions":7,"activity_mc_correct_color":"red")")}) {
    for (const std::string& correct : {std::string(R"("nope")"), std::string(R"(["a",null,{"x":1}])"), std::string("[99,-1,1]")}) {
      SCOPED_TRACE(flags + " " + correct);
      ASSERT_TRUE(build(puzzleActivity(correct, flags), board())) << error;
      dropAt(1, {150, 120});
      tap(centreOf(piece(2)));
      settle();
      for (int n = 1; n <= 3; ++n) piece(n).viewCorrect(false);
      EXPECT_EQ(answer().front(), '[');
    }
  }
  // A page without piece 1 answers with an empty list; without target 1 every drop goes home.
  ASSERT_TRUE(build(puzzleActivity(R"("[1]")"), pieceAt(2, 50, 400) + targetAt(2, 100, 100)));
  dropAt(2, {150, 120});
  settle();
  EXPECT_EQ(piece(2).target(), nullptr);
  EXPECT_EQ(answer(), "[]");
}

}  // namespace
