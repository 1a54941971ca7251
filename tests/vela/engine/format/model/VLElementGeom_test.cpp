// The element box: anchors, sizes, paddings, the authored transform, re-layout on a parent
// resize, content-size changes and the refit of automatic-size groups.
#include "vela/engine/format/model/VLElementGeom.h"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"
#include "tests/vela/engine/format/model/GeomTestKit.h"
#include "vela/common/container/ResizeBox.h"
#include "vela/engine/format/model/VLBorder.h"

namespace {

using parlo::test::GeomElement;
using parlo::test::makeParent;
using vela::VLElementGeom;

std::shared_ptr<GeomElement> child(const std::shared_ptr<GeomElement>& parent, const std::string& style) {
  auto c = rt::make<GeomElement>();
  parent->addChildElement(c);
  c->load(style);
  return c;
}

void expectRect(const rt::Rectangle& r, double x, double y, double w, double h, const std::string& what) {
  EXPECT_NEAR(r.x, x, 1e-9) << what;
  EXPECT_NEAR(r.y, y, 1e-9) << what;
  EXPECT_NEAR(r.width, w, 1e-9) << what;
  EXPECT_NEAR(r.height, h, 1e-9) << what;
}

TEST(ElementBox, AnchorsPlaceTheOuterBoxInTheParentContentBox) {
  struct Case {
    std::string style;
    double x, y, w, h;  // outer box
  } cases[] = {
      {"-zeto-position-base:right-bottom;-zeto-horizontal-position:10px;-zeto-vertical-position:20px;"
       "width:100px;height:50px", 290, 230, 100, 50},
      {"-zeto-position-base:center-middle;width:100px;height:50px", 150, 125, 100, 50},
      {"-zeto-position-base:center-middle;-zeto-horizontal-position:5;-zeto-vertical-position:-5;"
       "width:100px;height:50px", 155, 120, 100, 50},
      // The horizontal word comes first: "middle-center" reads as left-top.
      {"-zeto-position-base:middle-center;-zeto-horizontal-position:10px;-zeto-vertical-position:20px;"
       "width:100px;height:50px", 10, 20, 100, 50},
      // A base that is not two words is ignored.
      {"-zeto-position-base:right;-zeto-horizontal-position:10px;width:100px;height:50px", 10, 0, 100, 50},
      {"-zeto-position-base:right-bottom-x;width:100px;height:50px", 0, 0, 100, 50},
      // Percent offsets resolve against the parent's content width and height.
      {"-zeto-horizontal-position:25%;-zeto-vertical-position:50%;width:10px;height:10px", 100, 150, 10, 10},
      // Paddings count in the outer box the anchor places.
      {"-zeto-position-base:right-bottom;padding:10px;width:100px;height:50px", 280, 230, 120, 70},
      {"-zeto-position-base:right-top;padding-left:5px;padding-right:7px;width:100px;height:50px", 288, 0, 112, 50},
      // Unreadable lengths count as 0.
      {"-zeto-horizontal-position:abc;width:wide;height:50px", 0, 0, 0, 50},
  };
  for (const auto& c : cases) {
    auto p = makeParent(400, 300);
    auto e = child(p, c.style);
    expectRect(e->geom->rect(), c.x, c.y, c.w, c.h, c.style);
  }
}

TEST(ElementBox, SizesPaddingsAndTheContentBox) {
  auto p = makeParent(400, 300);
  // "auto" in either dimension makes both automatic: 40 x 40 until the content reports.
  auto a = child(p, "width:auto;height:100px;padding:5px");
  EXPECT_TRUE(a->geom->autoSize());
  expectRect(a->geom->bounds(), 0, 0, 40, 40, "auto");
  expectRect(a->geom->contentRect(), 5, 5, 40, 40, "auto content box");
  EXPECT_TRUE(std::isnan(a->geom->percentW()));
  // No size at all: an empty content box, the outer box is the paddings only.
  auto n = child(p, "padding-left:3px;padding-top:4px");
  EXPECT_FALSE(n->geom->autoSize());
  expectRect(n->geom->rect(), 0, 0, 3, 4, "no size");
  // "padding" with two lengths is not a single length: only the sides count.
  auto two = child(p, "padding:10px 20px;padding-right:6px;width:10px;height:10px");
  expectRect(two->geom->rect(), 0, 0, 16, 10, "two-length padding");
  EXPECT_EQ(two->geom->paddingLeft(), 0);
  // Percent paddings: left and right of the parent's width, top and bottom of its height.
  auto pp = child(p, "padding-left:10%;padding-top:10%;width:10px;height:10px");
  expectRect(pp->geom->contentRect(), 40, 30, 10, 10, "percent paddings");
  // Scrolling and same ratio.
  auto s = child(p, "overflow:auto;-zeto-same-ratio:y;width:10px;height:10px");
  EXPECT_TRUE(s->geom->bScroll());
  EXPECT_FALSE(s->geom->isSameRatio());
  auto r = child(p, "-zeto-same-ratio:y;width:10px;height:10px");
  EXPECT_TRUE(r->geom->isSameRatio());
  auto ar = child(p, "-zeto-same-ratio:y;overflow:auto;width:auto");
  EXPECT_FALSE(ar->geom->isSameRatio());
  EXPECT_FALSE(ar->geom->bScroll());
}

TEST(ElementBox, BorderWidthsCountInTheBox) {
  struct Case {
    std::string name, style;
    bool cell, borders;
    rt::Rectangle outer, content;
    double radius;
  } cases[] = {
      {"all sides", "border:3px solid #000000;padding:2px;width:100px;height:50px", false, true,
       {0, 0, 110, 60}, {5, 5, 100, 50}, 0},
      {"table cell sides", "border-left:1px solid #000000;border-top:4px solid #000000;width:100px;height:50px",
       true, true, {0, 0, 101, 54}, {1, 4, 100, 50}, 0},
      {"no border read", "border:3px solid #000000;width:100px;height:50px", false, false,
       {0, 0, 100, 50}, {0, 0, 100, 50}, 0},
      // The radius is held to half the outer box's smaller side.
      {"radius 30 on 40 x 40", "border-radius:30px;width:40px;height:40px", false, true, {0, 0, 40, 40}, {0, 0, 40, 40}, 20},
      {"radius 10 kept", "border-radius:10px;width:40px;height:40px", false, true, {0, 0, 40, 40}, {0, 0, 40, 40}, 10},
      // A right-anchored box keeps its distance whatever its border.
      {"right anchored", "-zeto-position-base:right-top;-zeto-horizontal-position:10px;border:5px solid #000000;"
       "width:100px;height:50px", false, true, {280, 0, 110, 60}, {5, 5, 100, 50}, 0},
  };
  for (const auto& c : cases) {
    auto p = makeParent(400, 300);
    auto e = rt::make<GeomElement>();
    e->cell = c.cell;
    e->borders = c.borders;
    p->addChildElement(e);
    e->load(c.style);
    expectRect(e->geom->rect(), c.outer.x, c.outer.y, c.outer.width, c.outer.height, c.name);
    expectRect(e->geom->contentRect(), c.content.x, c.content.y, c.content.width, c.content.height, c.name + " content");
    EXPECT_EQ(e->geom->conerRadius(), c.radius) << c.name;
    ASSERT_TRUE(e->geom->brdL() && e->geom->brdR() && e->geom->brdT() && e->geom->brdB()) << c.name;
  }
}

// The box counts the borders it has now: after a reload with other borders, after a border
// changed in place is announced, and after the left border is copied to the other sides.
TEST(ElementBox, TheBoxCountsTheBordersItHasNow) {
  auto p = makeParent(400, 300);
  auto e = rt::make<GeomElement>();
  e->cell = true;
  p->addChildElement(e);
  e->load("border-left:1px solid #000000;border-top:4px solid #000000;width:100px;height:50px");
  expectRect(e->geom->rect(), 0, 0, 101, 54, "cell sides");
  e->load("border-right:2px solid #000000;border-bottom:3px solid #000000;width:100px;height:50px");
  expectRect(e->geom->rect(), 0, 0, 102, 53, "reloaded with other sides");
  expectRect(e->geom->contentRect(), 0, 0, 100, 50, "reloaded with other sides: content");

  e->cell = false;
  e->load("border:3px solid #000000;width:100px;height:50px");
  expectRect(e->geom->rect(), 0, 0, 106, 56, "all sides");
  vela::VLBorder wide(e.get(), vela::VLBorder::TYPE_ALL);
  wide.copy(e->geom->brdL().get());
  wide.setWidth(6);
  e->geom->unshareBorders();  // the four sides share one border until then
  e->geom->brdL()->copy(&wide);
  e->geom->bordersChanged();
  expectRect(e->geom->contentRect(), 6, 3, 100, 50, "left border widened");
  expectRect(e->geom->rect(), 0, 0, 109, 56, "left border widened");
  e->geom->copyBorder();
  expectRect(e->geom->contentRect(), 6, 6, 100, 50, "copied to every side");
  expectRect(e->geom->rect(), 0, 0, 112, 62, "copied to every side");
}

TEST(ElementBox, PercentSizesAreWholeAfterTheFirstResize) {
  auto p = makeParent(400, 300);
  auto e = child(p, "width:33.3%;height:50%");
  EXPECT_NEAR(e->geom->bounds().width, 133.2, 1e-9);
  EXPECT_EQ(e->geom->bounds().height, 150);
  p->geom->chgContentRect(500, 200);
  e->geom->changedParentSize();
  EXPECT_NEAR(e->geom->bounds().width, 165, 1e-9);  // 33% of 500
  EXPECT_EQ(e->geom->bounds().height, 100);
}

TEST(ElementBox, AuthoredTransform) {
  constexpr double k10 = 10 * 3.14159265358979323846 / 180;
  struct Case {
    std::string transform;
    int rotate;
    double sx, sy, kx, ky;
  } cases[] = {
      {"rotate(-30deg)", 330, 1, 1, 0, 0},
      {"rotate(12.7deg)", 12, 1, 1, 0, 0},
      {"rotate(400deg)", 40, 1, 1, 0, 0},
      {"rotate(abc)", 0, 1, 1, 0, 0},
      {"scale(2)", 0, 1, 1, 0, 0},
      {"scale(2, x)", 0, 1, 1, 0, 0},
      {"scale(2, 3)", 0, 2, 3, 0, 0},
      {"scale(2) rotate(45deg)", 45, 1, 1, 0, 0},
      {"skew(10deg, 0deg)", 0, 1, 1, 10, 0},
      {"skew(10.9deg, x)", 0, 1, 1, 0, 0},
      {"rotate(10deg) rotate(20deg) translate(5px,5px) skewX(30deg)", 20, 1, 1, 0, 0},
  };
  for (const auto& c : cases) {
    auto p = makeParent(400, 300);
    auto e = child(p, "width:100px;height:50px;transform:" + c.transform);
    EXPECT_EQ(e->geom->rotate(), c.rotate) << c.transform;
    EXPECT_EQ(e->geom->scale(), rt::Point(c.sx, c.sy)) << c.transform;
    EXPECT_EQ(e->geom->skew(), rt::Point(c.kx, c.ky)) << c.transform;
  }
  // The skew angle in radians is the shear factor (not its tangent).
  auto p = makeParent(400, 300);
  auto sk = child(p, "width:100px;height:50px;transform:skew(10deg,0deg)");
  EXPECT_NEAR(sk->geom->getMatrix().c, k10, 1e-12);
  EXPECT_NEAR(sk->geom->getMatrix().transformPoint({0, 1}).x, 0.1745, 1e-4);
  // The written order does not matter: scale, then skew, then rotation, then the box corner.
  auto ab = child(p, "-zeto-horizontal-position:7px;width:100px;height:50px;transform:scale(2,3) rotate(45deg)");
  auto ba = child(p, "-zeto-horizontal-position:7px;width:100px;height:50px;transform:rotate(45deg) scale(2,3)");
  EXPECT_EQ(ab->geom->getMatrix(), ba->geom->getMatrix());
  rt::Point q = ab->geom->getMatrix().transformPoint({1, 0});  // (2, 0) turned 45 degrees, plus (7, 0)
  EXPECT_NEAR(q.x, 7 + std::sqrt(2.0), 1e-9);
  EXPECT_NEAR(q.y, std::sqrt(2.0), 1e-9);
}

TEST(ElementBox, ContentSizeChangesKeepTheAnchorPoint) {
  struct Case {
    std::string base;
    double x0, y0, x1, y1;  // left-top before and after growing 100 x 50 -> 150 x 80
  } cases[] = {
      {"left-top", 0, 0, 0, 0},
      {"right-bottom", 300, 250, 250, 220},
      {"center-middle", 150, 125, 125, 110},
  };
  for (const auto& c : cases) {
    auto p = makeParent(400, 300);
    auto e = child(p, "-zeto-position-base:" + c.base + ";width:100px;height:50px");
    expectRect(e->geom->rect(), c.x0, c.y0, 100, 50, c.base);
    int before = e->sizeChanges;
    e->geom->chgContentRect(150, 80);
    expectRect(e->geom->rect(), c.x1, c.y1, 150, 80, c.base + " grown");
    EXPECT_EQ(e->sizeChanges, before + 1) << c.base;
    e->geom->chgContentRect(150, 80);  // unchanged: no notice
    EXPECT_EQ(e->sizeChanges, before + 1) << c.base;
  }
  // Negative sizes become 0; an outer size below the paddings gives an empty content box.
  auto p = makeParent(400, 300);
  auto e = child(p, "padding:10px;width:100px;height:50px");
  e->geom->chgContentRect(-5, -5);
  expectRect(e->geom->bounds(), 0, 0, 0, 0, "negative");
  e->geom->chgRect(15, 60);
  expectRect(e->geom->bounds(), 0, 0, 0, 40, "outer below paddings");
  EXPECT_EQ(e->geom->cntH_org(), 40);
}

TEST(ElementBox, PaddingChangesKeepTheContentSize) {
  auto p = makeParent(400, 300);
  auto e = child(p, "padding:10px;width:100px;height:50px");
  e->geom->chgPadding(1, 2, 3, 4);
  expectRect(e->geom->rect(), 0, 0, 103, 57, "new paddings");
  expectRect(e->geom->contentRect(), 1, 3, 100, 50, "content box");
  // An empty content box keeps the old paddings.
  auto z = child(p, "padding:10px;width:0px;height:50px");
  z->geom->chgPadding(1, 2, 3, 4);
  EXPECT_EQ(z->geom->paddingLeft(), 10);
}

TEST(ElementBox, ParentResizeReanchorsButKeepsLeftTopPositions) {
  auto p = makeParent(400, 300);
  auto r = child(p, "-zeto-position-base:right-bottom;-zeto-horizontal-position:10px;-zeto-vertical-position:20px;"
                    "padding:4px;width:100px;height:50px");
  auto l = child(p, "-zeto-horizontal-position:10px;-zeto-vertical-position:20px;width:100px;height:50px");
  l->geom->chgLeftTop(33, 44);  // moved by someone: left-top anchored boxes keep such moves
  p->geom->chgContentRect(600, 500);
  r->geom->changedParentSize();
  l->geom->changedParentSize();
  // Its authored distance from the right and bottom content edges, whatever its paddings.
  EXPECT_EQ(r->geom->rect().right(), 600 - 10);
  EXPECT_EQ(r->geom->rect().bottom(), 500 - 20);
  EXPECT_EQ(l->geom->rect().x, 33);
  EXPECT_EQ(l->geom->rect().y, 44);
  // Offsets and percents are not resolved again: a percent offset keeps its pixels.
  auto q = child(p, "-zeto-position-base:center-top;-zeto-horizontal-position:10%;width:100px;height:50px");
  double off = q->geom->rect().x - (600 - 100) / 2.0;
  p->geom->chgContentRect(800, 500);
  q->geom->changedParentSize();
  EXPECT_EQ(q->geom->rect().x - (800 - 100) / 2.0, off);
  // Without a parent nothing happens.
  auto lone = rt::make<GeomElement>();
  lone->load("-zeto-position-base:right-top;width:10px;height:10px");
  lone->geom->changedParentSize();
  EXPECT_EQ(lone->geom->rect().x, -10);
}

TEST(ElementBox, RefitWrapsAutoSizeGroupsAroundTheirChildren) {
  struct Case {
    std::string name;
    std::vector<std::string> kids;
    double groupX, groupW, firstKidX;  // after the refit; width as reported
  } cases[] = {
      // Left-anchored children from x = 20: the group moves 20 right, they move 20 left.
      {"from 20", {"-zeto-horizontal-position:20px;width:50px;height:10px",
                   "-zeto-horizontal-position:60px;width:40px;height:10px"}, 120, 80, 0},
      // Children wholly at negative x: the width is their own extent.
      {"negative", {"-zeto-horizontal-position:-50px;width:30px;height:10px",
                    "-zeto-horizontal-position:-40px;width:10px;height:10px"}, 50, 30, 0},
      // Only percent widths right of the left edge: width 0, reported as 40.
      {"percent", {"-zeto-horizontal-position:20px;width:50%;height:10px"}, 100, 40, 20},
      // Only right and center anchored: the widest fixed-width child's outer width.
      {"right only", {"-zeto-position-base:right-top;width:30px;height:10px;padding-left:5px",
                      "-zeto-position-base:center-top;width:20px;height:10px"}, 100, 35, 0},
  };
  for (const auto& c : cases) {
    auto g = rt::make<GeomElement>();
    g->container = true;
    g->load("-zeto-horizontal-position:100px;width:auto");
    std::vector<std::shared_ptr<GeomElement>> kids;
    for (const auto& k : c.kids) kids.push_back(child(g, k));
    rt::Point before = kids[0]->localToGlobal({0, 0});
    g->geom->recalcContainerAutoSize();
    EXPECT_EQ(g->geom->rect().x, c.groupX) << c.name;
    EXPECT_EQ(g->geom->bounds().width, c.groupW) << c.name;
    EXPECT_EQ(kids[0]->geom->rect().x, c.firstKidX) << c.name;
    if (c.kids[0].find("right") == std::string::npos) {  // left-anchored children stay on screen
      EXPECT_EQ(kids[0]->localToGlobal({0, 0}).x, before.x) << c.name;
    }
    EXPECT_GE(g->resizes, 1) << c.name;
  }
}

TEST(ElementBox, RefitClimbsThroughAutoSizeParentsAndStopsBelowThePage) {
  auto page = rt::make<GeomElement>();
  page->container = page->page = true;
  page->load("width:auto");
  auto outer = child(page, "width:auto");
  outer->container = true;
  auto inner = child(outer, "width:auto");
  inner->container = true;
  auto leaf = child(inner, "-zeto-horizontal-position:10px;-zeto-vertical-position:5px;width:200px;height:70px");
  int pageResizes = page->resizes;
  inner->geom->recalcContainerAutoSize();
  EXPECT_EQ(inner->geom->bounds().width, 200);
  EXPECT_EQ(inner->geom->bounds().height, 70);
  EXPECT_EQ(outer->geom->bounds().width, 200);  // refitted in turn
  EXPECT_EQ(outer->geom->rect().x, 10);
  EXPECT_EQ(page->resizes, pageResizes);  // the page is never refitted
  EXPECT_EQ(page->geom->bounds().width, 40);
  // A fixed-size group does not refit.
  auto fixed = makeParent(300, 300);
  auto k = child(fixed, "-zeto-horizontal-position:10px;width:20px;height:20px");
  fixed->geom->recalcContainerAutoSize();
  EXPECT_EQ(fixed->geom->bounds().width, 300);
  EXPECT_EQ(k->geom->rect().x, 10);
}

TEST(ElementBox, ReferencePointsFollowTheDisplayMatrix) {
  auto p = makeParent(400, 300);
  auto e = child(p, "-zeto-horizontal-position:10px;-zeto-vertical-position:20px;width:100px;height:50px");
  using RB = vela::ResizeBox;
  struct Case {
    unsigned idx;
    double x, y;
  } cases[] = {
      {RB::IDX_LEFT_TOP, 10, 20},    {RB::IDX_CENTER_TOP, 60, 20},  {RB::IDX_RIGHT_TOP, 110, 20},
      {RB::IDX_LEFT_MIDDLE, 10, 45}, {RB::IDX_RIGHT_MIDDLE, 110, 45}, {RB::IDX_LEFT_BOTTOM, 10, 70},
      {RB::IDX_CENTER_BOTTOM, 60, 70}, {RB::IDX_RIGHT_BOTTOM, 110, 70}, {RB::IDX_MOVE, 60, 45},
      {RB::IDX_ROTATE, 10, 20},      {RB::IDX_CPOINT, 10, 20},      {RB::IDX_RADIUS, 10, 20}, {99, 10, 20},
  };
  for (auto c : cases) {
    rt::Point q = e->geom->getReferPoint(c.idx);
    EXPECT_NEAR(q.x, c.x, 1e-9) << c.idx;
    EXPECT_NEAR(q.y, c.y, 1e-9) << c.idx;
  }
  // Turned a quarter about its corner: the right-top corner lies below the left-top one.
  auto t = child(p, "-zeto-horizontal-position:10px;-zeto-vertical-position:20px;width:100px;height:50px;"
                    "transform:rotate(90deg)");
  rt::Point rtp = t->geom->getReferPoint(RB::IDX_RIGHT_TOP);
  EXPECT_NEAR(rtp.x, 10, 1e-9);
  EXPECT_NEAR(rtp.y, 120, 1e-9);
  EXPECT_TRUE(t->geom->isIn({5, 60}));
  EXPECT_FALSE(t->geom->isIn({15, 60}));
  EXPECT_TRUE(e->geom->isIn({10, 20}));    // left and top edges are inside
  EXPECT_FALSE(e->geom->isIn({110, 40}));  // the right edge is not
  // A fixed box gives (0, 0) for every index.
  auto host = rt::make<GeomElement>();
  vela::VLBodyGeom body(host.get(), [] { return rt::Rectangle(0, 0, 1024, 768); });
  body.load(nullptr);
  for (auto c : cases) EXPECT_EQ(body.getReferPoint(c.idx), rt::Point(0, 0)) << c.idx;
  expectRect(body.rect(), 0, 0, 1024, 768, "body");
  expectRect(body.contentRect(), 0, 0, 1024, 768, "body content");
  EXPECT_EQ(body.getMatrix(), rt::Matrix());
}

TEST(ElementBox, OffsetsComputedBackAndPercentsSetFromTheBox) {
  auto p = makeParent(400, 300);
  auto e = child(p, "-zeto-position-base:right-middle;-zeto-horizontal-position:10.4px;-zeto-vertical-position:6px;"
                    "width:100px;height:50px");
  EXPECT_EQ(e->geom->getDisplayPos(), rt::Point(10, 6));
  e->geom->setDisplayPos(30, -10);
  EXPECT_EQ(e->geom->rect().x, 400 - 130);
  EXPECT_EQ(e->geom->rect().y, 115);
  e->geom->chgPercent(true, false);
  EXPECT_EQ(e->geom->percentW(), 25);
  EXPECT_TRUE(std::isnan(e->geom->percentH()));
  EXPECT_EQ(e->geom->posBase(), "right-middle");
  e->geom->setRotate(-90);
  EXPECT_EQ(e->geom->rotate(), 270);
  EXPECT_EQ(e->geom->currentRotate(), 270);
}

}  // namespace
