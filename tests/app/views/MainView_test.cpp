// The study screen on the page engine, on the manual clock, against books served by the sample
// service on 127.0.0.1: the opening of an entry's book and its start page, the button rule and
// the progress strip (drawn), the page clock's send boundaries, the last page's upload
// completion, clip and must-do lists across books, the clip toggle, leaving, and full screen.
#include "app/views/MainView.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "app/AppMessage.h"
#include "app/DI_Razudiza.h"
#include "app/s/ZButton.h"
#include "app/views/TopMenu.h"
#include "rt/display/BitmapData.h"
#include "rt/display/Stage.h"
#include "rt/files/FileSystem.h"
#include "rt/mic/Microphone.h"
#include "rt/mic/WavFileMicSource.h"
#include "rt/text/HeadlessTextInputField.h"
#include "tests/app/AppHarness.h"
#include "vela/engine/VLConfig.h"
#include "vela/engine/VLFlipper.h"
#include "vela/engine/VLViewBox.h"
#include "vela/engine/Vela.h"
#include "vela/engine/element/VLContentElements.h"
#include "vela/engine/element/VLVideo.h"
#include "vela/engine/element/base/VLBody.h"
#include "vela/engine/element/base/VLPage.h"
#include "vela/engine/events/VelaEvent.h"
#include "vela/engine/loader/VLActivityLoader.h"
#include "vela/engine/loader/VLFontLoader.h"
#include "vela/engine/loader/VLRecorderLoader.h"
#include "vela/engine/recorder/VLExtRecorder.h"
#include "vela/widgets/mplayer/base/MPRBase.h"
#include "vela/widgets/mplayer/event/MPREvents.h"

namespace parlo::test {
namespace {

using parlo::service::SampleService;

class StudyScreen : public AppHarness {
protected:
  void SetUp() override {
    AppHarness::SetUp();
    // The sample content plus a one-page book, a second book and a book without pages.
    root = tempDir("site");
    std::filesystem::copy(sourcePath("sample"), root, std::filesystem::copy_options::recursive);
    const std::string head = "<?xml version=\"1.0\"?>\n<book data-base-url=\"/content/item1\" "
                             "activity_page_wdit=\"800\" activity_page_height=\"600\">";
    auto book = [&](const std::string& name, const std::string& pages) {
      rt::FileSystem::createDirectories(root + "/content/" + name);
      rt::FileSystem::writeFile(root + "/content/" + name + "/book.xml", head + pages + "</book>\n");
    };
    book("one", "<page data-base-url=\"pages/p1.xml\"/>");
    book("other", "<page data-base-url=\"pages/p2.xml\"/><page data-base-url=\"pages/p3.xml\"/>");
    book("empty", "");
    parlo::service::ServiceOptions o;
    o.root = root;
    server = std::make_unique<SampleServer>(o);
    app::DI_Razudiza::URL_LMS = url(SampleService::LMS);
    app::DI_Razudiza::URL_SET_CLIPPING = url(SampleService::SET_CLIPPING);
    app::DI_Razudiza::URL_REC_DATA = url(SampleService::REC_DATA);
    vela::Vela::init(rt().stage(), {.defaultFont = "DejaVu Sans", .hostURL = "", .mediaServer = ""});
    vela::VLContentElements::install();
    vela::VLConfig::isPartialLoad = true;
    vela::VLFontLoader::embeded = true;
    view = rt::make<app::MainView>();
    rt().stage().addChild(view);
    view->_init(rt().stage());
    view->onLog = [this](const std::string& l) { log += l + "\n"; };
    view->addEventListener(app::MainView::EV_CLOSE, [this](rt::Event&) { events += "close "; }).release();
    view->addEventListener(app::MainView::EV_COMPLETE, [this](rt::Event&) { events += "complete "; }).release();
    view->addEventListener(app::MainView::EV_NEEDLOGIN, [this](rt::Event&) { events += "needlogin "; }).release();
  }
  void TearDown() override {
    if (view) view->_unload();
    view.reset();
    for (auto* u : {&app::DI_Razudiza::URL_LMS, &app::DI_Razudiza::URL_SET_CLIPPING, &app::DI_Razudiza::URL_REC_DATA})
      u->clear();
    // The shared recorder a speaking book made belongs to this test's runtime and storage.
    vela::VLRecorderLoader::destroy();
    vela::VLExtRecorder::destroyInstance();
    AppHarness::TearDown();
  }

