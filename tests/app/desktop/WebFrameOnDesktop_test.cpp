// The sample book's media page on the desktop host, under its own Xvfb: the web frame's
// WebKit view is placed at the frame's box (checked on the window's screenshot), and a command
// URL that the frame's page navigates to is refused, the page staying where it is.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <pugixml.hpp>

#include "rt/core/Runtime.h"
#include "rt/desktop/DesktopHost.h"
#include "rt/desktop/DesktopWindow.h"
#include "rt/desktop/GtkWebView.h"
#include "rt/display/Stage.h"
#include "rt/files/FileSystem.h"
#include "rt/image/ImageCodec.h"
#include "rt/web/LocationChangeEvent.h"
#include "tests/support/SampleServiceFixture.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XvfbEnvironment.h"
#include "vela/common/action/ActionManager.h"
#include "vela/common/pool/DelayPool.h"
#include "vela/engine/element/VLContentElements.h"
#include "vela/engine/element/VLIFrame.h"
#include "vela/engine/element/base/VLBody.h"
#include "vela/engine/element/base/VLPage.h"
#include "vela/engine/element/base/VLPageHost.h"

namespace {

using vela::VLPageHost;

class WebFrameOnDesktop : public ::testing::Test {
protected:
  void SetUp() override {
    if (!parlo::test::XvfbEnvironment::ready()) GTEST_SKIP() << "no X server (Xvfb) could be started";
    rt::RuntimeOptions o;
    o.manualClock = false;
    o.stageWidth = 800;
    o.stageHeight = 600;
    runtime = std::make_unique<rt::Runtime>(o);
    host = std::make_unique<rt::DesktopHost>(*runtime, rt::DeviceProfile{});
    host->window().show();
    parlo::service::ServiceOptions so;
    so.root = parlo::test::sourcePath("sample");
    server = std::make_unique<parlo::test::SampleServer>(so);
    vela::DelayPool::allocateDelay(&runtime->stage(), 30, 10);
    vela::ActionManager::initInstance(&runtime->stage());
    vela::VLContentElements::install();
    VLPageHost::reset();
    const std::string base = server->url("/content/activities");
    VLPageHost::bookInfo = [base](const std::string& key) { return key == "data-base-url" ? base : std::string(); };
    VLPageHost::currentBody = [this] { return body.get(); };
  }
  void TearDown() override {
    if (body) body->returnMe();
    body.reset();
    VLPageHost::reset();
    vela::ActionManager::releaseInstance();
    vela::DelayPool::deallocateDelay();
    host.reset();
    runtime.reset();
    server.reset();
  }
  // Runs the loop until pred holds, asking it every 50 ms.
  bool until(const std::function<bool()>& pred, int ms = 15000) { return parlo::test::untilOnWindow(host->window(), pred, ms); }
  int countPixels(const rt::BitmapData& shot, const rt::Rectangle& r, const std::function<bool(std::uint32_t)>& pred) {
    int n = 0;
    for (int y = int(r.y); y < int(r.y + r.height) && y < shot.height(); ++y)
      for (int x = int(r.x); x < int(r.x + r.width) && x < shot.width(); ++x)
        if (pred(shot.getPixel(x, y) & 0xFFFFFF)) ++n;
    return n;
  }

