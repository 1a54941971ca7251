/*
 * Checks how link text is parsed and what the command actions ask of their target. The targets
 * here carry nothing out: they record each link and play request, so a test reads the effect of an
 * action from those lists. Actions are created from JSON, loaded into a page and then set off by a
 * click or by page time. Passing a page time before an action's start rewinds it, and the tests
 * use this to see whether the old state comes back.
 */
#include "vela/common/action/CommandActions.h"

#include <gtest/gtest.h>

#include "rt/core/Trace.h"
#include "tests/support/TestSupport.h"
#include "tests/vela/common/action/ActionTestKit.h"
#include "vela/common/action/ActionCommon.h"
#include "vela/common/action/LinkData.h"

namespace {

using parlo::test::TestTarget;
using vela::Action;
using vela::ActionCommon;
using vela::LinkData;
using vela::LoadState;
using Json = nlohmann::ordered_json;

// One input and all that is read from it. The written form is listed apart from the text because
// writing a link back trims and normalises it.
struct ParseCase {
  const char* text;
  const char* type;
  const char* prefix;
  const char* href;
  const char* targetID;
  const char* written;  // getHref
};

TEST(LinkDataTest, ParsesEachFormAtTheStartOfTheTrimmedText) {
  // Text that matches no form still gives a web link, with the http prefix and an empty href. A
  // page link that asks for a page ID but names none falls back to the next page, and a second
  // argument after 'next' is dropped. An action link keeps both arguments in href, but only the
  // first is its target and is written back.
  const std::vector<ParseCase> cases = {
      {"http://a.kr/x", "url", "http://", "a.kr/x", "", "http://a.kr/x"},
      {"  https://a.kr \n", "url", "https://", "a.kr", "", "https://a.kr"},
      {"mail:me@a.kr", "url", "mail:", "me@a.kr", "", "mail:me@a.kr"},
      {"tel:0101234", "url", "tel:", "0101234", "", "tel:0101234"},
      {"see http://a.kr", "url", "http://", "", "", "http://"},  // not at the start: no address
      {"", "url", "http://", "", "", "http://"},
      {"ftp://a.kr", "url", "http://", "", "", "http://"},
      {"javascript:void _gotoPage('pageID','p7');", "page", LinkData::LINK_PAGE, "pageID", "p7",
       "javascript:void _gotoPage('pageID','p7');"},
      {"javascript:void _gotoPage('pageID');", "page", LinkData::LINK_PAGE, "next", "",
       "javascript:void _gotoPage('next');"},
      {"javascript:void _gotoPage('next','3');", "page", LinkData::LINK_PAGE, "next", "",
       "javascript:void _gotoPage('next');"},
      {"javascript:void _startAction('u1','x');", "action", LinkData::LINK_ACTION, "u1,x", "u1",
       "javascript:void _startAction('u1');"},
      {"javascript:void _popupActivity()", "activity", "", "", "", LinkData::LINK_ACTIVITY},
  };
  for (const auto& c : cases) {
    auto l = LinkData::parse(c.text);
    EXPECT_EQ(l->type(), c.type) << c.text;
    EXPECT_EQ(l->prefix(), c.prefix) << c.text;
    EXPECT_EQ(l->href(), c.href) << c.text;
    EXPECT_EQ(l->targetID(), c.targetID) << c.text;
    EXPECT_EQ(l->getHref(), c.written) << c.text;
  }
  // The stored prefix stays "mail:" and becomes "mailto:" only in the address to open. A prefix
  // with nothing after it gives an empty address, not the bare prefix.
  EXPECT_EQ(LinkData::parse("mail:me@a.kr")->openAddress(), "mailto:me@a.kr");
  EXPECT_EQ(LinkData::parse("https://a.kr")->openAddress(), "https://a.kr");
  EXPECT_EQ(LinkData::parse(" http://")->openAddress(), "");
  EXPECT_EQ(LinkData::parse("javascript:void _gotoPage('close');")->pageDiv(), "close");
  // An unknown page word is read as the next page, while "close" in the line above is kept.
  EXPECT_EQ(LinkData::parse("javascript:void _gotoPage('other');")->pageDiv(), "next");
  EXPECT_EQ(LinkData::parse("javascript:void _gotoPage('prev');")->toString(), "이전페이지");
  auto a = LinkData::parse("tel:1");
  // The clone is a different object, so sameness goes by content. Null equals only null.
  EXPECT_TRUE(LinkData::isSame(a.get(), a->clone().get()));
  EXPECT_FALSE(LinkData::isSame(a.get(), nullptr));
  EXPECT_TRUE(LinkData::isSame(nullptr, nullptr));
}

// A target that records the links it is asked to follow, with the address each would open.
class LinkTarget : public TestTarget {
public:
  // Holds copies of the strings, because the link is passed by reference and need not outlive the
  // call.
  struct Followed { std::string type, href, targetID, address; };
  std::vector<Followed> followed;
  std::string etc = "stand by";
  struct PlayCall { bool play; double start, end; int loop; };
  std::vector<PlayCall> plays;
  // The fixed answer to each play request. An action that is rewound can only learn the earlier
  // media position from here.
  vela::PlayStopState report{1500, "playing"};
  void doLink(const LinkData& link) override {
    followed.push_back({link.type(), link.href(), link.targetID(), link.openAddress()});
  }
  void setEtcData(const std::string& t) override { etc = t; }
  std::string getEtcData() const override { return etc; }
  vela::PlayStopState doPlayStop(bool p, double s, double e, int loop) override {
    plays.push_back({p, s, e, loop});
    return report;
  }
};

// Used for taking the kinds back after each test, so it has to name each kind the tests register.
const std::vector<std::string> kCommandKinds = {"link",  "nextpage", "prevpage", "complete",
                                                "play", "pause",    "helper",   "toggle"};

class CommandKinds : public parlo::test::RuntimeTest {
protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    vela::registerCommandKinds();
  }
  // The page is unloaded first, so no action is still loaded when its kind is taken back.
  void TearDown() override {
    page.unloadMe();
    for (const auto& k : kCommandKinds) Action::registerKind(k, nullptr);
    RuntimeTest::TearDown();
  }
  Action* add(const std::string& json) {
    auto a = Action::getInstance(&target, Json::parse(json), &page);
    EXPECT_TRUE(a) << json;
    actions.push_back(a);
    return a.get();
  }
  void load() {
    page.loadMe(actions, nullptr);
    page.start();
  }
  LinkTarget target;
  vela::ActionPageManager page;
  std::vector<std::shared_ptr<Action>> actions;
  // A short name for the target's list. It binds to a member of target, so it has to be declared
  // after it.
  std::vector<LinkTarget::Followed>& followed = target.followed;
};

