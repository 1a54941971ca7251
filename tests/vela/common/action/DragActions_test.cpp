/*
 * Plays pointer drags on a stage against drag and puzzle actions and follows the target's position
 * tick by tick. A drag moves the pointer in frames with one clock tick each; the drop itself is
 * not followed by a tick, so a test can count the steps of the glide after it from the first. The
 * target turns the records it is given into a position and moves its sprite there, which lets the
 * next press hit the piece where it now lies.
 */
#include "vela/common/action/DragActions.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "tests/vela/common/action/StagedActions.h"
#include "vela/common/action/ActionCommon.h"

namespace {

using parlo::test::TestTarget;
using vela::Action;
using vela::ActionManager;
using vela::AniData;
using vela::PuzzleAction;
using Json = nlohmann::ordered_json;

TEST(PuzzleAngle, WithinPermitInAnyTurnAndNeverForNonFinite) {
  const double inf = std::numeric_limits<double>::infinity();
  // The difference is taken around the circle and the permit is inclusive: 350 is 10 away from 0
  // and passes, 11 does not. 7200005 is 20000 full turns and 5 degrees, so it passes too. A permit
  // of 180 takes any finite angle.
  struct { double r, target, permit; bool ok; } cases[] = {
      {365, 0, 10, true}, {350, 0, 10, true}, {-10, 0, 10, true}, {11, 0, 10, false}, {10, 0, 10, true},
      {-370, 0, 10, true}, {7200005, 0, 10, true}, {180, 0, 10, false}, {95, 90, 5, true},
      {inf, 0, 10, false}, {-inf, 0, 10, false}, {std::nan(""), 0, 10, false}, {123, 0, 180, true}};
  for (const auto& c : cases)
    EXPECT_EQ(PuzzleAction::angleWithin(c.r, c.target, c.permit), c.ok) << c.r << " vs " << c.target;
}

// A target whose pose follows its records, as the element geometry composes them: absolute
// and relative moves from its laid-out place at (100, 100).
class PoseTarget : public TestTarget {
public:
  rt::Point origin{100, 100}, pos{100, 100};
  double rot = 0;
  void aniApply() override {
    for (auto* r : queue) {
      // Both kinds of move count from the laid-out place, so they do not add up: a record of (50,
      // 20) gives (150, 120) wherever the target was, and the last one in the queue decides.
      if (r->type() == AniData::MOVE_ABS || r->type() == AniData::MOVE) pos = origin + r->pt();
      if (r->type() == AniData::ROTATE) rot = r->number();
    }
    TestTarget::aniApply();
    // Pointer presses are tested against the sprite, so it has to follow the position.
    sprite->setX(pos.x);
    sprite->setY(pos.y);
  }
  rt::Point currentPos() const override { return pos; }
  rt::Point originPos() const override { return origin; }
  double currentRotate() const override { return rot; }
};

class Dragging : public parlo::test::StagedActions<PoseTarget> {
protected:
  Dragging() : StagedActions("done") {}
  void SetUp() override {
    // The kinds have to be known before the base class sets up and actions are declared.
    vela::registerDragKinds();
    StagedActions::SetUp();
  }
  void TearDown() override {
    StagedActions::TearDown();
    Action::registerKind("drag", nullptr);
    Action::registerKind("puzzle", nullptr);
    // These two are static and would carry over into the next test if they were not reset.
    vela::ActionPageManager::isPuzzleAction = nullptr;
    vela::ActionPageManager::isPuzzleCorrect = nullptr;
  }
  // One tick of the action clock on the page's actions.
  void tick() {
    s += 20;
    // Each action is synced before the target applies anything, so the records of one tick are
    // applied together. Both clocks show the same time.
    for (auto& a : page.actions()) a->sync(s, s);
    target.aniApply();
  }
  // A drag from one point to another in frames, the clock ticking once per frame.
  void drag(rt::Point from, rt::Point to, int steps = 4) {
    rt().stepFrame();
    rt().stage().pointerDown(from.x, from.y);
    for (int i = 1; i <= steps; ++i) {
      rt().stepFrame();
      // Equal parts of the way: from 150 to 200 in four steps the pointer passes 162.5, 175 and
      // 187.5.
      rt().stage().pointerMove(from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps);
      tick();
    }
    rt().stepFrame();  // held still for a frame: the last move shows before the drop
    tick();
    rt().stage().pointerUp(to.x, to.y);
  }
  // Counts the ticks in which the target moved. It stops after three still ticks in a row and
  // takes them off again: ten steps and three still ticks make 13 - 3 = 10. A target that never
  // rests gives limit - 3.
  int ticksUntilStill(int limit = 100) {
    int n = 0;
    rt::Point last = target.pos;
    for (int still = 0; still < 3 && n < limit; ++n) {
      tick();
      still = (target.pos.x == last.x && target.pos.y == last.y) ? still + 1 : 0;
      last = target.pos;
    }
    return n - 3;
  }

