// The headless application as an author and a newcomer use it: the README's own command from
// the source tree, a book opened with the `book` line and its pages turned, against the sample
// service as a process on 127.0.0.1.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <cstdlib>
#include <string>
#include <vector>

#include "rt/image/ImageCodec.h"
#include "tests/e2e/E2eSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace parlo::e2e;

class HeadlessRunner : public E2eTest {
protected:
  // Runs the application with a script of book lines against a fresh service (the script's
  // "HOST" is the service's address); returns what it printed, line by line.
  std::vector<TimedLine> runBook(const std::string& script, int* status = nullptr, const std::string& extra = "") {
    ServiceProcess service(root, dir + "/service.db");
    EXPECT_FALSE(service.host().empty()) << "the sample service did not start";
    if (service.host().empty()) return {};
    std::ofstream(dir + "/script.txt") << std::regex_replace(script, std::regex("HOST"), service.host());
    return runTimed(quote(kBin + "/tools/parlo") + " --host " + service.host() + " --app-dir " + quote(kSrc + "/assets") +
                        " --storage " + quote(dir + "/storage") + " --no-notice --lang=en --script " +
                        quote(dir + "/script.txt") + extra,
                    status);
  }
  // The number of the activities book's page whose document is name, as `goto` takes it.
  static std::string activityPage(const std::string& name) {
    const std::string book = readAll(kSrc + "/sample/content/activities/book.xml");
    int n = 0;
    for (std::size_t at = book.find("<page "); at != std::string::npos; at = book.find("<page ", at + 1)) {
      ++n;
      if (book.substr(at, book.find('>', at) - at).find("pages/" + name) != std::string::npos) return std::to_string(n);
    }
    ADD_FAILURE() << "no page " << name << " in the activities book";
    return "1";
  }
  static std::string text(const std::vector<TimedLine>& lines) {
    std::string out;
    for (const auto& l : lines) out += l.text + "\n";
    return out;
  }
  // A synthetic voice saying the sentence, as the microphone hears it (16 kHz, 16-bit), in a
  // WAV file named name.
  std::string wav(const std::string& name, const std::string& sentence) {
    const std::string raw = dir + "/" + name + ".raw.wav", out = dir + "/" + name + ".wav";
    const std::string cmd = "espeak-ng -v ko+m3 -s 150 -p 40 -w " + quote(raw) + " " + quote(sentence) +
                            " >/dev/null 2>&1 && sox " + quote(raw) + " -r 16000 -c 1 -b 16 " + quote(out) +
                            " pad 0.3 1.5 >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return out;
  }
  // Puts a node into a page document of the sample book, before its first page's end.
  void addToPage(const std::string& page, const std::string& node) {
    const std::string path = root + "/content/item1/pages/" + page;
    std::string doc = readAll(path);
    const std::size_t at = doc.find("</zeto:page>");
    ASSERT_NE(at, std::string::npos) << path;
    doc.insert(at, node);
    std::ofstream(path, std::ios::binary) << doc;
  }
};

TEST_F(HeadlessRunner, EveryDroppedElementIsPrintedWithItsPage) {
  addToPage("p1.xml", "<marquee>moving</marquee>");
  addToPage("p3.xml", "<zeto:sparkle/><blink/>");
  int status = -1;
  const std::string out = text(runBook("book HOST/content/item1/book.xml\nnext\nnext\n", &status));
  EXPECT_EQ(status, 0) << out;
  EXPECT_TRUE(has(out, "page 1: element <marquee> dropped: the engine has no element for this tag")) << out;
  EXPECT_TRUE(has(out, "page 3: element <zeto:sparkle> dropped: the engine has no element for this tag")) << out;
  EXPECT_TRUE(has(out, "page 3: element <blink> dropped: the engine has no element for this tag")) << out;
  // Pages without such nodes name none.
  EXPECT_FALSE(has(out, "page 2: element")) << out;
  EXPECT_TRUE(has(out, "page 3 of 5 (shown)")) << out;
}

// Frames on the manual clock do not wait in real time: a turn between loaded pages costs its
// CPU only. (Frames that each waited 50 ms made every turn take at least 0.6 s.)
TEST_F(HeadlessRunner, PageTurnsDoNotWaitInRealTime) {
  int status = -1;
  const auto lines = runBook("book HOST/content/item1/book.xml\nnext\nnext\nnext\nprev\n", &status);
  ASSERT_EQ(status, 0) << text(lines);
  std::vector<double> turns;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!has(lines[i].text, "] > next") && !has(lines[i].text, "] > prev")) continue;
    for (std::size_t j = i + 1; j < lines.size(); ++j)
      if (std::regex_search(lines[j].text, std::regex("page [0-9]+ of 5 \\(shown\\)"))) {
        turns.push_back(lines[j].ms - lines[i].ms);
        break;
      }
  }
  ASSERT_EQ(turns.size(), 4u) << text(lines);
  // The fastest turn, so that a loaded machine's pauses do not count: well under the 0.6 s.
  EXPECT_LT(*std::min_element(turns.begin(), turns.end()), 400) << text(lines);
}

