/*
 * Puts one character widget on the runtime's stage and checks it through its accessors and through
 * colours read from stage snapshots. The fixture builds the character but leaves loading to each
 * test, which then sets a character type or a state and moves the runtime on by frames or by
 * milliseconds. Frames drive the fades, at a tenth of alpha each, while milliseconds drive the
 * timed return from a result to stand-by.
 */
#include "vela/widgets/character/ZETOCHAR.h"

#include <gtest/gtest.h>

#include "rt/display/Stage.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WidgetFonts.h"

using vela::ZETOCHAR;

namespace {

class CharacterTest : public parlo::test::RuntimeTest {
protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    parlo::test::registerWidgetFonts();
    character = rt::make<ZETOCHAR>();
    runtime->stage().addChild(character);
  }
  // ASSERT_TRUE needs a function that returns void. When it fails it ends load() and not the test
  // that called it.
  void load() { ASSERT_TRUE(parlo::test::settleMedia(*runtime)); }
  std::shared_ptr<ZETOCHAR> character;
};

TEST_F(CharacterTest, CharacterFramesAndSnapshot) {
  // The choice has to outlast loading: the clip is read after load() and must stand on frame 4,
  // the number getChar() gives back.
  character->setChar(ZETOCHAR::TYPE_4);  // before the artwork has loaded
  load();
  EXPECT_EQ(character->charClip()->currentFrame(), 4);
  EXPECT_EQ(character->getChar(), 4);
  character->setChar(ZETOCHAR::TYPE_1);
  // No frame is stepped between setChar and the snapshot, so the new body colour must be drawn at
  // once. The point lies on the body, where types 1 and 2 differ in colour.
  auto body = runtime->stage().snapshot()->getPixel(80, 50 + 125);
  EXPECT_EQ(body, 0xF6B93Bu) << std::hex << body;
  character->setChar(ZETOCHAR::TYPE_2);
  body = runtime->stage().snapshot()->getPixel(80, 50 + 125);
  EXPECT_EQ(body, 0x4FC3F7u) << std::hex << body;
}

TEST_F(CharacterTest, GuidanceGivesWayToAResultThatFadesBackToStandBy) {
  load();
  character->setState(ZETOCHAR::STATE_LISTEN);
  EXPECT_TRUE(character->guide()->visible());
  EXPECT_EQ(character->guide()->currentFrame(), 1);
  EXPECT_EQ(character->guide()->alpha(), 0);
  // The guide is visible from the start but at alpha 0, and each frame adds 0.1, so three frames
  // give 0.3.
  runtime->stepFrames(3);
  EXPECT_NEAR(character->guide()->alpha(), 0.3, 1e-9);

  runtime->advance(250);  // still within 700 ms of "listen"
  character->setState(ZETOCHAR::STATE_GOOD);
  // The 700 ms of the result count from here, not from "listen".
  const double shown = runtime->now();
  EXPECT_FALSE(character->guide()->visible());  // hidden at once
  EXPECT_EQ(character->guide()->alpha(), 0);
  EXPECT_TRUE(character->result()->visible());
  EXPECT_EQ(character->result()->currentFrame(), 2);
  runtime->stepFrames(10);
  EXPECT_EQ(character->result()->alpha(), 1);

  // advance() takes a length of time, so this stops exactly 690 ms after the result was set.
  // "Listen" came at least 250 ms before the result, so its own 700 ms ran out by shown + 450 at
  // the latest; had that timer survived, its effect would be visible here.
  runtime->advance(shown + 690 - runtime->now());  // the guide's fade-out was cancelled
  EXPECT_EQ(character->currentState(), ZETOCHAR::STATE_GOOD);
  EXPECT_EQ(character->result()->alpha(), 1);
  EXPECT_FALSE(character->guide()->visible());
  runtime->advance(20);  // 700 ms: the fade-out begins
  // The 20 ms may already hold a frame, so alpha is only required to be below 1. The state stays
  // "good" during the fade and changes to stand-by when the fade is done.
  runtime->stepFrames(1);
  EXPECT_LT(character->result()->alpha(), 1);
  EXPECT_EQ(character->currentState(), ZETOCHAR::STATE_GOOD);
  runtime->stepFrames(10);
  EXPECT_EQ(character->currentState(), ZETOCHAR::STATE_STAND_BY);
  EXPECT_FALSE(character->result()->visible());
  EXPECT_EQ(character->wpm(), 0);
}

TEST_F(CharacterTest, FigureStaysAndGrowsToTheLeft) {
  load();
  character->setState(ZETOCHAR::STATE_WPM, 7);
  const auto field = character->wpmText();
  // The right edge is the fixed point: a longer figure must move x to the left by as much as the
  // field widens.
  const double right = field->x() + field->fieldWidth();
  character->setState(ZETOCHAR::STATE_WPM, 123.7);
  EXPECT_EQ(field->text(), "123.7");
  // The text keeps the decimal while wpm() drops it: 123.7 gives 123.
  EXPECT_EQ(character->wpm(), 123);
  EXPECT_NEAR(field->x() + field->fieldWidth(), right, 0.5);
  EXPECT_LT(field->x(), right - field->fieldWidth() + 0.5);
  // Far beyond the 700 ms after which a result fades, so the figure is shown to have no such
  // timer.
  runtime->advance(3000);
  EXPECT_EQ(character->currentState(), ZETOCHAR::STATE_WPM);
  EXPECT_TRUE(character->wpmOverlay()->visible());
  EXPECT_EQ(character->wpmOverlay()->alpha(), 1);
}

