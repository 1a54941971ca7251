// The page slot: its page document downloaded from a real local server (three tries one frame
// apart, the failure texts, late replies ignored), popups faded in on the manual clock, closed
// (cancelled, and the multimedia page's chain of popups), completion, reset and return.
#include "vela/engine/element/base/VLBody.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rt/core/Event.h"
#include "rt/core/EventDispatcher.h"
#include "rt/display/Stage.h"
#include "rt/files/FileSystem.h"
#include "tests/support/SampleServiceFixture.h"
#include "tests/support/TestSupport.h"
#include "tests/vela/engine/element/base/ElementTestKit.h"
#include "vela/common/action/ActionManager.h"
#include "vela/common/action/CommandActions.h"
#include "vela/common/pool/DelayPool.h"
#include "vela/engine/LoadState.h"
#include "vela/engine/VLConfig.h"
#include "vela/engine/activity/VLActivity.h"
#include "vela/engine/element/base/IPageParts.h"
#include "vela/engine/element/base/VLPage.h"
#include "vela/engine/element/base/VLPageHost.h"
#include "vela/engine/events/VelaEvent.h"
#include "vela/engine/loader/VLURLLoader.h"

namespace {

using namespace vela;
using parlo::test::journal;

// The media element of a multimedia page.
class TMedia : public VLPooled<TMedia, VLElement>, public IPageMultimedia, public IPageSyncPanel {
public:
  static constexpr const char* TAG = "video";
  bool load() override {
    if (!VLElement::load()) return false;
    contentLoadComplete();
    return true;
  }
  IPageSyncPanel* syncPanel() const override { return const_cast<TMedia*>(this); }
  bool hasPlayer() const override { return true; }
  double playerEndTime() const override { return 10000; }
  void setStatePlay() override { journal().push_back("media setStatePlay"); }
  void playElement(bool f) override {
    VLElement::playElement(f);
    journal().push_back(f ? "media resume" : "media play");
  }
  void pauseElement() override {
    VLElement::pauseElement();
    journal().push_back("media pause");
  }
  void setCommonUse(bool on) override { commonUse = on; }
  void setIndex(int i) override { commonIdx = i; }
  int lineIndex(const IPageSyncLine*) const override { return 4; }
  bool commonUse = false;
  int commonIdx = -1;
};

// The record element of a speaking page.
class TRecord : public VLPooled<TRecord, VLElement>, public IPageRecordResult {
public:
  static constexpr const char* TAG = "zeto:record";
  std::optional<Json> getResultObject() const override { return Json{{"score", 90}}; }
};

// A script line linking popups.
struct TLine : IPageSyncLine {
  int idx() const override { return 7; }
  std::string src() const override { return "안녕하세요"; }
  std::string translation() const override { return ""; }
  std::string pronounce() const override { return ""; }
  std::string sound() const override { return ""; }
  std::string option_div() const override { return ""; }
  std::string option_1() const override { return ""; }
  std::string option_2() const override { return ""; }
  std::vector<SyncLink> linkedActivities() const override { return links; }
  int activity_idx() const override { return cursor; }
  void setActivity_idx(int i) override { cursor = i; }
  double endTime() const override { return end; }
  std::vector<SyncLink> links;
  int cursor = 0;
  double end = -1;
};

using parlo::test::maker;

std::string pageXml(int idx, const std::string& type, const std::string& children = "",
                    const std::string& attrs = "") {
  return "<zeto:page id='p" + std::to_string(idx) + "' activity_idx='" + std::to_string(idx) +
         "' style='width:800px;height:600px' data-activity='{\"activity_type\":\"" + type + "\"}' " + attrs + ">" + children + "</zeto:page>";
}

std::string documentXml(const std::vector<std::string>& pages) {
  std::string s = "<zeto:body>";
  for (const auto& p : pages) s += p;
  return s + "</zeto:body>";
}

class BodyTest : public parlo::test::RuntimeTest {
protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    parlo::test::installTestClasses(true);
    VLElement::setTagClass(TMedia::TAG, maker<TMedia>());
    VLElement::setTagClass(TRecord::TAG, maker<TRecord>());
    registerCommandKinds();
    ActionManager::initInstance(&rt().stage());
    DelayPool::allocateDelay(&rt().stage(), 30, 10);
    journal().clear();
    VLPageHost::reset();
    VLPageHost::viewBox = [this] { return &viewBox; };
    VLPageHost::currentBody = [this] { return current; };
    for (const char* type : {VelaEvent::POPUP_OPENING, VelaEvent::POPUP_OPENED, VelaEvent::POPUP_CLOSING,
                             VelaEvent::POPUP_CLOSED, VelaEvent::PAGE_COMPLETE})
      viewBox.addEventListener(type, [this](rt::Event& e) {
        events.push_back(e.type());
        if (cancel == e.type()) e.preventDefault();
      }).release();
    root = parlo::test::tempDir("body");
    parlo::service::ServiceOptions o;
    o.root = root;
    server = std::make_unique<parlo::test::SampleServer>(o);
  }
  void TearDown() override {
    for (auto& b : slots) b->returnMe();
    slots.clear();
    server.reset();
    VLConfig::isPartialLoad = false;
    DelayPool::deallocateDelay();
    ActionManager::releaseInstance();
    VLPageHost::reset();
    VLElement::setTagClass(TMedia::TAG, nullptr);
    VLElement::setTagClass(TRecord::TAG, nullptr);
    parlo::test::installTestClasses(false);
    RuntimeTest::TearDown();
  }