// The README's command, as written, from the root of the source tree: no application folder
// named, the default storage (here under a fresh XDG_DATA_HOME), the demo's script.
// The sample's multiple-choice page as an author tries it with the `press` line: a wrong
// choice shows its X and gives way, the right one shows its O and the selection border.
TEST_F(HeadlessRunner, TheSamplesChoicesShowTheirIconsWhenPressed) {
  int status = -1;
  const std::string shots = dir + "/shots";
  const std::string out = text(runBook("book HOST/content/item1/book.xml\ngoto 3\nsnapshot before\n"
                                       "press activity_mc_1\nadvance 300\nsnapshot wrong\n"
                                       "press activity_mc_2\nadvance 300\nsnapshot right\n",
                                       &status, " --snapshots " + quote(shots)));
  EXPECT_EQ(status, 0) << out;
  EXPECT_FALSE(has(out, "page 3: element")) << out;  // every element of the page is built
  // Pixels near a colour in a snapshot.
  auto count = [&](const std::string& name, std::uint32_t colour) {
    const auto decoded = rt::ImageCodec::decodePng(readAll(shots + "/" + name + ".png"));
    EXPECT_TRUE(decoded.ok()) << name;
    if (!decoded.ok()) return -1;
    int n = 0;
    for (int y = 0; y < decoded.bitmap->height(); ++y)
      for (int x = 0; x < decoded.bitmap->width(); ++x) {
        const std::uint32_t p = decoded.bitmap->getPixel(x, y);
        bool close = true;
        for (int shift : {16, 8, 0})
          close = close && std::abs(int((p >> shift) & 0xFF) - int((colour >> shift) & 0xFF)) <= 24;
        n += close;
      }
    return n;
  };
  const std::uint32_t ring = 0xE53935, cross = 0x1E5AD2, border = 0x1565C0;
  EXPECT_EQ(count("before", ring), 0);
  EXPECT_EQ(count("before", cross), 0);
  EXPECT_GT(count("wrong", cross), 100);
  EXPECT_EQ(count("wrong", ring), 0);
  EXPECT_GT(count("right", ring), 100);
  EXPECT_GT(count("right", border), 100);
}

TEST_F(HeadlessRunner, TheReadmeCommandRunsFromTheSourceTree) {
  std::smatch m;
  const std::string readme = readAll(kSrc + "/README.md");
  ASSERT_TRUE(std::regex_search(readme, m, std::regex("\n    build/tools/parlo --host (\\S+)( [^\n]*)\n")));
  std::string args = m[2].str();
  args = std::regex_replace(args, std::regex("--snapshots \\S+"), "--snapshots " + quote(dir + "/out"));
  ServiceProcess service(root, dir + "/service.db");
  ASSERT_FALSE(service.host().empty());
  int status = -1;
  const std::string out = run("cd " + quote(kSrc) + " && env -u PARLO_APP_DIR XDG_DATA_HOME=" + quote(dir + "/data") +
                                  " " + quote(kBin + "/tools/parlo") + " --host " + service.host() + args,
                              &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_FALSE(has(out, "start-up did not complete")) << out;
  EXPECT_TRUE(fs::exists(dir + "/out/26-back-on-index.png")) << out;
}

}  // namespace

namespace {

// An author types into the blanks of the sample's page of typed answers: the page gives its
// first blank the focus, each return moves on, and after the last one no field has it.
TEST_F(HeadlessRunner, TypesIntoTheFocusedAnswerFieldInTabOrder) {
  int status = -1;
  const auto lines = runBook("book HOST/content/activities/book.xml\n"
                             "type 갔어요\nreturn\ntype went\nreturn\ntype I am\nreturn\ntype more\n",
                             &status);
  const std::string out = text(lines);
  EXPECT_NE(status, 0) << out;  // the last line finds no field
  // What each line reports, in order: the typed text in the focused blank, then after each
  // return the next blank, empty, until no field has the focus.
  std::vector<std::string> reports;
  for (const auto& l : lines)
    if (l.text.find("focused field") != std::string::npos || l.text.find("no field has the focus") != std::string::npos ||
        l.text.find("no answer field") != std::string::npos)
      reports.push_back(l.text.substr(l.text.find_first_not_of(' ', l.text.find(']') + 1)));
  EXPECT_EQ(reports, (std::vector<std::string>{"focused field: \"갔어요\"", "focused field: \"\"",
                                               "focused field: \"went\"", "focused field: \"\"",
                                               "focused field: \"I am\"", "no field has the focus",
                                               "! no answer field has the focus"}))
      << out;
}

}  // namespace

