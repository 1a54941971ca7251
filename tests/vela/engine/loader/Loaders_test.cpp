#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "rt/core/Event.h"
#include "rt/display/BitmapData.h"
#include "rt/display/Stage.h"
#include "rt/files/FileSystem.h"
#include "rt/fonts/FontRegistry.h"
#include "rt/image/ImageCodec.h"
#include "rt/net/HttpResponse.h"
#include "rt/net/NetworkService.h"
#include "tests/support/SampleServiceFixture.h"
#include "tests/support/TestSupport.h"
#include "vela/common/pool/DelayPool.h"
#include "vela/engine/LoadState.h"
#include "vela/engine/loader/VLFontLoader.h"
#include "vela/engine/loader/VLImgLoader.h"
#include "vela/engine/loader/VLLoader.h"
#include "vela/engine/loader/VLMediaLoader.h"
#include "vela/engine/loader/VLURLLoader.h"
#include "vela/engine/loader/VLZPKManager.h"
#include "vela/engine/loader/ZPKFormat.h"

using vela::LoadState;
using vela::VLImgLoader;
using vela::VLMediaLoader;
using vela::VLURLLoader;
using vela::VLZPKManager;

namespace {

// A picture in one plain colour. The tests tell pictures apart by their size alone.
std::string png(int w, int h) { return rt::ImageCodec::encodePng(rt::BitmapData(w, h, true, 0xFF336699)); }

// Must be installed at this path for each LoaderTest, not just the font ones, since SetUp copies
// it into the served root.
const std::string kFont = "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf";

// What a loader reported.
struct Seen {
  int complete = 0;
  int errors = 0;
  // From the latest ErrorEvent; stays 0 until one arrives.
  int errorID = 0;
};

// Counts are shared between the caller and the listeners, so they stay valid whichever goes first.
// I/O and security errors are added up together. Attach it before starting a load, because
// packaged or cached content can answer inside the load call.
std::shared_ptr<Seen> watch(rt::EventDispatcher& d) {
  auto s = std::make_shared<Seen>();
  d.addEventListener(rt::Event::COMPLETE, [s](rt::Event&) { ++s->complete; }).release();
  auto onError = [s](rt::Event& e) {
    ++s->errors;
    if (auto* err = dynamic_cast<rt::ErrorEvent*>(&e)) s->errorID = err->errorID;
  };
  d.addEventListener(rt::ErrorEvent::IO_ERROR, onError).release();
  d.addEventListener(rt::ErrorEvent::SECURITY_ERROR, onError).release();
  return s;
}

class LoaderTest : public parlo::test::RuntimeTest {
protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    // Allocated on the stage, so it comes after the runtime's own set-up and is released before
    // the runtime is torn down.
    vela::DelayPool::allocateDelay(&rt().stage(), 30, 10);
    root = parlo::test::tempDir("loaders");
    // The 8 x 6 size is what later tests look for to recognise this picture.
    put("/img/a.png", png(8, 6));
    put("/img/big.png", png(64, 64));
    put("/clip/c.json", *rt::FileSystem::readFile(parlo::test::sourcePath("assets/clips/test_clip.json")));
    put("/fonts/lib.ttf", *rt::FileSystem::readFile(kFont));
    put("/fonts/bad.ttf", "not a font at all");
    put("/t.txt", "network text");
    put("/big.bin", std::string(5000, 'x'));
    parlo::service::ServiceOptions o;
    o.root = root;
    server = std::make_unique<parlo::test::SampleServer>(o);
  }
  // Loaders and caches are emptied while the server, the delay pool and the runtime they work with
  // still exist; those go afterwards, the runtime last.
  void TearDown() override {
    VLImgLoader::clearChahe();
    VLMediaLoader::unloadCache();
    VLZPKManager::cleanUp();
    vela::VLFontLoader::destroy();
    vela::VLFontLoader::embeded = false;
    // Tests lower this cap and the codec limits, and both would otherwise carry over into the next
    // test.
    VLURLLoader::maxBytes = 64u * 1024u * 1024u;
    rt::ImageCodec::setLimits({});
    server.reset();
    vela::DelayPool::deallocateDelay();
    RuntimeTest::TearDown();
  }
  // Writes below the served root, making directories as needed. Tests also call it after the
  // server has started. A failed assertion here ends only this helper, not the calling test.
  void put(const std::string& path, const std::string& data) {
    std::filesystem::create_directories(std::filesystem::path(root + path).parent_path());
    ASSERT_TRUE(rt::FileSystem::writeFile(root + path, data));
  }
  std::string url(const std::string& path) const { return server->url(path); }
  std::size_t hits(const std::string& path) { return server->service().hits(path); }
  // Runs the runtime until the condition holds, and returns false if it never does within the
  // limit; hence the ASSERT_TRUE around its uses.
  bool wait(const std::function<bool()>& pred) { return rt().waitFor(pred, 10000); }
  void openPackage(const std::vector<std::pair<std::string, std::string>>& entries) {
    vela::zpk::Writer w;
    // Beside the served root, so the server cannot hand it out. The name holds only the number of
    // entries, so a second package of the same count would replace the first.
    const std::string path = root + "/../book-" + std::to_string(entries.size()) + ".zpk";
    ASSERT_TRUE(w.open(path));
    for (const auto& [n, d] : entries) ASSERT_TRUE(w.addBytes(n, d));
    // The package has to be finished before it is parsed. Parsing makes it the open package for
    // all loaders.
    ASSERT_TRUE(w.finish());
    ASSERT_TRUE(VLZPKManager::instance().parse(path));
  }
  std::string root;
  std::unique_ptr<parlo::test::SampleServer> server;
};

