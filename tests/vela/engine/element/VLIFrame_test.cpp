// The web frame: its web view opens over its box on the current page slot while it plays,
// closes when it pauses, hides or is returned, takes only web addresses with encoded values,
// and never follows a page of the frame to one of the service's command URLs.
#include "vela/engine/element/VLIFrame.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "rt/display/Stage.h"
#include "rt/files/FileSystem.h"
#include "rt/web/HeadlessWebView.h"
#include "tests/support/SampleServiceFixture.h"
#include "tests/support/TestSupport.h"
#include "vela/common/action/ActionManager.h"
#include "vela/common/pool/DelayPool.h"
#include "vela/engine/element/VLContentElements.h"
#include "vela/engine/element/base/VLBody.h"
#include "vela/engine/element/base/VLPage.h"
#include "vela/engine/element/base/VLPageHost.h"

namespace {

using vela::VLBody;
using vela::VLIFrame;
using vela::VLPageHost;

class WebFrame : public parlo::test::RuntimeTest {
protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    vela::VLContentElements::install();
    vela::ActionManager::initInstance(&rt().stage());
    vela::DelayPool::allocateDelay(&rt().stage(), 30, 10);
    VLPageHost::reset();
    VLPageHost::currentBody = [this] { return current; };
    views = std::make_shared<rt::HeadlessWebViewProvider>();
    rt().setService<rt::WebViewProvider>(views);
    root = parlo::test::tempDir("iframe");
    parlo::service::ServiceOptions o;
    o.root = root;
    server = std::make_unique<parlo::test::SampleServer>(o);
    std::filesystem::create_directories(root + "/web");
    rt::FileSystem::writeFile(root + "/web/frame.html",
                              "<html><title>frame</title><a href='next.html'>next</a>"
                              "<a href='/parlo/2mgr/viewactivity/?data=%7B%7D'>study</a>"
                              "<a href='/parlo%2F2mgr%2Fviewactivity/?data=%7B%7D'>escaped</a>"
                              "<a href='javascript:void(0)'>script</a><a href='file:///etc/passwd'>file</a></html>");
    rt::FileSystem::writeFile(root + "/web/next.html", "<html><title>next</title></html>");
  }
  void TearDown() override {
    for (auto& b : slots) b->returnMe();
    slots.clear();
    VLIFrame::setInfo("", "");
    server.reset();
    vela::DelayPool::deallocateDelay();
    vela::ActionManager::releaseInstance();
    VLPageHost::reset();
    RuntimeTest::TearDown();
  }
  // A loaded slot on the stage whose base page holds the markup.
  VLBody* slot(const std::string& markup) {
    auto b = VLBody::getInstance();
    slots.push_back(b);
    docs.push_back(std::make_unique<pugi::xml_document>());
    const std::string xml = "<zeto:page xmlns:zeto='http://parlo.local/vela/' style='width:800px;height:600px' data-activity='{\"activity_type\":\"mm\"}'>" + markup +
                            "</zeto:page>";
    EXPECT_TRUE(docs.back()->load_string(xml.c_str()));
    auto m = vela::VLPage::getInstance(docs.back()->first_child(), b.get());
    EXPECT_TRUE(m.error.empty()) << m.error;
    b->addPage(dynamic_cast<vela::VLPage*>(m.element.get()));
    b->setBaseBody(b.get());
    rt().stage().addChild(b);
    EXPECT_TRUE(b->load());
    return b.get();
  }
  VLIFrame& frame(VLBody* b, const std::string& id = "f") {
    auto* e = b->getChildByID(id, true);
    EXPECT_TRUE(e) << id;
    return static_cast<VLIFrame&>(*e);
  }
  std::shared_ptr<rt::HeadlessWebView> view(VLIFrame& f) {
    return std::dynamic_pointer_cast<rt::HeadlessWebView>(f.webView());
  }
  bool loaded(const std::shared_ptr<rt::HeadlessWebView>& v) {
    return rt().waitFor([&] { return !v->loading() && !v->location().empty(); }, 10000);
  }
  std::string frameTag(const std::string& src, const std::string& extra = "") {
    return "<iframe id='f' style='-zeto-horizontal-position:50px;-zeto-vertical-position:60px;width:300px;height:200px' "
           "src='" + src + "' " + extra + "/>";
  }

  std::string root;
  std::unique_ptr<parlo::test::SampleServer> server;
  std::shared_ptr<rt::HeadlessWebViewProvider> views;
  std::vector<std::shared_ptr<VLBody>> slots;
  std::vector<std::unique_ptr<pugi::xml_document>> docs;
  VLBody* current = nullptr;
};

