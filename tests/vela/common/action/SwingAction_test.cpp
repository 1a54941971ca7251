#include "vela/common/action/SwingAction.h"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "rt/device/HeadlessDevice.h"
#include "tests/support/TestSupport.h"
#include "tests/vela/common/action/ActionTestKit.h"
#include "vela/common/action/ActionPageManager.h"
#include "vela/common/util/GeomUtil.h"

namespace {

using parlo::test::TestTarget;
using vela::Action;
using vela::ActionManager;
using vela::AniData;
using vela::SwingAction;
constexpr double kPi = std::numbers::pi;

// An element of 100 x 50 at (200, 200) whose display object turns about the record's pivot,
// as the element geometry composes an absolute rotation; `authored` is its rotation before
// any action.
class SwingTarget : public TestTarget {
public:
  double rot = 0;
  explicit SwingTarget(double authored = 0) : rot(authored) { place({50, 25}); }
  void place(rt::Point pivot) {
    rt::Matrix m;
    m.translate(-pivot.x, -pivot.y);
    m.rotate(rot * kPi / 180);
    m.translate(pivot.x + 200, pivot.y + 200);
    sprite->setMatrix(m);
  }
  void aniApply() override {
    for (auto* r : queue)
      if (r->type() == AniData::ROTATE_ABS) {
        rot = r->number();
        place(r->axis().value_or(rt::Point{}));
      }
    TestTarget::aniApply();
  }
  double currentRotate() const override { return rot; }
};

// Wraps an angle into [0, 2pi).
double wrap(double a) {
  a = std::fmod(a, 2 * kPi);
  return a < 0 ? a + 2 * kPi : a;
}
double gapDeg(double a, double b) { return vela::GeomUtil::radianGap(wrap(a), wrap(b)) * 180 / kPi; }

class Swinging : public parlo::test::RuntimeTest {
protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    device = rt::HeadlessDevice::install(*runtime);
    device->setAccelerometer(accelerometer);
    ActionManager::initInstance(&rt().stage());
    vela::registerSwingKinds();
  }
  void TearDown() override {
    ActionManager::clearManager(true);
    page.unloadMe();
    ActionManager::releaseInstance();
    Action::registerKind("swing", nullptr);
    RuntimeTest::TearDown();
  }
  SwingAction* run(const std::string& text, double authored = 0) {
    target = std::make_unique<SwingTarget>(authored);
    rt().stage().addChild(target->sprite);
    page.loadMe(ActionManager::getActions(target.get(), text, &page), nullptr);
    ActionManager::setupManager(&page);
    ActionManager::start();
    ticks(2);
    return static_cast<SwingAction*>(page.actions().at(0).get());
  }
  void ticks(int n) { rt().advance(20.0 * n); }
  // Gravity at `deg` degrees clockwise from straight down (0 < deg < 180, not 90).
  void tilt(double deg) {
    const double a = deg < 90 ? deg : 180 - deg;
    device->sendAccelerometer(std::sqrt(std::tan(a * kPi / 180)), deg < 90 ? 1 : -1, 0);
    rt().runPosted();
  }
  // The element's angle as its last composition left it.
  double angle(SwingAction& s) { return s.targetRadian(); }
  // Ticks until the running swing ends; the count.
  int swingTicks(SwingAction& s, int limit = 1000) {
    int n = 0;
    while (s.swingCount() != 0 && n < limit) ticks(1), ++n;
    return n;
  }

  bool accelerometer = true;
  std::shared_ptr<rt::HeadlessDevice> device;
  std::unique_ptr<SwingTarget> target;
  vela::ActionPageManager page;
};

TEST_F(Swinging, HangingFromItsTopItSwingsOverToGravityAndComesToRest) {
  SwingAction* s = run(R"([{"type":"swing","centerX":50,"centerY":0}])");
  EXPECT_NEAR(s->restRadian(), 0, 1e-12);  // the box centre hangs straight below the pivot
  ticks(20);
  EXPECT_NEAR(angle(*s), 0, 1e-9);  // gravity 0: it holds its pose
  tilt(30);
  ASSERT_EQ(s->swingCount(), 2);
  double firstPeriod = 0, lastPeriod = 0;
  int n = 0;
  while (s->swingCount() != 0 && n < 400) {
    ticks(1);
    ++n;
    const double off = gapDeg(angle(*s), kPi / 6);
    if (n <= 63) firstPeriod = std::max(firstPeriod, off);
    else if (n < 126) lastPeriod = std::max(lastPeriod, off);
  }
  EXPECT_EQ(n, 127);  // 126 swing ticks and the one that ends it
  EXPECT_NEAR(firstPeriod, 30, 1);  // over to its mirror, 60 degrees, and back
  EXPECT_LT(lastPeriod, firstPeriod / 2);
  EXPECT_NEAR(angle(*s) * 180 / kPi, 30, 1e-6);
  ticks(200);  // at rest: no new swing, the pose held
  EXPECT_EQ(s->swingCount(), 0);
  EXPECT_NEAR(angle(*s) * 180 / kPi, 30, 1e-6);
}

