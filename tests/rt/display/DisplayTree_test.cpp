#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rt/display/Shape.h"
#include "rt/display/Stage.h"
#include "tests/support/TestSupport.h"

using namespace rt;

namespace {

SpritePtr box(double w, double h, double x = 0, double y = 0) {
  auto s = make<Sprite>();
  s->graphics().beginFill(0xFF0000);
  s->graphics().drawRect(0, 0, w, h);
  s->graphics().endFill();
  s->setPosition(x, y);
  return s;
}

void expectRect(const Rectangle& r, double x, double y, double w, double h, double tol = 1e-6) {
  EXPECT_NEAR(r.x, x, tol);
  EXPECT_NEAR(r.y, y, tol);
  EXPECT_NEAR(r.width, w, tol);
  EXPECT_NEAR(r.height, h, tol);
}

class DisplayTreeTest : public parlo::test::RuntimeTest {};

}  // namespace

TEST_F(DisplayTreeTest, MatrixRoundTripsThroughFields) {
  struct Case { double x, y, sx, sy, rot; } cases[] = {
      {0, 0, 1, 1, 0}, {10, -5, 2, 3, 30}, {1, 2, 0.5, 0.25, -120}, {3, 4, -1, 1, 90}, {7, 8, 1, 1, 180}};
  for (auto c : cases) {
    auto s = make<Sprite>();
    s->setPosition(c.x, c.y);
    s->setScaleX(c.sx);
    s->setScaleY(c.sy);
    s->setRotation(c.rot);
    Matrix m = s->matrix();
    auto t = make<Sprite>();
    t->setMatrix(m);
    Matrix m2 = t->matrix();
    EXPECT_NEAR(m.a, m2.a, 1e-9);
    EXPECT_NEAR(m.b, m2.b, 1e-9);
    EXPECT_NEAR(m.c, m2.c, 1e-9);
    EXPECT_NEAR(m.d, m2.d, 1e-9);
    EXPECT_NEAR(m.tx, m2.tx, 1e-9);
    EXPECT_NEAR(m.ty, m2.ty, 1e-9);
  }
  auto s = make<Sprite>();
  s->setRotation(270);
  EXPECT_DOUBLE_EQ(s->rotation(), -90);
}

TEST_F(DisplayTreeTest, BoundsUnderRotationScaleAndNesting) {
  auto& stage = rt().stage();
  auto outer = make<Sprite>();
  outer->setPosition(100, 50);
  outer->setScaleX(2);
  stage.addChild(outer);
  auto inner = box(10, 20, 5, 5);
  outer->addChild(inner);

  expectRect(inner->getBounds(inner.get()), 0, 0, 10, 20);
  expectRect(inner->getBounds(outer.get()), 5, 5, 10, 20);
  expectRect(inner->getBounds(&stage), 110, 55, 20, 20);
  expectRect(outer->getBounds(&stage), 110, 55, 20, 20);
  EXPECT_NEAR(outer->width(), 20, 1e-9);

  inner->setRotation(90);  // (x, y) -> (-y, x): 20 wide leftwards, 10 high
  expectRect(inner->getBounds(outer.get()), -15, 5, 20, 10);
  expectRect(outer->getBounds(&stage), 70, 55, 40, 10);

  // Stage space to another object's space.
  expectRect(stage.getBounds(inner.get()), inner->getBounds(inner.get()).x, 0, 10, 20, 1e-6);

  // Strokes count in getBounds, not in getRect.
  auto line = make<Shape>();
  line->graphics().lineStyle(4, 0);
  line->graphics().drawRect(0, 0, 10, 10);
  expectRect(line->getRect(line.get()), 0, 0, 10, 10);
  expectRect(line->getBounds(line.get()), -2, -2, 14, 14);
}

