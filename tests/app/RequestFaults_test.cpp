// Every request path of the shell and the engine against each fault the sample service can
// play: a refused connection, a late or a missing answer, error statuses, bodies that are cut
// short, garbage, endless or shorter than they claim, redirect loops and redirects to other
// schemes. Each path must take its error path (or succeed, for a late answer), never report a
// failure as success, and keep what the learner has stored.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/DI_Razudiza.h"
#include "app/s/ZLabel.h"
#include "app/views/MainView.h"
#include "rt/clip/AnimationClip.h"
#include "rt/core/Event.h"
#include "rt/net/UrlCodec.h"
#include "rt/store/KeyValueStore.h"
#include "tests/app/AppHarness.h"
#include "tests/support/MediaFixtures.h"
#include "vela/common/loader/SoundCache.h"

namespace parlo::test {
namespace {

using app::DI_Razudiza;
using parlo::service::SampleService;

struct FaultCase {
  const char* name;
  const char* fault;  // the service's fault text; empty for "refused" (a port that refuses)
  bool succeeds;      // the request is still answered as it should be (a late answer)
};

const FaultCase kFaults[] = {
    {"refused", "", false},
    {"late answer", "delay=300", true},
    {"404", "status=404", false},
    {"500", "status=500", false},
    {"503 late", "status=503,delay=100", false},
    {"dropped", "drop", false},
    {"truncated body", "body=truncated", false},
    {"garbage body", "body=garbage", false},
    {"endless body", "body=endless", false},
    {"huge Content-Length", "body=huge-length", false},
    {"redirect loop", "redirect=loop", false},
    {"redirect to ftp", "redirect=ftp", false},
    {"redirect to file", "redirect=file", false},
};

// The sample's configuration document with HOST "http://127.0.0.1" and each path on the
// service's port, but the one of `refusedKey` on the refusing port.
std::string documentWithRefusedKey(int servicePort, const std::string& refusedKey, int refusedPort) {
  std::string info = *rt::FileSystem::readFile(sourcePath("sample/parlo/info.xml"));
  const std::string hostTag = "<HOST>${HOST}</HOST>";
  info.replace(info.find(hostTag), hostTag.size(), "<HOST>http://127.0.0.1</HOST>");
  for (const char* key : {"INDEX", "GET_VIEW_INFO", "SET_CLIPPING", "RESULT", "IMG_UPLOAD", "SET_LOGIN", "LOGIN", "PN",
                          "REC_DATA", "LMS"}) {
    const std::string open = std::string("<") + key + ">/";
    const std::size_t at = info.find(open);
    if (at == std::string::npos) continue;
    const int port = key == refusedKey ? refusedPort : servicePort;
    info.insert(at + open.size() - 1, ":" + std::to_string(port));
  }
  return info;
}

class RequestFaults : public AppHarness {
protected:
  // What the learner has stored before the fault: must still be there after it.
  void storeLearnerItem() {
    rt::LocalStore store = rt::LocalStore::named(DI_Razudiza::STORE_USERINFO);
    ASSERT_TRUE(store.set("note", "learner's note"));
    store.flush();
  }
  void expectLearnerItemKept(const char* what) {
    EXPECT_EQ(rt::LocalStore::named(DI_Razudiza::STORE_USERINFO).getOr("note"), "learner's note") << what;
  }
  // Starts a fresh application on host; for "refused" on a service whose document puts
  // refusedKey on a refusing port (the document itself when refusedKey is "document").
  void startApp(const FaultCase& c, const std::string& path, const std::string& refusedKey) {
    app.reset();
    shown.clear();
    log.clear();
    server->service().clearFaults();
    host = server->service().baseUrl();
    if (*c.fault) {
      server->fault(path, c.fault);
      makeApp();
    } else if (refusedKey == "document") {
      makeApp(false, refusing.baseUrl());
    } else if (refusedKey.empty()) {
      // A service of its own that the test stops once the page is up: its port then refuses.
      parlo::service::ServiceOptions o;
      o.root = sourcePath("sample");
      own = std::make_unique<SampleServer>(o);
      host = own->service().baseUrl();
      makeApp(false, host);
    } else {
      const std::string root = tempDir("root");
      std::filesystem::copy(sourcePath("sample"), root, std::filesystem::copy_options::recursive);
      rt::FileSystem::writeFile(root + "/parlo/info.xml",
                                documentWithRefusedKey(0, refusedKey, refusing.port()));
      parlo::service::ServiceOptions o;
      o.root = root;
      own = std::make_unique<SampleServer>(o);
      rt::FileSystem::writeFile(root + "/parlo/info.xml",
                                documentWithRefusedKey(own->port(), refusedKey, refusing.port()));
      host = own->service().baseUrl();
      makeApp(false, host);
    }
    app->start();
  }
  RefusingPort refusing;
  std::unique_ptr<SampleServer> own;
  std::string host;  // the service the application was started on
};

TEST_F(RequestFaults, ConfigurationDocument) {
  for (const FaultCase& c : kFaults) {
    SCOPED_TRACE(c.name);
    storeLearnerItem();
    startApp(c, DI_Razudiza::INFO_PATH, "document");
    ASSERT_TRUE(rt().waitFor([&] { return app->preinited() || app->messageShown(); }, 30000)) << log;
    if (c.succeeds) {
      EXPECT_TRUE(app->preinited()) << log;
      EXPECT_FALSE(app->messageShown());
    } else {
      EXPECT_FALSE(app->preinited()) << log;
      EXPECT_TRUE(app->messageShown());
      EXPECT_NE(shown.find("[Retry]"), std::string::npos) << shown;
      EXPECT_TRUE(DI_Razudiza::URL_INDEX.empty()) << DI_Razudiza::URL_INDEX;
      rt().advance(2100);
      EXPECT_FALSE(app->webviewShown());
    }
    expectLearnerItemKept(c.name);
  }
  // No answer yet: nothing is taken as the document while it is awaited; it counts once it comes.
  startApp({"held", "hold", true}, DI_Razudiza::INFO_PATH, "document");
  rt().advance(2100);
  EXPECT_TRUE(app->documentPending());
  EXPECT_FALSE(app->preinited());
  EXPECT_FALSE(app->messageShown());
  server->service().releaseHeld();
  ASSERT_TRUE(rt().waitFor([&] { return app->preinited(); }, 30000)) << log;
  expectLearnerItemKept("held");
}

TEST_F(RequestFaults, IndexPage) {
  for (const FaultCase& c : kFaults) {
    SCOPED_TRACE(c.name);
    storeLearnerItem();
    startApp(c, "/parlo/index.asp", "INDEX");
    ASSERT_TRUE(rt().waitFor([&] { return app->preinited(); }, 30000)) << log;
    rt().advance(2100);
    ASSERT_TRUE(rt().waitFor([&] { return app->pageFailureShown() || (!mainView().loading() && app->webviewShown()); },
                             30000))
        << log;
    rt().advance(20);
    // A garbage body is a page the service sent with 200: the web view shows what it got.
    const bool loads = c.succeeds || std::string(c.fault) == "body=garbage";
    if (loads) {
      EXPECT_FALSE(app->pageFailureShown()) << log;
      EXPECT_TRUE(app->webviewShown());
      if (c.succeeds) {
        EXPECT_EQ(mainView().title(), "Parlo");
      }
    } else {
      EXPECT_TRUE(app->pageFailureShown()) << log;
      EXPECT_TRUE(app->messageShown());
      EXPECT_NE(shown.find("[Retry]"), std::string::npos) << shown;
      EXPECT_NE(mainView().title(), "Parlo");
    }
    expectLearnerItemKept(c.name);
  }
}

TEST_F(RequestFaults, StudyItemRequest) {
  std::vector<FaultCase> cases(std::begin(kFaults), std::end(kFaults));
  cases.push_back({"no answer (times out)", "hold", false});
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    storeLearnerItem();
    // Refused: the page's own service goes away before the request (commands are taken only
    // from pages of the service's origin, so the request cannot go to another port).
    startApp(c, SampleService::GET_VIEW_INFO, "");
    ASSERT_TRUE(rt().waitFor([&] { return app->preinited(); }, 30000)) << log;
    rt().advance(2100);
    settle();
    ASSERT_TRUE(app->webviewShown()) << log;
    if (!*c.fault) own.reset();
    ASSERT_TRUE(click("Today's pick"));
    if (std::string(c.fault) == "hold") rt().advance(DI_Razudiza::VIEW_INFO_TIMEOUT_MS);
    ASSERT_TRUE(rt().waitFor([&] { return !app->viewInfoPending(); }, 30000)) << log;
    rt().advance(20);
    if (c.succeeds) {
      EXPECT_TRUE(app->atViewShown()) << log;
      EXPECT_EQ(app->mainView()->reply()["list"].size(), 1u);
    } else {
      EXPECT_FALSE(app->atViewShown()) << log;
      EXPECT_TRUE(app->webviewShown());
      EXPECT_NE(shown.find("alert"), std::string::npos) << shown;
    }
    server->service().releaseHeld();
    expectLearnerItemKept(c.name);
    // The page's own store still answers (getdata) after the failed request.
    mainView().navigate(host + "/2mgr/getdata/?data=" +
                        rt::url::encodeComponent(R"({"item":"note","refunc":"got"})"));
    if (!app->atViewShown()) {
      EXPECT_EQ(lastEvaluation(mainView()), "got('learner\\u0027s note');") << c.name;
    }
  }
}

// The engine's loaders: a sound through the sound cache, a clip through AnimationClip::load.
class EngineRequestFaults : public MediaServerTest {
protected:
  void SetUp() override {
    MediaServerTest::SetUp();
    const std::string root = tempDir("media");
    std::filesystem::create_directories(root + "/media");
    ASSERT_TRUE(writeFileBytes(root + "/media/tone.wav", makeWav(sineTone(440, 200, 8000, 1), 8000, 1)));
    ASSERT_TRUE(writeFileBytes(root + "/media/clip.json", readFileBytes(sourcePath("assets/clips/test_clip.json"))));
    startServer(root);
  }
  void TearDown() override {
    vela::SoundCache::clearChahe();
    MediaServerTest::TearDown();
  }
  std::string urlFor(const FaultCase& c, const std::string& path) {
    server->service().clearFaults();
    if (!*c.fault) return refusing.baseUrl() + path;
    server->fault(path, c.fault);
    return server->url(path);
  }
  RefusingPort refusing;
};

TEST_F(EngineRequestFaults, SoundAndClipLoads) {
  for (const FaultCase& c : kFaults) {
    SCOPED_TRACE(c.name);
    int completes = 0, errors = 0;
    auto sound = vela::SoundCache::getInstance(urlFor(c, "/media/tone.wav"));
    sound->load([&] { ++completes; }, [&](int, const std::string&) { ++errors; });
    ASSERT_TRUE(rt().waitFor([&] { return completes + errors > 0; }, 30000));
    rt().advance(20);
    EXPECT_EQ(completes, c.succeeds ? 1 : 0);
    EXPECT_EQ(errors, c.succeeds ? 0 : 1);
    EXPECT_EQ(sound->isLoaded(), c.succeeds);
    if (c.succeeds) {
      EXPECT_NEAR(sound->length(), 200, 5);
    }
    vela::SoundCache::clearChahe();

    auto clip = rt::make<rt::AnimationClip>();
    int clipDone = 0, clipErrors = 0;
    clip->addEventListener(rt::Event::COMPLETE, [&](rt::Event&) { ++clipDone; }).release();
    clip->addEventListener(rt::ErrorEvent::IO_ERROR, [&](rt::Event&) { ++clipErrors; }).release();
    clip->load(urlFor(c, "/media/clip.json"));
    ASSERT_TRUE(rt().waitFor([&] { return clipDone + clipErrors > 0; }, 30000));
    rt().advance(20);
    EXPECT_EQ(clipDone, c.succeeds ? 1 : 0);
    EXPECT_EQ(clipErrors, c.succeeds ? 0 : 1);
    EXPECT_EQ(clip->isLoaded(), c.succeeds);
    if (c.succeeds) {
      EXPECT_EQ(clip->totalFrames(), 60);
    }
  }
}

}  // namespace
}  // namespace parlo::test