namespace {

// An author picks words of the sample's Korean find-the-word page: every Hangul word is
// tappable, a wrong pick makes the answer complete but not correct, and picking it again
// takes it back.
TEST_F(HeadlessRunner, PicksWordsOfTheSampleFindTheWordPage) {
  int status = -1;
  const auto lines = runBook("book HOST/content/activities/book.xml\ngoto " + activityPage("findword.xml") + "\n"
                             "pick 만났어요\npick 친구를\npick 친구를\npick 봤어요\npick 없는말\n",
                             &status);
  const std::string out = text(lines);
  EXPECT_NE(status, 0) << out;  // the last word is not on the page
  std::vector<std::string> reports;
  for (const auto& l : lines)
    if (has(l.text, "picked") || has(l.text, "answer ") || has(l.text, "no word"))
      reports.push_back(l.text.substr(l.text.find_first_not_of(' ', l.text.find(']') + 1)));
  EXPECT_EQ(reports, (std::vector<std::string>{
                         "picked \"만났어요\"", "answer [\"만났어요\"]",
                         "picked \"친구를\"", "answer [\"친구를\",\"만났어요\"], complete",
                         "not picked \"친구를\"", "answer [\"만났어요\"]",
                         "picked \"봤어요\"", "answer [\"만났어요\",\"봤어요\"], complete, correct",
                         "! no word \"없는말\" to pick in the shown page's question text"}))
      << out;
}

// A learner speaks into the sample's speaking page through the microphone: the same sentence
// (a synthetic voice) lands in the high band, another sentence in the low band, and silence
// is a failed try that is not counted.
TEST_F(HeadlessRunner, ASpokenSentenceIsScoredIntoItsBand) {
  ASSERT_EQ(std::system("command -v espeak-ng >/dev/null && command -v sox >/dev/null"), 0)
      << "espeak-ng and sox are installed by setup.sh";
  const std::string same = wav("same", "학교에 가요."), other = wav("other", "오늘은 날씨가 정말 좋네요, 공원에 갈까요?");
  const std::string silence = dir + "/silence.wav";
  ASSERT_EQ(std::system(("sox -n -r 16000 -c 1 -b 16 " + quote(silence) + " trim 0 4 >/dev/null 2>&1").c_str()), 0);
  // Each try in a run of its own: after a recorded try the small skin offers its playback.
  struct Case {
    std::string file, expect;
  } cases[] = {{same, "state \"recorded\", band 2, "}, {other, "state \"recorded\", band 0, "},
               {silence, "state \"recordError\", band -1, "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    int status = -1;
    const std::string out = text(runBook("book HOST/content/activities/book.xml\ngoto " + activityPage("record.xml") + "\nspeak " + c.file +
                                             "\npress activity_record\nadvance 12000\n",
                                         &status));
    EXPECT_EQ(status, 0) << out;
    std::vector<std::string> results;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
      if (line.find("recg_completed: ") != std::string::npos) results.push_back(line.substr(line.find("recg_completed: ")));
    ASSERT_EQ(results.size(), 1u) << out;
    EXPECT_TRUE(has(results[0], c.expect)) << out;
    // Silence is not a counted try.
    EXPECT_TRUE(has(results[0], c.file == silence ? "tries 0" : "tries 1")) << out;
    // The try's start notice reached the shell's view box.
    EXPECT_TRUE(has(out, "vela_alert 7")) << out;
  }
}

// A learner taps the record button that the sample's page of buttons draws itself and says its
// sentence: the page's own button starts the try, which lands in the high band.
TEST_F(HeadlessRunner, ThePagesOwnRecordButtonStartsAScoredTry) {
  ASSERT_EQ(std::system("command -v espeak-ng >/dev/null && command -v sox >/dev/null"), 0)
      << "espeak-ng and sox are installed by setup.sh";
  const std::string said = wav("met", "친구를 만났어요.");
  int status = -1;
  const std::string out = text(runBook("book HOST/content/activities/book.xml\ngoto " +
                                           activityPage("recordbuttons.xml") + "\nspeak " + said +
                                           "\npress btn_rec\nadvance 12000\n",
                                       &status));
  EXPECT_EQ(status, 0) << out;
  std::vector<std::string> results;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);)
    if (line.find("recg_completed: ") != std::string::npos) results.push_back(line.substr(line.find("recg_completed: ")));
  ASSERT_EQ(results.size(), 1u) << out;
  EXPECT_TRUE(has(results[0], "state \"recorded\", band 2, ")) << out;
  EXPECT_TRUE(has(results[0], "tries 1")) << out;
}

