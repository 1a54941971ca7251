/*
 * Runs floating elements tick by tick in a box of 400 x 300 and checks their velocity and place
 * against the expected physics. run() declares one action per target, loads them into the page and
 * starts the shared ActionManager; from then on each advance of the clock moves the floats, whose
 * move records FloatTarget turns into a position. Gravity comes from a headless device's
 * accelerometer when a test switches it on before the setup. Collisions are tested both directly
 * through HitData and in a long random run. The manager, the registered kinds and the random
 * engine are shared by all tests, so the fixture seeds or resets them.
 */
#include "vela/common/action/FloatAction.h"

#include <cmath>
#include <limits>
#include <numbers>
#include <random>

#include <gtest/gtest.h>

#include "rt/device/HeadlessDevice.h"
#include "tests/support/TestSupport.h"
#include "tests/vela/common/action/ActionTestKit.h"
#include "vela/common/action/ActionPageManager.h"
#include "vela/common/action/SwingAction.h"

namespace {

using parlo::test::TestTarget;
using vela::Action;
using vela::ActionManager;
using vela::AniData;
using vela::FloatAction;
constexpr double kPi = std::numbers::pi;

// An element of 100 x 100 in a box of 400 x 300 whose place follows its move records, as the
// element geometry composes them; optionally with a snapshot of its own.
class FloatTarget : public TestTarget {
public:
  // origin stays where the element was declared, while pos is recomputed from it by aniApply().
  rt::Point origin, pos;
  rt::BitmapDataPtr snapshot;
  explicit FloatTarget(rt::Point at = {150, 50}) : origin(at), pos(at) {
    sprite->setX(at.x);
    sprite->setY(at.y);
  }
  void aniApply() override {
    // The queue is read before the base class applies it. A record is an offset from origin and
    // not from the last place, so the last one wins: from (150, 50), offsets (0, 3) and then (0,
    // 5) give (150, 55).
    for (auto* r : queue)
      if (r->type() == AniData::MOVE_ABS || r->type() == AniData::MOVE) pos = origin + r->pt();
    TestTarget::aniApply();
    sprite->setX(pos.x);
    sprite->setY(pos.y);
  }
  rt::Point currentPos() const override { return pos; }
  rt::Point originPos() const override { return origin; }
  // For an element of 100 x 100 this leaves x from 0 to 300 and y from 0 to 200, the limits the
  // tests below expect.
  rt::Rectangle limitBound() const override { return {0, 0, 400, 300}; }
  rt::BitmapDataPtr aniBitmapData() override { return snapshot; }
};

class Floating : public parlo::test::RuntimeTest {
protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    device = rt::HeadlessDevice::install(*runtime);
    // The flag is read only here, so a test that wants tilt must set it before SetUp() runs.
    device->setAccelerometer(accelerometer);
    ActionManager::initInstance(&rt().stage());
    vela::registerFloatKinds();
    vela::registerSwingKinds();
    // A fixed seed makes the random parts of the motion the same in every run.
    FloatAction::randomEngine().seed(7);
    ground = rt::make<rt::Sprite>();  // takes the pointer wherever no element is
    ground->graphics().beginFill(0xEEEEEE);
    ground->graphics().drawRect(0, 0, 1024, 768);
    rt().stage().addChild(ground);
    box = rt::make<rt::Sprite>();
    rt().stage().addChild(box);
  }
  void TearDown() override {
    // The manager lets go of the actions before the page unloads them, and both happen while the
    // targets still exist.
    ActionManager::clearManager(true);
    page.unloadMe();
    ActionManager::releaseInstance();
    Action::registerKind("float", nullptr);
    Action::registerKind("swing", nullptr);
    vela::ActionPageManager::isProtectedFloat = nullptr;
    vela::ActionPageManager::treatHit = nullptr;
    RuntimeTest::TearDown();
  }
  FloatTarget& add(rt::Point at, rt::DisplayObjectContainer* parent = nullptr) {
    // Each target lives in its own allocation, so a reference handed out earlier stays valid when
    // the vector grows; targets.clear() ends it.
    targets.push_back(std::make_unique<FloatTarget>(at));
    (parent ? parent : box.get())->addChild(targets.back()->sprite);
    return *targets.back();
  }
  // Declares the actions (one text per target, in order), starts the page on the clock and
  // runs the first tick.
  std::vector<Action*> run(const std::vector<std::string>& texts) {
    // texts[i] is declared on targets[i], so add() must have been called at least once for each
    // text before run().
    std::vector<std::shared_ptr<Action>> all;
    for (std::size_t i = 0; i < texts.size(); ++i)
      for (auto& a : ActionManager::getActions(targets[i].get(), texts[i], &page)) all.push_back(a);
    page.loadMe(all, nullptr);
    ActionManager::setupManager(&page);
    ActionManager::start();
    std::vector<Action*> out;
    for (auto& a : page.actions()) out.push_back(a.get());
    ticks(1);
    return out;
  }
  // One tick is 20 ms of clock time.
  void ticks(int n) { rt().advance(20.0 * n); }
  void sample(double x, double y, double z = 0) {
    device->sendAccelerometer(x, y, z);
    // The sample is delivered through the posted queue; running it here makes the new gravity
    // count from the next tick.
    rt().runPosted();
  }

