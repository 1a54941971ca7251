// The composed pose: records of one tick combined into the element's matrix and alphas,
// clears, the pixel snapshot, show/hide and the play/stop commands by element kind.
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rt/display/Stage.h"
#include "tests/support/TestSupport.h"
#include "tests/vela/engine/format/model/GeomTestKit.h"
#include "vela/common/action/utils/AniData.h"
#include "vela/common/container/ResizeBox.h"
#include "vela/engine/format/model/VLElementGeom.h"
#include "vela/engine/format/model/VLGeomEvent.h"

namespace {

using parlo::test::FadeLayer;
using parlo::test::GeomElement;
using vela::AniData;
using Kind = vela::IGeomElement::Kind;

// The arguments of one animation record. The defaults describe a record without an axis, at ctime
// 0 and with ptime -1, so a case spells out times only where order matters.
struct Rec {
  std::uint32_t type;
  AniData::Value value;
  std::optional<rt::Point> axis = std::nullopt;
  std::uint32_t ctime = 0;
  std::int32_t ptime = -1;
};

// Puts a 400 by 300 container on the stage with one 100 by 50 box at (50,50) in it. The expected
// points in the tests are in the container's coordinates, so they include that offset of 50.
class Pose : public parlo::test::RuntimeTest {
protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    parent = rt::make<GeomElement>();
    // The parent must be a loaded container before the box is made, because make() adds the new
    // element to it and then loads the style.
    parent->container = true;
    parent->load("width:400px;height:300px");
    rt().stage().addChild(parent);
    e = make("-zeto-horizontal-position:50px;-zeto-vertical-position:50px;width:100px;height:50px");
  }
  // The listener is attached last, so events raised while loading and painting are not counted.
  // All elements made here share bg, icon and events, so a test with several elements has to reset
  // what it compares.
  std::shared_ptr<GeomElement> make(const std::string& style) {
    auto c = rt::make<GeomElement>();
    parent->addChildElement(c);
    c->load(style);
    c->paint();
    c->bg = &bg;
    c->icon = &icon;
    c->addEventListener(vela::VLGeomEvent::GEOM_CHANGED, [this](rt::Event&) { ++events; }).release();
    return c;
  }
  // Only queues the records. Nothing is composed until aniApply(), which is why tick() does both
  // and the pool test uses push() alone.
  void push(GeomElement& on, const std::vector<Rec>& recs) {
    for (const auto& r : recs) on.geom->aniPush(AniData::getInstance(r.type, r.value, r.axis, 0, r.ctime, r.ptime));
  }
  void tick(GeomElement& on, const std::vector<Rec>& recs) {
    push(on, recs);
    on.geom->aniApply();
  }
  // Turns go through sine and cosine, so points are compared within a small tolerance instead of
  // exactly.
  static void expectPoint(const rt::Point& p, double x, double y, const std::string& what) {
    EXPECT_NEAR(p.x, x, 1e-9) << what;
    EXPECT_NEAR(p.y, y, 1e-9) << what;
  }
  std::shared_ptr<GeomElement> parent, e;
  FadeLayer bg, icon;
  int events = 0;
};