// The sample's dialogue pages, with their lines' MP3s made by the sample's media script into the
// service's copy of the book. A learner's turn: the line's sentence said into the microphone
// and the record button pressed.
class DialogueRunner : public HeadlessRunner {
protected:
  void SetUp() override {
    HeadlessRunner::SetUp();
    ASSERT_EQ(std::system("command -v espeak-ng >/dev/null && command -v sox >/dev/null && command -v ffmpeg >/dev/null"), 0)
        << "espeak-ng, sox and FFmpeg are installed by setup.sh";
    const std::string media = root + "/content/activities/pages/assets/media";
    ASSERT_EQ(std::system((quote(kSrc + "/tools/make_sample_media.sh") + " " + quote(media) + " >/dev/null").c_str()), 0);
  }
  // A learner's turn: the sentence said into the microphone and the record button pressed,
  // then the clock runs until the next turn opens (or, after the last one, the dialogue ends).
  std::string turn(const std::string& name, const std::string& sentence, const std::string& then = "turn") {
    return "speak " + wav(name, sentence) + "\npress activity_record\nuntil " + then + "\ntalk\n";
  }
  static std::vector<std::string> linesWith(const std::string& out, const std::string& what) {
    std::vector<std::string> found;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
      if (line.find(what) != std::string::npos) found.push_back(line.substr(line.find(what)));
    return found;
  }
  // A snapshot the runner wrote.
  std::shared_ptr<rt::BitmapData> shot(const std::string& name) {
    const auto decoded = rt::ImageCodec::decodePng(readAll(dir + "/shots/" + name + ".png"));
    EXPECT_TRUE(decoded.ok()) << name;
    return decoded.ok() ? decoded.bitmap : std::make_shared<rt::BitmapData>(1, 1, false, 0);
  }
  // The length in ms of a line's MP3, as FFmpeg reads it.
  double lengthOf(const std::string& mp3) {
    const std::string path = root + "/content/activities/pages/assets/media/" + mp3;
    return std::stod(run("ffprobe -v error -show_entries format=duration -of csv=p=0 " + quote(path))) * 1000;
  }
};

// What the dialogue looks like on the sample's role-play page, every line shown from the start:
// role A's balloons on the left beside A's icon, role B's on the right beside B's icon, each in
// its role's colours, the playing line in the focused look; the dialogue's own play does not
// blink (a tapped line's blink: the talk page's walk below).
TEST_F(DialogueRunner, TheBalloonsShowEachRolesSideAndColours) {
  int status = -1;
  const std::string out = text(runBook(
      "book HOST/content/activities/book.xml\ngoto " + activityPage("roleplay.xml") + "\nadvance 300\nsnapshot own1\n" +
          "advance 230\nsnapshot own2\n",
      &status, " --snapshots " + quote(dir + "/shots")));
  ASSERT_EQ(status, 0) << out;
  const auto own1 = shot("own1"), own2 = shot("own2");
  // The page (800 x 600) at the screen's top left; the dialogue's content from x 30 to 770.
  struct At {
    int x, y;
    std::uint32_t colour;
    const char* what;
  } const points[] = {
      {29, 90, 0xF7F7F7, "the page left of the dialogue"},
      {31, 67, 0xFE8963, "line 0: A's icon, at the left"},
      {77, 113, 0xFE8963, "line 0: A's icon, 48 px"},
      {85, 90, 0xE64A19, "line 0: the focused border of the tail pointing at the icon"},
      {90, 100, 0xF7F7F7, "line 0: below the tail"},
      {108, 67, 0xE64A19, "line 0: the focused border"},
      {110, 100, 0xFF8A65, "line 0: the focused fill"},
      {386, 90, 0xE64A19, "line 0: the focused border at the balloon's right"},
      {395, 160, 0x4FC3F7, "line 1: B's normal border at the balloon's left"},
      {685, 145, 0xD6F1FC, "line 1: B's normal fill"},
      {692, 150, 0x4FC3F7, "line 1: the normal border at the balloon's right"},
      {723, 158, 0x4EC2F6, "line 1: B's icon, at the right"},
      {769, 136, 0x4EC2F6, "line 1: B's icon, 48 px"},
      {770, 181, 0xF7F7F7, "the page right of the dialogue"},
      {54, 227, 0xFE8963, "line 2: A's icon"},
      {115, 240, 0xFFE0D6, "line 2: A's normal fill"},
      {735, 295, 0x4EC2F6, "line 3: B's icon"},
  };
  for (const At& p : points) {
    EXPECT_EQ(own1->getPixel(p.x, p.y) & 0xFFFFFF, p.colour) << p.what << " at " << p.x << "," << p.y;
    // The dialogue's own play of line 0 does not blink its icon: 230 ms later nothing changed.
    EXPECT_EQ(own2->getPixel(p.x, p.y) & 0xFFFFFF, p.colour) << p.what << " at " << p.x << "," << p.y << ", later";
  }
}

// A line of the dialogue plays for its audio's length on the clock, then the learner's turn opens,
// however long the audio takes to download and decode. (The clock used to run on while a line's
// audio loaded, so its play began seconds late on the clock.)
TEST_F(DialogueRunner, ALinesTurnOpensWhenItsAudioHasPlayed) {
  const double first = lengthOf("talk_1.mp3");
  ASSERT_GT(first, 1000);
  int status = -1;
  const std::string out = text(runBook("book HOST/content/activities/book.xml\ngoto " + activityPage("talk.xml") +
                                           "\nadvance " + std::to_string(int(first) - 200) + "\ntalk\nadvance 400\ntalk\n" +
                                           "advance 100\nuntil turn 100\n",
                                       &status));
  EXPECT_EQ(status, 0) << out;
  const auto talk = linesWith(out, "talk: ");
  ASSERT_EQ(talk.size(), 2u) << out;
  EXPECT_TRUE(has(talk[0], "line 0 of 4, mode \"\", playing, focused 0, scroll 0, turn closed")) << out;
  EXPECT_TRUE(has(talk[1], "line 0 of 4, mode \"\", playing, focused 0, scroll 0, turn open")) << out;
  // An open turn is there at once.
  EXPECT_TRUE(has(out, "the learner's turn is open after 0 ms")) << out;
}

