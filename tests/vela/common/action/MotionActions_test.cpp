/*
 * Checks the poses that the motion kinds queue on their target at given times. tick() is the
 * common path: it synchronises one action, lets the target apply its queue and returns the last
 * record, or nothing when none was queued. A large table covers the pose of each kind over page
 * time, and the tests after it cover clicks, returns, rewinding and effects between actions.
 * sync() takes two times: the actions that follow the page use the first, and those started by a
 * click use the second.
 */
#include "vela/common/action/MotionActions.h"

#include <cmath>
#include <optional>

#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"
#include "tests/vela/common/action/ActionTestKit.h"
#include "vela/common/action/ActionCommon.h"
#include "vela/common/action/ActionPageManager.h"

namespace {

using parlo::test::TestTarget;
using vela::Action;
using vela::AniData;
using vela::LoadState;
using Json = nlohmann::ordered_json;

// The teardown unregisters exactly these names, so a kind that is registered but not listed here
// would stay registered after the test.
const std::vector<std::string> kMotionKinds = {"rotate", "fade", "flip", "scale", "shear",
                                               "move",   "blink", "jump", "beat",  "waddle"};

class MotionKinds : public parlo::test::RuntimeTest {
protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    vela::registerMotionKinds();
  }
  void TearDown() override {
    page.unloadMe();
    for (const auto& k : kMotionKinds) Action::registerKind(k, nullptr);
    RuntimeTest::TearDown();
  }
  Action* add(const std::string& json, TestTarget* on = nullptr) {
    // The fixture keeps every action alive in actions, and load() hands over the whole list, so
    // add() calls belong before load().
    auto a = Action::getInstance(on ? on : &target, Json::parse(json), &page);
    EXPECT_TRUE(a) << json;
    actions.push_back(a);
    return a.get();
  }
  void load() {
    page.loadMe(actions, nullptr);
    page.start();
  }
  // One tick: the action synchronised, the target composed; the record it queued, if any.
  std::optional<TestTarget::Rec> tick(Action* a, std::uint32_t t, std::uint32_t s = 0, TestTarget* on = nullptr) {
    TestTarget& tg = on ? *on : target;
    a->sync(t, s);
    // Emptied first, so that a record of an earlier tick cannot pass for one of this tick.
    tg.lastApplied.clear();
    tg.aniApply();
    if (tg.lastApplied.empty()) return std::nullopt;
    return tg.lastApplied.back();
  }

  TestTarget target;
  vela::ActionPageManager page;
  std::vector<std::shared_ptr<Action>> actions;
};

struct Pose {
  // For kinds with a single number only x is used and y stays 0; AniData::isPointKind() decides
  // which way the pose is read.
  std::uint32_t t;
  std::uint32_t kind;
  double x, y = 0;  // the number, or the point
};

struct KindCase {
  const char* json;
  std::vector<Pose> poses;
};