  void put(const std::string& path, const std::string& data) {
    std::filesystem::create_directories(std::filesystem::path(root + path).parent_path());
    ASSERT_TRUE(rt::FileSystem::writeFile(root + path, data));
  }
  std::size_t hits(const std::string& path) { return server->service().hits(path); }

  // A slot of the book loader's partial mode, watched for its complete and error events.
  VLBody* partialSlot(const std::string& path) {
    VLConfig::isPartialLoad = true;
    auto b = VLBody::getInstance();
    b->setBasePageURL(server->url(path));
    watch(b.get());
    slots.push_back(b);
    return b.get();
  }
  void watch(VLBody* b) {
    b->addEventListener(rt::Event::COMPLETE, [this](rt::Event&) { seen.push_back("complete"); }).release();
    b->addEventListener(rt::ErrorEvent::ERROR, [this](rt::Event& e) {
      auto& err = static_cast<rt::ErrorEvent&>(e);
      seen.push_back("error " + err.text + " " + std::to_string(err.errorID));
    }).release();
  }
  // A slot filled as the loader fills it without partial loading: the base page, then the
  // embedded pages, then loaded.
  VLBody* localSlot(const std::vector<std::string>& pages) {
    auto b = VLBody::getInstance();
    slots.push_back(b);
    for (std::size_t i = 0; i < pages.size(); ++i) {
      docs.push_back(std::make_unique<pugi::xml_document>());
      EXPECT_TRUE(docs.back()->load_string(pages[i].c_str())) << pages[i];
      auto m = VLPage::getInstance(docs.back()->first_child(), i == 0 ? b.get() : nullptr);
      EXPECT_TRUE(m.error.empty()) << m.error;
      auto* p = dynamic_cast<VLPage*>(m.element.get());
      if (i == 0) b->addPage(p);
      else {
        b->addEmbeds(p);
        held.push_back(m.element);
      }
    }
    b->setBaseBody(b.get());
    EXPECT_TRUE(b->load());
    EXPECT_EQ(b->loadState(), LoadState::LOADED);
    held.clear();  // the slot keeps its embedded pages
    return b.get();
  }
  // Runs downloads and frames until pred holds (the network in real time, frames on the
  // manual clock).
  bool until(const std::function<bool()>& pred) {
    for (int i = 0; i < 400 && !pred(); ++i) {
      rt().waitFor(pred, 25);
      if (!pred()) rt().stepFrame();
    }
    return pred();
  }
  // The text and identifier a plain download of the path fails with.
  std::string downloadError(const std::string& path) {
    auto l = VLURLLoader::create();
    std::string text;
    auto onError = [&](rt::Event& e) {
      auto& err = static_cast<rt::ErrorEvent&>(e);
      text = "error " + err.text + " " + std::to_string(err.errorID);
    };
    l->addEventListener(rt::ErrorEvent::IO_ERROR, onError).release();
    l->addEventListener(rt::ErrorEvent::SECURITY_ERROR, onError).release();
    l->loadByUrl(server->url(path));
    EXPECT_TRUE(rt().waitFor([&] { return !text.empty(); }, 10000));
    return text;
  }
  static std::vector<std::string> ids(const std::vector<VLPage*>& pages) {
    std::vector<std::string> v;
    for (auto* p : pages) v.push_back(p->id());
    return v;
  }