// The `until` line: a state the dialogue does not reach in time fails the script, as does a
// state it does not know or a page without a dialogue.
TEST_F(DialogueRunner, UntilFailsWhenTheDialogueIsNotInTheStateInTime) {
  struct Case {
    std::string script, message;
  } cases[] = {
      {"goto " + activityPage("talk.xml") + "\nuntil complete 2000\n", "! the dialogue was not complete within 2000 ms"},
      {"goto " + activityPage("talk.xml") + "\nuntil turn 300\n", "! the dialogue was not at a learner's turn within 300 ms"},
      {"goto " + activityPage("talk.xml") + "\nuntil dawn\n", "! until needs a state (turn or complete)"},
      {"goto " + activityPage("talk.xml") + "\nuntil turn soon\n", "! until needs a state (turn or complete)"},
      {"until turn\n", "! no dialogue on the shown page"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    int status = -1;
    const std::string out = text(runBook("book HOST/content/activities/book.xml\n" + c.script, &status));
    EXPECT_NE(status, 0) << out;
    EXPECT_TRUE(has(out, c.message)) << out;
  }
}

// The talk page plays its first line by itself, focused at the top; each line after it is a turn
// of the learner's, scored and answered, the dialogue scrolling down as it goes; the last turn
// answers the page with the average.
TEST_F(DialogueRunner, TheTalkPagesLinesAreSpokenScoredAndAveraged) {
  int status = -1;
  const std::string out = text(runBook("book HOST/content/activities/book.xml\ngoto " + activityPage("talk.xml") +
                                           "\nadvance 1000\ntalk\nuntil turn\ntalk\n" +
                                           turn("l1", "안녕하세요. 저는 민수예요.") + turn("l2", "안녕하세요. 저는 지영이에요.") +
                                           turn("l3", "만나서 반가워요.") + turn("l4", "저도 반가워요.", "complete") +
                                           "snapshot done\ntap-line 1\nadvance 230\nsnapshot blink\nadvance 4000\nsnapshot after\n",
                                       &status, " --snapshots " + quote(dir + "/shots")));
  EXPECT_EQ(status, 0) << out;
  const auto talk = linesWith(out, "talk: ");
  ASSERT_EQ(talk.size(), 6u) << out;
  EXPECT_TRUE(has(talk[0], "talk: line 0 of 4, mode \"\", playing, focused 0, scroll 0, turn closed")) << out;
  EXPECT_TRUE(has(talk[1], "talk: line 0 of 4, mode \"\", playing, focused 0, scroll 0, turn open")) << out;
  EXPECT_TRUE(has(talk[2], "talk: line 1 of 4")) << out;
  EXPECT_TRUE(has(talk[2], "focused 1")) << out;
  EXPECT_TRUE(has(talk[2], "turn open")) << out;
  EXPECT_TRUE(has(talk[4], "talk: line 3 of 4")) << out;
  // The fourth line lies below the box's 200 px: the dialogue has scrolled down to it.
  EXPECT_TRUE(has(talk[4], "focused 3")) << out;
  EXPECT_FALSE(has(talk[4], "scroll 0,")) << out;
  EXPECT_TRUE(has(talk[5], "talk: line 4 of 4, mode \"\", complete")) << out;
  // Every line holds the score of its try.
  std::smatch m;
  ASSERT_TRUE(std::regex_search(talk[5], m, std::regex("scores (\\S+) (\\S+) (\\S+) (\\S+)$"))) << talk[5];
  double sum = 0;
  for (int i = 1; i <= 4; ++i) {
    EXPECT_GE(std::stod(m[i]), 0) << talk[5];
    sum += std::stod(m[i]);
  }
  EXPECT_EQ(linesWith(out, "recg_completed: state \"recorded\"").size(), 4u) << out;
  EXPECT_EQ(linesWith(out, "part_input_correct").size(), 3u) << out;
  const auto final = linesWith(out, "user_input: ");
  ASSERT_EQ(final.size(), 1u) << out;
  EXPECT_TRUE(has(final[0], ", complete")) << out;
  // The page's point is the lines' average.
  ASSERT_TRUE(std::regex_search(final[0], m, std::regex("point ([0-9.]+)"))) << final[0];
  EXPECT_EQ(std::stod(m[1]), std::floor(sum / 4 + 0.5)) << out;
  // A tap on line 1 once the dialogue is complete plays it; B's icon of that line blinks (at
  // 50 ms a tick, half transparent after 250 ms) and is opaque again once the play has ended.
  EXPECT_TRUE(has(out, "line 1 plays, its icon blinks")) << out;
  const auto done = shot("done"), blink = shot("blink"), after = shot("after");
  auto at = [](const rt::BitmapData& shot, int x, int y) { return shot.getPixel(x, y) & 0xFFFFFF; };
  // Line 1's icon at (745, 100) and its balloon at (400, 100); line 3's icon at (745, 237).
  EXPECT_EQ(at(*done, 745, 100), 0x4EC2F6u);
  EXPECT_EQ(at(*done, 400, 100), 0xD6F1FCu) << "line 1 in the normal look";
  EXPECT_EQ(at(*blink, 745, 100), 0xA2DCF6u) << "line 1's icon at half opacity over the page";
  EXPECT_EQ(at(*blink, 400, 100), 0x4FC3F7u) << "the tapped line in the focused look";
  EXPECT_EQ(at(*blink, 745, 237), 0x4EC2F6u) << "line 3's icon does not blink";
  EXPECT_EQ(at(*after, 745, 100), 0x4EC2F6u) << "opaque again once the play has ended";
}

// The role play: the learner listens to every line, then takes role A (the page's "playSeq");
// the average answers only once role B is spoken too.
TEST_F(DialogueRunner, TheRolePlayAnswersOnlyOnceBothRolesHoldScores) {
  int status = -1;
  const std::string out = text(runBook(
      "book HOST/content/activities/book.xml\ngoto " + activityPage("roleplay.xml") + "\nadvance 1000\ntalk\n" +
          "until turn\ntalk\n" + turn("a1", "안녕하세요. 저는 민수예요.") + turn("a2", "만나서 반가워요.", "complete") +
          "press id_btn_b\nuntil turn\ntalk\n" + turn("b1", "안녕하세요. 저는 지영이에요.") +
          turn("b2", "저도 반가워요.", "complete"),
      &status));
  EXPECT_EQ(status, 0) << out;
  const auto talk = linesWith(out, "talk: ");
  ASSERT_EQ(talk.size(), 7u) << out;
  EXPECT_TRUE(has(talk[0], "talk: line 0 of 4, mode \"all\", playing, focused 0")) << out;
  EXPECT_TRUE(has(talk[0], "turn closed")) << out;
  // The listening run is over; role A starts 2 x "waitTime" later, with its first line.
  EXPECT_TRUE(has(talk[1], "line 0 of 4, mode \"a\", playing")) << out;
  EXPECT_TRUE(has(talk[1], "turn open")) << out;
  EXPECT_TRUE(has(talk[2], "line 2 of 4, mode \"a\"")) << out;
  EXPECT_TRUE(has(talk[2], "turn open")) << out;
  EXPECT_TRUE(has(talk[3], "complete")) << out;
  EXPECT_TRUE(has(talk[4], "line 1 of 4, mode \"b\"")) << out;
  EXPECT_TRUE(has(talk[4], "turn open")) << out;
  EXPECT_TRUE(has(talk[5], "line 3 of 4, mode \"b\"")) << out;
  EXPECT_TRUE(has(talk[6], "complete")) << out;
  EXPECT_TRUE(has(talk[6], "scores ")) << out;
  EXPECT_FALSE(has(talk[6], "-1")) << "every line holds a score: " << talk[6];
  // After the A run only A's lines (0 and 2) held scores, and the page had no answer.
  EXPECT_TRUE(std::regex_search(talk[3], std::regex("scores [0-9]+ -1 [0-9]+ -1$"))) << talk[3];
  EXPECT_EQ(linesWith(out, "recg_completed: state \"recorded\"").size(), 4u) << out;
  const auto finals = linesWith(out, "user_input: ");
  ASSERT_EQ(finals.size(), 1u) << out;
  EXPECT_TRUE(has(finals[0], ", complete")) << out;
  // The answer came after the B run, not after the A run.
  EXPECT_GT(out.find("user_input: "), out.find("> press id_btn_b")) << out;
}

}  // namespace

