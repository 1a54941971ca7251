#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <sstream>

#include "rt/net/UrlCodec.h"
#include "service/SampleService.h"
#include "tests/support/SampleServiceFixture.h"

using parlo::service::Fault;
using parlo::service::SampleService;
using parlo::service::ServiceOptions;
using nlohmann::json;

namespace {

class SampleServiceHttp : public ::testing::Test {
protected:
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
    return json::parse(res->body, nullptr, false);
  }
  SampleService& svc() { return server->service(); }
  std::unique_ptr<parlo::test::SampleServer> server;
  std::unique_ptr<httplib::Client> client;
};

TEST_F(SampleServiceHttp, ServesStaticFilesAndRefusesPathsOutsideTheFolder) {
  struct Case {
    const char* target;
    int status;
    const char* type;
  };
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
    if (c.type) {
      EXPECT_EQ(res->get_header_value("Content-Type"), c.type);
    }
  }
  // A link inside the folder that leads out of it is refused too.
  std::string root = parlo::test::tempDir("root");
  std::ofstream(root + "/inside.txt") << "in";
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
  EXPECT_EQ(std::string(urls.child_value("HOST")), svc().baseUrl());
  const std::pair<const char*, const char*> paths[] = {{"GET_VIEW_INFO", SampleService::GET_VIEW_INFO},
                                                       {"SET_CLIPPING", SampleService::SET_CLIPPING},
                                                       {"IMG_UPLOAD", SampleService::IMG_UPLOAD},
                                                       {"REC_DATA", SampleService::REC_DATA},
                                                       {"LMS", SampleService::LMS}};
  for (auto [key, path] : paths) EXPECT_EQ(std::string(urls.child_value(key)), path) << key;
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
  EXPECT_EQ(getJson(list + "?idx=1&type=m")["list"].size(), 1u);
  EXPECT_TRUE(getJson(list + "?idx=1&type=p")["list"].empty());

  const std::string clip = SampleService::SET_CLIPPING;
  json on = getJson(clip + "?idx=1&stepidx=1&courseidx=1&pickidx=1&sessionid=&lang=en&page=3");
  EXPECT_EQ(on["returnCode"], "00");
  EXPECT_EQ(on["clip"], "y");
  getJson(clip + "?idx=1&page=5");
  json clipped = getJson(list + "?idx=1&type=p");
  ASSERT_EQ(clipped["list"].size(), 2u);
  EXPECT_EQ(clipped["list"][0]["startpage"], "3");
  EXPECT_EQ(clipped["list"][1]["startpage"], "5");
  EXPECT_EQ(clipped["list"][0]["clipings"], "3,5");
  EXPECT_EQ(getJson(clip + "?idx=1&page=3")["clip"], "n");
  EXPECT_EQ(getJson(list + "?idx=1&stepidx=1")["list"][0]["clipings"], "5");

  for (const char* bad : {"?idx=1", "?page=2", "?idx=1&page=x", "?idx=1&page=0"})
    EXPECT_EQ(getJson(clip + bad)["returnCode"], "01") << bad;
}

TEST_F(SampleServiceHttp, ClippingWithoutASessionAsksForALoginWhenRequired) {
  ServiceOptions o;
  o.requireSession = true;
  start(o);
  json r = getJson(std::string(SampleService::SET_CLIPPING) + "?idx=1&page=2&sessionid=");
  EXPECT_EQ(r["returnCode"], "02");
  EXPECT_EQ(r["returnMsg"], "Please log in.");
  EXPECT_EQ(getJson(std::string(SampleService::SET_CLIPPING) + "?idx=1&page=2&sessionid=s1")["returnCode"], "00");
}

TEST_F(SampleServiceHttp, EndpointsStoreWhatTheyReceive) {
  const std::string tricky = "'); DROP TABLE requests; --";
  json lms = getJson(std::string(SampleService::LMS) + "?idx=7&page=2&totalpage=4&learntime=30&lang=" +
                     rt::url::encodeComponent(tricky));
  EXPECT_EQ(lms["returnCode"], "00");
  EXPECT_EQ(getJson(SampleService::LMS)["returnCode"], "01");

  httplib::Params form{{"title", "t"}, {"text", "안녕"}, {"curcnt", "0"}, {"totalcnt", "0"}};
  auto rec = client->Post(SampleService::REC_DATA, form);
  ASSERT_TRUE(rec);
  EXPECT_EQ(json::parse(rec->body)["returnCode"], "00");
  httplib::MultipartFormDataItems noFile{{"note", "x", "", ""}};
  auto photo = client->Post(SampleService::IMG_UPLOAD, noFile);
  EXPECT_EQ(json::parse(photo->body)["returnCode"], "01");

  auto stored = server->db().requests();
  ASSERT_EQ(stored.size(), 4u);
  EXPECT_EQ(stored[0].path, SampleService::LMS);
  EXPECT_EQ(stored[0].field("lang"), tricky);
  EXPECT_EQ(stored[0].field("totalpage"), "4");
  EXPECT_EQ(stored[2].method, "POST");
  EXPECT_EQ(stored[2].form.size(), 4u);
  EXPECT_EQ(stored[2].field("text"), "안녕");
  EXPECT_TRUE(stored[2].query.empty());
}

