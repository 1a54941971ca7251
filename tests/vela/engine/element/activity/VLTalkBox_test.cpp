// The dialogue element on real talk, role-play and free-talk pages: its settings, the lines it
// builds from the page's talk groups, its icons, the turns played line by line (the lines'
// audio fails to load here, which ends a line as a finished play does), the learner's turns on
// the scripted recorder, role play with the role toggles, and the answers given to the page.
#include "vela/engine/element/activity/VLTalkBox.h"

#include <gtest/gtest.h>

#include "rt/files/FileSystem.h"
#include "rt/image/ImageCodec.h"
#include "tests/support/SampleServiceFixture.h"
#include "tests/vela/engine/element/activity/RecordPageKit.h"
#include "vela/engine/component/VLScroller.h"
#include "vela/engine/VLConfig.h"
#include "vela/engine/element/VLButton.h"
#include "vela/engine/loader/VLImgLoader.h"

namespace {

using vela::Json;
using vela::VLTalkBox;

class TalkBox : public parlo::test::RecordPageTest {
protected:
  void SetUp() override {
    RecordPageTest::SetUp();
    root = parlo::test::tempDir("talkbox");
    put("/a.png", 40, 40, 0x00FF00);
    put("/b.png", 40, 40, 0x0000FF);
    put("/me.png", 20, 20, 0xFF00FF);
    parlo::service::ServiceOptions o;
    o.root = root;
    server = std::make_unique<parlo::test::SampleServer>(o);
    keys.push_back(viewBox.addEventListener(vela::VelaEvent::PART_INPUT_CORRECT,
                                            [this](rt::Event& e) { events.push_back(e.type()); }));
    saved = VLTalkBox::NEXT_AUTO;
  }
  void TearDown() override {
    release();
    VLTalkBox::NEXT_AUTO = saved;
    vela::VLImgLoader::clearChahe();
    RecordPageTest::TearDown();
    server.reset();
  }
  void put(const std::string& path, int w, int h, std::uint32_t rgb) {
    ASSERT_TRUE(
        rt::FileSystem::writeFile(root + path, rt::ImageCodec::encodePng(rt::BitmapData(w, h, true, 0xFF000000u | rgb))));
  }
  // The activity JSON of a dialogue: one talk group per line ("A: ..." or "B: ..."), each with
  // an audio item that cannot be loaded.
  std::string talk(const std::vector<std::string>& lines, const std::string& type = "tk", int count = -1,
                   const std::string& extra = "") const {
    Json groups = Json::array();
    for (std::size_t i = 0; i < lines.size(); ++i)
      groups.push_back(Json{{"id", "id_talk_script_" + std::to_string(i)},
                            {"data", Json::array({Json{{"type", "text"}, {"src", lines[i]}},
                                                  Json{{"type", "audio"}, {"src", server->url("/none.mp3")}}})}});
    Json a = Json::parse(activity(R"({"data":""})", type));
    a["talk_script_cnt"] = count < 0 ? static_cast<int>(lines.size()) : count;
    a["groups"] = groups;
    a["limit_middle"] = 60;
    if (!extra.empty())
      for (auto& [k, v] : Json::parse(extra).items()) a[k] = v;
    return a.dump();
  }
  // The box's "data": the role looks with the served icons, then the keys given.
  std::string data(const std::string& keysJson = "{}") const {
    Json d = Json::parse(keysJson);
    if (!d.contains("A")) d["A"] = Json{{"icon", server->url("/a.png")}};
    if (!d.contains("B")) d["B"] = Json{{"icon", server->url("/b.png")}};
    return d.dump();
  }
  static std::string toggle(const std::string& id, int x) {
    return "<zeto:togglebutton id='" + id + "' style='-zeto-horizontal-position:" + std::to_string(x) +
           "px;-zeto-vertical-position:560px;width:30px;height:30px;background-color:#888888'/>";
  }
  static std::string roles() { return toggle("id_btn_all", 10) + toggle("id_btn_a", 50) + toggle("id_btn_b", 90); }
  static std::string playToggle() { return toggle("id_btn_play_toggle", 130); }
  static std::string nextButton() {
    return "<zeto:button id='id_btn_next_script' style='-zeto-horizontal-position:170px;-zeto-vertical-position:560px;"
           "width:30px;height:30px;background-color:#888888'/>";
  }
  // A page with the dialogue (600 x 400 at the top left), the speaking element below it and
  // the controls given; played, its images in.
  VLTalkBox* page(const std::string& activityJson, const std::string& boxData, const std::string& controls = "",
                  bool play = true, const std::string& raw = "") {
    std::string quoted;
    for (char c : boxData) quoted += c == '\'' ? std::string("&apos;") : std::string(1, c);
    const std::string box = raw.empty() ? "data='" + quoted + "'" : raw;
    vela::VLPage* p = build(activityJson,
                            R"(<zeto:bgbox id='acts' data-action='[{"type":"nextpage","trigger":"event","unic":"ok","repeat":0}]' )"
                            "style='width:10px;height:10px'/>"
                            "<zeto:talkbox id='talk' " + box +
                                " style='-zeto-horizontal-position:0px;-zeto-vertical-position:0px;width:600px;"
                                "height:400px;margin-left:6px;margin-right:6px;margin-top:4px;margin-bottom:4px;"
                                "font-size:16px'/>"
                                "<zeto:record id='activity_record' style='-zeto-horizontal-position:0px;"
                                "-zeto-vertical-position:300px;width:120px;height:120px;display:none'/>" +
                                controls);
    if (!p) return nullptr;
    auto& b = child<VLTalkBox>("talk");
    EXPECT_TRUE(rt().waitFor([&] { return b.contentLoaded() && (b.scripts().empty() || b.isReady()); }, 10000));
    if (play) {
      p->playElement(false);
      runtime->stepFrames(2);
    }
    return &b;
  }
  vela::VLRecord& record() { return child<vela::VLRecord>("activity_record"); }
  vela::VLToggleButton& tg(const std::string& id) { return child<vela::VLToggleButton>(id); }
  // A learner's tap on a toggle.
  void clickToggle(const std::string& id) {
    const rt::Rectangle r = tg(id).getBounds(&runtime->stage());
    runtime->stage().tap(r.x + r.width / 2, r.y + r.height / 2);
  }
  // Runs the clock (and the network) until the condition holds.
  bool until(const std::function<bool()>& cond, int ms = 20000) {
    for (int t = 0; t < ms; t += 20) {
      if (cond()) return true;
      runtime->advance(20);
      (void)rt().waitFor([] { return false; }, 1);
    }
    return cond();
  }
  // The learner's turn on the current line: the speaking element shown with its sentence.
  bool turnOpen(VLTalkBox&) { return until([&] { return record().display(); }); }
  // One scored try of the open turn; the box hears it on the next frame.
  void speak(double score) {
    tryWith(record(), score);
    runtime->stepFrames(2);
  }
  std::vector<double> points() const { return m_points; }
  int countEvents(const std::string& type) const { return int(std::count(events.begin(), events.end(), type)); }

