// The book loader against the sample service on 127.0.0.1: refusals, partial and full loading
// with their progress, the book's URLs, the recorder decision, abandoned and replaced loads,
// package mode, failing page documents, and the sample book opened, shown and turned.
#include "vela/engine/loader/VLActivityLoader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rt/core/Event.h"
#include "rt/display/BitmapData.h"
#include "rt/display/Stage.h"
#include "rt/files/FileStream.h"
#include "rt/files/FileSystem.h"
#include "rt/image/ImageCodec.h"
#include "rt/web/HeadlessWebView.h"
#include "tests/support/AllocationProbe.h"
#include "tests/support/SampleServiceFixture.h"
#include "tests/vela/engine/BookFixture.h"
#include "tests/vela/engine/StressPage.h"
#include "tests/support/TestSupport.h"
#include "vela/common/action/ActionManager.h"
#include "vela/common/pool/DelayPool.h"
#include "vela/engine/VLConfig.h"
#include "vela/engine/VLFlipper.h"
#include "vela/engine/VLViewBox.h"
#include "vela/engine/element/VLEmbedMovie.h"
#include "vela/engine/element/VLIFrame.h"
#include "vela/engine/element/VLButton.h"
#include "vela/engine/element/activity/VLRecord.h"
#include "vela/engine/element/activity/VLRecordCustomUI.h"
#include "vela/engine/Vela.h"
#include "vela/common/player/VideoObj.h"
#include "vela/engine/element/VLAudio.h"
#include "vela/engine/element/VLVideo.h"
#include "vela/engine/element/base/VLBody.h"
#include "vela/engine/element/base/VLPage.h"
#include "vela/engine/element/base/VLPageHost.h"
#include "vela/engine/events/VelaEvent.h"
#include "vela/engine/loader/VLFontLoader.h"
#include "vela/engine/loader/VLRecorderLoader.h"
#include "vela/engine/recorder/VLExtRecorder.h"
#include "vela/engine/recorder/VLRecordKind.h"
#include "vela/engine/loader/VLZPKManager.h"
#include "vela/engine/loader/ZPKFormat.h"
#include "vela/widgets/progressbar/ZETOPROGRESS.h"

using vela::VLActivityLoader;
using vela::VLConfig;

namespace {

const std::string NS = std::string("xmlns:zeto=\"") + vela::XMLUtil::ZETO_URI + "\"";

// A page document: one base page of the given activity code, then popups of the same code.
// A page document: one base page of the given activity code, then popups of the same code
// with activity indexes 71, 72...
std::string pageDoc(const std::string& code, int popups = 0) {
  auto page = [&](int idx) {
    return "<zeto:page " + NS + " activity_idx='" + std::to_string(idx) + "' data-activity='{\"activity_type\":\"" +
           code + "\"}' style='width:200px;height:100px'/>";
  };
  std::string x = "<pages " + NS + ">" + page(1);
  for (int i = 0; i < popups; ++i) x += page(71 + i);
  return x + "</pages>";
}

struct Entry {
  std::string path;
  std::string types;  // the "activity_type" attribute; "-" leaves it out
};

std::string bookDoc(const std::string& rootAttrs, const std::vector<Entry>& entries) {
  std::string x = "<book " + rootAttrs + ">";
  for (const Entry& e : entries) {
    x += "<page data-base-url='" + e.path + "'";
    if (e.types != "-") x += " activity_type='" + e.types + "'";
    x += "/>";
  }
  return x + "</book>";
}

// What the loader sent, in order: "complete", "progress D/T", "error TEXT ID".
struct Log {
  std::vector<std::string> events;
  bool settled() const {
    for (const auto& e : events)
      if (e == "complete" || e.rfind("error", 0) == 0) return true;
    return false;
  }
  std::vector<std::string> progress() const {
    std::vector<std::string> p;
    for (const auto& e : events)
      if (e.rfind("progress", 0) == 0) p.push_back(e);
    return p;
  }
  std::string last() const { return events.empty() ? "" : events.back(); }
};

class BookLoader : public parlo::test::RuntimeTest {
protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    parlo::test::startEngine(rt().stage());
    VLConfig::isPartialLoad = true;
    vela::VLFontLoader::embeded = true;
    root = parlo::test::tempDir("books");
    parlo::service::ServiceOptions o;
    o.root = sampleRoot() ? parlo::test::sourcePath("sample") : root;
    server = std::make_unique<parlo::test::SampleServer>(o);
    auto& l = VLActivityLoader::instance();
    l.addEventListener(rt::Event::COMPLETE, key, [this](rt::Event&) { log.events.push_back("complete"); }).release();
    l.addEventListener(rt::ProgressEvent::PROGRESS, key, [this](rt::Event& e) {
      auto& p = static_cast<rt::ProgressEvent&>(e);
      log.events.push_back("progress " + std::to_string(int(p.bytesLoaded)) + "/" + std::to_string(int(p.bytesTotal)));
    }).release();
    l.addEventListener(rt::ErrorEvent::ERROR, key, [this](rt::Event& e) {
      auto& err = static_cast<rt::ErrorEvent&>(e);
      log.events.push_back("error " + err.text + " " + std::to_string(err.errorID));
    }).release();
  }
  void TearDown() override {
    auto& l = VLActivityLoader::instance();
    l.removeListenersOf(key.owner);
    vela::Vela::vbox().removeListenersOf(key.owner);  // the view box outlives the test
    vela::Vela::instance().unload();
    l.unload();
    if (vela::Vela::vbox().parent()) vela::Vela::vbox().parent()->removeChild(&vela::Vela::vbox());
    vela::VLRecorderLoader::destroy();
    vela::VLExtRecorder::destroyInstance();
    VLConfig::isZPKFormat = false;
    VLConfig::isPartialLoad = false;
    VLConfig::hostURL.clear();
    vela::VLFontLoader::embeded = false;
    server.reset();
    vela::DelayPool::deallocateDelay();
    vela::ActionManager::releaseInstance();
    vela::VLPageHost::reset();
    RuntimeTest::TearDown();
  }
  virtual bool sampleRoot() const { return false; }

  // Opens /b/book.xml (a one-page book) and shows its page until loaded: the slot, or none.
  vela::VLBody* openAndShow() {
    vela::VLViewBox& box = vela::Vela::vbox();
    if (!box.parent()) rt().stage().addChild(box.shared());
    if (!open("/b/book.xml") || log.last() != "complete" || bodys().size() != 1) return nullptr;
    vela::VLBody* body = bodys()[0].get();
    box.setCurBody(body);
    return settle([&] { return body->loadState() == vela::LoadState::LOADED; }) ? body : nullptr;
  }
  // Puts a page document and a one-page book of it at /b/book.xml.
  void putOnePageBook(const std::string& name, const std::string& document) {
    put("/b/" + name, document);
    put("/b/book.xml", bookDoc("data-base-url='/b'", {{name, "-"}}));
  }