// Each kind's pose over page time, from the worked values of the kinds.
TEST_F(MotionKinds, EachKindsPoseOverTime) {
  // Speed bends the progress p: fast squares it, so half way gives 90 * 0.25 = 22.5, and slow
  // takes its root, so half way gives 90 * 0.7071 = 63.64.
  const double slow = 90 * std::sqrt(0.5);
  // Some values are easier to follow when worked out. The timed path lasts 20 ms of its own time
  // and is stretched over 1000 ms, so 250 ms is path time 5, half way to (10, 0). The waddle from
  // -10 to 30 swings by 20 around 10 and starts at 0, where the sine is -0.5; a quarter cycle
  // later the sine is the root of 1 - 0.25, which gives 10 + 20 * 0.866 = 27.32.
  const std::vector<KindCase> cases = {
      {R"({"type":"rotate","angle":90,"duration":1000})",
       {{500, AniData::ROTATE, 45}, {1000, AniData::ROTATE, 90}, {3000, AniData::ROTATE, 90}}},
      {R"({"type":"rotate","angle":90,"duration":1000,"speed":"fast"})", {{500, AniData::ROTATE, 22.5}}},
      {R"({"type":"rotate","angle":90,"duration":1000,"speed":"slow"})", {{500, AniData::ROTATE, slow}}},
      {R"({"type":"rotate","duration":100})", {{50, AniData::ROTATE, 180}}},  // 360 by default
      {R"({"type":"fade","duration":1000})", {{250, AniData::ALPHA, 0.25}, {2000, AniData::ALPHA, 1}}},
      {R"({"type":"fade","direction":"fade-out","duration":1000})", {{250, AniData::ALPHA, 0.75}}},
      {R"({"type":"fade","duration":1000,"isOnlyBG":true})", {{500, AniData::ALPHA_BG, 0.5}}},
      {R"({"type":"fade","duration":1000,"isOnlyIcon":true})", {{500, AniData::ALPHA_ICON, 0.5}}},
      {R"({"type":"flip","duration":1000})", {{500, AniData::SCALE_RATIO, 0, 1}, {1000, AniData::SCALE_RATIO, -1, 1}}},
      {R"({"type":"flip","direction":"vertical","duration":1000})", {{250, AniData::SCALE_RATIO, 1, 0.5}}},
      {R"({"type":"scale","duration":1000})", {{500, AniData::SCALE, 1.5, 1.5}}},
      {R"({"type":"scale","scaleX":50,"scaleY":300,"duration":1000})", {{1000, AniData::SCALE, 0.5, 3}}},
      {R"({"type":"shear","skewX":40,"skewY":-20,"duration":1000})", {{250, AniData::SKEW, 10, -5}}},
      {R"({"type":"move","pathdata":"a,k","duration":1000})", {{500, AniData::MOVE, 5, 10}}},
      // a path: 10 ms of path time to (10, 0), then 10 more to (10, 20); the last point from its end on
      {R"({"type":"move","form":"path","pathdata":"0,0,0;a,0,a;a,k,k","duration":1000})",
       {{250, AniData::MOVE, 5, 0}, {750, AniData::MOVE, 10, 10}, {1000, AniData::MOVE, 10, 20},
        {1500, AniData::MOVE, 10, 20}}},
      // points without times: the last point at once
      {R"({"type":"move","form":"path","pathdata":"0,0;a,k","duration":1000})", {{20, AniData::MOVE, 10, 20}}},
      {R"({"type":"blink","cycletime":400,"repeat":2})",
       {{100, AniData::ALPHA_ROUTE, 0.5}, {200, AniData::ALPHA_ROUTE, 0}, {400, AniData::ALPHA_ROUTE, 1},
        {801, AniData::ALPHA_ROUTE, 1}}},
      {R"({"type":"blink","cycletime":400,"isOnlyBG":true})", {{200, AniData::ALPHA_BG_ROUTE, 0}}},
      {R"({"type":"jump","cycletime":400})", {{200, AniData::MOVE_ROUTE, 0, -200}, {400, AniData::MOVE_ROUTE, 0, 0}}},
      {R"({"type":"jump","angle":90,"distance":50,"cycletime":400})", {{200, AniData::MOVE_ROUTE, -50, 0}}},
      {R"({"type":"beat","cycletime":400})",
       {{100, AniData::SCALE_RATIO, 1.25, 1.25}, {300, AniData::SCALE_RATIO, 0.75, 0.75},
        {400, AniData::SCALE_RATIO, 1, 1}}},
      {R"({"type":"beat","distance":100,"cycletime":400})", {{100, AniData::SCALE_RATIO, 1, 1}}},
      {R"({"type":"waddle","cycletime":400})",
       {{100, AniData::ROTATE_ROUTE, 30}, {300, AniData::ROTATE_ROUTE, -30}, {400, AniData::ROTATE_ROUTE, 0}}},
      {R"({"type":"waddle","angleS":-10,"angleE":30,"cycletime":400})",
       {{400, AniData::ROTATE_ROUTE, 0}, {100, AniData::ROTATE_ROUTE, 10 + 20 * std::sqrt(0.75)}}},
      // a range that does not hold 0 swings from its nearer end, never NaN
      {R"({"type":"waddle","angleS":10,"angleE":50,"cycletime":400})",
       {{400, AniData::ROTATE_ROUTE, 10}, {200, AniData::ROTATE_ROUTE, 50}}},
      {R"({"type":"waddle","angleS":-50,"angleE":-10,"cycletime":400})",
       {{400, AniData::ROTATE_ROUTE, -10}, {200, AniData::ROTATE_ROUTE, -50}}},
  };
  for (const auto& c : cases) {
    TestTarget tg;
    auto a = Action::getInstance(&tg, Json::parse(c.json), &page);
    ASSERT_TRUE(a) << c.json;
    // These actions are not loaded into the page, so the test initialises them itself.
    a->initAction();
    // One action serves all poses of a case, and some cases list a later time first, such as 400
    // before 100. A pose must therefore follow from the time alone and not from the ticks before
    // it.
    for (const auto& p : c.poses) {
      auto rec = tick(a.get(), p.t, 0, &tg);
      ASSERT_TRUE(rec) << c.json << " at " << p.t;
      EXPECT_EQ(rec->type, p.kind) << c.json << " at " << p.t;
      if (AniData::isPointKind(p.kind)) {
        EXPECT_NEAR(rec->pt.x, p.x, 1e-9) << c.json << " at " << p.t;
        EXPECT_NEAR(rec->pt.y, p.y, 1e-9) << c.json << " at " << p.t;
      } else {
        EXPECT_NEAR(rec->number, p.x, 1e-9) << c.json << " at " << p.t;
      }
    }
    a->clearAction();
  }
}

