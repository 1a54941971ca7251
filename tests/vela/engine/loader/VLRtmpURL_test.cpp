/*
 * Checks how a media path is turned into a streaming address by asking an HTTP service, here a
 * local sample server. The tests start that server, aim VLConfig::mediaServer at it or at a canned
 * reply document, and send a path through load(), which folds the events of one request into an
 * Outcome. The clock offset, the settings and the user ID are static, so the fixture sets them
 * before a test and puts them back after it. While the offset is unknown a request first asks for
 * the service's time; once it is known, the signed request goes out directly.
 */
#include "vela/engine/loader/VLRtmpURL.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <optional>

#include "rt/core/Event.h"
#include "rt/net/HttpResponse.h"
#include "service/SampleService.h"
#include "tests/support/SampleServiceFixture.h"
#include "tests/support/TestSupport.h"
#include "vela/common/encoder/MD5.h"
#include "vela/engine/VLConfig.h"
#include "vela/engine/Vela.h"

namespace {

using parlo::service::SampleService;
using vela::VLConfig;
using vela::VLRtmpURL;

// Whole minutes since the epoch, the unit of the signed key. Seconds are cut off, so 119 s gives
// 1. Two readings moments apart can differ by one, hence the tolerance of 1 in the comparisons.
std::int64_t minuteNow() {
  return std::chrono::duration_cast<std::chrono::minutes>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// What one request reported. The id stays 0 unless an error event fills it in, so a test can take
// a nonzero id as proof that the event carried one.
struct Outcome {
  bool completed = false;
  bool failed = false;
  std::string url, text;
  int id = 0;
  bool completedInsideLoad = false;
};

class StreamingUrl : public parlo::test::RuntimeTest {
protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    root = parlo::test::tempDir("media");
    // Replies of services that answer other than the sample one.
    write("noerr.xml", R"(<r rtmpURL="rtmp://h/app/v.mp4"/>)");
    write("notime.xml", R"(<r errID="0" serverTime="soon"/>)");
    write("direct.xml", R"(<r errID="0" rtmpURL="rtmp://h/app/direct.mp4"/>)");
    write("directtls.xml", R"(<r errID="0" rtmpURL="rtmps://h/app/direct.mp4"/>)");
    write("empty.xml", "");
    // The learned offset outlives the request object that learned it. Without this reset a test
    // would inherit the offset of the one before and send no time request.
    VLRtmpURL::resetDiff();
    // TearDown() restores these by index, so the order here has to stay server, head, tail.
    saved = {VLConfig::mediaServer, VLConfig::mediaSignHead, VLConfig::mediaSignTail};
    savedModify = VLConfig::bModifyMediaURL;
    VLConfig::bModifyMediaURL = true;
    vela::Vela::userID = "learner7";
  }
  void TearDown() override {
    server.reset();
    VLConfig::mediaServer = saved[0];
    VLConfig::mediaSignHead = saved[1];
    VLConfig::mediaSignTail = saved[2];
    VLConfig::bModifyMediaURL = savedModify;
    vela::Vela::userID.clear();
    VLRtmpURL::resetDiff();
    RuntimeTest::TearDown();
  }
  void write(const std::string& name, const std::string& text) { std::ofstream(root + "/" + name) << text; }
  void start(parlo::service::ServiceOptions o = {}) {
    // The served root is the folder filled in SetUp(), which makes the canned replies reachable as
    // "/noerr.xml" and the like.
    o.root = root;
    server = std::make_unique<parlo::test::SampleServer>(o);
    VLConfig::mediaServer = server->url(SampleService::MEDIA_URL);
  }
  std::vector<parlo::service::StoredRequest> requests() { return server->db().requests(SampleService::MEDIA_URL); }

  // The listeners hold references to the local request and outcome, so this must not return while
  // events are pending; waitFor() turns the runtime until one of the two flags is set.
  Outcome load(const std::string& path) {
    Outcome o;
    VLRtmpURL req;
    req.addEventListener(rt::Event::COMPLETE, [&](rt::Event&) {
      o.completed = true;
      o.url = req.url();
    }).release();
    req.addEventListener(rt::ErrorEvent::ERROR, [&](rt::Event& e) {
      o.failed = true;
      o.text = static_cast<rt::ErrorEvent&>(e).text;
      o.id = static_cast<rt::ErrorEvent&>(e).errorID;
    }).release();
    req.load(path);
    // Read before waitFor() gets to run the runtime, so it is true just when COMPLETE was
    // dispatched from within load() itself.
    o.completedInsideLoad = o.completed;
    EXPECT_TRUE(rt().waitFor([&] { return o.completed || o.failed; }, 10000)) << path;
    EXPECT_FALSE(o.completed && o.failed);
    return o;
  }

  std::string root;
  std::unique_ptr<parlo::test::SampleServer> server;
  std::vector<std::string> saved;
  bool savedModify = false;
};

TEST_F(StreamingUrl, WithTheServiceOffThePathIsKeptAndNothingIsAsked) {
  start();
  VLConfig::bModifyMediaURL = false;
  Outcome o = load("/video/a.mp4");
  EXPECT_TRUE(o.completedInsideLoad);
  EXPECT_EQ(o.url, "/video/a.mp4");
  EXPECT_TRUE(requests().empty());
}

TEST_F(StreamingUrl, TheFirstRequestLearnsTheServiceClockOnceAndEveryRequestIsSigned) {
  parlo::service::ServiceOptions opts;
  opts.clockSkewMinutes = 37;  // the service's clock runs 37 minutes ahead of the device's
  start(opts);
  Outcome first = load("/video/a.mp4");
  ASSERT_TRUE(first.completed) << first.text;
  EXPECT_EQ(first.url, "rtmp://127.0.0.1/vod/video/a.mp4");
  // The offset is device time minus service time: a service 37 minutes ahead gives -37, and
  // subtracting it from the device's minute yields the service's minute again.
  EXPECT_NEAR(VLRtmpURL::diff(), -37, 1);
  auto reqs = requests();
  // One load() made two requests: the first asks for the time (isTime=y), the second asks for the
  // address and no longer has that field.
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].field("isTime"), "y");
  EXPECT_EQ(reqs[0].field("uid"), "learner7");
  EXPECT_FALSE(reqs[1].hasField("isTime"));

  Outcome second = load("/video/b.mp4");
  ASSERT_TRUE(second.completed) << second.text;
  EXPECT_EQ(second.url, "rtmp://127.0.0.1/vod/video/b.mp4");
  reqs = requests();
  ASSERT_EQ(reqs.size(), 3u);  // no second time request
  // Index 0 is the time request, so 1 and 2 are the signed requests of the two loads.
  for (std::size_t i : {std::size_t(1), std::size_t(2)}) {
    const auto& r = reqs[i];
    const std::string key = r.field("key");
    EXPECT_NEAR(std::stoll(key), minuteNow() + 37, 1);  // the service's minute
    // The signature is the MD5 of head word, key, tail word and user ID joined without separators.
    // It uses the key text just as it was sent, so a minute change between request and check does
    // not matter.
    EXPECT_EQ(r.field("enc"), vela::MD5::encode("parloMed" + key + "streamKey" + "learner7"));
    EXPECT_FALSE(r.field("unic").empty());
  }
  EXPECT_NE(reqs[1].field("unic"), reqs[2].field("unic"));
}

TEST_F(StreamingUrl, TheSigningWordsAreSettingsThatMustMatchTheService) {
  // The second row differs from the service in the head word alone and is refused; the third has
  // the same client word and passes because the service was given it too.
  struct { const char* head; const char* tail; const char* serviceHead; bool ok; } cases[] = {
      {"parloMed", "streamKey", "parloMed", true},
      {"otherWrd", "streamKey", "parloMed", false},
      {"otherWrd", "streamKey", "otherWrd", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.head) + " / " + c.serviceHead);
    parlo::service::ServiceOptions opts;
    opts.mediaSignHead = c.serviceHead;
    // start() builds the new server before its assignment destroys the old one. Dropping the old
    // one here keeps the two from existing side by side.
    server.reset();
    start(opts);
    VLConfig::mediaSignHead = c.head;
    VLConfig::mediaSignTail = c.tail;
    Outcome o = load("/video/a.mp4");
    EXPECT_EQ(o.completed, c.ok);
    if (!c.ok) {
      EXPECT_EQ(o.text, "bad signature");
      EXPECT_EQ(o.id, 1);
    }
  }
}

TEST_F(StreamingUrl, RepliesThatGiveNoUsableAddressAreErrors) {
  parlo::service::ServiceOptions opts;
  opts.streams = {{"/video/none.mp4", ""},
                  {"/video/js.mp4", "javascript:alert(1)"},
                  {"/video/file.mp4", "file:///etc/passwd"},
                  {"/video/web.mp4", "https://cdn.example/web.m3u8"},
                  {"/video/tls.mp4", "rtmps://cdn.example/vod/tls.mp4"}};
  start(opts);
  // For a row that fails, an empty text means the message is not compared, while the id is. For a
  // row that completes, neither is looked at.
  struct {
    const char* name;
    const char* path;
    const char* fault;  // on the service's path
    const char* server; // another reply document instead of the service
    bool fresh;         // asked as the first request of a run
    bool completes;
    std::string text;
    int id;
  } cases[] = {
      {"no address with errID 0", "/video/none.mp4", nullptr, nullptr, true, false, VLRtmpURL::ERR_NO_ADDRESS, -1},
      {"script address", "/video/js.mp4", nullptr, nullptr, false, false, VLRtmpURL::ERR_SCHEME, -1},
      {"file address", "/video/file.mp4", nullptr, nullptr, false, false, VLRtmpURL::ERR_SCHEME, -1},
      {"web address", "/video/web.mp4", nullptr, nullptr, false, true, "", 0},
      {"streaming address over TLS", "/video/tls.mp4", nullptr, nullptr, false, true, "", 0},
      {"status 500", "/video/a.mp4", "status=500", nullptr, false, false, "", rt::NetError::HTTP_STATUS},
      {"reply without errID", "/video/a.mp4", nullptr, "/noerr.xml", false, false, "", -1},
      {"time reply without errID", "/video/a.mp4", nullptr, "/noerr.xml", true, false, "", -1},
      {"no server time", "/video/a.mp4", nullptr, "/notime.xml", true, false, VLRtmpURL::ERR_SERVER_TIME, -1},
      {"empty reply", "/video/a.mp4", nullptr, "/empty.xml", true, false, VLRtmpURL::ERR_XML_NULL, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VLConfig::mediaServer = server->url(c.server ? c.server : SampleService::MEDIA_URL);
    if (c.fault) server->fault(SampleService::MEDIA_URL, c.fault);
    // Forgetting the offset makes the row's reply answer the time request. Rows that are not fresh
    // keep the offset learned earlier, so their reply answers the signed request; "/noerr.xml" is
    // tried in both positions.
    if (c.fresh) VLRtmpURL::resetDiff();
    const std::int32_t before = VLRtmpURL::diff();
    Outcome o = load(c.path);
    server->service().clearFaults();
    EXPECT_EQ(o.completed, c.completes);
    if (!c.completes) {
      if (!c.text.empty()) {
        EXPECT_EQ(o.text, c.text);
      }
      EXPECT_EQ(o.id, c.id);
    }
    if (!c.fresh) {
      EXPECT_EQ(VLRtmpURL::diff(), before);  // an error keeps the learned offset
    }
  }
}

TEST_F(StreamingUrl, BrokenRepliesAndConnectionsGiveTheErrorEventAndKeepNoOffset) {
  start();
  struct { const char* fault; } cases[] = {{"body=garbage"}, {"drop"}, {"body=truncated"}};
  // No reset is needed between rounds: a failed time request leaves the offset unknown, so the
  // next fault hits a time request again.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    server->fault(SampleService::MEDIA_URL, c.fault);
    Outcome o = load("/video/a.mp4");
    EXPECT_TRUE(o.failed);
    EXPECT_NE(o.id, 0);
    EXPECT_EQ(VLRtmpURL::diff(), VLRtmpURL::DIFF_UNKNOWN);
  }
  server->service().clearFaults();
  parlo::test::RefusingPort refusing;
  VLConfig::mediaServer = refusing.baseUrl() + SampleService::MEDIA_URL;
  Outcome o = load("/video/a.mp4");
  EXPECT_TRUE(o.failed);
  EXPECT_EQ(o.id, rt::NetError::CONNECTION_REFUSED);
}

TEST_F(StreamingUrl, AStreamingAddressInTheTimeReplyCompletesAndLearnsNothing) {
  start();
  // The offset is still unknown in both rounds, so the document answers the time request. Its
  // address is taken as the result, with no second request to the service for a signed one.
  for (const char* reply : {"direct.xml", "directtls.xml"}) {
    SCOPED_TRACE(reply);
    VLConfig::mediaServer = server->url(std::string("/") + reply);
    Outcome o = load("/video/a.mp4");
    ASSERT_TRUE(o.completed) << o.text;
    EXPECT_EQ(o.url, std::string(reply) == "direct.xml" ? "rtmp://h/app/direct.mp4" : "rtmps://h/app/direct.mp4");
    EXPECT_EQ(VLRtmpURL::diff(), VLRtmpURL::DIFF_UNKNOWN);
  }
}

}  // namespace