  std::string book(const std::string& name) const { return url("/content/" + name + "/book.xml"); }
  vela::Json entry(const std::string& name, int startpage = 1, int idx = 12) const {
    return {{"idx", idx}, {"stepidx", 3}, {"courseidx", 7}, {"pickidx", 9}, {"url", book(name)},
            {"startpage", std::to_string(startpage)}};
  }
  // Frames pass (downloads come in between) until done holds.
  bool frames(const std::function<bool()>& done, int most = 600) {
    for (int i = 0; i < most && !done(); ++i) {
      rt().waitFor(done, 20);
      if (!done()) rt().advance(20);
    }
    return done();
  }
  bool settled() {
    return frames([&] { return (view->pageShown() && !vela::VLFlipper::instance().isFlip()) || !dialogs->pending().empty(); });
  }
  static vela::Json reply(std::vector<vela::Json> list) { return {{"list", vela::Json(std::move(list))}}; }
  void open(std::vector<vela::Json> list, const vela::Json& params = {{"clickidx", -1}}) {
    view->_load(reply(std::move(list)), params);
    ASSERT_TRUE(settled()) << log;
  }
  // Stays on the page so long, counted from its arrival.
  void stay(double ms) { rt().advance(std::max(0.0, ms - (rt().now() - view->pageClock()))); }
  void turn(bool forward) {
    view->___flip(forward);
    ASSERT_TRUE(settled()) << log;
  }
  std::vector<parlo::service::StoredRequest> records() {
    rt().waitFor([&] { return view->lmsSender().sending() == 0; });
    return server->db().requests(SampleService::LMS);
  }
  void alert(unsigned code) {
    vela::VLAlertEvent e(code, "rc");
    vela::Vela::vbox().dispatchEvent(e);
  }
  int page() const { return vela::Vela::vbox().getCurrentPage(); }

  // Writes a page document beside the sample's pages and a one-book entry for it.
  vela::Json pageBook(const std::string& name, const std::string& page) {
    rt::FileSystem::writeFile(root + "/content/item1/pages/" + name + ".xml",
                              "<?xml version=\"1.0\"?>\n<pages>" + page + "</pages>\n");
    rt::FileSystem::createDirectories(root + "/content/" + name);
    rt::FileSystem::writeFile(root + "/content/" + name + "/book.xml",
                              "<?xml version=\"1.0\"?>\n<book data-base-url=\"/content/item1\" activity_page_wdit=\"800\" "
                              "activity_page_height=\"600\"><page data-base-url=\"pages/" + name +
                                  ".xml\" activity_type='[\"tp\"]'/></book>\n");
    return entry(name);
  }
  // The learner is told the item cannot be loaded; dismissed, the screen closes.
  void toldThenClosed() {
    ASSERT_TRUE(frames([&] { return !dialogs->pending().empty(); })) << log;
    EXPECT_NE(shown.find("Unable to load Today's Pick"), std::string::npos) << shown;
    ASSERT_TRUE(dialogs->answer("0"));
    EXPECT_EQ(events, "close ");
    EXPECT_FALSE(view->loaded());
  }

