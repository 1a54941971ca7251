// The headless demo walks the whole sample course: three study items opened from the index page
// by the web command, every page read for more than a second and turned, each item ending on a
// speaking page whose recording uploads, then the result page, back to the index. What the
// service received, the answers the learning records took and what the learner saw are checked.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "rt/image/ImageCodec.h"
#include "tests/e2e/E2eSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace parlo::e2e;

// One request of the service's dump: its path and its "query"/"form" fields.
struct Received {
  std::string path;
  std::map<std::string, std::string> fields;
  bool withFile = false;
};

std::vector<Received> requestsIn(const std::string& summary) {
  std::vector<Received> out;
  std::istringstream in(summary);
  std::string line;
  std::smatch m;
  while (std::getline(in, line)) {
    if (std::regex_match(line, m, std::regex("#\\d+ \\w+ (\\S+) at .*"))) out.push_back({m[1], {}, false});
    else if (!out.empty() && std::regex_match(line, m, std::regex("  (?:query|form) +(\\w+) = (.*)")))
      out.back().fields[m[1]] = m[2];
    else if (!out.empty() && line.rfind("  file  pcmFile:", 0) == 0) out.back().withFile = true;
    else if (line.rfind("result pages opened:", 0) == 0) break;
  }
  return out;
}

// The answers the study screen took into its learning record, in the order taken, from the
// summary's last part ("item I, page P, answer A, correct C"), as "item I page P: A, correct C".
std::vector<std::string> answersIn(const std::string& summary) {
  std::vector<std::string> out;
  const std::size_t at = summary.find("answers taken into the learning record:");
  if (at == std::string::npos) return out;
  std::istringstream in(summary.substr(at));
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line) && line.rfind("  item ", 0) == 0) {
    const std::size_t page = line.find(", page "), answer = line.find(", answer "), correct = line.rfind(", correct ");
    if (page == std::string::npos || answer == std::string::npos || correct == std::string::npos || correct < answer)
      break;
    out.push_back(line.substr(2, page - 2) + line.substr(page + 1, answer - page - 1) + ": " +
                  line.substr(answer + 9, correct - answer - 9) + line.substr(correct));
  }
  return out;
}

TEST(CourseWalk, EveryPageSendsItsRecordAndEachItemEndsOnItsResultPage) {
  const std::string dir = (fs::temp_directory_path() / ("parlo-course-" + std::to_string(::getpid()))).string();
  fs::remove_all(dir);
  int status = -1;
  const std::string out =
      run("PARLO_BUILD=" + quote(kBin) + " " + quote(kSrc + "/tools/demo.sh") + " " + quote(dir) + " 2>&1", &status);
  ASSERT_EQ(status, 0) << out;
  const std::string summary = readAll(dir + "/summary.txt");

  // Every page of the three items sent its record once, in order, after more than a second.
  const std::map<std::string, int> pagesOf = {{"1", 5}, {"2", 5}, {"3", 10}};
  std::map<std::string, std::vector<int>> pagesSent;
  std::set<std::string> uploaded;
  std::map<std::string, int> turns;  // the dialogue pages' learner turns, each uploaded
  for (const Received& r : requestsIn(summary)) {
    SCOPED_TRACE(r.path);
    const std::string idx = r.fields.count("idx") ? r.fields.at("idx") : "?";
    if (r.path == "/parlo/api/lmssave.asp") {
      pagesSent[idx].push_back(std::stoi(r.fields.at("page")));
      EXPECT_EQ(r.fields.at("totalpage"), std::to_string(pagesOf.at(idx)));
      EXPECT_GT(std::stoi(r.fields.at("learntime")), 1000);
      EXPECT_EQ(r.fields.at("lang"), "en");
      EXPECT_EQ(r.fields.at("sessionid"), "s1");
    } else if (r.path == "/parlo/api/study_record_prc.asp") {
      EXPECT_TRUE(r.withFile) << "a recording upload carries its audio";
      EXPECT_GE(std::stoi(r.fields.at("recg_score")), 0);
      const std::string type = r.fields.at("activity_type");
      if (type == "rc") uploaded.insert(idx);
      else turns[idx + " page " + r.fields.at("page") + " " + type]++;
    }
  }
  for (const auto& [idx, pages] : pagesOf) {
    std::vector<int> all;
    for (int p = 1; p <= pages; ++p) all.push_back(p);
    EXPECT_EQ(pagesSent[idx], all) << "item " << idx;
  }
  EXPECT_EQ(uploaded, (std::set<std::string>{"1", "2", "3"}));
  // Practice's dialogue: four lines spoken; its role play: two lines of each role.
  EXPECT_EQ(turns, (std::map<std::string, int>{{"3 page 8 tk", 4}, {"3 page 9 rp", 4}}));
  // Every page the walk answers gave its answer to the learning record once: the choice, the
  // picked words (one of them wrong), the typed answers, then the word bank, the object puzzle,
  // the lines, the story cards and the tracing of "Practice", answered by taps, drags and a
  // trace, each right; the dialogues' answers are their scores (right from 60 on: the voice
  // decides).
  std::vector<std::string> answers = answersIn(summary);
  for (std::string& a : answers)
    if (a.rfind("item 3 page 8: ", 0) == 0 || a.rfind("item 3 page 9: ", 0) == 0) a = a.substr(0, a.rfind(", correct"));
  EXPECT_EQ(answers, (std::vector<std::string>{"item 1 page 3: 2, correct y",
                                               "item 2 page 3: [\"친구를\",\"만났어요\"], correct n",
                                               "item 3 page 1: [\"갔어요\",\"went\",\"I'm\"], correct y",
                                               "item 3 page 2: [3,2,1], correct y",
                                               "item 3 page 3: [1,2,2], correct y",
                                               "item 3 page 4: [[2,3,1]], correct y",
                                               "item 3 page 6: [2,4,1,3], correct y",
                                               "item 3 page 7: \"\", correct y",
                                               "item 3 page 8: \"\"",
                                               "item 3 page 9: \"\""}))
      << summary;
  // The result page of each item opened, in order.
  std::vector<std::string> results;
  std::smatch m;
  for (std::string::const_iterator at = summary.begin();
       std::regex_search(at, summary.end(), m, std::regex("result\\.asp\\?idx=(\\d+)")); at = m.suffix().first)
    results.push_back(m[1]);
  EXPECT_EQ(results, (std::vector<std::string>{"1", "2", "3"}));

  // One snapshot per page: each shows something and differs from the one before it.
  std::vector<fs::path> shots;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".png") shots.push_back(e.path());
  std::sort(shots.begin(), shots.end());
  ASSERT_GE(shots.size(), 26u);
  std::string previous;
  for (const auto& shot : shots) {
    SCOPED_TRACE(shot.filename().string());
    const std::string bytes = readAll(shot.string());
    const auto decoded = rt::ImageCodec::decodePng(bytes);
    ASSERT_TRUE(decoded.ok());
    std::set<std::uint32_t> colours;
    for (int y = 0; y < decoded.bitmap->height() && colours.size() < 3; y += 7)
      for (int x = 0; x < decoded.bitmap->width() && colours.size() < 3; x += 7) colours.insert(decoded.bitmap->getPixel(x, y));
    EXPECT_GE(colours.size(), 3u) << "a blank picture";
    EXPECT_NE(bytes, previous) << "the same picture as the one before";
    previous = bytes;
  }
  fs::remove_all(dir);
}

