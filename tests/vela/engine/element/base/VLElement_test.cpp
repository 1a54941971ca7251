// The element contract: the tag factory, set-up, load and completion bottom-up through nested
// containers, resizing, pools, reset and release.
#include "vela/engine/element/base/VLElement.h"

#include <functional>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "rt/core/Trace.h"
#include "rt/display/Stage.h"
#include "tests/support/TestSupport.h"
#include "tests/vela/engine/element/base/ElementTestKit.h"
#include "vela/common/action/ActionManager.h"
#include "vela/common/action/CommandActions.h"
#include "vela/common/action/LinkData.h"
#include "vela/engine/LoadState.h"
#include "vela/engine/element/base/VLPage.h"
#include "vela/engine/element/base/VLPageHost.h"
#include "vela/engine/element/base/VLUnknownTags.h"
#include "vela/engine/format/model/VLGeomEvent.h"
#include "vela/engine/format/model/VLImageSource.h"

namespace {

using namespace parlo::test;
using vela::LoadState;
using vela::VLElement;

class Elements : public parlo::test::RuntimeTest {
protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    installTestClasses(true);
    journal().clear();
    TImage::requested.clear();
    TImage::pending = nullptr;
    // Pictures arrive when the test answers; a dropped request is never answered.
    vela::VLImageSource::setLoader([this](const std::string& url, vela::VLImageSource::Done done) {
      images.push_back(url);
      auto live = std::make_shared<bool>(true);
      answers.push_back([live, done](bool ok) {
        if (*live) done(ok ? std::make_shared<rt::BitmapData>(4, 4, true, 0xFF00FF00) : nullptr);
      });
      struct Request : vela::VLImageSource::Request {
        std::shared_ptr<bool> live;
        ~Request() override { *live = false; }
      };
      auto r = std::make_unique<Request>();
      r->live = live;
      return r;
    });
  }
  void TearDown() override {
    for (auto it = made.rbegin(); it != made.rend(); ++it) (*it)->returnMe();
    made.clear();
    vela::VLImageSource::setLoader(nullptr);
    vela::VLComponent::setButtonMaker(nullptr);
    installTestClasses(false);
    RuntimeTest::TearDown();
  }
  // Builds the element of the document's root node (the document is kept).
  std::shared_ptr<VLElement> build(const std::string& xml, vela::VLContainer* owner = nullptr) {
    docs.push_back(std::make_unique<pugi::xml_document>());
    EXPECT_TRUE(docs.back()->load_string(xml.c_str())) << xml;
    auto m = VLElement::parse(docs.back()->first_child(), owner);
    EXPECT_TRUE(m.error.empty()) << m.error;
    if (m.element) made.push_back(m.element);
    return m.element;
  }
  std::vector<std::unique_ptr<pugi::xml_document>> docs;
  std::vector<std::shared_ptr<VLElement>> made;
  std::vector<std::string> images;
  std::vector<std::function<void(bool)>> answers;
};

TEST_F(Elements, FactoryTableMapsEveryTagAndTracesTheRest) {
  const auto& tags = VLElement::factoryTags();
  ASSERT_EQ(tags.size(), 49u);
  EXPECT_EQ(tags.front(), "zeto:clip");
  EXPECT_EQ(tags.back(), "zeto:talkbox");
  EXPECT_EQ(std::set<std::string>(tags.begin(), tags.end()).size(), 49u);
  EXPECT_FALSE(VLElement::setTagClass("span", maker<TBox>()));
  struct Case {
    std::string xml;
    std::string type;  // "" for none
    bool traced;
  } cases[] = {
      {"<zeto:bgbox/>", "zeto:bgbox", false},
      {"<zeto:clip/>", "zeto:clip", false},
      {"<zeto:activitytext/>", "zeto:activitytext", false},
      {"<span/>", "", true},
      {"<zeto:nothing/>", "", true},
      // A row without its class yet is traced as unknown.
      {"<zeto:talkbox/>", "", true},
      {"<video/>", "", true},
      // The content namespace under another prefix matches no row.
      {"<z:clip xmlns:z='http://www.zeto.com/vela'/>", "", true},
  };
  std::vector<std::string> told;
  vela::setUnknownTagObserver([&](const std::string& tag, vela::VLContainer*) { told.push_back(tag); });
  for (const auto& c : cases) {
    rt::TraceCapture trace;
    told.clear();
    auto e = build(c.xml);
    EXPECT_EQ(e ? e->type() : "", c.type) << c.xml;
    EXPECT_EQ(trace.contains(VLElement::UNKNOWN_TAG_TRACE), c.traced) << c.xml << " " << trace.text();
    // The observer hears of each dropped node, by the name the trace line ends with.
    ASSERT_EQ(told.size(), c.traced ? 1u : 0u) << c.xml;
    if (c.traced) {
      EXPECT_TRUE(trace.contains(VLElement::UNKNOWN_TAG_TRACE + told[0] + "\n")) << trace.text();
    }
  }
  vela::setUnknownTagObserver({});
  rt::TraceCapture trace;
  pugi::xml_document d;
  d.load_string("<a>text<!--c--></a>", pugi::parse_default | pugi::parse_comments);
  EXPECT_FALSE(VLElement::parse(d.first_child().first_child(), nullptr).element);
  EXPECT_FALSE(VLElement::parse(d.first_child().last_child(), nullptr).element);
  EXPECT_EQ(trace.text(), "");
  // A page under a container that is not a page slot has no owner.
  auto g = build("<zeto:clip><zeto:page/></zeto:clip>");
  auto* group = static_cast<vela::VLContainer*>(g.get());
  ASSERT_EQ(group->childElements().size(), 1u);
  EXPECT_EQ(group->childElements()[0]->owner(), nullptr);
}