// --- package-aware downloads

TEST_F(LoaderTest, PackagedEntriesAnswerAtOnceAndOthersGoToTheNetwork) {
  openPackage({{"/data/t.txt", "안녕 packaged"}});
  auto text = VLURLLoader::create();
  auto seen = watch(*text);
  text->loadByUrl("/data/t.txt");
  EXPECT_EQ(seen->complete, 1);  // before loadByUrl returned
  EXPECT_EQ(text->data(), "안녕 packaged");
  // Counted in bytes, not characters: the two Korean letters take three bytes each in UTF-8, so
  // the text has 15 bytes for 11 characters.
  EXPECT_EQ(text->bytesLoaded(), std::string("안녕 packaged").size());
  EXPECT_EQ(text->bytesTotal(), text->bytesLoaded());
  EXPECT_TRUE(text->fromPackage());

  // Another letter case is not the entry: it goes to the network (where it is no URL).
  auto other = VLURLLoader::create();
  auto otherSeen = watch(*other);
  other->loadByUrl("/DATA/t.txt");
  // Unlike a packaged answer, a network failure is not reported inside loadByUrl, so nothing has
  // come yet.
  EXPECT_EQ(otherSeen->complete + otherSeen->errors, 0);
  ASSERT_TRUE(wait([&] { return otherSeen->errors == 1; }));
  EXPECT_EQ(otherSeen->complete, 0);

  auto net = VLURLLoader::create(VLURLLoader::DataFormat::BINARY);
  auto netSeen = watch(*net);
  net->loadByUrl(url("/t.txt"));
  ASSERT_TRUE(wait([&] { return netSeen->complete == 1; }));
  EXPECT_EQ(net->data(), "network text");
  EXPECT_FALSE(net->fromPackage());
}