// Several records of one tick at once: where the box's corners land, and the pose getters.
TEST_F(Pose, RecordsOfOneTickComposeIntoOneMatrix) {
  // An absolute record sets the value instead of adding to it: with MOVE_ABS (100,100) neither the
  // move before it nor the one after it counts, and the box lands at 50 + 100 = 150. Likewise the
  // authored 30 degrees and the added 10 give way to 90.
  struct Case {
    std::string name, transform;
    std::vector<Rec> recs;
    rt::Point p0, p1;  // where (0,0) and (100,50) land, in parent content coordinates
    // The route value is the part of the turn that comes from route records. It is also contained
    // in the full rotation, so the half turn reads 180 in both.
    double rotate, route;
    // Ratio records are left out of this getter: 0.5 followed by ratio 2 shows the box at full
    // size, yet the scale reads 0.5.
    rt::Point scale;
  } cases[] = {
      {"moves add up", "", {{AniData::MOVE, rt::Point(5, 0)}, {AniData::MOVE, rt::Point(0, 7)}},
       {55, 57}, {155, 107}, 0, 0, {1, 1}},
      {"absolute move replaces the sum", "",
       {{AniData::MOVE, rt::Point(5, 0)}, {AniData::MOVE_ABS, rt::Point(100, 100)}, {AniData::MOVE, rt::Point(1, 1)}},
       {150, 150}, {250, 200}, 0, 0, {1, 1}},
      {"authored 30, +10, absolute 90", "rotate(30deg)",
       {{AniData::ROTATE, 10.0, rt::Point(0, 0), 1}, {AniData::ROTATE_ABS, 90.0, rt::Point(0, 0), 2}},
       {50, 50}, {0, 150}, 90, 0, {1, 1}},
      {"route rotation about the centre", "",
       {{AniData::ROTATE_ROUTE, 180.0, rt::Point(50, 25)}}, {150, 100}, {50, 50}, 180, 180, {1, 1}},
      {"two absolute scales about different axes", "",
       {{AniData::SCALE, rt::Point(2, 2), rt::Point(0, 0), 1}, {AniData::SCALE, rt::Point(3, 3), rt::Point(10, 10), 2}},
       {40, 40}, {340, 190}, 0, 0, {3, 3}},
      {"scale 0.5 then ratio 2 about one axis", "",
       {{AniData::SCALE, rt::Point(0.5, 0.5), rt::Point(50, 25), 1},
        {AniData::SCALE_RATIO, rt::Point(2, 2), rt::Point(50, 25), 2}},
       {50, 50}, {150, 100}, 0, 0, {0.5, 0.5}},
      {"skew (0,0) removes the authored skew", "skew(20deg,0deg)", {{AniData::SKEW, rt::Point(0, 0)}},
       {50, 50}, {150, 100}, 0, 0, {1, 1}},
      {"move, rotate and scale together", "",
       {{AniData::MOVE, rt::Point(100, 0), std::nullopt, 1}, {AniData::ROTATE, 90.0, rt::Point(50, 25), 2},
        {AniData::SCALE, rt::Point(2, 1), rt::Point(0, 0), 3}},
       {275, -25}, {225, 175}, 90, 0, {2, 1}},
  };
  for (const auto& c : cases) {
    auto el = make("-zeto-horizontal-position:50px;-zeto-vertical-position:50px;width:100px;height:50px;"
                   "transform:" + c.transform);
    // The second scale replaces the first, so the size is tripled, not multiplied by six. Its axis
    // stays where the first scale had put it: box point (10,10) lies at 20 under scale 2 and would
    // lie at 30 under scale 3, so the box shifts by -10 and its corner lands at 50 - 10 = 40.
    tick(*el, c.recs);
    rt::Matrix m = el->matrix();
    // In the combined case scaling comes before the turn and carries the turn's axis along:
    // (50,25) under scale (2,1) becomes (100,25). A quarter turn about that point takes (0,0) to
    // (125,-75), and adding the box position 50 and the move of 100 gives (275,-25).
    expectPoint(m.transformPoint({0, 0}), c.p0.x, c.p0.y, c.name + " (0,0)");
    expectPoint(m.transformPoint({100, 50}), c.p1.x, c.p1.y, c.name + " (100,50)");
    EXPECT_NEAR(el->geom->currentRotate(), c.rotate, 1e-9) << c.name;
    EXPECT_NEAR(el->geom->currentRotateRoute(), c.route, 1e-9) << c.name;
    EXPECT_EQ(el->geom->currentScale(), c.scale) << c.name;
    EXPECT_EQ(el->geom->queuedRecords(), 0u) << c.name;
  }
}