TEST_F(DisplayTreeTest, LocalGlobalAndHitTests) {
  auto& stage = rt().stage();
  auto parent = make<Sprite>();
  parent->setPosition(200, 100);
  parent->setRotation(45);
  parent->setScaleY(2);
  stage.addChild(parent);
  auto circle = make<Shape>();
  circle->graphics().beginFill(0x00FF00, 0);  // invisible fills still take hits
  circle->graphics().drawCircle(0, 0, 10);
  circle->setX(30);
  parent->addChild(circle);

  Point g = circle->localToGlobal({0, 0});
  EXPECT_NEAR(g.x, 200 + 30 * std::cos(M_PI / 4), 1e-9);
  EXPECT_NEAR(g.y, 100 + 30 * std::sin(M_PI / 4), 1e-9);
  Point back = circle->globalToLocal(g);
  EXPECT_NEAR(back.x, 0, 1e-9);
  EXPECT_NEAR(back.y, 0, 1e-9);

  struct Case { Point local; bool shape; bool bounds; } cases[] = {
      {{0, 0}, true, true}, {{9, 0}, true, true}, {{8, 8}, false, true}, {{0, 11}, false, false}};
  for (auto& c : cases) {
    Point p = circle->localToGlobal(c.local);
    EXPECT_EQ(circle->hitTestPoint(p.x, p.y, true), c.shape) << c.local.x << "," << c.local.y;
    // bounds in stage space are wider than the rotated circle's box, so only check inclusion
    if (c.bounds) {
      EXPECT_TRUE(circle->hitTestPoint(p.x, p.y, false));
    }
  }
  EXPECT_TRUE(parent->hitTestPoint(g.x, g.y, true));

  auto other = box(5, 5, g.x - 2, g.y - 2);
  stage.addChild(other);
  EXPECT_TRUE(circle->hitTestObject(*other));
  other->setPosition(0, 0);
  EXPECT_FALSE(circle->hitTestObject(*other));
}

TEST_F(DisplayTreeTest, ScrollRectAndMaskLimitBoundsAndHits) {
  auto& stage = rt().stage();
  auto s = box(100, 100, 10, 10);
  stage.addChild(s);
  Rectangle sr(20, 20, 30, 30);
  s->setScrollRect(&sr);
  expectRect(s->getBounds(&stage), 10, 10, 30, 30);
  EXPECT_TRUE(s->hitTestPoint(15, 15, true));
  EXPECT_FALSE(s->hitTestPoint(45, 45, true));
  // Scrolled content: local (20, 20) shows at the object's origin.
  Point g = s->localToGlobal({20, 20});
  EXPECT_NEAR(g.x, 10, 1e-9);
  s->setScrollRect(nullptr);

  auto m = box(10, 10, 50, 50);
  stage.addChild(m);
  s->setMask(m);
  EXPECT_TRUE(m->isMask());
  expectRect(s->getBounds(&stage), 50, 50, 10, 10);
  EXPECT_TRUE(s->hitTestPoint(55, 55, true));
  EXPECT_FALSE(s->hitTestPoint(20, 20, true));
  s->setMask(nullptr);
  EXPECT_FALSE(m->isMask());
}