  std::shared_ptr<app::MainView> view;
  std::string root, events, log;
};

TEST_F(StudyScreen, ButtonsAndProgressFollowThePage) {
  open({entry("item1")});
  struct Step {
    int page;
    bool previous, next;
    int percent;
  };
  const Step steps[] = {{1, false, true, 20}, {2, true, true, 40}, {3, true, true, 60}, {4, true, true, 80},
                        {5, true, false, 100}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.page);
    if (s.page > 1) turn(true);
    EXPECT_EQ(page(), s.page);
    EXPECT_EQ(view->previousShown(), s.previous);
    EXPECT_EQ(view->nextShown(), s.next);
    EXPECT_EQ(view->progressPercent(), s.percent);
  }
  turn(true);  // next on the last page does nothing
  EXPECT_EQ(page(), 5);
  // The strip is drawn: blue up to the percent of the width, the track after it.
  view->___flip(false);
  ASSERT_TRUE(settled());
  auto snap = rt().stage().snapshot();
  const double r = app::Common::rootScale();
  const int w = rt().stage().stageWidth();
  const int y = static_cast<int>((view->topMenu().componentHeight() + 2) * r);
  EXPECT_EQ(snap->getPixel(static_cast<int>(w * 0.78), y) & 0xFFFFFF, 0x47C2FFu);
  EXPECT_EQ(snap->getPixel(static_cast<int>(w * 0.82), y) & 0xFFFFFF, 0xE4E4E4u);
}

TEST_F(StudyScreen, ButtonLabelsComeFromTheInterfacesMessageSet) {
  app::AppMessage& msg = app::AppMessage::instance();
  ASSERT_TRUE(msg.parse(*rt::FileSystem::readFile(root + "/parlo/info.xml")));
  auto label = [&](const char* name) {
    auto bar = std::dynamic_pointer_cast<rt::Sprite>(view->getChildByName("bottomenu"));
    auto b = bar ? std::dynamic_pointer_cast<app::ZButton>(bar->getChildByName(name)) : nullptr;
    return b ? b->label() : std::string("(no button)");
  };
  struct Case {
    const char* lang;
    const char *previous, *next, *clip;
  } cases[] = {{"ko", "이전", "다음", "스크랩"}, {"en", "Previous", "Next", "Clip"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lang);
    msg.setLang(c.lang);
    open({entry("item1")});
    EXPECT_EQ(label("btn_back"), c.previous);
    EXPECT_EQ(label("btn_next"), c.next);
    EXPECT_EQ(label("btn_clip"), c.clip);
  }
  msg.setLang("en");
}

TEST_F(StudyScreen, AOnePageItemShowsOnlyNextAndNextDoesNothing) {
  open({entry("one")});
  EXPECT_FALSE(view->previousShown());
  EXPECT_TRUE(view->nextShown());
  EXPECT_EQ(view->progressPercent(), 100);
  turn(true);
  EXPECT_EQ(page(), 1);
}

TEST_F(StudyScreen, StartPageOpensThereWithoutARecordForTheOpening) {
  // A start page that is not a page number opens page 1; 4 turns there right after loading.
  for (auto [start, expected] : {std::pair{"0", 1}, {"-3", 1}, {"x", 1}, {"4", 4}}) {
    SCOPED_TRACE(start);
    vela::Json e = entry("item1");
    e["startpage"] = start;
    rt().advance(5000);  // the previous item's clock lies far back
    open({e});
    EXPECT_EQ(page(), expected);
  }
  EXPECT_TRUE(records().empty());
}

TEST_F(StudyScreen, APageLeftAfterMoreThanASecondSendsItsRecord) {
  open({entry("item1")}, {{"clickidx", -1}, {"sessionid", "s1"}, {"lang", "ko"}});
  stay(1000);
  turn(true);  // exactly one second: nothing
  EXPECT_TRUE(records().empty());
  stay(1001);
  turn(true);  // page 2 after 1001 ms
  auto got = records();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].field("page"), "2");
  EXPECT_EQ(got[0].field("totalpage"), "5");
  EXPECT_EQ(got[0].field("learntime"), "1001");
  EXPECT_EQ(got[0].field("sessionid"), "s1");
  EXPECT_EQ(got[0].field("lang"), "ko");
  // The recorder uploads to the record path with the new page's record.
  EXPECT_NE(vela::VLRecorderLoader::uploadURL().find("totalpage=5&page=3&"), std::string::npos);
  turn(true);
  turn(true);  // onto the last page, the 4th page's record (a reply that never closes)
  stay(5000);
  turn(false);  // leaving the last page backwards sends nothing
  got = records();
  EXPECT_EQ(got.size(), 1u);
  EXPECT_EQ(events, "");
}

TEST_F(StudyScreen, TheLastPagesUploadSendsAndOpensTheResultEvenWithinASecond) {
  using A = vela::VLAlertEvent;
  open({entry("item1", 5)});
  ASSERT_EQ(page(), 5);
  // An upload error on the last page: its message, and the next completion sends nothing.
  alert(A::UPLOAD_ERROR);
  EXPECT_NE(shown.find("Your recording has not been uploaded. Please try again."), std::string::npos) << shown;
  ASSERT_TRUE(dialogs->answer("0"));
  alert(A::UPLOAD_COMPLETE);
  EXPECT_TRUE(records().empty());
  // A new recording: 300 ms after arriving on the page, its upload completes.
  alert(A::RECORD_START);
  rt().advance(300);
  alert(A::RECORD_STOP);
  alert(A::UPLOAD_COMPLETE);
  ASSERT_TRUE(frames([&] { return !events.empty(); })) << log;
  EXPECT_EQ(events, "close complete ");
  auto got = records();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].field("page"), "5");
  EXPECT_EQ(got[0].field("time"), "300");
}