  bool accelerometer = false;
  std::shared_ptr<rt::HeadlessDevice> device;
  std::shared_ptr<rt::Sprite> ground, box;
  std::vector<std::unique_ptr<FloatTarget>> targets;
  vela::ActionPageManager page;
};

TEST_F(Floating, EachProfileAcceleratesDampsAndBouncesByItsOwnFactors) {
  // accLo and accHi bound the speed gained in one tick, dampY is the share of speed kept from tick
  // to tick, and spring is the share given back by a bounce. An unknown profile name is expected
  // to behave as gravity.
  struct { const char* profile; double accLo, accHi, dampY, spring; } cases[] = {
      {"gravity", 0.24, 0.3, 0.95, 0.95},
      {"cotton", 0.024, 0.03, 0.8, 0.01},
      {"anything else", 0.24, 0.3, 0.95, 0.95},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.profile);
    ActionManager::clearManager(true);
    page.unloadMe();
    // The targets may go only after the page has unloaded the actions that point to them.
    targets.clear();
    add({150, 50});
    auto acts = run({std::string(R"([{"type":"float","protectOverwrap":false,"float":")") + c.profile + "\"}]"});
    const double v1 = acts[0]->velocity().y;  // first tick: one acceleration from rest
    EXPECT_GE(v1, c.accLo);
    EXPECT_LT(v1, c.accHi);
    ticks(1);
    // The second tick damps the old speed and adds the same acceleration again: with v1 = 0.25
    // under gravity, 0.95 * 0.25 + 0.25 = 0.4875.
    EXPECT_NEAR(acts[0]->velocity().y, c.dampY * v1 + v1, 1e-12);
    // Falling onto the bottom edge (y 200 for a 100 px element in 300) it bounces up with
    // the profile's share of its speed, then settles there.
    double before = 0;
    int n = 0;
    // before ends up as the speed ahead of the tick that reached the edge; the count of 500 keeps
    // a float that never lands from hanging the test.
    while (targets[0]->pos.y < 200 && n++ < 500) {
      before = acts[0]->velocity().y;
      ticks(1);
    }
    ASSERT_EQ(targets[0]->pos.y, 200);
    const double a = v1;
    const double after = acts[0]->velocity().y;
    const double hit = c.dampY * before + a;  // the speed that reached the edge
    // A bounce weaker than one tick's acceleration is cut to rest. Cotton can never fall faster
    // than a / (1 - 0.8) = 5a, so its bounce is at most 0.01 * 5a = 0.05a and it stops at the
    // first contact. Gravity can reach 20a and bounces many times before it settles.
    if (c.spring * hit > a) EXPECT_NEAR(after, -c.spring * hit, 1e-9);
    else EXPECT_EQ(after, 0);
    ticks(3000);
    EXPECT_EQ(targets[0]->pos.y, 200);
    EXPECT_EQ(acts[0]->velocity().y, 0);
  }
}

TEST_F(Floating, CottonSwaysWhileItFalls) {
  add({150, 0});
  auto acts = run({R"([{"type":"float","float":"cotton","protectOverwrap":false}])"});
  int turns = 0;
  // Keeps the last speed that was not zero, so a turn that passes through zero still counts: 0.1,
  // 0, -0.1 is one turn.
  double last = 0;
  for (int i = 0; i < 120; ++i) {
    ticks(1);
    const double vx = acts[0]->velocity().x;
    EXPECT_LE(std::fabs(vx), 0.4 + 0.06 + 1e-9);
    if (vx * last < 0) ++turns;
    if (vx != 0) last = vx;
  }
  EXPECT_GE(turns, 2);  // the sideways push turns every 28 to 30 ticks or on speed
  EXPECT_NE(targets[0]->pos.x, 150);
}