TEST_F(DisplayTreeTest, ChildOperations) {
  auto c = make<Sprite>();
  auto a = box(1, 1), b = box(1, 1), d = box(1, 1);
  a->setName("a");
  b->setName("b");
  d->setName("d");
  c->addChild(a);
  c->addChild(b);
  c->addChildAt(d, 0);
  auto names = [&] {
    std::string s;
    for (auto& k : c->children()) s += k->name();
    return s;
  };
  EXPECT_EQ(names(), "dab");
  c->swapChildren(a.get(), d.get());
  EXPECT_EQ(names(), "adb");
  c->setChildIndex(b.get(), 0);
  EXPECT_EQ(names(), "bad");
  c->addChild(b);  // re-adding moves it to the top
  EXPECT_EQ(names(), "adb");
  EXPECT_EQ(c->getChildByName("d"), d);
  EXPECT_EQ(c->getChildIndex(b.get()), 2);
  EXPECT_EQ(c->removeChildAt(0), a);
  EXPECT_EQ(a->parent(), nullptr);
  EXPECT_EQ(names(), "db");
  EXPECT_EQ(c->addChild(c), nullptr);  // not into itself
  auto inner = make<Sprite>();
  c->addChild(inner);
  EXPECT_EQ(inner->addChild(c), nullptr);  // not into a descendant
  auto deeper = make<Sprite>();
  inner->addChild(deeper);
  EXPECT_EQ(deeper->addChild(c), nullptr);  // nor into one further down
  EXPECT_EQ(deeper->addChild(inner), nullptr);
  EXPECT_EQ(deeper->parent(), inner.get());
  EXPECT_TRUE(c->contains(inner.get()));
  EXPECT_TRUE(c->contains(c.get()));
  EXPECT_EQ(c->getChildAt(7), nullptr);

  auto other = make<Sprite>();
  other->addChild(d);  // moves from c to other
  EXPECT_EQ(d->parent(), other.get());
  EXPECT_EQ(c->getChildIndex(d.get()), -1);
  c->removeChildren();
  EXPECT_EQ(c->numChildren(), 0);
}

TEST_F(DisplayTreeTest, StageNoticesReachTheWholeSubtree) {
  auto& stage = rt().stage();
  EXPECT_EQ(stage.stage(), &stage);
  auto top = make<Sprite>(), mid = make<Sprite>();
  auto leaf = make<Shape>();
  top->setName("top");
  mid->setName("mid");
  leaf->setName("leaf");
  top->addChild(mid);
  mid->addChild(leaf);
  std::vector<std::string> log;
  for (DisplayObject* o : std::initializer_list<DisplayObject*>{top.get(), mid.get(), leaf.get()}) {
    for (const char* t : {Event::ADDED_TO_STAGE, Event::REMOVED_FROM_STAGE, Event::ADDED, Event::REMOVED})
      o->addEventListener(t, [&log, o](Event& e) {
        if (e.target() == o) log.push_back(e.type() + ":" + o->name() + (o->stage() ? "+" : "-"));
      }).release();
  }
  stage.addChild(top);
  EXPECT_EQ(leaf->stage(), &stage);
  EXPECT_EQ(leaf->root(), top.get());
  std::vector<std::string> added = {"added:top+", "addedToStage:top+", "addedToStage:mid+", "addedToStage:leaf+"};
  EXPECT_EQ(log, added);
  log.clear();
  stage.removeChild(top.get());
  // Removal notices arrive while the objects are still on the stage.
  std::vector<std::string> removed = {"removed:top+", "removedFromStage:top+", "removedFromStage:mid+",
                                      "removedFromStage:leaf+"};
  EXPECT_EQ(log, removed);
  EXPECT_EQ(leaf->stage(), nullptr);
}

TEST_F(DisplayTreeTest, ChangesInvalidateTheRuntime) {
  bool presented = false;
  rt().setPresenter([&] { presented = true; });
  auto s = box(1, 1);
  rt().stage().addChild(s);
  rt().stepFrame();
  EXPECT_TRUE(presented);
  presented = false;
  rt().stepFrame();
  EXPECT_FALSE(presented);
  s->setX(5);
  EXPECT_TRUE(rt().renderNeeded());
  rt().stepFrame();
  EXPECT_TRUE(presented);
}