// A refused microphone: the screen asks again and tells the learner when it stays refused or
// when there is nothing to ask.
TEST_F(StudyScreen, ARefusedMicrophoneIsAskedForAgainAndToldWhenRefused) {
  const std::string message = "Allow \"Parlo\" to use a microphone.";
  struct Case {
    const char* name;
    bool hasMic, grants;
    bool told;
    int asked;
  } cases[] = {{"granted on asking", true, true, false, 1}, {"refused", true, false, true, 1},
               {"no microphone", false, false, true, 0}};
  open({entry("item1")});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shown.clear();
    int asked = 0;
    std::shared_ptr<rt::Microphone> mic;
    if (c.hasMic) {
      mic = std::make_shared<rt::Microphone>(
          std::make_unique<rt::WavFileMicSource>(tempDir("mic") + "/unused.wav"));  // never started
      mic->setPermissionRequester([&, grants = c.grants](std::function<void(bool)> answer) {
        ++asked;
        answer(grants);
      });
    }
    rt::Microphone::setDefault(rt(), mic);
    alert(vela::VLAlertEvent::MIC_PERMISSION_ERROR);
    rt().stepFrames(2);
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(shown.find(message) != std::string::npos, c.told) << shown;
    if (c.told) {
      ASSERT_TRUE(dialogs->answer("0"));
    }
    // Once granted, a second notice asks nothing more.
    if (c.grants) {
      alert(vela::VLAlertEvent::MIC_PERMISSION_ERROR);
      EXPECT_EQ(asked, 1);
    }
  }
  rt::Microphone::setDefault(rt(), nullptr);
}

TEST_F(StudyScreen, AnUploadOnAnEarlierPageOrInAListSendsNothing) {
  using A = vela::VLAlertEvent;
  open({entry("item1")});
  stay(3000);
  alert(A::UPLOAD_COMPLETE);  // page 1 of 5
  open({entry("one"), entry("one")}, {{"clickidx", 0}, {"type", "m"}});
  stay(3000);
  alert(A::UPLOAD_COMPLETE);  // the last page of a must-do entry
  rt().advance(100);
  EXPECT_TRUE(records().empty());
  EXPECT_EQ(events, "");
}

TEST_F(StudyScreen, AClipListTurnsInsideABookAndReloadsForAnotherWithTheSameLearner) {
  const std::vector<vela::Json> list = {entry("item1", 2), entry("item1", 4), entry("other", 2, 13)};
  open(list, {{"clickidx", 0}, {"type", "p"}, {"sessionid", "s9"}, {"lang", "ko"}});
  EXPECT_EQ(page(), 2);
  EXPECT_FALSE(view->previousShown());
  EXPECT_EQ(view->progressPercent(), 33);
  turn(true);  // same book: a page turn
  EXPECT_EQ(page(), 4);
  EXPECT_EQ(view->clipIDX(), 1);
  EXPECT_EQ(view->progressPercent(), 66);
  turn(true);  // another book: loaded, the record keeps the learner's session and language
  EXPECT_EQ(view->lmsData()->idx, "13");
  EXPECT_EQ(view->lmsData()->sessionid, "s9");
  EXPECT_EQ(view->lmsData()->lang, "ko");
  EXPECT_EQ(page(), 2);
  EXPECT_TRUE(view->previousShown());
  EXPECT_FALSE(view->nextShown());
  EXPECT_EQ(view->progressPercent(), 100);
  EXPECT_TRUE(records().empty());  // lists send no record
}

