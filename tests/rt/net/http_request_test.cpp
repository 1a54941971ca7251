/*
 * Exercises HTTP and file transfers end to end: loads, form posts, multipart uploads, failures and
 * cancellation, mostly against a sample server that can be told to delay, drop, stall or fail a
 * reply. A test builds a URLRequest, starts it through HttpRequest or NetworkService, then runs
 * the event loop with waitFor until a flag set by a listener or callback turns true. Those
 * listeners write to objects of the test, which must live until the transfer has ended or been
 * given up. What the client reported is then compared with what the server stored or echoed.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include "rt/net/DataEvent.h"
#include "rt/net/HttpRequest.h"
#include "rt/net/NetworkService.h"
#include "tests/support/SampleServiceFixture.h"

using namespace rt;
using parlo::service::Fault;
using parlo::service::SampleService;
using nlohmann::json;

namespace {

// Everything a request reports, in order.
struct Log {
  // Event names in the order they came. Progress is kept apart in progress, as the number of such
  // events can vary from run to run.
  std::vector<std::string> events;
  std::vector<std::pair<double, double>> progress;
  int status = 0;
  int errorID = 0;
  std::string errorText;
  std::string uploadReply;
  // Set by complete or by either error. On an upload the reply event comes after complete, so a
  // wait on this flag relies on both being dispatched before the condition is looked at again.
  bool ended = false;

  // The listeners write through this object's address and stay attached after release(), so a Log
  // must not move or die while its request can still report.
  void attach(HttpRequest& r) {
    r.addEventListener(ProgressEvent::PROGRESS, [this](Event& e) {
      auto& p = static_cast<ProgressEvent&>(e);
      progress.emplace_back(p.bytesLoaded, p.bytesTotal);
    }).release();
    r.addEventListener(StatusEvent::HTTP_STATUS, [this](Event& e) {
      status = static_cast<StatusEvent&>(e).status;
      events.push_back("httpStatus");
    }).release();
    r.addEventListener(Event::COMPLETE, [this](Event&) {
      events.push_back("complete");
      ended = true;
    }).release();
    r.addEventListener(DataEvent::UPLOAD_COMPLETE_DATA, [this](Event& e) {
      uploadReply = static_cast<DataEvent&>(e).data;
      events.push_back("uploadCompleteData");
    }).release();
    // One handler serves both kinds; recording type() keeps them apart in sequence().
    for (const char* type : {ErrorEvent::IO_ERROR, ErrorEvent::SECURITY_ERROR})
      r.addEventListener(type, [this](Event& e) {
        auto& err = static_cast<ErrorEvent&>(e);
        events.push_back(err.type());
        errorID = err.errorID;
        errorText = err.text;
        ended = true;
      }).release();
  }
  std::string sequence() const {
    std::string s;
    // Joins with commas and no spaces, giving for example httpStatus,complete.
    for (auto& e : events) s += (s.empty() ? "" : ",") + e;
    return s;
  }
};

class HttpRequestTest : public parlo::test::SampleServiceTest {
protected:
  // Loads a request and waits for its end.
  Log run(const URLRequest& req) {
    auto r = HttpRequest::create();
    Log log;
    log.attach(*r);
    r->load(req);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and run() has to return
    // the Log.
    EXPECT_TRUE(runtime->waitFor([&] { return log.ended; }, 10000)) << req.url;
    // Keeps the finished request alive so that a test can still read its data() and response().
    // The next run() replaces it.
    last = r;
    return log;
  }
  json echoOf(const HttpRequestPtr& r) { return json::parse(r->data()); }
  HttpRequestPtr last;
};

// A loopback server that answers every connection with the same bytes (by default a plain
// HTTP reply) once the request's head, or the first bytes of anything else, have arrived:
// an https:// client meets no TLS on the other side.
class PlainTextServer {
public:
  explicit PlainTextServer(std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok")
      : m_reply(std::move(reply)) {
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The zeroed port field asks the system for any free port; getsockname() below finds out which
    // one it gave.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    EXPECT_EQ(::bind(m_fd, reinterpret_cast<sockaddr*>(&a), len), 0);
    EXPECT_EQ(::listen(m_fd, 8), 0);
    ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
    m_port = ntohs(a.sin_port);
    // Started last, when the socket listens and the reply is set, because the thread uses both.
    m_thread = std::thread([this] {
      while (!m_stop) {
        int c = ::accept(m_fd, nullptr, nullptr);
        if (c < 0) break;
        std::string head;
        char buf[4096];
        ssize_t got;
        while ((got = ::read(c, buf, sizeof buf)) > 0) {
          head.append(buf, std::size_t(got));
          // A GET is read up to the blank line that ends its head. Anything else, such as a TLS
          // greeting, need not contain such a line, so its first bytes are enough to answer;
          // waiting for more could leave both sides waiting.
          if (head.rfind("GET ", 0) != 0 || head.find("\r\n\r\n") != std::string::npos) break;
        }
        (void)!::write(c, m_reply.data(), m_reply.size());
        ::shutdown(c, SHUT_RDWR);
        ::close(c);
      }
    });
  }
  ~PlainTextServer() {
    // Order matters: the flag first so that the loop does not go round again, then shutdown() to
    // end a waiting accept(), then the join. The descriptor is closed only after the join, so that
    // its number cannot be reused while the thread still works with it.
    m_stop = true;
    ::shutdown(m_fd, SHUT_RDWR);  // wakes accept()
    m_thread.join();
    ::close(m_fd);
  }
  int port() const { return m_port; }

private:
  std::string m_reply;
  int m_fd = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

// The fixed seed gives the same bytes on every run, so a failure can be repeated. Values range
// over 0 to 255, so zero bytes and line breaks can occur.
std::string randomBytes(std::size_t n) {
  std::mt19937 gen(7);
  std::string s(n, '\0');
  for (auto& c : s) c = char(gen() & 0xFF);
  return s;
}

TEST_F(HttpRequestTest, GetSendsUtf8VariablesEncodedAndReportsStatusThenComplete) {
  URLRequest req(url(SampleService::ECHO));
  // The value mixes Korean text with a blank and with characters that have a meaning in a query.
  // Were the & sent as it is, the server would see the value cut short and an extra pair.
  req.variables.add("name", "한국어 & =?+");
  req.variables.add("a", "1");
  Log log = run(req);
  EXPECT_EQ(log.sequence(), "httpStatus,complete");
  EXPECT_EQ(log.status, 200);
  json echo = echoOf(last);
  EXPECT_EQ(echo["method"], "GET");
  ASSERT_EQ(echo["query"].size(), 2u);
  EXPECT_EQ(echo["query"][0][0], "name");
  EXPECT_EQ(echo["query"][0][1], "한국어 & =?+");
  EXPECT_EQ(echo["query"][1][1], "1");
  // Percent-encoded UTF-8 on the wire, blanks as %20.
  EXPECT_NE(echo["target"].get<std::string>().find("name=%ED%95%9C%EA%B5%AD%EC%96%B4%20%26%20%3D%3F%2B"),
            std::string::npos);
  EXPECT_EQ(last->bytesLoaded(), double(last->data().size()));
  // Download progress ends at the whole body, before the completion.
  ASSERT_FALSE(log.progress.empty());
  EXPECT_EQ(log.progress.back(), std::make_pair(double(last->data().size()), double(last->data().size())));
}

TEST_F(HttpRequestTest, PostSendsFormTextAndBytesBodies) {
  struct Case {
    const char* name;
    // With no body the variables are sent as a form; a body takes their place, and the variables
    // set below must not be mixed into it.
    std::optional<std::string> body;
    std::string contentType;
    std::string expectType;
  };
  const std::string bytes = randomBytes(5000);
  const Case cases[] = {
      {"form", std::nullopt, "", "application/x-www-form-urlencoded"},
      {"text", std::string("{\"a\":\"가\"}"), "application/json", "application/json"},
      {"bytes", bytes, "application/octet-stream", "application/octet-stream"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // raw=1 makes the echo service return the posted body itself, with its content type, instead
    // of the JSON description.
    URLRequest req(url(std::string(SampleService::ECHO) + "?raw=1"));
    req.method = URLRequestMethod::POST;
    req.variables.add("score", "90");
    req.variables.add("text", "안녕 하세요");
    req.body = c.body;
    req.contentType = c.contentType;
    Log log = run(req);
    EXPECT_EQ(log.sequence(), "httpStatus,complete");
    EXPECT_EQ(last->response().header("Content-Type"), c.expectType);
    const std::string expected =
        c.body ? *c.body : "score=90&text=%EC%95%88%EB%85%95%20%ED%95%98%EC%84%B8%EC%9A%94";
    EXPECT_EQ(last->data(), expected);
  }
  // The learning record endpoint stores what a form POST carried.
  URLRequest req(url(SampleService::LMS));
  req.method = URLRequestMethod::POST;
  req.variables.add("idx", "12");
  req.variables.add("lang", "한국어");
  Log log = run(req);
  EXPECT_EQ(json::parse(last->data())["returnCode"], "00");
  // Read from the server's own record, so the check covers what arrived and not only what the
  // reply says.
  auto stored = server->db().requests(SampleService::LMS);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].form, (std::vector<std::pair<std::string, std::string>>{{"idx", "12"}, {"lang", "한국어"}}));
}

TEST_F(HttpRequestTest, MultipartUploadOfBytesArrivesExactlyWithProgressAndReply) {
  const std::string photo = randomBytes(600 * 1024);
  URLRequest req(url(SampleService::IMG_UPLOAD));
  req.variables.add("idx", "57");  // GET: in the query string
  auto r = HttpRequest::create();
  Log log;
  log.attach(*r);
  r->upload(req, UploadSource::data(photo, "photo_57.png"), "Filedata", {{"note", "프로필"}});
  ASSERT_TRUE(runtime->waitFor([&] { return log.ended; }, 10000));
  EXPECT_EQ(log.sequence(), "httpStatus,complete,uploadCompleteData");
  EXPECT_EQ(json::parse(log.uploadReply)["returnCode"], "00");
  ASSERT_FALSE(log.progress.empty());
  // The byte count may repeat but must never go back.
  for (std::size_t i = 1; i < log.progress.size(); ++i) EXPECT_GE(log.progress[i].first, log.progress[i - 1].first);
  EXPECT_EQ(log.progress.back().first, log.progress.back().second);
  EXPECT_GT(log.progress.back().second, double(photo.size()));  // the multipart body is larger

  auto stored = server->db().requests(SampleService::IMG_UPLOAD);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].query, (std::vector<std::pair<std::string, std::string>>{{"idx", "57"}}));
  EXPECT_EQ(stored[0].field("note"), "프로필");
  const auto* f = stored[0].file("Filedata");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->fileName, "photo_57.png");
  // A plain comparison, as EXPECT_EQ would print 600 KB of binary data on a mismatch.
  EXPECT_TRUE(f->data == photo) << "uploaded bytes differ";
}

TEST_F(HttpRequestTest, MultipartUploadOfAFileWithPostVariablesAsFields) {
  const std::string pcm = randomBytes(32000);
  std::string path = parlo::test::tempDir("up") + "/u1.pcm";
  // The unnamed stream is flushed and closed at the end of this statement, so the file is complete
  // before the upload reads it.
  std::ofstream(path, std::ios::binary) << pcm;
  // idx comes only from the URL's own query here, while the variables become form fields; field()
  // is expected to find both.
  URLRequest req(url(std::string(SampleService::REC_DATA) + "?idx=3&page=2"));
  req.method = URLRequestMethod::POST;
  for (auto [n, v] : {std::pair{"title", "t"}, {"text", "안녕"}, {"recg_score", "72"}, {"recg_pitchs", "[1,2]"}})
    req.variables.add(n, v);
  auto r = HttpRequest::create();
  Log log;
  log.attach(*r);
  r->upload(req, UploadSource::file(path), "pcmFile");
  ASSERT_TRUE(runtime->waitFor([&] { return log.ended; }, 10000));
  EXPECT_EQ(log.sequence(), "httpStatus,complete,uploadCompleteData");
  auto stored = server->db().requests(SampleService::REC_DATA);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].field("idx"), "3");
  EXPECT_EQ(stored[0].field("text"), "안녕");
  EXPECT_EQ(stored[0].field("recg_pitchs"), "[1,2]");
  const auto* f = stored[0].file("pcmFile");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->fileName, "u1.pcm");
  EXPECT_TRUE(f->data == pcm);

  // A file that is not there fails as an I/O error, after upload() has returned.
  Log missing;
  // The request is used a second time and the first Log is still attached to it, so only this new
  // one shows the second transfer alone.
  missing.attach(*r);
  r->upload(req, UploadSource::file(path + ".gone"), "pcmFile");
  EXPECT_TRUE(missing.events.empty());
  ASSERT_TRUE(runtime->waitFor([&] { return missing.ended; }));
  EXPECT_EQ(missing.sequence(), "ioError");
  EXPECT_EQ(missing.errorID, NetError::FILE_NOT_FOUND);
}

TEST_F(HttpRequestTest, StatusOutside2xxIsAStatusAndAnErrorNeverASuccess) {
  // The three values are a delay in milliseconds, whether to drop the connection, and a status to
  // answer with.
  server->service().setFault("/parlo/broken", Fault{0, false, 500});
  struct Case {
    std::string path;
    int status;
  };
  for (const Case& c : {Case{"/parlo/missing.html", 404}, Case{"/parlo/broken", 500}}) {
    SCOPED_TRACE(c.path);
    HttpResponse seen;
    bool called = false;
    auto r = HttpRequest::create();
    Log log;
    log.attach(*r);
    r->onComplete = [&](const HttpResponse& resp) {
      seen = resp;
      called = true;
    };
    r->load(URLRequest(url(c.path)));
    // Waits for the callback rather than log.ended, since seen is read below.
    ASSERT_TRUE(runtime->waitFor([&] { return called; }));
    EXPECT_EQ(log.sequence(), "httpStatus,ioError");
    EXPECT_EQ(log.status, c.status);
    EXPECT_EQ(log.errorID, NetError::HTTP_STATUS);
    EXPECT_FALSE(seen.ok());
    EXPECT_EQ(seen.status, c.status);
    EXPECT_EQ(r->status(), c.status);
    EXPECT_FALSE(r->data().empty());  // the server's text stays readable
  }
}

TEST_F(HttpRequestTest, TransportFailuresAreIoErrorsWithTheirIdentifiers) {
  parlo::test::RefusingPort dead;  // bound, never listening: refuses for the whole test
  const int deadPort = dead.port();
  // The reply is held for 3000 ms, ten times the 300 ms limit set in quick, so the client has to
  // give up by itself.
  server->service().setFault(SampleService::INFO, Fault{3000, false, 0});
  server->service().setFault("/dropped", Fault{0, true, 0});
  NetworkLimits quick;
  quick.totalTimeoutMs = 300;
  NetworkLimits small;
  small.maxBodyBytes = 100;
  const std::string big = randomBytes(20000);
  struct Case {
    const char* name;
    URLRequest req;
    int errorID;
    const char* sequence;  // a status that arrived before the failure is reported
  };
  auto make = [](std::string u, std::optional<NetworkLimits> l = std::nullopt) {
    URLRequest r(std::move(u));
    r.limits = l;
    return r;
  };
  // A chunked reply announces no length, so the 100-byte cap can only be applied by counting the
  // 20000 bytes as they come in.
  URLRequest chunked = make(url(std::string(SampleService::ECHO) + "?raw=1&chunked=1"), small);
  chunked.method = URLRequestMethod::POST;
  chunked.body = big;
  chunked.contentType = "application/octet-stream";
  const Case cases[] = {
      {"refused", make("http://127.0.0.1:" + std::to_string(deadPort) + "/x"), NetError::CONNECTION_REFUSED,
       "ioError"},
      {"timeout", make(url(SampleService::INFO), quick), NetError::TIMEOUT, "ioError"},
      {"dropped", make(url("/dropped")), NetError::CONNECTION_RESET, "httpStatus,ioError"},
      {"over the cap (length known)", make(url("/parlo/index.asp"), small), NetError::BODY_TOO_LARGE,
       "httpStatus,ioError"},
      {"over the cap (chunked)", chunked, NetError::BODY_TOO_LARGE, "httpStatus,ioError"},
      {"unknown host", make("http://no-such-host.invalid/"), NetError::HOST_NOT_FOUND, "ioError"},
      {"scheme not allowed", make("ftp://127.0.0.1/x"), NetError::BAD_URL, "ioError"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto started = std::chrono::steady_clock::now();
    Log log = run(c.req);
    EXPECT_EQ(log.sequence(), c.sequence) << log.errorText;
    EXPECT_EQ(log.errorID, c.errorID) << log.errorText;
    EXPECT_FALSE(log.errorText.empty());
    EXPECT_TRUE(last->data().empty());
    // Less than the 3000 ms delay above, so the timeout case fails if the client waited for the
    // server.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
  }
}

TEST_F(HttpRequestTest, AMalformedReplyIsReportedAsSuch) {
  // Two different lengths leave the end of the body undecided, so the reply is refused, whether
  // they come as two headers or as one list. The same length twice is accepted, with header names
  // compared regardless of case.
  struct Case {
    const char* name;
    std::string reply;
    const char* sequence;
    int errorID;
  } cases[] = {
      {"two lengths", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 5\r\n\r\nok", "httpStatus,ioError",
       NetError::MALFORMED_REPLY},
      {"a list of two lengths", "HTTP/1.1 200 OK\r\nContent-Length: 2, 5\r\n\r\nokabc", "httpStatus,ioError",
       NetError::MALFORMED_REPLY},
      {"not HTTP", "garbage\r\n\r\n", "ioError", NetError::MALFORMED_REPLY},
      {"the same length twice", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\ncontent-length: 2\r\n\r\nok",
       "httpStatus,complete", NetError::NONE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new server for each reply; at the end of the turn its destructor joins the thread.
    PlainTextServer plain(c.reply);
    Log log = run(URLRequest("http://127.0.0.1:" + std::to_string(plain.port()) + "/x"));
    EXPECT_EQ(log.sequence(), c.sequence) << log.errorText;
    EXPECT_EQ(log.errorID, c.errorID) << log.errorText;
    if (c.errorID) {
      EXPECT_NE(log.errorText.find("malformed reply"), std::string::npos) << log.errorText;
      EXPECT_TRUE(last->data().empty());
    } else {
      EXPECT_EQ(last->data(), "ok");
    }
  }
}

TEST_F(HttpRequestTest, AFailedSecureConnectionIsASecurityError) {
  PlainTextServer plain;
  const std::string base = "127.0.0.1:" + std::to_string(plain.port()) + "/x";
  // The same server is fine over plain HTTP, so the failure below is the TLS handshake's.
  Log clear = run(URLRequest("http://" + base));
  EXPECT_EQ(clear.sequence(), "httpStatus,complete");
  EXPECT_EQ(last->data(), "ok");

  // Same host, port and path; only the scheme differs. The server answers the client's TLS
  // greeting with plain HTTP bytes, so no handshake can succeed.
  Log secure = run(URLRequest("https://" + base));
  EXPECT_EQ(secure.sequence(), "securityError") << secure.errorText;
  EXPECT_EQ(secure.errorID, NetError::TLS);
  EXPECT_FALSE(secure.errorText.empty());
  EXPECT_TRUE(last->data().empty());
  EXPECT_EQ(last->response().error, NetErrorKind::Security);
}

TEST_F(HttpRequestTest, ClosedOrAbandonedRequestsReportNothing) {
  // The 300 ms delay keeps the transfers unfinished while they are given up below.
  server->service().setFault(SampleService::INFO, Fault{300, false, 0});
  int closedReports = 0, droppedReports = 0, ownerReports = 0;
  auto closed = HttpRequest::create();
  closed->addEventListener(Event::COMPLETE, [&](Event&) { ++closedReports; }).release();
  closed->addEventListener(ErrorEvent::IO_ERROR, [&](Event&) { ++closedReports; }).release();
  closed->onComplete = [&](const HttpResponse&) { ++closedReports; };
  closed->load(URLRequest(url(SampleService::INFO)));
  auto dropped = HttpRequest::create();
  dropped->addEventListener(Event::COMPLETE, [&](Event&) { ++droppedReports; }).release();
  dropped->load(URLRequest(url(SampleService::INFO)));
  // fetch() ties its callback to this object: once the last reference is gone, the callback is not
  // to be called.
  auto owner = std::make_shared<int>(1);
  NetworkService::get().fetch(URLRequest(url(SampleService::INFO)), owner, [&](const HttpResponse&) { ++ownerReports; });

  // A witness started last on the same path finishes after the others would have.
  auto witness = HttpRequest::create();
  Log log;
  log.attach(*witness);
  witness->load(URLRequest(url(SampleService::INFO)));
  // Three ways to give up: an explicit close(), letting go of the last handle, and ending the
  // owner.
  closed->close();
  dropped.reset();
  owner.reset();
  ASSERT_TRUE(runtime->waitFor([&] { return log.ended; }, 10000));
  // The condition is never true, so this just runs the loop for another 100 ms to catch a late
  // report.
  runtime->waitFor([] { return false; }, 100);
  EXPECT_EQ(log.sequence(), "httpStatus,complete");
  EXPECT_EQ(closedReports, 0);
  EXPECT_EQ(droppedReports, 0);
  EXPECT_EQ(ownerReports, 0);
  EXPECT_FALSE(closed->busy());
  EXPECT_EQ(NetworkService::get().activeCount(), 0u);
}

TEST_F(HttpRequestTest, AnUploadClosedFromItsProgressListenerReportsNothingMore) {
  server->service().setFault(SampleService::IMG_UPLOAD, Fault{300, false, 0});
  auto r = HttpRequest::create();
  Log log;
  log.attach(*r);
  int progressAfterClose = 0;
  bool closed = false;
  // The request is closed while it is still dispatching to this listener. The flag is set before
  // close(), so even a progress event sent from within close() would be counted.
  r->addEventListener(ProgressEvent::PROGRESS, [&](Event&) {
    if (closed) ++progressAfterClose;
    closed = true;
    r->close();
  }).release();
  // Goes into the same list, so the empty sequence() below also rules out the callback.
  r->onComplete = [&](const HttpResponse&) { log.events.push_back("onComplete"); };
  r->upload(URLRequest(url(SampleService::IMG_UPLOAD)), UploadSource::data(randomBytes(2 << 20), "big.png"));
  ASSERT_TRUE(runtime->waitFor([&] { return closed; }, 10000));
  // A witness on the same delayed path ends after the closed upload would have.
  auto witness = HttpRequest::create();
  Log w;
  w.attach(*witness);
  witness->upload(URLRequest(url(SampleService::IMG_UPLOAD)), UploadSource::data("x", "w.png"));
  ASSERT_TRUE(runtime->waitFor([&] { return w.ended; }, 10000));
  runtime->waitFor([] { return false; }, 100);
  EXPECT_EQ(w.sequence(), "httpStatus,complete,uploadCompleteData");
  EXPECT_EQ(log.sequence(), "");
  EXPECT_EQ(progressAfterClose, 0);
  EXPECT_FALSE(r->busy());
  EXPECT_EQ(NetworkService::get().activeCount(), 0u);
}

TEST_F(HttpRequestTest, TransfersRunInParallelAndReportOnTheLoopThread) {
  // One after another, four replies of 700 ms would need 2800 ms, so ending within 2000 ms shows
  // that they overlapped.
  server->service().setFault(SampleService::INFO, Fault{700, false, 0});
  const auto loopThread = std::this_thread::get_id();
  int done = 0;
  bool onLoop = true;
  auto started = std::chrono::steady_clock::now();
  std::vector<HttpRequestPtr> requests;
  for (int i = 0; i < 4; ++i) {
    auto r = HttpRequest::create();
    r->onComplete = [&](const HttpResponse& resp) {
      // Once false it stays false, so one callback on another thread is enough to fail the test.
      onLoop = onLoop && std::this_thread::get_id() == loopThread;
      if (resp.ok()) ++done;
    };
    r->load(URLRequest(url(SampleService::INFO)));
    // The handles are kept because a request whose last handle is dropped reports nothing.
    requests.push_back(r);
  }
  ASSERT_TRUE(runtime->waitFor([&] { return done == 4; }, 10000));
  EXPECT_TRUE(onLoop);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2000));
}

TEST_F(HttpRequestTest, FileUrlsReadLocalFiles) {
  const std::string path = parlo::test::sourcePath("sample/parlo/info.xml");
  Log log = run(URLRequest("file://" + path));
  EXPECT_EQ(log.sequence(), "complete");  // no HTTP status for a file
  std::ifstream in(path, std::ios::binary);
  std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(last->data(), expected);

  Log missing = run(URLRequest("file://" + path + ".none"));
  EXPECT_EQ(missing.sequence(), "ioError");
  EXPECT_EQ(missing.errorID, NetError::FILE_NOT_FOUND);
}

TEST_F(HttpRequestTest, CallbackFrontDeliversTheResponse) {
  HttpResponse seen;
  bool called = false;
  URLRequest req(url(SampleService::GET_VIEW_INFO));
  req.variables.add("idx", "1");
  NetworkService::get().fetch(req, [&](const HttpResponse& r) {
    seen = r;
    called = true;
  });
  ASSERT_TRUE(runtime->waitFor([&] { return called; }));
  ASSERT_TRUE(seen.ok()) << seen.errorText;
  EXPECT_EQ(seen.status, 200);
  auto reply = json::parse(seen.body);
  ASSERT_EQ(reply["list"].size(), 1u);
  EXPECT_EQ(reply["list"][0]["url"], url("/content/item1/book.xml"));
}

TEST_F(HttpRequestTest, HeadersWithLineBreaksAreDropped) {
  URLRequest req(url(SampleService::ECHO));
  req.requestHeaders.push_back({"X-Good", "yes"});
  // Written out as it is, this value would end its line and start a second header, X-Injected. The
  // whole entry is left out, not just cut at the break.
  req.requestHeaders.push_back({"X-Bad", "a\r\nX-Injected: 1"});
  Log log = run(req);
  auto headers = echoOf(last)["headers"];
  EXPECT_EQ(headers["X-Good"], "yes");
  EXPECT_FALSE(headers.contains("X-Bad"));
  EXPECT_FALSE(headers.contains("X-Injected"));
}

TEST(HttpRequestLifetime, RequestsAndViewsMayOutliveTheirRuntime) {
  parlo::test::SampleServer server;
  server.service().setFault(SampleService::INFO, Fault{400, false, 0});
  HttpRequestPtr request;
  {
    // The test does without the fixture so that the runtime can be ended here by its scope, while
    // the request is still busy with the 400 ms reply.
    Runtime runtime;
    request = HttpRequest::create();
    request->load(URLRequest(server.url(SampleService::INFO)));
    EXPECT_TRUE(request->busy());
  }
  request->close();  // the service has gone with its runtime: nothing to cancel, no crash
  // Without a runtime load() has nothing to run on and leaves the request idle.
  request->load(URLRequest(server.url(SampleService::INFO)));
  EXPECT_FALSE(request->busy());
}

}  // namespace

namespace {

// The body of a successful reply handed over in pieces as it arrives: all of it, in order,
// before the completion, within the body limit; other replies keep their body.
TEST_F(HttpRequestTest, BodyDataIsHandedOverAsItArrives) {
  const std::string big = randomBytes(300000);
  auto echo = [&](std::optional<NetworkLimits> limits = std::nullopt) {
    URLRequest r(url(std::string(SampleService::ECHO) + "?raw=1"));
    r.method = URLRequestMethod::POST;
    r.body = big;
    r.contentType = "application/octet-stream";
    r.limits = limits;
    return r;
  };
  // What one transfer delivered. The handlers hold a reference to it, so it has to live until done
  // has been called.
  struct Seen {
    std::string data;
    int pieces = 0;
    bool done = false;
    HttpResponse response;
  };
  auto start = [&](const URLRequest& req, Seen& seen) {
    TransferHandlers h;
    h.data = [&seen](const char* bytes, std::size_t size) {
      EXPECT_FALSE(seen.done) << "data after the completion";
      seen.data.append(bytes, size);
      ++seen.pieces;
    };
    h.done = [&seen](const HttpResponse& r) {
      seen.response = r;
      seen.done = true;
    };
    return NetworkService::get().start(req, std::nullopt, std::move(h));
  };

  // The first half arrives while the server holds back the rest.
  server->fault(SampleService::ECHO, "body=stalled");
  Seen stalled;
  start(echo(), stalled);
  // Half of 300000 is 150000 bytes; they have to reach the handler while the rest is still held,
  // which a client that buffers the whole body would never manage.
  ASSERT_TRUE(runtime->waitFor([&] { return stalled.data.size() >= big.size() / 2; }, 10000));
  EXPECT_FALSE(stalled.done);
  // How much has come is not fixed, so the data is compared with a start of the same length.
  EXPECT_EQ(stalled.data, big.substr(0, stalled.data.size()));
  server->service().releaseHeld();
  ASSERT_TRUE(runtime->waitFor([&] { return stalled.done; }, 10000));
  EXPECT_TRUE(stalled.response.ok()) << stalled.response.errorText;
  EXPECT_EQ(stalled.data, big);
  EXPECT_TRUE(stalled.response.body.empty()) << "the body went to the data handler";

  struct Case {
    const char* fault;
    std::optional<NetworkLimits> limits;
    int errorID;
    bool bodyKept;  // a failed status keeps its text in the response
  };
  NetworkLimits small;
  small.maxBodyBytes = 1000;
  for (const Case& c : {Case{"body=cut", std::nullopt, NetError::CONNECTION_RESET, false},
                        Case{"", small, NetError::BODY_TOO_LARGE, false},
                        Case{"status=503", std::nullopt, NetError::HTTP_STATUS, true}}) {
    SCOPED_TRACE(c.fault);
    // Faults from the turn before are removed first, so that each case meets only its own.
    server->service().clearFaults();
    if (*c.fault) server->fault(SampleService::ECHO, c.fault);
    Seen seen;
    start(echo(c.limits), seen);
    ASSERT_TRUE(runtime->waitFor([&] { return seen.done; }, 10000));
    EXPECT_FALSE(seen.response.ok());
    EXPECT_EQ(seen.response.errorID, c.errorID) << seen.response.errorText;
    EXPECT_EQ(seen.data, big.substr(0, seen.data.size())) << "what came is the start of the body";
    EXPECT_LT(seen.data.size(), big.size());
    // The text of a failed status is not the body that was asked for, so none of it goes to the
    // data handler and it stays in the response.
    if (c.bodyKept) {
      EXPECT_TRUE(seen.data.empty());
      EXPECT_NE(seen.response.body.find("503"), std::string::npos);
    }
  }
}

}  // namespace