namespace {

// Small pages of each kind that a learner answers with a finger, in a book of their own in the
// service's copy of the sample: story cards, line matching, an object puzzle, a word bank in
// drag mode and tracing. Each page is 800 x 600 at the screen's top left.
class DragRunner : public HeadlessRunner {
protected:
  void SetUp() override {
    HeadlessRunner::SetUp();
    const std::string pages = root + "/content/drag/pages";
    fs::create_directories(pages);
    const char* head = R"(<?xml version="1.0" encoding="UTF-8"?>
<pages xmlns:zeto="http://parlo.local/vela/">
  <zeto:page xmlns:zeto="http://parlo.local/vela/" data-base-url="pages" style="width:800px;height:600px" data-activity=')";
    const char* tail = "  </zeto:page>\n</pages>\n";
    auto page = [&](const std::string& name, const std::string& activity, const std::string& body) {
      std::ofstream(pages + "/" + name) << head << activity << "'>\n"
                                        << R"(    <zeto:bgbox style="width:800px;height:600px;background-color:#f7f7f7"/>)"
                                        << "\n" << body << tail;
    };
    auto box = [](const std::string& tag, const std::string& attrs, int x, int y, int w, int h, const std::string& colour) {
      return "    <" + tag + " " + attrs + " style=\"-zeto-horizontal-position:" + std::to_string(x) +
             "px;-zeto-vertical-position:" + std::to_string(y) + "px;width:" + std::to_string(w) +
             "px;height:" + std::to_string(h) + "px;background-color:" + colour + "\"/>\n";
    };
    page("story.xml", R"({"activity_type":"ms","activity_result_view":"now","correct-answer":"[2,1,3]"})",
         box("zeto:story", R"(id="s1" data-mc-num="1")", 50, 100, 150, 200, "#E53935") +
             box("zeto:story", R"(id="s2" data-mc-num="2")", 250, 100, 150, 200, "#43A047") +
             box("zeto:story", R"(id="s3" data-mc-num="3")", 450, 100, 150, 200, "#1E88E5"));
    page("lines.xml",
         R"({"activity_type":"ln","activity_result_view":"now","ln-group-nums":[2,2],"line-thick":6,"line-color":"0xFF6F00","correct-answer":"[[2,1]]"})",
         box("zeto:linebox", R"(id="a1" data-line-group-id="1" data-line-group-cid="1")", 100, 100, 150, 60, "#FFFFFF") +
             box("zeto:linebox", R"(id="a2" data-line-group-id="1" data-line-group-cid="2")", 100, 300, 150, 60, "#FFFFFF") +
             box("zeto:linebox", R"(id="b1" data-line-group-id="2" data-line-group-cid="1")", 500, 100, 150, 60, "#FFFFFF") +
             box("zeto:linebox", R"(id="b2" data-line-group-id="2" data-line-group-cid="2")", 500, 300, 150, 60, "#FFFFFF"));
    page("puzzle.xml", R"({"activity_type":"pz","activity-sub-type":"etc","activity_result_view":"now","correct-answer":"[2,1]"})",
         box("zeto:puzzletgt", R"(id="t1" data-line-group-cid="1")", 50, 80, 300, 200, "#C8E6C9") +
             box("zeto:puzzletgt", R"(id="t2" data-line-group-cid="2")", 450, 80, 300, 200, "#BBDEFB") +
             box("zeto:puzzlesrc", R"(id="p1" data-line-group-cid="1")", 100, 400, 120, 60, "#8E24AA") +
             box("zeto:puzzlesrc", R"(id="p2" data-line-group-cid="2")", 500, 400, 120, 60, "#FB8C00"));
    page("wordbank.xml",
         R"({"activity_type":"pz","activity_result_view":"now","is_drag_drop":true,"pz-src-data":["둘","하나"],"correct-answer":"[2,1]","gap-of-puzzle":12,"vertical-align":"middle"})",
         R"(    <zeto:activitytext id="question" data-quiz-question-text="true" src="{하나} 그리고 {둘}" data-activity-style="color:#1E88E5;-zeto-box-type:border" style="-zeto-horizontal-position:40px;-zeto-vertical-position:80px;width:720px;height:100px;font-size:28px;color:#222222"/>
    <zeto:puzzlesrcbox id="activity_puzzle_src_box" style="-zeto-horizontal-position:40px;-zeto-vertical-position:330px;width:720px;height:160px;background-color:#FFE082;padding:6px"/>
)");
    // A dot, then a stroke of two segments.
    page("tracing.xml",
         R"({"activity_type":"dw","ln-offset":14,"line-thick":10,"line-color":2236962,"correct-answer":"[{\"x\":40,\"y\":40,\"move\":true},{\"x\":40,\"y\":120,\"move\":true},{\"x\":200,\"y\":120,\"move\":false},{\"x\":200,\"y\":260,\"move\":false}]"})",
         box("zeto:draw", R"(id="tr")", 100, 100, 280, 300, "#FFFFFF"));
    std::ofstream(root + "/content/drag/book.xml")
        << R"(<?xml version="1.0" encoding="UTF-8"?>
<book data-base-url="/content/drag" data-common-url="/content/common" data-record-url="" activity_page_wdit="800" activity_page_height="600">
  <page data-base-url="pages/story.xml" activity_type='["ms"]'/>
  <page data-base-url="pages/lines.xml" activity_type='["ln"]'/>
  <page data-base-url="pages/puzzle.xml" activity_type='["pz"]'/>
  <page data-base-url="pages/wordbank.xml" activity_type='["pz"]'/>
  <page data-base-url="pages/tracing.xml" activity_type='["dw"]'/>
</book>
)";
  }
  // What the drag and trace lines reported, in order: each answer and each error line.
  static std::vector<std::string> dragReports(const std::vector<TimedLine>& lines) {
    std::vector<std::string> reports;
    for (const auto& l : lines) {
      const std::string t = l.text.substr(std::min(l.text.size(), l.text.find(']') + 1));
      const std::string s = t.substr(std::min(t.size(), t.find_first_not_of(' ')));
      if (s.rfind("answer ", 0) == 0 || s.rfind("no answer", 0) == 0 || s.rfind("! ", 0) == 0) reports.push_back(s);
    }
    return reports;
  }
  std::shared_ptr<rt::BitmapData> shot(const std::string& name) {
    const auto decoded = rt::ImageCodec::decodePng(readAll(dir + "/shots/" + name + ".png"));
    EXPECT_TRUE(decoded.ok()) << name;
    return decoded.ok() ? decoded.bitmap : std::make_shared<rt::BitmapData>(1, 1, false, 0);
  }
};