TEST_F(StudyScreen, ClipTogglesOnAShownPageOnlyAndOnceAtATime) {
  view->_load(reply({entry("item1")}), {{"clickidx", -1}});
  view->sendAddRemoveClipping();  // while loading: dropped
  ASSERT_TRUE(settled());
  view->sendAddRemoveClipping();
  view->sendAddRemoveClipping();  // one request is pending: dropped
  ASSERT_TRUE(frames([&] { return !view->clippingPending(); }));
  EXPECT_EQ(server->db().requests(SampleService::SET_CLIPPING).size(), 1u);
  EXPECT_TRUE(view->isClipped());
  EXPECT_EQ(view->clips(), std::vector<int>{1});
  // While a page turns, a press is dropped too.
  view->___flip(true);
  view->sendAddRemoveClipping();
  ASSERT_TRUE(settled());
  EXPECT_FALSE(view->isClipped());
  EXPECT_EQ(server->db().requests(SampleService::SET_CLIPPING).size(), 1u);
  turn(false);
  EXPECT_TRUE(view->isClipped());  // page 1 is still clipped
}

TEST_F(StudyScreen, ABookThatFailsOrHasNoPagesIsToldThenCloses) {
  for (const char* name : {"empty", "missing"}) {
    SCOPED_TRACE(name);
    events.clear();
    view->_load(reply({entry(name)}), {{"clickidx", -1}});
    ASSERT_TRUE(frames([&] { return !dialogs->pending().empty(); })) << log;
    EXPECT_NE(shown.find("Unable to load Today's Pick"), std::string::npos) << shown;
    ASSERT_TRUE(dialogs->answer("0"));
    EXPECT_EQ(events, "close ");
    EXPECT_FALSE(view->loaded());
  }
}

// A page whose only child has no size still comes on screen.
TEST_F(StudyScreen, APageWhoseOnlyChildHasNoSizeIsShown) {
  const char* children[] = {"<div id='d' style='width:0px;height:0px'/>",
                            "<div id='d' style='width:200px;height:0px;background-color:#ff0000'/>",
                            "<zeto:bgbox id='d' style='width:0px;height:0px'/>"};
  for (const char* child : children) {
    SCOPED_TRACE(child);
    open({pageBook("unsized", std::string("<zeto:page style='width:800px;height:600px' "
                                          "data-activity='{\"activity_type\":\"tp\"}'>") +
                                  child + "</zeto:page>")});
    EXPECT_TRUE(view->pageShown());
    EXPECT_TRUE(dialogs->pending().empty()) << shown;
  }
}

// A page document that fails (first page or one turned to), or a page that does not come on
// screen within the wait, is told and closes the item; with every page loaded by the book's
// loader, and with each page loaded when it is first needed.
TEST_F(StudyScreen, APageThatCannotBeShownIsToldThenCloses) {
  // Both books open on p2 and turn to p3; "parts" loads each page when it is needed.
  rt::FileSystem::createDirectories(root + "/content/parts");
  rt::FileSystem::writeFile(root + "/content/parts/book.xml",
                            "<?xml version=\"1.0\"?>\n<book data-base-url=\"/content/item1\" activity_page_wdit=\"800\" "
                            "activity_page_height=\"600\"><page data-base-url=\"pages/p2.xml\" activity_type='[\"rd\"]'/>"
                            "<page data-base-url=\"pages/p3.xml\" activity_type='[\"mc\"]'/></book>\n");
  const std::string p2 = "/content/item1/pages/p2.xml", p3 = "/content/item1/pages/p3.xml";
  struct Case {
    const char* book;
    std::string path, fault;
    bool turn;  // the fault is on the page turned to
  } cases[] = {{"other", p2, "status=404", false}, {"other", p2, "body=garbage", false},
               {"parts", p2, "status=404", false}, {"parts", p2, "body=garbage", false},
               {"parts", p3, "status=404", true},  {"parts", p3, "body=garbage", true},
               {"parts", p2, "hold", false},       {"parts", p3, "hold", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.book) + " " + c.path + " " + c.fault);
    events.clear();
    shown.clear();
    if (c.turn) {
      // The page after the first is fetched while the first one opens: faulted from the start.
      server->fault(c.path, c.fault);
      open({entry(c.book)});
      view->___flip(true);
    } else {
      server->fault(c.path, c.fault);
      view->_load(reply({entry(c.book)}), {{"clickidx", -1}});
    }
    if (c.fault == "hold") {
      // Frames pass while the page waits; nothing is told before the wait is over.
      ASSERT_FALSE(frames([&] { return !dialogs->pending().empty(); }, 20));
      rt().advance(app::MainView::pageLoadTimeoutMs);
    }
    toldThenClosed();
    server->service().clearFaults();
    server->service().releaseHeld();
  }
}