  void put(const std::string& path, const std::string& data) {
    std::filesystem::create_directories(std::filesystem::path(root + path).parent_path());
    ASSERT_TRUE(rt::FileSystem::writeFile(root + path, data));
  }
  // A book at /b/book.xml of n page documents /b/pN.xml (code "rd"), each entry typed.
  void putBook(int n, const std::string& rootAttrs = "data-base-url='/b'", const std::string& code = "rd") {
    std::vector<Entry> entries;
    for (int i = 1; i <= n; ++i) {
      put("/b/p" + std::to_string(i) + ".xml", pageDoc(code));
      entries.push_back({"p" + std::to_string(i) + ".xml", "[\"" + code + "\"]"});
    }
    put("/b/book.xml", bookDoc(rootAttrs, entries));
  }
  std::string url(const std::string& path) const { return server->url(path); }
  std::size_t hits(const std::string& path) { return server->service().hits(path); }
  // Runs posted work and frames until pred holds (a bound of frames, not of time).
  bool settle(const std::function<bool()>& pred, int frames = 600) {
    for (int i = 0; i < frames; ++i) {
      if (rt().waitFor(pred, 20)) return true;
      rt().stepFrame();
    }
    return pred();
  }
  bool open(const std::string& path, bool zpk = false, const std::string& zpkPath = "") {
    log.events.clear();
    VLActivityLoader::instance().loadBookByURL(url(path), zpk, zpkPath);
    return settle([&] { return log.settled(); });
  }
  std::vector<std::shared_ptr<vela::VLBody>>& bodys() { return vela::Vela::vbox().bodys(); }
  // The 1-based page whose page document's address ends with name; 0 when none.
  int pageOf(const std::string& name) {
    for (std::size_t i = 0; i < bodys().size(); ++i) {
      const std::string& u = bodys()[i]->basePageURL();
      if (u.size() >= name.size() && u.compare(u.size() - name.size(), name.size(), name) == 0) return int(i) + 1;
    }
    return 0;
  }

  rt::ListenerKey key{this, 0x6c6f};
  Log log;
  std::string root;
  std::unique_ptr<parlo::test::SampleServer> server;
};

// --- refusals

TEST_F(BookLoader, ASecondLoadIsRefusedAndTheFirstGoesOn) {
  putBook(2);
  server->fault("/b/book.xml", "hold");
  VLActivityLoader::instance().loadBookByURL(url("/b/book.xml"));
  ASSERT_TRUE(VLActivityLoader::instance().isLoading());
  VLActivityLoader::instance().loadBookByURL(url("/b/book.xml"));
  VLActivityLoader::instance().loadBookByURL(url("/b/book.xml"), true, "");
  EXPECT_EQ(log.events, (std::vector<std::string>{"error loading -1", "error loading -1"}));
  EXPECT_TRUE(VLActivityLoader::instance().isLoading());
  server->service().releaseHeld();
  ASSERT_TRUE(settle([&] { return log.settled() && log.last() == "complete"; }));
  EXPECT_EQ(bodys().size(), 2u);
  EXPECT_FALSE(VLActivityLoader::instance().isLoading());

  // Package mode without a path changes nothing, the open book included.
  log.events.clear();
  VLActivityLoader::instance().loadBookByURL(url("/b/book.xml"), true, "");
  EXPECT_EQ(log.events, (std::vector<std::string>{"error zpkPath is null -1"}));
  EXPECT_FALSE(VLActivityLoader::instance().isLoading());
  EXPECT_EQ(bodys().size(), 2u);
  EXPECT_FALSE(VLConfig::isZPKFormat);
}

// --- partial and full loading

TEST_F(BookLoader, TypedEntriesMakeStubSlotsWithOneRequestAndOthersLoadEveryPage) {
  struct Case {
    const char* name;
    const char* secondTypes;  // the second entry's "activity_type"
    bool partial;
  } cases[] = {
      {"all typed", "[\"mc\",\"rd\"]", true},
      {"one entry without", "-", false},
      {"an empty array", "[]", false},
      {"not JSON", "mc", false},
      {"not an array", "{\"a\":1}", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    put("/b/p1.xml", pageDoc("rd"));
    put("/b/p2.xml", pageDoc("mc", 1));
    put("/b/p3.xml", pageDoc("rd"));
    put("/b/book.xml", bookDoc("data-base-url='/b'", {{"p1.xml", "[\"rd\"]"}, {"p2.xml", c.secondTypes}, {"p3.xml", "[\"rd\"]"}}));
    server->service().clearFaults();
    std::size_t before = hits("/b/p1.xml") + hits("/b/p2.xml") + hits("/b/p3.xml");
    ASSERT_TRUE(open("/b/book.xml"));
    EXPECT_EQ(log.last(), "complete");
    ASSERT_EQ(bodys().size(), 3u);
    std::size_t fetched = hits("/b/p1.xml") + hits("/b/p2.xml") + hits("/b/p3.xml") - before;
    if (c.partial) {
      EXPECT_EQ(fetched, 0u);
      EXPECT_TRUE(log.progress().empty());
      EXPECT_EQ(bodys()[1]->basePageURL(), url("/b/p2.xml"));
      ASSERT_NE(bodys()[1]->basePage(), nullptr);
      EXPECT_EQ(bodys()[1]->basePage()->activity()->typeCode(), "mc");  // the first code
    } else {
      EXPECT_EQ(fetched, 3u);
      EXPECT_EQ(log.progress(), (std::vector<std::string>{"progress 0/100", "progress 1/3", "progress 2/3",
                                                           "progress 3/3"}));
      EXPECT_EQ(vela::Vela::progressBar().current(), 100);
      // The second document's further child is its popup; the others have none.
      EXPECT_EQ(bodys()[1]->pages().size(), 1u);
      EXPECT_NE(bodys()[1]->basePage(), nullptr);
      EXPECT_NE(bodys()[1]->findEmbeds(71), nullptr);
      EXPECT_EQ(bodys()[0]->findEmbeds(71), nullptr);
    }
  }
}

// --- the book's URLs and page model

TEST_F(BookLoader, TheBooksUrlsAndPageSizeComeFromItsRoot) {
  struct Case {
    const char* name;
    std::string rootAttrs;
    std::string base, common, record, hostURL;
    unsigned width, height;
  };
  const std::string h = url("");
  const Case cases[] = {
      {"relative base", "data-base-url='b' activity_page_wdit='800' activity_page_height='600'", h + "/b", h + "/b/", "",
       h, 800, 600},
      {"host-relative common and record", "data-base-url='/b' data-common-url='/lib' data-record-url='/rec.asp'",
       h + "/b", h + "/lib", h + "/rec.asp", h, 0, 0},
      {"relative common and record", "data-base-url='/b' data-common-url='lib' data-record-url='up/rec.asp'", h + "/b",
       h + "/b/lib", h + "/b/up/rec.asp", h, 0, 0},
      {"absolute base keeps the host", "data-base-url='" + h + "/b' activity_page_wdit='-5' activity_page_height='x'",
       h + "/b", h + "/b/", "", "http://app.example", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VLConfig::hostURL = "http://app.example";
    putBook(1, c.rootAttrs);
    ASSERT_TRUE(open("/b/book.xml"));
    EXPECT_EQ(log.last(), "complete");
    auto& l = VLActivityLoader::instance();
    EXPECT_EQ(l.getInfo("data-base-url"), c.base);
    EXPECT_EQ(l.getInfo("data-common-url"), c.common);
    EXPECT_EQ(l.getInfo("data-record-url"), c.record);
    EXPECT_EQ(l.getInfo("other"), "");
    EXPECT_EQ(vela::VLPageHost::bookInfo("data-base-url"), c.base);
    EXPECT_EQ(VLConfig::hostURL, c.hostURL);
    EXPECT_EQ(vela::Vela::instance().pageWidth(), c.width);
    EXPECT_EQ(vela::Vela::instance().pageHeight(), c.height);
    ASSERT_EQ(bodys().size(), 1u);
    EXPECT_EQ(bodys()[0]->basePageURL(), c.base + "/p1.xml");
  }
}

// --- the recorder

TEST_F(BookLoader, OnlySpeakingCodesPrepareTheRecorder) {
  struct Case {
    const char* types;  // the entry's codes ("-": none, so every page document loads)
    const char* code;   // the page document's own code
    bool prepares;
  } cases[] = {
      {"[\"ft\"]", "ft", false}, {"[\"mc\",\"rc\"]", "mc", true}, {"[\"pf\"]", "pf", true},
      {"[\"tk\"]", "tk", true},  {"[\"rp\"]", "rp", true},          {"-", "ft", false},
      {"-", "rc", true},  // full loading: the pages' own codes decide
  };
  VLConfig::redorderType = vela::VLRecordKind::TYPE_VOCU;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.types) + " " + c.code);
    put("/b/p1.xml", pageDoc(c.code));
    put("/b/book.xml", bookDoc("data-base-url='/b' data-record-url='/rec.asp'", {{"p1.xml", c.types}}));
    vela::VLRecorderLoader::destroy();
    ASSERT_TRUE(open("/b/book.xml"));
    EXPECT_EQ(log.last(), "complete");
    EXPECT_EQ(VLActivityLoader::instance().recorderNeeded(), c.prepares);
    // The shared recorder is chosen while the book loads, before it reports complete.
    EXPECT_EQ(vela::VLRecorderLoader::recorder() != nullptr, c.prepares);
    if (c.prepares) {
      EXPECT_EQ(vela::VLRecorderLoader::recorder(), vela::VLExtRecorder::getInstance());
    }
  }
  // With recorders switched off the book still completes, without one.
  VLConfig::useRecorder = false;
  vela::VLRecorderLoader::destroy();
  put("/b/book.xml", bookDoc("data-base-url='/b'", {{"p1.xml", "[\"rc\"]"}}));
  ASSERT_TRUE(open("/b/book.xml"));
  EXPECT_EQ(log.last(), "complete");
  EXPECT_EQ(vela::VLRecorderLoader::recorder(), nullptr);
  VLConfig::useRecorder = true;
  VLConfig::redorderType = vela::VLRecordKind::TYPE_TALSEN;
}

