/*
 * Puts two round clocks, two bar timers and two rows of characters on one stage, sets them to
 * different states and writes the stage to a PNG file. Nothing is asserted about the picture, so
 * the result has to be looked at.
 */
#include <gtest/gtest.h>
#include "rt/display/Stage.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WidgetFonts.h"
#include "vela/widgets/timer/ZETOTimer_small.h"
#include "vela/widgets/timer/ZETOTimer.h"
#include "vela/widgets/character/ZETOCHAR.h"
class ZZDump : public parlo::test::RuntimeTest {};
TEST_F(ZZDump, Write) {
  parlo::test::registerWidgetFonts();
  auto c = rt::make<vela::ZETOTimer_small>(); runtime->stage().addChild(c);
  auto c2 = rt::make<vela::ZETOTimer_small>(); c2->setX(110); runtime->stage().addChild(c2);
  auto b = rt::make<vela::ZETOTimer>(); b->setY(120); runtime->stage().addChild(b);
  auto b2 = rt::make<vela::ZETOTimer>(); b2->setY(160); runtime->stage().addChild(b2);
  std::shared_ptr<vela::ZETOCHAR> ch[5];
  for (int i = 0; i < 5; ++i) { ch[i] = rt::make<vela::ZETOCHAR>(); ch[i]->setPosition(i * 170, 200); runtime->stage().addChild(ch[i]); }
  std::shared_ptr<vela::ZETOCHAR> st[7];
  const char* states[] = {"listen","ready","speak","excellent","good","try again","wpm"};
  for (int i = 0; i < 7; ++i) { st[i] = rt::make<vela::ZETOCHAR>(); st[i]->setPosition(i * 140, 420); st[i]->setScaleX(0.8); st[i]->setScaleY(0.8); runtime->stage().addChild(st[i]); }
  runtime->runPosted();
  c->init(90); c->current(20);
  c2->go_reset();
  // 20 of 60 lies before five sixths and leaves the bar plain; 55 lies past it (50) and shows the
  // warning tint.
  b->init(60); b->current(20);
  b2->init(60); b2->current(55);
  for (int i = 0; i < 5; ++i) ch[i]->setChar(i + 1);
  // The index wraps, so the seven states are drawn with characters 1 to 5 and then 1 and 2 again.
  for (int i = 0; i < 7; ++i) { st[i]->setChar(i % 5 + 1); st[i]->setState(states[i], 123.7); }
  runtime->stepFrames(12);
  runtime->stage().writePng("/tmp/f2/dump.png");
}