// Outside a composition the pose getters read the authored pose: before the first record,
// after an authored change and after a clear; a reload authors a new one.
TEST_F(Pose, PoseGettersFollowTheAuthoredPoseOutsideCompositions) {
  const std::string box = "-zeto-horizontal-position:50px;-zeto-vertical-position:50px;width:100px;height:50px;";
  auto el = make(box + "transform:rotate(30deg) scale(2, 1) skew(10deg, 0deg)");
  // Takes el by reference, so the same check serves after each change, including the reload.
  auto expectPose = [&](double rotate, double route, rt::Point scale, rt::Point skew, const std::string& what) {
    EXPECT_NEAR(el->geom->currentRotate(), rotate, 1e-9) << what;
    EXPECT_NEAR(el->geom->currentRotateRoute(), route, 1e-9) << what;
    EXPECT_EQ(el->geom->currentScale(), scale) << what;
    EXPECT_EQ(el->geom->currentSkew(), skew) << what;
  };
  expectPose(30, 0, {2, 1}, {10, 0}, "authored, nothing composed yet");
  tick(*el, {{AniData::ROTATE_ROUTE, 90.0, rt::Point(0, 0), 1}, {AniData::SCALE, rt::Point(3, 3), rt::Point(0, 0), 2}});
  // The route turn adds to the authored rotation, 30 + 90 = 120, while the scale record replaces
  // the authored (2,1). The skew has no record and stays as authored.
  expectPose(120, 90, {3, 3}, {10, 0}, "composed");
  el->geom->setRotate(45);
  el->geom->setScale({1.5, 1.5});
  // Authoring a rotation drops the route turn of the last composition from the getters. The skew,
  // which was not authored again, keeps its 10 degrees.
  expectPose(45, 0, {1.5, 1.5}, {10, 0}, "authored again after a composition");
  // The record removes the skew for this tick only. After the clear the authored 10 degrees are
  // back.
  tick(*el, {{AniData::SKEW, rt::Point(0, 0)}});
  el->geom->aniClear();
  expectPose(45, 0, {1.5, 1.5}, {10, 0}, "cleared");
  el->load(box + "transform:rotate(5deg)");
  expectPose(5, 0, {1, 1}, {0, 0}, "reloaded");
  auto fresh = make(box);
  fresh->geom->setRotate(20);
  EXPECT_NEAR(fresh->geom->currentRotate(), 20, 1e-9) << "authored on a box never composed";
}

// The composed pose is what shows: a box moved 100 right and turned a quarter about its centre.
TEST_F(Pose, ComposedPoseShowsOnTheStage) {
  // The box moves to x 150..250 with its centre at (200,75), and the quarter turn swaps its sides
  // around that centre. The record with alpha 1 keeps the colour full, so the pixels can be
  // compared with pure red.
  tick(*e, {{AniData::MOVE, rt::Point(100, 0), std::nullopt, 1}, {AniData::ROTATE, 90.0, rt::Point(50, 25), 2},
            {AniData::ALPHA, 1.0, std::nullopt, 3}});
  auto snap = rt().stage().snapshot();
  struct { int x, y; std::uint32_t c; } px[] = {
      {200, 30, 0xFF0000}, {200, 120, 0xFF0000},  // the turned box spans y 25..125 at x 175..225
      {160, 75, 0xFFFFFF}, {240, 75, 0xFFFFFF},   // where the unturned box would be
      {60, 60, 0xFFFFFF},                         // its authored place is empty
  };
  for (auto p : px) EXPECT_EQ(snap->getPixel(p.x, p.y), p.c) << p.x << "," << p.y;
  // A clear brings it back to its authored box.
  e->geom->aniClear();
  snap = rt().stage().snapshot();
  EXPECT_EQ(snap->getPixel(60, 60), 0xFF0000u);
  EXPECT_EQ(snap->getPixel(200, 30), 0xFFFFFFu);
}