  std::string root;
  std::unique_ptr<parlo::test::SampleServer> server;
  bool saved = true;
  std::vector<double> m_points;
};

// --- settings ---------------------------------------------------------------------------------

TEST_F(TalkBox, SettingsAreReadWithTheirDefaultsAndRanges) {
  struct Case {
    std::string data;
    std::uint32_t wait, view;
    bool viewSS, preventDup, autoPlay;
    int click;
  } cases[] = {
      {R"({"waitTime":100,"viewTipe":1})", 100, 1, true, true, false, 0},
      {R"({"waitTime":"3000","viewTipe":"0","viewSS":"false"})", 3000, 0, false, true, false, 0},
      {R"({"waitTime":99,"viewTipe":2,"preventDup":false,"ballonClick":5})", 500, 0, true, false, false, 5},
      {R"({"waitTime":3001,"autoPlay":"yes","ballonClick":9})", 500, 0, true, true, false, 1},
      {R"({"autoPlay":true})", 500, 0, true, true, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data);
    VLTalkBox* b = page(talk({"A: 안녕하세요", "B: 네, 안녕하세요"}), data(c.data), "", false);
    ASSERT_NE(b, nullptr) << error;
    EXPECT_EQ(b->waitTime(), c.wait);
    EXPECT_EQ(b->viewType(), c.view);
    EXPECT_EQ(b->viewSS(), c.viewSS);
    EXPECT_EQ(b->preventDup(), c.preventDup);
    EXPECT_EQ(b->autoPlay(), c.autoPlay);
    EXPECT_EQ(b->ballonClick(), c.click);
  }
}

TEST_F(TalkBox, MalformedDataGivesTheDefaultsAndTheGroupsStillGiveTheLines) {
  VLTalkBox* b = page(talk({"A: 안녕하세요", "B: 네"}), "", "", false, "data='{not json'");
  ASSERT_NE(b, nullptr) << error;
  EXPECT_EQ(b->waitTime(), 500u);
  EXPECT_EQ(b->viewType(), VLTalkBox::VIEW_ACUM);
  EXPECT_TRUE(b->viewSS());
  ASSERT_EQ(b->scripts().size(), 2u);
  // No look could load an icon: the lines lay out without them and the box is ready.
  EXPECT_TRUE(b->isReady());
  // A "scripts" key of its own changes nothing: the groups decide.
  b = page(talk({"A: 하나"}), data(R"({"scripts":[{"speaker":"B","script":"x"},{"speaker":"A","script":"y"}]})"), "",
           false);
  ASSERT_EQ(b->scripts().size(), 1u);
  EXPECT_EQ(b->scripts()[0]->script(), "하나");
}

TEST_F(TalkBox, TheLinesEndAtTheFirstMissingOrMalformedGroup) {
  struct Case {
    std::vector<std::string> lines;
    int count;
    std::vector<std::string> scripts;
  } cases[] = {
      {{"A:Hello", "B :  Hi ", "A: 세 번째"}, 3, {"Hello", "Hi", "세 번째"}},
      {{"A: 하나", "B: 둘", "C: Hey", "A: 넷"}, 4, {"하나", "둘"}},
      {{"A: 하나", "A:", "B: 셋"}, 3, {"하나"}},
      {{"A: 하나", "콜론 없음"}, 2, {"하나"}},
      {{"A: 하나", "B: 둘"}, 5, {"하나", "둘"}},
      {{"A: 하나", "B: 둘"}, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines.size());
    VLTalkBox* b = page(talk(c.lines, "tk", c.count), data(), "", false);
    ASSERT_NE(b, nullptr) << error;
    std::vector<std::string> got;
    for (const auto& l : b->scripts()) got.push_back(l->script());
    EXPECT_EQ(got, c.scripts);
  }
  // Groups 0, 1 and 3 of five: two lines.
  Json a = Json::parse(talk({"A: 하나", "B: 둘", "A: 셋", "B: 넷"}, "tk", 5));
  a["groups"].erase(2);
  VLTalkBox* b = page(a.dump(), data(), "", false);
  EXPECT_EQ(b->scripts().size(), 2u);
}

// The learner's icon is loaded by its file extension without the query ("a.png?v=2" is a png);
// upper-case extensions count, other kinds of file are left out.
TEST_F(TalkBox, TheLearnerIconLoadsByItsExtensionWithoutTheQuery) {
  struct Case {
    std::string url;
    std::uint32_t state;
  } cases[] = {
      {"/me.png?v=2", vela::LoadState::LOADED},
      {"/ME.PNG", vela::LoadState::ERROR},  // the file is not there: a load error
      {"/me.svg", vela::LoadState::ERROR},
      {"", vela::LoadState::ERROR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const std::string url = c.url.empty() ? "" : server->url(c.url);
    VLTalkBox* b = page(talk({"A: 안녕"}), data(Json{{"myIconURL", url}}.dump()), "", false);
    ASSERT_NE(b, nullptr) << error;
    EXPECT_EQ(b->myIconState(), c.state);
    EXPECT_EQ(b->myIconData() != nullptr, c.state == vela::LoadState::LOADED);
    EXPECT_TRUE(b->isReady());
  }
  put("/UP.PNG", 20, 20, 0xFF00FF);
  VLTalkBox* b = page(talk({"A: 안녕"}), data(Json{{"myIconURL", server->url("/UP.PNG")}}.dump()), "", false);
  EXPECT_EQ(b->myIconState(), vela::LoadState::LOADED);
}

// --- layout -----------------------------------------------------------------------------------

TEST_F(TalkBox, TheAccumulateViewShowsLinesAsTheyArePlayedAndStacksOnlyThoseShown) {
  VLTalkBox* b = page(talk({"A: 하나", "B: 둘", "A: 셋"}), data(R"({"viewTipe":0})"), "", false);
  ASSERT_TRUE(b->isReady());
  for (const auto& l : b->scripts()) EXPECT_FALSE(l->visible());
  ASSERT_TRUE(b->scroller()->curInfo());
  EXPECT_EQ(b->scroller()->curInfo()->cntH, 0);
  b = page(talk({"A: 하나", "B: 둘", "A: 셋"}), data(R"({"viewTipe":1})"), "", false);
  double y = 0;
  for (const auto& l : b->scripts()) {
    EXPECT_TRUE(l->visible());
    EXPECT_EQ(l->y(), y);
    y += l->getHeight();
  }
  EXPECT_EQ(b->scroller()->curInfo()->cntH, std::round(y));
}

// --- the hint row (VLConfig::talkUseMoreInfo) ------------------------------------------------

// Boxes and lines keep what they were made with, so each switch of the setting empties both
// pools; the setting is off again after every test.
class TalkBoxHintRow : public TalkBox {
protected:
  void TearDown() override {
    hintRow(false);
    TalkBox::TearDown();
  }
  void hintRow(bool on) {
    release();
    VLTalkBox::clearPool();
    vela::VLTalkScript::clearPool();
    vela::VLConfig::talkUseMoreInfo = on;
  }
  // A dialogue whose lines have translations, and the box's data with a hint look.
  std::string talkWithTranslations(const std::vector<std::string>& lines) const {
    Json a = Json::parse(talk(lines));
    for (auto& g : a["groups"])
      g["data"].push_back(Json{{"type", "translation"}, {"src", Json{{"en", "Hello {there}"}, {"ja", "やあ"}}}});
    return a.dump();
  }
  std::string hintData() {
    put("/h.png", 16, 20, 0xFF8000);
    const Json hint{{"icon", server->url("/h.png")}, {"bgColor_N", "#C0C0FF"}};
    return data(Json{{"viewTipe", 1}, {"hint", hint}}.dump());
  }
  std::vector<double> heights(const VLTalkBox& b) const {
    std::vector<double> out;
    for (const auto& l : b.scripts()) out.push_back(l->getHeight());
    return out;
  }
};

TEST_F(TalkBoxHintRow, LinesWithTheHintRowStackByBothRows) {
  const std::string activity = talkWithTranslations({"A: 하나", "B: 둘", "A: 셋"});
  VLTalkBox* b = page(activity, hintData(), "", false);
  ASSERT_NE(b, nullptr) << error;
  EXPECT_EQ(b->cfgHint(), nullptr);
  for (const auto& l : b->scripts()) EXPECT_FALSE(l->hasHintRow());
  const std::vector<double> without = heights(*b);

  hintRow(true);
  b = page(activity, hintData(), "", false);
  ASSERT_NE(b, nullptr) << error;
  // The hint look is configured from "hint" and settled with the others before the lines lay out.
  ASSERT_NE(b->cfgHint(), nullptr);
  EXPECT_EQ(b->cfgHint()->state(), vela::LoadState::LOADED);
  ASSERT_TRUE(b->isReady());
  ASSERT_EQ(b->scripts().size(), 3u);
  double y = 0;
  for (std::size_t i = 0; i < b->scripts().size(); ++i) {
    const auto& l = b->scripts()[i];
    EXPECT_TRUE(l->hasHintRow());
    ASSERT_NE(l->hintIcon()->bitmapData(), nullptr);
    EXPECT_EQ(l->hintIcon()->bitmapData()->width(), 16);
    // The balloon row loses half a padding; the hint row adds its box and a padding.
    EXPECT_GT(l->getHeight(), without[i] + 20);
    EXPECT_EQ(l->y(), y);
    y += l->getHeight();
  }
  EXPECT_EQ(b->scroller()->curInfo()->cntH, std::round(y));
  // The hint box of the second line is drawn under its balloon, in the stage's snapshot.
  const auto& second = *b->scripts()[1];
  const rt::Rectangle icon = second.hintIcon()->getBounds(&runtime->stage());
  auto snap = runtime->stage().snapshot();
  EXPECT_EQ(snap->getPixel(int(icon.x + 8), int(icon.y + 10)) & 0xFFFFFF, 0xFF8000u);
  EXPECT_EQ(snap->getPixel(int(icon.x + 8), int(icon.y - 2)) & 0xFFFFFF, 0xC0C0FFu);
}

TEST_F(TalkBoxHintRow, TheTranslationToggleSwitchesTheLinesOnlyWithoutTheHintRow) {
  const std::string activity = talkWithTranslations({"A: 하나", "B: 둘"});
  const std::string toggleBtn = toggle("id_btn_script_toggle", 10);
  for (bool on : {false, true}) {
    SCOPED_TRACE(on);
    hintRow(on);
    VLTalkBox* b = page(activity, hintData(), toggleBtn);
    ASSERT_NE(b, nullptr) << error;
    const std::vector<double> before = heights(*b);
    clickToggle("id_btn_script_toggle");
    ASSERT_TRUE(tg("id_btn_script_toggle").toggleOn());
    for (const auto& l : b->scripts()) EXPECT_EQ(l->viewTrans(), !on);
    if (on) {
      EXPECT_EQ(heights(*b), before);
    }
  }
}

// --- turns ------------------------------------------------------------------------------------

// Three learner lines scored 70, 80 and 91: turn answers 70 and 80, then the final answer
// round(241 / 3) = 80 with the correct action; "part_input_correct" after each turn but the last.
TEST_F(TalkBox, ATalkPageReportsEachTurnAndTheAverageAtTheEnd) {
  std::vector<std::pair<bool, double>> answers;
  VLTalkBox* b = page(talk({"A: 하나", "B: 둘", "A: 셋"}), data(R"({"autoPlay":true})"));
  ASSERT_NE(b, nullptr) << error;
  ASSERT_TRUE(b->bPlay());
  for (double s : {70.0, 80.0, 91.0}) {
    ASSERT_TRUE(turnOpen(*b)) << s;
    EXPECT_EQ(record().datas(), vela::VLRecord::toRecgStr(b->scripts()[b->playIdx()]->script()));
    speak(s);
    answers.push_back({false, m_page->activity()->user_point()});
  }
  EXPECT_TRUE(b->studyComplete());
  EXPECT_EQ(b->playIdx(), 3);
  EXPECT_FALSE(b->bPlay());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(b->scripts()[i]->score(), (std::vector<double>{70, 80, 91})[i]);
  EXPECT_EQ(answers[0].second, 70);
  EXPECT_EQ(answers[1].second, 80);
  EXPECT_TRUE(m_page->activity()->user_isAll());
  EXPECT_EQ(m_page->activity()->user_point(), 80);
  EXPECT_TRUE(fired("ok"));
  EXPECT_EQ(countEvents(vela::VelaEvent::PART_INPUT_CORRECT), 2);
  EXPECT_FALSE(record().display());
}

// A learner's line hides its text from its start until its recording is complete.
TEST_F(TalkBox, ALearnersLineShowsItsTextOnlyOnceItsRecordingIsComplete) {
  VLTalkBox* b = page(talk({"A: 하나", "B: 둘"}), data(R"({"autoPlay":true})"));
  ASSERT_TRUE(turnOpen(*b));
  const auto& line = *b->scripts()[0];
  EXPECT_FALSE(line.textLayer().visible());
  EXPECT_TRUE(line.focused());
  speak(75);
  EXPECT_TRUE(line.textLayer().visible());
}

TEST_F(TalkBox, WithANextButtonATurnWaitsForItsPress) {
  VLTalkBox* b = page(talk({"A: 하나", "B: 둘"}), data(R"({"autoPlay":true})"), nextButton());
  auto& next = child<vela::VLButton>("id_btn_next_script");
  EXPECT_FALSE(next.display());
  ASSERT_TRUE(turnOpen(*b));
  speak(65);
  EXPECT_TRUE(next.display());
  EXPECT_EQ(b->playIdx(), 0);
  runtime->advance(2000);
  EXPECT_EQ(b->playIdx(), 0) << "waits for the button";
  rt::MouseEvent down(rt::MouseEvent::MOUSE_DOWN);
  next.dispatchEvent(down);
  EXPECT_FALSE(next.display());
  EXPECT_EQ(m_page->activity()->user_point(), 65);
  runtime->advance(499);
  EXPECT_EQ(b->playIdx(), 0);
  runtime->advance(1);
  EXPECT_EQ(b->playIdx(), 1);
}

TEST_F(TalkBox, WithoutNextAutoTheTurnStaysOpenUntilTheHostGoesOn) {
  VLTalkBox::NEXT_AUTO = false;
  VLTalkBox* b = page(talk({"A: 하나", "B: 둘"}), data(R"({"autoPlay":true})"));
  ASSERT_TRUE(turnOpen(*b));
  speak(90);
  runtime->advance(2000);
  EXPECT_EQ(b->playIdx(), 0);
  EXPECT_TRUE(record().callResultFunction("fnGotoNext"));
  EXPECT_EQ(b->playIdx(), 1);
  EXPECT_FALSE(record().display());
}

TEST_F(TalkBox, PausingRestartsTheCurrentLineOnTheNextPlay) {
  VLTalkBox* b = page(talk({"B: 하나", "B: 둘", "A: 셋"}, "rp"), data(R"({"autoPlay":true})"), roles());
  EXPECT_EQ(b->runMode(), "all");
  ASSERT_TRUE(until([&] { return b->playIdx() == 1; }));
  m_page->pauseElement();
  EXPECT_TRUE(b->bPlay()) << "kept for the next play";
  EXPECT_EQ(b->playIdx(), 1);
  EXPECT_FALSE(b->stepPending());
  m_page->playElement(false);
  EXPECT_EQ(b->playIdx(), 1);
  EXPECT_TRUE(b->scripts()[1]->focused());
}

// --- mends --------------------------------------------------------------------------------------

// A free-talk box has no lines: a play, by itself or asked for, starts no wait and leaves the box
// stopped; a complete callback nevertheless delivered counts the dialogue as complete.
TEST_F(TalkBox, AFreeTalkBoxWithoutLinesStartsNoWait) {
  VLTalkBox* b = page(talk({"A: 하나"}, "ft"), data(R"({"autoPlay":true})"));
  ASSERT_NE(b, nullptr) << error;
  EXPECT_TRUE(b->isFreeTalk());
  EXPECT_TRUE(b->scripts().empty());
  EXPECT_FALSE(b->waiting());
  b->playFrom(-1);
  EXPECT_FALSE(b->waiting());
  EXPECT_FALSE(b->bPlay());
  runtime->stepFrames(5);
  EXPECT_FALSE(b->waiting());
}

// Without a recorder a turn's result is score 0 and no curves.
class VanishingRecorder : public parlo::test::ScriptedRecorder {
public:
  BytesPtr pcmData() override {
    vela::VLRecorderLoader::setRecorder(nullptr);
    return pcm;
  }
};

TEST_F(TalkBox, ATurnWithoutARecorderScoresZeroWithEmptyCurves) {
  auto gone = std::make_shared<VanishingRecorder>();
  recorder->pitch = Json::array({1, 2, 3});
  VLTalkBox* b = page(talk({"A: 하나", "B: 둘"}), data(R"({"autoPlay":true})"), nextButton());
  ASSERT_TRUE(turnOpen(*b));
  vela::VLRecorderLoader::setRecorder(gone);
  gone->scores(88);
  gone->pitch = Json::array({1, 2, 3});
  record().startRecord(nullptr);
  gone->complete();
  runtime->stepFrames(3);
  EXPECT_EQ(vela::VLRecorderLoader::recorder(), nullptr);
  EXPECT_EQ(b->scripts()[0]->score(), 0);
  EXPECT_EQ(b->pitchs(), Json::array());
  EXPECT_EQ(b->pitchs_ref(), Json::array());
  // Going on reads the score again: still none.
  b->gotoNext();
  EXPECT_EQ(m_page->activity()->user_point(), 0);
  vela::VLRecorderLoader::setRecorder(recorder);
}

// After completion the current index lies past the last line: the play toggle plays nothing and
// stays off.
TEST_F(TalkBox, AfterCompletionThePlayToggleStaysOff) {
  VLTalkBox* b = page(talk({"A: 하나", "B: 둘"}), data(), playToggle());
  auto& pp = tg("id_btn_play_toggle");
  EXPECT_FALSE(pp.toggleOn());
  ASSERT_FALSE(b->bPlay());
  clickToggle("id_btn_play_toggle");
  EXPECT_TRUE(pp.toggleOn());
  for (double s : {70.0, 90.0}) {
    ASSERT_TRUE(turnOpen(*b)) << s;
    speak(s);
  }
  ASSERT_TRUE(until([&] { return b->studyComplete(); }));
  EXPECT_EQ(m_page->activity()->user_point(), 80);
  EXPECT_EQ(b->playIdx(), 2);
  EXPECT_FALSE(pp.toggleOn());
  clickToggle("id_btn_play_toggle");
  EXPECT_FALSE(b->bPlay());
  EXPECT_FALSE(pp.toggleOn());
  EXPECT_EQ(b->playIdx(), 2);
  b->playFrom(-1);  // the geometry's play command
  EXPECT_FALSE(b->bPlay());
  EXPECT_FALSE(pp.toggleOn());
}

// Starting a role-play page switches the all-roles toggle on; its handler, run at once, starts
// or stops the run itself, and the start that switched it does not go on after it: the run is
// then either playing line 0 with the play toggle on, or stopped at line 0 with it off.
TEST_F(TalkBox, TheAllRolesToggleSwitchedOnByAPlayLeavesOneConsistentRun) {
  struct Case {
    bool playToggle, autoPlay, byToggleClick;
    bool playing;
  } cases[] = {
      {false, true, false, true},   // the page's play starts the dialogue
      {true, true, true, true},     // the play toggle starts it; "autoPlay" lets it run
      {true, false, true, false},   // the play toggle arms the listening run at line 0
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.playToggle) + std::to_string(c.autoPlay));
    const std::string d = c.autoPlay ? R"({"autoPlay":true})" : "{}";
    VLTalkBox* b = page(talk({"A: 하나", "B: 둘"}, "rp"), data(d), roles() + (c.playToggle ? playToggle() : ""));
    ASSERT_NE(b, nullptr) << error;
    if (c.byToggleClick) clickToggle("id_btn_play_toggle");
    EXPECT_TRUE(tg("id_btn_all").toggleOn());
    // A stopped run waits at line 0 unfocused, its audio not started; a playing one has line 0
    // focused.
    EXPECT_EQ(b->scripts()[0]->focused(), c.playing);
    if (!c.playing) {
      EXPECT_FALSE(b->scripts()[0]->isPlayingSound());
    }
    EXPECT_EQ(b->playIdx(), 0);
    EXPECT_EQ(b->bPlay(), c.playing);
    if (c.playToggle) {
      EXPECT_EQ(tg("id_btn_play_toggle").toggleOn(), c.playing);
    }
    // A stopped run plays nothing; a playing run goes on through both lines to the end.
    runtime->advance(3000);
    (void)until([&] { return b->studyComplete(); }, c.playing ? 20000 : 1000);
    EXPECT_EQ(b->studyComplete(), c.playing);
    if (!c.playing) {
      EXPECT_EQ(b->playIdx(), 0);
      EXPECT_FALSE(b->scripts()[0]->isPlayingSound());
      // The second tap plays the armed run.
      clickToggle("id_btn_play_toggle");
      EXPECT_TRUE(b->bPlay());
      EXPECT_TRUE(until([&] { return b->studyComplete(); }));
    }
  }
}