TEST_F(DisplayTreeTest, GraphicsRecordsAndCopies) {
  Graphics g;
  g.lineStyle(2, 0x112233, 0.5, false, LineScaleMode::None, CapsStyle::Square, JointStyle::Miter, 4);
  g.beginGradientFill(GradientType::Radial, {0xFF0000, 0x0000FF}, {1, 0.5}, {0, 255}, Matrix(), SpreadMethod::Reflect, 0.5);
  g.moveTo(0, 0);
  g.curveTo(10, 0, 10, 10);
  g.cubicCurveTo(5, 15, 0, 15, 0, 10);
  g.endFill();
  ASSERT_EQ(g.commands().size(), 6u);
  const auto line = std::get<draw::LineStyle>(g.commands()[0]);
  EXPECT_EQ(line.caps, CapsStyle::Square);
  EXPECT_EQ(line.joints, JointStyle::Miter);
  EXPECT_EQ(line.scaleMode, LineScaleMode::None);
  const auto fill = std::get<draw::BeginGradientFill>(g.commands()[1]);
  ASSERT_TRUE(fill.gradient);
  EXPECT_EQ(fill.gradient->spread, SpreadMethod::Reflect);
  EXPECT_DOUBLE_EQ(fill.gradient->focalPointRatio, 0.5);
  EXPECT_TRUE(std::holds_alternative<draw::MoveTo>(g.commands()[2]));

  Graphics h;
  h.copyFrom(g);
  EXPECT_EQ(h.commands().size(), 6u);
  Rectangle b1 = g.bounds(false), b2 = h.bounds(false);
  EXPECT_EQ(b1, b2);
  EXPECT_NEAR(b1.right(), 10, 0.5);
  EXPECT_NEAR(b1.bottom(), 13.75, 0.1);  // the cubic's extreme, not its control points
  EXPECT_TRUE(h.hitTest({5, 8}));
  h.clear();
  EXPECT_TRUE(h.empty());
  EXPECT_FALSE(h.hitTest({5, 8}));

  // A stroke takes hits along the line without a fill.
  Graphics l;
  l.lineStyle(6, 0);
  l.moveTo(0, 0);
  l.lineTo(100, 0);
  EXPECT_TRUE(l.hitTest({50, 2}));
  EXPECT_FALSE(l.hitTest({50, 5}));
}

// A skewed matrix is kept whole; moves, scale and rotation changes keep the skew.
TEST_F(DisplayTreeTest, SkewedMatrixIsKept) {
  auto s = make<Shape>();
  s->graphics().beginFill(0);
  s->graphics().drawRect(0, 0, 10, 10);
  rt().stage().addChild(s);
  auto near = [](const Matrix& a, const Matrix& b) {
    return std::abs(a.a - b.a) < 1e-9 && std::abs(a.b - b.b) < 1e-9 && std::abs(a.c - b.c) < 1e-9 &&
           std::abs(a.d - b.d) < 1e-9 && std::abs(a.tx - b.tx) < 1e-9 && std::abs(a.ty - b.ty) < 1e-9;
  };
  Matrix skewed(1, 0, 0.5, 1, 20, 30);  // x leans by half of y
  s->setMatrix(skewed);
  EXPECT_TRUE(near(s->matrix(), skewed));
  EXPECT_NEAR(s->skew(), -std::atan(0.5) * 180 / M_PI, 1e-9);
  Point p = s->localToGlobal({0, 10});
  EXPECT_NEAR(p.x, 25, 1e-9);
  EXPECT_NEAR(p.y, 40, 1e-9);
  EXPECT_TRUE(s->hitTestPoint(34, 39, true));   // inside the sheared square
  EXPECT_FALSE(s->hitTestPoint(21, 39, true));  // left of it at the bottom
  s->setX(40);
  EXPECT_TRUE(near(s->matrix(), Matrix(1, 0, 0.5, 1, 40, 30)));
  s->setScaleY(s->scaleY() * 2);
  EXPECT_NEAR(s->matrix().c, 1, 1e-9);
  EXPECT_NEAR(s->matrix().d, 2, 1e-9);
  s->setRotation(90);  // both axes turn a quarter: the shear turns with them
  Matrix r = s->matrix();
  EXPECT_NEAR(r.a, 0, 1e-9);
  EXPECT_NEAR(r.b, 1, 1e-9);
  EXPECT_NEAR(r.c, -2, 1e-9);
  EXPECT_NEAR(r.d, 1, 1e-9);
  s->setMatrix(Matrix(2, 0, 0, -3, 0, 0));  // a flip is no skew
  EXPECT_EQ(s->skew(), 0);
  EXPECT_DOUBLE_EQ(s->scaleY(), -3);
}