// In the first two cases the winning record is pushed first, so push order alone would give the
// other value. A higher ptime wins even against a later ctime: 100 with ctime 1 beats 50 with
// ctime 9. Route factors multiply the chosen value, so the icon gets 0.7 * 0.5 * 0.5 = 0.175.
TEST_F(Pose, AlphasFollowTheLastRecordInRecordOrder) {
  struct Case {
    std::string name;
    std::vector<Rec> recs;
    double alpha;
    bool visible;
    double bgAlpha, iconAlpha;
  } cases[] = {
      {"later ctime wins", {{AniData::ALPHA, 0.2, std::nullopt, 10}, {AniData::ALPHA, 0.8, std::nullopt, 5}}, 0.2, true, 1, 1},
      {"player time sorts first",
       {{AniData::ALPHA, 0.3, std::nullopt, 1, 100}, {AniData::ALPHA, 0.6, std::nullopt, 9, 50}}, 0.3, true, 1, 1},
      {"route factors multiply",
       {{AniData::ALPHA, 0.5}, {AniData::ALPHA_ROUTE, 0.5}, {AniData::ALPHA_ROUTE, 0.5}}, 0.125, true, 1, 1},
      {"alpha 0 hides", {{AniData::ALPHA, 0.0}}, 0, false, 1, 1},
      {"route 0 stays visible", {{AniData::ALPHA_ROUTE, 0.0}}, 0, true, 1, 1},
      {"background and icon",
       {{AniData::ALPHA_BG, 0.4}, {AniData::ALPHA_BG_ROUTE, 0.5}, {AniData::ALPHA_ICON, 0.7},
        {AniData::ALPHA_ICON_ROUTE, 0.5}, {AniData::ALPHA_ICON_ROUTE, 0.5}}, 1, true, 0.2, 0.175},
  };
  for (const auto& c : cases) {
    // The layers are shared by the cases. Resetting them to -1 keeps a value left by the previous
    // case from passing, and makes the 1 expected without layer records a value that was really
    // written.
    bg.alpha = icon.alpha = -1;
    auto el = make("width:100px;height:50px");
    tick(*el, c.recs);
    EXPECT_NEAR(el->alpha(), c.alpha, 1e-9) << c.name;
    EXPECT_EQ(el->visible(), c.visible) << c.name;
    EXPECT_NEAR(bg.alpha, c.bgAlpha, 1e-9) << c.name;
    EXPECT_NEAR(icon.alpha, c.iconAlpha, 1e-9) << c.name;
  }
}

TEST_F(Pose, WhatOutlivesATickAndWhatAClearUndoes) {
  // This is the authored opacity, the value the element returns to when no alpha record or fade
  // value applies.
  e->opacityValue = 0.9;
  // An empty tick changes nothing and sends nothing.
  e->geom->aniApply();
  EXPECT_EQ(events, 0);
  tick(*e, {{AniData::MOVE_ROUTE, rt::Point(10, 0)}, {AniData::ALPHA, 0.4}});
  EXPECT_EQ(events, 1);
  rt::Matrix after = e->matrix();
  e->geom->aniApply();  // nothing queued: the pose stays
  EXPECT_EQ(e->matrix(), after);
  EXPECT_EQ(events, 1);
  // The route offset stays in force; without an alpha record the authored opacity returns,
  // unless a fade left its last value.
  tick(*e, {{AniData::MOVE, rt::Point(0, 5)}});
  // The 10 across comes from the route record of the earlier tick and the 5 down from this one,
  // added to the authored (50,50).
  EXPECT_EQ(e->geom->currentPos(), rt::Point(60, 55));
  EXPECT_NEAR(e->alpha(), 0.9, 1e-9);
  // The second argument chooses the background: 0.5 is kept for the element and 0.25 for its
  // background layer. Both then take the place of the authored opacity in the next tick without
  // alpha records.
  e->geom->setLastFadeAlpha(0.5, false, false);
  e->geom->setLastFadeAlpha(0.25, true, false);
  tick(*e, {{AniData::MOVE, rt::Point(0, 0)}});
  EXPECT_NEAR(e->alpha(), 0.5, 1e-9);
  EXPECT_NEAR(bg.alpha, 0.25, 1e-9);
  // Reference points follow the pose.
  expectPoint(e->geom->getReferPoint(vela::ResizeBox::IDX_LEFT_TOP), 60, 50, "posed");
  // A clear: authored box, opacity and display; one event; the route offset gone.
  bg.org = 0.6;
  // Hidden by hand so that the clear has a display value to restore.
  e->shown = false;
  e->geom->aniClear();
  // Three ticks with records sent one event each and the clear sent the fourth. The empty ticks
  // and the fade values added none.
  EXPECT_EQ(events, 4);
  expectPoint(e->geom->getReferPoint(vela::ResizeBox::IDX_LEFT_TOP), 50, 50, "cleared");
  EXPECT_NEAR(e->alpha(), 0.9, 1e-9);
  EXPECT_NEAR(bg.alpha, 0.6, 1e-9);
  EXPECT_TRUE(e->shown);
  EXPECT_EQ(e->geom->moveRoute(), rt::Point(0, 0));
  e->geom->aniClear();  // nothing applied since: no event
  EXPECT_EQ(events, 4);
  // A move by nothing still composes a pose, which brings out anything the clear left behind: a
  // kept route offset would give x 60 and a kept fade value alpha 0.5.
  tick(*e, {{AniData::MOVE, rt::Point(0, 0)}});
  EXPECT_NEAR(e->alpha(), 0.9, 1e-9);  // the last fade value went with the clear
  EXPECT_EQ(e->geom->currentPos(), rt::Point(50, 50));
}