// Each page answered with the finger as a learner does: what the page reports after each drag,
// and what the screen shows.
TEST_F(DragRunner, EachKindOfPageTakesTheAnswerItsDragsMake) {
  int status = -1;
  const auto lines = runBook("book HOST/content/drag/book.xml\n"
                             // Story cards: beside every card the card glides back; on another the two swap.
                             "drag s1 to 700,500\ndrag s2 to s1\nsnapshot story\n"
                             // Line matching: a line from a1 to b2, one released on nothing, then a2 to b1.
                             "next\ndrag a1 to b2\ndrag a2 to 400,500\ndrag a2 to b1 4\nsnapshot lines\n"
                             // The object puzzle: each piece onto its target.
                             "next\ndrag p1 to t2\ndrag p2 to t1@100,100\nsnapshot puzzle\n"
                             // The word bank in drag mode: each word dragged into its blank.
                             "next\ndrag word:하나 to blank:1\ndrag word:둘 to blank:2\n"
                             // Tracing: a stroke beside the guide, then the guide itself.
                             "next\ntrace tr 250,20 270,40\ntrace tr\nsnapshot traced\n",
                             &status, " --snapshots " + quote(dir + "/shots"));
  const std::string out = text(lines);
  ASSERT_EQ(status, 0) << out;
  EXPECT_EQ(dragReports(lines), (std::vector<std::string>{
                                    "no answer yet", "answer [2,1,3], complete, correct",
                                    "answer [[2,0]]", "answer [[2,0]]", "answer [[2,1]], complete, correct",
                                    "answer [2,0]", "answer [2,1], complete, correct",
                                    "answer [2,0]", "answer [2,1], complete, correct",
                                    "answer \"\"", "answer \"\", complete, correct"}))
      << out;
  // The cards swapped places on the screen: the green card 2 stands in place 1, the red card 1
  // in place 2.
  auto at = [](const rt::BitmapData& s, int x, int y) { return s.getPixel(x, y) & 0xFFFFFF; };
  const auto story = shot("story");
  EXPECT_EQ(at(*story, 125, 200), 0x43A047u);
  EXPECT_EQ(at(*story, 325, 200), 0xE53935u);
  // The lines run from the right of a1 to the left of b2 and from a2 to b1: they cross in the
  // middle.
  EXPECT_EQ(at(*shot("lines"), 375, 230), 0xFF6F00u);
  // Piece 1 (purple) lies on target 2, piece 2 (orange) on target 1 where it was dropped.
  const auto puzzle = shot("puzzle");
  EXPECT_EQ(at(*puzzle, 600, 180), 0x8E24AAu);
  EXPECT_EQ(at(*puzzle, 150, 180), 0xFB8C00u);
  EXPECT_EQ(at(*puzzle, 160, 430), 0xF7F7F7u) << "piece 1's home is empty";
  // The ink of the guide's segment, in the element at (100, 100).
  EXPECT_EQ(at(*shot("traced"), 220, 220), 0x222222u);
}