// Transforms are kept between queries: every change up the chain, or of the chain itself,
// must show in the next query exactly as in a tree that was never asked before.
TEST_F(DisplayTreeTest, KeptTransformsFollowChangesUpTheChain) {
  struct Tree {
    SpritePtr a, b, c, other;
  };
  auto build = [&](Stage& stage) {
    Tree t{make<Sprite>(), make<Sprite>(), box(40, 30, 5, 6), make<Sprite>()};
    t.a->setPosition(100, 50);
    t.b->setPosition(20, 10);
    t.b->setRotation(30);
    t.other->setPosition(300, 200);
    t.other->setScaleX(2);
    stage.addChild(t.a);
    stage.addChild(t.other);
    t.a->addChild(t.b);
    t.b->addChild(t.c);
    t.c->setRotationY(40);
    return t;
  };
  using Change = void (*)(Tree&);
  struct Case { const char* name; Change change; } cases[] = {
      {"parent moved", [](Tree& t) { t.b->setX(-15); }},
      {"grandparent scaled", [](Tree& t) { t.a->setScaleY(1.5); }},
      {"grandparent turned", [](Tree& t) { t.a->setRotation(-20); }},
      {"grandparent matrix", [](Tree& t) { t.a->setMatrix(Matrix(1, 0.3, -0.2, 1.2, 7, 9)); }},
      {"grandparent scrolled", [](Tree& t) { Rectangle r(10, 5, 200, 200); t.a->setScrollRect(&r); }},
      {"parent in depth", [](Tree& t) { t.b->setZ(80); }},
      {"perspective above", [](Tree& t) { PerspectiveProjection p; p.fieldOfView = 80; t.a->setPerspective(p); }},
      {"own turn", [](Tree& t) { t.c->setRotationY(-25); }},
      {"reparented", [](Tree& t) { t.other->addChild(t.c); }},
      {"parent reparented", [](Tree& t) { t.other->addChild(t.b); }},
  };
  for (const auto& k : cases) {
    Tree fresh = build(rt().stage());
    k.change(fresh);
    const Point want = fresh.c->localToGlobal({3, 4});
    const Matrix wantMatrix = fresh.c->concatenatedMatrix();
    rt().stage().removeChildren();

    Tree kept = build(rt().stage());
    (void)kept.c->localToGlobal({3, 4});
    (void)kept.c->concatenatedMatrix();
    (void)kept.b->localToGlobal({0, 0});
    k.change(kept);
    const Point got = kept.c->localToGlobal({3, 4});
    EXPECT_NEAR(got.x, want.x, 1e-9) << k.name;
    EXPECT_NEAR(got.y, want.y, 1e-9) << k.name;
    const Matrix m = kept.c->concatenatedMatrix();
    EXPECT_NEAR(m.tx, wantMatrix.tx, 1e-9) << k.name;
    EXPECT_NEAR(m.a, wantMatrix.a, 1e-9) << k.name;
    Point back = kept.c->globalToLocal(got);
    EXPECT_NEAR(back.x, 3, 1e-6) << k.name;
    rt().stage().removeChildren();
  }
}

