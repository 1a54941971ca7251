/*
 * Runs the sample service inside the test process on a loopback port and checks it from outside,
 * over real connections, and from inside, through its database. Ordinary requests go through an
 * httplib client; RawClient writes and reads plain bytes where a test needs half requests, slow
 * senders or faulty answers. The fixture starts a default service before each test, and a test
 * that needs other options calls start() again, which replaces both server and client. Tests with
 * time limits measure on a steady clock and leave slack around the expected value.
 */
#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sqlite3.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <linux/sockios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <fstream>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <sstream>
#include <thread>

#include "rt/net/UrlCodec.h"
#include "service/SampleService.h"
#include "tests/support/SampleServiceFixture.h"

using parlo::service::Fault;
using parlo::service::SampleService;
using parlo::service::ServiceOptions;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

// A client on a plain socket, for what an HTTP client hides or would never do (send slowly,
// read a faulty answer byte for byte).
class RawClient {
public:
  // from: the local address to connect from (another loopback address is another client).
  explicit RawClient(int port, const char* from = nullptr) {
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (from) {
      sockaddr_in local{};
      local.sin_family = AF_INET;
      inet_pton(AF_INET, from, &local.sin_addr);
      // The local port is left at 0, so the system picks a free one. When the address cannot be
      // bound, no connection is tried and connected stays false, which the callers assert on.
      if (::bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(std::uint16_t(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  // Closing the socket is also how a test ends a connection early: destroying the object is
  // enough.
  ~RawClient() { ::close(m_fd); }
  // MSG_NOSIGNAL turns a write to a connection closed by the server into a failed call; without it
  // SIGPIPE would end the whole test program. A partial write counts as a failure too.
  bool send(const std::string& s) { return ::send(m_fd, s.data(), s.size(), MSG_NOSIGNAL) == ssize_t(s.size()); }
  // Reads what arrives within ms; false once the server has closed the connection.
  bool receive(int ms) {
    pollfd p{m_fd, POLLIN, 0};
    while (::poll(&p, 1, ms) > 0) {
      char buf[16384];
      ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
      // Zero bytes mean an orderly close and a negative result an error such as a reset; both
      // count as closed. The assignment inside the expression sets the flag and makes the result
      // false.
      if (n <= 0) return !(closed = true);
      received.append(buf, std::size_t(n));
      // Only the first read waits. After it the loop takes what is already there and returns, so a
      // caller never waits the full time once bytes have come.
      ms = 0;
    }
    return true;
  }
  // Reads until the server closes, at most limit bytes or ms in all; true when it closed.
  bool receiveAll(std::size_t limit = 1 << 20, int ms = 5000) {
    // Each step waits at most 50 ms, so the deadline is looked at often. The limit is checked
    // between steps, and one step may read several buffers, so the text received can be somewhat
    // longer than the limit.
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (!closed && received.size() < limit && Clock::now() < end) receive(50);
    return closed;
  }
  // Without a blank line yet, find() gives npos and the whole text is returned, so a non-empty
  // head means that some bytes have arrived, not that the headers are complete.
  std::string head() const { return received.substr(0, received.find("\r\n\r\n")); }
  std::string body() const {
    std::size_t at = received.find("\r\n\r\n");
    return at == std::string::npos ? "" : received.substr(at + 4);
  }
  std::string header(const std::string& name) const {
    // The line break before the name makes the match start at a line's beginning, so asking for
    // "Length" does not find "Content-Length". The match is case-sensitive and needs one space
    // after the colon.
    std::string h = head(), key = "\r\n" + name + ": ";
    std::size_t at = h.find(key);
    if (at == std::string::npos) return {};
    at += key.size();
    // The last header has no line break after it, because head() cuts there. find() then gives
    // npos, the length becomes huge, and substr() stops at the end of the text.
    return h.substr(at, h.find("\r\n", at) - at);
  }
  int fd() const { return m_fd; }
  bool connected = false;
  bool closed = false;
  std::string received;

private:
  int m_fd = -1;
};

// Reads in binary mode, so the text can be compared byte for byte with an answer. A file that
// cannot be opened gives an empty string, which callers have to check.
std::string fileText(const std::string& relative) {
  std::ifstream in(parlo::test::sourcePath(relative), std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class SampleServiceHttp : public ::testing::Test {
protected:
  // May be called again within a test. The new server is built before the old one is destroyed,
  // and the client is made anew because the port can differ.
  void start(ServiceOptions o = {}) {
    server = std::make_unique<parlo::test::SampleServer>(o);
    client = std::make_unique<httplib::Client>("127.0.0.1", server->port());
    client->set_read_timeout(5, 0);
  }
  void SetUp() override { start(); }
  json getJson(const std::string& target) {
    auto res = client->Get(target.c_str());
    EXPECT_TRUE(res) << target;
    if (!res) return {};
    EXPECT_EQ(res->status, 200) << target;
    // Parses without exceptions: a body that is not JSON gives a discarded value, and the caller's
    // comparison fails instead of the test being torn down by a throw.
    return json::parse(res->body, nullptr, false);
  }
  SampleService& svc() { return server->service(); }
  // Declared before the client, so at the end of a test the client is destroyed first and the
  // server after it.
  std::unique_ptr<parlo::test::SampleServer> server;
  std::unique_ptr<httplib::Client> client;
};

TEST_F(SampleServiceHttp, ServesStaticFilesAndRefusesPathsOutsideTheFolder) {
  struct Case {
    const char* target;
    int status;
    const char* type;
  };
  // The last five targets have no page to serve: one file that is missing and four ways out of the
  // folder, with plain dots, dots after a folder, encoded dots and encoded slashes. The answer is
  // 404 for all of them, so a refusal looks the same as a missing file.
  const Case cases[] = {
      {"/parlo/index.html", 200, "text/html; charset=utf-8"},
      {"/parlo/index.asp", 200, "text/html; charset=utf-8"},  // a page path served from its .html
      {"/parlo/", 200, "text/html; charset=utf-8"},
      {"/parlo/data/items.json", 200, "application/json"},
      {"/parlo/none.html", 404, nullptr},
      {"/../CMakeLists.txt", 404, nullptr},
      {"/parlo/../../CMakeLists.txt", 404, nullptr},
      {"/%2e%2e/CMakeLists.txt", 404, nullptr},
      {"/parlo/..%2f..%2fCMakeLists.txt", 404, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    auto res = client->Get(c.target);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status);
    // A null type marks the refused targets, where only the status matters.
    if (c.type) {
      EXPECT_EQ(res->get_header_value("Content-Type"), c.type);
    }
  }
  // A link inside the folder that leads out of it is refused too.
  std::string root = parlo::test::tempDir("root");
  // The temporary stream is destroyed at the end of the statement, so the text is on disk before
  // the server is asked for it.
  std::ofstream(root + "/inside.txt") << "in";
  // The path of the link is within the folder and has no dots, so checking the text of the request
  // alone would let it through; the server has to look at where the link leads.
  std::filesystem::create_symlink(parlo::test::sourcePath("CMakeLists.txt"), root + "/out.txt");
  ServiceOptions o;
  o.root = root;
  start(o);
  EXPECT_EQ(client->Get("/inside.txt")->body, "in");
  EXPECT_EQ(client->Get("/out.txt")->status, 404);
}

TEST_F(SampleServiceHttp, ConfigurationDocumentNamesThisHostAndTheServedPaths) {
  auto res = client->Get(SampleService::INFO);
  ASSERT_TRUE(res);
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(res->body.c_str()));
  auto urls = doc.child("Msgs").child("URL");
  // The host cannot be a fixed text in the document, since the port is known only when the server
  // runs.
  EXPECT_EQ(std::string(urls.child_value("HOST")), svc().baseUrl());
  const std::pair<const char*, const char*> paths[] = {{"GET_VIEW_INFO", SampleService::GET_VIEW_INFO},
                                                       {"SET_CLIPPING", SampleService::SET_CLIPPING},
                                                       {"IMG_UPLOAD", SampleService::IMG_UPLOAD},
                                                       {"REC_DATA", SampleService::REC_DATA},
                                                       {"LMS", SampleService::LMS}};
  // The paths are compared with the constants the service itself uses, so a client that reads this
  // document reaches the same endpoints.
  for (auto [key, path] : paths) EXPECT_EQ(std::string(urls.child_value(key)), path) << key;
  // The two pages are fetched rather than compared: what counts is that the addresses given lead
  // somewhere.
  EXPECT_EQ(client->Get(urls.child_value("INDEX"))->status, 200);
  EXPECT_EQ(client->Get(urls.child_value("LOGIN"))->status, 200);
  auto en = doc.child("Msgs").find_child_by_attribute("Msg", "lang", "en");
  EXPECT_STREQ(en.child_value("tandem_nostudyinfo"), "Not found");
}

TEST_F(SampleServiceHttp, ItemListFollowsTheClippingsOnTheServer) {
  const std::string list = SampleService::GET_VIEW_INFO;
  json view = getJson(list + "?idx=1&stepidx=1&courseidx=1&pickidx=1");
  ASSERT_EQ(view["list"].size(), 1u);
  EXPECT_EQ(view["list"][0]["url"], svc().url("/content/item1/book.xml"));
  EXPECT_EQ(view["list"][0]["clipings"], "");
  EXPECT_FALSE(view["list"][0].contains("must"));
  EXPECT_TRUE(getJson(list + "?idx=99&stepidx=1&courseidx=1&pickidx=1")["list"].empty());
  // With type=m the item itself is listed; with type=p there is one entry for each clipped page,
  // so the list is empty until something has been clipped.
  EXPECT_EQ(getJson(list + "?idx=1&type=m")["list"].size(), 1u);
  EXPECT_TRUE(getJson(list + "?idx=1&type=p")["list"].empty());

  const std::string clip = SampleService::SET_CLIPPING;
  // Clipping is a toggle. The first call for page 3 answers "y", the call for page 5 adds a second
  // page, and the repeated call for page 3 answers "n" and leaves only "5".
  json on = getJson(clip + "?idx=1&stepidx=1&courseidx=1&pickidx=1&sessionid=&lang=en&page=3");
  EXPECT_EQ(on["returnCode"], "00");
  EXPECT_EQ(on["clip"], "y");
  getJson(clip + "?idx=1&page=5");
  json clipped = getJson(list + "?idx=1&type=p");
  ASSERT_EQ(clipped["list"].size(), 2u);
  EXPECT_EQ(clipped["list"][0]["startpage"], "3");
  EXPECT_EQ(clipped["list"][1]["startpage"], "5");
  // Each entry has its own startpage, but the clipings text names all clipped pages of the item,
  // joined by commas.
  EXPECT_EQ(clipped["list"][0]["clipings"], "3,5");
  EXPECT_EQ(getJson(clip + "?idx=1&page=3")["clip"], "n");
  EXPECT_EQ(getJson(list + "?idx=1&stepidx=1")["list"][0]["clipings"], "5");

  // A missing page, a missing idx, a page that is no number and page 0 are all refused through the
  // return code; the HTTP status stays 200, as getJson() checks.
  for (const char* bad : {"?idx=1", "?page=2", "?idx=1&page=x", "?idx=1&page=0"})
    EXPECT_EQ(getJson(clip + bad)["returnCode"], "01") << bad;
}

TEST_F(SampleServiceHttp, ClippingWithoutASessionAsksForALoginWhenRequired) {
  ServiceOptions o;
  o.requireSession = true;
  start(o);
  // An empty sessionid counts as no session and gives "02", apart from the "01" for bad
  // parameters. In this test "s1" is enough to pass.
  json r = getJson(std::string(SampleService::SET_CLIPPING) + "?idx=1&page=2&sessionid=");
  EXPECT_EQ(r["returnCode"], "02");
  EXPECT_EQ(r["returnMsg"], "Please log in.");
  EXPECT_EQ(getJson(std::string(SampleService::SET_CLIPPING) + "?idx=1&page=2&sessionid=s1")["returnCode"], "00");
}

TEST_F(SampleServiceHttp, EndpointsStoreWhatTheyReceive) {
  // The quote and semicolon would end a string and a statement if the value were pasted into SQL
  // text. It comes back unchanged only when the database gets it as a value.
  const std::string tricky = "'); DROP TABLE requests; --";
  json lms = getJson(std::string(SampleService::LMS) + "?idx=7&page=2&totalpage=4&learntime=30&lang=" +
                     rt::url::encodeComponent(tricky));
  EXPECT_EQ(lms["returnCode"], "00");
  EXPECT_EQ(getJson(SampleService::LMS)["returnCode"], "01");

  httplib::Params form{{"title", "t"}, {"text", "안녕"}, {"curcnt", "0"}, {"totalcnt", "0"}};
  auto rec = client->Post(SampleService::REC_DATA, form);
  ASSERT_TRUE(rec);
  EXPECT_EQ(json::parse(rec->body)["returnCode"], "00");
  // A multipart entry with an empty file name is a plain field, so this upload has no file in it.
  httplib::MultipartFormDataItems noFile{{"note", "x", "", ""}};
  auto photo = client->Post(SampleService::IMG_UPLOAD, noFile);
  EXPECT_EQ(json::parse(photo->body)["returnCode"], "01");

  auto stored = server->db().requests();
  // The two refused requests are stored as well. In order: LMS with fields, LMS without, the form
  // post, the upload; index 2 is therefore the form post.
  ASSERT_EQ(stored.size(), 4u);
  EXPECT_EQ(stored[0].path, SampleService::LMS);
  EXPECT_EQ(stored[0].field("lang"), tricky);
  EXPECT_EQ(stored[0].field("totalpage"), "4");
  EXPECT_EQ(stored[2].method, "POST");
  EXPECT_EQ(stored[2].form.size(), 4u);
  EXPECT_EQ(stored[2].field("text"), "안녕");
  // Body fields and query fields are kept apart, so a post without a query string has none.
  EXPECT_TRUE(stored[2].query.empty());
}

TEST_F(SampleServiceHttp, FaultsDelayDropOrAnswerWithAStatus) {
  // The three values are the delay in milliseconds, whether to drop the connection, and the status
  // to answer with; 0 leaves the delay or status alone.
  svc().setFault(SampleService::LMS, Fault{0, false, 503});
  auto res = client->Get(SampleService::LMS);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 503);
  EXPECT_TRUE(server->db().requests().empty());  // a faulted request never reaches the endpoint

  svc().setFault("/parlo/index.asp", Fault{0, true, 0});
  // A dropped connection gives no answer at all, so the result itself is false and has no status
  // to look at.
  EXPECT_FALSE(client->Get("/parlo/index.asp"));

  svc().setFault(SampleService::INFO, Fault{300, false, 0});
  auto t0 = std::chrono::steady_clock::now();
  res = client->Get(SampleService::INFO);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  // The limit is 10 ms under the delay of 300, which leaves room for rounding between the two
  // clocks' readings.
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(290));

  svc().clearFaults();
  // Without fields this endpoint still answers HTTP 200 and reports the problem in its return
  // code, so 200 here only shows that the fault is gone.
  EXPECT_EQ(client->Get(SampleService::LMS)->status, 200);
}

TEST_F(SampleServiceHttp, ControlEndpointSetsFaultsOnlyWhenEnabled) {
  // The option is off by default. The path then looks like any missing page, and the second
  // request shows that no fault was set on the side.
  EXPECT_EQ(client->Get("/test/control?path=/parlo/index.asp&fault=status%3D500")->status, 404);
  EXPECT_EQ(client->Get("/parlo/index.asp")->status, 200);
  ServiceOptions o;
  o.controlEndpoint = true;
  start(o);
  // "%3D" is an encoded "=", so the value of the fault parameter is "status=500".
  EXPECT_EQ(client->Get("/test/control?path=/parlo/index.asp&fault=status%3D500")->status, 200);
  EXPECT_EQ(client->Get("/parlo/index.asp")->status, 500);
  EXPECT_EQ(client->Get("/test/control?path=/parlo/index.asp&fault=bogus")->status, 400);
  // A new fault for a path takes the place of the one before: the 500 set above gives way to a
  // redirect.
  EXPECT_EQ(client->Get("/test/control?path=/parlo/index.asp&fault=redirect%3Dloop")->status, 200);
  EXPECT_EQ(client->Get("/parlo/index.asp")->status, 302);
  EXPECT_EQ(client->Get("/test/control?path=/parlo/index.asp&fault=body%3Dgarbage")->status, 200);
  auto garbled = client->Get("/parlo/index.asp");
  ASSERT_TRUE(garbled);
  EXPECT_EQ(garbled->status, 200);
  EXPECT_EQ(garbled->body.find("<html"), std::string::npos);
  // A reset is sent without a path, while clear=1 further down goes with the path it applies to.
  EXPECT_EQ(client->Get("/test/control?reset=1")->status, 200);
  EXPECT_EQ(client->Get("/parlo/index.asp")->status, 200);
  // Faults as a person types them, "=" and "," unencoded.
  EXPECT_EQ(client->Get("/test/control?path=/parlo/index.asp&fault=status=503")->status, 200);
  EXPECT_EQ(client->Get("/parlo/index.asp")->status, 503);
  EXPECT_EQ(client->Get("/test/control?path=/parlo/index.asp&fault=delay=1,body=garbage")->status, 200);
  auto typed = client->Get("/parlo/index.asp");
  ASSERT_TRUE(typed);
  EXPECT_EQ(typed->body.find("<html"), std::string::npos);
  EXPECT_EQ(client->Get("/test/control?path=/parlo/index.asp&clear=1")->status, 200);
  EXPECT_EQ(client->Get("/parlo/index.asp")->status, 200);
}

TEST(SampleServiceFaults, ParsesFaultTexts) {
  using parlo::service::FaultBody;
  // The defaults for body and redirect let the rows that use neither stop after the drop flag.
  struct Case {
    const char* text;
    bool ok;
    int delay, status;
    bool drop;
    FaultBody body = FaultBody::Normal;
    const char* redirect = "";
  };
  // Beyond single settings, the rows fix which ones go together. A redirect may have a 3xx status
  // such as 301 but not 500, and it excludes a body; drop excludes both body and redirect, since
  // nothing is sent. A status of 99 is out of range, "5x" is not a whole number, and the empty
  // text is no fault.
  const Case cases[] = {
      {"status=500", true, 0, 500, false}, {"delay=200,drop", true, 200, 0, true},
      {"delay=5,status=404", true, 5, 404, false}, {"", false, 0, 0, false},
      {"status=99", false, 0, 0, false},  {"status=5x", false, 0, 0, false},
      {"delay=-1", false, 0, 0, false},   {"drop=1", false, 0, 0, false},
      {"body=truncated", true, 0, 0, false, FaultBody::Truncated},
      {"status=500,body=garbage", true, 0, 500, false, FaultBody::Garbage},
      {"body=endless,delay=10", true, 10, 0, false, FaultBody::Endless},
      {"body=huge-length", true, 0, 0, false, FaultBody::HugeLength},
      {"body=cut", true, 0, 0, false, FaultBody::Cut},
      {"body=stalled", true, 0, 0, false, FaultBody::Stalled},
      {"redirect=loop", true, 0, 0, false, FaultBody::Normal, "loop"},
      {"redirect=https,status=301", true, 0, 301, false, FaultBody::Normal, "https"},
      {"redirect=file", true, 0, 0, false, FaultBody::Normal, "file"},
      {"body=", false, 0, 0, false},      {"body=short", false, 0, 0, false},
      {"redirect=", false, 0, 0, false},  {"redirect=http", false, 0, 0, false},
      {"redirect=1ftp", false, 0, 0, false}, {"redirect=a/b", false, 0, 0, false},
      {"redirect=loop,status=500", false, 0, 0, false}, {"drop,body=garbage", false, 0, 0, false},
      {"redirect=loop,body=endless", false, 0, 0, false}, {"drop,redirect=ftp", false, 0, 0, false},
  };
  for (const Case& c : cases) {
    Fault f;
    EXPECT_EQ(SampleService::parseFault(c.text, f), c.ok) << c.text;
    // After a refused text the contents of the fault are not looked at, so nothing is promised
    // about them.
    if (!c.ok) continue;
    EXPECT_EQ(f.delayMs, c.delay) << c.text;
    EXPECT_EQ(f.status, c.status) << c.text;
    EXPECT_EQ(f.drop, c.drop) << c.text;
    EXPECT_EQ(f.body, c.body) << c.text;
    EXPECT_EQ(f.redirect, c.redirect) << c.text;
    EXPECT_FALSE(f.hold) << c.text;
  }
  Fault held;
  ASSERT_TRUE(SampleService::parseFault("hold,status=503", held));
  EXPECT_TRUE(held.hold);
  EXPECT_EQ(held.status, 503);
  // Like drop, hold is a bare word and takes no value.
  EXPECT_FALSE(SampleService::parseFault("hold=1", held));
}

// A held answer comes when the test releases it (with the rest of its fault), and a service
// that stops drops it instead of hanging.
TEST_F(SampleServiceHttp, HeldAnswersComeOnRelease) {
  Fault held;
  held.hold = true;
  held.status = 503;
  svc().setFault(SampleService::LMS, held);
  // The request blocks until the release, so it runs on its own thread. The client must not be
  // used here again until get() has returned.
  auto answer = std::async(std::launch::async, [&] { return client->Get(SampleService::LMS); });
  // A timeout is the expected result: it shows that the answer is being held, and it also gives
  // the request time to reach the server before the release.
  EXPECT_EQ(answer.wait_for(std::chrono::milliseconds(150)), std::future_status::timeout);
  svc().releaseHeld();
  auto res = answer.get();
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 503);
  // The release ends the holding but keeps the rest of the fault, so the same path now answers 503
  // at once.
  EXPECT_EQ(client->Get(SampleService::LMS)->status, 503);  // no longer held

  svc().setFault(SampleService::INFO, held);
  httplib::Client other("127.0.0.1", server->port());
  other.set_read_timeout(5, 0);
  auto dropped = std::async(std::launch::async, [&] { return other.Get(SampleService::INFO); });
  EXPECT_EQ(dropped.wait_for(std::chrono::milliseconds(150)), std::future_status::timeout);
  const auto t0 = Clock::now();
  svc().stop();
  auto gone = dropped.get();
  // Either outcome is accepted, a connection that just ends or an answer with nothing in it.
  EXPECT_TRUE(!gone || gone->body.empty());
  // The bound is below the client's read timeout of 5 s, so a pass means the stop ended the
  // request and not the client's own patience.
  EXPECT_LT(Clock::now() - t0, std::chrono::seconds(3));
}

TEST_F(SampleServiceHttp, FaultyBodiesAndRedirectsAreSentAsSet) {
  const std::string page = "/parlo/index.html", text = fileText("sample/parlo/index.html");
  ASSERT_FALSE(text.empty());
  // Sets the fault, sends one request and collects the answer. "Connection: close" makes the end
  // of the connection mark the end of the answer; the limit is for answers that do not end by
  // themselves.
  auto exchange = [&](const std::string& fault, const std::string& target, std::size_t limit = 1 << 20) {
    server->fault(page, fault);
    auto raw = std::make_unique<RawClient>(server->port());
    EXPECT_TRUE(raw->send("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"));
    raw->receiveAll(limit);
    return raw;
  };
  {
    SCOPED_TRACE("truncated: the whole body, less than promised, then the end");
    auto r = exchange("body=truncated", page);
    EXPECT_TRUE(r->closed);
    EXPECT_EQ(r->body(), text);
    EXPECT_GT(std::stoull(r->header("Content-Length")), text.size());
    EXPECT_EQ(r->header("Content-Type"), "text/html; charset=utf-8");
  }
  {
    SCOPED_TRACE("huge length: 2^62 promised, the body sent, then the end");
    auto r = exchange("body=huge-length", page);
    EXPECT_TRUE(r->closed);
    EXPECT_EQ(r->header("Content-Length"), "4611686018427387904");
    EXPECT_EQ(r->body(), text);
  }
  {
    SCOPED_TRACE("garbage: as long as promised, in the page's type, not the page");
    auto r = exchange("body=garbage", page, text.size() + 4096);
    EXPECT_EQ(r->received.rfind("HTTP/1.1 200", 0), 0u) << r->head();
    EXPECT_EQ(r->header("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(std::stoull(r->header("Content-Length")), r->body().size());
    EXPECT_NE(r->body(), text);
    // A zero byte cannot occur in the HTML page, so the body is not just another text.
    EXPECT_NE(r->body().find('\0'), std::string::npos);
  }
  {
    SCOPED_TRACE("endless: the body, then more for as long as the client reads");
    // 4 << 20 is 4 MiB. Reading stops there while the server would go on, so closed is still
    // false.
    auto r = exchange("body=endless", page, 4 << 20);
    EXPECT_FALSE(r->closed);
    EXPECT_EQ(r->header("Transfer-Encoding"), "chunked");
    EXPECT_GE(r->received.size(), std::size_t(4 << 20));
    // The received text still has the chunk sizes in it, so only the first 40 characters of the
    // page are searched for, not the whole page.
    EXPECT_NE(r->body().find(text.substr(0, 40)), std::string::npos);
  }
  {
    SCOPED_TRACE("a status with a faulty body");
    auto r = exchange("status=503,body=truncated", page);
    EXPECT_EQ(r->received.rfind("HTTP/1.1 503", 0), 0u) << r->head();
    // A status given with the fault brings its own short text, and the truncation then applies to
    // that text.
    EXPECT_EQ(r->body(), "status 503");
    EXPECT_TRUE(r->closed);
  }
  const std::string host = "127.0.0.1:" + std::to_string(server->port());
  struct Redirect {
    const char* fault;
    const char* status;
    std::string location;
  };
  const Redirect redirects[] = {
      {"redirect=loop", "302", "http://" + host + page + "?a=1"},
      {"redirect=https", "302", "https://" + host + page + "?a=1"},
      {"redirect=ftp,status=301", "301", "ftp://" + host + page + "?a=1"},
      {"redirect=file", "302", "file://" + page + "?a=1"},
  };
  for (const Redirect& r : redirects) {
    SCOPED_TRACE(r.fault);
    server->fault(page, r.fault);
    RawClient raw(server->port());
    raw.send("GET " + page + "?a=1 HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    raw.receiveAll();
    EXPECT_EQ(raw.received.rfind(std::string("HTTP/1.1 ") + r.status, 0), 0u) << raw.head();
    EXPECT_EQ(raw.header("Location"), r.location);
  }
  // A client that follows redirects gives up on the loop.
  server->fault(page, "redirect=loop");
  client->set_follow_location(true);
  auto looped = client->Get(page.c_str());
  EXPECT_FALSE(looped);
  EXPECT_EQ(looped.error(), httplib::Error::ExceedRedirectCount);
  // The faults stop with the service, an endless body too.
  server->fault(page, "body=endless");
  RawClient endless(server->port());
  // No "Connection: close" here: the connection would stay open even for a normal page, and the
  // client stops reading after a moment while the server still has more to send.
  endless.send("GET " + page + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  endless.receive(200);
  EXPECT_FALSE(endless.closed);
  auto t0 = Clock::now();
  // Destroying the server has to end the endless answer; if it waited for that to finish, the test
  // would never come back.
  server.reset();
  EXPECT_LT(Clock::now() - t0, std::chrono::seconds(3));
}

TEST(SampleServiceDatabase, KeepsRequestsAcrossARestartAndPrintsThem) {
  std::string db = parlo::test::tempDir("db") + "/service.db";
  // The length is given because the first byte is zero, which would otherwise end the text at
  // once. The six bytes are 00, 01, FF and the letters p, c, m.
  const std::string bytes("\x00\x01\xFFpcm", 6);
  {
    ServiceOptions o;
    o.dbPath = db;
    parlo::test::SampleServer server(o);
    httplib::Client client("127.0.0.1", server.port());
    // Each item has a name, content, file name and type. The first has no file name and is stored
    // as a form field, the second as a file.
    httplib::MultipartFormDataItems items{{"recg_score", "72", "", ""}, {"pcmFile", bytes, "u1.pcm", "application/octet-stream"}};
    auto res = client.Post((std::string(SampleService::REC_DATA) + "?idx=3").c_str(), items);
    ASSERT_TRUE(res);
    EXPECT_EQ(json::parse(res->body)["returnCode"], "00");
  }
  // The server above has gone out of scope, so what is read here comes from the file on disk and
  // not from memory.
  parlo::service::ServiceDatabase reopened(db);
  auto stored = reopened.requests(SampleService::REC_DATA);
  ASSERT_EQ(stored.size(), 1u);
  ASSERT_NE(stored[0].file("pcmFile"), nullptr);
  EXPECT_EQ(stored[0].file("pcmFile")->data, bytes);
  // The three parts of a request are printed separately: idx came in the query, the score in the
  // form, and the file is given by name, type and size.
  std::ostringstream out;
  reopened.dump(out);
  EXPECT_NE(out.str().find("POST /parlo/api/study_record_prc.asp"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("query idx = 3"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("form  recg_score = 72"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("file  pcmFile: u1.pcm (application/octet-stream, 6 bytes)"), std::string::npos)
      << out.str();
}

}  // namespace

namespace {

TEST_F(SampleServiceHttp, SlowClientsDoNotKeepOthersWaiting) {
  ServiceOptions o;
  o.requestTimeoutMs = 60000;  // the slow ones stay for the whole test
  start(o);
  // Far more connections than there are workers, each in the middle of a request: headers
  // without their end, or a body without its end.
  std::vector<std::unique_ptr<RawClient>> slow;
  for (int i = 0; i < 48; ++i) {
    slow.push_back(std::make_unique<RawClient>(server->port()));
    ASSERT_TRUE(slow.back()->connected);
    // Odd connections send headers without the blank line that ends them. Even ones finish their
    // headers and promise 100 bytes of body, but send only the four of "idx=".
    slow.back()->send(i % 2 ? "GET /parlo/index.html HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: 1\r\n"
                            : "POST /parlo/api/lmssave.asp HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                              "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 100\r\n\r\nidx=");
  }
  for (int i = 0; i < 4; ++i) {
    auto res = client->Get("/parlo/index.html");
    ASSERT_TRUE(res) << "request " << i << ": " << res.error();
    EXPECT_EQ(res->status, 200);
    auto rec = client->Post(SampleService::LMS, "idx=2", "application/x-www-form-urlencoded");
    ASSERT_TRUE(rec);
    EXPECT_EQ(json::parse(rec->body)["returnCode"], "00");
  }
  for (auto& s : slow) {
    // A wait of 0 just looks whether the server has closed the connection, without giving it more
    // time.
    s->receive(0);
    EXPECT_FALSE(s->closed);
  }
  // Four posts were answered, while the 24 begun on the slow connections must not appear, not even
  // in part.
  EXPECT_EQ(server->db().requests(SampleService::LMS).size(), 4u);  // none of the incomplete ones
}

TEST_F(SampleServiceHttp, ARequestThatArrivesTooSlowlyIsCutAtItsTime) {
  ServiceOptions o;
  o.requestTimeoutMs = 400;
  start(o);
  struct Case {
    const char* name;
    const char* start;
    const char* trickle;  // sent every 100 ms: each read alone is quick
    bool answered408;     // still waiting for its request (a chunked body is read by a worker)
  };
  // The body of given length cannot complete by trickling: in 8 s about 80 pieces of 4 bytes
  // arrive, some 320 of the 100000. In the chunked case each piece is a valid chunk of one byte,
  // so the request stays well formed but has no end.
  const Case cases[] = {
      {"headers", "GET /parlo/index.html HTTP/1.1\r\nHost: 127.0.0.1\r\n", "X-Slow: 1\r\n", true},
      {"body of a given length",
       "POST /parlo/api/lmssave.asp HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
       "Content-Length: 100000\r\n\r\nidx=1",
       "&a=1", true},
      {"chunked body", "POST /test/echo?raw=1 HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n",
       "1\r\na\r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawClient raw(server->port());
    auto t0 = Clock::now();
    // The receive below sets the pace and watches for the close. As something arrives every 100
    // ms, a limit on each single read would never be reached; only one counted from the start of
    // the request can cut it.
    raw.send(c.start);
    while (raw.receive(100) && Clock::now() - t0 < std::chrono::seconds(8)) raw.send(c.trickle);
    auto took = Clock::now() - t0;
    EXPECT_TRUE(raw.closed);
    // Checks that the cut did not come early, with 50 ms of slack under the 400. The upper bound
    // is wide, and lies below the 8 s at which the loop gives up.
    EXPECT_GE(took, std::chrono::milliseconds(350));
    EXPECT_LT(took, std::chrono::seconds(6));
    if (c.answered408) {
      EXPECT_EQ(raw.received.rfind("HTTP/1.1 408", 0), 0u) << raw.received;
    }
  }
  EXPECT_TRUE(server->db().requests(SampleService::LMS).empty());
  // A request that arrives whole in time is answered on the same kind of connection.
  RawClient quick(server->port());
  quick.send("GET /parlo/index.html HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  EXPECT_TRUE(quick.receiveAll());
  EXPECT_EQ(quick.received.rfind("HTTP/1.1 200", 0), 0u);
}

TEST_F(SampleServiceHttp, KeepAliveAndPipelinedRequestsAreAnswered) {
  RawClient raw(server->port());
  const std::string one = "GET /parlo/index.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  raw.send(one + one);  // two at once
  // This returns as soon as something has arrived, perhaps only the first answer. The third
  // request may therefore be sent before the second answer is read, and the answers still have to
  // come one after another.
  raw.receive(2000);
  raw.send("GET " + std::string(SampleService::LMS) + "?idx=5 HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  EXPECT_TRUE(raw.receiveAll());
  std::size_t answers = 0;
  // Counts status lines in everything received: two for the page and one for the LMS request. Each
  // search starts one character after the last match, so none is counted twice.
  for (std::size_t at = raw.received.find("HTTP/1.1 200"); at != std::string::npos;
       at = raw.received.find("HTTP/1.1 200", at + 1))
    ++answers;
  EXPECT_EQ(answers, 3u);
  EXPECT_EQ(server->db().requests(SampleService::LMS).size(), 1u);
}

TEST_F(SampleServiceHttp, ASecondServiceCannotTakeAPortInUse) {
  ServiceOptions o;
  o.port = server->port();
  SampleService second(o);
  // Two sockets that both allow port sharing could listen on one port, and the system would then
  // spread new connections over them. The start has to fail instead.
  EXPECT_FALSE(second.start());
  EXPECT_NE(second.error().find("cannot bind"), std::string::npos) << second.error();
  // Every request still reaches the first one.
  for (int i = 0; i < 8; ++i) {
    httplib::Client fresh("127.0.0.1", server->port());  // a new connection each time
    auto res = fresh.Get((std::string(SampleService::LMS) + "?idx=" + std::to_string(i)).c_str());
    ASSERT_TRUE(res);
  }
  // Had the second service taken any of the connections, some of these eight would be missing from
  // the first one's database.
  EXPECT_EQ(server->db().requests(SampleService::LMS).size(), 8u);
}

TEST_F(SampleServiceHttp, FormFieldsOfAnySizeAreReadAsSent) {
  const std::string big(300 * 1024, 'x');
  struct Case {
    const char* name;
    std::string body;
    std::vector<std::pair<std::string, std::string>> fields;
  };
  // The encoded row fixes the order of the steps: first split at "&" and the first "=", then
  // decode. In "a+b%2Bc%26d%3De" the "+" becomes a space and the escapes become "+", "&" and "=",
  // giving "a b+c&d=e"; decoding first would split it in the wrong places.
  const Case cases[] = {
      {"over 8 KB", "idx=1&text=" + big, {{"idx", "1"}, {"text", big}}},
      {"encoded", "idx=1&t=a+b%2Bc%26d%3De&k%20y=%EC%95%88", {{"idx", "1"}, {"t", "a b+c&d=e"}, {"k y", "안"}}},
      {"order kept, '=' in a value, a field without a value",
       "z=1&a=b=c&flag&idx=3", {{"z", "1"}, {"a", "b=c"}, {"flag", ""}, {"idx", "3"}}},
      {"repeated fields", "idx=1&p=1&p=1&p=2", {{"idx", "1"}, {"p", "1"}, {"p", "1"}, {"p", "2"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one database, so each one compares with the count before it.
    auto before = server->db().requests(SampleService::LMS).size();
    auto res = client->Post(SampleService::LMS, c.body, "application/x-www-form-urlencoded");
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200);
    EXPECT_EQ(json::parse(res->body)["returnCode"], "00");
    auto stored = server->db().requests(SampleService::LMS);
    ASSERT_EQ(stored.size(), before + 1);
    // Compares names, values, order and repeats in one go, so a store that merged the two equal
    // "p=1" fields would fail.
    EXPECT_EQ(stored.back().form, c.fields);
  }
  // A multipart post with a large field and file.
  httplib::MultipartFormDataItems items{{"recg_score", big, "", ""}, {"pcmFile", big + "pcm", "u.pcm", "audio/pcm"}};
  auto res = client->Post(SampleService::REC_DATA, items);
  ASSERT_TRUE(res);
  EXPECT_EQ(json::parse(res->body)["returnCode"], "00");
  auto stored = server->db().requests(SampleService::REC_DATA);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].field("recg_score"), big);
  ASSERT_NE(stored[0].file("pcmFile"), nullptr);
  EXPECT_EQ(stored[0].file("pcmFile")->data, big + "pcm");
}

// A write that fails answers 500 and leaves nothing half stored; the service then goes on.
TEST(SampleServiceDatabase, AFailedWriteIsAServerErrorAndStoresNothing) {
  std::string db = parlo::test::tempDir("db") + "/service.db";
  ServiceOptions o;
  o.dbPath = db;
  parlo::test::SampleServer server(o);
  httplib::Client client("127.0.0.1", server.port());
  sqlite3* other = nullptr;
  // A second connection to the same file. It changes the tables under the running service, so the
  // writes fail inside the database and not in some replacement for it.
  ASSERT_EQ(sqlite3_open(db.c_str(), &other), SQLITE_OK);
  auto sql = [&](const std::string& text) {
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(other, text.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
    // The message was allocated by SQLite and must be given back to it; a null pointer is allowed,
    // so success needs no special case.
    sqlite3_free(err);
  };
  // Each case names the table whose insert fails and a request that writes to it, so the failure
  // comes at a different step of storing each time.
  struct Case {
    const char* table;  // the insert into it fails
    std::function<httplib::Result()> send;
    const char* path;
  };
  const Case cases[] = {
      {"requests", [&] { return client.Get((std::string(SampleService::LMS) + "?idx=1").c_str()); }, SampleService::LMS},
      {"fields", [&] { return client.Post(SampleService::LMS, "idx=1&page=2", "application/x-www-form-urlencoded"); },
       SampleService::LMS},
      {"files",
       [&] {
         httplib::MultipartFormDataItems items{{"Filedata", "jpeg", "p.jpg", "image/jpeg"}};
         return client.Post(SampleService::IMG_UPLOAD, items);
       },
       SampleService::IMG_UPLOAD},
      {"clippings", [&] { return client.Get((std::string(SampleService::SET_CLIPPING) + "?idx=1&page=2").c_str()); },
       SampleService::SET_CLIPPING},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    // The abort undoes only the failing statement. When the insert into fields or files fails, a
    // row already written to requests would stay unless the service rolls back the whole
    // transaction, which the check for an empty list finds out.
    sql(std::string("CREATE TRIGGER fail BEFORE INSERT ON ") + c.table + " BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    auto res = c.send();
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 500);
    EXPECT_EQ(res->body.find("\"00\""), std::string::npos);
    // The clipping case is left out, because the request itself may already have been stored when
    // the clipping fails.
    if (std::string(c.table) != "clippings") {
      EXPECT_TRUE(server.db().requests(c.path).empty());
    }
    EXPECT_TRUE(server.db().clippings("1").empty());
    // With the trigger gone the same request is sent again: it succeeds only if the failure left
    // no transaction open on the service's connection.
    sql("DROP TRIGGER fail");
    res = c.send();
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(json::parse(res->body)["returnCode"], "00");
    EXPECT_FALSE(server.db().requests(c.path).empty());
    // Empties the tables, so the next case can again expect to find nothing after its failure.
    sql("DELETE FROM fields; DELETE FROM files; DELETE FROM requests; DELETE FROM clippings");
  }
  sqlite3_close(other);
}

}  // namespace

namespace {
// EVP_Digest() sets n to the digest's length, 16 bytes for MD5, so the result has 32 lower-case
// hex digits. The two-digit format keeps leading zeros: the byte 5 gives "05".
std::string md5Of(const std::string& text) {
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(text.data(), text.size(), d, &n, EVP_md5(), nullptr);
  std::string out;
  for (unsigned int i = 0; i < n; ++i) {
    char b[3];
    std::snprintf(b, sizeof b, "%02x", d[i]);
    out += b;
  }
  return out;
}
}  // namespace

TEST_F(SampleServiceHttp, StreamingUrlsAnswerOnlyFreshRightlySignedRequests) {
  ServiceOptions o;
  o.clockSkewMinutes = -3;
  o.mediaSignTail = "otherTail";
  server.reset();
  start(o);
  // The element is only a handle into the document, so the document is returned with it and has to
  // stay alive as long as the element is used.
  auto root = [&](const std::string& query) {
    auto res = client->Get((std::string(SampleService::MEDIA_URL) + "?" + query).c_str());
    EXPECT_TRUE(res && res->status == 200) << query;
    auto doc = std::make_shared<pugi::xml_document>();
    EXPECT_TRUE(res && doc->load_string(res->body.c_str())) << query;
    return std::make_pair(doc, doc->document_element());
  };
  const auto [timeDoc, time] = root("isTime=y&url=%2Fv.mp4&uid=u1&unic=1");
  const long long minute = time.attribute("serverTime").as_llong();
  const long long now =
      std::chrono::duration_cast<std::chrono::minutes>(std::chrono::system_clock::now().time_since_epoch()).count();
  // The server's clock is set 3 minutes back, so its minute is the current one less 3. The
  // tolerance of 1 covers a minute that turns between the two readings.
  EXPECT_NEAR(minute, now - 3, 1);
  // The default of -1 keeps a missing attribute from passing as 0, which means success.
  EXPECT_EQ(time.attribute("errID").as_int(-1), 0);
  // The signed text is a fixed start, the minute, the tail set in the options and the user, joined
  // without separators.
  auto sign = [&](long long key, const std::string& uid) { return md5Of("parloMed" + std::to_string(key) + "otherTail" + uid); };
  // The key must be a recent minute by the server's clock and the signature must fit key and user.
  // A key five minutes old gives 2, as does one that is no number; the signature of u1 sent for u2
  // gives 1; a missing url gives 3.
  struct { std::string query; int err; const char* address; } cases[] = {
      {"url=%2Fv.mp4&uid=u1&key=" + std::to_string(minute) + "&enc=" + sign(minute, "u1"), 0,
       "rtmp://127.0.0.1/vod/v.mp4"},
      {"url=%2Fv.mp4&uid=u1&key=" + std::to_string(minute - 5) + "&enc=" + sign(minute - 5, "u1"), 2, nullptr},
      {"url=%2Fv.mp4&uid=u2&key=" + std::to_string(minute) + "&enc=" + sign(minute, "u1"), 1, nullptr},
      {"uid=u1&key=" + std::to_string(minute) + "&enc=" + sign(minute, "u1"), 3, nullptr},
      {"url=%2Fv.mp4&uid=u1&key=12ab&enc=" + sign(minute, "u1"), 2, nullptr},
  };
  for (const auto& c : cases) {
    const auto [doc, r] = root(c.query);
    EXPECT_EQ(r.attribute("errID").as_int(-1), c.err) << c.query;
    if (c.address) EXPECT_STREQ(r.attribute("rtmpURL").value(), c.address);
    else EXPECT_FALSE(r.attribute("rtmpURL")) << c.query;
  }
  // The request for the time and the five cases; the refused ones are stored too.
  EXPECT_EQ(server->db().requests(SampleService::MEDIA_URL).size(), 6u);
}

namespace {

// A POST of a body of the given size, whole, with its length.
std::string postWithLength(const std::string& path, std::size_t size, char fill = 'x') {
  // The whole request is built in memory, so one send() can hand it over and the server finds the
  // body complete as soon as it can take it.
  return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/octet-stream\r\n"
         "Content-Length: " + std::to_string(size) + "\r\n\r\n" + std::string(size, fill);
}

double secondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

}  // namespace

TEST_F(SampleServiceHttp, ALargeBodyIsReadInTimeProportionalToItsSize) {
  // 48 MB that arrive long before the worker reads them: read in place, not shifted per read.
  RawClient raw(server->port());
  ASSERT_TRUE(raw.send(postWithLength("/parlo/none.bin", 48u << 20)));
  // The clock starts when send() has returned, with all 48 MB taken over by the system, so the
  // time measured is what the server needs from there to its answer.
  auto t0 = Clock::now();
  while (raw.head().empty() && !raw.closed && secondsSince(t0) < 60) raw.receive(200);
  EXPECT_EQ(raw.received.rfind("HTTP/1.1 404", 0), 0u) << raw.head();
  EXPECT_LT(secondsSince(t0), 10.0);  // far less on any machine; a shift per read takes minutes
}

TEST_F(SampleServiceHttp, StoppingEndsTheUploadsBeingRead) {
  // More uploads than workers, each whole in the server's hands before a worker reads it.
  std::vector<std::unique_ptr<RawClient>> uploads;
  std::vector<std::thread> senders;
  for (int i = 0; i < 10; ++i) {
    uploads.push_back(std::make_unique<RawClient>(server->port()));
    ASSERT_TRUE(uploads.back()->connected);
  }
  // A send of 16 MB blocks until the system has taken it all, so each has its own thread. The
  // threads hold references to the vector's elements, so the vector must not grow before they are
  // joined.
  for (auto& u : uploads)
    senders.emplace_back([&u] { u->send(postWithLength(SampleService::REC_DATA, 16u << 20)); });
  for (auto& t : senders) t.join();
  // Every byte has left the clients (the server holds them): then a small request comes last.
  auto t0 = Clock::now();
  auto unsent = [&] {
    int total = 0;
    for (auto& u : uploads) {
      int n = 0;
      // SIOCOUTQ gives the bytes in the send queue that the other side has not acknowledged. A sum
      // of 0 over all uploads means that the server's side has everything.
      ioctl(u->fd(), SIOCOUTQ, &n);
      total += n;
    }
    return total;
  };
  while (unsent() > 0 && secondsSince(t0) < 30) {
    // A poll on no descriptors is simply a sleep, here of 20 ms.
    pollfd none{};
    ::poll(&none, 0, 20);
  }
  RawClient probe(server->port());
  probe.send("GET /parlo/index.html HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  auto t1 = Clock::now();
  // The 60 s limit is far above the 5 s allowed, so a slow answer is reported with the time it
  // took rather than cut off.
  probe.receiveAll(1 << 20, 60000);
  const double waited = secondsSince(t1);
  EXPECT_EQ(probe.received.rfind("HTTP/1.1 200", 0), 0u);
  EXPECT_LT(waited, 5.0) << "a small request waited " << waited << " s behind the uploads";
  t0 = Clock::now();
  svc().stop();
  const double took = secondsSince(t0);
  // The stop may not work through the uploads that remain; it has to give them up.
  EXPECT_LT(took, 2.0) << "stopping took " << took << " s";
}

TEST_F(SampleServiceHttp, AChunkedBodyIsHeldToTheBodyLimit) {
  ServiceOptions o;
  o.maxBodyBytes = 1u << 20;
  start(o);
  // A body sent in 64 KB chunks until the server answers or closes; true when it was sent whole.
  auto sendChunked = [&](RawClient& raw, const std::string& head, std::size_t size) {
    // The position just after the blank line: what comes before is sent as it is, and what follows
    // belongs to the body and needs a chunk of its own.
    const std::size_t at = head.find("\r\n\r\n") + 4;
    if (!raw.send(head.substr(0, at))) return false;
    if (at < head.size()) {  // the body's own start (a part's headers)
      std::ostringstream first;
      // The size line of a chunk is in hex, and the subtraction is done before the output. A piece
      // of 64 KB, for example, is announced as "10000".
      first << std::hex << head.size() - at << "\r\n" << head.substr(at) << "\r\n";
      if (!raw.send(first.str())) return false;
    }
    const std::string piece(64 * 1024, 'a');
    for (std::size_t sent = 0; sent < size; sent += piece.size()) {
      std::ostringstream chunk;
      chunk << std::hex << piece.size() << "\r\n" << piece << "\r\n";
      // Stops at the first sign from the server, be it a close or any byte of an answer, since a
      // refusal can come while the body is still being sent.
      if (!raw.send(chunk.str()) || !raw.receive(0) || !raw.received.empty()) return false;
    }
    return raw.send("0\r\n\r\n");
  };
  const std::string form = "POST " + std::string(SampleService::LMS) +
                           " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                           "Transfer-Encoding: chunked\r\n\r\n";
  // The closing boundary is missing, which does not matter here: this head is used only with a
  // body that passes the limit before its end.
  const std::string multipart = "POST " + std::string(SampleService::REC_DATA) +
                                " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: multipart/form-data; boundary=XB\r\n"
                                "Transfer-Encoding: chunked\r\n\r\n"
                                "--XB\r\nContent-Disposition: form-data; name=\"pcmFile\"; filename=\"u.pcm\"\r\n"
                                "Content-Type: audio/pcm\r\n\r\n";
  struct Case {
    const char* name;
    std::string head;
    std::size_t size;
    int status;  // 0: stored and answered 200
  };
  // The limit is 1 MiB; the refused bodies have three times that and the accepted one half. A
  // chunked body does not announce its length, so the server can notice the excess only while
  // reading. For PUT the answer is about the method, 405, and not about the size.
  const Case cases[] = {
      {"form past the limit", form, 3u << 20, 413},
      {"multipart past the limit", multipart, 3u << 20, 413},
      {"body of another method", "PUT /parlo/api/lmssave.asp HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                 "Transfer-Encoding: chunked\r\n\r\n", 3u << 20, 405},
      {"form within the limit", form, 512u << 10, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Counts both endpoints together, so one check does for the form and the multipart cases.
    const std::size_t before = server->db().requests(SampleService::LMS).size() +
                               server->db().requests(SampleService::REC_DATA).size();
    RawClient raw(server->port());
    const bool whole = sendChunked(raw, c.head, c.size);
    raw.receiveAll(1 << 20, 10000);
    const std::size_t after = server->db().requests(SampleService::LMS).size() +
                              server->db().requests(SampleService::REC_DATA).size();
    if (c.status == 0) {
      EXPECT_TRUE(whole);
      EXPECT_EQ(raw.received.rfind("HTTP/1.1 200", 0), 0u) << raw.head();
      EXPECT_EQ(after, before + 1);
    } else {
      EXPECT_TRUE(raw.closed);
      // The refusal is answered unless the connection's reset overtook the answer.
      if (!raw.received.empty()) {
        EXPECT_EQ(raw.received.rfind("HTTP/1.1 " + std::to_string(c.status), 0), 0u) << raw.head();
      }
      EXPECT_EQ(after, before);
    }
  }
}

namespace {

// The length of the queue of connections waiting to be taken on this process's socket
// listening on port (-1 when there is none).
int listeningQueueLength(int port) {
  // The server runs in this process, so its listening socket is among the process's own open
  // descriptors, which Linux lists here by number.
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    int fd = std::atoi(e.path().filename().c_str());
    int listening = 0;
    socklen_t n = sizeof listening;
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    // The first call fails on descriptors that are not sockets, and the flag is 0 on ordinary
    // connections, so files and clients are passed over before the port is compared.
    if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &n) != 0 || !listening ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0 || addr.sin_family != AF_INET ||
        ntohs(addr.sin_port) != port)
      continue;
    tcp_info info{};
    socklen_t infoLen = sizeof info;
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &infoLen) != 0) return -1;
    return int(info.tcpi_sacked);  // for a listening socket: its queue's length
  }
  return -1;
}

}  // namespace

TEST_F(SampleServiceHttp, ABurstOfConnectionsIsQueuedWhileTheServerTakesThem) {
  // With a queue of five, the openings of a burst past it are dropped and each client waits a
  // second or more before it tries again.
  EXPECT_GE(listeningQueueLength(server->port()), 128);
}

TEST_F(SampleServiceHttp, OneClientCannotTakeEveryConnection) {
  ServiceOptions o;
  o.requestTimeoutMs = 60000;  // the idle ones stay for the whole test
  start(o);
  // More connections from one address than the server keeps in all, each with a request begun.
  std::vector<std::unique_ptr<RawClient>> mine;
  for (int i = 0; i < 600; ++i) {
    mine.push_back(std::make_unique<RawClient>(server->port(), "127.0.0.1"));
    // The system completes a connection before the server takes it, so this holds even for those
    // the server closes soon after.
    ASSERT_TRUE(mine.back()->connected) << i;
    mine.back()->send("GET /parlo/index.html HTTP/1.1\r\n");
  }
  // Another client (another loopback address) is still served.
  RawClient other(server->port(), "127.0.0.2");
  ASSERT_TRUE(other.connected);
  other.send("GET /parlo/index.html HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  EXPECT_TRUE(other.receiveAll(1 << 20, 10000));
  EXPECT_EQ(other.received.rfind("HTTP/1.1 200", 0), 0u) << other.received.substr(0, 200);
  // The first client keeps only its share: the rest of its connections are closed.
  auto openOnes = [&] {
    std::size_t n = 0;
    // receive(0) is true while the connection is open, so the sum is the number that the server
    // has kept.
    for (auto& c : mine) n += c->receive(0) ? 1 : 0;
    return n;
  };
  const std::size_t share = 64;
  auto t0 = Clock::now();
  std::size_t open = openOnes();
  // Waits only until the number has come down to the share. The comparison for equality after the
  // loop then also catches a server that closes too many.
  while (open > share && secondsSince(t0) < 10) {
    pollfd none{};
    ::poll(&none, 0, 50);  // the closings are on their way
    open = openOnes();
  }
  EXPECT_EQ(open, share);
  // A connection of its own that ends frees a place for a new one.
  for (auto& c : mine)
    if (!c->closed) {
      // Leaves a null pointer in the list, so openOnes() must not be called after this.
      c.reset();
      break;
    }
  // (the server may take the new one before it has seen the old one go: then it tries again)
  std::string answer;
  // Goes on until some answer arrives. A connection refused for want of a place is closed without
  // one, so the text stays empty and another try follows.
  for (auto t1 = Clock::now(); answer.empty() && secondsSince(t1) < 10;) {
    RawClient again(server->port(), "127.0.0.1");
    again.send("GET /parlo/index.html HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    again.receiveAll(1 << 20, 5000);
    answer = again.received;
  }
  EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer.substr(0, 200);
}

TEST_F(SampleServiceHttp, AnswersOnAKeptAliveConnectionComeWithoutADelayedAckStall) {
  // Each answer is written as its headers and then its body: unless the socket sends small
  // segments at once, the body waits for the client's delayed acknowledgement (about 40 ms).
  client->set_keep_alive(true);
  constexpr int kRequests = 20;
  // Sent before the clock starts, so the cost of opening the connection is not part of the
  // measurement.
  ASSERT_TRUE(client->Get("/parlo/index.html"));  // the connection is open
  auto t0 = Clock::now();
  for (int i = 0; i < kRequests; ++i) {
    auto res = client->Get("/parlo/index.html");
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200);
  }
  // Stalled: 20 x 40 ms at least; answered at once: a few ms each, sanitizers included.
  EXPECT_LT(secondsSince(t0), kRequests * 0.020);
}