TEST_F(Elements, SetUpReadsIdStyleAndGeneratesUniqueIds) {
  auto g = build("<zeto:clip id='g' style='font-size:20px;width:300px;height:200px'>"
                 "<zeto:bgbox style='width:10px;height:10px;-zeto-position-base:right-bottom'/>"
                 "<zeto:bgbox id=''/><zeto:bgbox/></zeto:clip>");
  auto* group = static_cast<vela::VLContainer*>(g.get());
  auto kids = group->childElements();
  ASSERT_EQ(kids.size(), 3u);
  EXPECT_EQ(g->id(), "g");
  EXPECT_EQ(kids[0]->style()->getStyle("font-size").value_or(""), "20px");  // inherited
  EXPECT_EQ(kids[0]->geom()->rect().x, 290);  // laid out in the group's content box
  std::set<std::string> ids;
  for (auto* k : kids) ids.insert(k->id());
  EXPECT_EQ(ids.size(), 3u);
  for (auto* k : {kids[1], kids[2]}) {
    EXPECT_FALSE(k->id().empty());
    EXPECT_EQ(k->id().find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz"), std::string::npos) << k->id();
  }
  // The node's children were consumed.
  EXPECT_FALSE(docs.back()->first_child().first_child());
  EXPECT_EQ(g->loadState(), LoadState::INITED);
  EXPECT_EQ(g->playState(), "uninitialized");
}

TEST_F(Elements, LoadCompletesAfterTheResizePassAndNotTwice) {
  auto e = build("<zeto:bgbox style='width:100px;height:40px'/>");
  int completes = 0;
  e->addEventListener(rt::Event::COMPLETE, [&](rt::Event&) { ++completes; }).release();
  EXPECT_TRUE(e->load());
  EXPECT_EQ(e->loadState(), LoadState::LOADING);
  EXPECT_EQ(completes, 0);  // the background has not painted yet
  EXPECT_FALSE(e->load());  // a second load changes nothing
  e->resized();
  EXPECT_EQ(e->loadState(), LoadState::LOADED);
  EXPECT_EQ(completes, 1);
  EXPECT_FALSE(e->load());
  // Hidden: refused, INITED and invisible until shown.
  auto h = build("<zeto:bgbox style='display:none;width:10px;height:10px'/>");
  EXPECT_FALSE(h->load());
  EXPECT_EQ(h->loadState(), LoadState::INITED);
  EXPECT_FALSE(h->visible());
  h->setDisplay(true, false);
  EXPECT_TRUE(h->visible());
  EXPECT_EQ(h->loadState(), LoadState::LOADING);
  h->resized();
  EXPECT_EQ(h->loadState(), LoadState::LOADED);
}

TEST_F(Elements, BackgroundImagesHoldCompletionUntilTheyArriveOrFail) {
  for (bool ok : {true, false}) {
    images.clear();
    answers.clear();
    auto e = build("<zeto:bgbox style=\"width:50px;height:50px;background-image:url('pics/a.png')\"/>");
    e->load();
    e->resized();
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0], "pics/a.png");
    EXPECT_EQ(e->loadState(), LoadState::LOADING) << ok;
    answers[0](ok);
    EXPECT_EQ(e->loadState(), LoadState::LOADED) << ok;  // a failed picture never holds it back
  }
  // An answer that comes after the element was released is dropped.
  images.clear();
  answers.clear();
  auto late = build("<zeto:bgbox style=\"width:50px;height:50px;background-image:url('b.png')\"/>");
  late->load();
  late->resized();
  late->returnMe();
  made.pop_back();
  answers[0](true);
  EXPECT_EQ(late->loadState(), LoadState::UNLOAD);
}

