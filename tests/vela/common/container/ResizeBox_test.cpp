/*
 * Drives a ResizeBox with stage pointer events and checks the geometry, handle visibility, cursors
 * and drawn handle shapes that come of it. The box works on a fake content whose fake geometry
 * holds a plain rectangle and counters, so a drag is judged by the rectangle it leaves behind.
 * Handles are found through the box and turned into stage coordinates, so the box has to be in
 * step with the geometry before a press. The cursor cases add a headless device and start the
 * cursor service, whose state is shared between cases and is therefore reset on both sides.
 */
#include "vela/common/container/ResizeBox.h"

#include <gtest/gtest.h>

#include "rt/core/Trace.h"
#include "rt/device/HeadlessDevice.h"
#include "rt/display/Stage.h"
#include "rt/text/TextField.h"
#include "tests/support/TestSupport.h"

namespace vela {
namespace {

// A geometry of stored fields. Scale is 1 and skew 0, and getMatrix() only shifts by the
// rectangle's corner, leaving rot out, so pointer distances on the stage equal changes of the
// rectangle one to one.
class FakeGeom : public IResizeGeom {
public:
  rt::Rectangle r{100, 100, 200, 100};
  std::int32_t rot = 0;
  bool sameRatio = false;
  bool snapshots = true;
  int started = 0, completed = 0;
  rt::Rectangle rect() const override { return r; }
  std::int32_t rotate() const override { return rot; }
  void setRotate(std::int32_t d) override { rot = d; }
  rt::Point scale() const override { return {1, 1}; }
  rt::Point skew() const override { return {0, 0}; }
  bool isFreeze() const override { return false; }
  bool isSameRatio() const override { return sameRatio; }
  rt::Point connectionPoint() const override { return {0, 0}; }
  double conerRadius() const override { return 0; }
  rt::Matrix getMatrix(bool) const override { return rt::Matrix(1, 0, 0, 1, r.x, r.y); }
  // The copy carries the whole state of the moment, so later changes to this object do not touch
  // it. With snapshots off it is null, which is how a refused press is brought about.
  std::shared_ptr<IResizeGeom> iclone() const override {
    return snapshots ? std::make_shared<FakeGeom>(*this) : nullptr;
  }
  // Position and size change separately, so moving a left or top edge while the opposite edge
  // stays takes both calls: for a left edge going from 100 to 150, x becomes 150 and the width
  // 150.
  void chgLeftTop(double x, double y) override { r.x = x; r.y = y; }
  void chgRect(double w, double h) override { r.width = w; r.height = h; }
  void changeStarted() override { ++started; }
  void changeComplete() override { ++completed; }
};

// A content that counts what it is asked and does nothing else. In particular applyFocus() does
// not focus the box, so the box stays unfocused until a case calls setFocusIn() itself.
class FakeContent : public IResizeContent {
public:
  std::shared_ptr<rt::Sprite> view = rt::make<rt::Sprite>();
  FakeGeom geom;
  int completes = 0, focusAsks = 0;
  rt::EventDispatcher* resizeDispatcher() override { return view.get(); }
  IResizeGeom* igeom() override { return &geom; }
  ResizeBox* ibox() override { return nullptr; }
  void changedGeomMatrix() override {}
  void resized() override {}
  void resizeComplete() override { ++completes; }
  void applyFocus(bool) override { ++focusAsks; }
  void changedFocus(bool) override {}
};

class ResizeBoxTest : public parlo::test::RuntimeTest {
protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    // A backdrop under everything so that pointer moves always have a target below the stage.
    backdrop = rt::make<rt::Sprite>();
    backdrop->graphics().beginFill(0xFFFFFF);
    backdrop->graphics().drawRect(0, 0, 1024, 768);
    backdrop->graphics().endFill();
    rt().stage().addChild(backdrop);
    content.view->graphics().beginFill(0x00FF00);
    // Drawn in stage coordinates over the same area as the geometry's starting rectangle. The
    // drawing stays put when a drag changes the geometry.
    content.view->graphics().drawRect(100, 100, 200, 100);
    content.view->graphics().endFill();
    rt().stage().addChild(content.view);
    // Added last, the box lies above the content and the backdrop, so its handles get the pointer
    // first.
    box = rt::make<ResizeBox>(&content, true);
    rt().stage().addChild(box);
    box->setFocusIn();
  }
  void TearDown() override {
    // The box was built with a pointer to the content, so it is unloaded, taken off the stage and
    // released while content and runtime are both still there.
    box->unload();
    box->removeFromParent();
    box.reset();
    RuntimeTest::TearDown();
  }
  // Presses at a handle's centre, moves by (dx, dy) and releases.
  void dragHandle(unsigned idx, double dx, double dy) {
    rt::Sprite* b = box->button(idx);
    // 4.5 is half the handle size of 9, which holds at the box's initial scale; after
    // changeScale(2) the size is 5 and this would no longer be the centre.
    rt::Point c = b->localToGlobal({4.5, 4.5});
    rt().stage().pointerDown(c.x, c.y);
    rt().stage().pointerMove(c.x + dx, c.y + dy);
    rt().stage().pointerUp(c.x + dx, c.y + dy);
  }
  FakeContent content;
  std::shared_ptr<rt::Sprite> backdrop;
  std::shared_ptr<ResizeBox> box;
};

TEST_F(ResizeBoxTest, HandlesSitRoundTheBox) {
  EXPECT_TRUE(box->focused());
  EXPECT_EQ(box->btnSize(), 9);
  EXPECT_EQ(box->btnSizeControl(), 15);
  EXPECT_DOUBLE_EQ(box->button(ResizeBox::IDX_RIGHT_BOTTOM)->x(), 200);
  // Centred on the 200 wide box: (200 - 9) / 2 = 95.5. The right-bottom handle instead begins at
  // the edge, x 200, and so lies outside the box.
  EXPECT_DOUBLE_EQ(box->button(ResizeBox::IDX_CENTER_TOP)->x(), 95.5);
  EXPECT_DOUBLE_EQ(box->button(ResizeBox::IDX_ROTATE)->y(), -27);
  EXPECT_TRUE(box->button(ResizeBox::IDX_LEFT_TOP)->visible());
  // The handles shrink as the scale grows, with halves rounded up: 9 / 2 = 4.5 gives 5 and 15 / 2
  // = 7.5 gives 8.
  box->changeScale(2);
  EXPECT_EQ(box->btnSize(), 5);
  EXPECT_EQ(box->btnSizeControl(), 8);
}

struct DragCase {
  unsigned handle;
  double dx, dy;
  bool sameRatio;
  rt::Rectangle expect;
};

TEST_F(ResizeBoxTest, DragMaths) {
  // All cases start from x 100 to 300 and y 100 to 200. Pulling the left edge by 300 would take it
  // to 400, past the right edge, so it stops at 300 with width 0; the top edge likewise stops at
  // 200. With the ratio kept, 40 more width gives 240, the 2:1 ratio makes the height 120, and the
  // fixed bottom at 200 puts the top at 80; the 5 upwards has no say.
  const DragCase cases[] = {
      // Past the opposite edge: the size stops at the minimum (0) and that edge stays.
      {ResizeBox::IDX_LEFT_MIDDLE, 300, 0, false, {300, 100, 0, 100}},
      {ResizeBox::IDX_CENTER_TOP, 0, 150, false, {100, 200, 200, 0}},
      {ResizeBox::IDX_RIGHT_BOTTOM, 20, 10, false, {100, 100, 220, 110}},
      {ResizeBox::IDX_MOVE, 0, 0, false, {100, 100, 200, 100}},
      // Same ratio, mostly sideways at the right-top corner: the height follows, the bottom stays.
      {ResizeBox::IDX_RIGHT_TOP, 40, -5, true, {100, 80, 240, 120}},
  };
  for (const auto& c : cases) {
    // Overwrites the geometry in place, since the box reaches it through the content's pointer.
    // myChangeGeom() then brings the handles back to the starting rectangle before dragHandle()
    // asks where they are. The fresh object also sets completed to 0, so the check for 1 holds for
    // each case by itself.
    content.geom = FakeGeom();
    content.geom.sameRatio = c.sameRatio;
    box->myChangeGeom();
    if (c.handle == ResizeBox::IDX_MOVE) {
      // On the outline's hit band, away from the handles.
      rt().stage().pointerDown(150, 100);
      // The pointer goes 30 right and 20 down, and the rectangle moves by just that with its size
      // unchanged.
      rt().stage().pointerMove(180, 120);
      rt().stage().pointerUp(180, 120);
      EXPECT_EQ(content.geom.r, rt::Rectangle(130, 120, 200, 100));
      continue;
    }
    dragHandle(c.handle, c.dx, c.dy);
    EXPECT_EQ(content.geom.r, c.expect) << c.handle;
    EXPECT_EQ(content.geom.completed, 1) << c.handle;
  }
  // Unlike the geometry, the content is not replaced between cases, so its count adds up over all
  // five drags.
  EXPECT_GE(content.completes, 5);
}

TEST_F(ResizeBoxTest, APressWithoutASnapshotIsRefused) {
  content.geom.snapshots = false;
  // Set up before the press, so that it catches the message written when the press is refused. No
  // change may start, and downIdx() of -1 says that no handle is held.
  rt::TraceCapture trace;
  dragHandle(ResizeBox::IDX_RIGHT_BOTTOM, 50, 50);
  EXPECT_EQ(content.geom.r, rt::Rectangle(100, 100, 200, 100));
  EXPECT_EQ(content.geom.started, 0);
  EXPECT_EQ(box->downIdx(), -1);
  EXPECT_TRUE(trace.contains("snapshot"));
}

TEST_F(ResizeBoxTest, PermissionsAndFocus) {
  box->setCanChangeSize(false);
  box->setCanChangePos(false);
  // The two permissions are set first, and this call then shows or hides the handles by them. The
  // drag that follows checks that a handle without permission also starts no change.
  box->setBtnsVisible();
  EXPECT_FALSE(box->button(ResizeBox::IDX_LEFT_TOP)->visible());
  dragHandle(ResizeBox::IDX_RIGHT_BOTTOM, 50, 50);
  EXPECT_EQ(content.geom.started, 0);
  box->setFocusOut();
  EXPECT_FALSE(box->focused());
  // The middle of the content: an unfocused box answers a press there by asking the content for
  // focus, once for the whole press and release.
  rt().stage().pointerDown(200, 150);
  rt().stage().pointerUp(200, 150);
  EXPECT_EQ(content.focusAsks, 1);
}

TEST_F(ResizeBoxTest, ReferenceViewAndHitTest) {
  box->setReferenceView(ResizeBox::IDX_MOVE);
  int shown = 0;
  // Each visible handle adds 1. Index 5 is left out of the list, so 8 means the four corners and
  // the four edge middles.
  for (unsigned i : {1u, 2u, 3u, 4u, 6u, 7u, 8u, 9u}) shown += box->button(i)->visible();
  EXPECT_EQ(shown, 8);
  EXPECT_FALSE(box->button(ResizeBox::IDX_ROTATE)->visible());
  box->setReferenceView(-1);
  EXPECT_FALSE(box->button(ResizeBox::IDX_LEFT_TOP)->visible());
  // Takes stage coordinates and answers 0 for the body, -1 for a point off the box and otherwise
  // the index of the handle. It is asked here after the reference view has been cleared.
  EXPECT_EQ(box->getButtonIdx(200, 150), 0);
  EXPECT_EQ(box->getButtonIdx(600, 600), -1);
  rt::Point c = box->button(ResizeBox::IDX_RIGHT_BOTTOM)->localToGlobal({4.5, 4.5});
  EXPECT_EQ(box->getButtonIdx(c.x, c.y), 9);
}

// A box on a device with mouse cursors and the cursor service running.
class ResizeBoxCursorTest : public ResizeBoxTest {
protected:
  void SetUp() override {
    ResizeBoxTest::SetUp();
    // The cursor service keeps its state outside any object, so leftovers are cleared first. The
    // device is installed before init(), so the service starts with it in place.
    CustomCursor::reset();
    device = rt::HeadlessDevice::install(*runtime);
    ASSERT_TRUE(CustomCursor::init(runtime->stagePtr()));
  }
  void TearDown() override {
    CustomCursor::reset();
    // The touch setting belongs to the class, not to one box, and would otherwise carry over into
    // the next case.
    ResizeBox::clearTouchDevice();
    ResizeBoxTest::TearDown();
  }
  // The radius handle lies partly under the left-top one: it is reached at its right edge.
  void overHandle(unsigned idx) {
    rt::Point local = idx == ResizeBox::IDX_RADIUS ? rt::Point(13.5, 1.5) : rt::Point(4.5, 4.5);
    rt::Point c = box->button(idx)->localToGlobal(local);
    rt().stage().pointerMove(c.x, c.y);
  }
  std::shared_ptr<rt::HeadlessDevice> device;
};

TEST_F(ResizeBoxCursorTest, HandlesShowTheirCursorsTurnedWithTheBox) {
  struct Case {
    unsigned handle;
    std::int32_t rotation;
    int id;
    const char* shown;
  };
  // The id names the handle's cursor unturned, while the shown name ends in the angle with the
  // box's rotation added. A double arrow looks the same after half a turn, so angles wrap at 180:
  // left-bottom has 135, plus 90 is 225, shown as 45. The rotate and radius handles show the same
  // cursor without an angle.
  const Case cases[] = {
      {ResizeBox::IDX_LEFT_TOP, 0, CustomCursor::SIZE_WNES, "customcursor_300_45"},
      {ResizeBox::IDX_RIGHT_BOTTOM, 0, CustomCursor::SIZE_WNES, "customcursor_300_45"},
      {ResizeBox::IDX_RIGHT_TOP, 0, CustomCursor::SIZE_WSEN, "customcursor_300_135"},
      {ResizeBox::IDX_LEFT_MIDDLE, 30, CustomCursor::SIZE_EW, "customcursor_300_30"},
      {ResizeBox::IDX_CENTER_BOTTOM, 30, CustomCursor::SIZE_NS, "customcursor_300_120"},
      {ResizeBox::IDX_LEFT_BOTTOM, 90, CustomCursor::SIZE_WSEN, "customcursor_300_45"},
      {ResizeBox::IDX_ROTATE, 30, CustomCursor::ROTATE, "customcursor_306"},
      {ResizeBox::IDX_RADIUS, 0, CustomCursor::HAND, "hand"},
  };
  // The connection-point handle sits over the left-top corner here (the point is the origin).
  box->setCanChangeCPt(false);
  box->setBtnsVisible();
  for (const auto& c : cases) {
    // Set straight on the geometry without telling the box; the next pointer move has to pick the
    // new rotation up.
    content.geom.rot = c.rotation;
    overHandle(c.handle);
    EXPECT_EQ(CustomCursor::current(), c.id) << c.handle;
    EXPECT_EQ(device->cursor(), c.shown) << c.handle;
    EXPECT_EQ(box->cursorId(), c.id) << c.handle;
    EXPECT_TRUE(box->cursorForced()) << c.handle;
  }
  EXPECT_EQ(box->cursor(), "HAND");
  content.geom.rot = 0;
  // The body (the outline's band): move when permitted, else the automatic cursor.
  rt().stage().pointerMove(150, 100);
  EXPECT_EQ(device->cursor(), "customcursor_305");
  EXPECT_EQ(box->cursor(), "MOVE");
  box->setCanChangePos(false);
  // One pixel further along the same band, because it takes a new move for the changed permission
  // to show in the cursor.
  rt().stage().pointerMove(151, 100);
  EXPECT_EQ(device->cursor(), rt::Device::CURSOR_AUTO);
  // Leaving the box: the automatic cursor, not forced.
  box->setCanChangePos(true);
  rt().stage().pointerMove(150, 100);
  rt().stage().pointerMove(600, 600);
  EXPECT_EQ(CustomCursor::current(), CustomCursor::AUTO);
  EXPECT_FALSE(box->cursorForced());
}

TEST_F(ResizeBoxCursorTest, AnUnfocusedBoxAsksForTheHandUnforced) {
  box->setFocusOut();
  rt().stage().pointerMove(200, 150);  // over the content
  EXPECT_EQ(device->cursor(), rt::Device::CURSOR_HAND);
  EXPECT_FALSE(box->cursorForced());
  // A frozen cursor holds against the unforced hand, not against the forced handle cursors.
  CustomCursor::setCursor(CustomCursor::WAIT, false, "");
  CustomCursor::bNotChg(true);
  rt().stage().pointerMove(201, 150);
  EXPECT_EQ(device->cursor(), "customcursor_102");
  box->setFocusIn();
  overHandle(ResizeBox::IDX_LEFT_MIDDLE);
  EXPECT_EQ(device->cursor(), "customcursor_300_0");
  // The freeze sits in the cursor service and not in the box, so it is lifted here.
  CustomCursor::bNotChg(false);
}

TEST_F(ResizeBoxCursorTest, WithoutMouseCursorsTheBoxStillWorks) {
  // The service is started afresh after the device loses its cursors. The box still records the
  // cursor it wants, the device keeps the automatic one, and dragging works as before.
  CustomCursor::reset();
  device->setCursorsSupported(false);
  ASSERT_TRUE(CustomCursor::init(runtime->stagePtr()));
  overHandle(ResizeBox::IDX_RIGHT_BOTTOM);
  EXPECT_EQ(box->cursor(), "SIZE_WNES");  // asked for, and shown nowhere
  EXPECT_EQ(device->cursor(), rt::Device::CURSOR_AUTO);
  dragHandle(ResizeBox::IDX_RIGHT_BOTTOM, 20, 10);
  EXPECT_EQ(content.geom.r, rt::Rectangle(100, 100, 220, 110));
}

TEST_F(ResizeBoxCursorTest, TouchDevicesGetWideHandleSquares) {
  // Draws a handle of size 9 on a scratch sprite and reads the rectangles back from its drawing
  // commands, so no box or pointer is involved.
  auto rects = [](unsigned index) {
    rt::Sprite s;
    ResizeBox::drawButtonRect(s, 9, index);
    std::vector<rt::Rectangle> out;
    for (const auto& c : s.graphics().commands())
      if (auto* r = std::get_if<rt::draw::Rect>(&c)) out.push_back({r->x, r->y, r->w, r->h});
    return out;
  };
  EXPECT_EQ(rects(1).size(), 1u);  // a mouse device: the plain square
  device->setTouchscreen(true);
  // The wide square is 36 and grows away from the box: at the left-top corner it starts at 9 - 36
  // = -27 and ends level with the handle, at the right-bottom it starts at 0, and along an edge it
  // is centred, (9 - 36) / 2 = -13.5. Indices 0, 5 and 10 keep the plain square.
  struct { unsigned index; std::size_t count; rt::Rectangle wide; } cases[] = {
      {1, 2, {-27, -27, 36, 36}}, {2, 2, {-13.5, -27, 36, 36}}, {6, 2, {0, -13.5, 36, 36}},
      {9, 2, {0, 0, 36, 36}},     {0, 1, {}},                   {5, 1, {}},
      {10, 1, {}}};
  for (const auto& c : cases) {
    auto r = rects(c.index);
    ASSERT_EQ(r.size(), c.count) << c.index;
    if (c.count == 2) {
      EXPECT_EQ(r[1], c.wide) << c.index;
    }
  }
  // The switch overrides what the device says, until cleared.
  ResizeBox::setTouchDevice(false);
  EXPECT_EQ(rects(1).size(), 1u);
  ResizeBox::clearTouchDevice();
  EXPECT_EQ(rects(1).size(), 2u);
}

TEST_F(ResizeBoxCursorTest, MovesOverATextFieldOfAFocusedBoxStopAtOnce) {
  auto field = rt::make<rt::TextField>();
  field->setText("type here");
  field->setPosition(150, 140);
  field->setWidth(80);
  field->setHeight(20);
  content.view->addChild(field);
  auto other = rt::make<rt::Sprite>();
  other->graphics().beginFill(0xFF0000);
  other->graphics().drawRect(0, 0, 40, 10);
  other->graphics().endFill();
  other->setPosition(150, 170);
  content.view->addChild(other);
  // The field is a child of the content's view, which is a child of the stage, so a move that
  // bubbled up from it would raise both counts.
  int heardByContent = 0, heardByStage = 0;
  content.view->addEventListener(rt::MouseEvent::MOUSE_MOVE, [&](rt::Event&) { ++heardByContent; }).release();
  rt().stage().addEventListener(rt::MouseEvent::MOUSE_MOVE, [&](rt::Event&) { ++heardByStage; }).release();

  rt().stage().pointerMove(160, 145);  // over the text field
  EXPECT_EQ(heardByContent, 0);
  EXPECT_EQ(heardByStage, 0);
  // The counterpart: the same listeners do hear a move over a sibling of the field, so the zeros
  // above come from the field and not from deaf listeners.
  rt().stage().pointerMove(160, 175);  // over another part of the content
  EXPECT_EQ(heardByContent, 1);
  EXPECT_EQ(heardByStage, 1);
  // Unfocused, the move is the box's own pointer feedback.
  box->setFocusOut();
  rt().stage().pointerMove(161, 145);
  EXPECT_EQ(box->cursor(), "HAND");
}

TEST(ResizeBox, ReferencePoints) {
  // For a size of 100 x 40, indices 1 to 9 run row by row over the corners and edge middles, as 6
  // gives (100, 20). The centre is 11, not 5; 0, 5, 10 and 12 give the origin.
  struct { unsigned idx; rt::Point p; } cases[] = {
      {0, {0, 0}}, {1, {0, 0}}, {2, {50, 0}}, {3, {100, 0}}, {4, {0, 20}}, {5, {0, 0}},
      {6, {100, 20}}, {7, {0, 40}}, {8, {50, 40}}, {9, {100, 40}}, {10, {0, 0}}, {11, {50, 20}}, {12, {0, 0}}};
  for (auto c : cases) EXPECT_EQ(ResizeBox::referPoint(c.idx, 100, 40), c.p) << c.idx;
}

}  // namespace
}  // namespace vela
