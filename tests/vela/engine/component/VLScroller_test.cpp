#include "vela/engine/component/VLScroller.h"

#include <gtest/gtest.h>

#include <cmath>

#include "rt/display/Shape.h"
#include "rt/display/Stage.h"
#include "tests/support/TestSupport.h"
#include "vela/engine/VLConfig.h"

using namespace vela;

namespace {

// A 400 x 400 view at (100, 100) over a 300 x 1000 content (a tall coloured column).
class ScrollerTest : public parlo::test::RuntimeTest {
protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    page = rt::make<rt::Sprite>();
    runtime->stage().addChild(page);
  }
  void TearDown() override {
    giveBack();
    RuntimeTest::TearDown();
  }
  // The host's own listener goes with it; the pool takes the scroller back.
  void giveBack() {
    if (!s) return;
    changeKey.disconnect();
    VLScroller::returnInstance(s);
    s.reset();
  }
  std::shared_ptr<VLScroller> make(const std::string& style, double cw = 300, double ch = 1000,
                                   bool allowH = true, bool allowV = true, bool reverse = false) {
    s = VLScroller::getInstance(*VLStyle::parseString(style), allowH, allowV, reverse);
    if (!s) return nullptr;
    s->setPosition(100, 100);
    page->addChild(s);
    auto content = rt::make<rt::Shape>();
    content->graphics().beginFill(0x3366CC);
    content->graphics().drawRect(0, 0, cw, ch);
    content->graphics().endFill();
    s->contentBox()->addChild(content);
    s->resizeMe(400, 400);
    s->resizedContentBnd(cw, ch);
    changeKey = s->addEventListener(VLScroller::CHANGED_SCROLL, [this](rt::Event&) { ++changes; });
    return s;
  }
  double y() const { return s->contentBox()->y(); }
  double x() const { return s->contentBox()->x(); }
  rt::Stage& stage() { return runtime->stage(); }
  // A drag in steps of stepMs between pointer samples (0: all at one instant, no speed).
  void drag(double x0, double y0, double x1, double y1, int steps, double stepMs, bool up = true) {
    stage().pointerDown(x0, y0);
    for (int i = 1; i <= steps; ++i) {
      if (stepMs > 0) runtime->advance(stepMs);
      stage().pointerMove(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
    }
    if (up) stage().pointerUp(x1, y1);
  }
  std::shared_ptr<rt::Sprite> page;
  std::shared_ptr<VLScroller> s;
  int changes = 0;
  rt::Connection changeKey;
};

TEST_F(ScrollerTest, PoliciesFromTheStyle) {
  struct Case { const char* style; bool allowH, allowV; const char* h; const char* v; const char* ui; } cases[] = {
      {"", true, true, nullptr, nullptr, nullptr},
      {"overflow-x:hidden;overflow-y:visible", true, true, nullptr, nullptr, nullptr},
      {"overflow-y:auto", true, true, "off", "auto", "scroller"},
      {"overflow-x:scroll;overflow-y:on;-zeto-scroll-ui:none", true, true, "on", "on", "none"},
      {"overflow-x:auto;-zeto-scroll-ui:button", true, true, "auto", "off", "button"},
      {"overflow-x:auto;overflow-y:auto;-zeto-scroll-ui:fancy", false, true, "off", "auto", "scroller"},
      {"overflow-x:auto", false, true, nullptr, nullptr, nullptr},  // the host does not allow that axis
  };
  for (const auto& c : cases) {
    auto sc = VLScroller::getInstance(*VLStyle::parseString(c.style), c.allowH, c.allowV);
    if (!c.h) {
      EXPECT_EQ(sc, nullptr) << c.style;
      continue;
    }
    ASSERT_TRUE(sc) << c.style;
    EXPECT_EQ(sc->overflowX(), c.h) << c.style;
    EXPECT_EQ(sc->overflowY(), c.v) << c.style;
    EXPECT_EQ(sc->uiMode(), c.ui) << c.style;
    VLScroller::returnInstance(sc);
  }
  // Returned scrollers are used again.
  auto a = VLScroller::getInstance(*VLStyle::parseString("overflow-y:auto"), true, true);
  VLScroller::returnInstance(a);
  VLScroller::returnInstance(a);
  EXPECT_EQ(VLScroller::getInstance(*VLStyle::parseString("overflow-y:auto"), true, true), a);
}

TEST_F(ScrollerTest, BoundsAndScrollRequests) {
  struct Case { bool reverse; double offset; bool force; double expect; } cases[] = {
      {false, 0, false, 0},    {false, 300, false, -300}, {false, 700, false, -600},
      {false, 700, true, -700}, {false, -50, false, 0},    {true, 0, false, -600},
      {true, 100, false, -500}, {true, 900, false, 0},
  };
  for (const auto& c : cases) {
    make("overflow-y:auto", 300, 1000, true, true, c.reverse);
    auto info = s->curInfo();
    ASSERT_TRUE(info);
    EXPECT_FALSE(info->isH);
    EXPECT_TRUE(info->isV);
    EXPECT_EQ(info->minY, -600);
    EXPECT_EQ(info->maxY, 0);
    EXPECT_EQ(info->isReverseDir, c.reverse);
    int before = changes;
    s->scroll(0, c.offset, false, c.force);
    EXPECT_EQ(y(), c.expect) << c.reverse << " " << c.offset << " " << c.force;
    EXPECT_EQ(x(), 0);
    EXPECT_EQ(changes, before + 1);
    giveBack();
  }
}

TEST_F(ScrollerTest, DragPastTheTopEasesBackNineTenthsPerFrame) {
  make("overflow-y:auto");
  drag(300, 200, 300, 300, 4, 0);  // 100 px down at one instant: no speed
  ASSERT_TRUE(s->flinging());
  runtime->stepFrame();  // the fling ends at once, out of range: the ease starts
  EXPECT_FALSE(s->flinging());
  ASSERT_TRUE(s->easing());
  EXPECT_EQ(y(), 100);
  double expect = 100;
  int frames = 0;
  while (s->easing() && frames < 100) {
    runtime->stepFrame();
    ++frames;
    if (std::fabs(expect) < 1) expect = 0;
    else expect = expect / 10;
    EXPECT_NEAR(y(), expect, 1e-9) << frames;
  }
  EXPECT_EQ(y(), 0);  // snapped once within 1 px
  EXPECT_LT(frames, 5);
}

TEST_F(ScrollerTest, FlingSlowsByAThirdEachFrame) {
  make("overflow-y:auto");
  runtime->advance(1000);
  drag(300, 400, 300, 340, 3, 10);  // 60 px up in 30 ms: 2 px/ms
  ASSERT_TRUE(s->flinging());
  EXPECT_EQ(y(), -60);
  double v = -2, pos = -60, released = runtime->getTimer();
  for (int i = 0; i < 100 && s->flinging(); ++i) {
    runtime->stepFrame();
    if (std::fabs(v) < 0.01) break;  // that frame stops the fling without moving
    const double elapsed = runtime->getTimer() - released;
    pos += v * elapsed;
    v /= 1.5;
    EXPECT_NEAR(y(), pos, 1e-6) << i;
  }
  // It comes to rest inside the range, where it was last moved; no ease follows.
  EXPECT_FALSE(s->flinging());
  EXPECT_FALSE(s->easing());
  EXPECT_NEAR(y(), pos, 1e-6);
  EXPECT_GT(y(), -600);
  // A fast fling past the end eases back to it.
  drag(300, 400, 300, 100, 3, 10);  // 10 px/ms
  for (int i = 0; i < 400 && (s->flinging() || s->easing()); ++i) runtime->stepFrame();
  EXPECT_EQ(y(), -600);
}

TEST_F(ScrollerTest, BarShowsWhileMovingAndFades) {
  VLScrollBarOptions autoBar;
  make("overflow-y:auto");
  s->setInfo(autoBar);
  ASSERT_TRUE(s->bar());
  EXPECT_EQ(s->bar()->alpha(), 0);
  // The thumb is drawn on the view's right edge, 5 px thick, in the bar colour.
  stage().pointerDown(300, 300);
  EXPECT_EQ(s->bar()->alpha(), 1);
  auto snap = stage().snapshot();
  const int thumbX = 100 + 400 - 3, thumbY = 100 + 80;  // thumb 0..160 of the view
  std::uint32_t c = snap->getPixel(thumbX, thumbY);
  EXPECT_LT((c >> 16) & 255, 0xA0) << std::hex << c;  // grey, beside the content, over the stage
  EXPECT_NEAR(double((c >> 16) & 255), double((c >> 8) & 255), 24) << std::hex << c;
  EXPECT_EQ(snap->getPixel(thumbX, 100 + 250), 0xFFFFFF);  // past the thumb: the white stage
  stage().pointerUp(300, 300);
  ASSERT_TRUE(s->fading());
  int frames = 0;
  double last = 1;
  while (s->fading() && frames < 100) {
    runtime->stepFrame();
    ++frames;
    if (s->bar()->alpha() > 0) {
      EXPECT_NEAR(s->bar()->alpha(), last * 0.9, 1e-9);
    }
    last = s->bar()->alpha();
  }
  EXPECT_EQ(s->bar()->alpha(), 0);
  EXPECT_EQ(frames, 23);  // 0.9^22 < 0.1
  EXPECT_EQ(stage().snapshot()->getPixel(thumbX, thumbY), 0xFFFFFFu);
}

TEST_F(ScrollerTest, BarShowModes) {
  struct Case { const char* style; int show; bool bar; bool fades; } cases[] = {
      {"overflow-y:auto", 1, true, false},
      {"overflow-y:auto", 2, false, false},
      {"overflow-y:auto;-zeto-scroll-ui:none", 0, false, false},
  };
  for (const auto& c : cases) {
    make(c.style);
    VLScrollBarOptions o;
    o.barShow = c.show;
    s->setInfo(o);
    drag(300, 300, 300, 200, 2, 0);
    for (int i = 0; i < 60; ++i) runtime->stepFrame();
    const bool shown = s->bar() && s->bar()->parent() == s.get() && s->bar()->alpha() > 0;
    EXPECT_EQ(shown, c.bar) << c.style << " " << c.show;
    EXPECT_EQ(y(), -100) << c.style;  // the content moves in every mode
    giveBack();
  }
}

TEST_F(ScrollerTest, HorizontalScrollerLeavesVerticalMovesToThePage) {
  make("overflow-x:auto", 1000, 300);
  int pageMoves = 0;
  page->addEventListener(rt::MouseEvent::MOUSE_MOVE, [&](rt::Event&) { ++pageMoves; }).release();
  drag(300, 200, 310, 320, 6, 0);
  EXPECT_EQ(x(), 0);
  EXPECT_EQ(pageMoves, 6);
  // A mostly horizontal move drags, and its moves are consumed.
  pageMoves = 0;
  drag(300, 200, 200, 210, 5, 0);
  EXPECT_EQ(pageMoves, 0);
  for (int i = 0; i < 30; ++i) runtime->stepFrame();
  EXPECT_EQ(x(), -100);
}

TEST_F(ScrollerTest, ButtonModeIgnoresDragsButTheHostScrolls) {
  make("overflow-y:auto;-zeto-scroll-ui:button");
  drag(300, 300, 300, 100, 4, 0);
  EXPECT_EQ(y(), 0);
  s->scroll(0, 120, true);
  EXPECT_EQ(y(), -120);
  EXPECT_FALSE(s->bar() && s->bar()->parent());
}

TEST_F(ScrollerTest, ThumbKeepsItsLeastLength) {
  make("overflow-y:auto", 300, 40000);
  VLScrollBarOptions always;
  always.barShow = 1;
  s->setInfo(always);
  const double least = 1.5 * VLConfig::SBAR_THICK;
  auto e = s->bar()->vExtent();
  EXPECT_NEAR(e.end - e.start, least, 1e-9);
  s->scroll(0, 40000, false);
  e = s->bar()->vExtent();
  EXPECT_NEAR(e.end, 400, 1e-9);  // at the end of the view it moves back to keep its length
  EXPECT_NEAR(e.start, 400 - least, 1e-9);
  drag(300, 100, 300, 390, 3, 0, false);  // far beyond the start while held
  e = s->bar()->vExtent();
  EXPECT_GE(e.end - e.start, least - 1e-9);
  stage().pointerUp(300, 390);
}

TEST_F(ScrollerTest, ScrollToBoundsBringsRectanglesIntoView) {
  make("overflow-y:auto");
  struct Case { rt::Rectangle r; double from; double expect; } cases[] = {
      {{0, 500, 10, 50}, 0, -150},    // below: its end at the view's end
      {{0, 100, 10, 50}, -300, -100},  // above: its start at the view's start
      {{0, 350, 10, 30}, -100, -100},  // inside: stays
      {{0, 200, 10, 600}, 0, -200},    // taller than the view: its start
      {{0, 990, 10, 30}, 0, -600},     // clamped to the range
  };
  for (const auto& c : cases) {
    s->scroll(0, -c.from, false);
    s->scrollToBnd(c.r, std::nullopt, false);
    EXPECT_EQ(y(), c.expect) << c.r.y;
  }
  s->scroll(0, 0, false);
  s->scrollToBnd({0, 500, 10, 50}, std::nullopt);
  EXPECT_TRUE(s->easing());
  for (int i = 0; i < 60 && s->easing(); ++i) runtime->stepFrame();
  EXPECT_EQ(y(), -150);
}

}  // namespace
