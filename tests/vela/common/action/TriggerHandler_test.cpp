#include "vela/common/action/TriggerHandler.h"

#include <gtest/gtest.h>

#include "tests/vela/common/action/StagedActions.h"

namespace {

using parlo::test::ProgressAction;
using parlo::test::StandInPlayer;
using parlo::test::TestTarget;
using vela::Action;
using vela::ActionManager;
using vela::CustomCursor;
using vela::LoadState;
using Json = nlohmann::ordered_json;

// A draggable kind that notes its drag hooks.
class DragProbe : public ProgressAction {
public:
  using ProgressAction::ProgressAction;
  int starts = 0, moves = 0, ends = 0;
  // Each hook counts and then hands on to Action's own version, so counting a drag does not
  // replace the behaviour under test.
  void dragStart(rt::MouseEvent& e) override { ++starts; Action::dragStart(e); }
  void dragMoveHandler(const vela::SwipeResult& r) override { ++moves; Action::dragMoveHandler(r); }
  void dragEnd(rt::MouseEvent& e, const vela::SwipeResult& r) override { ++ends; Action::dragEnd(e, r); }
};

// SetUp and TearDown both use this list, so a kind added here is registered and unregistered
// together. "drag" is handled apart because it needs DragProbe as its class.
const std::vector<std::string> kKinds = {"fade", "move", "wait", "toggle"};

// Elements on the stage (a test target's sprite at 100,100, 100 px square) over a ground that
// takes every other pointer event.
class Triggers : public parlo::test::StagedActions<> {
protected:
  void SetUp() override {
    ProgressAction::registerFor(kKinds);
    Action::registerKind("drag", [](vela::IActionTarget* t, std::unique_ptr<vela::ActionInfo> i) {
      return std::make_shared<DragProbe>(t, std::move(i));
    });
    StagedActions::SetUp();
  }
  void TearDown() override {
    // The base class unloads the page first, while the kinds of its actions are still registered.
    StagedActions::TearDown();
    ProgressAction::unregister(kKinds);
    Action::registerKind("drag", nullptr);
  }
  // A pointer gesture from one point to another in steps of one frame each.
  void gesture(rt::Point from, rt::Point to, int steps) {
    rt().stage().pointerDown(from.x, from.y);
    // Interpolates so that the last step lands exactly on the end point: from x 150 to 190 in 3
    // steps the moves go to about 163.3, 176.7 and 190. A frame runs before each move, and one
    // more before the release, so the final position also gets its frame.
    for (int i = 1; i <= steps; ++i) {
      rt().stepFrame();
      rt().stage().pointerMove(from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps);
    }
    rt().stepFrame();
    rt().stage().pointerUp(to.x, to.y);
  }
};

TEST_F(Triggers, PointerNamesStartAndReturn) {
  struct { const char* trigger; const char* returnTrigger; } cases[] = {
      {"click", "click"}, {"down", "up"}, {"up", "down"}, {"down", "click"}};
  for (const auto& c : cases) {
    auto a = declare(std::string(R"([{"type":"fade","duration":1000,"trigger":")") + c.trigger +
                     R"(","returntrigger":")" + c.returnTrigger + R"("}])")[0];
    rt().stage().tap(150, 150);
    // At least STARTED, because with "down"/"up" the release of this first tap has already carried
    // the action on to its return. The comparison relies on RETURNSTARTED ranking above STARTED.
    EXPECT_GE(a->state(), LoadState::STARTED) << c.trigger;
    if (std::string(c.trigger) != c.returnTrigger && std::string(c.trigger) == "down" &&
        std::string(c.returnTrigger) == "up") {
      EXPECT_EQ(a->state(), LoadState::RETURNSTARTED);  // the release of the same tap returns it
    }
    // For "up"/"down" the first tap starts the action at its release, and the press of this second
    // tap returns it.
    rt().stage().tap(150, 150);
    EXPECT_EQ(a->state(), LoadState::RETURNSTARTED) << c.trigger << "/" << c.returnTrigger;
    rt().stage().tap(500, 500);  // elsewhere: nothing
    EXPECT_EQ(a->state(), LoadState::RETURNSTARTED);
  }
}