// --- abandoned and replaced loads

TEST_F(BookLoader, AnUnloadedOrReplacedLoadMakesNothingFromItsLateReply) {
  putBook(2);
  put("/c/book.xml", bookDoc("data-base-url='/b'", {{"p1.xml", "[\"rd\"]"}}));
  auto& l = VLActivityLoader::instance();

  // Unload while the book document is in flight.
  server->fault("/b/book.xml", "hold");
  l.loadBookByURL(url("/b/book.xml"));
  ASSERT_TRUE(settle([&] { return hits("/b/book.xml") == 1; }));
  l.unload();
  EXPECT_FALSE(l.isLoading());
  server->service().releaseHeld();
  rt().waitFor([] { return false; }, 200);
  rt().stepFrames(10);
  EXPECT_TRUE(log.events.empty());
  EXPECT_TRUE(bodys().empty());

  // Replaced: a new book opens while an earlier page document is held.
  server->service().clearFaults();
  put("/b/book.xml", bookDoc("data-base-url='/b'", {{"p1.xml", "-"}, {"p2.xml", "-"}}));
  server->fault("/b/p2.xml", "hold");
  l.loadBookByURL(url("/b/book.xml"));
  ASSERT_TRUE(settle([&] { return hits("/b/p2.xml") == 1; }));
  EXPECT_EQ(bodys().size(), 1u);
  l.unload();
  ASSERT_TRUE(open("/c/book.xml"));
  EXPECT_EQ(log.events, (std::vector<std::string>{"complete"}));
  server->service().releaseHeld();
  rt().waitFor([] { return false; }, 200);
  rt().stepFrames(10);
  EXPECT_EQ(log.events, (std::vector<std::string>{"complete"}));
  ASSERT_EQ(bodys().size(), 1u);
  EXPECT_EQ(bodys()[0]->basePageURL(), url("/b/p1.xml"));
}

TEST_F(BookLoader, AFontLibraryOfAnAbandonedLoadDoesNotOpenTheNextBook) {
  vela::VLFontLoader::embeded = false;
  put("/fonts/lib.ttf", *rt::FileSystem::readFile("/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf"));
  vela::VLFontLoader::setURL(url("/fonts/lib.ttf"));
  putBook(1);
  server->fault("/fonts/lib.ttf", "hold");
  auto& l = VLActivityLoader::instance();
  l.loadBookByURL(url("/b/book.xml"));
  ASSERT_TRUE(settle([&] { return hits("/fonts/lib.ttf") == 1; }));
  l.unload();
  server->service().releaseHeld();
  rt().waitFor([] { return false; }, 200);
  rt().stepFrames(10);
  EXPECT_TRUE(log.events.empty());
  EXPECT_EQ(hits("/b/book.xml"), 0u);
  // The next load starts its own font download and opens.
  server->service().clearFaults();
  ASSERT_TRUE(open("/b/book.xml"));
  EXPECT_EQ(log.last(), "complete");
  EXPECT_EQ(hits("/b/book.xml"), 1u);
}

// --- package mode