TEST_F(StudyScreen, BackKeyLeavesFullScreenFirstThenAsks) {
  // A multimedia page whose first video element's player the screen watches, then a second page.
  const std::string mm = "<zeto:page xmlns:zeto='http://parlo.local/vela/' style='width:800px;height:600px' "
                         "data-activity='{\"activity_type\":\"mm\"}'><video id='clip' src='media/none.mp4' "
                         "style='width:320px;height:240px'/></zeto:page>";
  rt::FileSystem::writeFile(root + "/content/item1/pages/mm.xml", "<?xml version=\"1.0\"?>\n<pages>" + mm + "</pages>\n");
  rt::FileSystem::createDirectories(root + "/content/video");
  rt::FileSystem::writeFile(root + "/content/video/book.xml",
                            "<?xml version=\"1.0\"?>\n<book data-base-url=\"/content/item1\" activity_page_wdit=\"800\" "
                            "activity_page_height=\"600\"><page data-base-url=\"pages/mm.xml\" activity_type='[\"mm\"]'/>"
                            "<page data-base-url=\"pages/p1.xml\" activity_type='[\"tp\"]'/></book>\n");
  open({entry("video")});
  vela::VLBody* slot = vela::Vela::vbox().curBody();
  auto* page = slot ? slot->basePage() : nullptr;
  auto* video = page ? dynamic_cast<vela::VLVideo*>(page->getChildByID("clip", false)) : nullptr;
  ASSERT_NE(video, nullptr);
  vela::MPRBase* player = video->player();
  player->setFullscreen(true);
  ASSERT_TRUE(frames([&] { return player->fullscreen(); })) << log;
  EXPECT_TRUE(view->isPlayerFullscreen());
  view->exitByKeyboardBack();
  ASSERT_TRUE(frames([&] { return !player->fullscreen(); })) << log;
  EXPECT_FALSE(view->isPlayerFullscreen());
  EXPECT_TRUE(dialogs->pending().empty());
  // The screen follows the player after visiting its page again.
  turn(true);
  turn(false);
  player->setFullscreen(true);
  ASSERT_TRUE(frames([&] { return player->fullscreen(); })) << log;
  EXPECT_TRUE(view->isPlayerFullscreen());
  player->setFullscreen(false);
  ASSERT_TRUE(frames([&] { return !player->fullscreen(); })) << log;
  EXPECT_FALSE(view->isPlayerFullscreen());
  view->exitByKeyboardBack();
  EXPECT_NE(shown.find("Are you sure you want to close Today's Pick?"), std::string::npos) << shown;
  ASSERT_TRUE(dialogs->answer("0"));
  EXPECT_EQ(events, "close ");
}

// A page that is not a multimedia page has no player for the screen, whatever it shows.
TEST_F(StudyScreen, OnlyAMultimediaPagesVideoGoesFullScreen) {
  const std::string rd = "<zeto:page xmlns:zeto='http://parlo.local/vela/' style='width:800px;height:600px' "
                         "data-activity='{\"activity_type\":\"rd\"}'><video id='clip' src='media/none.mp4' "
                         "style='width:320px;height:240px'/></zeto:page>";
  open({pageBook("readvideo", rd)});
  vela::VLBody* slot = vela::Vela::vbox().curBody();
  auto* video = dynamic_cast<vela::VLVideo*>(slot->basePage()->getChildByID("clip", false));
  ASSERT_NE(video, nullptr);
  video->player()->setFullscreen(true);
  ASSERT_TRUE(frames([&] { return video->player()->fullscreen(); }))
      << log << " on stage " << (video->player()->stage() != nullptr) << " asked " << video->player()->isGotoFullscreen();
  EXPECT_FALSE(view->isPlayerFullscreen());
  view->exitByKeyboardBack();
  EXPECT_NE(shown.find("Are you sure you want to close Today's Pick?"), std::string::npos) << shown;
  video->player()->setFullscreen(false);
}