// A picture icon holds completion like a background picture, also on an element that comes
// back from its pool after completing without an icon.
TEST_F(Elements, IconPicturesHoldCompletionAlsoOnAPooledElementThatHadNone) {
  // (A text element: its pool's next user expects an icon layer; a box's does not.)
  auto plain = build("<zeto:activitytext style='width:50px;height:50px'/>");
  plain->load();
  plain->resized();
  ASSERT_EQ(plain->loadState(), LoadState::LOADED);
  plain->returnMe();
  made.pop_back();
  auto withIcon = build("<zeto:activitytext style='width:50px;height:50px' data-icon='{\"src\":\"i.png\"}'/>");
  ASSERT_EQ(withIcon.get(), plain.get());  // the same object, from the pool
  ASSERT_NE(withIcon->icon(), nullptr);
  withIcon->load();
  withIcon->resized();
  ASSERT_EQ(images, (std::vector<std::string>{"i.png"}));
  EXPECT_EQ(withIcon->loadState(), LoadState::LOADING);
  answers[0](true);
  EXPECT_EQ(withIcon->loadState(), LoadState::LOADED);
  EXPECT_NE(withIcon->icon()->displayObj(), nullptr);
}

// An element that listens to an object it does not own.
class TWatch : public vela::VLPooled<TWatch, VLElement> {
public:
  static constexpr const char* TAG = "zeto:watchbox";
  void watch(rt::EventDispatcher& d) {
    m_conns += d.addEventListener("ping", [this](rt::Event&) { journal().push_back("heard " + id()); });
  }
  // Any other subscription that hands back a connection (a frame hook, a play completion).
  void hold(const std::function<rt::Connection(std::function<void()>)>& subscribe) {
    m_conns += subscribe([this] { journal().push_back("heard " + id()); });
  }
};

TEST_F(Elements, NestedContainersCompleteBottomUp) {
  auto page = build(
      "<zeto:page id='p' style='width:800px;height:600px'>"
      "  <zeto:clip id='outer' style='width:auto'>"
      "    <zeto:bgbox id='a' style='width:10px;height:10px'/>"
      "    <zeto:bgbox id='hidden' style='display:none;width:10px;height:10px'/>"
      "    <zeto:clip id='inner' style='width:auto'>"
      "      <zeto:bgbox id='b' style=\"-zeto-horizontal-position:30px;width:50px;height:20px;"
      "background-image:url('b.png')\"/>"
      "    </zeto:clip>"
      "  </zeto:clip>"
      "  <zeto:clip id='empty' style='width:20px;height:20px'/>"
      "</zeto:page>");
  ASSERT_TRUE(page);
  auto* pg = static_cast<vela::VLContainer*>(page.get());
  std::vector<std::string> order;
  for (const char* id : {"outer", "a", "inner", "b", "empty"}) {
    VLElement* e = pg->getChildByID(id, true);
    ASSERT_TRUE(e) << id;
    e->addEventListener(rt::Event::COMPLETE, [&order, id](rt::Event&) { order.push_back(id); }).release();
  }
  page->addEventListener(rt::Event::COMPLETE, [&order](rt::Event&) { order.push_back("p"); }).release();
  EXPECT_TRUE(page->load());
  page->resized();  // the page's resize pass over its descendants
  // Everything but the picture's branch is done; the page waits for it.
  EXPECT_EQ(order, (std::vector<std::string>{"a", "empty"}));
  EXPECT_EQ(page->loadState(), LoadState::LOADING);
  ASSERT_EQ(answers.size(), 1u);
  answers[0](false);
  EXPECT_EQ(order, (std::vector<std::string>{"a", "empty", "b", "inner", "outer", "p"}));
  // The automatic-size groups wrapped their children as they completed.
  VLElement* inner = pg->getChildByID("inner", true);
  EXPECT_EQ(inner->geom()->bounds().width, 50);
  EXPECT_EQ(inner->geom()->rect().x, 30);
  EXPECT_EQ(pg->getChildByID("hidden", true)->loadState(), LoadState::INITED);
}