TEST_F(Triggers, SwipesDeliverTheirDirection) {
  struct { rt::Point to; const char* started; } cases[] = {
      {{190, 150}, "swipe_r"}, {{110, 150}, "swipe_l"}, {{150, 190}, "swipe_d"}, {{150, 110}, "swipe_u"},
      {{180, 180}, "swipe"}};  // diagonal: "swipe" alone
  for (const auto& c : cases) {
    // All five actions listen on the same element at once, so a gesture that set off a wrong
    // direction would show. The long duration keeps a started action in STARTED until its state is
    // read.
    auto acts = declare(R"([{"type":"wait","unic":"swipe","trigger":"swipe","duration":10000},
                            {"type":"wait","unic":"swipe_r","trigger":"swipe_r","duration":10000},
                            {"type":"wait","unic":"swipe_l","trigger":"swipe_l","duration":10000},
                            {"type":"wait","unic":"swipe_u","trigger":"swipe_u","duration":10000},
                            {"type":"wait","unic":"swipe_d","trigger":"swipe_d","duration":10000}])");
    gesture({150, 150}, c.to, 3);
    // Joins the names of all started direction actions. Two directions at once would give a longer
    // string such as "swipe_rswipe_d" and fail the comparison, and the diagonal case has to leave
    // it empty.
    std::string started;
    for (auto* a : acts)
      if (a->state() == LoadState::STARTED && a->info()->unic() != "swipe") started += a->info()->unic();
    EXPECT_EQ(page.getActionByUnic("swipe")->state(), LoadState::STARTED) << c.started;
    EXPECT_EQ(started, std::string(c.started) == "swipe" ? "" : c.started);
  }
  // No per-frame listening is left behind on the stage.
  EXPECT_FALSE(rt().stage().hasEventListener(rt::Event::ENTER_FRAME));
}

// Both gestures are the same; only the state in which they find the action differs. The first
// swipes left while the action is merely INITED, so it does not count as a return, and its release
// at (110, 150), still on the sprite, is the click that starts it.
TEST_F(Triggers, ASwipeReturnIsTrackedOnlyOnceStarted) {
  auto a = declare(R"([{"type":"fade","trigger":"click","returntrigger":"swipe_l","duration":1000}])")[0];
  gesture({150, 150}, {110, 150}, 3);  // ends with a click, which starts it
  ASSERT_EQ(a->state(), LoadState::STARTED);
  gesture({150, 150}, {110, 150}, 3);
  EXPECT_EQ(a->state(), LoadState::RETURNSTARTED);
}

// The same rightward gesture starts a "wait" action with this trigger in the swipe cases above, so
// staying INITED here comes from the kind of the action and not from the gesture.
TEST_F(Triggers, AToggleActionTakesNoPointerStart) {
  auto a = declare(R"([{"type":"toggle","trigger":"swipe"}])")[0];
  gesture({150, 150}, {190, 150}, 3);
  EXPECT_EQ(a->state(), LoadState::INITED);
}

TEST_F(Triggers, ElementToggleEventsStartAndReturn) {
  auto a = declare(R"([{"type":"fade","trigger":"toggle_off","returntrigger":"toggle_on","duration":1000}])")[0];
  rt::Event on("toggle_on"), off("toggle_off");
  // The return event goes out first, while there is nothing to return, and has to leave the action
  // as it is.
  target.sprite->dispatchEvent(on);
  EXPECT_EQ(a->state(), LoadState::INITED);
  target.sprite->dispatchEvent(off);
  EXPECT_EQ(a->state(), LoadState::STARTED);
  target.sprite->dispatchEvent(on);
  EXPECT_EQ(a->state(), LoadState::RETURNSTARTED);
}