// --- role play ----------------------------------------------------------------------------------

// Listening to all lines, then "playSeq" A: 2 x "waitTime" after the last line, toggle A goes on
// and the A lines become turns; the average answers only once the B lines hold scores too.
TEST_F(TalkBox, ARolePlayRunsAllThenAThenBAndAnswersOnlyWithEveryLineScored) {
  VLTalkBox* b = page(talk({"A: 하나", "B: 둘", "A: 셋", "B: 넷"}, "rp"), data(R"({"autoPlay":true,"playSeq":"A"})"),
                      roles());
  ASSERT_NE(b, nullptr) << error;
  EXPECT_EQ(b->runMode(), "all");
  // The last line ends when its audio's failure arrives from the network, which may be in the
  // middle of one of until's steps: the wait counts from that moment, which the all-roles
  // toggle going off marks, not from where until stops the clock.
  double endedAt = -1;
  rt::Connection ended = tg("id_btn_all").addEventListener(vela::VLToggleButton::TOGGLE_OFF,
                                                           [&](rt::Event&) { endedAt = runtime->now(); });
  ASSERT_TRUE(until([&] { return b->studyComplete(); }));
  ended.disconnect();
  ASSERT_GE(endedAt, 0);
  ASSERT_LT(runtime->now() - endedAt, 999);
  EXPECT_FALSE(record().display()) << "the learner only listened";
  EXPECT_TRUE(b->bPlay()) << "the role run is pending";
  EXPECT_TRUE(b->stepPending());
  runtime->advance(endedAt + 999 - runtime->now());
  EXPECT_FALSE(tg("id_btn_a").toggleOn());
  runtime->advance(1);
  EXPECT_TRUE(tg("id_btn_a").toggleOn());
  EXPECT_EQ(b->runMode(), "a");
  for (double s : {60.0, 80.0}) {
    ASSERT_TRUE(turnOpen(*b)) << s;
    EXPECT_EQ(b->scripts()[b->playIdx()]->speaker(), "A");
    speak(s);
  }
  ASSERT_TRUE(until([&] { return b->studyComplete(); }));
  EXPECT_FALSE(m_page->activity()->user_isAll()) << "the B lines hold no score";
  EXPECT_EQ(countEvents("user_input"), 0);
  // The learner takes role B.
  clickToggle("id_btn_b");
  EXPECT_EQ(b->runMode(), "b");
  for (double s : {90.0, 100.0}) {
    ASSERT_TRUE(turnOpen(*b)) << s;
    EXPECT_EQ(b->scripts()[b->playIdx()]->speaker(), "B");
    speak(s);
  }
  ASSERT_TRUE(until([&] { return b->studyComplete(); }));
  EXPECT_TRUE(m_page->activity()->user_isAll());
  EXPECT_EQ(m_page->activity()->user_point(), 83);  // round(330 / 4)
}