// A speaking element as the recorder loader sees it: it only hears its uploads' outcomes.
class UploadingElement : public vela::IRecorderOwner {
public:
  void recordCompleted() override {}
  void recordError(int) override {}
  void recordStoped() override {}
  void recordActivated() override {}
  void uploadProgress(double) override {}
  void uploadComplete() override { outcome = "complete"; }
  void uploadError() override { outcome = "error"; }
  std::uint64_t ownerUse() const override { return 1; }
  std::string outcome;
};

TEST_F(StudyScreen, ARecordingGoesToThePagesRecordAddressWithItsFieldsAsTyped) {
  const std::string session = "A&B=C D 학교";
  open({entry("item1")}, {{"clickidx", -1}, {"sessionid", session}});
  auto element = std::make_shared<UploadingElement>();
  vela::VLRecorderLoader::setUi(element);
  vela::VLRecorderLoader::upload(std::make_shared<vela::IRecorder::Bytes>(3, 7), "t", "x", "rc", 90);
  ASSERT_TRUE(frames([&] { return !element->outcome.empty(); })) << log;
  EXPECT_EQ(element->outcome, "complete");
  auto got = server->db().requests(SampleService::REC_DATA);
  ASSERT_EQ(got.size(), 1u);
  // Each field arrives as typed: encoded once by the study screen, never again by the upload.
  EXPECT_EQ(got[0].field("sessionid"), session);
  EXPECT_EQ(got[0].field("recg_score"), "90");
  ASSERT_NE(got[0].file("pcmFile"), nullptr);
  vela::VLRecorderLoader::setUi(nullptr);
}

// A short answer typed on the study screen: the page gives its first blank the focus, and the
// page's "user_input" is scored into the learning record with the typed texts.
TEST_F(StudyScreen, ATypedShortAnswerIsScoredIntoTheLearningRecord) {
  struct Case {
    const char* second;
    const char* correct;
    double exp;
  } cases[] = {{"home", "y", 20}, {"away", "n", -10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.second);
    const std::string page =
        "<zeto:page xmlns:zeto=\"http://parlo.local/vela/\" style=\"width:800px;height:600px\" "
        "data-activity='{\"activity_type\":\"sa\"}'><zeto:activitytext id=\"q\" data-quiz-question-text=\"true\" "
        "style=\"width:700px;height:100px;font-size:24px\" data-activity-style=\"-zeto-box-type:underline\" "
        "src=\"I {went} {home}\"/></zeto:page>";
    open({pageBook(std::string("typed-") + c.second, page)});
    const double before = view->totalExp();
    ASSERT_NE(rt::HeadlessTextInputField::focused(), nullptr) << log;
    for (const std::string& typed : {std::string("went"), std::string(c.second)}) {
      ASSERT_TRUE(rt::ScriptedKeyboard::type(typed));
      ASSERT_TRUE(rt::ScriptedKeyboard::pressReturn());
      rt().stepFrames(3);
    }
    ASSERT_TRUE(view->lmsData());
    EXPECT_EQ(view->lmsData()->answer, std::string("[\"went\",\"") + c.second + "\"]");
    EXPECT_EQ(view->lmsData()->correct, c.correct);
    EXPECT_EQ(view->totalExp() - before, c.exp);
  }
}

// A book of two pages: the given page document, then the sample's first page.
vela::Json twoPageBook(const std::string& root, const std::string& name, const std::string& page,
                       const std::function<vela::Json(const std::string&)>& entryOf) {
  rt::FileSystem::writeFile(root + "/content/item1/pages/" + name + ".xml",
                            "<?xml version=\"1.0\"?>\n<pages>" + page + "</pages>\n");
  rt::FileSystem::createDirectories(root + "/content/" + name);
  rt::FileSystem::writeFile(root + "/content/" + name + "/book.xml",
                            "<?xml version=\"1.0\"?>\n<book data-base-url=\"/content/item1\" activity_page_wdit=\"800\" "
                            "activity_page_height=\"600\"><page data-base-url=\"pages/" + name +
                                ".xml\" activity_type='[\"mc\"]'/><page data-base-url=\"pages/p1.xml\" "
                                "activity_type='[\"tp\"]'/></book>\n");
  return entryOf(name);
}