// The reading item walked against a service that fails on the way: each fault shows the
// learner its message, the walk goes on, and every page's record reaches the service in the
// end, the last one once its recording has uploaded.
TEST(CourseWalk, AServiceFailingOnTheWayShowsItsMessageAndLosesNoRecord) {
  // Pages 1 to 4 read and turned (what follows a turn is given per case), then the speaking page.
  const std::string turn = "advance 1500\nnext\n";
  const std::string speak = "advance 1500\nspeak " + kSrc +
                            "/sample/voices/school.wav\npress activity_record\nadvance 8000\nwait\n";
  const std::string clear = "open HOST/test/control?reset=1\nwait\n";
  const std::string open = "tap Reading and listening\n";
  const struct {
    const char* what;
    std::string fault, appArgs, script, message;
  } cases[] = {
      // The third page's document fails: the learner is told, the study screen closes, and the
      // item opened again once the service is back is read to its end.
      {"a page document answers 500", "/content/activities/pages/findword.xml=status=500", "",
       open + turn + turn + "answer 0\n" + clear + "open HOST/parlo/index.asp\nwait\n" + open + turn + turn + turn +
           turn + speak,
       "Unable to load Today's Pick"},
      // The upload fails: the learner is told and speaks again once the service is back.
      {"the upload's connection drops", "/parlo/api/study_record_prc.asp=drop", "",
       open + turn + turn + turn + turn + speak + clear + "answer 0\nadvance 1000\npress activity_record\nadvance 8000\nwait\n",
       "Your recording has not been uploaded. Please try again."},
      // A record's answer comes too late: it is kept, and sent again on Retry.
      {"the record requests are slow", "/parlo/api/lmssave.asp=delay=3000", "--record-timeout 500 ",
       open + turn + "advance 1000\n" + clear + "answer 0\nwait\n" + turn + turn + turn + speak,
       "Your study record has not been saved. Please try again."},
  };
  const std::string dir = (fs::temp_directory_path() / ("parlo-course-faults-" + std::to_string(::getpid()))).string();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::string out;
    {
      ServiceProcess service(kSrc + "/sample", dir + "/service.db", {"--control", "--stream-self", "--fault", c.fault});
      ASSERT_FALSE(service.host().empty());
      std::ofstream(dir + "/script.txt") << std::regex_replace(c.script, std::regex("HOST"), service.host());
      out = run(quote(kBin + "/tools/parlo") + " --host " + service.host() + " --app-dir " + quote(kSrc + "/assets") +
                " --storage " + quote(dir + "/storage") + " --no-notice --lang=en " + c.appArgs + "--script " +
                quote(dir + "/script.txt") + " 2>&1");
    }
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_NE(out.find("result.asp?idx=2"), std::string::npos) << "the result page opens" << out;
    std::set<int> pages;
    bool uploaded = false;
    for (const Received& r : requestsIn(run(quote(kBin + "/tools/parlo_service") + " --db " + quote(dir + "/service.db") +
                                            " --dump db"))) {
      if (r.path == "/parlo/api/lmssave.asp") pages.insert(std::stoi(r.fields.at("page")));
      if (r.path == "/parlo/api/study_record_prc.asp" && r.withFile) uploaded = true;
    }
    EXPECT_EQ(pages, (std::set<int>{1, 2, 3, 4, 5})) << out;
    EXPECT_TRUE(uploaded);
  }
  fs::remove_all(dir);
}

}  // namespace