TEST_F(TalkBox, ARolePlayWithTwoOfTheThreeTogglesPlaysLikeATalkPage) {
  VLTalkBox* b = page(talk({"A: 하나", "B: 둘"}, "rp"), data(R"({"autoPlay":true})"),
                      toggle("id_btn_all", 10) + toggle("id_btn_a", 50));
  ASSERT_TRUE(turnOpen(*b));
  EXPECT_EQ(b->runMode(), "");
}

TEST_F(TalkBox, ARoleToggleSwitchedOnBeforeTheBoxPlaysSwitchesItselfOff) {
  VLTalkBox* b = page(talk({"A: 하나", "B: 둘"}, "rp"), data(), roles(), false);
  ASSERT_NE(b, nullptr);
  tg("id_btn_a").setToggleOn(true);
  EXPECT_FALSE(tg("id_btn_a").toggleOn());
  EXPECT_FALSE(b->bPlay());
  EXPECT_EQ(b->playIdx(), -1);
}

TEST_F(TalkBox, TheTalkProgressIsWhatTheSpeakingElementUploadsWith) {
  VLTalkBox* b = page(talk({"A: 하나", "B: 둘"}), data(R"({"autoPlay":true})"));
  ASSERT_TRUE(turnOpen(*b));
  ASSERT_TRUE(vela::VLRecord::pageParts().talkProgress);
  auto p = vela::VLRecord::pageParts().talkProgress(*m_page);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->first, 0);
  EXPECT_EQ(p->second, 2);
}

}  // namespace