TEST_F(CharacterTest, ResultBadgeLeavesTheFaceVisible) {
  load();
  struct Case { const char* state; std::uint32_t badge; };
  const Case cases[] = {
      {ZETOCHAR::STATE_EXCELLENT, 0xFFD600}, {ZETOCHAR::STATE_GOOD, 0x43A047}, {ZETOCHAR::STATE_TRYAGAIN, 0xFB8C00}};
  for (const Case& c : cases) {
    // Each state follows directly on the one before, with no stand-by between, so a new badge must
    // fully replace the last.
    character->setState(c.state);
    runtime->stepFrames(10);  // fully faded in
    ASSERT_EQ(character->result()->alpha(), 1) << c.state;
    auto snap = runtime->stage().snapshot();
    EXPECT_EQ(snap->getPixel(80, 34), c.badge) << c.state << " " << std::hex << snap->getPixel(80, 34);
    // Eyes, forehead and mouth of the character show through untouched.
    EXPECT_EQ(snap->getPixel(64, 104), 0x263238u) << c.state << " " << std::hex << snap->getPixel(64, 104);
    EXPECT_EQ(snap->getPixel(96, 104), 0x263238u) << c.state;
    // No setChar is called here, and the forehead has the colour that the body has for TYPE_1 in
    // the first test.
    EXPECT_EQ(snap->getPixel(80, 90), 0xF6B93Bu) << c.state << " " << std::hex << snap->getPixel(80, 90);
    EXPECT_EQ(snap->getPixel(80, 130), 0x5D4037u) << c.state << " " << std::hex << snap->getPixel(80, 130);
  }
}

TEST_F(CharacterTest, FigureIsLabelledWithItsUnit) {
  load();
  character->setState(ZETOCHAR::STATE_WPM, 123.7);
  runtime->stepFrames(10);
  const auto field = character->wpmText();
  const auto unit = character->wpmUnit();
  EXPECT_EQ(field->text(), "123.7");  // the field holds the figure alone
  EXPECT_EQ(unit->text(), "WPM");
  EXPECT_LE(field->x() + field->fieldWidth(), unit->x());
  EXPECT_LE(unit->x() + unit->fieldWidth(), 118);  // inside the panel

  // On screen: the figure's ink, then a gap, then the unit's ink, all on the white panel.
  auto snap = runtime->stage().snapshot();
  // Field positions are relative to the panel, so these stage coordinates of its corner are added
  // before a pixel is read.
  const int panelX = 20, panelY = 156;
  // Counts the columns holding at least one ink pixel in rows 162 to 185; the break keeps a column
  // from counting twice. Ink needs blue below 0xF0 and red below 0xD0, which leaves out the white
  // panel.
  auto inkColumns = [&](double from, double to) {
    int n = 0;
    for (int x = panelX + static_cast<int>(from); x < panelX + static_cast<int>(to); ++x)
      for (int y = panelY + 6; y < panelY + 30; ++y)
        if ((snap->getPixel(x, y) & 0xFF) < 0xF0 && ((snap->getPixel(x, y) >> 16) & 0xFF) < 0xD0) { ++n; break; }
    return n;
  };
  EXPECT_GT(inkColumns(field->x(), field->x() + field->fieldWidth()), 20);
  EXPECT_GT(inkColumns(unit->x(), unit->x() + unit->fieldWidth()), 12);
  EXPECT_EQ(snap->getPixel(panelX + static_cast<int>(unit->x()) - 2, panelY + 18), 0xFFFFFFu);
}

TEST_F(CharacterTest, StatesShowTheirOverlayFrames) {
  load();
  struct Case { const char* state; int guide; int result; };
  // A 0 means that the overlay must be hidden, another number is its frame. Keep "dance" last,
  // because the check after the loop reads the state that the final row leaves.
  const Case cases[] = {
      {ZETOCHAR::STATE_LISTEN, 1, 0}, {ZETOCHAR::STATE_READY, 2, 0},     {ZETOCHAR::STATE_SPEAK, 3, 0},
      {ZETOCHAR::STATE_EXCELLENT, 0, 1}, {ZETOCHAR::STATE_GOOD, 0, 2}, {ZETOCHAR::STATE_TRYAGAIN, 0, 3},
      {ZETOCHAR::STATE_STAND_BY, 0, 0}, {"dance", 0, 0},
  };
  for (const Case& c : cases) {
    // Going through the figure first gives every row an overlay that its own state has to take
    // away.
    character->setState(ZETOCHAR::STATE_WPM, 5);
    character->setState(c.state);
    EXPECT_EQ(character->currentState(), c.state);
    EXPECT_EQ(character->guide()->visible(), c.guide != 0) << c.state;
    EXPECT_EQ(character->result()->visible(), c.result != 0) << c.state;
    EXPECT_FALSE(character->wpmOverlay()->visible()) << c.state;
    if (c.guide) { EXPECT_EQ(character->guide()->currentFrame(), c.guide); }
    if (c.result) { EXPECT_EQ(character->result()->currentFrame(), c.result); }
  }
  runtime->advance(2000);  // an unknown state shows nothing and stays
  EXPECT_EQ(character->currentState(), "dance");
}

}  // namespace