TEST_F(Triggers, PlayerEventsOfTheElementsPlayer) {
  // The player is a local and is destroyed before TearDown unloads the page. That is why the page
  // is unloaded at the end of this body, which also has to take the listeners off the player.
  StandInPlayer player;
  target.mediaPlayer = &player;
  auto acts = declare(R"([{"type":"fade","unic":"p","trigger":"play_play","returntrigger":"play_pause","duration":5000},
                          {"type":"wait","unic":"e","trigger":"play_end","duration":5000},
                          {"type":"fade","unic":"t","trigger":"play_time","playerTime":2000,"duration":5000}])");
  player.setState("playing");
  EXPECT_EQ(page.getActionByUnic("p")->state(), LoadState::STARTED);
  player.setState("paused");
  EXPECT_EQ(page.getActionByUnic("p")->state(), LoadState::RETURNSTARTED);
  // The start needs a report past playerTime, not an exact hit: 1500 is short of 2000 and changes
  // nothing, while 2050 starts the action.
  player.reportTime(1500);
  EXPECT_EQ(page.getActionByUnic("t")->state(), LoadState::INITED);
  player.reportTime(2050);
  EXPECT_EQ(page.getActionByUnic("t")->state(), LoadState::STARTED);
  // Playing, pausing and time reports have all gone by without starting the "play_end" action;
  // completion does.
  EXPECT_EQ(page.getActionByUnic("e")->state(), LoadState::INITED);
  player.complete();
  EXPECT_EQ(page.getActionByUnic("e")->state(), LoadState::STARTED);
  page.unloadMe();  // before the player goes
  EXPECT_FALSE(player.hasEventListener(vela::ActionPlayerEvent::STATE_CHANGE));
}

TEST_F(Triggers, ATimerWithoutPlayerReportsOnItself) {
  // With no media player set, the reports are dispatched on the sprite itself. The time they carry
  // runs down, so the comparison is the reverse of the player's: 5000 is still above 3000 and
  // waits, 2950 is below it and starts the action.
  target.timer = true;
  auto a = declare(R"([{"type":"fade","trigger":"play_time","playerTime":3000,"duration":5000}])")[0];
  vela::ActionPlayerEvent report(vela::ActionPlayerEvent::CURRENT_TIME_CHANGE, "playing", 5000);
  target.sprite->dispatchEvent(report);  // 5 s left: not yet
  EXPECT_EQ(a->state(), LoadState::INITED);
  report.time = 2950;  // its remaining time fell to the player time
  auto again = report.clone();
  target.sprite->dispatchEvent(*again);
  EXPECT_EQ(a->state(), LoadState::STARTED);
}

TEST_F(Triggers, PlayCompleteThroughTheTargetsListener) {
  auto a = declare(R"([{"type":"fade","trigger":"play_complete","duration":500}])")[0];
  // Declaring the action leaves one callback with the target. The test calls it as the target
  // would, and clearAction() must take it out again so that it cannot reach a cleared action.
  ASSERT_EQ(target.playComplete.size(), 1u);
  target.playComplete.begin()->second();
  EXPECT_EQ(a->state(), LoadState::STARTED);
  a->clearAction();
  EXPECT_TRUE(target.playComplete.empty());
}

TEST_F(Triggers, DragsOfAStartedDraggableAction) {
  auto acts = declare(R"([{"type":"drag","trigger":"down"},
                          {"type":"fade","unic":"follow","trigger":"drag","returntrigger":"drag_end","duration":5000}])");
  auto* drag = static_cast<DragProbe*>(acts[0]);
  // Counts releases that reach the sprite. It is set back to 0 after the first press and release,
  // so the final check speaks for the release that ends the drag alone.
  int elementReleases = 0;
  target.sprite->addEventListener(rt::MouseEvent::MOUSE_UP, [&](rt::Event&) { ++elementReleases; }).release();
  // The first press starts the action but tracks no drag.
  rt().stage().pointerDown(150, 150);
  EXPECT_EQ(drag->state(), LoadState::STARTED);
  EXPECT_EQ(drag->starts, 0);
  EXPECT_FALSE(drag->trigger().isDragging());
  rt().stage().pointerUp(150, 150);
  elementReleases = 0;
  // The next press drags; moves deliver "drag" to the element's actions; a release far
  // outside ends the drag and does not reach the element.
  rt().stage().pointerDown(150, 150);
  EXPECT_TRUE(drag->trigger().isDragging());
  EXPECT_EQ(drag->starts, 1);
  rt().stepFrame();
  // (400, 400) is well outside the sprite, yet the drag still follows the pointer there. The
  // frames on either side give it the chance to sample the move, and the hook is checked for at
  // least one call, not an exact number.
  rt().stage().pointerMove(400, 400);
  rt().stepFrame();
  EXPECT_GE(drag->moves, 1);
  EXPECT_EQ(page.getActionByUnic("follow")->state(), LoadState::STARTED);
  rt().stage().pointerUp(600, 600);
  EXPECT_EQ(drag->ends, 1);
  EXPECT_FALSE(drag->trigger().isDragging());
  EXPECT_EQ(elementReleases, 0);
  EXPECT_EQ(page.getActionByUnic("follow")->state(), LoadState::RETURNSTARTED);
  EXPECT_FALSE(rt().stage().hasEventListener(rt::Event::ENTER_FRAME));
}