TEST_F(Elements, PooledPerClassOnceAndWithoutListeners) {
  vela::registerCommandKinds();
  vela::ActionManager::initInstance(&rt().stage());
  auto page = build("<zeto:page><zeto:activitytext id='t' data-icon='{}' "
                    "data-action='[{\"type\":\"nextpage\",\"trigger\":\"click\"}]'/>"
                    "<zeto:bgbox id='b'/></zeto:page>");
  auto* pg = static_cast<vela::VLContainer*>(page.get());
  VLElement* t = pg->getChildByID("t", false);
  VLElement* b = pg->getChildByID("b", false);
  ASSERT_TRUE(t && b);
  EXPECT_EQ(t->actions().size(), 1u);
  ASSERT_NE(t->icon(), nullptr);
  EXPECT_EQ(b->icon(), nullptr);  // no icon named: no icon layer
  t->geom()->addPlayCompleteListener([] {}).release();
  b->addEventListener(vela::VLGeomEvent::GEOM_CHANGED, [](rt::Event&) {});
  page->load();
  std::size_t texts = TText::poolSize(), boxes = TBox::poolSize(), pages = TPage::poolSize();
  auto keepT = t->shared();
  page->returnMe();
  page->returnMe();  // twice: pooled once
  made.clear();
  EXPECT_EQ(TText::poolSize(), texts + 1);
  EXPECT_EQ(TBox::poolSize(), boxes + 1);  // the text did not land in the box pool
  EXPECT_EQ(TPage::poolSize(), pages + 1);
  EXPECT_EQ(t->loadState(), LoadState::UNLOAD);
  EXPECT_TRUE(t->actions().empty());
  EXPECT_EQ(t->parent(), nullptr);
  for (const char* type : {"click", VLElement::PLAY_COMPLETE, vela::VLGeomEvent::GEOM_CHANGED, rt::Event::COMPLETE}) {
    EXPECT_FALSE(t->hasEventListener(type)) << type;
    EXPECT_FALSE(b->hasEventListener(type)) << type;
  }
  EXPECT_FALSE(b->background()->hasEventListener(rt::Event::COMPLETE));
  EXPECT_FALSE(t->icon()->hasEventListener(rt::Event::COMPLETE));
  // The most recently returned comes back first, set up afresh.
  auto again = build("<zeto:activitytext id='again'/>");
  EXPECT_EQ(again.get(), t);
  EXPECT_EQ(again->id(), "again");
  EXPECT_EQ(again->loadState(), LoadState::INITED);
  vela::ActionManager::releaseInstance();
}

TEST_F(Elements, BadContentAttributes) {
  // "data-action" that is not a JSON array: no actions, traced, and the element goes on.
  rt::TraceCapture trace;
  auto page = build("<zeto:page style='width:50px;height:50px'>"
                    "<zeto:bgbox id='b' data-action='{oops' style='width:5px;height:5px'/></zeto:page>");
  auto* b = static_cast<vela::VLContainer*>(page.get())->getChildByID("b", false);
  ASSERT_TRUE(b);
  EXPECT_TRUE(b->actions().empty());
  EXPECT_TRUE(trace.contains("data-action"));
  EXPECT_TRUE(page->load());
  page->resized();
  EXPECT_EQ(page->loadState(), LoadState::LOADED);
  // A set-up that refuses its node ("data-activity" not an object) answers an error, and the
  // half-built element goes back to its pool with everything built under it.
  auto refuse = [](const char* xml) {
    pugi::xml_document d;
    d.load_string(xml);
    auto m = VLElement::parse(d.first_child(), nullptr);
    EXPECT_FALSE(m.element) << xml;
    EXPECT_FALSE(m.error.empty()) << xml;
  };
  std::size_t pages = TPage::poolSize(), boxes = TBox::poolSize(), groups = TGroup::poolSize();
  refuse("<zeto:page data-activity='nope'><zeto:bgbox/></zeto:page>");
  EXPECT_EQ(TPage::poolSize(), pages + 1);
  EXPECT_EQ(TBox::poolSize(), boxes);  // its children were never built
  // Under a group: the box built before the failing page and the group itself are released
  // too; the next set-ups take them back from the pools.
  refuse("<zeto:clip><zeto:bgbox/><zeto:bgbox/><zeto:page data-activity='[1]'/><zeto:bgbox/></zeto:clip>");
  EXPECT_EQ(TPage::poolSize(), pages + 1);
  EXPECT_EQ(TBox::poolSize(), std::max<std::size_t>(boxes, 2));
  EXPECT_EQ(TGroup::poolSize(), std::max<std::size_t>(groups, 1));
}