TEST_F(SampleServiceHttp, FaultsDelayDropOrAnswerWithAStatus) {
  svc().setFault(SampleService::LMS, Fault{0, false, 503});
  auto res = client->Get(SampleService::LMS);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 503);
  EXPECT_TRUE(server->db().requests().empty());  // a faulted request never reaches the endpoint

  svc().setFault("/parlo/index.asp", Fault{0, true, 0});
  EXPECT_FALSE(client->Get("/parlo/index.asp"));

  svc().setFault(SampleService::INFO, Fault{300, false, 0});
  auto t0 = std::chrono::steady_clock::now();
  res = client->Get(SampleService::INFO);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(290));

  svc().clearFaults();
  EXPECT_EQ(client->Get(SampleService::LMS)->status, 200);
}

TEST_F(SampleServiceHttp, ControlEndpointSetsFaultsOnlyWhenEnabled) {
  EXPECT_EQ(client->Get("/test/control?path=/parlo/index.asp&fault=status%3D500")->status, 404);
  EXPECT_EQ(client->Get("/parlo/index.asp")->status, 200);
  ServiceOptions o;
  o.controlEndpoint = true;
  start(o);
  EXPECT_EQ(client->Get("/test/control?path=/parlo/index.asp&fault=status%3D500")->status, 200);
  EXPECT_EQ(client->Get("/parlo/index.asp")->status, 500);
  EXPECT_EQ(client->Get("/test/control?path=/parlo/index.asp&fault=bogus")->status, 400);
  EXPECT_EQ(client->Get("/test/control?reset=1")->status, 200);
  EXPECT_EQ(client->Get("/parlo/index.asp")->status, 200);
}

TEST(SampleServiceFaults, ParsesFaultTexts) {
  struct Case {
    const char* text;
    bool ok;
    int delay, status;
    bool drop;
  };
  const Case cases[] = {
      {"status=500", true, 0, 500, false}, {"delay=200,drop", true, 200, 0, true},
      {"delay=5,status=404", true, 5, 404, false}, {"", false, 0, 0, false},
      {"status=99", false, 0, 0, false},  {"status=5x", false, 0, 0, false},
      {"delay=-1", false, 0, 0, false},   {"drop=1", false, 0, 0, false},
  };
  for (const Case& c : cases) {
    Fault f;
    EXPECT_EQ(SampleService::parseFault(c.text, f), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(f.delayMs, c.delay) << c.text;
    EXPECT_EQ(f.status, c.status) << c.text;
    EXPECT_EQ(f.drop, c.drop) << c.text;
  }
}

TEST(SampleServiceDatabase, KeepsRequestsAcrossARestartAndPrintsThem) {
  std::string db = parlo::test::tempDir("db") + "/service.db";
  const std::string bytes("\x00\x01\xFFpcm", 6);
  {
    ServiceOptions o;
    o.dbPath = db;
    parlo::test::SampleServer server(o);
    httplib::Client client("127.0.0.1", server.port());
    httplib::MultipartFormDataItems items{{"recg_score", "72", "", ""}, {"pcmFile", bytes, "u1.pcm", "application/octet-stream"}};
    auto res = client.Post((std::string(SampleService::REC_DATA) + "?idx=3").c_str(), items);
    ASSERT_TRUE(res);
    EXPECT_EQ(json::parse(res->body)["returnCode"], "00");
  }
  parlo::service::ServiceDatabase reopened(db);
  auto stored = reopened.requests(SampleService::REC_DATA);
  ASSERT_EQ(stored.size(), 1u);
  ASSERT_NE(stored[0].file("pcmFile"), nullptr);
  EXPECT_EQ(stored[0].file("pcmFile")->data, bytes);
  std::ostringstream out;
  reopened.dump(out);
  EXPECT_NE(out.str().find("POST /parlo/api/study_record_prc.asp"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("query idx = 3"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("form  recg_score = 72"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("file  pcmFile: u1.pcm (application/octet-stream, 6 bytes)"), std::string::npos)
      << out.str();
}

}  // namespace