TEST_F(Triggers, ADragWhoseActionStopsEndsSilently) {
  auto drag = static_cast<DragProbe*>(declare(R"([{"type":"drag","trigger":"click"}])")[0]);
  rt().stage().tap(150, 150);
  rt().stage().pointerDown(150, 150);
  ASSERT_TRUE(drag->trigger().isDragging());
  // The action leaves its started state in the middle of a drag. After a further frame and the
  // release, the tracking must be gone without dragEnd having been called.
  drag->refresh();  // no longer started
  rt().stepFrame();
  rt().stage().pointerUp(150, 150);
  EXPECT_EQ(drag->ends, 0);
  EXPECT_FALSE(drag->trigger().isDragging());
}

TEST_F(Triggers, RefreshArmsOnce) {
  auto a = declare(R"([{"type":"wait","trigger":"click","duration":0,"nextAction":"count"},
                       {"type":"wait","unic":"count","trigger":"event","duration":0,"nextAction":"count2"},
                       {"type":"wait","unic":"count2","trigger":"event","duration":0}])")[0];
  // Arms the same action twice more. If listeners piled up, a single tap would start the chain
  // more than once and "count" would record more than one step.
  a->refresh();
  a->trigger().addTriggerEvent();
  auto* count = static_cast<ProgressAction*>(page.getActionByUnic("count"));
  rt().stage().tap(150, 150);
  EXPECT_EQ(count->steps.size(), 1u);  // one click, one start
}

TEST_F(Triggers, ButtonPointerWhileTheElementCanBeTriggered) {
  ASSERT_TRUE(CustomCursor::init(rt().stagePtr()));
  // The long duration keeps the action started for the rest of the case, where the pointer leaves
  // the sprite and enters it afresh to have its cursor chosen again.
  auto a = declare(R"([{"type":"fade","trigger":"click","duration":100000}])")[0];
  rt().stage().pointerMove(150, 150);
  EXPECT_EQ(CustomCursor::current(), CustomCursor::BUTTON);
  rt().stage().pointerMove(500, 500);
  EXPECT_EQ(CustomCursor::current(), CustomCursor::AUTO);
  rt().stage().tap(150, 150);
  ASSERT_EQ(a->state(), LoadState::STARTED);
  rt().stage().pointerMove(500, 500);
  rt().stage().pointerMove(150, 150);  // started, and no pointer return: no button look
  EXPECT_EQ(CustomCursor::current(), CustomCursor::AUTO);
}

TEST_F(Triggers, ChangingATriggerRewiresTheAction) {
  auto a = declare(R"([{"type":"fade","trigger":"down","duration":100000}])")[0];
  a->info()->setProperty(vela::ActionInfo::TRIGGER, "click");
  EXPECT_EQ(a->state(), LoadState::INITED);
  rt().stage().pointerDown(150, 150);
  EXPECT_EQ(a->state(), LoadState::INITED);  // no longer armed for presses
  rt().stage().pointerUp(150, 150);
  EXPECT_EQ(a->state(), LoadState::STARTED);
  // Changing the return trigger leaves the running action started: the next press returns it,
  // whereas an action back at INITED would ignore a press, its trigger now being "click".
  a->info()->setProperty(vela::ActionInfo::RETURNTRIGGER, "down");
  rt().stage().pointerDown(150, 150);
  EXPECT_EQ(a->state(), LoadState::RETURNSTARTED);
}

}  // namespace
