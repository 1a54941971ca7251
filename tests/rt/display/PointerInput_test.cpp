/*
 * Drives a Stage with simulated pointer, key, focus and touch input and checks which display
 * objects hear of it, in what order and with what data. The tests start from the same small tree,
 * built anew by the fixture, in which inner covers 100 to 150 of the stage in both directions.
 * Listeners append to a log or raise a counter, which is then compared with the expected result.
 * Input state carries over from one call to the next, so the order of downs, moves and ups within
 * a test is part of what it checks.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rt/display/Shape.h"
#include "rt/display/Stage.h"
#include "tests/support/TestSupport.h"

using namespace rt;

namespace {

// The offset goes into the drawing and the shape's own position is left alone, so x and y are also
// the coordinates within a container the shape is added to.
std::shared_ptr<Shape> rectShape(double x, double y, double w, double h) {
  auto s = make<Shape>();
  s->graphics().beginFill(0x808080);
  s->graphics().drawRect(x, y, w, h);
  s->graphics().endFill();
  return s;
}

// stage > outer (at 100,100) > inner (a sprite whose shape child covers 0..50)
class PointerTest : public parlo::test::RuntimeTest {
protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    stage = &rt().stage();
    outer = make<Sprite>();
    outer->setName("outer");
    outer->setPosition(100, 100);
    inner = make<Sprite>();
    inner->setName("inner");
    inner->addChild(rectShape(0, 0, 50, 50));
    outer->addChild(inner);
    stage->addChild(outer);
    stage->setName("stage");
  }
  // Listens on o twice, for the capture phase (/c) and for the rest (/b), and logs
  // type:listener/phase@target. A target that is no DisplayObject shows as "?". Events arriving at
  // the target itself are logged as /b.
  void record(DisplayObject* o, const std::string& type) {
    for (bool capture : {true, false})
      o->addEventListener(type, [this, o, capture, type](Event& e) {
        auto* t = dynamic_cast<DisplayObject*>(e.target());
        log.push_back(type + ":" + o->name() + (capture ? "/c" : "/b") + "@" + (t ? t->name() : "?"));
      }, capture).release();
  }
  Stage* stage = nullptr;
  SpritePtr outer, inner;
  std::vector<std::string> log;
};

}  // namespace

TEST_F(PointerTest, PressGoesThroughCaptureTargetAndBubble) {
  for (DisplayObject* o : {static_cast<DisplayObject*>(stage), static_cast<DisplayObject*>(outer.get()),
                           static_cast<DisplayObject*>(inner.get())})
    record(o, MouseEvent::MOUSE_DOWN);
  // Starts at a value the press cannot give, so a listener that is not called fails the check
  // below.
  double localX = -1;
  inner->addEventListener(MouseEvent::MOUSE_DOWN, [&](Event& e) { localX = static_cast<MouseEvent&>(e).localX; }).release();
  stage->pointerDown(110, 120);
  // Capture runs from the stage inwards, then the target, then back out. Inner's capture listener
  // stays silent because inner is the target, which makes five entries from six listeners.
  std::vector<std::string> want = {"mouseDown:stage/c@inner", "mouseDown:outer/c@inner", "mouseDown:inner/b@inner",
                                   "mouseDown:outer/b@inner", "mouseDown:stage/b@inner"};
  EXPECT_EQ(log, want);
  // Stage x 110 less outer's 100 and inner's 0 is 10.
  EXPECT_DOUBLE_EQ(localX, 10);
}

TEST_F(PointerTest, TargetHonoursMouseEnabledAndMouseChildren) {
  struct Case { bool innerEnabled, outerChildren, outerEnabled; std::string target; } cases[] = {
      {true, true, true, "inner"},
      {false, true, true, "outer"},   // the shape's hit passes to the nearest enabled container
      {true, false, true, "outer"},   // children count as the container's own content
      {true, false, false, "stage"},  // a disabled container without children lets the point through
  };
  // The flags stay set on the objects from one round to the next, so each round sets all three.
  for (auto& c : cases) {
    inner->setMouseEnabled(c.innerEnabled);
    outer->setMouseChildren(c.outerChildren);
    outer->setMouseEnabled(c.outerEnabled);
    EXPECT_EQ(stage->hitObjectAt(110, 110)->name(), c.target)
        << c.innerEnabled << c.outerChildren << c.outerEnabled;
  }
  // The last case left outer closed to the pointer; without this reset the check for "inner" below
  // would find the stage.
  inner->setMouseEnabled(true);
  outer->setMouseChildren(true);
  outer->setMouseEnabled(true);
  // Topmost wins; invisible objects take nothing.
  auto top = make<Sprite>();
  top->setName("top");
  top->addChild(rectShape(0, 0, 500, 500));
  stage->addChild(top);
  EXPECT_EQ(stage->hitObjectAt(110, 110)->name(), "top");
  top->setVisible(false);
  EXPECT_EQ(stage->hitObjectAt(110, 110)->name(), "inner");
  // With top hidden nothing covers (10, 10), as outer's content starts at 100, and the stage
  // itself is the answer.
  EXPECT_EQ(stage->hitObjectAt(10, 10)->name(), "stage");
}

TEST_F(PointerTest, ClickOnlyWhenDownAndUpOnTheSameObject) {
  int clicks = 0, outside = 0;
  inner->addEventListener(MouseEvent::CLICK, [&](Event&) { ++clicks; }).release();
  inner->addEventListener(MouseEvent::RELEASE_OUTSIDE, [&](Event&) { ++outside; }).release();
  stage->tap(110, 110);
  EXPECT_EQ(clicks, 1);
  // The press lands on inner and the release on the bare stage: the click count stays at 1 and
  // inner is told of the release outside instead.
  stage->pointerDown(110, 110);
  stage->pointerUp(400, 400);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(outside, 1);
}

TEST_F(PointerTest, OverOutAndRollEvents) {
  auto sibling = make<Sprite>();
  sibling->setName("sib");
  sibling->addChild(rectShape(0, 0, 50, 50));
  // Puts the sibling at 160 to 210 on the stage, clear of inner's right edge at 150.
  sibling->setPosition(60, 0);
  outer->addChild(sibling);
  for (DisplayObject* o : {static_cast<DisplayObject*>(outer.get()), static_cast<DisplayObject*>(inner.get()),
                           static_cast<DisplayObject*>(sibling.get())})
    for (const char* t : {MouseEvent::MOUSE_OVER, MouseEvent::MOUSE_OUT, MouseEvent::ROLL_OVER, MouseEvent::ROLL_OUT})
      o->addEventListener(t, [this, o](Event& e) {
        // mouseOver and mouseOut bubble, so outer would log those of its children as well; leaving
        // out the bubbling phase keeps one entry per event, at its target.
        if (e.eventPhase() != EventPhase::Bubbling) log.push_back(e.type() + ":" + o->name());
      }).release();
  stage->pointerMove(110, 110);
  // Rolling over goes from the container to the child, and rolling out, further down, from the
  // child to the container.
  EXPECT_EQ(log, (std::vector<std::string>{"rollOver:outer", "rollOver:inner", "mouseOver:inner"}));
  log.clear();
  stage->pointerMove(170, 110);  // inner -> sibling, still inside outer
  // Outer is missing here because the pointer is over one of its children before and after the
  // move.
  EXPECT_EQ(log, (std::vector<std::string>{"mouseOut:inner", "rollOut:inner", "rollOver:sib", "mouseOver:sib"}));
  log.clear();
  stage->pointerMove(500, 500);
  EXPECT_EQ(log, (std::vector<std::string>{"mouseOut:sib", "rollOut:sib", "rollOut:outer"}));
}

TEST_F(PointerTest, DragFollowsThePointerWithinBounds) {
  // Bounds limit inner's position in outer's coordinates; the zero height is what holds y at 0.
  Rectangle bounds(0, 0, 200, 0);  // a horizontal track
  stage->pointerDown(110, 110);
  inner->startDrag(false, &bounds);
  EXPECT_TRUE(inner->dragging());
  // The press was 10 to the right of inner's origin, and that distance is kept: pointer 130 is 30
  // within outer, so x becomes 20. Pointer 500 would give 390 and is cut to 200; pointer 50 would
  // give -60 and is raised to 0.
  struct Step { double px, py, x, y; } steps[] = {
      {130, 110, 20, 0},    // follows by the offset from the press point
      {130, 300, 20, 0},    // y is locked by the bounds
      {500, 110, 200, 0},   // clamped at the right end
      {50, 110, 0, 0},      // and at the left
  };
  for (auto& s : steps) {
    stage->pointerMove(s.px, s.py);
    EXPECT_DOUBLE_EQ(inner->x(), s.x);
    EXPECT_DOUBLE_EQ(inner->y(), s.y);
  }
  inner->stopDrag();
  EXPECT_FALSE(inner->dragging());
  // Were the drag still on, this move would put x at 40.
  stage->pointerMove(150, 110);
  EXPECT_DOUBLE_EQ(inner->x(), 0);

  inner->startDrag(true);  // lock centre: the origin jumps to the pointer
  // The pointer was last at stage x 150, which is 50 within outer; the jump happens at once,
  // without waiting for a move.
  EXPECT_DOUBLE_EQ(inner->x(), 50);
  outer->removeChild(inner.get());  // leaving the stage ends the drag
  // A drag still running would set x to 60. The fixture's own pointer keeps inner alive after its
  // removal.
  stage->pointerMove(160, 110);
  EXPECT_DOUBLE_EQ(inner->x(), 50);
}

TEST_F(PointerTest, KeysGoToTheFocusAndBubble) {
  std::vector<std::string> focus;
  inner->addEventListener(FocusEvent::FOCUS_IN, [&](Event&) { focus.push_back("in"); }).release();
  inner->addEventListener(FocusEvent::FOCUS_OUT, [&](Event&) { focus.push_back("out"); }).release();
  record(outer.get(), KeyboardEvent::KEY_DOWN);
  record(stage, KeyboardEvent::KEY_UP);
  uint32_t code = 0;
  stage->addEventListener(KeyboardEvent::KEY_DOWN, [&](Event& e) { code = static_cast<KeyboardEvent&>(e).keyCode; }).release();
  // Key events are sent to the focused object, so the stage's keyDown listener gets the code
  // through bubbling.
  stage->setFocus(inner);
  stage->keyDown(Keyboard::BACK);
  EXPECT_EQ(code, Keyboard::BACK);
  // With no focus the stage becomes the target, hence a single keyUp entry, /b, with no capture
  // entry before it.
  stage->setFocus(nullptr);
  stage->keyUp(Keyboard::MENU);
  EXPECT_EQ(log, (std::vector<std::string>{"keyDown:outer/c@inner", "keyDown:outer/b@inner", "keyUp:stage/b@stage"}));
  EXPECT_EQ(focus, (std::vector<std::string>{"in", "out"}));
}

TEST_F(PointerTest, ResizeNotifiesTheStage) {
  int resized = 0;
  stage->addEventListener(Event::RESIZE, [&](Event&) { ++resized; }).release();
  stage->setSize(800, 600);
  // Setting the size it already has must not send a second resize.
  stage->setSize(800, 600);
  EXPECT_EQ(resized, 1);
  EXPECT_EQ(stage->stageWidth(), 800);
}

TEST_F(PointerTest, HitAreaTakesTheSpritesHits) {
  auto button = make<Sprite>();
  button->setName("button");
  button->setButtonMode(true);
  auto area = make<Sprite>();
  // Alpha 0 makes the fill invisible, yet it still counts for hits. The button draws nothing
  // itself, so the area is all that can be hit.
  area->graphics().beginFill(0, 0);
  area->graphics().drawRect(300, 300, 40, 40);
  area->setVisible(false);  // a hit area works while hidden
  stage->addChild(area);
  stage->addChild(button);
  button->setHitArea(area);
  int clicks = 0;
  button->addEventListener(MouseEvent::CLICK, [&](Event&) { ++clicks; }).release();
  stage->tap(320, 320);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(stage->hitObjectAt(320, 320), button);
  EXPECT_EQ(stage->hitObjectAt(290, 290).get(), stage);
}

TEST_F(PointerTest, DoubleClickWithinHalfASecondWhenEnabled) {
  std::vector<std::string> seen;
  for (const char* type : {MouseEvent::CLICK, MouseEvent::DOUBLE_CLICK})
    inner->addEventListener(type, [&seen, type](Event&) { seen.push_back(type); }).release();
  // The limit is inclusive: a gap of 500 ms still makes a double click, 501 ms does not. The
  // doubleClick comes in place of the second click, not after it.
  struct Case { bool enabled; double gapMs; std::vector<std::string> want; } cases[] = {
      {true, 300, {"click", "doubleClick"}},
      {true, 500, {"click", "doubleClick"}},
      {true, 501, {"click", "click"}},
      {false, 100, {"click", "click"}},
  };
  for (auto& c : cases) {
    seen.clear();
    inner->setDoubleClickEnabled(c.enabled);
    rt().advance(1000);  // no click of an earlier case counts
    stage->tap(110, 110);
    rt().advance(c.gapMs);
    stage->tap(110, 110);
    EXPECT_EQ(seen, c.want) << c.enabled << " " << c.gapMs;
  }
  // A third quick click starts a new pair; a click elsewhere in between breaks the pair.
  seen.clear();
  inner->setDoubleClickEnabled(true);
  rt().advance(1000);
  // No time passes between these taps, so the last click on inner fails to become a double click
  // only because of the tap on the stage before it.
  for (int i = 0; i < 3; ++i) stage->tap(110, 110);
  stage->tap(300, 300);
  stage->tap(110, 110);
  EXPECT_EQ(seen, (std::vector<std::string>{"click", "doubleClick", "click", "click"}));
}

TEST_F(PointerTest, TouchInputSendsTouchPhasesBesideMouseEvents) {
  std::vector<std::string> seen;
  std::vector<int> ids;
  for (const char* type : {TouchEvent::TOUCH_BEGIN, TouchEvent::TOUCH_MOVE, TouchEvent::TOUCH_END, TouchEvent::TOUCH_TAP,
                           MouseEvent::MOUSE_DOWN, MouseEvent::MOUSE_MOVE, MouseEvent::MOUSE_UP, MouseEvent::CLICK})
    stage->addEventListener(type, [&, type](Event& e) {
      // The cast is applied to the touch types too, so they must arrive as MouseEvent objects as
      // well. The star marks events that came from touch.
      auto& m = static_cast<MouseEvent&>(e);
      seen.push_back(std::string(type) + (m.isTouch ? "*" : ""));
      ids.push_back(m.touchPointID);
    }).release();
  stage->pointerDown(110, 110, 3);
  stage->pointerUp(110, 110, 3);
  EXPECT_EQ(seen, (std::vector<std::string>{"mouseDown", "mouseUp", "click"}));  // touch off: mouse only
  seen.clear();
  // Drops the ids of the mouse-only run, so that the loop below checks just the eight touch-mode
  // events.
  ids.clear();
  stage->setTouchInput(true);
  stage->pointerDown(110, 110, 3);
  stage->pointerMove(120, 120, 3);
  stage->pointerUp(120, 120, 3);
  // Each touch event comes right before its mouse counterpart. The move to (120, 120) stays on
  // inner, so the release still counts as a tap and a click.
  std::vector<std::string> want = {"touchBegin*", "mouseDown*", "touchMove*", "mouseMove*",
                                   "touchEnd*",   "mouseUp*",   "touchTap*",  "click*"};
  EXPECT_EQ(seen, want);
  for (int id : ids) EXPECT_EQ(id, 3);
  // Released away from the pressed object: no tap.
  seen.clear();
  stage->pointerDown(110, 110, 4);
  stage->pointerUp(300, 300, 4);
  EXPECT_EQ(seen, (std::vector<std::string>{"touchBegin*", "mouseDown*", "touchEnd*", "mouseUp*"}));
}
