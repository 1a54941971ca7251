// Borders read from element styles, their copies and their speech-bubble link.
#include <gtest/gtest.h>

#include <map>

#include "tests/vela/engine/format/model/GeomTestKit.h"
#include "vela/engine/format/model/VLGeomEvent.h"
#include "vela/engine/VLStyle.h"
#include "vela/engine/format/model/VLBorder.h"

namespace vela {
namespace {

// An element that finds its siblings by id, as its container does.
class SiblingElement : public parlo::test::GeomElement {
public:
  // Returns a pointer that the caller does not own, or null for an id that is not in the map.
  VLElementGeom* siblingGeomById(const std::string& id) const override {
    auto it = siblings.find(id);
    return it == siblings.end() ? nullptr : it->second->geom.get();
  }
  // These are owning references, so a sibling that is to go away has to be taken out of here as
  // well.
  std::map<std::string, std::shared_ptr<parlo::test::GeomElement>> siblings;
};

// Sends the notice that an element's geometry changed, without changing the geometry itself. A
// border that listens to the element then works out its tail point again.
void sendGeomChanged(rt::DisplayObject& on) {
  VLGeomEvent e;
  on.dispatchEvent(e);
}

// A style, the border kind to read from it, and what the parsed border should report.
struct BorderCase {
  const char* style;
  const char* type;
  std::uint32_t width;
  const char* lineStyle;
  std::uint32_t color;
  double alpha;
  bool canDraw;
};

// Widths are cut to whole numbers and their unit is ignored, so 2.9px gives 2 and 10% gives 10;
// auto and negative values give 0. The line style falls back to solid for none and groove. A
// border can be drawn only with a width above 0 and an alpha above 0, which is why a transparent
// colour turns canDraw off at 3 px.
TEST(VLBorder, WidthColourAndStyleFromTheStyle) {
  const BorderCase cases[] = {
      {"border:2px solid #FF0000", "all", 2, "solid", 0xFF0000, 1, true},
      {"border:2px solid", "all", 0, "solid", 0, 0, false},  // two parts: no longhand
      {"border-style:none;border-width:1px;border-color:#000000", "all", 1, "solid", 0, 1, true},
      {"border-width:3px;border-color:rgba(255,0,0,0)", "all", 3, "solid", 0, 0, false},
      {"border-width:3px;border-color:transparent", "all", 3, "solid", 0, 0, false},
      {"border-width:3px;border-color:rgba(0,0,255,0.4)", "all", 3, "solid", 0x0000FF, 0.4, true},
      {"border-width:2.9px;border-color:#112233", "all", 2, "solid", 0x112233, 1, true},
      {"border-width:10%;border-color:#112233", "all", 10, "solid", 0x112233, 1, true},
      {"border-width:auto;border-color:#112233", "all", 0, "solid", 0x112233, 1, false},
      {"border-width:-4px;border-color:#112233", "all", 0, "solid", 0x112233, 1, false},
      {"border-width:1e12px;border-color:#112233", "all", 0xFFFFFFFE, "solid", 0x112233, 1, true},
      {"border-width:2px;border-color:#112233;border-style:dashed", "all", 2, "dashed", 0x112233, 1, true},
      {"border-width:2px;border-color:#112233;border-style:dotted", "all", 2, "dotted", 0x112233, 1, true},
      {"border-width:2px;border-color:#112233;border-style:double", "all", 2, "double", 0x112233, 1, true},
      {"border-width:2px;border-color:#112233;border-style:groove", "all", 2, "solid", 0x112233, 1, true},
      {"border-width:2px;border-color:16777216", "all", 2, "solid", 0, 0, false},  // above 0xFFFFFF
      // Side kinds read only their own longhands.
      {"border:2px solid #FF0000", "left", 0, "solid", 0, 0, false},
      {"border-left:4px dashed #00FF00", "left", 4, "dashed", 0x00FF00, 1, true},
      {"border-left:4px dashed #00FF00", "right", 0, "solid", 0, 0, false},
      {"border-bottom-width:5px;border-bottom-color:#0000FF", "bottom", 5, "solid", 0x0000FF, 1, true},
      {"border-top-width:6px;border-top-color:#0000FF;border-top-style:dotted", "top", 6, "dotted", 0x0000FF, 1, true},
  };
  for (const auto& c : cases) {
    auto style = VLStyle::parseString(c.style);
    // No element is passed, since reading the stroke does not need one.
    auto b = VLBorder::parseByStyle(nullptr, style.get(), c.type);
    SCOPED_TRACE(std::string(c.type) + " / " + c.style);
    EXPECT_EQ(b->type(), c.type);
    EXPECT_EQ(b->width(), c.width);
    // The reserved width equals the stroke width straight after parsing; the two part later
    // through setWidth or sumWithType.
    EXPECT_EQ(b->maxWidth(), c.width);
    EXPECT_EQ(b->style(), c.lineStyle);
    EXPECT_EQ(b->color(), c.color);
    EXPECT_DOUBLE_EQ(b->alpha(), c.alpha);
    EXPECT_EQ(VLBorder::canDraw(b.get()), c.canDraw);
  }
}

// The outline expected from a style. px and py are the connection point and idx the related index,
// which is -1 without a bubble.
struct OutlineCase {
  const char* style;
  const char* type;
  const char* shape;
  std::uint32_t radius;
  const char* connection;
  double px, py;
  int idx;
};

// The point's two numbers are split at the blank and cut to whole numbers, so "10.7 -4" gives 10
// and -4. A comma does not split: "10,4" gives 10 and leaves y at 0. An unreadable part reads 0,
// as does an unreadable index. A connection type other than bubble gives none, and the index stays
// -1.
TEST(VLBorder, OutlineAndConnectionOnlyForAllSides) {
  const OutlineCase cases[] = {
      {"border-radius:10px", "all", "rectangle", 10, "none", 0, 0, -1},
      {"border-radius:10%", "all", "rectangle", 10, "none", 0, 0, -1},
      {"border-radius:auto", "all", "rectangle", 0, "none", 0, 0, -1},
      {"border-radius:abc", "all", "rectangle", 0, "none", 0, 0, -1},
      {"-zeto-border-shape:ellipse", "all", "ellipse", 0, "none", 0, 0, -1},
      {"-zeto-border-shape:figure", "all", "figure", 0, "none", 0, 0, -1},
      {"-zeto-border-shape:circle", "all", "rectangle", 0, "none", 0, 0, -1},
      {"-zeto-border-connection-type:bubble", "all", "rectangle", 0, "bubble", 0, 0, 0},
      {"-zeto-border-connection-type:bubble;-zeto-border-connection-point:10.7 -4", "all", "rectangle", 0,
       "bubble", 10, -4, 0},
      {"-zeto-border-connection-type:bubble;-zeto-border-connection-point:10,4", "all", "rectangle", 0, "bubble",
       10, 0, 0},
      {"-zeto-border-connection-type:bubble;-zeto-border-connection-point:12px 30px", "all", "rectangle", 0,
       "bubble", 12, 30, 0},
      {"-zeto-border-connection-type:bubble;-zeto-border-connection-point:a 5", "all", "rectangle", 0, "bubble", 0,
       5, 0},
      {"-zeto-border-connection-type:bubble;-zeto-border-connection-position-idx:3", "all", "rectangle", 0,
       "bubble", 0, 0, 3},
      {"-zeto-border-connection-type:bubble;-zeto-border-connection-position-idx:x", "all", "rectangle", 0,
       "bubble", 0, 0, 0},
      {"-zeto-border-connection-type:line", "all", "rectangle", 0, "none", 0, 0, -1},
      // Side borders of table cells ignore the outline.
      {"border-radius:10px;-zeto-border-shape:ellipse;-zeto-border-connection-type:bubble", "left", "rectangle", 0,
       "none", 0, 0, -1},
  };
  for (const auto& c : cases) {
    auto style = VLStyle::parseString(c.style);
    auto b = VLBorder::parseByStyle(nullptr, style.get(), c.type);
    SCOPED_TRACE(std::string(c.type) + " / " + c.style);
    EXPECT_EQ(b->shape(), c.shape);
    EXPECT_EQ(b->radius(), c.radius);
    EXPECT_EQ(b->connectionType(), c.connection);
    EXPECT_EQ(b->aconnectionPoint().x, c.px);
    EXPECT_EQ(b->aconnectionPoint().y, c.py);
    EXPECT_EQ(b->relatedIdx(), c.idx);
  }
}

// Only the width asks to inherit, so it takes 3 from the parent while radius, line style and
// colour keep their defaults. With no colour the alpha is 0, so the border cannot be drawn despite
// its width.
TEST(VLBorder, BorderPropertiesInheritOnlyWhenAskedTo) {
  auto parent = VLStyle::parseString("border:3px dashed #00FF00;border-radius:8px");
  auto child = VLStyle::parseString("border-width:inherit", parent);
  auto b = VLBorder::parseByStyle(nullptr, child.get(), VLBorder::TYPE_ALL);
  EXPECT_EQ(b->width(), 3u);
  EXPECT_EQ(b->radius(), 0u);  // not inheritable, not asked for
  EXPECT_EQ(b->style(), "solid");
  EXPECT_FALSE(VLBorder::canDraw(b.get()));  // no colour of its own
}

// A clone drops the bubble when the width is 0 but keeps the point, so type and point have to be
// checked apart. The original is left as it was.
TEST(VLBorder, ClonesOfAZeroWidthBubbleHaveNoConnection) {
  auto style = VLStyle::parseString("-zeto-border-connection-type:bubble;-zeto-border-connection-point:5 6");
  auto b = VLBorder::parseByStyle(nullptr, style.get(), VLBorder::TYPE_ALL);
  EXPECT_EQ(b->connectionType(), "bubble");
  auto c = b->clone();
  EXPECT_EQ(c->connectionType(), "none");
  EXPECT_EQ(c->aconnectionPoint().x, 5);
  EXPECT_EQ(c->aconnectionPoint().y, 6);

  auto wide = VLBorder::parseByStyle(
      nullptr, VLStyle::parseString("border:2px solid #000000;-zeto-border-connection-type:bubble;border-radius:4px").get(),
      VLBorder::TYPE_ALL);
  // With a width of 2 the clone keeps its bubble and equals its source in full.
  auto w = wide->clone();
  EXPECT_EQ(w->connectionType(), "bubble");
  EXPECT_TRUE(VLBorder::isSame(w.get(), wide.get()));
  w->setWidth(0);  // an element may paint with a zero-width clone; the box keeps its reservation
  EXPECT_EQ(w->maxWidth(), 2u);
  EXPECT_FALSE(VLBorder::canDraw(w.get()));
}

// The two borders have the same stroke but different kinds, all and left. isSame also compares the
// kind, while the other two comparisons leave it out.
TEST(VLBorder, CopyTakesEveryFieldAndSameForLineComparesTheStroke) {
  auto a = VLBorder::parseByStyle(nullptr, VLStyle::parseString("border:2px dashed #FF0000").get(), "all");
  auto b = VLBorder::parseByStyle(nullptr, VLStyle::parseString("border-left:2px dashed #FF0000").get(), "left");
  EXPECT_TRUE(VLBorder::isSameForLine(a.get(), b.get()));
  EXPECT_FALSE(VLBorder::isSame(a.get(), b.get()));
  EXPECT_TRUE(VLBorder::isSameIgnoreType(a.get(), b.get()));
  auto c = VLBorder::parseByStyle(nullptr, VLStyle::parseString("border-left:3px dashed #FF0000").get(), "left");
  EXPECT_FALSE(VLBorder::isSameForLine(a.get(), c.get()));
  EXPECT_EQ(c->copy(a.get()), c.get());
  // The kind is copied as well: c was a left border, and without that it could not equal a here.
  EXPECT_TRUE(VLBorder::isSame(a.get(), c.get()));
  // Copying from null returns null and leaves the target as it was, so the width is still 2.
  EXPECT_EQ(c->copy(nullptr), nullptr);
  EXPECT_EQ(c->width(), 2u);
}

TEST(VLBorder, CombinedViewMarksDifferencesAndWritesBackAsStyle) {
  auto a = VLBorder::parseByStyle(nullptr, VLStyle::parseString("border-left:2px solid #FF0000").get(), "left");
  auto b = VLBorder::parseByStyle(nullptr, VLStyle::parseString("border-right:5px solid #FF0000").get(), "right");
  // Merges the right border into the left one. The widths 2 and 5 disagree, so the width reads 0
  // while the reserved width takes the larger, 5; the colours agree and stay.
  a->sumWithType(b.get(), "all");
  EXPECT_EQ(a->type(), "all");
  EXPECT_EQ(a->width(), 0u);  // mixed reads 0
  EXPECT_EQ(a->maxWidth(), 5u);
  EXPECT_EQ(a->color(), 0xFF0000u);
  EXPECT_FALSE(VLBorder::canDraw(a.get()));
  // A border that cannot be drawn writes no stroke, so a mixed width does not end up in the style
  // as 0.
  EXPECT_EQ(a->getStyle(), "");

  auto s = VLBorder::parseByStyle(
      nullptr,
      VLStyle::parseString("border:2px dashed #0a0B0c;border-radius:6px;-zeto-border-shape:figure;"
                           "-zeto-border-connection-type:bubble;-zeto-border-connection-point:10 -3")
          .get(),
      "all");
  // Properties come out in a fixed order with the colour in upper case. There is no related
  // element here, so neither its id nor an index is written.
  EXPECT_EQ(s->getStyle(),
            "border:2px dashed #0A0B0C;border-radius:6px;-zeto-border-shape:figure;"
            "-zeto-border-connection-type:bubble;-zeto-border-connection-point:10 -3;");
  // A side border writes its own shorthand, with no outline or connection after it.
  auto side = VLBorder::parseByStyle(nullptr, VLStyle::parseString("border-top:1px dotted #000001").get(), "top");
  EXPECT_EQ(side->getStyle(), "border-top:1px dotted #000001;");
}

// The lookup finds no sibling, so initRelated clears the id and the tail keeps its authored point
// 7,8. It still returns true, so the result does not tell whether a link was made.
TEST(VLBorder, AnUnknownRelatedIdIsForgotten) {
  auto el = rt::make<SiblingElement>();
  auto b = VLBorder::parseByStyle(
      el.get(),
      VLStyle::parseString("border:1px solid #000000;-zeto-border-connection-type:bubble;"
                           "-zeto-border-connection-element:nobody;-zeto-border-connection-position-idx:2;"
                           "-zeto-border-connection-point:7 8")
          .get(),
      "all");
  // The id has to be present first, or its absence afterwards would prove nothing.
  ASSERT_TRUE(b->relatedElementID());
  EXPECT_TRUE(b->initRelated());
  EXPECT_FALSE(b->relatedElementID());
  EXPECT_EQ(b->relatedGeom(), nullptr);
  EXPECT_EQ(b->aconnectionPoint().x, 7);
  EXPECT_EQ(b->aconnectionPoint().y, 8);
}


// A page with a speech bubble whose tail follows the right-middle point of a sibling card.
class BubbleLink : public ::testing::Test {
protected:
  void SetUp() override {
    parent = parlo::test::makeParent(400, 300);
    bubble = rt::make<SiblingElement>();
    card = rt::make<parlo::test::GeomElement>();
    // Adding comes before loading because addChildElement sets the owner, which load needs for the
    // layout.
    parent->addChildElement(bubble);
    parent->addChildElement(card);
    bubble->load("width:100px;height:50px");
    card->load("width:40px;height:20px;-zeto-horizontal-position:200px;-zeto-vertical-position:100px");
    // Only the card can be found by id; any other id leads to a null geometry.
    bubble->siblings["card"] = card;
  }
  VLBorderPtr parse(const std::string& extra) {
    // The authored point 7,8 differs from the card's position, so a tail that has started to
    // follow can be told from one that has not.
    auto st = VLStyle::parseString("border:2px solid #000000;-zeto-border-connection-type:bubble;"
                                   "-zeto-border-connection-point:7 8;" + extra);
    // The bubble is passed as the border's element: its siblings are searched for the id, and its
    // resized() is called when the tail needs a repaint.
    return VLBorder::parseByStyle(bubble.get(), st.get(), VLBorder::TYPE_ALL);
  }
  std::shared_ptr<parlo::test::GeomElement> parent, card;
  std::shared_ptr<SiblingElement> bubble;
};

// The border listens to both the card and its own element. A notice from the card leads to a
// repaint only if the point differs, while one from the own element does so in any case, because
// the mapping of the tip depends on where the element is.
TEST_F(BubbleLink, TailFollowsTheSiblingsReferencePointAndRepaintsOnlyOnChange) {
  auto b = parse("-zeto-border-connection-element:card;-zeto-border-connection-position-idx:6");
  EXPECT_TRUE(b->initRelated());
  ASSERT_EQ(b->relatedGeom(), card->geom.get());
  EXPECT_EQ(b->aconnectionPoint().x, 7);  // the authored point until the first change
  // The card has not moved, but the point goes from the authored 7,8 to the card's reference
  // point, and that counts as a change.
  sendGeomChanged(*card);
  rt::Point want = card->geom->getReferPoint(6);
  EXPECT_EQ(b->aconnectionPoint().x, want.x);
  EXPECT_EQ(b->aconnectionPoint().y, want.y);
  EXPECT_EQ(bubble->resizes, 1);
  sendGeomChanged(*card);  // same point: no repaint
  EXPECT_EQ(bubble->resizes, 1);
  sendGeomChanged(*bubble);  // the own element moved: repaint to map the tip again
  EXPECT_EQ(bubble->resizes, 2);
  // If this call added a second listener, the next notice would raise the count to 4 instead of 3.
  EXPECT_TRUE(b->initRelated());  // a second link subscribes once
  sendGeomChanged(*bubble);
  EXPECT_EQ(bubble->resizes, 3);
  EXPECT_NE(b->getStyle().find("-zeto-border-connection-element:card;-zeto-border-connection-position-idx:6;"),
            std::string::npos);

  // Ends both subscriptions and resets the index, so neither of the notices below may reach the
  // bubble.
  b->setRelated(nullptr, -1);  // unload
  sendGeomChanged(*card);
  sendGeomChanged(*bubble);
  EXPECT_EQ(bubble->resizes, 3);
  EXPECT_EQ(b->relatedIdx(), -1);
  EXPECT_TRUE(b->initRelated());  // the id is gone: no relink
  EXPECT_EQ(b->relatedGeom(), nullptr);
}

// A missing index, an index of 0 and an unreadable one all read 0, and 0 makes no link even though
// the card exists. In the last row the index is fine but the id is not among the siblings. The
// authored point stays in all four.
TEST_F(BubbleLink, NoIndexOrNoSiblingMeansNoFollowing) {
  for (const char* extra : {"-zeto-border-connection-element:card", "-zeto-border-connection-element:card;"
                                                                     "-zeto-border-connection-position-idx:0",
                            "-zeto-border-connection-element:card;-zeto-border-connection-position-idx:x",
                            "-zeto-border-connection-element:grandchild;-zeto-border-connection-position-idx:6"}) {
    auto b = parse(extra);
    b->initRelated();
    sendGeomChanged(*card);
    SCOPED_TRACE(extra);
    EXPECT_EQ(b->relatedGeom(), nullptr);
    EXPECT_EQ(b->aconnectionPoint().x, 7);
    EXPECT_EQ(bubble->resizes, 0);
  }
}

// The border must not keep its sibling alive or hold a dangling pointer to it: once the card is
// destroyed, relatedGeom has to read null.
TEST_F(BubbleLink, ASiblingThatGoesAwayIsDroppedSafely) {
  auto b = parse("-zeto-border-connection-element:card;-zeto-border-connection-position-idx:9");
  b->initRelated();
  // Built from a null style, so it starts with defaults and its link can have come only from
  // copy().
  auto copy = VLBorder::parseByStyle(bubble.get(), nullptr, VLBorder::TYPE_ALL);
  copy->copy(b.get());
  EXPECT_EQ(copy->relatedGeom(), card->geom.get());
  // Every owner has to let go before the card is destroyed: the sibling map, the parent's list,
  // the display list and the fixture itself. The card was added last, so pop_back removes it and
  // not the bubble.
  bubble->siblings.clear();
  parent->children.pop_back();
  parent->removeChild(card.get());
  card.reset();
  EXPECT_EQ(b->relatedGeom(), nullptr);
  EXPECT_EQ(copy->relatedGeom(), nullptr);
  // The bubble's own notice would normally cause a repaint; with the sibling gone it must do
  // nothing.
  sendGeomChanged(*bubble);
  EXPECT_EQ(bubble->resizes, 0);
}

}  // namespace
}  // namespace vela