TEST_F(Elements, ContainersPassPlayPauseAndResetDown) {
  auto g = build("<zeto:clip id='g'><zeto:bgbox id='1'/><zeto:bgbox id='2'/></zeto:clip>");
  auto h = build("<zeto:clip style='display:none'><zeto:bgbox id='3'/></zeto:clip>");
  g->playElement(false);
  h->playElement(false);
  EXPECT_EQ(h->playState(), "paused");
  EXPECT_EQ(journal(), (std::vector<std::string>{"play 2", "play 1"}));  // the hidden one passed nothing
  journal().clear();
  h->pauseElement();
  EXPECT_EQ(journal(), (std::vector<std::string>{"pause 3"}));
  journal().clear();
  g->initElement();
  EXPECT_EQ(journal(), (std::vector<std::string>{"init 2", "init 1", "reset 2", "reset 1"}));
  // Deep search is depth-first, pre-order; without deep only direct children.
  auto d = build("<zeto:clip><zeto:clip id='x1'><zeto:bgbox id='k'/></zeto:clip><zeto:bgbox id='k'/></zeto:clip>");
  auto* dc = static_cast<vela::VLContainer*>(d.get());
  EXPECT_EQ(dc->getChildByID("k", true)->owner()->id(), "x1");
  EXPECT_EQ(dc->getChildByID("k", false)->owner(), dc);
  EXPECT_EQ(dc->getChildByID("none", true), nullptr);
  std::vector<VLElement*> boxes;
  dc->getChildrenByType("zeto:bgbox", boxes);
  EXPECT_EQ(boxes.size(), 2u);
}

TEST_F(Elements, ResizeFitsTheContentSizeToANaturalSize) {
  struct Case {
    std::string style;
    double nw, nh;
    rt::Point result;
    double w, h;  // content size after
  } cases[] = {
      {"width:100px;height:40px", 0, 50, {0, 50}, 100, 40},
      {"width:300px;height:10px;-zeto-same-ratio:y", 200, 100, {300, 150}, 300, 150},
      {"width:auto", 120, 80, {120, 80}, 120, 80},
      {"width:100px;height:40px", 120, 80, {100, 40}, 100, 40},
  };
  for (const auto& c : cases) {
    auto e = build("<zeto:bgbox style='" + c.style + "'/>");
    auto* box = static_cast<TBox*>(e.get());
    rt::Point r = box->myResizeHandler(false, c.nw, c.nh);
    EXPECT_EQ(r, c.result) << c.style;
    EXPECT_EQ(e->geom()->contentRect().width, c.w) << c.style;
    EXPECT_EQ(e->geom()->contentRect().height, c.h) << c.style;
  }
}

TEST_F(Elements, BubbleBordersFindASiblingLaterInTheDocument) {
  auto g = build("<zeto:clip><zeto:bgbox id='a' style='border:2px solid #000000;-zeto-border-connection-type:bubble;"
                 "-zeto-border-connection-element:b;-zeto-border-connection-position-idx:1;width:20px;height:20px'/>"
                 "<zeto:bgbox id='b' style='width:20px;height:20px'/></zeto:clip>");
  auto* gc = static_cast<vela::VLContainer*>(g.get());
  VLElement* a = gc->getChildByID("a", false);
  VLElement* b = gc->getChildByID("b", false);
  ASSERT_TRUE(a && b && a->geom()->brdL());
  EXPECT_EQ(a->geom()->brdL()->relatedGeom(), b->geom());
  a->returnMe();  // released: the link goes
  EXPECT_EQ(a->geom()->brdL()->relatedGeom(), nullptr);
}

