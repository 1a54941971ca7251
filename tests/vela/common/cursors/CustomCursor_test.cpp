/*
 * Drives the static CustomCursor calls against a headless device and compares the resulting cursor
 * name, tint, tooltip label and pointer-following picture. On top of the base runtime, CursorTest
 * adds the device and one background sprite; the tests then request cursors and move the pointer
 * through the stage. CustomCursor keeps its state between calls, so the fixture resets it before
 * and after each test. Order matters: the device is installed on an existing runtime, and the
 * tests that expect a custom cursor call init first.
 */
#include "vela/common/cursors/CustomCursor.h"

#include <gtest/gtest.h>

#include "rt/core/Trace.h"
#include "rt/device/HeadlessDevice.h"
#include "rt/display/Bitmap.h"
#include "rt/display/Shape.h"
#include "rt/display/Stage.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WidgetFonts.h"

using vela::CustomCursor;

namespace {

class CursorTest : public parlo::test::RuntimeTest {
protected:
  void SetUp() override {
    // The base set-up comes first because the device below is installed on the runtime it
    // provides.
    RuntimeTest::SetUp();
    parlo::test::registerWidgetFonts();
    CustomCursor::reset();
    device = rt::HeadlessDevice::install(*runtime);
    // Something under the pointer everywhere, so that moves pass the stage's capture phase.
    auto ground = rt::make<rt::Sprite>();
    ground->graphics().beginFill(0xEEEEEE);
    ground->graphics().drawRect(0, 0, 1024, 768);
    runtime->stage().addChild(ground);
  }
  void TearDown() override {
    // Reset while the runtime still exists, since init was handed its stage.
    CustomCursor::reset();
    RuntimeTest::TearDown();
  }
  // A failed ASSERT here returns from start() only; the calling test carries on after recording
  // the failure.
  void start() { ASSERT_TRUE(CustomCursor::init(runtime->stagePtr())); }
  // Reads the name the device holds, so a request that was ignored shows up as an unchanged name.
  std::string shown() const { return device->cursor(); }
  std::shared_ptr<rt::HeadlessDevice> device;
};

TEST_F(CursorTest, WithoutMouseCursorsNothingHappens) {
  // Support must be switched off before init, which still returns true but leaves present() false.
  device->setCursorsSupported(false);
  EXPECT_TRUE(CustomCursor::init(runtime->stagePtr()));
  EXPECT_FALSE(CustomCursor::present());
  CustomCursor::setCursor(CustomCursor::HAND, true, "tip");
  CustomCursor::setColor("#ff0000");
  CustomCursor::bNotChg(true);
  CustomCursor::hide();
  CustomCursor::show();
  EXPECT_EQ(shown(), rt::Device::CURSOR_AUTO);
  EXPECT_FALSE(CustomCursor::bNotChg());
  EXPECT_EQ(CustomCursor::penColorR(), -1);
  EXPECT_EQ(CustomCursor::label(), nullptr);
  // The one child is the fixture's ground, so the "tip" request added no label to the stage.
  EXPECT_EQ(runtime->stage().numChildren(), 1);
}

TEST_F(CursorTest, InitRegistersCursorsAndNeedsAStage) {
  // Captures trace output so that the message from the failed init can be searched.
  rt::TraceCapture trace;
  EXPECT_FALSE(CustomCursor::init(nullptr));
  EXPECT_NE(trace.text().find("CustomCursor init error stg==null"), std::string::npos);
  EXPECT_FALSE(CustomCursor::present());
  start();
  EXPECT_TRUE(CustomCursor::present());
  for (int id : {CustomCursor::TEXTCAPTURE, CustomCursor::IMGCAPTURE, CustomCursor::WAIT, CustomCursor::MOVE,
                 CustomCursor::ROTATE, CustomCursor::POSTIT, CustomCursor::PEN, CustomCursor::ERASER,
                 CustomCursor::FILL, CustomCursor::ZOOMIN, CustomCursor::ZOOMOUT, CustomCursor::ZOOMEND,
                 CustomCursor::IMGADD, CustomCursor::BLINDERADD})
    EXPECT_TRUE(device->isCursorRegistered(CustomCursor::cursorName(id))) << id;
  for (const char* a : {"0", "45", "90", "135"})
    EXPECT_TRUE(device->isCursorRegistered(std::string("customcursor_300_") + a)) << a;
  // Init registers the four base angles, not each possible one, although the table below expects
  // names at other angles too.
  EXPECT_FALSE(device->isCursorRegistered("customcursor_300_20"));

  struct Case { int id; double angle; const char* name; };
  // Expected names for size cursors combine the direction's own angle with the given one, rounded
  // and brought into a half turn. SIZE_EW starts at 0: 200 gives 20 and -30 gives 150. SIZE_NS
  // starts at 90, SIZE_WNES at 45, so 44.5 makes 89.5 and rounds to 90. A sum of 180 or 360 is
  // named 180, not 0.
  const Case cases[] = {
      {CustomCursor::HAND, 0, "hand"},          {CustomCursor::PREV, 0, "arrow"},
      {CustomCursor::BUTTON, 0, "button"},      {CustomCursor::IBEAM_VV, 0, "ibeam"},
      {CustomCursor::AUTO, 0, "auto"},          {CustomCursor::WAIT, 0, "customcursor_102"},
      {CustomCursor::SIZE_NS, 0, "customcursor_300_90"},   {CustomCursor::SIZE_EW, 200, "customcursor_300_20"},
      {CustomCursor::SIZE_EW, -30, "customcursor_300_150"}, {CustomCursor::SIZE_WSEN, 45, "customcursor_300_180"},
      {CustomCursor::SIZE_EW, 360, "customcursor_300_180"}, {CustomCursor::SIZE_WNES, 44.5, "customcursor_300_90"},
      {CustomCursor::SIZE_EW, 10.4, "customcursor_300_10"},
  };
  for (const Case& c : cases) {
    CustomCursor::setCursor(c.id, false, "", false, c.angle);
    EXPECT_EQ(shown(), c.name) << c.id << " " << c.angle;
    EXPECT_EQ(CustomCursor::current(), c.id);
  }
  // Position 5 gives the same name as MOVE; position 2 is a vertical size cursor, so a turn of 30
  // makes 90 + 30 = 120.
  CustomCursor::setCursorByPos(5);
  EXPECT_EQ(shown(), "customcursor_305");
  CustomCursor::setCursorByPos(2, false, 30);
  EXPECT_EQ(shown(), "customcursor_300_120");
}

TEST_F(CursorTest, TintColourAndTintedCursors) {
  start();
  struct Case { const char* text; int r, g, b; };
  // Digits are read as one plain hex number, not as CSS shorthand: "#3f6" is 0x0003F6, hence 0, 3,
  // 246. Seven digits are refused and leave -1 in each component, while the unreadable pair in
  // "zz0010" counts as 0.
  const Case cases[] = {{"#3f6", 0, 3, 246}, {"#ff00aa", 255, 0, 170}, {"#1234567", -1, -1, -1}, {"zz0010", 0, 0, 16}};
  for (const Case& c : cases) {
    CustomCursor::setColor(c.text);
    EXPECT_EQ(CustomCursor::penColorR(), c.r) << c.text;
    EXPECT_EQ(CustomCursor::penColorG(), c.g) << c.text;
    EXPECT_EQ(CustomCursor::penColorB(), c.b) << c.text;
  }
  // The last case left a tint of 0, 0, 16, so an unusable colour is set again to clear it.
  CustomCursor::setColor("#1234567");
  CustomCursor::setCursor(CustomCursor::PEN, true, "");
  EXPECT_EQ(shown(), "customcursor_104");  // no tint: the plain pen
  CustomCursor::setColor("#ff0000");
  CustomCursor::setCursor(CustomCursor::PEN, true, "");
  EXPECT_EQ(shown(), "customcursor_104_255_0_0");
  CustomCursor::setCursor(CustomCursor::FILL, true, "");
  EXPECT_EQ(shown(), "customcursor_106_255_0_0");

  // One row with an opaque white, an opaque mid-grey and a half-transparent white pixel, to check
  // colour, brightness and alpha separately.
  rt::BitmapData pic(3, 1, true, 0);
  pic.setPixel32(0, 0, 0xFFFFFFFF);
  pic.setPixel32(1, 0, 0xFF808080);
  pic.setPixel32(2, 0, 0x80FFFFFF);
  auto tinted = CustomCursor::tintPicture(pic, 255, 0, 0);
  EXPECT_EQ(tinted->getPixel32(0, 0), 0xFFFF0000u);  // white takes the colour
  EXPECT_EQ(tinted->getPixel32(1, 0) & 0xFFFFFF, 0x010000u);  // half brightness: (nearly) black
  EXPECT_EQ(tinted->getPixel32(2, 0) >> 24, 0x80u);  // alpha kept
}

TEST_F(CursorTest, FrozenCursorUnlessForced) {
  start();
  CustomCursor::setCursor(CustomCursor::MOVE, true, "");
  // While this is on, an ordinary request leaves the MOVE cursor in place; the fourth argument of
  // setCursor overrides it.
  CustomCursor::bNotChg(true);
  EXPECT_TRUE(CustomCursor::bNotChg());
  CustomCursor::setCursor(CustomCursor::HAND, true, "");
  EXPECT_EQ(shown(), "customcursor_305");
  CustomCursor::setCursor(CustomCursor::HAND, true, "", true);
  EXPECT_EQ(shown(), "hand");
  CustomCursor::bNotChg(false);
  CustomCursor::setCursor(CustomCursor::HAND, true, "");
  EXPECT_EQ(shown(), "hand");
  // Sets both freeze and tint, so the second init has something to clear.
  CustomCursor::bNotChg(true);
  CustomCursor::setColor("#00ff00");
  ASSERT_TRUE(CustomCursor::init(runtime->stagePtr()));  // a later init resets freeze and tint
  EXPECT_FALSE(CustomCursor::bNotChg());
  EXPECT_EQ(CustomCursor::penColorG(), -1);
  EXPECT_EQ(CustomCursor::current(), CustomCursor::AUTO);
}

TEST_F(CursorTest, TooltipFollowsThePointer) {
  start();
  rt::Stage& stage = runtime->stage();
  // The pointer is placed before the request because the label's first position is taken from it:
  // 100 + 6 and 100 + 24.
  stage.pointerMove(100, 100);
  CustomCursor::setCursor(CustomCursor::BUTTON, false, "Hello");
  auto label = CustomCursor::label();
  ASSERT_TRUE(label);
  EXPECT_EQ(label->parent(), static_cast<rt::DisplayObjectContainer*>(&stage));
  EXPECT_EQ(label->text(), "Hello");
  EXPECT_EQ(label->x(), 106);
  EXPECT_EQ(label->y(), 124);  // first shown 24 below
  stage.pointerMove(200, 150);
  EXPECT_EQ(label->x(), 206);
  EXPECT_EQ(label->y(), 172);  // then it follows 22 below

  // Added above the label, so that raising the label again would change the child order.
  auto top = rt::make<rt::Shape>();
  stage.addChild(top);
  CustomCursor::setCursor(CustomCursor::BUTTON, false, CustomCursor::PREVTIP);
  CustomCursor::setCursor(CustomCursor::BUTTON, false, "Hello");  // the same text: not moved nor raised
  EXPECT_EQ(label->text(), "Hello");
  // Placing the label afresh would give 150 + 24 = 174; 172 shows that it stayed where the last
  // move put it.
  EXPECT_EQ(label->y(), 172);
  // Second from the top: only the new shape lies above the label.
  EXPECT_EQ(stage.getChildIndex(label.get()), stage.numChildren() - 2);

  CustomCursor::setCursor(CustomCursor::BUTTON, false, "a tip that is a good deal wider than two hundred pixels");
  EXPECT_FALSE(label->wordWrap());
  // The width is checked on a pointer move, not when the text is set, so wrapping appears only
  // after this step.
  stage.pointerMove(210, 150);
  EXPECT_TRUE(label->wordWrap());  // wider than 200: wraps at 200
  EXPECT_EQ(label->fieldWidth(), 200);
  EXPECT_GT(label->numLines(), 1);

  CustomCursor::setCursor(CustomCursor::AUTO, false, "");
  EXPECT_EQ(label->parent(), nullptr);
}

TEST_F(CursorTest, FollowBitmapHideAndShow) {
  start();
  rt::Stage& stage = runtime->stage();
  stage.pointerMove(50, 60);
  auto pic = rt::make<rt::Bitmap>(std::make_shared<rt::BitmapData>(8, 8));
  pic->setMouseEnabled(false);
  // The last two arguments are the picture's offset from the pointer: 50 + 5 = 55 and 60 + 7 = 67.
  CustomCursor::setCursor(CustomCursor::IMGADD, true, "Add", false, 0, pic, 5, 7);
  EXPECT_EQ(pic->parent(), static_cast<rt::DisplayObjectContainer*>(&stage));
  EXPECT_EQ(pic->x(), 55);
  EXPECT_EQ(pic->y(), 67);
  stage.pointerMove(80, 90);
  EXPECT_EQ(pic->x(), 85);
  EXPECT_EQ(pic->y(), 97);

  CustomCursor::hide();
  EXPECT_EQ(pic->parent(), nullptr);
  EXPECT_EQ(CustomCursor::label()->parent(), nullptr);
  EXPECT_NE(shown(), "customcursor_110");
  // A picture still following would move to x = 105.
  stage.pointerMove(100, 100);
  EXPECT_EQ(pic->x(), 85);  // listeners stopped
  CustomCursor::show();
  EXPECT_EQ(shown(), "customcursor_110");
  EXPECT_EQ(pic->parent(), nullptr);  // back only with a request that changes it

  CustomCursor::setCursor(CustomCursor::AUTO, true, "");
  EXPECT_EQ(CustomCursor::followBitmap(), nullptr);
}

}  // namespace