TEST_F(CommandKinds, LinksOfEveryKindAreDispatchedAndEmptyAddressesOpenNothing) {
  const char* hrefs[] = {"http://a.kr", "mail:me@a.kr", "tel:01", " https://b.kr",
                         "javascript:void _gotoPage('pageID','p2');", "javascript:void _startAction('u9');",
                         "javascript:void _popupActivity()", " http://", "nothing"};
  std::vector<Action*> links;
  // Each link gets the same unic. It matters only for the activity link, which passes it on as its
  // target. Building the JSON as an object leaves the quoting of the address to the library.
  for (const char* h : hrefs)
    links.push_back(add(Json{{"type", "link"}, {"trigger", "click"}, {"href", h}, {"unic", "u-link"}}.dump()));
  auto* next = add(R"({"type":"nextpage","trigger":"click","repeat":2})");
  auto* prev = add(R"({"type":"prevpage","trigger":"click"})");
  auto* done = add(R"({"type":"complete","trigger":"click"})");
  load();
  for (auto* a : links) EXPECT_EQ(a->mouseEventHandler("click"), ActionCommon::ACTION_STARTED);
  // The clicks follow the order of declaration, so the index in the record is the position in the
  // list: 0 to 8 for the nine links, then next, prev and complete, 12 in all.
  for (auto* a : {next, prev, done}) a->mouseEventHandler("click");
  ASSERT_EQ(followed.size(), 12u);
  EXPECT_EQ(followed[0].address, "http://a.kr");
  EXPECT_EQ(followed[1].address, "mailto:me@a.kr");
  EXPECT_EQ(followed[2].address, "tel:01");
  EXPECT_EQ(followed[3].address, "https://b.kr");
  EXPECT_EQ(followed[4].type, "page");
  EXPECT_EQ(followed[4].targetID, "p2");
  EXPECT_EQ(followed[5].type, "action");
  EXPECT_EQ(followed[5].targetID, "u9");
  EXPECT_EQ(followed[6].type, "activity");
  EXPECT_EQ(followed[6].targetID, "u-link");  // the declaring action's unic
  for (int i : {7, 8}) {  // a bare prefix and plain text: web links that open no address
    EXPECT_EQ(followed[i].type, "url");
    EXPECT_EQ(followed[i].address, "");
  }
  EXPECT_EQ(followed[9].href, "next");
  // The page count travels as text in the target ID: the declared repeat of 2 here, and 1 where
  // none is declared.
  EXPECT_EQ(followed[9].targetID, "2");
  EXPECT_EQ(followed[10].href, "prev");
  EXPECT_EQ(followed[10].targetID, "1");
  EXPECT_EQ(followed[11].type, "complete");
  // moment kinds re-arm by the next tick: the same click follows the link again
  links[0]->sync(0, 20);
  links[0]->mouseEventHandler("click");
  EXPECT_EQ(followed.size(), 13u);
}