TEST_F(LoaderTest, DownloadsAreCappedAndTimedOut) {
  VLURLLoader::maxBytes = 1000;
  openPackage({{"/big.bin", std::string(5000, 'p')}});
  // Only the slow answer's case runs under a short total timeout: on a loaded machine the
  // others' real time could reach it before their caps do.
  const rt::NetworkLimits usual = rt::NetworkService::get().limits();
  rt::NetworkLimits slow = usual;
  slow.totalTimeoutMs = 300;
  struct Case {
    const char* what;
    std::string url;
    const char* fault;
    int errorID;
  };
  const std::vector<Case> cases = {
      {"body over the cap", url("/big.bin"), "", rt::NetError::BODY_TOO_LARGE},
      {"packaged entry over the cap", "/big.bin", "", rt::NetError::BODY_TOO_LARGE},
      {"declared length over the cap", url("/t.txt"), "body=huge-length", 0},
      {"endless body", url("/img/a.png"), "body=endless", 0},
      {"answer too slow", url("/clip/c.json"), "delay=3000", rt::NetError::TIMEOUT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rt::NetworkService::get().setLimits(c.errorID == rt::NetError::TIMEOUT ? slow : usual);
    if (*c.fault) server->fault(c.url.substr(url("").size()), c.fault);
    auto l = VLURLLoader::create(VLURLLoader::DataFormat::BINARY);
    auto seen = watch(*l);
    l->loadByUrl(c.url);
    ASSERT_TRUE(wait([&] { return seen->errors == 1; }));
    EXPECT_EQ(seen->complete, 0);
    if (c.errorID) {
      EXPECT_EQ(seen->errorID, c.errorID);
    }
  }
  rt::NetworkService::get().setLimits(usual);
  server->service().clearFaults();
}

// --- the shared bitmap loader

TEST_F(LoaderTest, ImageLoaderMakesThreeTriesThenOneErrorAgainstEachFault) {
  struct Case {
    const char* fault;  // empty: the image is over the runtime's pixel cap
    bool countTries;    // a redirect loop reaches the server once a hop
  };
  // The cases cover failures of the request and failures of the content. A file that arrives
  // intact but cannot be decoded, or is too large to be, is downloaded three times as well.
  const std::vector<Case> cases = {{"status=500", true},       {"status=404", true},
                                   {"drop", true},             {"body=truncated", true},
                                   {"body=garbage", true},     {"body=huge-length", true},
                                   {"redirect=loop", false},   {"redirect=ftp", true},
                                   {"", true}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(*c.fault ? c.fault : "pixel cap");
    // A path of its own for each case, so hits start at zero and no loader of an earlier case is
    // shared.
    const std::string path = "/img/f" + std::to_string(n++) + ".png";
    put(path, png(64, 64));
    if (*c.fault) server->fault(path, c.fault);
    else rt::ImageCodec::setLimits({rt::ImageLimits::MAX_SIDE, 1000});
    auto img = VLImgLoader::getInstance(url(path));
    auto seen = watch(*img);
    img->load();
    ASSERT_TRUE(wait([&] { return seen->errors == 1; }));
    rt().waitFor([] { return false; }, 100);  // time for a fourth try that must not come
    EXPECT_EQ(seen->errors, 1);
    EXPECT_EQ(seen->complete, 0);
    EXPECT_EQ(img->bmpData(), nullptr);
    if (c.countTries) {
      EXPECT_EQ(hits(path), 3u);
    }
    // The fault gone, a later load starts a new round and succeeds.
    server->service().clearFault(path);
    rt::ImageCodec::setLimits({});
    // Taken after the fault is cleared, so the one extra hit shows that the new round succeeded at
    // its first try.
    const std::size_t before = hits(path);
    img->load();
    ASSERT_TRUE(wait([&] { return seen->complete == 1; }));
    EXPECT_EQ(hits(path), before + 1);
    ASSERT_NE(img->bmpData(), nullptr);
    EXPECT_EQ(img->bmpData()->width(), 64);
    VLImgLoader::returnInstance(img);
  }
}

TEST_F(LoaderTest, UsersShareOneBitmapByReferenceCount) {
  auto a = VLImgLoader::getInstance(url("/img/a.png"));
  auto b = VLImgLoader::getInstance(url("/img/a.png"));
  ASSERT_EQ(a, b);
  EXPECT_EQ(a->count(), 2u);
  // Both counters listen on the same object, so one event raises both.
  auto seenA = watch(*a);
  auto seenB = watch(*b);
  a->load();
  b->load();  // the running try answers both users with one event
  ASSERT_TRUE(wait([&] { return seenA->complete == 1 && seenB->complete == 1; }));
  // Leaves time for a second event or request, which the counts below would show.
  rt().waitFor([] { return false; }, 50);
  EXPECT_EQ(seenA->complete, 1);
  EXPECT_EQ(hits("/img/a.png"), 1u);
  auto bmp = a->bmpData();
  ASSERT_NE(bmp, nullptr);
  EXPECT_EQ(bmp->width(), 8);
  const int before = seenB->complete;
  b->load();  // decoded already: at once
  // The event is raised before load() returns, without another request.
  EXPECT_EQ(seenB->complete, before + 1);

  // The first return only lowers the count from 2 to 1. The second brings it to 0, which removes
  // the cache entry, disposes the bitmap and clears the loader's URL, although this test still
  // holds pointers to both.
  VLImgLoader::returnInstance(a);
  EXPECT_EQ(VLImgLoader::cacheSize(), 1u);
  EXPECT_FALSE(bmp->disposed());
  VLImgLoader::returnInstance(b);
  EXPECT_EQ(VLImgLoader::cacheSize(), 0u);
  EXPECT_TRUE(bmp->disposed());
  EXPECT_TRUE(a->url().empty());
  auto again = VLImgLoader::getInstance(url("/img/a.png"));
  // The old loader is still held here, so its address cannot have been reused and the comparison
  // is meaningful.
  EXPECT_NE(again, a);
  VLImgLoader::returnInstance(again);
}

TEST_F(LoaderTest, ImageSlotsLoadOnlyImageSources) {
  struct Case {
    const char* source;
    bool shows;
    bool atOnce;
  };
  put("/img/up.PNG", png(5, 5));
  put("/img/q.png", png(5, 5));
  // The source's ending decides, in either letter case. A name with a query after the extension is
  // refused although q.png exists. Refused and empty sources call back inside load() and count as
  // loaded, with no bitmap.
  for (const Case& c : std::vector<Case>{{"up.PNG", true, false}, {"a.png", true, false}, {"a.bmp", false, true},
                                         {"q.png?v=1", false, true}, {"", false, true}}) {
    SCOPED_TRACE(c.source);
    vela::VLImgInfo slot;
    slot.setUrl(c.source);
    int calls = 0;
    const std::string full = url("/img/" + std::string(c.source));
    slot.load(full, [&](vela::VLImgInfo& s) {
      ++calls;
      EXPECT_TRUE(s.isLoaded());
    });
    EXPECT_EQ(calls, c.atOnce ? 1 : 0);
    if (!c.atOnce) {
      // The second callback is dropped, not queued: the first one alone is called when the picture
      // arrives.
      slot.load(full, [&](vela::VLImgInfo&) { ADD_FAILURE() << "a second callback while loading"; });
      ASSERT_TRUE(wait([&] { return calls == 1; }));
    }
    EXPECT_EQ(slot.bmp() != nullptr, c.shows);
    if (c.shows) {
      EXPECT_EQ(slot.bmp()->bitmapData()->width(), std::string(c.source) == "a.png" ? 8 : 5);
    }
  }
  // A failing image: the callback anyway, showing nothing.
  server->fault("/img/a.png", "status=500");
  // The slots of the loop are gone by now, and with them their hold on a.png. Were it still
  // cached, this load would not meet the fault.
  vela::VLImgInfo failing;
  failing.setUrl("a.png");
  bool called = false;
  failing.load(url("/img/a.png"), [&](vela::VLImgInfo& s) { called = s.isLoaded() && !s.bmp(); });
  ASSERT_TRUE(wait([&] { return called; }));
}

TEST_F(LoaderTest, PackagedImagesNeedNoNetwork) {
  // Packaged content is asked for by its bare entry name, without the server's address.
  openPackage({{"/img/p.png", png(4, 3)}, {"/clip/p.json", *rt::FileSystem::readFile(root + "/clip/c.json")}});
  auto img = VLImgLoader::getInstance("/img/p.png");
  auto seen = watch(*img);
  img->load();
  ASSERT_TRUE(wait([&] { return seen->complete == 1; }));
  EXPECT_EQ(img->bmpData()->width(), 4);

  auto clip = VLMediaLoader::getInstance("/clip/p.json");
  EXPECT_EQ(VLMediaLoader::cacheSize(), 0u);  // packaged URLs never stand in the cache
  auto clipSeen = watch(*clip);
  clip->loadImage();
  ASSERT_TRUE(wait([&] { return clipSeen->complete == 1; }));
  EXPECT_EQ(clip->state(), LoadState::LOADED);
  EXPECT_TRUE(clip->isMovie());
  EXPECT_NE(clip->displayObj(), nullptr);

  // Closing the book closes the package and empties the caches.
  VLZPKManager::cleanUp();
  VLMediaLoader::unloadCache();
  VLImgLoader::clearChahe();
  EXPECT_FALSE(VLZPKManager::iszpk());
  EXPECT_EQ(VLImgLoader::cacheSize(), 0u);
  // Clearing the cache also resets loaders that are still held, so this one has lost its URL.
  EXPECT_TRUE(img->url().empty());
}

// --- the image-or-clip loader

TEST_F(LoaderTest, MediaLoaderRetriesOnTheFifthFrameThenCompletesUnloaded) {
  server->fault("/img/a.png", "status=503");
  auto first = VLMediaLoader::getInstance(url("/img/a.png"));
  auto second = VLMediaLoader::getInstance(url("/img/a.png"));
  auto seen1 = watch(*first);
  auto seen2 = watch(*second);
  first->loadImage();
  second->loadImage();  // the first is in a try: the second waits for it
  EXPECT_EQ(second->state(), LoadState::LOADING);
  // tries() counts failed tries. Each of the first three failures puts the loader back to INITED
  // and is followed by a new try, so the loop sees requests 1 to 3 and starts the fourth.
  for (std::uint32_t tried = 1; tried <= 3; ++tried) {
    SCOPED_TRACE(tried);
    ASSERT_TRUE(wait([&] { return first->tries() == tried; }));
    EXPECT_EQ(first->state(), LoadState::INITED);
    // Four frames must pass without a request; the hit count would show one that came early.
    rt().stepFrames(4);
    EXPECT_EQ(first->state(), LoadState::INITED);
    EXPECT_EQ(hits("/img/a.png"), tried);
    rt().stepFrame();  // the fifth frame starts the next try
    // The frame also runs what arrived meanwhile: on a busy machine the try's answer may have
    // come back within it and ended the try already.
    EXPECT_TRUE(first->state() == LoadState::LOADING || first->tries() > tried) << int(first->state());
  }
  // The fourth failure is the last. It is reported as COMPLETE with the state UNLOAD and no
  // display object, so a user has to look at the state and not wait for an error.
  ASSERT_TRUE(wait([&] { return seen1->complete == 1; }));
  EXPECT_EQ(first->state(), LoadState::UNLOAD);
  EXPECT_EQ(first->displayObj(), nullptr);
  EXPECT_EQ(hits("/img/a.png"), 4u);
  EXPECT_EQ(seen2->complete, 1);  // at the same moment, without tries of its own
  EXPECT_EQ(second->state(), LoadState::UNLOAD);
  EXPECT_EQ(seen1->errors + seen2->errors, 0);
}

TEST_F(LoaderTest, MediaLoaderRecoversWhenTheFaultClears) {
  server->fault("/img/a.png", "body=garbage");
  auto l = VLMediaLoader::getInstance(url("/img/a.png"));
  auto seen = watch(*l);
  l->loadImage();
  // The fault is cleared only after one failed try, so the success below belongs to the retry.
  ASSERT_TRUE(wait([&] { return l->tries() == 1; }));
  server->service().clearFault("/img/a.png");
  rt().stepFrames(5);
  ASSERT_TRUE(wait([&] { return seen->complete == 1; }));
  EXPECT_EQ(l->state(), LoadState::LOADED);
  // The picture's own size, 8 x 6; for an image the display object is the bitmap itself.
  EXPECT_EQ(l->ow(), 8);
  EXPECT_EQ(l->oh(), 6);
  EXPECT_EQ(l->displayObj(), l->bmp());
}

TEST_F(LoaderTest, ImagesAndClipsDownloadOncePerUrl) {
  // The second argument turns smoothing off. The later loader leaves it out and gets smoothing,
  // which also shows that the setting is not copied along with the picture.
  auto img1 = VLMediaLoader::getInstance(url("/img/a.png"), false);
  auto s1 = watch(*img1);
  img1->loadImage();
  ASSERT_TRUE(wait([&] { return s1->complete == 1; }));
  server->fault("/img/a.png", "status=500");  // a second download would fail
  auto img2 = VLMediaLoader::getInstance(url("/img/a.png"));
  auto s2 = watch(*img2);
  img2->loadImage();
  // The cached picture answers before loadImage returns, and the fault set above is never met.
  EXPECT_EQ(s2->complete, 1);  // a copy, inside loadImage
  EXPECT_EQ(img2->state(), LoadState::LOADED);
  ASSERT_NE(img2->bmp(), nullptr);
  EXPECT_NE(img2->bmp()->bitmapData(), img1->bmp()->bitmapData());  // its own copy
  EXPECT_EQ(img2->bmp()->bitmapData()->width(), 8);
  EXPECT_FALSE(img1->bmp()->smoothing());
  EXPECT_TRUE(img2->bmp()->smoothing());
  EXPECT_EQ(hits("/img/a.png"), 1u);

  auto clip1 = VLMediaLoader::getInstance(url("/clip/c.json"));
  auto c1 = watch(*clip1);
  clip1->loadImage();
  ASSERT_TRUE(wait([&] { return c1->complete == 1; }));
  ASSERT_EQ(clip1->state(), LoadState::LOADED);
  EXPECT_GT(clip1->ow(), 0);
  server->fault("/clip/c.json", "status=500");
  auto clip2 = VLMediaLoader::getInstance(url("/clip/c.json"));
  auto c2 = watch(*clip2);
  clip2->loadImage();
  ASSERT_TRUE(wait([&] { return c2->complete == 1; }));
  EXPECT_EQ(clip2->state(), LoadState::LOADED);
  // The clip's bytes are reused, but each loader builds a display object of its own from them.
  EXPECT_EQ(clip2->getBytes(), clip1->getBytes());
  EXPECT_NE(clip2->displayObj(), clip1->displayObj());
  EXPECT_EQ(clip2->ow(), clip1->ow());
  EXPECT_EQ(hits("/clip/c.json"), 1u);
}

TEST_F(LoaderTest, DisplayLoadersArePooledOnce) {
  const std::size_t before = vela::VLLoader::poolSize();
  auto l = vela::VLLoader::getInstance();
  vela::VLLoader::returnInstance(l);
  vela::VLLoader::returnInstance(l);
  vela::VLLoader::returnInstance(nullptr);
  // Returning the loader twice pools it once, and null is ignored. From a pool of 3 one is taken
  // and put back, leaving 3; from an empty pool a new one is made, leaving 1.
  EXPECT_EQ(vela::VLLoader::poolSize(), std::max<std::size_t>(before, 1));
  EXPECT_EQ(vela::VLLoader::getInstance(), l);
}

// Pictures decode off the loop: they are reported on the loop in the order their loaders were
// given their bytes (a clip among them completes in its own time, as before); a loader reused
// before its picture came back reports only its new content.
TEST_F(LoaderTest, DisplayLoadersReportInTheirOrderWithPicturesDecodedOffTheLoop) {
  // Takes far longer to decode than the 8 x 6 one, so reports sent as soon as a picture is ready
  // would come in the other order.
  const std::string large = png(1600, 1600);
  openPackage({{"/img/large.png", large},
               {"/img/small.png", png(8, 6)},
               {"/clip/p.json", *rt::FileSystem::readFile(root + "/clip/c.json")}});
  std::vector<std::string> order;
  std::vector<vela::VLLoaderPtr> loaders;
  for (const char* u : {"/img/large.png", "/clip/p.json", "/img/small.png"}) {
    auto l = vela::VLLoader::getInstance();
    l->addEventListener(rt::Event::COMPLETE, [&order, u](rt::Event&) { order.push_back(u); }).release();
    loaders.push_back(l);
  }
  // Processor time of this thread only, so decoding done on a worker does not count.
  const double cpu0 = parlo::test::threadCpuSeconds();
  for (std::size_t i = 0; i < loaders.size(); ++i)
    loaders[i]->loadByUrl(i == 0 ? "/img/large.png" : i == 1 ? "/clip/p.json" : "/img/small.png");
  EXPECT_TRUE(order.empty());  // never inside loadByUrl
  ASSERT_TRUE(wait([&] { return order.size() == 3; }));
  const double loopCpu = parlo::test::threadCpuSeconds() - cpu0;
  // The clip's place among the reports is not fixed, so it is taken out before the order of the
  // two pictures is compared.
  std::erase(order, "/clip/p.json");
  EXPECT_EQ(order, (std::vector<std::string>{"/img/large.png", "/img/small.png"}));
  EXPECT_EQ(loaders[0]->bitmapData()->width(), 1600);
  EXPECT_NE(loaders[1]->clip(), nullptr);
  EXPECT_EQ(loaders[2]->contentHeight(), 6);
  // The loop spent well under the decoding of the large picture, which this thread times now.
  const double d0 = parlo::test::threadCpuSeconds();
  ASSERT_TRUE(rt::ImageCodec::decode(large).ok());
  // Half of one decode leaves room for the loop's other work but would not hold if the large
  // picture were decoded on this thread.
  EXPECT_LT(loopCpu, 0.5 * (parlo::test::threadCpuSeconds() - d0));

  // Reused while its picture decodes: only the new content is reported.
  for (auto& l : loaders) vela::VLLoader::returnInstance(l);
  auto reused = vela::VLLoader::getInstance();
  auto seen = watch(*reused);
  reused->loadByUrl("/img/large.png");
  // Without this step the first load might not have reached the worker, and the case of a decode
  // overtaken by new content would not be tested.
  rt().runPosted();  // the bytes go to the worker
  reused->loadByUrl("/img/small.png");
  ASSERT_TRUE(wait([&] { return seen->complete == 1; }));
  rt().waitFor([] { return false; }, 100);  // time for a stale report that must not come
  EXPECT_EQ(seen->complete, 1);
  EXPECT_EQ(reused->bitmapData()->width(), 8);
  // The abandoned picture must not have been added as a second child either.
  ASSERT_EQ(reused->numChildren(), 1);
}

// --- fonts

TEST_F(LoaderTest, FontLibraryLoadsOncePerUrl) {
  vela::VLFontLoader::setURL(url("/fonts/lib.ttf"));
  int complete = 0, progress = 0, errors = 0;
  auto onComplete = [&] { ++complete; };
  auto onProgress = [&](double, double) { ++progress; };
  auto onError = [&](int, const std::string&) { ++errors; };
  vela::VLFontLoader::load(onComplete, onProgress, onError);
  // Ignored altogether: its callback is never called, not even when the running load finishes.
  vela::VLFontLoader::load([] { ADD_FAILURE() << "a load while loading is ignored"; });
  ASSERT_TRUE(wait([&] { return complete == 1; }));
  EXPECT_GT(progress, 0);
  EXPECT_EQ(vela::VLFontLoader::loadState(), LoadState::LOADED);
  EXPECT_TRUE(rt::FontRegistry::instance().hasFamily("Roboto"));

  // From here a second request for the library would fail, so the completion below can only come
  // from what is already loaded.
  server->fault("/fonts/lib.ttf", "status=500");
  vela::VLFontLoader::load(onComplete, onProgress, onError);
  EXPECT_EQ(complete, 2);  // at once

  // One file arrives but is no font, the other does not exist. Both end in a single error and in
  // the state INITED, from which a load can be started again.
  for (const char* bad : {"/fonts/bad.ttf", "/fonts/missing.ttf"}) {
    SCOPED_TRACE(bad);
    vela::VLFontLoader::setURL(url(bad));
    const int before = errors;
    vela::VLFontLoader::load(onComplete, onProgress, onError);
    ASSERT_TRUE(wait([&] { return errors == before + 1; }));
    EXPECT_EQ(vela::VLFontLoader::loadState(), LoadState::INITED);
  }
  // The library's URL is still known as loaded after two other URLs have failed: it completes
  // without waiting, and the server has seen one request in all.
  vela::VLFontLoader::setURL(url("/fonts/lib.ttf"));
  vela::VLFontLoader::load(onComplete, onProgress, onError);
  EXPECT_EQ(complete, 3);
  EXPECT_EQ(hits("/fonts/lib.ttf"), 1u);
}

TEST_F(LoaderTest, EmbeddedFontsCompleteAtOnce) {
  // With this set, load() reports completion before it returns, with no progress or error call and
  // no URL needed. The flag is static; TearDown clears it.
  vela::VLFontLoader::embeded = true;
  bool done = false;
  vela::VLFontLoader::load([&] { done = true; }, [](double, double) { ADD_FAILURE(); },
                           [](int, const std::string&) { ADD_FAILURE(); });
  EXPECT_TRUE(done);
}

}  // namespace