TEST_F(Elements, ActionTargetAnswersThroughItsElement) {
  auto page = build("<zeto:page style='width:800px;height:600px'>"
                    "<zeto:clip id='g' style='padding:10px;width:300px;height:200px'>"
                    "<zeto:bgbox id='a' style='width:20px;height:20px;display:none'/><zeto:bgbox id='b'/></zeto:clip>"
                    "</zeto:page>");
  auto* g = static_cast<vela::VLContainer*>(static_cast<vela::VLContainer*>(page.get())->getChildByID("g", false));
  VLElement* a = g->getChildByID("a", false);
  VLElement* b = g->getChildByID("b", false);
  vela::VLElementGeom* t = a->geom();
  EXPECT_EQ(t->getTargetById("b"), b->geom());
  EXPECT_EQ(t->getTargetById("g"), nullptr);  // direct siblings only
  EXPECT_EQ(page->geom()->getTargetById("g"), nullptr);  // no owner
  EXPECT_EQ(t->limitBound(), rt::Rectangle(10, 10, 300, 200));
  EXPECT_EQ(t->getABSUrl("x.png"), "x.png");
  EXPECT_EQ(t->actionEventTarget(), a);
  // Show and hide go through the element's visibility without changing the authored one.
  page->load();
  EXPECT_FALSE(t->isView());
  EXPECT_TRUE(t->actionView());
  EXPECT_TRUE(a->display());
  EXPECT_FALSE(a->display_org());
  EXPECT_TRUE(a->visible());
  EXPECT_EQ(a->loadState(), LoadState::LOADING);  // shown for the first time: it loads
  EXPECT_TRUE(t->isViewStage());
  g->setDisplay(false, false);
  EXPECT_FALSE(t->isViewStage());  // an ancestor is hidden
  t->actionClear();
  EXPECT_FALSE(a->display());
}

// An element's link (its geometry's link action) goes to the engine's link executor through
// the page hook, with the page holding the element; without an executor it is traced.
TEST_F(Elements, LinksGoToTheLinkExecutorOrAreTraced) {
  auto page = build("<zeto:page style='width:800px;height:600px'><zeto:bgbox id='a'/></zeto:page>");
  VLElement* a = static_cast<vela::VLContainer*>(page.get())->getChildByID("a", false);
  const auto link = vela::LinkData::parse("javascript:void _gotoPage('next');");
  {
    rt::TraceCapture trace;
    a->geom()->doLink(*link);
    EXPECT_TRUE(trace.contains("no link handler"));
  }
  std::vector<std::pair<std::string, vela::VLPage*>> ran;
  vela::VLPageHost::clickLink = [&](const vela::LinkData& l, vela::VLPage* p) { ran.push_back({l.href(), p}); };
  a->geom()->doLink(*link);
  vela::VLPageHost::clickLink = nullptr;
  ASSERT_EQ(ran.size(), 1u);
  EXPECT_EQ(ran[0].first, "next");
  EXPECT_EQ(static_cast<VLElement*>(ran[0].second), dynamic_cast<vela::VLPage*>(a->ownerPage()));
}

TEST_F(Elements, ContentMaskOnlyForShapedOutlines) {
  auto round = build("<zeto:clip style='width:100px;height:60px;border-radius:10px'><zeto:bgbox/></zeto:clip>");
  round->load();
  round->resized();
  auto* box = static_cast<vela::VLContainer*>(round.get())->contentBox();
  ASSERT_TRUE(box->mask());
  EXPECT_EQ(box->mask()->parent(), round.get());
  // The same element set up again as a plain rectangle drops the mask shape made before.
  round->returnMe();
  made.clear();
  auto plain = build("<zeto:clip style='width:100px;height:60px'><zeto:bgbox/></zeto:clip>");
  ASSERT_EQ(plain.get(), round.get());
  plain->load();
  plain->resized();
  EXPECT_FALSE(static_cast<vela::VLContainer*>(plain.get())->contentBox()->mask());
  EXPECT_EQ(plain->numChildren(), 2);  // background and content box only
}

