// Connector lines: a line between two sibling elements drawn from its description, following the
// elements as their geometry changes (snapshots), the lock, a free end whose id names nothing,
// descriptions that are not JSON, hidden lines, and lines that no longer follow after unload.
#include "vela/engine/element/VLLineElement.h"

#include <gtest/gtest.h>

#include "rt/display/Stage.h"
#include "tests/support/TestSupport.h"
#include "vela/common/pool/DelayPool.h"
#include "vela/engine/LoadState.h"
#include "vela/engine/element/VLContentElements.h"
#include "vela/engine/element/base/VLContainer.h"
#include "vela/engine/format/model/VLGeomEvent.h"

namespace {

using namespace vela;

constexpr std::uint32_t LINE = 0x0000FF;

class Lines : public parlo::test::RuntimeTest {
protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    DelayPool::allocateDelay(&rt().stage(), 30, 10);
    VLContentElements::install();
  }
  void TearDown() override {
    if (group) group->returnMe();
    group.reset();
    DelayPool::deallocateDelay();
    RuntimeTest::TearDown();
  }
  // Two boxes, a at (20, 20) and b at (300, 200), both 60 x 40, and a line between them.
  VLContainer& build(const std::string& data, const std::string& lineStyle = "") {
    doc = std::make_unique<pugi::xml_document>();
    std::string xml =
        "<zeto:clip style='width:400px;height:300px'>"
        "<zeto:bgbox id='a' style='-zeto-horizontal-position:20px;-zeto-vertical-position:20px;width:60px;"
        "height:40px;background-color:#00FF00'/>"
        "<zeto:bgbox id='b' style='-zeto-horizontal-position:300px;-zeto-vertical-position:200px;width:60px;"
        "height:40px;background-color:#00FF00'/>"
        "<zeto:line id='l' style='" + lineStyle + "' data='" + data + "'/></zeto:clip>";
    EXPECT_TRUE(doc->load_string(xml.c_str())) << xml;
    auto m = VLElement::parse(doc->first_child(), nullptr);
    EXPECT_TRUE(m.error.empty()) << m.error;
    group = std::dynamic_pointer_cast<VLContainer>(m.element);
    rt().stage().addChild(group);
    line().addEventListener(rt::Event::COMPLETE, [this](rt::Event&) { ++completes; }).release();
    group->load();
    group->resized();
    return *group;
  }
  static std::string data(const std::string& startId = "a", const std::string& endId = "b") {
    return R"({"type":"straight","lineWidth":4,"lineColor":255,"lineStyle":"solid",)"
           R"("startObj":{"id":")" + startId + R"(","dir":"right","pt":{"x":80,"y":40}},)"
           R"("endObj":{"id":")" + endId + R"(","dir":"left","pt":{"x":300,"y":220}}})";
  }
  VLLineElement& line() { return *dynamic_cast<VLLineElement*>(group->getChildByID("l", false)); }
  VLElement& box(const char* id) { return *group->getChildByID(id, false); }
  // Moves an element as a composed animation would and announces it.
  void move(VLElement& e, double x, double y) {
    e.setPosition(x, y);
    VLGeomEvent ev;
    e.dispatchEvent(ev);
  }
  std::uint32_t px(int x, int y) { return rt().stage().snapshot()->getPixel(x, y); }

  std::unique_ptr<pugi::xml_document> doc;
  std::shared_ptr<VLContainer> group;
  int completes = 0;
};

TEST_F(Lines, TheLineFollowsBothElementsAsTheyMove) {
  build(data());
  EXPECT_EQ(completes, 1);
  EXPECT_EQ(line().loadState(), LoadState::LOADED);
  EXPECT_EQ(line().startElement(), &box("a"));
  EXPECT_EQ(line().endElement(), &box("b"));
  EXPECT_EQ(px(190, 130), LINE);  // the middle of (80, 40) - (300, 220)
  // b moves up: the end stays on b's left side.
  move(box("b"), 300, 100);
  EXPECT_EQ(px(190, 80), LINE);  // (80, 40) - (300, 120)
  EXPECT_EQ(px(190, 130), 0xFFFFFFu);
  // a moves down: the start follows a's right side.
  move(box("a"), 20, 180);
  EXPECT_EQ(px(190, 160), LINE);  // (80, 200) - (300, 120)
  EXPECT_EQ(px(190, 80), 0xFFFFFFu);
  // Locked, it stays where it is.
  line().setLocked(true);
  move(box("b"), 300, 0);
  EXPECT_EQ(px(190, 160), LINE);
  line().setLocked(false);
  move(box("b"), 300, 0);
  EXPECT_EQ(px(190, 110), LINE);  // (80, 200) - (300, 20)
}

TEST_F(Lines, AnEndWithoutItsElementStaysAtItsStoredPoint) {
  build(data("nobody", "b"));
  EXPECT_EQ(line().startElement(), nullptr);
  EXPECT_EQ(line().endElement(), &box("b"));
  move(box("a"), 20, 180);
  EXPECT_EQ(px(190, 130), LINE);  // unchanged
  move(box("b"), 300, 100);
  EXPECT_EQ(px(190, 80), LINE);  // (80, 40) - (300, 120)
}

TEST_F(Lines, ContentFaultsAndHiddenLines) {
  for (const std::string& bad : {std::string("not json"), std::string(R"({"type":"straight"})"),
                                std::string(R"({"startObj":{"id":"a"},"endObj":7})")}) {
    build(bad);
    EXPECT_EQ(completes, 1) << bad;
    EXPECT_EQ(line().startElement(), nullptr) << bad;
    EXPECT_TRUE(line().graphics().empty()) << bad;
    EXPECT_EQ(px(190, 130), 0xFFFFFFu) << bad;
    group->returnMe();
    group.reset();
    completes = 0;
  }
  build(data(), "display:none");
  EXPECT_EQ(completes, 0);
  EXPECT_FALSE(line().visible());
  EXPECT_EQ(px(190, 130), 0xFFFFFFu);
}

TEST_F(Lines, AfterUnloadTheLineNoLongerFollows) {
  build(data());
  line().reloadMe();  // unload and load: drawn from its last points, unlinked
  EXPECT_EQ(line().startElement(), nullptr);
  EXPECT_EQ(px(190, 130), LINE);
  move(box("b"), 300, 100);
  EXPECT_EQ(px(190, 130), LINE);
  // Relinked by hand, it follows again.
  line().setElement(&box("a"), &box("b"));
  move(box("b"), 300, 100);
  EXPECT_EQ(px(190, 80), LINE);
}

}  // namespace
