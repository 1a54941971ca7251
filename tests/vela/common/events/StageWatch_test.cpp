// Watching the stage's pointer events during a drag: events aimed at an element arrive in the
// capture phase before the element sees them, events aimed at the stage itself arrive too, and
// each arrives once; clearing the connections ends the watch.
#include "vela/common/events/StageWatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rt/display/Sprite.h"
#include "rt/display/Stage.h"
#include "tests/support/TestSupport.h"

namespace {

class StageWatchTest : public parlo::test::RuntimeTest {};

TEST_F(StageWatchTest, SeesMovesOverElementsFirstAndOverNothingOnce) {
  rt::Stage& st = rt().stage();
  auto box = rt::make<rt::Sprite>();
  box->graphics().beginFill(0xFF0000);
  box->graphics().drawRect(0, 0, 100, 100);
  box->graphics().endFill();
  st.addChild(box);
  std::vector<std::string> seen;
  auto onBox = box->addEventListener(rt::MouseEvent::MOUSE_MOVE, [&](rt::Event&) { seen.push_back("box"); });
  rt::Connections watch;
  int owner = 0;
  vela::StageWatch::add(watch, st, rt::MouseEvent::MOUSE_MOVE, rt::ListenerKey{&owner, 1}, [&](rt::MouseEvent& e) {
    seen.push_back("stage " + std::to_string(int(e.stageX)));
  });
  st.pointerDown(50, 50);
  st.pointerMove(60, 50);   // over the box
  st.pointerMove(300, 50);  // over nothing: the stage is the target
  EXPECT_EQ(seen, (std::vector<std::string>{"stage 60", "box", "stage 300"}));
  watch.clear();
  seen.clear();
  st.pointerMove(310, 50);
  st.pointerMove(70, 50);
  EXPECT_EQ(seen, std::vector<std::string>{"box"});
  st.pointerUp(70, 50);
}

}  // namespace