TEST_F(Elements, ComponentElementsWaitForTheirButton) {
  // No component: complete at once on load, drawn as an invisible box that takes touches.
  auto plain = build("<zeto:confirmbtn style='width:40px;height:20px'/>");
  EXPECT_TRUE(plain->load());
  plain->resized();
  EXPECT_EQ(plain->loadState(), LoadState::LOADED);
  EXPECT_EQ(plain->background()->fillType(), vela::VLBackground::COLOR);
  EXPECT_EQ(plain->background()->alpha_org(), 0);
  rt().stage().addChild(plain);
  EXPECT_TRUE(plain->hitTestPoint(20, 10, true));
  EXPECT_EQ(rt().stage().snapshot()->getPixel(20, 10), 0xFFFFFFu);  // nothing shows
  plain->removeFromParent();
  // A button: LOADING until its first picture arrived, then scaled into the content box.
  struct Button : vela::IComponentInfo {
    std::shared_ptr<rt::Sprite> d = rt::make<rt::Sprite>();
    bool loaded = false;
    int loads = 0;
    std::function<void()> cb;
    rt::DisplayObjectPtr disp() override { return d; }
    bool isLoaded() const override { return loaded; }
    double width_org() const override { return loaded ? 80 : NAN; }
    double height_org() const override { return loaded ? 40 : NAN; }
    void load() override { ++loads; }
    void destory() override { d.reset(); }
  };
  std::shared_ptr<Button> button;
  vela::VLComponent::setButtonMaker([&](vela::VLComponent&, const pugi::xml_node& node, std::function<void()> cb) {
    EXPECT_STREQ(node.attribute("src").value(), "btn.png");
    button = std::make_shared<Button>();
    button->cb = std::move(cb);
    return button;
  });
  auto e = build("<zeto:confirmbtn data-icon-type='iconTypeButton' src='btn.png' style='padding:5px;width:40px;height:20px'/>");
  ASSERT_TRUE(button);
  EXPECT_TRUE(e->load());
  e->resized();
  EXPECT_EQ(button->loads, 1);
  EXPECT_EQ(e->loadState(), LoadState::LOADING);
  button->loaded = true;
  button->cb();
  EXPECT_EQ(e->loadState(), LoadState::LOADED);
  EXPECT_EQ(button->d->x(), 5);
  EXPECT_DOUBLE_EQ(button->d->scaleX(), 0.5);
  EXPECT_DOUBLE_EQ(button->d->scaleY(), 0.5);
}

TEST_F(Elements, LoadElementsAndTheirAddresses) {
  // A fixed size: complete as soon as loading starts; the picture shows when it arrives.
  auto fixed = build("<img src='  a.png \xE3\x80\x80' style='width:100px;height:50px'/>");
  EXPECT_TRUE(fixed->load());
  EXPECT_EQ(TImage::requested, (std::vector<std::string>{"a.png"}));
  fixed->resized();
  EXPECT_EQ(fixed->loadState(), LoadState::LOADED);
  // Automatic size: waits for the picture and takes its size.
  auto autoSized = build("<img src='b.png' style='width:auto'/>");
  autoSized->load();
  autoSized->resized();
  EXPECT_EQ(autoSized->loadState(), LoadState::LOADING);
  TImage::pending();
  EXPECT_EQ(autoSized->loadState(), LoadState::LOADED);
  EXPECT_EQ(autoSized->geom()->bounds().width, 120);
  // A hidden picture is fetched in advance.
  TImage::requested.clear();
  auto hidden = build("<img src='c.png' style='display:none;width:10px;height:10px'/>");
  EXPECT_FALSE(hidden->load());
  EXPECT_EQ(TImage::requested, (std::vector<std::string>{"c.png"}));
  // No address: complete at once (an automatic-size one without painting its background).
  auto none = build("<img style='width:auto'/>");
  EXPECT_TRUE(none->load());
  EXPECT_EQ(none->loadState(), LoadState::LOADED);
  // A memory card's picture without an address is hidden for good.
  auto card = build("<zeto:mcard><img/></zeto:mcard>");
  auto* pic = static_cast<vela::VLContainer*>(card.get())->childElements()[0];
  card->load();
  EXPECT_FALSE(pic->display());
  EXPECT_FALSE(pic->display_org());
  EXPECT_FALSE(pic->visible());
}

TEST_F(Elements, GlobalRectOnlyOnTheStage) {
  auto e = build("<zeto:bgbox style='-zeto-horizontal-position:10px;width:30px;height:20px'/>");
  e->load();
  EXPECT_FALSE(e->getGlobalRect());
  rt().stage().addChild(e);
  EXPECT_TRUE(e->getGlobalRect());
  auto temp = rt::make<vela::VLTempElement>();
  EXPECT_EQ(temp->background(), nullptr);
  EXPECT_EQ(temp->icon(), nullptr);
  EXPECT_TRUE(temp->geom());
  e->removeFromParent();
}