// A line that names what the page does not have, a point off the stage or a bad step count
// gives the runner's error line and stops the script, with the application's status 1.
TEST_F(DragRunner, AMissingTargetOrAPointOffTheStageIsAnErrorLine) {
  const struct {
    const char* script;
    const char* message;
  } cases[] = {
      {"drag s1 to nothing", "! no element \"nothing\" on the shown page"},
      {"drag s1 to 5000,10", "! the point is at 5000,10, off the stage of "},
      {"drag -1,10 to s1", "! the point is at -1,10, off the stage of "},
      {"drag s1 to s2@0,9000", "! the point 0,9000 of \"s2\" is at 250,9100, off the stage of "},
      {"drag s1 s2", "! drag needs POINT to POINT"},
      {"drag s1 to s2 0", "! drag needs POINT to POINT"},
      {"press word:셋", "! no word piece \"셋\" in the shown page's word bank"},
      {"drag s1 to blank:1", "! no blank 1 in the shown page's question text"},
      {"trace s1", "! no tracing element \"s1\" on the shown page"},
      {"trace s1 10,10 x,2", "! \"x,2\" is not a point X,Y"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    int status = -1;
    const std::string out = text(runBook("book HOST/content/drag/book.xml\n" + std::string(c.script) + "\npage\n", &status));
    EXPECT_EQ(status, 1) << out;
    EXPECT_TRUE(has(out, c.message)) << out;
    EXPECT_FALSE(has(out, "> page")) << "the script stops at the failing line: " << out;
  }
}

}  // namespace