TEST_F(CommandKinds, PlayContinuesFirstThenPlaysFromTheStartAndRewindRestores) {
  auto* play = add(R"({"type":"play","stime":100})");
  auto* bad = add(R"({"type":"play","trigger":"click","timeStart":500,"timeEnd":500})");
  load();
  // Past the start at 100, so the action plays once. The system time does not matter to a timed
  // action and stays at 0.
  play->sync(200, 0);
  ASSERT_EQ(target.plays.size(), 1u);
  EXPECT_TRUE(target.plays[0].play);
  EXPECT_LT(target.plays[0].start, 0);  // on from where the media is
  EXPECT_EQ(target.plays[0].loop, 1);
  play->sync(50, 0);  // rewound: the media goes back to where it was, playing
  ASSERT_EQ(target.plays.size(), 2u);
  EXPECT_TRUE(target.plays[1].play);
  // 1500 and the playing state come from the target's report to the first request. The end of -1
  // sets no limit.
  EXPECT_EQ(target.plays[1].start, 1500);
  EXPECT_EQ(target.plays[1].end, -1);
  play->sync(200, 0);
  ASSERT_EQ(target.plays.size(), 3u);
  EXPECT_EQ(target.plays[2].start, 0);  // a later start plays from the beginning
  // Start and end are both 500, so no request is made and the count stays at 3.
  bad->mouseEventHandler("click");
  EXPECT_EQ(target.plays.size(), 3u);  // an empty range plays nothing
}

TEST_F(CommandKinds, HelperSetsTheStateAndRewindPutsItBack) {
  auto* helper = add(R"({"type":"helper","stime":100,"etcData":"excellent"})");
  load();
  // The target held "stand by" before this. That text has to be kept when the helper starts, since
  // nothing in the JSON says what to put back.
  helper->sync(200, 0);
  EXPECT_EQ(target.etc, "excellent");
  helper->sync(50, 0);
  EXPECT_EQ(target.etc, "stand by");
}

// A sibling the toggle's element finds by id.
class SiblingTarget : public LinkTarget {
public:
  IActionTarget* sibling = nullptr;
  // Any id but "B" finds nothing, so "none" in the toggle's list stands for a member that does not
  // exist and must not keep B from being swapped.
  IActionTarget* getTargetById(const std::string& id) override { return id == "B" ? sibling : nullptr; }
};

TEST_F(CommandKinds, ToggleSwapsTheShownSetOnClicksOfItsMembers) {
  // Both targets are local while the page belongs to the fixture and lives longer, which is why
  // the test unloads the page itself at its end.
  SiblingTarget a;
  LinkTarget b;
  a.sibling = &b;
  b.shown = false;
  auto toggle = Action::getInstance(&a, Json::parse(R"({"type":"toggle","trigger":"click","toggle_back":["B","none"]})"), &page);
  ASSERT_TRUE(toggle);
  page.loadMe({toggle}, nullptr);
  page.start();
  // Sends a real event through the sprite, so the toggle only reacts if it listens on that member.
  // Calling its handler directly would not show this.
  auto click = [](TestTarget& t) {
    rt::Event e(rt::MouseEvent::CLICK);
    t.sprite->dispatchEvent(e);
  };
  std::uint32_t s = 0;
  auto tick = [&] { toggle->sync(0, s += 20); };
  click(a);
  tick();
  EXPECT_FALSE(a.shown);
  EXPECT_TRUE(b.shown);
  click(a);  // the hidden front takes no click
  tick();
  EXPECT_TRUE(b.shown);
  // B is the shown member now, so a click on it swaps back and the sets are as they were at the
  // start.
  click(b);
  tick();
  EXPECT_TRUE(a.shown);
  EXPECT_FALSE(b.shown);
  page.unloadMe();
}

}  // namespace