TEST_F(Floating, WithoutLimitAFloatComesBackFromTheOtherSideOrStaysAway) {
  struct { const char* keys; bool left; bool back; } cases[] = {
      {R"("limit":false)", false, true},
      {R"("limit":false,"repeat_float":false)", false, false},
      {R"("limit":false)", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    // The accelerometer flag is read by SetUp(), so each case rebuilds the whole fixture. The
    // targets are cleared in between, after the teardown has unloaded their actions.
    TearDown();
    targets.clear();
    accelerometer = c.left;
    SetUp();
    add({150, 150});
    auto acts = run({std::string(R"([{"type":"float","protectOverwrap":false,)") + c.keys + "}]"});
    if (c.left) sample(-1, 0);  // the device on its side: gravity to the left
    bool cameBack = false;
    for (int i = 0; i < 400 && !cameBack; ++i) {
      const rt::Point was = targets[0]->pos;
      ticks(1);
      const rt::Point now = targets[0]->pos;
      // Gravity points down here, so y can shrink only when the float has been put back above the
      // box. In the tilted case a growing x tells the same.
      if (!c.left && now.y < was.y) {
        cameBack = true;
        EXPECT_NEAR(now.y, -200, 1e-9);  // its top two heights above the box
        EXPECT_GE(now.x, 0);
        EXPECT_LT(now.x, 400);
      }
      if (c.left && now.x > was.x) {
        cameBack = true;
        EXPECT_NEAR(now.x, 500, 1e-9);  // its left side one width beyond the right edge
      }
      if (cameBack) {
        // It starts again from rest and does not carry over the speed it left with.
        EXPECT_EQ(acts[0]->velocity().x, 0);
        EXPECT_EQ(acts[0]->velocity().y, 0);
      }
    }
    EXPECT_EQ(cameBack, c.back);
    if (!c.back) {
      // Beyond y = 300 even its top edge is below the box, so it is wholly out of sight.
      EXPECT_GT(targets[0]->pos.y, 300);
    }
  }
}

// A snapshot of 100 x 100 whose left `clear` columns and bottom `clearBottom` rows are
// transparent.
rt::BitmapDataPtr margins(int clear, int clearBottom) {
  auto b = std::make_shared<rt::BitmapData>(100, 100, true, 0x00000000);
  // margins(60, 12) leaves a solid block 40 wide and 88 high, at x 60 to 99 and y 0 to 87.
  for (int y = 0; y < 100 - clearBottom; ++y)
    for (int x = clear; x < 100; ++x) b->setPixel32(x, y, 0xFF3366CC);
  return b;
}

TEST_F(Floating, TransparentMarginsMayCrossTheEdgeButNoSolidPixel) {
  // Resting against the left edge its clear 60 columns lie outside; falling to the bottom its
  // solid part (which starts 60 px into the snapshot) must still stop at the edge, and the
  // clear bottom rows may sink below it.
  FloatTarget& t = add({-60, 40});
  t.snapshot = margins(60, 12);
  run({R"([{"type":"float","protectOverwrap":false}])"});
  ticks(400);
  EXPECT_EQ(t.pos.x, -60);
  // The solid part is 88 px high, so its bottom meets the edge at 300 - 88 = 212, 12 px lower than
  // a fully solid element could sink.
  EXPECT_EQ(t.pos.y, 212);

  ActionManager::clearManager(true);
  page.unloadMe();
  targets.clear();
  // The counterpart without margins: every pixel is solid, so it stops at 300 - 100 = 200.
  FloatTarget& solid = add({0, 40});
  solid.snapshot = margins(0, 0);
  run({R"([{"type":"float","protectOverwrap":false}])"});
  ticks(400);
  EXPECT_EQ(solid.pos.y, 200);
}

TEST_F(Floating, TouchingFloatsMoveApart) {
  struct Case {
    const char* name;
    rt::Point a, b;
    bool sameParent;
    bool firstDragged;
    bool collide;
  } cases[] = {
      {"side by side", {100, 100}, {160, 110}, true, false, true},
      {"same centre", {100, 100}, {100, 100}, true, false, true},
      {"one above the other", {100, 100}, {100, 150}, true, false, true},
      {"apart", {0, 100}, {200, 100}, true, false, false},
      {"different parents", {100, 100}, {160, 110}, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto other = rt::make<rt::Sprite>();
    rt().stage().addChild(other);
    vela::HitData& h = vela::HitData::instance();
    // Declared before the page manager and the actions, so the targets are destroyed after them
    // and the actions never outlive what they point to.
    FloatTarget ta(c.a), tb(c.b);
    box->addChild(ta.sprite);
    (c.sameParent ? box : other)->addChild(tb.sprite);
    vela::ActionPageManager pm;
    auto a1 = ActionManager::getActions(&ta, R"([{"type":"float","trigger":"event"}])", &pm)[0];
    auto a2 = ActionManager::getActions(&tb, R"([{"type":"float","trigger":"event"}])", &pm)[0];
    // The first moves right and the second left, so in the side by side case they approach each
    // other and both must turn round.
    a1->setVelocity({0.5, 0});
    a2->setVelocity({-0.5, 0});
    EXPECT_EQ(vela::HitData::hitTest(*a1, *a2, h), c.collide);
    vela::HitData::treatHit(*a1, *a2);
    const rt::Point u = a1->velocity(), w = a2->velocity();
    // With the same centre there is no direction from one to the other; a division by that zero
    // distance would show up here as NaN or infinity.
    EXPECT_TRUE(std::isfinite(u.x) && std::isfinite(u.y) && std::isfinite(w.x) && std::isfinite(w.y));
    if (!c.collide) {
      EXPECT_EQ(u.x, 0.5);
      EXPECT_EQ(w.x, -0.5);
    } else {
      // A collision leaves both with a sideways speed of at least 0.07, even when one is straight
      // above the other and dx is 0.
      EXPECT_GE(std::fabs(u.x), 0.07 - 1e-12);
      EXPECT_GE(std::fabs(w.x), 0.07 - 1e-12);
      const double dx = c.a.x - c.b.x, dy = c.a.y - c.b.y;
      if (dx != 0) {
        // With a at x 100 and b at 160, dx is -60: the first must now move left and the second
        // right.
        EXPECT_GT(u.x * dx, 0);  // away from the other
        EXPECT_LT(w.x * dx, 0);
      }
      if (dy != 0) {
        EXPECT_GE(u.y * dy, 0);
        EXPECT_LE(w.y * dy, 0);
      }
    }
    // The box outlives the case, so the sprites are taken out before their targets go out of
    // scope.
    ta.sprite->removeFromParent();
    tb.sprite->removeFromParent();
    other->removeFromParent();
  }
}

TEST_F(Floating, ADraggedFloatKeepsItsVelocityInACollision) {
  FloatTarget& ta = add({100, 100});
  FloatTarget& tb = add({150, 100});
  (void)ta;
  (void)tb;
  auto acts = run({R"([{"type":"float","draggable":true}])", R"([{"type":"float"}])"});
  rt().stepFrame();
  // The point (120, 120) lies on the first element only, as the second begins at x 150.
  rt().stage().pointerDown(120, 120);
  ASSERT_TRUE(acts[0]->trigger().isDragging());
  // No tick runs between setting these speeds and treatHit(), so a change can come only from the
  // collision.
  acts[0]->setVelocity({0.3, 0});
  acts[1]->setVelocity({-0.3, 0});
  vela::HitData::treatHit(*acts[0], *acts[1]);
  EXPECT_EQ(acts[0]->velocity().x, 0.3);
  EXPECT_GE(acts[1]->velocity().x, 0.07 - 1e-12);  // the other one, on the right, moves off to the right
  rt().stage().pointerUp(120, 120);
}

TEST_F(Floating, ADraggedFloatStaysInsideAndIsFlungOnRelease) {
  FloatTarget& t = add({100, 100});
  auto acts = run({R"([{"type":"float","draggable":true,"protectOverwrap":false}])"});
  rt().stepFrame();
  rt().stage().pointerDown(150, 150);
  for (int i = 1; i <= 8; ++i) {
    rt().advance(20);
    // Each step moves 60 px in 20 ms, that is 3 px per ms. Eight steps would carry the element
    // from x 100 to 580, far past the limit of 300.
    rt().stage().pointerMove(150 + 60 * i, 150);
    rt().stepFrame();
  }
  ticks(1);
  EXPECT_EQ(t.pos.x, 300);  // the right edge: 400 - 100
  rt().stage().pointerUp(630, 150);
  EXPECT_FALSE(acts[0]->trigger().isDragging());
  EXPECT_GT(acts[0]->velocity().x, 1);  // about 3 px per ms
  ticks(1);
  // It was released at the right edge while moving right, so the very next tick turns it back.
  EXPECT_LT(acts[0]->velocity().x, 0);  // already off the right edge again
}

class FloatingWithTilt : public Floating {
protected:
  void SetUp() override {
    // Must come before the base setup, which hands the flag to the device.
    accelerometer = true;
    Floating::SetUp();
  }
};

TEST_F(FloatingWithTilt, StayFiniteAndInsideUnderAnyGravity) {
  // Floats of both profiles, with and without limit, colliding, and a swing beside them, for
  // 10,000 ticks of samples drawn at random, flat (no direction), huge and tiny among them.
  for (int i = 0; i < 4; ++i) add({20.0 + 90 * i, 20.0 + 40 * i});
  add({150, 150});
  // The order matters to the checks below: targets 0 and 1 keep the limit, 2 and 3 have none, and
  // 4 is the swing.
  auto acts = run({R"([{"type":"float"}])", R"([{"type":"float","float":"cotton"}])",
                   R"([{"type":"float","limit":false}])", R"([{"type":"float","float":"cotton","limit":false}])",
                   R"([{"type":"swing","centerX":50,"centerY":0}])"});
  std::mt19937 gen(20261227);
  std::uniform_real_distribution<double> unit(-1, 1);
  std::uniform_int_distribution<int> kind(0, 9);
  const double big = 1e300, inf = std::numeric_limits<double>::infinity();
  for (int i = 0; i < 10000; ++i) {
    // Half of the kinds are special. At 1e300 a square overflows to infinity and at 1e-300 it
    // underflows to 0, so a direction worked out through squares would break on either.
    switch (kind(gen)) {
      case 0: sample(0, 0, unit(gen)); break;
      case 1: sample(big * unit(gen), big * unit(gen)); break;
      case 2: sample(1e-300 * unit(gen), 1e-300 * unit(gen)); break;
      case 3: sample(unit(gen) * 50, 0); break;
      case 4: sample(inf, unit(gen)); break;
      default: sample(unit(gen), unit(gen), unit(gen)); break;
    }
    rt().advance(20);
    EXPECT_TRUE(std::isfinite(ActionManager::gravity()));
    for (std::size_t k = 0; k < 4; ++k) {
      const rt::Point v = acts[k]->velocity(), p = targets[k]->pos;
      ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(p.x) && std::isfinite(p.y))
          << "float " << k << " at tick " << i;
      if (k < 2) {
        ASSERT_GE(p.x, 0);
        ASSERT_LE(p.x, 300);
        ASSERT_GE(p.y, 0);
        ASSERT_LE(p.y, 200);
      } else {
        // Without a limit a float may leave the box, but it must come back before it drifts off
        // without bound.
        ASSERT_LT(std::fabs(p.x) + std::fabs(p.y), 1e5) << "float " << k << " at tick " << i;
      }
    }
    ASSERT_FALSE(targets[4]->lastApplied.empty());
    ASSERT_TRUE(std::isfinite(targets[4]->lastApplied.back().number)) << "swing at tick " << i;
  }
}

TEST_F(FloatingWithTilt, AFlatSampleKeepsThePreviousGravity) {
  add({150, 50});
  run({R"([{"type":"float","protectOverwrap":false}])"});
  sample(-1, 0);
  // Gravity is an angle in radians; a pull straight to the left is a quarter turn, pi / 2.
  EXPECT_NEAR(ActionManager::gravity(), kPi / 2, 1e-12);
  // With x and y both 0 the sample has no direction in the plane of the screen, so the angle must
  // stay as it was.
  sample(0, 0, 1);
  EXPECT_NEAR(ActionManager::gravity(), kPi / 2, 1e-12);
  const double x = targets[0]->pos.x;
  ticks(10);
  EXPECT_LT(targets[0]->pos.x, x);  // still falling to the left
}

}  // namespace