TEST_F(MotionKinds, NothingQueuedForAnInvalidDeclaration) {
  for (const char* json : {R"({"type":"waddle","angleS":30,"angleE":30})",
                           R"({"type":"waddle","angleS":40,"angleE":-40})",
                           R"({"type":"move","pathdata":"a,0;k,0","duration":100})",   // line with two points
                           R"({"type":"move","form":"path","pathdata":"a,0","duration":100})",
                           R"({"type":"move","form":"moment","pathdata":"a,0","duration":100})",
                           R"({"type":"move","pathdata":"not a path","duration":100})"}) {
    TestTarget tg;
    auto a = Action::getInstance(&tg, Json::parse(json), &page);
    // An invalid declaration still yields an action; it just never queues anything.
    ASSERT_TRUE(a) << json;
    a->initAction();
    // For the moves of 100 ms, 50 falls within the run and 500 after its end, so neither a running
    // pose nor a held one may appear.
    EXPECT_FALSE(tick(a.get(), 50, 0, &tg)) << json;
    EXPECT_FALSE(tick(a.get(), 500, 0, &tg)) << json;
  }
}

TEST_F(MotionKinds, PivotAndTimeStamps) {
  auto* rotate = add(R"({"type":"rotate","angle":90,"duration":1000})");
  // One centre is a number and the other a text; both must be read as numbers.
  auto* pinned = add(R"({"type":"beat","centerX":7,"centerY":"9","cycletime":400})");
  load();
  tick(rotate, 500);
  // Only the rotation was synchronised in this tick, so the beat on the same target adds no
  // record.
  ASSERT_EQ(target.lastApplied.size(), 1u);
  EXPECT_EQ(target.lastApplied[0].ctime, 500u);
  auto held = tick(rotate, 3000);  // finished: stamped with its end
  ASSERT_TRUE(held);
  EXPECT_EQ(held->ctime, 1000u);
  EXPECT_EQ(rotate->info()->centerX(), 50);  // half of the 100 x 50 bound
  EXPECT_EQ(rotate->info()->centerY(), 25);
  EXPECT_EQ(pinned->info()->centerX(), 7);
  EXPECT_EQ(pinned->info()->centerY(), 9);
}