// The probe (1,0) is doubled to (2,0) and turned to (0,2). The box sits at x 50, so this also
// shows that the translation is left out. The displayed matrix adds the route turn and the ratio:
// 180 degrees and 2 * 3 = 6 take the probe to (-6,0).
TEST_F(Pose, NonRouteMatrixLeavesOutRouteTurnsRatiosAndTranslation) {
  auto el = make("-zeto-horizontal-position:50px;width:100px;height:50px;transform:scale(2,2) rotate(90deg)");
  rt::Matrix before = el->geom->aniMatrixNonRouteMove();
  expectPoint(before.transformPoint({1, 0}), 0, 2, "authored");
  tick(*el, {{AniData::ROTATE_ROUTE, 90.0, rt::Point(0, 0)}, {AniData::SCALE_RATIO, rt::Point(3, 3), rt::Point(0, 0)},
             {AniData::MOVE, rt::Point(7, 7)}});
  expectPoint(el->geom->aniMatrixNonRouteMove().transformPoint({1, 0}), 0, 2, "composed");
  // The delta form ignores the translation, so the move by (7,7) does not enter the comparison.
  expectPoint(el->matrix().deltaTransformPoint({1, 0}), -6, 0, "display");
}

// The snapshot is drawn again once the size moved by 2 px or more in either direction.
TEST_F(Pose, SnapshotIsReusedOnlyWhileBothSidesStayWithin2Px) {
  auto first = e->geom->aniBitmapData();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->width(), 100);
  EXPECT_EQ(first->getPixel32(50, 25), 0xFFFF0000u);
  e->geom->chgContentRect(101, 51);
  e->paint();
  // Comparing the pointers checks that the very same bitmap is handed out, not an equal redrawn
  // one.
  EXPECT_EQ(e->geom->aniBitmapData(), first);  // within 2 px both ways
  e->geom->chgContentRect(141, 51);            // 40 px wider, same height
  e->paint();
  auto wider = e->geom->aniBitmapData();
  ASSERT_TRUE(wider);
  EXPECT_NE(wider, first);
  EXPECT_EQ(wider->width(), 141);
  // Column 130 lies outside the old 100 px width, so red here means the content was drawn again
  // and not just given a larger bitmap.
  EXPECT_EQ(wider->getPixel32(130, 25), 0xFFFF0000u);
  // Moved: reused and placed at the new bounds.
  e->geom->chgLeftTop(80, 90);
  e->changedGeomMatrix();
  EXPECT_EQ(e->geom->aniBitmapData(), wider);
  EXPECT_EQ(e->geom->aniBitmapBounds().x, 80);
  // Nothing drawn: none.
  auto empty = make("width:0px;height:0px");
  empty->graphics().clear();
  EXPECT_EQ(empty->geom->aniBitmapData(), nullptr);
}

// actionView() and actionHide() answer whether they changed anything, so repeating either one
// returns false.
TEST_F(Pose, ShowHideAndClearOfQueuedRecords) {
  e->shown = e->shownOrg = false;
  EXPECT_TRUE(e->geom->actionView());
  EXPECT_TRUE(e->shown);
  EXPECT_FALSE(e->shownOrg);  // the authored value stays
  EXPECT_FALSE(e->geom->actionView());
  EXPECT_TRUE(e->geom->actionHide());
  EXPECT_FALSE(e->geom->actionHide());
  // The element is hidden at this point while its authored value says shown, so the clear has to
  // bring the display back.
  e->shownOrg = true;
  push(*e, {{AniData::ALPHA, 0.1}, {AniData::MOVE, rt::Point(1, 1)}});
  // Counted after the push, when both records are already out of the pool. The difference after
  // the clear is then exactly the two returned records.
  std::size_t free = AniData::freeCount();
  e->geom->actionClear();
  EXPECT_EQ(e->geom->queuedRecords(), 0u);
  EXPECT_EQ(AniData::freeCount(), free + 2);  // the records went back to the pool
  EXPECT_TRUE(e->shown);
}

