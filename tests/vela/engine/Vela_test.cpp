#include "vela/engine/Vela.h"

#include <gtest/gtest.h>

#include "rt/display/Sprite.h"
#include "rt/net/UrlOpener.h"
#include "rt/text/CompositionArea.h"
#include "rt/text/TextFlow.h"
#include "tests/vela/engine/BookFixture.h"
#include "vela/common/action/LinkData.h"
#include "vela/common/player/MediaPlayer.h"
#include "vela/engine/activity/VLActivity.h"
#include "vela/engine/element/base/VLBody.h"
#include "vela/widgets/progressbar/ZETOPROGRESS.h"

using parlo::test::BookTest;
using vela::LinkData;
using vela::Vela;
using vela::VelaEvent;
using vela::VLConfig;
using vela::VLPage;

namespace {

class VelaTest : public BookTest {
protected:
  static LinkData pageLink(const std::string& word, const std::string& count = "") {
    return LinkData(LinkData::TYPE_PAGE, LinkData::LINK_PAGE, word, count);
  }
  VLPage* basePage() const { return box().curBody()->basePage(); }
  // Opens a book of n slots at page `at`.
  void openAt(int slots, int at) {
    open(slots);
    if (at > 1) {
      box().gotoPage(at);
      finishTurn();
      settle();
    }
    ASSERT_EQ(box().getCurrentPage(), at);
    events.clear();
  }
};

TEST_F(VelaTest, PageRectangleFollowsThePageModelAndTheViewRatio) {
  const struct {
    vela::Json model;
    double ratio;
    rt::Rectangle rect;
  } cases[] = {
      {{{"isDoublePage", false}}, -1, {0, 0, 600, 800}},
      {{{"isDoublePage", false}}, 2, {0, -200, 600, 1200}},
      {{{"isDoublePage", false}}, 1, {0, 0, 600, 800}},  // already taller than the ratio
      {{{"isDoublePage", true}}, -1, {0, 0, 1200, 800}},
      {{{"isDoublePage", true}, {"isVerticalTurn", true}}, -1, {0, 0, 600, 1600}},
      {{{"isDoublePage", true}, {"isOneImgTwoPage", true}}, -1, {0, 0, 600, 800}},
      {{{"pageWidth", 400}, {"pageHeight", 300}, {"isDoublePage", false}}, -1, {0, 0, 400, 300}},
      // Values of the wrong kind keep what was there.
      {{{"pageWidth", "wide"}, {"pageHeight", -5}, {"isDoublePage", "yes"}}, -1, {0, 0, 400, 300}},
  };
  for (const auto& c : cases) {
    Vela::instance().initVariable(c.model);
    VLConfig::viewRatio = c.ratio;
    EXPECT_EQ(Vela::instance().getBodyRect(), c.rect) << c.model.dump() << " ratio " << c.ratio;
    Vela::instance().initVariable({{"isVerticalTurn", false}, {"isOneImgTwoPage", false}});
  }
  Vela::instance().initVariable({{"pageFix", 2}, {"zoomLevel", 3}, {"isOldTurn", true}, {"isDoublePage", true}});
  EXPECT_EQ(Vela::instance().pageFix(), 2);
  EXPECT_EQ(Vela::instance().maxZoomLevel(), 3u);
  EXPECT_TRUE(Vela::instance().isOldTurn());
  EXPECT_TRUE(Vela::instance().isDoublePage_org());
}

// A slot lays its pages out in the root's page rectangle, read at each use: the book's page
// size, fitted to the view ratio.
TEST_F(VelaTest, SlotsHaveThePageRectangle) {
  vela::VLBody* body = addSlot(colouredPage("#ff0000"));
  struct Case {
    unsigned width, height;
    double ratio;
    rt::Rectangle rect;
  } cases[] = {
      {600, 800, -1, {0, 0, 600, 800}},
      {600, 800, 2, {0, -200, 600, 1200}},
      {800, 600, -1, {0, 0, 800, 600}},
  };
  for (const Case& c : cases) {
    Vela::instance().initVariable({{"pageWidth", c.width}, {"pageHeight", c.height}});
    VLConfig::viewRatio = c.ratio;
    EXPECT_EQ(body->geom()->rect(), c.rect) << c.width << "x" << c.height << " ratio " << c.ratio;
    EXPECT_EQ(body->geom()->contentRect(), c.rect) << c.width << "x" << c.height << " ratio " << c.ratio;
    EXPECT_EQ(body->geom()->paddingLeft() + body->geom()->paddingTop(), 0);
  }
  // A fresh slot out of the pool has it too.
  auto other = vela::VLBody::getInstance();
  EXPECT_EQ(other->geom()->rect(), (rt::Rectangle{0, 0, 800, 600}));
  other->returnMe();
}

TEST_F(VelaTest, VersionReportHasALinePerPart) {
  EXPECT_EQ(Vela::getVersions(), std::string("viewer version : 2.5.231\r\nplayer version : ") +
                                     vela::MediaPlayer::VERSION + "\r\naction version : " +
                                     vela::ActionManager::VERSION + "\r\n");
}

TEST_F(VelaTest, UnloadRunsAnyNumberOfTimes) {
  Vela::instance().unload();
  Vela::instance().unload();
  EXPECT_EQ(count(vela::VLViewBox::UNLOAD), 2);
  open(2);
  Vela::instance().unload();
  Vela::instance().unload();
  EXPECT_EQ(count(vela::VLViewBox::UNLOAD), 4);
  EXPECT_TRUE(box().bodys().empty());
  EXPECT_EQ(&Vela::progressBar(), &Vela::progressBar());
}

// Page links: the step is the link's count (anything but a positive number is one page).
TEST_F(VelaTest, PageLinksTurnByTheirCount) {
  const struct {
    int at;
    const char* word;
    const char* count;
    int target;            // 0: no turn
    const char* event;     // the one event sent, or none
  } cases[] = {
      {3, "next", "1", 0, VelaEvent::ACTIVITY_ENDED},  // next on the last page ends the activity
      {3, "next", "2", 0, nullptr},                    // by two on the last page: nothing
      {2, "next", "2", 0, nullptr},                    // by two on the page before: nothing
      {1, "next", "2", 3, VelaEvent::FLIP_STARTED},
      {1, "next", "", 2, VelaEvent::FLIP_STARTED},
      {1, "next", "0", 2, VelaEvent::FLIP_STARTED},
      {1, "next", "-2", 2, VelaEvent::FLIP_STARTED},
      {1, "next", "abc", 2, VelaEvent::FLIP_STARTED},
      {1, "prev", "1", 0, nullptr},                    // prev on the first page
      {3, "prev", "", 2, VelaEvent::FLIP_STARTED},
      {3, "prev", "2", 1, VelaEvent::FLIP_STARTED},
      {2, "prev", "2", 0, nullptr},
      {2, "close", "", 0, VelaEvent::CLOSE_PAGE},
      {2, "first", "", 0, nullptr},
      {2, "last", "", 0, nullptr},
      {2, "pageID", "p1", 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "page " << c.at << " " << c.word << "(" << c.count << ")");
    openAt(3, c.at);
    int target = 0;
    auto key = box().addEventListener(VelaEvent::FLIP_STARTED, [&](rt::Event&) { target = box().flipTargetPage(); });
    Vela::clickLink(pageLink(c.word, c.count), basePage());
    key.disconnect();
    EXPECT_EQ(target, c.target);
    if (c.event) {
      ASSERT_FALSE(events.empty());
      EXPECT_EQ(events.front(), c.event);
    } else {
      EXPECT_TRUE(events.empty());
    }
    finishTurn();
    settle();
    Vela::instance().unload();
  }
}

TEST_F(VelaTest, APageLinkDuringATurnIsIgnored) {
  openAt(3, 1);
  box().flip(true);
  events.clear();
  Vela::clickLink(pageLink("next"), basePage());
  EXPECT_TRUE(events.empty());
  finishTurn();
  settle();
  EXPECT_EQ(box().getCurrentPage(), 2);
}

TEST_F(VelaTest, CompleteLinksMarkTheSlotEachTime) {
  openAt(2, 1);
  const LinkData done(LinkData::TYPE_COMPLETE, "", "", "");
  Vela::clickLink(done, basePage());
  Vela::clickLink(done, nullptr);
  EXPECT_EQ(count(VelaEvent::PAGE_COMPLETE), 2);
  EXPECT_TRUE(box().isCurrentComplete());
}

TEST_F(VelaTest, ClosePopupOnABasePageAnswersItAndKeepsIt) {
  openAt(1, 1);
  VLPage* base = basePage();
  ASSERT_FALSE(base->activity()->user_isAll());
  Vela::clickLink(pageLink(LinkData::POPUP_CLOSE), base);
  EXPECT_TRUE(base->activity()->user_isAll());
  ASSERT_EQ(box().curBody()->pages().size(), 1u);
  EXPECT_EQ(box().curBody()->basePage(), base);
}

// An action link starts the page's action of that unic by the trigger "event"; the action
// here completes the slot through its own link, so the page's events show it ran.
TEST_F(VelaTest, ActionLinksStartTheMatchingActionOfTheirPage) {
  addSlot(colouredPage("#ff0000", R"(data-action='[{"type":"complete","trigger":"event","unic":"done"}]')"));
  box().setCurBody(box().bodys()[0].get());
  settle();
  events.clear();
  const struct {
    const char* unic;
    bool withPage;
    int completes;
  } cases[] = {{"nothing", true, 0}, {"done", false, 0}, {"done", true, 1}};
  for (const auto& c : cases) {
    Vela::clickLink(LinkData(LinkData::TYPE_ACTION, LinkData::LINK_ACTION, c.unic, c.unic), c.withPage ? basePage() : nullptr);
    rt().advance(100);
    EXPECT_EQ(count(VelaEvent::PAGE_COMPLETE), c.completes) << c.unic << " page " << c.withPage;
  }
}

TEST_F(VelaTest, ActivityLinksWithoutTheirEntryDoNothing) {
  const LinkData link(LinkData::TYPE_ACTIVITY, "", "", "u-none");
  Vela::clickLink(link, nullptr);  // no slot
  openAt(1, 1);
  const std::size_t shown = box().curBody()->pages().size();
  Vela::clickLink(link, basePage());
  EXPECT_EQ(box().curBody()->pages().size(), shown);
  EXPECT_TRUE(events.empty());
}

// Only web, mail and telephone addresses leave the application, as the opener's requests show.
TEST_F(VelaTest, UrlLinksOpenOnlyWebMailAndTelephoneAddresses) {
  const struct {
    LinkData link;
    const char* opened;  // null: never handed to the opener
  } cases[] = {
      {*LinkData::parse("http://parlo.kr/a"), "http://parlo.kr/a"},
      {*LinkData::parse("https://parlo.kr/b?c=1"), "https://parlo.kr/b?c=1"},
      {*LinkData::parse("mail:me@parlo.kr"), "mailto:me@parlo.kr"},
      {*LinkData::parse("tel:010-1234"), "tel:010-1234"},
      {*LinkData::parse("javascript:alert(1)"), nullptr},
      {*LinkData::parse("file:///etc/passwd"), nullptr},
      {*LinkData::parse("http://"), nullptr},
      {LinkData(LinkData::TYPE_URL, "javascript:", "alert(1)", ""), nullptr},
      {LinkData(LinkData::TYPE_URL, "", "file:///etc/passwd", ""), nullptr},
      {LinkData(LinkData::TYPE_URL, "ftp://", "parlo.kr", ""), nullptr},
      {LinkData(LinkData::TYPE_URL, LinkData::LINK_HTTP, "a\nb", ""), nullptr},
  };
  std::vector<std::string> want;
  for (const auto& c : cases) {
    Vela::clickLink(c.link, nullptr);
    if (c.opened) want.push_back(c.opened);
  }
  auto* opener = dynamic_cast<rt::HeadlessUrlOpener*>(&rt::UrlOpener::get());
  ASSERT_NE(opener, nullptr);
  std::vector<std::string> got;
  for (const auto& r : opener->requests()) {
    got.push_back(r.url);
    EXPECT_EQ(r.windowName, "_blank");
    EXPECT_TRUE(r.opened);
  }
  EXPECT_EQ(got, want);
}

// A rich-text link runs with the page that shows its flow; a flow in no page, or not
// composed anywhere, does nothing. Element links reach the executor through the page hook.
TEST_F(VelaTest, TextLinksRunWithThePageThatShowsTheirFlow) {
  openAt(1, 1);
  const LinkData done(LinkData::TYPE_COMPLETE, "", "", "");
  auto flow = std::make_shared<rt::TextFlow>();
  Vela::clickLinkFromFlow(done, *flow);  // not composed
  auto loose = rt::make<rt::Sprite>();
  flow->setArea(std::make_shared<rt::CompositionArea>(loose, 100, 100));
  Vela::clickLinkFromFlow(done, *flow);  // in no page
  EXPECT_EQ(count(VelaEvent::PAGE_COMPLETE), 0);
  auto inner = rt::make<rt::Sprite>();
  auto holder = rt::make<rt::Sprite>();
  holder->addChild(inner);
  basePage()->addChild(holder);
  flow->setArea(std::make_shared<rt::CompositionArea>(inner, 100, 100));
  Vela::clickLinkFromFlow(done, *flow);
  EXPECT_EQ(count(VelaEvent::PAGE_COMPLETE), 1);
  // The root answers the page hooks.
  ASSERT_TRUE(vela::VLPageHost::currentBody);
  EXPECT_EQ(vela::VLPageHost::currentBody(), box().curBody());
  EXPECT_TRUE(vela::VLPageHost::isCurrentBasePage(*basePage()));
  EXPECT_EQ(vela::VLPageHost::viewBox(), &box());
  holder->removeFromParent();
}

}  // namespace