TEST_F(BookLoader, PackageModeLooksUpTheBookByItsNameAndPagesUnderTheRoot) {
  putBook(3, "data-base-url='http://elsewhere.example/b' data-common-url='/lib'");
  std::string zpk = root + "/../book.zpk";
  ASSERT_TRUE(vela::zpk::packFolder(root + "/b", zpk));
  std::size_t before = hits("/b/book.xml");
  log.events.clear();
  VLActivityLoader::instance().loadBookByURL("http://any.example/some/folders/book.xml", true, zpk);
  EXPECT_TRUE(log.events.empty());  // the package answers one frame after the fonts
  ASSERT_TRUE(settle([&] { return log.settled(); }));
  EXPECT_EQ(log.last(), "complete");
  EXPECT_EQ(hits("/b/book.xml"), before);
  EXPECT_TRUE(VLConfig::isZPKFormat);
  auto& l = VLActivityLoader::instance();
  EXPECT_EQ(l.getInfo("data-base-url"), "");
  EXPECT_EQ(l.getInfo("data-common-url"), "/lib");
  ASSERT_EQ(bodys().size(), 3u);
  EXPECT_EQ(bodys()[2]->basePageURL(), "/p3.xml");

  // A package that cannot be read.
  put("/bad.zpk", "not a package");
  ASSERT_TRUE(open("/b/book.xml", true, root + "/bad.zpk"));
  EXPECT_EQ(log.last().rfind("error", 0), 0u);
  EXPECT_FALSE(l.isLoading());

  // A file that is a hole but for a trailer claiming a directory past the limit: refused on
  // the same road, with no package left open.
  const std::uint64_t claim = vela::zpk::maxDirectoryBytes + 1;
  {
    rt::FileStream f;
    ASSERT_TRUE(f.open(root + "/hollow.zpk", rt::FileStream::Mode::Write));
    ASSERT_TRUE(f.truncate(static_cast<std::int64_t>(claim)));
    f.setPosition(static_cast<std::int64_t>(claim));
    ASSERT_TRUE(f.write(vela::zpk::trailer(claim)));
  }
  ASSERT_TRUE(open("/b/book.xml", true, root + "/hollow.zpk"));
  EXPECT_EQ(log.last().rfind("error package directory of", 0), 0u) << log.last();
  EXPECT_NE(log.last().find(" " + std::to_string(vela::zpk::ZPKError::DIRECTORY_TOO_LARGE)), std::string::npos);
  EXPECT_FALSE(l.isLoading());
  EXPECT_FALSE(vela::VLZPKManager::iszpk());
  EXPECT_TRUE(vela::VLZPKManager::instance().tempDir().empty());
}

// --- failing documents