TEST_F(Swinging, TheGapDecidesThePeriods) {
  struct { double deg; int ticks; } cases[] = {{10, 63}, {30, 126}, {100, 188}, {170, 251}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.deg);
    TearDown();
    SetUp();
    SwingAction* s = run(R"([{"type":"swing"}])");  // turning about its centre
    tilt(c.deg);
    EXPECT_EQ(swingTicks(*s), c.ticks + 1);
    EXPECT_NEAR(target->rot, c.deg, 1e-6);  // level with the new down direction
  }
}

TEST_F(Swinging, AShakeSpinsWholeTurnsThenCoastsPastTheTop) {
  SwingAction* s = run(R"([{"type":"swing"}])");
  rt().advance(600);
  device->sendAccelerometer(2, 0, 0);  // a jolt of 2 g to the right: gravity to the left
  rt().runPosted();
  EXPECT_EQ(s->spinTurns(), -3);  // counter-clockwise
  EXPECT_DOUBLE_EQ(s->spinSpeed(), 0.5);
  int spin = 0;
  while (s->spinTurns() != 0 && spin < 100) {
    ticks(1);
    ++spin;
    if (s->spinTurns() != 0) {
      EXPECT_NEAR(target->rot, -(spin - 1) * 0.5 * 180 / kPi, 1e-9);
    }
  }
  EXPECT_EQ(spin, 39);  // 38 turning ticks, then the one that ends the spin
  ASSERT_TRUE(s->coasting());
  while (s->coasting() && spin < 200) ticks(1), ++spin;
  // The swing has taken no gravity since it started (a shake is no sample): the top is
  // straight up, and it comes 0.1 rad past it, turning counter-clockwise.
  EXPECT_NEAR(gapDeg(angle(*s), kPi - 0.1), 0, 1e-6);
}

TEST_F(Swinging, AFlickSpinsTenTurnsAndADragStopsASpin) {
  SwingAction* s = run(R"([{"type":"swing","centerX":50,"centerY":0,"draggable":true}])");
  const rt::Point pivot{250, 200};
  auto at = [&](double a) { return rt::Point{pivot.x - 80 * std::sin(a), pivot.y + 80 * std::cos(a)}; };
  rt().stepFrame();
  rt::Point p = at(0);
  rt().stage().pointerDown(p.x, p.y);
  ASSERT_TRUE(s->trigger().isDragging());
  for (double a : {0.3, 0.6, 0.9}) {
    rt().advance(20);
    p = at(a);
    rt().stage().pointerMove(p.x, p.y);
    rt().stepFrame();
  }
  // Turned with the pointer: the last tick saw the pointer of the frame before.
  EXPECT_NEAR(target->rot, 0.6 * 180 / kPi, 1e-6);
  rt().stage().pointerUp(p.x, p.y);
  EXPECT_EQ(s->spinTurns(), 10);  // clockwise, the way the pointer went
  EXPECT_DOUBLE_EQ(s->spinSpeed(), 1.3);
  ticks(5);
  rt().stepFrame();
  p = target->sprite->localToGlobal({50, 45});
  rt().stage().pointerDown(p.x, p.y);
  EXPECT_EQ(s->spinTurns(), 0);
  rt().stage().pointerUp(p.x, p.y);
}

class SwingingWithoutTilt : public Swinging {
protected:
  void SetUp() override {
    accelerometer = false;
    Swinging::SetUp();
  }
};

TEST_F(SwingingWithoutTilt, ATurnedElementSwingsBackToHangStraightDown) {
  SwingAction* s = run(R"([{"type":"swing"}])", 60);
  EXPECT_FALSE(s->info()->bGravity());
  ticks(1);
  ASSERT_EQ(s->swingCount(), 2);  // 60 degrees from gravity 0
  swingTicks(*s);
  EXPECT_NEAR(wrap(target->rot * kPi / 180), 0, 1e-6);
  ticks(50);
  EXPECT_EQ(s->swingCount(), 0);
}

}  // namespace

namespace {

TEST_F(Swinging, MovingThePivotRecomputesTheRestAngle) {
  SwingAction* s = run(R"([{"type":"swing"}])");
  EXPECT_NEAR(s->restRadian(), 0, 1e-12);  // turning about its centre
  s->info()->setProperty(vela::ActionInfo::CENTERX, 0);
  s->info()->setProperty(vela::ActionInfo::CENTERY, 25);
  // From the middle of its left side the box centre lies to the right: 3pi/2 from down.
  EXPECT_NEAR(s->restRadian(), 3 * kPi / 2, 1e-9);
  ticks(3);
  EXPECT_NEAR(target->rot, 0, 1e-9);  // at rest it keeps its pose about the new pivot
}

}  // namespace
