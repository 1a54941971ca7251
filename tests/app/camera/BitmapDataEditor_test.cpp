// The photo editor on the manual clock: the hand-over, the fit, the crop box and its handles,
// turns and crops, the stage settings, and what the screen shows.
#include "app/camera/BitmapDataEditor.h"

#include <gtest/gtest.h>

#include "rt/device/HeadlessDevice.h"
#include "rt/display/Stage.h"
#include "tests/support/TestSupport.h"

namespace parlo::test {
namespace {

using app::BitmapDataEditor;

constexpr double kArea = 1000;
constexpr int kPortraitW = 1000, kPortraitH = 1000 + static_cast<int>(BitmapDataEditor::BAR_HEIGHT);

// A picture whose left half is red and right half blue, with a green top row.
rt::BitmapDataPtr halves(int w, int h) {
  auto b = std::make_shared<rt::BitmapData>(w, h, false, 0xFFFF0000);
  b->fillRect({double(w / 2), 0, double(w - w / 2), double(h)}, 0xFF0000FF);
  b->fillRect({0, 0, double(w), 1}, 0xFF00FF00);
  return b;
}

class EditorTest : public RuntimeTest {
protected:
  rt::RuntimeOptions options() const override {
    rt::RuntimeOptions o;
    o.stageWidth = kPortraitW;
    o.stageHeight = kPortraitH;
    return o;
  }
  void SetUp() override {
    RuntimeTest::SetUp();
    device = rt::HeadlessDevice::install(rt());
    ed = rt::make<BitmapDataEditor>();
    ed->setEditorSize(kArea, kPortraitH);
    rt().stage().addChild(ed);
  }
  // Hands a picture over on a portrait stage and lets it show.
  void show(rt::BitmapDataPtr b, bool crop = false) {
    ed->setBitmapData(std::move(b), crop);
    rt().advance(BitmapDataEditor::SHOW_DELAY_MS + 50);
  }
  void drag(double x0, double y0, double x1, double y1) {
    auto& st = rt().stage();
    st.pointerDown(x0, y0);
    rt().advance(17);
    st.pointerMove((x0 + x1) / 2, (y0 + y1) / 2);
    rt().advance(17);
    st.pointerMove(x1, y1);
    rt().advance(17);
    st.pointerUp(x1, y1);
    rt().advance(17);
  }
  std::shared_ptr<rt::HeadlessDevice> device;
  std::shared_ptr<BitmapDataEditor> ed;
};

// Colours within 2 a channel (the mask's half opacity rounds either way).
::testing::AssertionResult near(std::uint32_t got, std::uint32_t want) {
  for (int sh : {0, 8, 16}) {
    const int a = (got >> sh) & 0xFF, b = (want >> sh) & 0xFF;
    if (std::abs(a - b) > 2) return ::testing::AssertionFailure() << std::hex << got << " is not " << want;
  }
  return ::testing::AssertionSuccess();
}

void expectRect(const rt::Rectangle& r, double x, double y, double w, double h, const char* what) {
  EXPECT_DOUBLE_EQ(r.x, x) << what;
  EXPECT_DOUBLE_EQ(r.y, y) << what;
  EXPECT_DOUBLE_EQ(r.width, w) << what;
  EXPECT_DOUBLE_EQ(r.height, h) << what;
}

TEST_F(EditorTest, WidePictureFitCropBoxAndCrop) {
  ed->setBitmapData(halves(2000, 1000));
  rt().advance(BitmapDataEditor::SHOW_DELAY_MS - 10);
  EXPECT_FALSE(ed->pictureShown());
  rt().advance(60);
  ASSERT_TRUE(ed->pictureShown());
  expectRect(ed->pictureBox(), 0, 250, 1000, 500, "picture box");
  ed->onClickCropping();
  rt().advance(20);
  EXPECT_EQ(ed->state(), BitmapDataEditor::T_CROP);
  expectRect(ed->cropBox(), 250, 250, 500, 500, "crop box");

  // On screen: the picture fills its box, dimmed outside the crop box and clear inside it;
  // the handles sit inside the crop box's corners; black above and below the picture.
  auto snap = rt().stage().snapshot();
  snap->savePng(std::string(PARLO_BINARY_DIR) + "/editor-crop.png");
  EXPECT_TRUE(near(snap->getPixel(500, 100), 0x000000u));
  EXPECT_TRUE(near(snap->getPixel(100, 500), 0x800000u));  // red under the mask
  EXPECT_TRUE(near(snap->getPixel(400, 600), 0xFF0000u));  // red in the crop box
  EXPECT_TRUE(near(snap->getPixel(600, 600), 0x0000FFu));  // blue in the crop box
  EXPECT_TRUE(near(snap->getPixel(900, 500), 0x000080u));  // blue under the mask
  EXPECT_TRUE(near(snap->getPixel(265, 265), 0xFF8080u));  // the top-left handle, white at half opacity on red
  EXPECT_TRUE(near(snap->getPixel(735, 735), 0x8080FFu));  // the bottom-right one on blue
  EXPECT_TRUE(near(snap->getPixel(400, 300), 0xFF0000u));  // no handle in the middle of an edge

  ed->onClickComplete();  // applies the crop, stays open
  EXPECT_EQ(ed->state(), BitmapDataEditor::T_NONE);
  EXPECT_FALSE(ed->cropOverlayShown());
  ASSERT_EQ(ed->bmpD()->width(), 1000);
  ASSERT_EQ(ed->bmpD()->height(), 1000);
  EXPECT_EQ(ed->bmpD()->getPixel(499, 500), 0xFF0000u);  // the rectangle (500, 0, 1000, 1000)
  EXPECT_EQ(ed->bmpD()->getPixel(500, 500), 0x0000FFu);
  EXPECT_EQ(ed->bmpD()->getPixel(10, 0), 0x00FF00u);
  rt().advance(20);
  expectRect(ed->pictureBox(), 0, 0, 1000, 1000, "fitted anew");
}

TEST_F(EditorTest, HandOverWaitsForPortraitButNotForEver) {
  rt().stage().setSize(kPortraitH, kPortraitW);  // landscape
  ed->setBitmapData(halves(40, 20));
  rt().advance(1000);
  EXPECT_FALSE(ed->pictureShown());
  rt().stage().setSize(kPortraitW, kPortraitH);  // the device turned at 1000 ms
  rt().advance(BitmapDataEditor::CHECK_MS + BitmapDataEditor::SHOW_DELAY_MS - 10);
  EXPECT_FALSE(ed->pictureShown());
  rt().advance(20);
  EXPECT_TRUE(ed->pictureShown());

  // A window that never turns: the picture is shown after the bounded wait.
  rt().stage().setSize(kPortraitH, kPortraitW);
  ed->setBitmapData(halves(20, 40));
  EXPECT_FALSE(ed->pictureShown());
  rt().advance(BitmapDataEditor::CHECK_MS * BitmapDataEditor::HANDOVER_CHECKS + BitmapDataEditor::SHOW_DELAY_MS + 20);
  ASSERT_TRUE(ed->pictureShown());
  EXPECT_EQ(ed->bmpD()->width(), 20);
}

TEST_F(EditorTest, ButtonsByState) {
  show(halves(40, 20), true);
  rt().advance(20);
  ASSERT_EQ(ed->state(), BitmapDataEditor::T_CROP);  // opened by itself after the first layout
  ed->onClickRotate();                              // ignored in crop mode
  EXPECT_EQ(ed->bmpD()->width(), 40);
  ed->onClickCancel();  // drops the crop, stays open
  EXPECT_EQ(ed->state(), BitmapDataEditor::T_NONE);
  EXPECT_EQ(ed->bmpD()->width(), 40);
  for (int i = 0; i < 4; ++i) {
    ed->onClickRotate();
    rt().advance(20);
    EXPECT_EQ(ed->bmpD()->width(), i % 2 == 0 ? 20 : 40);
    EXPECT_EQ(ed->state(), BitmapDataEditor::T_NONE);  // no automatic crop mode after a turn
  }
  EXPECT_EQ(ed->bmpD()->getPixel(0, 0), 0x00FF00u);
  EXPECT_EQ(ed->bmpD()->getPixel(0, 10), 0xFF0000u);
  EXPECT_EQ(ed->bmpD()->getPixel(39, 10), 0x0000FFu);
  // A real tap on the rotate button (third from the left of the bar).
  const auto& b = ed->button(2);
  rt().stage().tap(b->x() + BitmapDataEditor::BUTTON_SIZE / 2, b->y() + BitmapDataEditor::BUTTON_SIZE / 2);
  rt().advance(20);
  EXPECT_EQ(ed->bmpD()->width(), 20);
}

TEST_F(EditorTest, CropBoxAndHandlesStayInsideThePicture) {
  // A tall picture: its box is narrower than the area, with space left and right.
  show(halves(500, 1000));
  ed->onClickCropping();
  rt().advance(20);
  const rt::Rectangle box = ed->pictureBox();
  expectRect(box, 250, 0, 500, 1000, "picture box");
  expectRect(ed->cropBox(), 250, 250, 500, 500, "crop box");
  const double s = BitmapDataEditor::CTRL_POINT_SIZE;
  // The bottom-right handle dragged far up-left: the box keeps 2 x 30.
  drag(735, 735, 0, 0);
  expectRect(ed->cropBox(), 250, 250, 2 * s, 2 * s, "smallest");
  // The top-left handle dragged far up-left: it stops at the picture box.
  drag(265, 265, -500, -500);
  expectRect(ed->cropBox(), 250, 0, 2 * s, 250 + 2 * s, "to the box's corner");
  // The box dragged far down-right: it stops inside.
  drag(270, 100, 2000, 2000);
  const rt::Rectangle c = ed->cropBox();
  EXPECT_DOUBLE_EQ(c.right(), box.right());
  EXPECT_DOUBLE_EQ(c.bottom(), box.bottom());
  // The bottom-left handle dragged out to the left and down: held by the box.
  const auto& bl = ed->handles()[2];
  drag(bl->x() + 5, bl->y() + 5, -100, 3000);
  EXPECT_GE(ed->cropBox().x, box.x);
  EXPECT_LE(ed->cropBox().bottom(), box.bottom());
  EXPECT_GE(ed->cropBox().width, 2 * s);
  // The handles sit on the box's corners.
  const auto& h = ed->handles();
  EXPECT_DOUBLE_EQ(h[3]->x(), ed->cropBox().right() - s);
  EXPECT_DOUBLE_EQ(h[3]->y(), ed->cropBox().bottom() - s);
  EXPECT_DOUBLE_EQ(h[0]->x(), ed->cropBox().x);
}

TEST_F(EditorTest, TinyPictureCropKeepsAPixel) {
  show(halves(3, 2));
  ed->onClickCropping();
  rt().advance(20);
  // The smallest crop box covers less than a picture pixel.
  const auto& br = ed->handles()[3];
  drag(br->x() + 5, br->y() + 5, 0, 0);
  ed->onClickComplete();
  ASSERT_TRUE(ed->bmpD());
  EXPECT_GE(ed->bmpD()->width(), 1);
  EXPECT_GE(ed->bmpD()->height(), 1);
  EXPECT_LE(ed->bmpD()->width(), 3);
}

TEST_F(EditorTest, StageSettingsHeldAndPutBack) {
  device->setAutoOrients(true);
  device->setInputMode(rt::MultitouchInputMode::TouchPoint);
  rt().stage().removeChild(ed.get());
  rt().stage().addChild(ed);
  EXPECT_EQ(device->aspectRatio(), rt::AspectRatio::Portrait);
  EXPECT_FALSE(device->autoOrients());
  EXPECT_EQ(device->inputMode(), rt::MultitouchInputMode::Gesture);
  int cancels = 0, completes = 0;
  auto c1 = ed->addEventListener(rt::Event::CANCEL, [&](rt::Event&) {
    ++cancels;
    // Put back before the event is raised.
    EXPECT_EQ(device->aspectRatio(), rt::AspectRatio::Any);
    EXPECT_TRUE(device->autoOrients());
    EXPECT_EQ(device->inputMode(), rt::MultitouchInputMode::TouchPoint);
  });
  auto c2 = ed->addEventListener(rt::Event::COMPLETE, [&](rt::Event&) { ++completes; });
  show(halves(40, 20));
  ed->onClickCancel();
  EXPECT_EQ(cancels, 1);
  EXPECT_EQ(completes, 0);
  ed->onClickComplete();
  EXPECT_EQ(completes, 1);
}

}  // namespace
}  // namespace parlo::test