  std::uint32_t s = 0;
};

TEST_F(Dragging, TwoDragsAddUp) {
  declare(R"([{"type":"drag"}])");
  tick();
  // The target moves by the pointer's way, (50, 20), from (100, 100). The second drag adds 10 to
  // that place, not to the laid-out one.
  drag({150, 150}, {200, 170});
  tick();
  EXPECT_EQ(target.pos.x, 150);
  EXPECT_EQ(target.pos.y, 120);
  drag({200, 170}, {210, 170});  // starts where the first ended
  tick();
  EXPECT_EQ(target.pos.x, 160);
  EXPECT_EQ(target.pos.y, 120);
}

TEST_F(Dragging, ACorrectDropGlidesOntoTheTargetInTenStepsAndCompletesThePage) {
  auto acts = declare(R"([{"type":"puzzle","targetX":300,"targetY":120,"correct":"ok","wrong":"bad"},
                          {"type":"wait","unic":"ok","trigger":"event","duration":100000},
                          {"type":"wait","unic":"bad","trigger":"event","duration":100000},
                          {"type":"wait","unic":"done","trigger":"event","duration":100000}])");
  auto* piece = static_cast<PuzzleAction*>(acts[0]);
  tick();
  drag({150, 150}, {320, 150});  // dropped at (270, 100): within 50 px of (300, 120)
  // Decided at the drop, before the piece has begun to glide.
  ASSERT_TRUE(piece->isCorrect());
  std::vector<double> xs;
  for (int i = 0; i < 10; ++i) {
    tick();
    xs.push_back(target.pos.x);
    if (i == 5) {
      EXPECT_EQ(acts[1]->state(), vela::LoadState::STARTED) << "correct after the sixth step";
    }
    if (i < 9) {
      EXPECT_LT(acts[3]->state(), vela::LoadState::STARTED) << "page completes at the end only";
    }
  }
  // The first step covers a tenth of the 30 px still missing, so it ends at 273. The tenth has to
  // land exactly on 300.
  EXPECT_NEAR(xs[0], 270 + 0.1 * 30, 1e-9);
  EXPECT_EQ(xs[9], 300);
  EXPECT_EQ(target.pos.y, 120);
  EXPECT_EQ(acts[3]->state(), vela::LoadState::STARTED);
  EXPECT_LT(acts[2]->state(), vela::LoadState::STARTED);
}

TEST_F(Dragging, AWrongDropGlidesHomeInReturnDurationPlusOneSteps) {
  for (const char* rd : {"", R"(,"returnduration":3)", R"(,"returnduration":150)", R"(,"returnduration":9)"}) {
    // The fixture is used again for each value, so the position and the sprite are both put back;
    // otherwise the press at (150, 150) could miss the piece.
    page.unloadMe();
    target.pos = target.origin;
    target.sprite->setX(100);
    target.sprite->setY(100);
    auto acts = declare(std::string(R"([{"type":"puzzle","targetX":600,"targetY":600,"wrong":"bad")") + rd +
                        R"(},{"type":"wait","unic":"bad","trigger":"event","duration":100000}])");
    tick();
    drag({150, 150}, {250, 150});
    ASSERT_FALSE(static_cast<PuzzleAction*>(acts[0])->isCorrect());
    // Of the four values only 9 is used as given and makes 9 + 1 = 10 steps. None at all, 3 and
    // 150 each end in 20.
    const int expected = std::string(rd).find("9") != std::string::npos ? 10 : 20;
    EXPECT_EQ(ticksUntilStill(), expected) << rd;
    EXPECT_EQ(target.pos.x, 100) << rd;
    EXPECT_EQ(acts[1]->state(), vela::LoadState::STARTED) << rd;
  }
}

TEST_F(Dragging, WithoutReturnAWrongDropStaysAndFiresAtOnce) {
  auto acts = declare(R"([{"type":"puzzle","targetX":600,"targetY":600,"wrong":"bad","returnwrong":false},
                          {"type":"wait","unic":"bad","trigger":"event","duration":100000}])");
  tick();
  drag({150, 150}, {250, 150});
  // Checked without a tick after the drop, so the wrong action has to start within the release
  // itself.
  EXPECT_EQ(acts[1]->state(), vela::LoadState::STARTED);
  tick();
  tick();
  // The drag of 100 px holds: two ticks later the piece has not begun to move home.
  EXPECT_EQ(target.pos.x, 200);
}

TEST_F(Dragging, APlacedPieceGoesHomeToWhereItsFirstDragBegan) {
  auto acts = declare(R"([{"type":"puzzle","targetX":300,"targetY":100,"returntrigger":"event"}])");
  auto* piece = static_cast<PuzzleAction*>(acts[0]);
  tick();
  drag({150, 150}, {330, 150});  // dropped 20 px short: glides onto the target
  EXPECT_EQ(ticksUntilStill(), 10);
  ASSERT_TRUE(piece->isCorrect());
  ASSERT_EQ(target.pos.x, 300);
  // Takes the piece from (300, 100) down by 250 px, far from its target.
  drag({350, 150}, {350, 400});  // picked up again and dropped wrongly
  EXPECT_FALSE(piece->isCorrect());
  EXPECT_EQ(ticksUntilStill(), 20);
  EXPECT_EQ(target.pos.x, 100);  // the first drag's start, not the target
  EXPECT_EQ(target.pos.y, 100);
  drag({150, 150}, {330, 150});
  ticksUntilStill();
  ASSERT_TRUE(piece->isCorrect());
  // Asks for the return by the action's own return id. The piece stops counting as correct at
  // once, before the 20 steps home are made.
  EXPECT_EQ(piece->startByUnic(piece->info()->returnunic(), "event"), vela::ActionCommon::ACTION_RETURNED);
  EXPECT_FALSE(piece->isCorrect());
  EXPECT_EQ(ticksUntilStill(), 20);
  EXPECT_EQ(target.pos.x, 100);
  // After going home the action is STARTED, not in one of the return states.
  EXPECT_EQ(piece->state(), vela::LoadState::STARTED);
}

TEST_F(Dragging, APressWhileGlidingStartsNoDrag) {
  auto acts = declare(R"([{"type":"puzzle","targetX":600,"targetY":600}])");
  tick();
  drag({150, 150}, {250, 150});
  tick();
  // The piece is one step into its way home, and the press is meant to land on it while it still
  // moves.
  rt().stage().pointerDown(240, 150);
  EXPECT_FALSE(acts[0]->trigger().isDragging());
  rt().stage().pointerUp(240, 150);
}

}  // namespace
