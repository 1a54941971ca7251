// The study road from outside: the sample service and the headless application run as
// processes on 127.0.0.1; a script opens the study item from the index page, turns the sample
// book's pages, clips and leaves; the test reads what the application printed and what the
// service stored.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/E2eSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace parlo::e2e;

class StudyRoad : public E2eTest {
protected:
  // Edits the study item of the sample list (a JSON text replace).
  void editItems(const std::string& from, const std::string& to) {
    const std::string path = root + "/parlo/data/items.json";
    std::string text = readAll(path);
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    std::ofstream(path, std::ios::binary) << text;
  }

  // Runs the application through the script against a fresh service; returns its output.
  std::string runApp(const std::string& script, const std::vector<std::string>& serviceArgs = {},
                     const std::string& appArgs = "") {
    fs::remove(dir + "/service.db");  // a fresh service each run
    ServiceProcess service(root, dir + "/service.db", serviceArgs);
    EXPECT_FALSE(service.host().empty()) << "the sample service did not start";
    if (service.host().empty()) return {};
    std::ofstream(dir + "/script.txt") << "tap Today's pick\n" << script;
    const std::string out = run(quote(kBin + "/tools/parlo") + " --host " + service.host() + " --app-dir " +
                                quote(kSrc + "/assets") + " --storage " + quote(dir + "/storage") +
                                " --no-notice --lang=en --work-timeout 15000 " + appArgs + " --script " +
                                quote(dir + "/script.txt"));
    records.clear();
    std::string dump = run(quote(kBin + "/tools/parlo_service") + " --db " + quote(dir + "/service.db") + " --dump db");
    std::istringstream lines(dump);
    std::string line;
    bool lms = false;
    while (std::getline(lines, line)) {
      if (!line.empty() && line[0] == '#') {
        lms = line.find("lmssave") != std::string::npos;
        if (lms) records.emplace_back();
        continue;
      }
      std::smatch m;
      if (lms && std::regex_match(line, m, std::regex("  query (\\w+) = (.*)"))) records.back() += m[1].str() + "=" + m[2].str() + " ";
    }
    return out;
  }
  static std::string field(const std::string& record, const std::string& name) {
    std::smatch m;
    return std::regex_search(record, m, std::regex("(^| )" + name + "=(\\S*)")) ? m[2].str() : "?";
  }

  std::vector<std::string> records;  // the LMS requests the service stored, "key=value " each
};

// The sample book has five pages.
TEST_F(StudyRoad, ButtonsProgressAndSendBoundariesAlongTheBook) {
  const std::string out = runApp(
      "next\n"              // at once: a page left within a second sends nothing
      "advance 1500\nnext\n"  // page 2 left after 1.5 s: sent
      "advance 2500\nnext\n"  // page 3
      "advance 1200\nnext\n"  // page 4, onto the last page
      "next\n"                // on the last page next does nothing
      "advance 3000\nprev\n"  // leaving the last page backwards sends nothing
      "back\nanswer 0\npage\n");
  EXPECT_TRUE(has(out, "study screen: page 1 of 5: previous hidden, next shown, progress 20 %")) << out;
  EXPECT_TRUE(has(out, "study screen: page 3 of 5: previous shown, next shown, progress 60 %")) << out;
  EXPECT_TRUE(has(out, "study screen: page 5 of 5: previous shown, next hidden, progress 100 %")) << out;
  EXPECT_TRUE(has(out, "study screen: page 4 of 5: previous shown, next shown, progress 80 %")) << out;
  ASSERT_EQ(records.size(), 3u) << out;
  const std::pair<const char*, int> expected[] = {{"2", 1500}, {"3", 2500}, {"4", 1200}};
  for (std::size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(records[i]);
    EXPECT_EQ(field(records[i], "page"), expected[i].first);
    EXPECT_EQ(field(records[i], "totalpage"), "5");
    const int learntime = std::stoi(field(records[i], "learntime"));
    EXPECT_GE(learntime, expected[i].second);
    EXPECT_LT(learntime, expected[i].second + 1000);
    EXPECT_EQ(field(records[i], "idx"), "1");
    EXPECT_EQ(field(records[i], "lang"), "en");
  }
  // No record was refused, and the learner is back on the index page.
  EXPECT_FALSE(has(out, "has not been saved")) << out;
  EXPECT_TRUE(has(out, "Are you sure you want to close Today's Pick?")) << out;
  EXPECT_TRUE(after(out, "> answer 0", "main web view: page loaded")) << out;
}

TEST_F(StudyRoad, AStartPageOpensThereAndSendsNoRecordForTheOpening) {
  editItems("\"startpage\": \"1\"", "\"startpage\": \"4\"");
  const std::string out = runApp("advance 1500\nnext\n");
  EXPECT_TRUE(has(out, "study screen: page 4 of 5: previous shown, next shown, progress 80 %")) << out;
  ASSERT_EQ(records.size(), 1u) << out;
  EXPECT_EQ(field(records[0], "page"), "4");
}

TEST_F(StudyRoad, ARecordTheServiceDoesNotTakeIsKeptAndTheLearnerIsTold) {
  struct Case {
    const char* name;
    const char* fault;
  } cases[] = {{"refused", "status=503"}, {"garbage", "body=garbage"}, {"times out", "delay=1500"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The record's wait is shortened so that the slow answer comes after it.
    const std::string out = runApp("advance 1500\nnext\nwait\n", {"--fault", std::string("/parlo/api/lmssave.asp=") + c.fault},
                                   "--record-timeout 500");
    EXPECT_TRUE(has(out, "Your study record has not been saved. Please try again.")) << out;
    EXPECT_TRUE(has(out, "[Retry]")) << out;
    EXPECT_TRUE(has(out, "study screen: learning record kept to send again")) << out;
  }
}

TEST_F(StudyRoad, ClipToggleFollowsTheServicesCodes) {
  {
    const std::string out = runApp("clip\nclip\n");
    EXPECT_TRUE(has(out, "study screen: page 1 clipped")) << out;
    EXPECT_TRUE(has(out, "study screen: page 1 not clipped")) << out;
  }
  {
    // A reply that is not JSON changes nothing and shows nothing.
    const std::string out = runApp("clip\n", {"--fault", "/parlo/api/setClipping.asp=body=garbage"});
    EXPECT_FALSE(has(out, "clipped")) << out;
    EXPECT_FALSE(has(out, "[OK]")) << out;
  }
}

TEST_F(StudyRoad, ABookThatCannotLoadIsToldAndTheScreenCloses) {
  // A missing book, a document that is not a book, a book without pages.
  for (const char* url : {"${HOST}/content/none/book.xml", "${HOST}/parlo/index.html", "${HOST}/content/empty/book.xml"}) {
    SCOPED_TRACE(url);
    fs::remove_all(root);
    fs::copy(kSrc + "/sample", root, fs::copy_options::recursive);
    fs::create_directories(root + "/content/empty");
    std::ofstream(root + "/content/empty/book.xml") << "<?xml version=\"1.0\"?>\n<book data-base-url=\"/content/empty\"/>\n";
    editItems("${HOST}/content/item1/book.xml", url);
    const std::string out = runApp("answer 0\npage\n");
    EXPECT_TRUE(has(out, "Unable to load Today's Pick")) << out;
    // Dismissed, the screen closes and the index page loads again.
    EXPECT_TRUE(after(out, "> answer 0", "main web view: page loaded")) << out;
  }
}

}  // namespace