// Changes are gathered until the versions are read (once a frame by the renderer): many
// changes to one object count once, every ancestor of a changed object reports the change,
// a move changes its ancestors' drawing and not its own content, and an object that goes
// before its changes are applied leaves nothing behind.
TEST_F(DisplayTreeTest, ChangesCountOnceUntilTheVersionsAreRead) {
  constexpr int kLevels = 2000;
  std::vector<SpritePtr> chain{make<Sprite>()};
  rt().stage().addChild(chain.front());
  for (int i = 1; i < kLevels; ++i) {
    chain.push_back(make<Sprite>());
    chain[i - 1]->addChild(chain[i]);
  }
  std::vector<std::uint64_t> content, tree;
  auto read = [&] {
    content.clear();
    tree.clear();
    for (auto& s : chain) {
      content.push_back(s->renderVersion());
      tree.push_back(s->treeVersion());
    }
  };
  read();
  const auto content0 = content, tree0 = tree;
  // Every level redrawn from the innermost out, ten commands each, as a nested resize does.
  for (int i = kLevels - 1; i >= 0; --i) {
    auto& g = chain[i]->graphics();
    g.clear();
    g.beginFill(0x3366CC);
    for (int k = 0; k < 8; ++k) g.drawRect(0, 0, 10 + k, 10);
    g.endFill();
  }
  read();
  for (int i = 0; i < kLevels; ++i) {
    ASSERT_EQ(content[i], content0[i] + 1) << "level " << i;
    ASSERT_GT(tree[i], tree0[i]) << "level " << i;
  }
  // Read again without a change: the same versions.
  auto content1 = content, tree1 = tree;
  read();
  EXPECT_EQ(content, content1);
  EXPECT_EQ(tree, tree1);
  // A move of the innermost: its ancestors draw anew, its own content and drawing stay.
  chain.back()->setX(3);
  read();
  EXPECT_EQ(content, content1);
  EXPECT_EQ(tree.back(), tree1.back());
  for (int i = 0; i + 1 < kLevels; ++i) ASSERT_GT(tree[i], tree1[i]) << "level " << i;
  // Objects changed and dropped before the next read.
  for (int k = 0; k < 100; ++k) {
    auto gone = make<Sprite>();
    chain[5]->addChild(gone);
    gone->graphics().drawRect(0, 0, 1, 1);
    chain[5]->removeChild(gone.get());
  }
  tree1 = tree;
  read();
  for (int i = 0; i <= 5; ++i) EXPECT_GT(tree[i], tree1[i]);
  EXPECT_EQ(tree[6], tree1[6]);
  // The frame draws what changed since the last read.
  chain[7]->graphics().drawRect(0, 0, 50, 50);
  rt().stepFrame();
  EXPECT_EQ(chain[7]->renderVersion(), content[7] + 1);
}

// Put where it already is, an object has not moved: no new frame is asked for and its parent's
// drawing stays; a real move afterwards still moves it and what it holds.
TEST_F(DisplayTreeTest, AnObjectPutWhereItIsHasNotMoved) {
  auto parent = make<Sprite>();
  auto child = make<Sprite>();
  auto inner = make<Sprite>();
  rt().stage().addChild(parent);
  parent->addChild(child);
  child->addChild(inner);
  child->setPosition(5, 7);
  struct Case {
    const char* name;
    std::function<void()> put;
  } cases[] = {
      {"setPosition", [&] { child->setPosition(5, 7); }},
      {"setX", [&] { child->setX(5); }},
      {"setY", [&] { child->setY(7); }},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(inner->localToGlobal({1, 1}), Point(6, 8)) << c.name;
    const std::uint64_t stamp = DisplayObject::changeStamp(), tree = parent->treeVersion();
    c.put();
    EXPECT_EQ(DisplayObject::changeStamp(), stamp) << c.name;
    EXPECT_EQ(parent->treeVersion(), tree) << c.name;
    EXPECT_EQ(inner->localToGlobal({1, 1}), Point(6, 8)) << c.name;
  }
  // A position that is not a number counts as 0: at 0 already, nothing moves.
  child->setPosition(0, 7);
  const std::uint64_t stamp = DisplayObject::changeStamp();
  child->setX(NAN);
  child->setPosition(INFINITY, 7);
  EXPECT_EQ(DisplayObject::changeStamp(), stamp);
  // Real moves, one axis and both.
  const std::uint64_t tree = parent->treeVersion();
  child->setX(20);
  EXPECT_GT(DisplayObject::changeStamp(), stamp);
  EXPECT_GT(parent->treeVersion(), tree);
  EXPECT_EQ(inner->localToGlobal({1, 1}), Point(21, 8));
  child->setPosition(-3, 40);
  EXPECT_EQ(inner->localToGlobal({1, 1}), Point(-2, 41));
}