// Taps the shown page's element at a point given as fractions of its box.
void tapElement(rt::Runtime& r, const std::string& id, double fx = 0.5, double fy = 0.5) {
  vela::VLBody* body = vela::Vela::vbox().curBody();
  vela::VLElement* e = body && !body->pages().empty() ? body->pages().back()->getChildByID(id, true) : nullptr;
  ASSERT_TRUE(e) << id;
  const std::optional<rt::Rectangle> g = e->getGlobalRect();
  ASSERT_TRUE(g) << id;
  r.stage().tap(g->x + g->width * fx, g->y + g->height * fy);
  r.stepFrames(3);
}

// A choice on the study screen: the page's "user_input" is scored into the learning record
// (answer, correct, experience), and the record goes out when the page is left.
TEST_F(StudyScreen, AChoiceIsScoredAndItsRecordSentWhenThePageIsLeft) {
  struct Case {
    const char* tapped;
    const char* answer;
    const char* correct;
    double exp;
  } cases[] = {{"c2", "2", "y", 20}, {"c1", "1", "n", -10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tapped);
    std::string page =
        "<zeto:page xmlns:zeto=\"http://parlo.local/vela/\" style=\"width:800px;height:600px\" "
        "data-activity='{\"activity_type\":\"mc\",\"correct-answer\":\"2\"}'>";
    for (int n : {1, 2})
      page += "<zeto:mc id=\"c" + std::to_string(n) + "\" data-mc-num=\"" + std::to_string(n) +
              "\" style=\"-zeto-horizontal-position:" + std::to_string(100 + (n - 1) * 300) +
              "px;-zeto-vertical-position:200px;width:200px;height:100px;background-color:#ffffff\"/>";
    page += "</zeto:page>";
    open({twoPageBook(root, std::string("choice-") + c.tapped, page, [this](const std::string& n) { return entry(n); })});
    const double before = view->totalExp();
    const std::size_t sentBefore = records().size();
    tapElement(rt(), c.tapped);
    ASSERT_TRUE(view->lmsData());
    EXPECT_EQ(view->lmsData()->answer, c.answer);
    EXPECT_EQ(view->lmsData()->correct, c.correct);
    EXPECT_EQ(view->totalExp() - before, c.exp);
    EXPECT_EQ(records().size(), sentBefore);  // nothing goes out while the page is shown
    stay(1001);
    turn(true);
    auto got = records();
    ASSERT_EQ(got.size(), sentBefore + 1);
    EXPECT_EQ(got.back().field("page"), "1");
    EXPECT_EQ(got.back().field("totalpage"), "2");
    EXPECT_EQ(got.back().field("learntime"), "1001");
  }
}

// The result popup's three buttons reach the screen: submit sends the page's record at once,
// the result button ends the item ("close", "complete"), home leaves it ("close").
TEST_F(StudyScreen, TheResultPopupsButtonsReachTheScreen) {
  const std::string page =
      "<zeto:page xmlns:zeto=\"http://parlo.local/vela/\" style=\"width:800px;height:600px\" "
      "data-activity='{\"activity_type\":\"mc\"}'><zeto:resultbox id=\"result\" data-icon-type=\"iconType02\" "
      "style=\"-zeto-horizontal-position:200px;-zeto-vertical-position:150px;width:400px;height:260px\"/></zeto:page>";
  // The buttons' middles as fractions of the popup: submit, then result and home.
  const double row = 202.0 / 260, submit = 200.0 / 400, result = 120.0 / 400, home = 280.0 / 400;
  open({twoPageBook(root, "result-popup", page, [this](const std::string& n) { return entry(n); })});
  stay(400);
  tapElement(rt(), "result", submit, row);
  auto got = records();
  ASSERT_EQ(got.size(), 1u) << log;
  EXPECT_EQ(got[0].field("page"), "1");
  EXPECT_EQ(got[0].field("learntime"), "400");
  EXPECT_EQ(events, "");  // not the last page: the reply closes nothing
  tapElement(rt(), "result", result, row);
  EXPECT_EQ(events, "close complete ");
  tapElement(rt(), "result", result, row);
  EXPECT_EQ(events, "close complete ");  // once

  events.clear();
  open({twoPageBook(root, "result-home", page, [this](const std::string& n) { return entry(n); })});
  tapElement(rt(), "result", submit, row);
  tapElement(rt(), "result", home, row);
  EXPECT_EQ(events, "close ");
  EXPECT_FALSE(view->loaded());
}

}  // namespace
}  // namespace parlo::test