// Elements returned to the pool or destroyed while an event is under way are not called for
// the rest of it, nor later; the ones still in use are.
TEST_F(Elements, ReturnedOrDestroyedElementsAreNotCalledBack) {
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string("<zeto:watchbox id='kept'/><zeto:watchbox id='pooled'/><zeto:watchbox id='gone'/>"));
  auto make = [&](const char* id) {
    auto m = TWatch::getInstance(doc.find_child_by_attribute("id", id), nullptr);
    EXPECT_TRUE(m.element) << m.error;
    return std::static_pointer_cast<TWatch>(m.element);
  };
  auto src = std::make_shared<rt::EventDispatcher>();
  auto kept = make("kept");
  auto pooled = make("pooled");
  auto gone = std::make_shared<TWatch>();  // held by nothing else: released means destroyed
  ASSERT_TRUE(gone->init(doc.find_child_by_attribute("id", "gone"), nullptr).ok());
  kept->watch(*src);
  rt::Connection killer = src->addEventListener("ping", [&](rt::Event&) {
    journal().push_back("release");
    if (pooled) pooled->returnMe();
    pooled.reset();
    gone.reset();
  });
  pooled->watch(*src);
  gone->watch(*src);
  for (int i = 0; i < 2; ++i) {
    rt::Event ping("ping");
    src->dispatchEvent(ping);
  }
  EXPECT_EQ(journal(), (std::vector<std::string>{"heard kept", "release", "heard kept", "release"}));
  killer.disconnect();
  kept->returnMe();
}

// The same for the runtime's frame hooks and an element's play completions: an element
// returned to its pool or destroyed while one is being delivered is not called by it (a
// destroyed one would be a use after free).
TEST_F(Elements, ReturnedOrDestroyedElementsMissFramesAndPlayCompletions) {
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string("<zeto:watchbox id='src'/><zeto:watchbox id='kept'/><zeto:watchbox id='pooled'/>"
                              "<zeto:watchbox id='gone'/>"));
  auto node = [&](const char* id) { return doc.find_child_by_attribute("id", id); };
  auto make = [&](const char* id) {
    auto m = TWatch::getInstance(node(id), nullptr);
    EXPECT_TRUE(m.element) << m.error;
    return std::static_pointer_cast<TWatch>(m.element);
  };
  auto source = make("src");
  ASSERT_TRUE(source);
  using Subscribe = std::function<rt::Connection(std::function<void()>)>;
  struct Case {
    const char* what;
    Subscribe subscribe;
    std::function<void()> deliver;
  };
  const Case cases[] = {
      {"frame hook", [&](std::function<void()> fn) { return rt().addFrameHook(std::move(fn)); },
       [&] { rt().stepFrame(); }},
      {"play complete", [&](std::function<void()> fn) { return source->geom()->addPlayCompleteListener(std::move(fn)); },
       [&] {
         rt::Event done(VLElement::PLAY_COMPLETE);
         source->geomDisplay()->dispatchEvent(done);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    journal().clear();
    auto kept = make("kept");
    auto pooled = make("pooled");
    auto gone = std::make_shared<TWatch>();  // held by nothing else: released means destroyed
    ASSERT_TRUE(kept && pooled && gone->init(node("gone"), nullptr).ok());
    kept->hold(c.subscribe);
    rt::Connection killer = c.subscribe([&] {
      journal().push_back("release");
      if (pooled) pooled->returnMe();
      pooled.reset();
      gone.reset();
    });
    pooled->hold(c.subscribe);
    gone->hold(c.subscribe);
    c.deliver();
    c.deliver();
    EXPECT_EQ(journal(), (std::vector<std::string>{"heard kept", "release", "heard kept", "release"}));
    killer.disconnect();
    kept->returnMe();
    // A returned element hears nothing more either.
    journal().clear();
    c.deliver();
    EXPECT_TRUE(journal().empty()) << journal().front();
  }
  source->returnMe();
}

}  // namespace

// Element building refuses a tree nested past the limit, however the tree was made (here one
// built in memory, never parsed): the outermost element fails its set-up, and nothing of it
// is left half built.
TEST_F(Elements, BuildingRefusesTreesNestedPastTheLimit) {
  struct Case {
    int levels;
    bool made;
  } cases[] = {{VLElement::maxDepth, true}, {VLElement::maxDepth + 1, false}, {20000, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.levels);
    pugi::xml_document doc;
    pugi::xml_node n = doc.append_child("zeto:clip");
    for (int i = 1; i < c.levels; ++i) n = n.append_child("zeto:clip");
    auto m = VLElement::parse(doc.first_child(), nullptr);
    EXPECT_EQ(m.element != nullptr, c.made);
    EXPECT_EQ(m.error.empty(), c.made) << m.error;
    if (m.element) m.element->returnMe();
  }
}