TEST_F(BookLoader, FailingDocumentsReportTheirErrorAndLeaveTheEngineUsable) {
  struct Case {
    const char* name;
    const char* target;  // "book" or "page"
    const char* fault;   // a service fault, or "" for the body below
    const char* body;
    const char* error;  // the event's beginning
  } cases[] = {
      {"book 404", "book", "status=404", "", "error "},
      {"book dropped", "book", "drop", "", "error "},
      {"book empty", "book", "", "", "error xml is null -1"},
      {"book malformed", "book", "", "<book><page></book>", "error "},
      {"page 404", "page", "status=404", "", "error "},
      {"page dropped", "page", "drop", "", "error "},
      {"page malformed", "page", "", "<pages><zeto:page", "error "},
      {"page without a child", "page", "", "<pages/>", "error base page load error -1"},
      {"page not a page", "page", "", "<pages xmlns:zeto='http://parlo.local/vela/'><zeto:page data-activity='[1,2'/></pages>", "error base page load error -1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server->service().clearFaults();
    // Full loading: the second page document fails.
    put("/b/p1.xml", pageDoc("rd"));
    put("/b/p2.xml", pageDoc("rd"));
    put("/b/book.xml", bookDoc("data-base-url='/b'", {{"p1.xml", "-"}, {"p2.xml", "-"}}));
    const std::string path = std::string(c.target) == "book" ? "/b/book.xml" : "/b/p2.xml";
    if (*c.fault) server->fault(path, c.fault);
    else put(path, c.body);
    ASSERT_TRUE(open("/b/book.xml"));
    EXPECT_EQ(log.last().rfind(c.error, 0), 0u) << log.last();
    EXPECT_NE(log.last(), "error  0");  // a text and an identifier
    EXPECT_FALSE(VLActivityLoader::instance().isLoading());
    EXPECT_EQ(bodys().size(), std::string(c.target) == "page" ? 1u : 0u);  // the slots made so far stay
    // The next book opens.
    server->service().clearFaults();
    putBook(2);
    ASSERT_TRUE(open("/b/book.xml"));
    EXPECT_EQ(log.last(), "complete");
    EXPECT_EQ(bodys().size(), 2u);
  }
}

// Full loading holds page documents to the slot's limits: one past either is refused as a
// page that cannot be read, ending the load; one at the limits opens.
TEST_F(BookLoader, PageDocumentsPastTheSizeLimitsEndTheLoad) {
  struct Limits {
    std::size_t bytes = vela::VLBody::maxPageBytes, elements = vela::VLBody::maxPageElements;
    ~Limits() {
      vela::VLBody::maxPageBytes = bytes;
      vela::VLBody::maxPageElements = elements;
    }
  } saved;
  // The root, the page and n boxes, each box padded with pad bytes.
  auto doc = [](int boxes, std::size_t pad) {
    std::string x = "<pages " + NS + "><zeto:page activity_idx='1' data-activity='{\"activity_type\":\"rd\"}'>";
    for (int i = 0; i < boxes; ++i)
      x += "<zeto:bgbox id='b" + std::to_string(i) + "' data-pad='" + std::string(pad, 'x') + "'/>";
    return x + "</zeto:page></pages>";
  };
  const std::string atLimit = doc(48, 0);
  struct Case {
    const char* name;
    std::string page;
    std::size_t maxElements, maxBytes;
    const char* want;
  } cases[] = {
      {"elements at the limit", atLimit, 50, saved.bytes, "complete"},
      {"one element past", doc(49, 0), 50, saved.bytes, "error base page load error -1"},
      {"bytes at the limit", atLimit, saved.elements, atLimit.size(), "complete"},
      {"one byte past", atLimit, saved.elements, atLimit.size() - 1, "error base page load error -1"},
      // 5 MB of few elements, against the default size limit.
      {"5 MB", doc(50, 100000), saved.elements, saved.bytes, "error base page load error -1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vela::VLBody::maxPageElements = c.maxElements;
    vela::VLBody::maxPageBytes = c.maxBytes;
    put("/b/p1.xml", pageDoc("rd"));
    put("/b/p2.xml", c.page);
    put("/b/book.xml", bookDoc("data-base-url='/b'", {{"p1.xml", "-"}, {"p2.xml", "-"}}));
    ASSERT_TRUE(open("/b/book.xml"));
    EXPECT_EQ(log.last(), c.want);
    EXPECT_FALSE(VLActivityLoader::instance().isLoading());
    EXPECT_EQ(bodys().size(), std::string(c.want) == "complete" ? 2u : 1u);  // the slots made so far stay
  }
}

// A page's cost grows with its element count, not with its square: each element that
// completes is checked against the rest once, not by a walk over all of them.
TEST_F(BookLoader, AGeneratedPageOpensInTimeLinearInItsElements) {
  int round = 0;
  auto run = [&](int elements) {
    putOnePageBook("g" + std::to_string(++round) + ".xml",
                   parlo::test::stressPageDocument(std::size_t(elements), std::size_t(elements) * 209));
    const double t0 = parlo::test::threadCpuSeconds();
    const bool shown = openAndShow() != nullptr;
    const double t = parlo::test::threadCpuSeconds() - t0;
    vela::Vela::instance().unload();
    EXPECT_TRUE(shown) << elements << " elements";
    return shown ? t : 1e9;
  };
  parlo::test::expectLinearCost(run, 100, 500, 4000, 2, 20);
}

// What a small page of the same mix holds per element, from its download to its first frame
// (the document, its parse, the elements, their text lines, drawings and listeners).
TEST_F(BookLoader, ElementsOfAGeneratedPageHoldLittleEach) {
  if (!parlo::test::AllocationProbe::available()) GTEST_SKIP() << "needs the sanitizer allocator";
  constexpr std::size_t kElements = 300;
  const std::string page = parlo::test::stressPageDocument(kElements, kElements * 209);
  putOnePageBook("small.xml", page);
  parlo::test::AllocationProbe probe;
  ASSERT_NE(openAndShow(), nullptr);
  rt().stepFrames(2);
  const double perElement = double(probe.peakGrowth()) / double(kElements);
  RecordProperty("heap_bytes_per_element", std::to_string(perElement));
  EXPECT_LT(perElement, 9500.0) << probe.peakGrowth() << " bytes at most for " << page.size();
}

// A page document at both limits opens, shows and draws holding at most twenty times its
// size on the heap (the document, its download and parse included).
TEST_F(BookLoader, APageAtTheSizeLimitsHoldsUnderTwentyTimesItsSize) {
  if (!parlo::test::AllocationProbe::available()) GTEST_SKIP() << "needs the sanitizer allocator";
  const std::string page =
      parlo::test::stressPageDocument(vela::VLBody::maxPageElements, vela::VLBody::maxPageBytes - 1024);
  ASSERT_GT(page.size(), vela::VLBody::maxPageBytes - 4096);
  putOnePageBook("big.xml", page);
  parlo::test::AllocationProbe probe;
  vela::VLBody* body = openAndShow();
  ASSERT_NE(body, nullptr);
  rt().stepFrames(2);
  ASSERT_NE(body->basePage()->getChildByID("e18179", true), nullptr);  // the last box
  const double times = double(probe.peakGrowth()) / double(page.size());
  RecordProperty("heap_times_document", std::to_string(times));
  EXPECT_LT(times, 20.0) << probe.peakGrowth() << " bytes at most for " << page.size();
}

// --- load by index

TEST_F(BookLoader, LoadByIndexesFetchesOnePageDocumentPerReadableIndex) {
  put("/b/info.xml", "<pages " + NS + " data-common-url='lib/c' data-record-url='r.asp' activity_page_wdit='640' "
                      "activity_page_height='480'><zeto:page " + NS + " data-activity='{\"activity_type\":\"rd\"}'/></pages>");
  auto& l = VLActivityLoader::instance();
  log.events.clear();
  l.loadByIdxs("3, x,-1, 4,,7", url("/b/info.xml"), VLActivityLoader::EDIT_DIV_PAGE, 2);
  EXPECT_TRUE(l.isLoadByIdx());
  l.loadByIdx(1, url("/b/info.xml"), VLActivityLoader::EDIT_DIV_ACTIVITY);  // refused while loading
  ASSERT_TRUE(settle([&] { return log.last() == "complete"; }));
  EXPECT_NE(std::find(log.events.begin(), log.events.end(), "error loading -1"), log.events.end());
  EXPECT_EQ(hits("/b/info.xml"), 3u);  // 3, 4 and 7
  EXPECT_EQ(bodys().size(), 3u);
  EXPECT_EQ(VLConfig::characterType, 2u);
  EXPECT_EQ(l.getInfo("data-common-url"), "lib/c");
  EXPECT_EQ(l.getInfo("data-record-url"), "r.asp");
  EXPECT_EQ(vela::Vela::instance().pageWidth(), 640u);
}

// --- element icons

// A picture icon ("data-icon" with a "src") loads through the engine's image loader from the
// service: the element, its page and its slot complete and the picture shows beside the box;
// a picture that cannot be had still lets them complete, with nothing drawn.
TEST_F(BookLoader, PictureIconsLetTheirElementAndPageComplete) {
  const std::uint32_t PAGE = 0xffffff, BOX = 0x2040e0, ICON = 0xe02020;
  put("/b/assets/icon.png", rt::ImageCodec::encodePng(rt::BitmapData(20, 20, false, 0xFF000000 | ICON)));
  struct Case {
    const char* name;
    const char* src;
    bool shown;
  } cases[] = {
      {"picture", "icon.png", true},
      {"missing picture", "none.png", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    put("/b/p1.xml", "<pages " + NS + "><zeto:page " + NS + " data-base-url='/b' data-activity='{\"activity_type\":\"rd\"}' "
        "style='width:200px;height:100px;background-color:#ffffff'><zeto:bgbox id='box' "
        "style='-zeto-horizontal-position:100px;-zeto-vertical-position:40px;width:60px;height:20px;"
        "background-color:#2040e0' data-icon='{\"src\":\"" + c.src + "\"}'/></zeto:page></pages>");
    put("/b/book.xml", bookDoc("data-base-url='/b'", {{"p1.xml", "[\"rd\"]"}}));
    ASSERT_TRUE(open("/b/book.xml"));
    ASSERT_EQ(log.last(), "complete");
    ASSERT_EQ(bodys().size(), 1u);
    vela::VLViewBox& box = vela::Vela::vbox();
    if (!box.parent()) rt().stage().addChild(box.shared());
    vela::VLBody* body = bodys()[0].get();
    box.setCurBody(body);
    ASSERT_TRUE(settle([&] { return body->isBaseLoaded(); }));
    vela::VLPage* page = body->basePage();
    ASSERT_NE(page, nullptr);
    vela::VLElement* element = page->getChildByID("box", true);
    ASSERT_NE(element, nullptr);
    EXPECT_TRUE(settle([&] { return body->loadState() == vela::LoadState::LOADED; }, 200));
    EXPECT_EQ(element->loadState(), vela::LoadState::LOADED);
    EXPECT_EQ(page->loadState(), vela::LoadState::LOADED);
    rt().stepFrames(3);

    // The icon's default place: outside the box's left edge, vertically centred on it.
    auto shot = rt().stage().snapshot();
    auto at = [&](double x, double y) {
      rt::Point p = element->geomDisplay()->localToGlobal({x, y});
      return shot->getPixel(int(p.x), int(p.y)) & 0xFFFFFF;
    };
    EXPECT_EQ(at(30, 10), BOX) << std::hex << at(30, 10);
    EXPECT_EQ(at(-10, 10), c.shown ? ICON : PAGE) << std::hex << at(-10, 10);
    EXPECT_EQ(at(-30, 10), PAGE) << std::hex << at(-30, 10);
    EXPECT_EQ(element->icon()->displayObj() != nullptr, c.shown);
    EXPECT_GT(hits(std::string("/b/assets/") + c.src), 0u);  // asked for (a failure is retried)
  }
}

// --- the sample book

class SampleBook : public BookLoader {
protected:
  bool sampleRoot() const override { return true; }
  // The stage as shown.
  std::shared_ptr<rt::BitmapData> shown() { return rt().stage().snapshot(); }
  void showFirst() {
    ASSERT_EQ(log.last(), "complete");
    ASSERT_EQ(bodys().size(), 5u);
    vela::VLViewBox& box = vela::Vela::vbox();
    if (!box.parent()) rt().stage().addChild(box.shared());
    box.setCurBody(bodys()[0].get());
    ASSERT_TRUE(settle([&] { return box.curBody() && box.curBody()->isBaseLoaded(); }));
    rt().stepFrames(5);
    rt().waitFor([] { return false; }, 100);  // the pictures arrive
    rt().stepFrames(5);
  }
  static bool near(std::uint32_t c, std::uint32_t want) {
    for (int s : {16, 8, 0})
      if (std::abs(int((c >> s) & 0xFF) - int((want >> s) & 0xFF)) > 40) return false;
    return true;
  }
  // A point of the 800 x 600 page on the stage.
  rt::Point onStage(double x, double y) {
    rt::Rectangle r = vela::Vela::vbox().getBounds(&rt().stage());
    return {r.x + x * r.width / 800, r.y + y * r.height / 600};
  }
  void expectFirstPage() {
    auto shot = shown();
    auto at = [&](double x, double y) {
      rt::Point p = onStage(x, y);
      return shot->getPixel(int(p.x), int(p.y));
    };
    EXPECT_TRUE(near(at(20, 580), 0xf4efe1)) << std::hex << at(20, 580);  // the paper
    EXPECT_TRUE(near(at(45, 145), 0x1d4e89)) << std::hex << at(45, 145);  // the title's box
    EXPECT_TRUE(near(at(660, 360), 0xf08020)) << std::hex << at(660, 360);  // the picture
    EXPECT_TRUE(near(at(354, 512), 0x2ea050)) << std::hex << at(354, 512);  // the button's face
    // A drawn picture and a labelled button, not flat boxes: the sun's face (eyes, smile) in
    // dark strokes, the button's white label and arrow on its face.
    auto count = [&](double x0, double y0, double x1, double y1, const std::function<bool(std::uint32_t)>& pred) {
      int n = 0;
      for (double y = y0; y < y1; ++y)
        for (double x = x0; x < x1; ++x) n += pred(at(x, y) & 0xFFFFFF);
      return n;
    };
    auto dark = [](std::uint32_t c) { return ((c >> 16) & 0xFF) < 0x80 && ((c >> 8) & 0xFF) < 0x60 && (c & 0xFF) < 0x40; };
    EXPECT_GT(count(630, 330, 690, 390, dark), 40) << "the sun has no face";
    EXPECT_GT(count(350, 484, 450, 520, [](std::uint32_t c) { return near(c, 0xffffff); }), 60) << "the button has no label";
  }
  void turnPages() {
    vela::VLViewBox& box = vela::Vela::vbox();
    EXPECT_EQ(box.getTotalPage(), 5);
    EXPECT_EQ(box.getCurrentPage(), 1);
    box.flip(true);
    ASSERT_TRUE(settle([] { return !vela::VLFlipper::instance().isFlip(); }));
    EXPECT_EQ(box.getCurrentPage(), 2);
    ASSERT_TRUE(settle([&] { return box.curBody()->isBaseLoaded(); }));
    box.gotoPage(5);
    ASSERT_TRUE(settle([&] { return box.getCurrentPage() == 5 && box.curBody()->isBaseLoaded(); }));
    box.flip(false);
    ASSERT_TRUE(settle([&] { return !vela::VLFlipper::instance().isFlip() && box.getCurrentPage() == 4; }));
  }
};

TEST_F(SampleBook, OpensFromTheServiceShowsTheFirstPageAndTurns) {
  ASSERT_TRUE(open("/content/item1/book.xml"));
  showFirst();
  expectFirstPage();
  turnPages();
  EXPECT_EQ(VLActivityLoader::instance().getInfo("data-base-url"), url("/content/item1"));
  EXPECT_EQ(VLConfig::characterType, 1u);
}

TEST_F(SampleBook, OpensFromItsPackage) {
  std::string zpk = parlo::test::tempDir("samplezpk") + "/item1.zpk";
  std::string error;
  ASSERT_TRUE(vela::zpk::packFolder(parlo::test::sourcePath("sample/content/item1"), zpk, "", &error)) << error;
  std::size_t before = hits("/content/item1/book.xml");
  ASSERT_TRUE(open("/content/item1/book.xml", true, zpk));
  EXPECT_EQ(hits("/content/item1/book.xml"), before);
  showFirst();
  expectFirstPage();
  turnPages();
}

// The sample's page of media (the second of its activities book), served and packaged: the
// speaker icon and the video's test pattern on the stage, the video released while the book
// turns away (its temporary file's stream, when packaged) and playing again when turned back.
TEST_F(SampleBook, TheMediaPageShowsItsAudioAndVideoAndComesBackAfterATurn) {
  ASSERT_EQ(std::system(("'" + parlo::test::sourcePath("tools/make_sample_media.sh") + "' >/dev/null").c_str()), 0);
  for (bool packaged : {false, true}) {
    SCOPED_TRACE(packaged ? "packaged" : "served");
    std::string zpk;
    if (packaged) {
      zpk = parlo::test::tempDir("mediazpk") + "/activities.zpk";
      std::string error;
      ASSERT_TRUE(vela::zpk::packFolder(parlo::test::sourcePath("sample/content/activities"), zpk, "", &error)) << error;
    }
    ASSERT_TRUE(open("/content/activities/book.xml", packaged, zpk));
    const int n = pageOf("pages/media.xml");
    ASSERT_GT(n, 1);
    vela::VLViewBox& box = vela::Vela::vbox();
    if (!box.parent()) rt().stage().addChild(box.shared());
    box.setCurBody(bodys()[std::size_t(n) - 2].get());
    ASSERT_TRUE(settle([&] { return box.curBody() && box.curBody()->isBaseLoaded(); }));
    box.gotoPage(n);
    ASSERT_TRUE(settle([&] { return box.getCurrentPage() == n && box.curBody()->isBaseLoaded() && !vela::VLFlipper::instance().isFlip(); }));
    vela::VLPage* page = box.curBody()->basePage();
    auto* video = dynamic_cast<vela::VLVideo*>(page->getChildByID("activity_multimedia", false));
    auto* audio = dynamic_cast<vela::VLAudio*>(page->getChildByID("hello", false));
    ASSERT_TRUE(video && audio);
    ASSERT_NE(audio->icon(), nullptr);
    auto playing = [&] { return video->state() == vela::MPRState::PLAYING && video->currentTime() > 400; };
    auto at = [&](double x, double y) {
      rt::Point p = onStage(x, y);
      return shown()->getPixel(int(p.x), int(p.y));
    };
    auto expectShown = [&] {
      rt().stepFrames(2);
      EXPECT_TRUE(near(at(120, 360), 0xff0000)) << std::hex << at(120, 360);  // the pattern's left half
      EXPECT_TRUE(near(at(280, 360), 0x0000ff)) << std::hex << at(280, 360);  // and its right half
      EXPECT_TRUE(near(at(72, 160), 0x7a7a7a)) << std::hex << at(72, 160);    // the speaker, off
    };
    ASSERT_TRUE(settle(playing)) << video->state();
    auto* obj = dynamic_cast<vela::VideoObj*>(video->player()->playObj().get());
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(obj->tempFile() != nullptr, packaged);
    expectShown();

    box.flip(false);
    EXPECT_TRUE(video->isClear());
    if (packaged) {
      EXPECT_EQ(obj->streamState(), vela::VideoObj::StreamState::Close);
    }
    ASSERT_TRUE(settle([&] { return !vela::VLFlipper::instance().isFlip() && box.getCurrentPage() == n - 1; }));
    EXPECT_TRUE(video->isClear());
    rt().advance(1000);
    box.flip(true);
    ASSERT_TRUE(settle([&] { return !vela::VLFlipper::instance().isFlip() && box.getCurrentPage() == n; }));
    EXPECT_FALSE(video->isClear());
    ASSERT_TRUE(settle(playing)) << video->state();
    expectShown();
    // A tap on the speaker plays the greeting; the icon shows its on look meanwhile.
    rt::Point speaker = onStage(72, 160);
    rt().stage().tap(speaker.x, speaker.y);
    ASSERT_TRUE(settle([&] { return audio->state() == vela::MPRState::PLAYING; })) << audio->state();
    rt().stepFrames(2);
    EXPECT_TRUE(near(at(72, 160), 0xe98841)) << std::hex << at(72, 160);
    vela::Vela::instance().unload();
    VLConfig::isZPKFormat = false;
  }
}

// A page without a base of its own, in a packaged book, has the base "/": its picture is the
// entry "//assets/p.png", which the pack tool writes and the page draws.
TEST_F(SampleBook, APackagedPageOnTheRootDrawsItsPicture) {
  const std::string src = parlo::test::tempDir("rootbook") + "/book";
  std::filesystem::create_directories(src + "/assets");
  ASSERT_TRUE(rt::FileSystem::writeFile(
      src + "/book.xml", bookDoc("activity_page_wdit='800' activity_page_height='600'", {{"p1.xml", "[\"rd\"]"}})));
  ASSERT_TRUE(rt::FileSystem::writeFile(
      src + "/p1.xml", "<pages " + NS + "><zeto:page " + NS +
                           " data-activity='{\"activity_type\":\"rd\"}' style='width:800px;height:600px'>"
                           "<zeto:bgbox id='paper' style='width:800px;height:600px;background-color:#ffffff'/>"
                           "<img id='pic' style='-zeto-horizontal-position:100px;-zeto-vertical-position:100px;"
                           "width:200px;height:200px' src='p.png'/></zeto:page></pages>"));
  rt::BitmapData picture(20, 20, false, 0xFFF08020);
  ASSERT_TRUE(rt::FileSystem::writeFile(src + "/assets/p.png", rt::ImageCodec::encodePng(picture)));
  const std::string zpk = src + "/../root.zpk";
  std::string error;
  auto names = vela::zpk::packFolder(src, zpk, "", &error);
  ASSERT_TRUE(names) << error;
  EXPECT_NE(std::find(names->begin(), names->end(), "//assets/p.png"), names->end());

  ASSERT_TRUE(open("/elsewhere/book.xml", true, zpk));
  ASSERT_EQ(log.last(), "complete");
  ASSERT_EQ(bodys().size(), 1u);
  vela::VLViewBox& box = vela::Vela::vbox();
  if (!box.parent()) rt().stage().addChild(box.shared());
  box.setCurBody(bodys()[0].get());
  ASSERT_TRUE(settle([&] { return box.curBody() && box.curBody()->isBaseLoaded(); }));
  rt().stepFrames(5);
  auto shot = shown();
  auto at = [&](double x, double y) {
    rt::Point p = onStage(x, y);
    return shot->getPixel(int(p.x), int(p.y));
  };
  EXPECT_TRUE(near(at(200, 200), 0xf08020)) << std::hex << at(200, 200);  // the picture
  EXPECT_TRUE(near(at(400, 400), 0xffffff)) << std::hex << at(400, 400);  // the paper beside it
}

// Page 2's button opens its linked popup over the page with the fade; the popup's close
// button closes it again.
TEST_F(SampleBook, TheSecondPageOpensAndClosesItsPopup) {
  ASSERT_TRUE(open("/content/item1/book.xml"));
  showFirst();
  vela::VLViewBox& box = vela::Vela::vbox();
  std::vector<std::string> popup;
  for (const char* t : {vela::VelaEvent::POPUP_OPENING, vela::VelaEvent::POPUP_OPENED, vela::VelaEvent::POPUP_CLOSING,
                        vela::VelaEvent::POPUP_CLOSED})
    box.addEventListener(t, key, [&popup, t](rt::Event&) { popup.push_back(t); }).release();
  box.gotoPage(2);
  ASSERT_TRUE(settle([&] { return !vela::VLFlipper::instance().isFlip() && box.getCurrentPage() == 2; }));
  vela::VLBody* body = box.curBody();
  ASSERT_TRUE(settle([&] { return body->isBaseLoaded(); }));
  rt().stepFrames(5);
  rt().waitFor([] { return false; }, 100);  // the pictures arrive
  rt().stepFrames(5);

  // Inside the popup's square, clear of its text and button, and outside it.
  const std::uint32_t PAGE = 0xe8f1fb, POPUP = 0xfffbe6;
  auto at = [&](const std::shared_ptr<rt::BitmapData>& shot, double x, double y) {
    rt::Point p = onStage(x, y);
    return shot->getPixel(int(p.x), int(p.y));
  };
  auto tap = [&](double x, double y) {
    rt::Point p = onStage(x, y);
    rt().stage().tap(p.x, p.y);
  };
  auto closed = shown();
  EXPECT_TRUE(near(at(closed, 300, 420), PAGE)) << std::hex << at(closed, 300, 420);
  EXPECT_TRUE(near(at(closed, 740, 560), PAGE)) << std::hex << at(closed, 740, 560);

  tap(100, 344);  // the button "more"
  ASSERT_EQ(popup, (std::vector<std::string>{"popup_opening"}));
  ASSERT_EQ(body->pages().size(), 2u);
  vela::VLPage* pop = body->pages().back();
  EXPECT_EQ(pop->activity_idx(), 21);
  EXPECT_EQ(body->fadeInPage(), pop);
  auto fading = shown();
  EXPECT_TRUE(near(at(fading, 300, 420), PAGE)) << std::hex << at(fading, 300, 420);  // alpha 0
  rt().advance(4 * vela::VLBody::FADE_MS);
  ASSERT_EQ(popup, (std::vector<std::string>{"popup_opening", "popup_opened"}));
  EXPECT_EQ(body->fadeInPage(), nullptr);
  rt().stepFrames(3);
  rt().waitFor([] { return false; }, 100);  // the close button's picture
  rt().stepFrames(3);
  auto open = shown();
  EXPECT_TRUE(near(at(open, 300, 420), POPUP)) << std::hex << at(open, 300, 420);
  EXPECT_TRUE(near(at(open, 170, 160), POPUP)) << std::hex << at(open, 170, 160);
  EXPECT_TRUE(near(at(open, 740, 560), PAGE)) << std::hex << at(open, 740, 560);  // the page around it
  EXPECT_FALSE(near(at(open, 604, 388), POPUP)) << std::hex << at(open, 604, 388);  // the close button, off its cross

  // The button again while the popup is shown: nothing more opens.
  tap(100, 344);
  rt().stepFrames(3);
  EXPECT_EQ(popup.size(), 2u);
  EXPECT_EQ(body->pages().size(), 2u);

  tap(604, 404);  // the popup's close button
  rt().stepFrames(3);
  EXPECT_EQ(popup, (std::vector<std::string>{"popup_opening", "popup_opened", "popup_closing", "popup_closed"}));
  EXPECT_EQ(body->pages().size(), 1u);
  auto after = shown();
  EXPECT_TRUE(near(at(after, 300, 420), PAGE)) << std::hex << at(after, 300, 420);

  // It opens again on the next tap.
  tap(100, 344);
  rt().advance(4 * vela::VLBody::FADE_MS);
  EXPECT_EQ(popup.size(), 6u);
  EXPECT_EQ(body->pages().size(), 2u);
}

// The activities book's media page: its movie plays in its box and its web frame opens over
// its box once the page is shown, refuses the service's command URL, and closes when the page
// is left.
TEST_F(SampleBook, TheMediaPagePlaysItsMovieAndOpensItsWebFrame) {
  auto views = std::make_shared<rt::HeadlessWebViewProvider>();
  rt().setService<rt::WebViewProvider>(views);
  ASSERT_TRUE(open("/content/activities/book.xml"));
  const int page = pageOf("pages/embeds.xml");
  ASSERT_GT(page, 1);
  vela::VLViewBox& box = vela::Vela::vbox();
  if (!box.parent()) rt().stage().addChild(box.shared());
  box.setCurBody(bodys()[std::size_t(page) - 2].get());
  ASSERT_TRUE(settle([&] { return box.curBody() && box.curBody()->isBaseLoaded(); }));
  // The next slot is preloaded beside the current one: its frame stays closed.
  EXPECT_TRUE(views->views().empty());
  box.gotoPage(page);
  ASSERT_TRUE(settle([&] { return box.getCurrentPage() == page && box.curBody()->isBaseLoaded(); }));
  vela::VLBody* body = box.curBody();
  auto* frame = dynamic_cast<vela::VLIFrame*>(body->getChildByID("reading", true));
  auto* movie = dynamic_cast<vela::VLEmbedMovie*>(body->getChildByID("movie", true));
  ASSERT_TRUE(frame && movie);
  ASSERT_TRUE(settle([&] { return frame->webView() != nullptr && movie->state() == "ready"; }));
  auto view = std::dynamic_pointer_cast<rt::HeadlessWebView>(frame->webView());
  ASSERT_TRUE(settle([&] { return !view->loading() && !view->title().empty(); }));
  EXPECT_EQ(view->title(), "읽기 자료");
  EXPECT_EQ(view->location(), url("/content/activities/pages/assets/frame.html?uid=&key="));
  // Placed over the frame's box of the page as shown.
  rt::Point a = onStage(440, 110), b = onStage(760, 350);
  ASSERT_TRUE(view->viewPort());
  EXPECT_NEAR(view->viewPort()->x, a.x, 1);
  EXPECT_NEAR(view->viewPort()->y, a.y, 1);
  EXPECT_NEAR(view->viewPort()->width, b.x - a.x, 1);
  EXPECT_NEAR(view->viewPort()->height, b.y - a.y, 1);
  // The command link of the frame's page goes nowhere; its ordinary link is followed.
  EXPECT_FALSE(view->clickLink("study"));
  EXPECT_TRUE(view->clickLink("다음 (next)"));
  // The movie plays endlessly, drawn three times its size in its box.
  const int before = movie->currentTime();
  rt().stepFrames(20);
  EXPECT_NE(movie->currentTime(), before);
  EXPECT_EQ(movie->state(), "ready");
  auto shot = shown();
  rt::Point bg = onStage(45, 345);
  EXPECT_TRUE(near(shot->getPixel(int(bg.x), int(bg.y)), 0x0000ff)) << std::hex << shot->getPixel(int(bg.x), int(bg.y));
  // Turning back closes the frame.
  box.flip(false);
  ASSERT_TRUE(settle([] { return !vela::VLFlipper::instance().isFlip(); }));
  EXPECT_EQ(frame->webView(), nullptr);
  EXPECT_TRUE(view->disposed());
}


// The activities book's speaking page with its own buttons: the page's record button shows,
// its play button is disabled until a recording is held, and the movies wait hidden.
TEST_F(SampleBook, TheSpeakingPageOfButtonsShowsItsControls) {
  ASSERT_TRUE(open("/content/activities/book.xml"));
  const int page = pageOf("pages/recordbuttons.xml");
  ASSERT_GT(page, 1);
  vela::VLViewBox& box = vela::Vela::vbox();
  if (!box.parent()) rt().stage().addChild(box.shared());
  box.setCurBody(bodys()[std::size_t(page) - 2].get());
  box.gotoPage(page);
  ASSERT_TRUE(settle([&] { return box.getCurrentPage() == page && box.curBody()->isBaseLoaded(); }));
  vela::VLBody* body = box.curBody();
  auto* record = dynamic_cast<vela::VLRecord*>(body->getChildByID("activity_record", true));
  ASSERT_TRUE(record);
  auto* skin = dynamic_cast<vela::VLRecordCustomUI*>(record->skin());
  ASSERT_TRUE(skin);
  ASSERT_TRUE(skin->recordButton() && skin->recordStopElement() && skin->playButton() && skin->pauseElement());
  ASSERT_TRUE(settle([&] { return skin->recordButton()->shownBitmap() && skin->playButton()->shownBitmap(); }));
  rt().stepFrames(3);
  auto shot = shown();
  auto at = [&](double x, double y) {
    rt::Point p = onStage(x, y);
    return shot->getPixel(int(p.x), int(p.y));
  };
  EXPECT_TRUE(near(at(300, 290), 0xe53935)) << std::hex << at(300, 290);  // the record button
  EXPECT_TRUE(near(at(444, 290), 0x9e9e9e)) << std::hex << at(444, 290);  // play, disabled
  EXPECT_FALSE(skin->recordStopElement()->display());
  EXPECT_FALSE(skin->pauseElement()->display());
}

}  // namespace