  std::unique_ptr<rt::Runtime> runtime;
  std::unique_ptr<rt::DesktopHost> host;
  std::unique_ptr<parlo::test::SampleServer> server;
  std::shared_ptr<vela::VLBody> body;
  // The page is made from a node of this document, and a pugixml node is only a handle, so the
  // document is kept in the fixture until after TearDown.
  pugi::xml_document doc;
};

// The frame page's background, #2060c0.
bool frameBlue(std::uint32_t c) {
  // Each channel may be up to 23 off: red 9 to 55, green 73 to 119, blue 169 to 215, so white is
  // not counted.
  return std::abs(int(c >> 16) - 0x20) < 24 && std::abs(int((c >> 8) & 0xFF) - 0x60) < 24 && std::abs(int(c & 0xFF) - 0xC0) < 24;
}

TEST_F(WebFrameOnDesktop, TheFrameSitsAtItsBoxAndACommandUrlInItIsRefused) {
  auto xml = rt::FileSystem::readFile(parlo::test::sourcePath("sample/content/activities/pages/embeds.xml"));
  ASSERT_TRUE(xml);
  ASSERT_TRUE(doc.load_string(xml->c_str()));
  body = vela::VLBody::getInstance();
  auto made = vela::VLPage::getInstance(doc.first_child().first_child(), body.get());
  ASSERT_TRUE(made.error.empty()) << made.error;
  body->addPage(dynamic_cast<vela::VLPage*>(made.element.get()));
  body->setBaseBody(body.get());
  runtime->stage().addChild(body);
  body->load();
  ASSERT_TRUE(until([&] { return body->loadState() >= vela::LoadState::LOADED; }));
  body->playBasePage();
  auto* frame = dynamic_cast<vela::VLIFrame*>(body->getChildByID("reading", true));
  ASSERT_TRUE(frame);
  auto view = std::dynamic_pointer_cast<rt::GtkWebView>(frame->webView());
  ASSERT_TRUE(view) << "a WebKit view on the desktop";
  // Asking for the title as well makes the wait end on the frame's own page, not on a view that
  // merely is not loading.
  ASSERT_TRUE(until([&] { return !view->loading() && view->title() == "읽기 자료"; })) << view->location();
  EXPECT_EQ(view->location(), server->url("/content/activities/pages/assets/frame.html?uid=&key="));

  // At the frame's box: 440, 110, 320 x 240 on an unscaled stage.
  ASSERT_TRUE(view->viewPort());
  EXPECT_EQ(*view->viewPort(), rt::Rectangle(440, 110, 320, 240));
  const rt::Rectangle a = host->window().nativeAllocation(GTK_WIDGET(view->webKitView()));
  EXPECT_NEAR(a.x, 440, 1);
  EXPECT_NEAR(a.y, 110, 1);
  EXPECT_NEAR(a.width, 320, 1);
  EXPECT_NEAR(a.height, 240, 1);
  // On screen: the frame page's blue fills the box, and none of it shows outside.
  rt::BitmapDataPtr shot;
  // The bar is 53760 of the box's 76800 pixels, which leaves room for whatever else the page
  // draws. Each ask takes a new shot, and the last one serves the checks below.
  ASSERT_TRUE(until([&] {
    shot = host->window().screenshot();
    return shot && countPixels(*shot, rt::Rectangle(440, 110, 320, 240), frameBlue) > 320 * 240 * 7 / 10;
  })) << "the frame's page never reached the screen";
  // The two strips keep clear of the box, by 4 pixels on the left and 6 below, so a shift of one
  // pixel does not fail them.
  EXPECT_EQ(countPixels(*shot, rt::Rectangle(400, 110, 36, 240), frameBlue), 0);
  EXPECT_EQ(countPixels(*shot, rt::Rectangle(440, 356, 320, 40), frameBlue), 0);
  rt::FileSystem::writeFile(std::string(PARLO_BINARY_DIR) + "/web-frame-on-desktop.png", rt::ImageCodec::encodePng(*shot));

  // The page's own script goes to a command URL: refused, the page stays.
  int refused = 0;
  // Counts a change only if its default is already prevented when this listener runs, so it sees
  // the refusal without causing it.
  view->addEventListener(rt::Event::LOCATION_CHANGING, [&](rt::Event& e) {
    if (e.isDefaultPrevented()) ++refused;
  }, false, -1).release();
  view->evaluate("location.href='/parlo/2mgr/viewactivity/?data=%7B%22idx%22%3A1%7D'; 1");
  ASSERT_TRUE(until([&] { return refused > 0; }, 10000));
  // This pred never holds, so the loop simply runs for 500 ms, time enough for a wrongly followed
  // address to show up.
  until([] { return false; }, 500);
  EXPECT_EQ(view->location(), server->url("/content/activities/pages/assets/frame.html?uid=&key="));
  EXPECT_EQ(view->title(), "읽기 자료");
  // An ordinary link of the page is followed.
  view->evaluate("location.href='frame.html?read=2'; 1");
  EXPECT_TRUE(until([&] { return view->location().find("read=2") != std::string::npos; }, 10000));

  // The page paused: the view goes.
  body->pauseBasePage();
  // The local pointer keeps the view object alive after the frame lets go of it, so its disposed
  // state can still be read.
  EXPECT_EQ(frame->webView(), nullptr);
  EXPECT_TRUE(view->disposed());
}

}  // namespace