  rt::EventDispatcher viewBox;
  VLBody* current = nullptr;
  std::string cancel;
  std::vector<std::string> events, seen;
  std::string root;
  std::unique_ptr<parlo::test::SampleServer> server;
  std::vector<std::shared_ptr<VLBody>> slots;
  std::vector<std::shared_ptr<VLElement>> held;
  std::vector<std::unique_ptr<pugi::xml_document>> docs;
};

// --- page documents -------------------------------------------------------------------------

TEST_F(BodyTest, PageDocumentsGiveTheBasePageAndTheEmbeddedPagesInOrder) {
  struct Case {
    std::vector<std::string> pages;
    std::vector<std::string> embeds;
  } cases[] = {
      {{pageXml(1, "mc", "<zeto:bgbox id='b' style='width:10px;height:10px'/>")}, {}},
      {{pageXml(1, "mc"), pageXml(3, "sa"), pageXml(2, "rc")}, {"p3", "p2"}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(n);
    const std::string path = "/book/page" + std::to_string(n++) + ".xml";
    put(path, documentXml(c.pages));
    seen.clear();
    VLBody* b = partialSlot(path);
    EXPECT_EQ(b->loadState(), LoadState::INITED);
    EXPECT_FALSE(b->isBaseLoaded());
    ASSERT_TRUE(b->load());
    EXPECT_EQ(b->loadState(), LoadState::LOADING);
    EXPECT_FALSE(b->load());  // already loading
    ASSERT_TRUE(until([&] { return !seen.empty(); }));
    EXPECT_EQ(seen, std::vector<std::string>{"complete"});
    EXPECT_EQ(b->loadState(), LoadState::LOADED);
    EXPECT_TRUE(b->isBaseLoaded());
    ASSERT_NE(b->basePage(), nullptr);
    EXPECT_EQ(b->basePage()->id(), "p1");
    EXPECT_EQ(b->basePage()->owner(), b);
    EXPECT_EQ(ids(b->embeds()), c.embeds);
    for (VLPage* e : b->embeds()) EXPECT_EQ(e->owner(), nullptr);
    if (c.embeds.size() == 2) {
      EXPECT_EQ(b->findEmbeds(2), b->embeds()[1]);
      EXPECT_EQ(b->findEmbeds(9), nullptr);
    }
    EXPECT_FALSE(b->load());  // loaded
    EXPECT_EQ(hits(path), 1u);
  }
}

// Every kind of failure is tried three times, one frame apart, then reported once with its
// text; the slot is back at INITED and its next load starts again from the first try.
TEST_F(BodyTest, FailedPageDocumentsAreTriedThreeTimesThenReported) {
  put("/book/garbage.xml", "<zeto:body><zeto:page");
  put("/book/empty.xml", "<zeto:body>  </zeto:body>");
  put("/book/refused.xml", documentXml({"<zeto:page data-activity='[1,2'/>"}));
  put("/book/404.xml", documentXml({pageXml(1, "mc")}));
  server->fault("/book/404.xml", "status=404");
  const std::string notFound = downloadError("/book/404.xml");
  ASSERT_EQ(hits("/book/404.xml"), 1u);
  struct Case {
    const char* path;
    std::string error;
    std::size_t hitsBefore;
  } cases[] = {
      {"/book/garbage.xml", "error base page load error -1", 0},
      {"/book/empty.xml", "error base page load error -1", 0},
      {"/book/refused.xml", "error base page load error -1", 0},
      {"/book/404.xml", notFound, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    seen.clear();
    VLBody* b = partialSlot(c.path);
    ASSERT_TRUE(b->load());
    ASSERT_TRUE(until([&] { return !seen.empty(); }));
    EXPECT_EQ(seen, std::vector<std::string>{c.error});
    EXPECT_EQ(hits(c.path), c.hitsBefore + 3);
    EXPECT_EQ(b->loadState(), LoadState::INITED);
    EXPECT_TRUE(b->embeds().empty());
    // Nothing more is tried until the next load, which makes three tries again.
    rt().stepFrames(5);
    EXPECT_EQ(hits(c.path), c.hitsBefore + 3);
    seen.clear();
    ASSERT_TRUE(b->load());
    ASSERT_TRUE(until([&] { return !seen.empty(); }));
    EXPECT_EQ(seen, std::vector<std::string>{c.error});
    EXPECT_EQ(hits(c.path), c.hitsBefore + 6);
  }
  // Once the document is there the same slot loads it.
  server->service().clearFault("/book/404.xml");
  seen.clear();
  VLBody* b = partialSlot("/book/404.xml");
  ASSERT_TRUE(b->load());
  ASSERT_TRUE(until([&] { return !seen.empty(); }));
  EXPECT_EQ(seen, std::vector<std::string>{"complete"});
}

// A page document past the element or the size limit fails as a document that cannot be read:
// no element of it is built, and a long download is cut off at the limit.
TEST_F(BodyTest, PageDocumentsPastTheirLimitsFailAsUnreadable) {
  auto boxes = [](std::size_t n, std::size_t pad) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i)
      s += "<zeto:bgbox id='b" + std::to_string(i) + "' data-pad='" + std::string(pad, 'x') + "'/>";
    return s;
  };
  struct Limits {
    std::size_t bytes = VLBody::maxPageBytes, elements = VLBody::maxPageElements;
    ~Limits() {
      VLBody::maxPageBytes = bytes;
      VLBody::maxPageElements = elements;
    }
  } saved;
  VLBody::maxPageElements = 500;
  // The elements of a document: the body, the page and the boxes.
  const std::string atLimit = documentXml({pageXml(1, "mc", boxes(498, 0))});
  struct Case {
    const char* path;
    std::string doc;
    std::size_t maxBytes;
    const char* want;
    std::size_t hits;
  } cases[] = {
      {"/book/at-limit.xml", atLimit, saved.bytes, "complete", 1},
      {"/book/past-limit.xml", documentXml({pageXml(1, "mc", boxes(499, 0))}), saved.bytes,
       "error base page load error -1", 3},
      {"/book/size-at-limit.xml", atLimit, atLimit.size(), "complete", 1},
      {"/book/size-past-limit.xml", atLimit, atLimit.size() - 1, "error base page load error -1", 3},
      // 50 MB, under the download cap, against the default size limit.
      {"/book/50mb.xml", documentXml({pageXml(1, "mc", boxes(1000, 50000))}), saved.bytes,
       "error base page load error -1", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    VLBody::maxPageBytes = c.maxBytes;
    put(c.path, c.doc);
    seen.clear();
    VLBody* b = partialSlot(c.path);
    ASSERT_TRUE(b->load());
    ASSERT_TRUE(until([&] { return !seen.empty(); }));
    EXPECT_EQ(seen, std::vector<std::string>{c.want});
    EXPECT_EQ(hits(c.path), c.hits);
    EXPECT_EQ(b->loadState(), c.hits == 1 ? LoadState::LOADED : LoadState::INITED);
  }
}

// Nesting: a document nested past the parser's limit fails as a document that cannot be read
// (three tries, no crash); one just within it opens, and a resize of it then changes each
// display object's drawing at most once before the next frame.
TEST_F(BodyTest, DeeplyNestedDocumentsFailAsUnreadableOrOpen) {
  auto nested = [](int levels) {
    std::string s;
    for (int i = 0; i < levels; ++i)
      s += "<zeto:clip id='c" + std::to_string(i) + "' style='width:" + std::to_string(700 - i % 200) +
           "px;height:500px;padding:1px;border:1px solid #336699'>";
    s += "<zeto:bgbox id='in' style='width:20px;height:20px;background-color:#33AA33'/>";
    for (int i = 0; i < levels; ++i) s += "</zeto:clip>";
    return s;
  };
  struct Case {
    const char* path;
    int levels;
    const char* want;
    std::size_t hits;
  } cases[] = {
      // Just under the element limit, so that only the nesting refuses it.
      {"/book/nested-19990.xml", 19990, "error base page load error -1", 3},
      // The body, the page and the innermost box: 503 levels in all.
      {"/book/nested-500.xml", 500, "complete", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    put(c.path, documentXml({pageXml(1, "mc", nested(c.levels))}));
    seen.clear();
    VLBody* b = partialSlot(c.path);
    ASSERT_TRUE(b->load());
    ASSERT_TRUE(until([&] { return !seen.empty(); }));
    EXPECT_EQ(seen, std::vector<std::string>{c.want});
    EXPECT_EQ(hits(c.path), c.hits);
    if (c.hits != 1) {
      EXPECT_EQ(b->loadState(), LoadState::INITED);
      continue;
    }
    ASSERT_EQ(b->loadState(), LoadState::LOADED);
    ASSERT_NE(b->basePage()->getChildByID("in", true), nullptr);
    rt().stage().addChild(slots.back());
    rt().stepFrame();
    std::map<const rt::DisplayObject*, std::uint64_t> before;
    std::vector<const rt::DisplayObject*> todo{b};
    while (!todo.empty()) {
      const rt::DisplayObject* o = todo.back();
      todo.pop_back();
      before[o] = o->renderVersion();
      if (auto* box = dynamic_cast<const rt::DisplayObjectContainer*>(o))
        for (const auto& k : box->children()) todo.push_back(k.get());
    }
    ASSERT_GT(before.size(), std::size_t(1000));
    b->basePage()->resized();
    rt().stepFrame();
    std::size_t redrawn = 0;
    for (const auto& [o, v] : before) {
      ASSERT_LE(o->renderVersion(), v + 1);
      redrawn += o->renderVersion() == v + 1;
    }
    EXPECT_GE(redrawn, std::size_t(500));
    b->removeFromParent();
  }
}

// The next try waits for a frame: no second download while no frame passes.
TEST_F(BodyTest, RetriesWaitForTheNextFrame) {
  put("/book/garbage.xml", "not markup");
  VLBody* b = partialSlot("/book/garbage.xml");
  ASSERT_TRUE(b->load());
  ASSERT_TRUE(rt().waitFor([&] { return hits("/book/garbage.xml") == 1; }, 10000));
  EXPECT_FALSE(rt().waitFor([&] { return hits("/book/garbage.xml") > 1; }, 300));
  rt().stepFrames(2);
  EXPECT_TRUE(rt().waitFor([&] { return hits("/book/garbage.xml") == 2; }, 10000));
}

// A reply that comes after the slot was returned and taken again for another document is
// not taken as that document.
TEST_F(BodyTest, LateRepliesAfterAReturnAreIgnored) {
  put("/book/slow.xml", documentXml({pageXml(1, "mc")}));
  put("/book/fast.xml", documentXml({pageXml(2, "mc")}));
  server->fault("/book/slow.xml", "delay=400");
  VLBody* b = partialSlot("/book/slow.xml");
  ASSERT_TRUE(b->load());
  ASSERT_TRUE(rt().waitFor([&] { return hits("/book/slow.xml") == 1; }, 10000));
  b->returnMe();
  EXPECT_EQ(b->loadState(), LoadState::UNLOAD);

  auto again = VLBody::getInstance();
  slots.push_back(again);
  ASSERT_EQ(again.get(), b);  // the pool gives the slot just returned
  EXPECT_EQ(again->loadState(), LoadState::INITED);
  EXPECT_TRUE(again->pages().empty());
  watch(again.get());
  again->setBasePageURL(server->url("/book/fast.xml"));
  seen.clear();
  ASSERT_TRUE(again->load());
  ASSERT_TRUE(until([&] { return !seen.empty(); }));
  // Long enough for the slow reply to have come.
  rt().waitFor([] { return false; }, 700);
  rt().stepFrames(3);
  EXPECT_EQ(seen, std::vector<std::string>{"complete"});
  EXPECT_EQ(ids(again->pages()), std::vector<std::string>{"p2"});
}

// --- popups ---------------------------------------------------------------------------------

TEST_F(BodyTest, PopupsFadeInTickByTickThenOpen) {
  struct Case {
    bool fade;
    std::vector<double> alphas;  // at the start, then after each 24 ms
  } cases[] = {
      {true, {0, 0.3827, 0.7071, 0.9239, 1}},
      {false, {0.8, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fade);
    events.clear();
    VLBody* b = localSlot({pageXml(1, "mc"), pageXml(2, "mc")});
    VLPage* pop = b->findEmbeds(2);
    ASSERT_NE(pop, nullptr);
    ASSERT_TRUE(b->popupEmbed(pop, c.fade, "u2"));
    EXPECT_EQ(events, std::vector<std::string>{VelaEvent::POPUP_OPENING});
    EXPECT_EQ(ids(b->pages()), (std::vector<std::string>{"p1", "p2"}));
    EXPECT_EQ(pop->owner(), b);
    for (std::size_t i = 0; i < c.alphas.size(); ++i) {
      SCOPED_TRACE(i);
      if (i) rt().advance(VLBody::FADE_MS);
      EXPECT_NEAR(pop->alpha(), c.alphas[i], 1e-4);
      const bool last = i + 1 == c.alphas.size();
      EXPECT_EQ(std::count(events.begin(), events.end(), VelaEvent::POPUP_OPENED), last ? 1 : 0);
      EXPECT_EQ(pop->playState() == "playing", last);
    }
    rt().advance(5 * VLBody::FADE_MS);
    EXPECT_EQ(std::count(events.begin(), events.end(), VelaEvent::POPUP_OPENED), 1);
  }
}

// A popup opened while another fades in: the first is opened fully (alpha 1, playing,
// "popup_opened") before the second starts fading.
TEST_F(BodyTest, APopupOpenedDuringAFadeFinishesTheFirstFade) {
  VLBody* b = localSlot({pageXml(1, "mc"), pageXml(2, "mc"), pageXml(3, "mc")});
  VLPage* first = b->findEmbeds(2);
  VLPage* second = b->findEmbeds(3);
  ASSERT_TRUE(b->popupEmbed(first, true, "u2"));
  rt().advance(VLBody::FADE_MS);
  ASSERT_TRUE(b->popupEmbed(second, true, "u3"));
  EXPECT_EQ(events, (std::vector<std::string>{VelaEvent::POPUP_OPENING, VelaEvent::POPUP_OPENING,
                                              VelaEvent::POPUP_OPENED}));
  EXPECT_DOUBLE_EQ(first->alpha(), 1);
  EXPECT_EQ(first->playState(), "playing");
  EXPECT_DOUBLE_EQ(second->alpha(), 0);
  EXPECT_EQ(b->fadeInPage(), second);
  rt().advance(4 * VLBody::FADE_MS);
  EXPECT_DOUBLE_EQ(second->alpha(), 1);
  EXPECT_EQ(std::count(events.begin(), events.end(), VelaEvent::POPUP_OPENED), 2);
  EXPECT_DOUBLE_EQ(first->alpha(), 1);
}

// A cancelled opening or closing leaves the slot as it was; a slot that is not current
// closes without asking.
TEST_F(BodyTest, CancelledOpeningsAndClosingsChangeNothing) {
  VLBody* b = localSlot({pageXml(1, "mc"), pageXml(2, "mc")});
  VLPage* pop = b->findEmbeds(2);
  cancel = VelaEvent::POPUP_OPENING;
  EXPECT_FALSE(b->popupEmbed(pop, true, "u2"));
  EXPECT_EQ(b->pages().size(), 1u);
  EXPECT_EQ(pop->parent(), nullptr);
  rt().advance(10 * VLBody::FADE_MS);
  EXPECT_EQ(std::count(events.begin(), events.end(), VelaEvent::POPUP_OPENED), 0);

  cancel = VelaEvent::POPUP_CLOSING;
  ASSERT_TRUE(b->popupEmbed(pop, true, "u2"));
  rt().advance(4 * VLBody::FADE_MS);
  current = b;
  events.clear();
  EXPECT_FALSE(b->removePage(pop));  // the closing was refused
  EXPECT_EQ(events, std::vector<std::string>{VelaEvent::POPUP_CLOSING});
  EXPECT_EQ(b->pages().size(), 2u);
  EXPECT_EQ(pop->playState(), "playing");
  EXPECT_NE(pop->parent(), nullptr);

  // The base page and pages not shown are never closed.
  EXPECT_FALSE(b->removePage(b->basePage()));
  EXPECT_FALSE(b->removePage(nullptr));
  EXPECT_EQ(b->pages().size(), 2u);

  cancel.clear();
  events.clear();
  EXPECT_TRUE(b->removePage(pop));
  EXPECT_EQ(events, (std::vector<std::string>{VelaEvent::POPUP_CLOSING, VelaEvent::POPUP_CLOSED}));
  EXPECT_EQ(b->pages().size(), 1u);
  EXPECT_EQ(pop->owner(), nullptr);
  EXPECT_EQ(pop->parent(), nullptr);

  ASSERT_TRUE(b->popupEmbed(pop, false, "u2"));
  current = nullptr;
  events.clear();
  b->removePage(pop);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(b->pages().size(), 1u);
  EXPECT_EQ(pop->owner(), nullptr);
}

// Closing a popup of a multimedia page opens the line's next linked popup (a missing page is
// passed over), without fade and without "popup_closed"; after the last the media resumes,
// unless the line ends within 200 ms of the end of the media's range.
TEST_F(BodyTest, MultimediaPagesGoOnWithTheLinePopupsThenResume) {
  struct Case {
    double lineEnd;
    const char* lastStep;
    bool closed;
  } cases[] = {
      {5000, "media resume", true},
      {9800, "media setStatePlay", false},
      {12000, "media setStatePlay", false},
      {-1, "media resume", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lineEnd);
    VLBody* b = localSlot({pageXml(1, "mm", "<video id='activity_multimedia' style='width:10px;height:10px'/>"), pageXml(2, "mc"),
                           pageXml(3, "mc"), pageXml(4, "mc")});
    current = b;
    auto* media = dynamic_cast<TMedia*>(b->basePage()->getChildByID("activity_multimedia", true));
    ASSERT_NE(media, nullptr);
    TLine line;
    line.links = {{2, "u2", false}, {9, "u9", false}, {3, "u3", true}, {4, "u4", false}};
    line.end = c.lineEnd;
    line.cursor = 1;  // the panel opened the first link
    ASSERT_TRUE(b->popupEmbed(b->findEmbeds(2), true, "u2"));
    b->setSyncObj(&line);
    rt().advance(4 * VLBody::FADE_MS);
    journal().clear();
    events.clear();

    b->removePage(b->findEmbeds(2));
    EXPECT_EQ(ids(b->pages()), (std::vector<std::string>{"p1", "p3"}));
    EXPECT_EQ(line.cursor, 3);
    EXPECT_TRUE(media->commonUse);
    EXPECT_EQ(media->commonIdx, 4);
    EXPECT_EQ(events, (std::vector<std::string>{VelaEvent::POPUP_CLOSING, VelaEvent::POPUP_OPENING}));
    EXPECT_NEAR(b->findEmbeds(3)->alpha(), 0.8, 1e-9);
    EXPECT_EQ(journal(), std::vector<std::string>{"media pause"});
    rt().advance(VLBody::FADE_MS);

    b->removePage(b->findEmbeds(3));
    EXPECT_EQ(ids(b->pages()), (std::vector<std::string>{"p1", "p4"}));
    rt().advance(VLBody::FADE_MS);
    journal().clear();
    events.clear();

    b->removePage(b->findEmbeds(4));
    EXPECT_EQ(ids(b->pages()), std::vector<std::string>{"p1"});
    EXPECT_EQ(journal(), std::vector<std::string>{c.lastStep});
    std::vector<std::string> expected{VelaEvent::POPUP_CLOSING};
    if (c.closed) expected.push_back(VelaEvent::POPUP_CLOSED);
    EXPECT_EQ(events, expected);
    current = nullptr;
  }
}

// --- completion, records, reset, return -----------------------------------------------------

TEST_F(BodyTest, CompletionFollowsThePlayCompleteActions) {
  const std::string complete = R"(data-action='[{"type":"complete","trigger":"event","unic":"c"}]')";
  struct Case {
    std::vector<std::string> pages;
    bool initially;
  } cases[] = {
      {{pageXml(1, "mc")}, true},
      {{pageXml(1, "mc", "", complete)}, false},
      {{pageXml(1, "mc"), pageXml(2, "mc", "", complete)}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pages.size());
    VLBody* b = localSlot(c.pages);
    events.clear();
    EXPECT_EQ(b->isComplete(), c.initially);
    b->setIsComplete(true);
    EXPECT_TRUE(b->isComplete());
    b->setIsComplete(true);
    EXPECT_EQ(std::count(events.begin(), events.end(), VelaEvent::PAGE_COMPLETE), 2);
    b->initElement();
    EXPECT_EQ(b->isComplete(), c.initially);
  }
}

TEST_F(BodyTest, RecordsAndSpeechResultsComeFromTheShownPages) {
  VLBody* b = localSlot({pageXml(1, "mc"), pageXml(2, "rc", "<zeto:record id='activity_record'/>"),
                         pageXml(3, "mc")});
  EXPECT_FALSE(b->getRecgResultObject().has_value());
  ASSERT_TRUE(b->popupEmbed(b->findEmbeds(2), false, "u2"));
  auto r = b->getRecgResultObject();
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ((*r)["score"], 90);

  EXPECT_TRUE(b->setBlankUserInput(3, "u3", true));
  EXPECT_FALSE(b->setBlankUserInput(8, "u8", true));
  Json inputs = b->getUserInputs();
  ASSERT_TRUE(inputs.is_array());
  EXPECT_EQ(inputs.size(), 2u);  // the base page's record, then the linked use of page 3
  EXPECT_EQ(b->getLastUserInputs().size(), 2u);
  EXPECT_TRUE(b->setBlankUserInput(3, "u3", false));
  EXPECT_EQ(b->getUserInputs().size(), 1u);
}

// A reset closes every popup without popup events and keeps the slot loaded.
TEST_F(BodyTest, ResetClosesPopupsQuietlyAndStaysLoaded) {
  VLBody* b = localSlot({pageXml(1, "mc"), pageXml(2, "mc"), pageXml(3, "mc")});
  current = b;
  ASSERT_TRUE(b->popupEmbed(b->findEmbeds(2), true, "u2"));
  rt().advance(4 * VLBody::FADE_MS);
  ASSERT_TRUE(b->popupEmbed(b->findEmbeds(3), true, "u3"));
  rt().advance(VLBody::FADE_MS);
  events.clear();
  b->initElement();
  rt().advance(10 * VLBody::FADE_MS);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(ids(b->pages()), std::vector<std::string>{"p1"});
  for (VLPage* e : b->embeds()) {
    EXPECT_EQ(e->parent(), nullptr);
    EXPECT_EQ(e->owner(), nullptr);
  }
  EXPECT_EQ(b->loadState(), LoadState::LOADED);
  EXPECT_EQ(b->fadeInPage(), nullptr);
  // The popups open again after the reset.
  ASSERT_TRUE(b->popupEmbed(b->findEmbeds(2), false, "u2"));
  EXPECT_EQ(b->pages().size(), 2u);
}

// A return puts the slot, its pages and their elements back into their pools, once.
TEST_F(BodyTest, ReturnPutsEverythingBackIntoThePools) {
  VLBody* b = localSlot({pageXml(1, "mc", "<zeto:bgbox id='x' style='width:10px;height:10px'/>"), pageXml(2, "mc", "<zeto:bgbox id='y' style='width:10px;height:10px'/>"),
                         pageXml(3, "mc")});
  ASSERT_TRUE(b->popupEmbed(b->findEmbeds(2), true, "u2"));
  const std::size_t pages = VLPage::poolSize(), boxes = parlo::test::TBox::poolSize();
  const std::size_t bodies = VLBody::poolSize();
  b->returnMe();
  EXPECT_EQ(VLPage::poolSize(), pages + 3);
  EXPECT_EQ(parlo::test::TBox::poolSize(), boxes + 2);
  EXPECT_EQ(VLBody::poolSize(), bodies + 1);
  EXPECT_EQ(b->loadState(), LoadState::UNLOAD);
  EXPECT_TRUE(b->pages().empty());
  EXPECT_TRUE(b->embeds().empty());
  EXPECT_EQ(b->idx(), -1);
  b->returnMe();
  EXPECT_EQ(VLBody::poolSize(), bodies + 1);
  EXPECT_EQ(VLPage::poolSize(), pages + 3);
  rt().advance(10 * VLBody::FADE_MS);  // the fade of a returned slot is gone
  slots.erase(std::remove_if(slots.begin(), slots.end(), [b](const auto& s) { return s.get() == b; }), slots.end());
}

// Slots come out of the pool ten at a time, set up afresh.
TEST_F(BodyTest, SlotsArePooledTenAtATime) {
  while (VLBody::poolSize() > 0) slots.push_back(VLBody::getInstance());
  auto b = VLBody::getInstance();
  slots.push_back(b);
  EXPECT_EQ(VLBody::poolSize(), VLBody::POOL_GROWTH - 1);
  EXPECT_EQ(b->loadState(), LoadState::INITED);
  EXPECT_EQ(b->qnum(), 0u);
  EXPECT_TRUE(b->basePageURL().empty());
  EXPECT_EQ(b->basePage(), nullptr);
  EXPECT_TRUE(b->allActions().empty());
  EXPECT_TRUE(b->isBody());
  EXPECT_TRUE(b->getUserInputs().empty());
  EXPECT_FALSE(b->unic().empty());
}

}  // namespace