// A listener that takes objects of the event's path out of the tree, or drops the last outside
// reference to its top, while the event bubbles: every listener of the path still runs on a
// live object, and what nothing holds any more is gone once the dispatch has ended.
TEST_F(DisplayTreeTest, ObjectsLeavingThePathMidDispatchLiveUntilItEnds) {
  struct Case {
    const char* name;
    std::function<void(SpritePtr& top, Sprite* quiet, Sprite* upper)> act;
  } cases[] = {
      {"a quiet ancestor taken out", [](SpritePtr& top, Sprite* quiet, Sprite*) { top->removeChild(quiet); }},
      {"the top's last reference dropped", [](SpritePtr& top, Sprite*, Sprite*) { top.reset(); }},
      {"the listening ancestor moved to a parent that goes",
       [](SpritePtr&, Sprite*, Sprite* upper) {
         auto other = make<Sprite>();
         other->addChild(upper->parent()->getChildAt(0));
       }},
      {"every level emptied", [](SpritePtr& top, Sprite* quiet, Sprite* upper) {
         upper->removeChildren();
         quiet->removeChildren();
         top->removeChildren();
         top.reset();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // top > quiet (no listeners) > upper (listens) > mid (no listeners) > leaf (the target)
    SpritePtr top = make<Sprite>();
    auto quiet = make<Sprite>(), upper = make<Sprite>(), mid = make<Sprite>(), leaf = make<Sprite>();
    top->addChild(quiet);
    quiet->addChild(upper);
    upper->addChild(mid);
    mid->addChild(leaf);
    std::weak_ptr<Sprite> gone[] = {top, quiet, upper, mid};
    Sprite* q = quiet.get();
    Sprite* u = upper.get();
    quiet.reset();
    upper.reset();
    mid.reset();
    std::vector<std::string> heard;
    Connections conns;
    conns += leaf->addEventListener("x", [&](Event&) {
      heard.push_back("leaf");
      c.act(top, q, u);
    });
    conns += u->addEventListener("x", [&](Event& e) {
      heard.push_back(e.currentTarget() == u ? "upper" : "?");
      u->setX(u->x() + 1);  // touches the object: a freed one shows under the sanitizers
    });
    conns += u->addEventListener("x", [&](Event&) { heard.push_back("upper capture"); }, true);
    Event e("x", true);
    leaf->dispatchEvent(e);
    EXPECT_EQ(heard, (std::vector<std::string>{"upper capture", "leaf", "upper"}));
    conns.clear();
    top.reset();
    for (auto& w : gone) EXPECT_TRUE(w.expired());
  }
}

// A stage kept past its runtime is held like any other object again: a listener dropping the
// last reference to it mid-dispatch does not free it under the dispatch.
TEST(StageLife, AStageKeptPastItsRuntimeLivesUntilItsDispatchEnds) {
  std::shared_ptr<rt::Stage> kept;
  {
    rt::Runtime runtime;
    kept = runtime.stagePtr();
  }
  std::weak_ptr<rt::Stage> watch = kept;
  bool after = false;
  rt::Connection first = kept->addEventListener("ping", [&](rt::Event&) { kept.reset(); });
  rt::Connection second = kept->addEventListener("ping", [&](rt::Event&) { after = !watch.expired(); });
  rt::Stage* stage = kept.get();  // no reference of the test's own during the dispatch
  rt::Event ping("ping");
  stage->dispatchEvent(ping);
  EXPECT_TRUE(after);  // the second listener still ran on a live stage
  EXPECT_TRUE(watch.expired());
}