TEST_F(WebFrame, OpensAtItsBoxWithTheValuesEncodedIntoTheAddress) {
  VLIFrame::setInfo("kim & lee", "k/=?#");
  VLBody* b = slot(frameTag(server->url("/web/frame.html") + "?u={uid}&amp;amp;k={key}&amp;amp;again={uid}"));
  VLIFrame& f = frame(b);
  EXPECT_EQ(f.src(), server->url("/web/frame.html") + "?u={uid}&k={key}&again={uid}");
  current = b;
  b->playBasePage();
  auto v = view(f);
  ASSERT_TRUE(v);
  ASSERT_TRUE(loaded(v));
  EXPECT_EQ(v->location(), server->url("/web/frame.html") + "?u=kim%20%26%20lee&k=k%2F%3D%3F%23&again=kim%20%26%20lee");
  EXPECT_EQ(v->title(), "frame");
  ASSERT_TRUE(v->viewPort());
  EXPECT_EQ(*v->viewPort(), rt::Rectangle(50, 60, 300, 200));
  EXPECT_EQ(v->stage().get(), &rt().stage());
  // The element itself draws nothing.
  EXPECT_EQ(f.alpha(), 0);
  f.etcSetAlpha(0.7);
  EXPECT_EQ(f.alpha(), 0);
  // The viewport follows the element on the stage.
  b->setPosition(10, 5);
  rt().stage().setSize(1000, 700);
  EXPECT_EQ(*v->viewPort(), rt::Rectangle(60, 65, 300, 200));
  f.geom()->chgLeftTop(100, 100);
  f.changedGeomMatrix();
  EXPECT_EQ(*v->viewPort(), rt::Rectangle(110, 105, 300, 200));
}

TEST_F(WebFrame, APageInTheFrameNeverReachesACommandUrlOrAnotherScheme) {
  VLBody* b = slot(frameTag(server->url("/web/frame.html")));
  current = b;
  b->playBasePage();
  auto v = view(frame(b));
  ASSERT_TRUE(v && loaded(v));
  bool shellSaw = false;
  // A listener after the frame's own, as the shell's command handling would be.
  v->addEventListener(rt::Event::LOCATION_CHANGING, [&](rt::Event& e) {
    if (!e.isDefaultPrevented()) shellSaw = true;
  }).release();
  for (const char* link : {"study", "escaped", "file"}) {
    SCOPED_TRACE(link);
    EXPECT_FALSE(v->clickLink(link));
    EXPECT_EQ(v->location(), server->url("/web/frame.html"));
  }
  EXPECT_FALSE(shellSaw);
  // An ordinary link is followed.
  EXPECT_TRUE(v->clickLink("next"));
  ASSERT_TRUE(rt().waitFor([&] { return v->title() == "next"; }, 10000));
}

TEST_F(WebFrame, OnlyWebAddressesOpen) {
  for (const std::string& src : {std::string("javascript:alert(1)"), std::string("file:///etc/passwd"),
                                std::string("ftp://127.0.0.1/a"), std::string("rtmp://127.0.0.1/live/a"),
                                std::string("frame.html"), std::string(""),
                                server->url("/parlo/2mgr/viewactivity/?data=%7B%7D")}) {
    SCOPED_TRACE(src);
    VLBody* b = slot(frameTag(src));
    current = b;
    b->playBasePage();
    EXPECT_EQ(frame(b).webView(), nullptr);
    b->pauseBasePage();
  }
  EXPECT_TRUE(views->views().empty());
}

TEST_F(WebFrame, ClosesWhenItPausesHidesOrIsReturnedAndOpensAgainAnew) {
  VLBody* b = slot(frameTag(server->url("/web/frame.html")));
  VLIFrame& f = frame(b);
  current = b;
  b->playBasePage();
  auto first = view(f);
  ASSERT_TRUE(first && loaded(first));
  // Paused with its page: emptied, off the stage and disposed of.
  b->pauseBasePage();
  EXPECT_EQ(f.webView(), nullptr);
  EXPECT_TRUE(first->disposed());
  EXPECT_EQ(first->stage(), nullptr);
  EXPECT_EQ(first->history().back(), server->url("/web/frame.html"));
  // Played again: a new view loads the page anew.
  b->playBasePage();
  auto second = view(f);
  ASSERT_TRUE(second);
  EXPECT_NE(second, first);
  // Hidden and shown (as an action does).
  f.setDisplay(false, false);
  EXPECT_EQ(f.webView(), nullptr);
  EXPECT_TRUE(second->disposed());
  f.setDisplay(true, false);
  ASSERT_TRUE(f.webView());
  // setEmbed, as the play and stop commands do.
  f.setEmbed(false);
  EXPECT_EQ(f.webView(), nullptr);
  f.setEmbed(true);
  auto third = view(f);
  ASSERT_TRUE(third);
  // Returned with its slot.
  for (auto& s : slots) s->returnMe();
  slots.clear();
  EXPECT_TRUE(third->disposed());
  EXPECT_EQ(third->stage(), nullptr);
}

TEST_F(WebFrame, OpensOnlyOnTheCurrentSlotAndWhenAuthoredVisible) {
  VLBody* preloaded = slot(frameTag(server->url("/web/frame.html")));
  VLBody* shown = slot(frameTag(server->url("/web/frame.html")));
  current = shown;
  preloaded->playBasePage();
  EXPECT_EQ(frame(preloaded).webView(), nullptr);
  current = preloaded;
  preloaded->playBasePage();
  EXPECT_NE(frame(preloaded).webView(), nullptr);
  // Authored hidden: nothing when its page plays, nor when an action plays it.
  VLBody* hidden = slot("<iframe id='f' style='width:300px;height:200px;display:none' src='" +
                        server->url("/web/frame.html") + "'/>");
  current = hidden;
  hidden->playBasePage();
  EXPECT_FALSE(frame(hidden).embedWanted());
  EXPECT_EQ(frame(hidden).webView(), nullptr);
  frame(hidden).setEmbed(true);
  EXPECT_EQ(frame(hidden).webView(), nullptr);
}

}  // namespace
