#include "vela/common/container/ResizeBox.h"

#include <gtest/gtest.h>

#include "rt/core/Trace.h"
#include "rt/display/Stage.h"
#include "tests/support/TestSupport.h"

namespace vela {
namespace {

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
  std::shared_ptr<IResizeGeom> iclone() const override {
    return snapshots ? std::make_shared<FakeGeom>(*this) : nullptr;
  }
  void chgLeftTop(double x, double y) override { r.x = x; r.y = y; }
  void chgRect(double w, double h) override { r.width = w; r.height = h; }
  void changeStarted() override { ++started; }
  void changeComplete() override { ++completed; }
};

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
    content.view->graphics().drawRect(100, 100, 200, 100);
    content.view->graphics().endFill();
    rt().stage().addChild(content.view);
    box = rt::make<ResizeBox>(&content, true);
    rt().stage().addChild(box);
    box->setFocusIn();
  }
  void TearDown() override {
    box->unload();
    box->removeFromParent();
    box.reset();
    RuntimeTest::TearDown();
  }
  // Presses at a handle's centre, moves by (dx, dy) and releases.
  void dragHandle(unsigned idx, double dx, double dy) {
    rt::Sprite* b = box->button(idx);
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
  EXPECT_DOUBLE_EQ(box->button(ResizeBox::IDX_CENTER_TOP)->x(), 95.5);
  EXPECT_DOUBLE_EQ(box->button(ResizeBox::IDX_ROTATE)->y(), -27);
  EXPECT_TRUE(box->button(ResizeBox::IDX_LEFT_TOP)->visible());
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
    content.geom = FakeGeom();
    content.geom.sameRatio = c.sameRatio;
    box->myChangeGeom();
    if (c.handle == ResizeBox::IDX_MOVE) {
      // On the outline's hit band, away from the handles.
      rt().stage().pointerDown(150, 100);
      rt().stage().pointerMove(180, 120);
      rt().stage().pointerUp(180, 120);
      EXPECT_EQ(content.geom.r, rt::Rectangle(130, 120, 200, 100));
      continue;
    }
    dragHandle(c.handle, c.dx, c.dy);
    EXPECT_EQ(content.geom.r, c.expect) << c.handle;
    EXPECT_EQ(content.geom.completed, 1) << c.handle;
  }
  EXPECT_GE(content.completes, 5);
}

TEST_F(ResizeBoxTest, APressWithoutASnapshotIsRefused) {
  content.geom.snapshots = false;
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
  box->setBtnsVisible();
  EXPECT_FALSE(box->button(ResizeBox::IDX_LEFT_TOP)->visible());
  dragHandle(ResizeBox::IDX_RIGHT_BOTTOM, 50, 50);
  EXPECT_EQ(content.geom.started, 0);
  box->setFocusOut();
  EXPECT_FALSE(box->focused());
  rt().stage().pointerDown(200, 150);
  rt().stage().pointerUp(200, 150);
  EXPECT_EQ(content.focusAsks, 1);
}

TEST_F(ResizeBoxTest, ReferenceViewAndHitTest) {
  box->setReferenceView(ResizeBox::IDX_MOVE);
  int shown = 0;
  for (unsigned i : {1u, 2u, 3u, 4u, 6u, 7u, 8u, 9u}) shown += box->button(i)->visible();
  EXPECT_EQ(shown, 8);
  EXPECT_FALSE(box->button(ResizeBox::IDX_ROTATE)->visible());
  box->setReferenceView(-1);
  EXPECT_FALSE(box->button(ResizeBox::IDX_LEFT_TOP)->visible());
  EXPECT_EQ(box->getButtonIdx(200, 150), 0);
  EXPECT_EQ(box->getButtonIdx(600, 600), -1);
  rt::Point c = box->button(ResizeBox::IDX_RIGHT_BOTTOM)->localToGlobal({4.5, 4.5});
  EXPECT_EQ(box->getButtonIdx(c.x, c.y), 9);
}

TEST(ResizeBox, ReferencePoints) {
  struct { unsigned idx; rt::Point p; } cases[] = {
      {0, {0, 0}}, {1, {0, 0}}, {2, {50, 0}}, {3, {100, 0}}, {4, {0, 20}}, {5, {0, 0}},
      {6, {100, 20}}, {7, {0, 40}}, {8, {50, 40}}, {9, {100, 40}}, {10, {0, 0}}, {11, {50, 20}}, {12, {0, 0}}};
  for (auto c : cases) EXPECT_EQ(ResizeBox::referPoint(c.idx, 100, 40), c.p) << c.idx;
}

}  // namespace
}  // namespace vela