// The numbers 1, 5 and 2 show which arguments reach the element: the range kinds get all three on
// play but only the 5 on stop. Kinds without a range answer with time -1 and an empty state, and
// plain elements and cards receive no call at all.
TEST_F(Pose, PlayAndStopReachTheElementByKind) {
  struct Case {
    Kind kind;
    std::string play, stop;
    bool answers;  // time and state from before
  } cases[] = {
      {Kind::EmbedMovie, "playRange 1 5 2", "stopRange 5", true},
      {Kind::Media, "playRange 1 5 2", "stopRange 5", true},
      {Kind::Stroke, "playRange 1 5 2", "stopRange 5", true},
      {Kind::PopupButton, "doPopup 10", "doPopup 00", false},
      // The activity text pauses on stop.
      {Kind::ActivityText, "playElement 1", "pauseElement", false},
      {Kind::Timer, "playElement 1", "pauseElement", false},
      {Kind::Camera, "playElement 1", "pauseElement", false},
      {Kind::WebFrame, "setEmbed 1", "setEmbed 0", false},
      {Kind::TalkBox, "linesPlayFrom -1", "linesStopAt -1", false},
      {Kind::Plain, "", "", false},
      {Kind::Card, "", "", false},
  };
  for (const auto& c : cases) {
    // The kind is switched on one element that is already loaded, so this works only while
    // doPlayStop() asks for the kind at each call.
    e->kind = c.kind;
    e->calls.clear();
    vela::PlayStopState a = e->geom->doPlayStop(true, 1, 5, 2);
    vela::PlayStopState b = e->geom->doPlayStop(false, 1, 5, 2);
    std::vector<std::string> want;
    if (!c.play.empty()) want = {c.play, c.stop};
    EXPECT_EQ(e->calls, want) << int(c.kind);
    EXPECT_EQ(a.currentTime, c.answers ? 1234 : -1) << int(c.kind);
    EXPECT_EQ(b.state, c.answers ? "playing" : "") << int(c.kind);
  }
  e->kind = Kind::Timer;
  EXPECT_TRUE(e->geom->isTimer());
  EXPECT_FALSE(e->geom->isCard());
}

// The line's geometry is built by hand around a bounds callback and holds a plain pointer to the
// element. The element is declared first and so outlives it.
TEST_F(Pose, ConnectorLineComposesAlphaOnly) {
  auto linePtr = rt::make<GeomElement>();
  GeomElement& line = *linePtr;
  line.opacityValue = 0.8;
  int lineEvents = 0;
  line.addEventListener(vela::VLGeomEvent::GEOM_CHANGED, [&](rt::Event&) { ++lineEvents; }).release();
  vela::VLLineElementGeom geom(&line, [] { return rt::Rectangle(10, 10, 50, 5); });
  geom.load(nullptr);
  // Set after load() so that an untouched matrix can be told from one reset to identity.
  line.setMatrix(rt::Matrix(1, 0, 0, 1, 3, 3));
  geom.aniPush(AniData::getInstance(AniData::ALPHA, 0.5, std::nullopt, 0, 0, -1));
  geom.aniPush(AniData::getInstance(AniData::ALPHA_ROUTE, 0.5, std::nullopt, 0, 0, -1));
  geom.aniPush(AniData::getInstance(AniData::MOVE, rt::Point(9, 9), std::nullopt, 0, 0, -1));
  geom.aniApply();
  // The record replaces the authored 0.8 instead of multiplying it, so the result is 0.5 * 0.5.
  EXPECT_NEAR(line.alpha(), 0.25, 1e-9);
  EXPECT_EQ(line.matrix(), rt::Matrix(1, 0, 0, 1, 3, 3));  // moves have no effect
  EXPECT_EQ(lineEvents, 0);
  // A tick without records returns it to its authored state.
  geom.aniApply();
  EXPECT_NEAR(line.alpha(), 0.8, 1e-9);
  EXPECT_EQ(line.matrix(), rt::Matrix());
  EXPECT_EQ(lineEvents, 1);
}

}  // namespace