TEST_F(MotionKinds, ClickRotateRunsAndReturnsBackwards) {
  auto* rotate = add(R"({"type":"rotate","angle":90,"trigger":"click","returntrigger":"click",
                         "duration":1000,"returnduration":500})");
  load();
  // Sets the second clock to 100 before the click, so the turn runs from 100 to 1100 and 600 is
  // its middle: 90 * 500 / 1000 = 45.
  rotate->sync(0, 100);
  ASSERT_EQ(rotate->mouseEventHandler("click"), vela::ActionCommon::ACTION_STARTED);
  EXPECT_NEAR(tick(rotate, 0, 600)->number, 45, 1e-9);
  EXPECT_NEAR(tick(rotate, 0, 1200)->number, 90, 1e-9);  // finished, held
  // The second click comes at 1200 and the return takes 500 ms, so it passes 45 at 1450 and is
  // over at 1700.
  ASSERT_EQ(rotate->mouseEventHandler("click"), vela::ActionCommon::ACTION_RETURNED);
  EXPECT_NEAR(tick(rotate, 0, 1450)->number, 45, 1e-9);  // half of the return
  EXPECT_NEAR(tick(rotate, 0, 1800)->number, 0, 1e-9);   // back at the start, re-armed
  EXPECT_EQ(rotate->state(), LoadState::INITED);
}

TEST_F(MotionKinds, ZeroDurationClickShowsStartThenEnd) {
  auto* fade = add(R"({"type":"fade","direction":"fade-out","trigger":"click"})");
  load();
  fade->sync(0, 100);
  target.lastApplied.clear();
  // The click itself queues the start alpha. It is applied by hand here because tick() would
  // synchronise first and move the fade on.
  ASSERT_EQ(fade->mouseEventHandler("click"), vela::ActionCommon::ACTION_STARTED);
  target.aniApply();
  ASSERT_EQ(target.lastApplied.size(), 1u);
  EXPECT_EQ(target.lastApplied[0].number, 1);
  // With a duration of 0 the next synchronisation already reaches the end, and the one after that
  // has nothing left to queue.
  EXPECT_EQ(tick(fade, 0, 120)->number, 0);
  EXPECT_FALSE(tick(fade, 0, 140));  // the alpha is held by the target from here
}

TEST_F(MotionKinds, FadeRewoundPutsBackItsStartAlpha) {
  auto* fade = add(R"({"type":"fade","stime":100,"duration":400})");
  load();
  // The fade runs from 100 to 500, so 300 is its middle.
  EXPECT_NEAR(tick(fade, 300)->number, 0.5, 1e-9);
  auto rec = tick(fade, 50);  // the page time went back before the fade
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->type, AniData::ALPHA);
  // Merely queueing nothing would leave the target at the 0.5 it last showed, so the start alpha
  // has to be queued once, stamped with time 0.
  EXPECT_EQ(rec->number, 0);
  EXPECT_EQ(rec->ctime, 0u);
}

// A target whose composed scale is kept, as the element's geometry keeps it.
class ScaledTarget : public TestTarget {
public:
  // Twice the natural size, which is also where a scale without scaleX and scaleY ends.
  rt::Point scale{2, 2};
  rt::Point currentScale() const override { return scale; }
};

TEST_F(MotionKinds, ScaleContinuesFromTheHeldScale) {
  ScaledTarget tg;
  auto* scale = add(R"({"type":"scale","trigger":"click","duration":1000})", &tg);
  load();
  scale->sync(0, 0);
  scale->mouseEventHandler("click");
  auto rec = tick(scale, 0, 500, &tg);
  ASSERT_TRUE(rec);
  // From the held 2 to the default end of 2 the scale stays at 2 throughout; starting from 1 would
  // show 1.5 half way, as in the table above.
  EXPECT_NEAR(rec->pt.x, 2, 1e-9);
  EXPECT_NEAR(rec->pt.y, 2, 1e-9);
  page.unloadMe();  // before the target goes
}

TEST_F(MotionKinds, MovingPassesDragToTheElementsActions) {
  auto* move = add(R"({"type":"move","pathdata":"a,0","duration":1000})");
  auto* onDrag = add(R"({"type":"rotate","trigger":"drag","duration":1000})");
  load();
  EXPECT_LT(onDrag->state(), LoadState::STARTED);
  // Only the move is synchronised. The rotation on the same element waits for a drag and must be
  // started by that movement, with no pointer involved.
  move->sync(100, 0);
  EXPECT_EQ(onDrag->state(), LoadState::STARTED);
}

}  // namespace
