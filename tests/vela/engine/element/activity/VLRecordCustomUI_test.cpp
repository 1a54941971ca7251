// The skin made of the page's own elements: a try driven by page buttons and movies through its
// states on the snapshot, toggle buttons in their place, what every state shows, pages that
// lack the controls, and controls let go of.
#include "vela/engine/element/activity/VLRecordCustomUI.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "rt/display/BitmapData.h"
#include "rt/display/Stage.h"
#include "rt/files/FileSystem.h"
#include "rt/image/ImageCodec.h"
#include "tests/support/SampleServiceFixture.h"
#include "tests/vela/engine/element/activity/RecordPageKit.h"
#include "vela/engine/activity/IActivityHosts.h"
#include "vela/engine/activity/VLActivity.h"
#include "vela/engine/element/VLButton.h"
#include "vela/engine/element/VLEmbedMovie.h"
#include "vela/engine/loader/VLImgLoader.h"
#include "vela/engine/recorder/ZETORECORD.h"

namespace {

using parlo::test::RecordPageTest;
using vela::VLButton;
using vela::VLConfig;
using vela::VLEmbedMovie;
using vela::VLRecord;
using vela::VLRecordCustomUI;
using vela::VLToggleButton;

// The pictures of the controls, and the movie's backdrop.
constexpr std::uint32_t REC = 0xFF0000, REC_OFF = 0x808080, REC_ON = 0xFFFF00, PLAY = 0x00FF00, PLAY_OFF = 0x006600,
                        PLAY_ON = 0x00FFFF, MOVIE = 0x0000FF, WHITE = 0xFFFFFF;
// Where the record and play controls stand (their movies over them in the plain layout).
constexpr int REC_X = 210, PLAY_X = 410, CTRL_Y = 30;

class PageSkin : public RecordPageTest {
protected:
  void SetUp() override {
    RecordPageTest::SetUp();
    root = parlo::test::tempDir("pageskin");
    parlo::service::ServiceOptions o;
    o.root = root;
    server = std::make_unique<parlo::test::SampleServer>(o);
    const std::pair<const char*, std::uint32_t> pictures[] = {{"rec", REC},   {"rec_off", REC_OFF},   {"rec_on", REC_ON},
                                                              {"play", PLAY}, {"play_off", PLAY_OFF}, {"play_on", PLAY_ON}};
    for (auto& [name, rgb] : pictures) {
      rt::BitmapData b(40, 40, true, 0xFF000000u | rgb);
      put(std::string("/s/") + name + ".png", rt::ImageCodec::encodePng(b));
    }
    auto clip = rt::FileSystem::readFile(parlo::test::sourcePath("assets/clips/test_clip.json"));
    ASSERT_TRUE(clip);
    put("/s/clip.json", *clip);
  }
  void TearDown() override {
    release();
    vela::VLImgLoader::clearChahe();
    server.reset();
    RecordPageTest::TearDown();
  }
  void put(const std::string& path, const std::string& data) {
    std::filesystem::create_directories(std::filesystem::path(root + path).parent_path());
    ASSERT_TRUE(rt::FileSystem::writeFile(root + path, data));
  }
  std::string url(const std::string& path) const { return server->url(path); }

  // A button with its pictures (normal, disabled, on, on disabled) at x.
  std::string button(const char* tag, const std::string& id, const std::string& pic, int x) const {
    auto src = [&](const std::string& name) { return url("/s/" + name + ".png"); };
    return std::string("<") + tag + " id='" + id + "' src='" + src(pic) + "' data-src-diasble='" + src(pic + "_off") +
           "' data-src-on='" + src(pic + "_on") + "' data-src-on-disable='" + src(pic + "_off") +
           "' style='-zeto-horizontal-position:" + std::to_string(x) +
           "px;-zeto-vertical-position:20px;width:40px;height:40px'/>";
  }
  // A movie of 120 x 80 at x, y.
  std::string movie(const std::string& id, int x, int y = 20) const {
    return "<embed id='" + id + "' src='" + url("/s/clip.json") + "' style='-zeto-horizontal-position:" +
           std::to_string(x) + "px;-zeto-vertical-position:" + std::to_string(y) + "px;width:120px;height:80px'/>";
  }
  // The activity's keys naming the four controls.
  static std::string keys(const std::string& rec = "rec", const std::string& stop = "recstop",
                          const std::string& play = "play", const std::string& pause = "pause") {
    return R"(,"custom_ui":"y","btn_record":")" + rec + R"(","btn_record_stop":")" + stop + R"(","btn_play":")" +
           play + R"(","btn_pause":")" + pause + "\"";
  }
  // Push buttons with a movie over each; toggle buttons with the movies elsewhere.
  std::string plain() const {
    return button("zeto:button", "rec", "rec", 200) + movie("recstop", 200) + button("zeto:button", "play", "play", 400) +
           movie("pause", 400);
  }
  std::string toggles() const {
    return button("zeto:togglebutton", "rec", "rec", 200) + movie("recstop", 200, 300) +
           button("zeto:togglebutton", "play", "play", 400) + movie("pause", 400, 300);
  }
  // The speaking page with these controls, played, its pictures in.
  VLRecord* page(const std::string& controls, const std::string& extra = keys()) {
    vela::VLPage* p = build(activity(R"({"data":"학교에 가요"})", "rc", extra),
                            "<zeto:record id='activity_record' style='width:120px;height:120px' " + triggerActions() +
                                "/>" + controls);
    if (!p) return nullptr;
    p->playElement(false);
    EXPECT_TRUE(settle([&] {
      for (const char* id : {"rec", "play"})
        if (auto* b = dynamic_cast<VLButton*>(m_page->getChildByID(id, false)))
          for (const auto& s : b->infos())
            if (!s->isLoaded()) return false;
      return true;
    }));
    return &child<VLRecord>("activity_record");
  }
  VLRecordCustomUI& skin(VLRecord& r) {
    auto* s = dynamic_cast<VLRecordCustomUI*>(r.skin());
    EXPECT_TRUE(s) << "the page-element skin is in use";
    if (!s) throw std::runtime_error("no page-element skin");
    return *s;
  }
  VLEmbedMovie& film(const std::string& id) { return child<VLEmbedMovie>(id); }
  // Runs the loop (network and frames) until done.
  bool settle(const std::function<bool()>& done) {
    for (int i = 0; i < 400 && !done(); ++i) {
      runtime->waitFor(done, 25);
      runtime->stepFrame();
    }
    return done();
  }
  bool playing(VLEmbedMovie& m) {
    if (!settle([&] { return m.currentTime() > 0; })) return false;
    const int before = m.currentTime();
    runtime->stepFrames(6);
    return m.isPlaying() && m.currentTime() != before;
  }
  std::uint32_t pixel(int x, int y) { return runtime->stage().snapshot()->getPixel(x, y); }
  void tap(int x, int y) { runtime->stage().tap(x, y); }
  // What the controls show: R(ecord), S(top element), P(lay), Z (pause element), "_" for a
  // hidden one; a toggle adds "+" when on and "-" when off; "!" marks a disabled button.
  static std::string look(const VLRecordCustomUI& s) {
    std::string out;
    auto add = [&](char letter, vela::VLElement* e) {
      if (!e) return;
      if (!out.empty()) out += ' ';
      auto* b = dynamic_cast<VLButton*>(e);
      auto* t = dynamic_cast<VLToggleButton*>(e);
      if (!t && !e->display()) out += '_';
      else out += letter;
      if (t) out += t->toggleOn() ? '+' : '-';
      if (b && b->disable()) out += '!';
    };
    add('R', s.recordButton());
    add('S', s.recordStopElement());
    add('P', s.playButton());
    add('Z', s.pauseElement());
    return out;
  }
  // Counts the toggle events of a button in seen.
  void count(VLToggleButton& b) {
    for (const char* t : {VLToggleButton::TOGGLE_ON, VLToggleButton::TOGGLE_OFF, VLToggleButton::CLICK_TOGGLE}) {
      std::string name = t;
      hooks.push_back(b.addEventListener(t, [this, name](rt::Event&) { ++seen[name]; }));
    }
  }

  std::string root;
  std::unique_ptr<parlo::test::SampleServer> server;
  std::map<std::string, int> seen;
  std::vector<rt::Connection> hooks;
};

TEST_F(PageSkin, PushButtonsAndMoviesTakeTurnsThroughATry) {
  VLRecord* r = page(plain());
  ASSERT_NE(r, nullptr) << error;
  auto& s = skin(*r);
  ASSERT_TRUE(s.recordButton() && s.recordStopElement() && s.playButton() && s.pauseElement());
  EXPECT_EQ(s.width_org(), 30);
  // Ready: the record button, the play button disabled before any recording, no movie.
  EXPECT_EQ(pixel(REC_X, CTRL_Y), REC);
  EXPECT_EQ(pixel(PLAY_X, CTRL_Y), PLAY_OFF);
  EXPECT_EQ(pixel(REC_X + 60, CTRL_Y + 50), WHITE);
  EXPECT_FALSE(film("recstop").display_org()) << "hidden as authored";

  // A tap on the record button starts the try; its movie takes its place and plays.
  refreshOwn(*r);
  tap(REC_X, CTRL_Y);
  EXPECT_EQ(recorder->callsOf("start"), 1);
  EXPECT_EQ(r->recorderState(), VLRecord::STATE_RECORDING);
  EXPECT_TRUE(fired("record_recording"));
  EXPECT_TRUE(fired("record_start"));
  ASSERT_TRUE(playing(film("recstop")));
  EXPECT_EQ(pixel(REC_X, CTRL_Y), MOVIE);
  EXPECT_EQ(pixel(PLAY_X, CTRL_Y), PLAY_OFF);
  EXPECT_EQ(look(s), "_ S P! _");

  // A tap on the movie stops the try; the evaluation brings the record button back and a
  // recording to play.
  tap(REC_X + 60, CTRL_Y + 40);
  EXPECT_EQ(recorder->callsOf("stop"), 1);
  recorder->scores(90);
  recorder->pcm = std::make_shared<vela::IRecorder::Bytes>(320000, 1);  // ten seconds
  recorder->complete();
  runtime->stepFrames(2);
  EXPECT_EQ(r->recorderState(), VLRecord::STATE_RECORDED);
  EXPECT_EQ(film("recstop").currentTime(), 1);
  EXPECT_FALSE(film("recstop").isPlaying());
  runtime->stepFrames(2);
  EXPECT_EQ(pixel(REC_X, CTRL_Y), REC);
  EXPECT_EQ(pixel(PLAY_X, CTRL_Y), PLAY);

  // Play: the pause movie stands in for the play button until tapped.
  tap(PLAY_X, CTRL_Y);
  EXPECT_EQ(r->recorderState(), VLRecord::STATE_PLAYING);
  ASSERT_TRUE(playing(film("pause")));
  EXPECT_EQ(pixel(PLAY_X, CTRL_Y), MOVIE);
  EXPECT_EQ(look(s), "R _ _ Z");
  tap(PLAY_X + 60, CTRL_Y + 40);
  EXPECT_EQ(r->recorderState(), VLRecord::STATE_PAUSED);
  runtime->stepFrames(2);
  EXPECT_EQ(pixel(PLAY_X, CTRL_Y), PLAY);
  EXPECT_EQ(pixel(PLAY_X + 60, CTRL_Y + 50), WHITE);

  // A playback that runs to its end gives the play button back too.
  tap(PLAY_X, CTRL_Y);
  ASSERT_EQ(r->recorderState(), VLRecord::STATE_PLAYING);
  runtime->advance(11000);
  EXPECT_EQ(r->recorderState(), VLRecord::STATE_PAUSED);
  EXPECT_EQ(look(s), "R _ P _");
}

TEST_F(PageSkin, TogglesSwitchWithTheTryAndLeaveTheMoviesAlone) {
  VLRecord* r = page(toggles());
  ASSERT_NE(r, nullptr) << error;
  auto& s = skin(*r);
  ASSERT_TRUE(s.recordToggle() && s.playToggle());
  EXPECT_EQ(s.recordStopElement(), nullptr) << "a record toggle stops the try itself";
  EXPECT_EQ(s.pauseElement(), nullptr);
  count(*s.recordToggle());
  auto& rec = seen;
  EXPECT_EQ(pixel(REC_X, CTRL_Y), REC);
  EXPECT_EQ(pixel(PLAY_X, CTRL_Y), PLAY_OFF);

  // The learner switches it on: one try, the toggle stays on while recording.
  tap(REC_X, CTRL_Y);
  EXPECT_EQ(recorder->callsOf("start"), 1);
  EXPECT_EQ(rec[VLToggleButton::CLICK_TOGGLE], 1);
  EXPECT_EQ(look(s), "R+ P-!");
  runtime->stepFrames(2);
  EXPECT_EQ(pixel(REC_X, CTRL_Y), REC_ON);
  // The movies named beside the toggles keep their authored display and take no taps.
  EXPECT_TRUE(film("recstop").display());
  EXPECT_TRUE(film("pause").display());
  tap(REC_X + 60, 340);
  EXPECT_EQ(recorder->callsOf("stop"), 0);
  // Off again: the try stops.
  tap(REC_X, CTRL_Y);
  EXPECT_EQ(recorder->callsOf("stop"), 1);
  recorder->scores(90);
  recorder->pcm = std::make_shared<vela::IRecorder::Bytes>(32000, 1);  // one second
  recorder->complete();
  runtime->stepFrames(3);
  EXPECT_EQ(look(s), "R- P-");
  EXPECT_EQ(pixel(PLAY_X, CTRL_Y), PLAY);

  // Play on and off.
  tap(PLAY_X, CTRL_Y);
  EXPECT_EQ(r->recorderState(), VLRecord::STATE_PLAYING);
  runtime->stepFrames(2);
  EXPECT_EQ(pixel(PLAY_X, CTRL_Y), PLAY_ON);
  runtime->advance(600);  // a second tap at once would be a double click
  tap(PLAY_X, CTRL_Y);
  EXPECT_EQ(r->recorderState(), VLRecord::STATE_PAUSED);
  EXPECT_EQ(look(s), "R- P-");

  // A try started by the element (autoplay) switches the toggle on with its own events but
  // no click, so no second try is asked for.
  rec.clear();
  s.startRecordUI(nullptr);
  EXPECT_EQ(recorder->callsOf("start"), 2);
  EXPECT_EQ(rec[VLToggleButton::TOGGLE_ON], 1);
  EXPECT_EQ(rec[VLToggleButton::CLICK_TOGGLE], 0);
  EXPECT_EQ(look(s), "R+ P-!");
}

TEST_F(PageSkin, EachStateShowsItsModeOnTheControls) {
  struct Case {
    const char* state;
    bool autoUpload, held;
    const char *plain, *toggles;
  } cases[] = {
      {"ready", false, false, "R _ P! _", "R- P-!"},
      {"recordInit", false, false, "_ S P! _", "R+ P-!"},
      {"recording", false, false, "_ S P! _", "R+ P-!"},
      {"paused", false, false, "R _ P! _", "R- P-!"},
      {"recorded", true, true, "R! _ P! _", "R-! P-!"},
      {"uploading", false, true, "R! _ P! _", "R-! P-!"},
      {"paused", true, true, "R _ P _", "R- P-"},
      {"recorded", false, true, "R _ P _", "R- P-"},
      {"playing", false, true, "R _ _ Z", "R- P+"},
      {"recordError", false, true, "R _ P _", "R- P-"},
      {"try again", false, true, "R _ P _", "R- P-"},
      {"error", false, true, "R _ P _", "R- P-"},
      {"loading", false, true, "R _ P _", "R- P-"},
      {"nonsense", false, true, "R _ P _", "R- P-"},
      {"ready", false, false, "R _ P! _", "R- P-!"},
  };
  for (bool toggle : {false, true}) {
    VLRecord* r = page(toggle ? toggles() : plain());
    ASSERT_NE(r, nullptr) << error;
    auto& s = skin(*r);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.state) + (toggle ? " (toggles)" : " (push buttons)"));
      const bool holds = r->pcmData() && !r->pcmData()->empty();
      if (c.held && !holds) tryWith(*r, 90);
      if (!c.held && holds) r->initElement();
      ASSERT_EQ(r->pcmData() && !r->pcmData()->empty(), c.held);
      VLConfig::recorderAutoUpload = c.autoUpload;
      s.setState(c.state, "", false);
      EXPECT_EQ(s.state(), c.state);
      EXPECT_EQ(look(s), toggle ? c.toggles : c.plain);
    }
    VLConfig::recorderAutoUpload = false;
  }
}

TEST_F(PageSkin, AfterAnAutomaticUploadThePlayButtonWakes) {
  VLConfig::recorderAutoUpload = true;
  VLRecord* r = page(plain());
  ASSERT_NE(r, nullptr) << error;
  auto& s = skin(*r);
  EXPECT_EQ(look(s), "R _ P! _");
  recorder->scores(90);
  r->startRecord(nullptr);
  recorder->complete();
  EXPECT_EQ(r->recorderState(), VLRecord::STATE_RECORDED);
  EXPECT_EQ(look(s), "R! _ P! _") << "busy while the recording goes up";
  // The upload (to no address) ends: the recording is held and can be played.
  runtime->stepFrames(2);
  EXPECT_EQ(r->recorderState(), VLRecord::STATE_PAUSED);
  EXPECT_EQ(look(s), "R _ P _");
  // Shown again when the element plays on the stage: a finished recording is a held one, and
  // nothing fires.
  s.setState(VLRecord::STATE_RECORDED, "", false);
  EXPECT_EQ(look(s), "R! _ P! _");
  refreshOwn(*r);
  s.addClip();
  EXPECT_EQ(s.state(), VLRecord::STATE_PAUSED);
  EXPECT_EQ(look(s), "R _ P _");
  EXPECT_FALSE(fired("record_stop"));
}

TEST_F(PageSkin, ARefusedTryLeavesTheToggleOff) {
  VLRecord* r = page(toggles(), keys() + R"(,"user_input_delay":true)");
  ASSERT_NE(r, nullptr) << error;
  auto& s = skin(*r);
  // The page waits for a guide that has not played yet.
  struct Unplayed : vela::IGuidePlayer {
    bool isOneTimePlayed() const override { return false; }
    bool ownerDontPlayGuide() const override { return false; }
  };
  auto guide = std::make_shared<Unplayed>();
  m_page->activity()->addGuidePlayer(guide);
  ASSERT_FALSE(m_page->activity()->canUserInput());
  tap(REC_X, CTRL_Y);
  EXPECT_EQ(recorder->callsOf("start"), 0);
  EXPECT_EQ(look(s), "R- P-!") << "the toggle shows what the element does";
  // Play before any recording: the toggle is disabled and a tap changes nothing.
  tap(PLAY_X, CTRL_Y);
  EXPECT_EQ(r->recorderState(), VLRecord::STATE_READY);
  EXPECT_EQ(look(s), "R- P-!");
}

TEST_F(PageSkin, WithoutItsControlsTheSkinStillRunsTheTry) {
  const std::string box = "<zeto:bgbox id='box' style='-zeto-horizontal-position:600px;width:40px;height:40px'>" +
                          button("zeto:button", "inner", "rec", 0) + "</zeto:bgbox>";
  struct Case {
    const char* name;
    std::string extra;
  } cases[] = {
      {"no keys", R"(,"custom_ui":"y")"},
      {"ids of no child", keys("none1", "none2", "none3", "none4")},
      {"no buttons under the button keys", keys("box", "", "recstop", "")},
      {"a button below a direct child", keys("inner", "", "inner", "")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VLRecord* r = page(movie("recstop", 200) + box, c.extra);
    ASSERT_NE(r, nullptr) << error;
    auto& s = skin(*r);
    EXPECT_EQ(look(s), "");
    // States are kept and the element's triggers still fire.
    refreshOwn(*r);
    s.startRecordUI(nullptr);
    EXPECT_EQ(s.state(), VLRecord::STATE_RECORDING);
    EXPECT_TRUE(fired("record_recording"));
    recorder->scores(90);
    recorder->complete();
    runtime->stepFrames(2);
    EXPECT_EQ(r->scorePos(), 2);
    EXPECT_TRUE(fired("record_success"));
    // The elements on the page keep their authored display and take no taps for the skin.
    EXPECT_TRUE(film("recstop").display());
    const int starts = recorder->callsOf("start");
    tap(260, 60);
    tap(610, 30);
    EXPECT_EQ(recorder->callsOf("start"), starts);
    (void)runtime->stage().snapshot();
  }
}

// The default skin is made for a page that shows it: a page of its own controls makes none, and
// the same element on a plain page afterwards shows it.
TEST_F(PageSkin, TheDefaultSkinIsMadeForAPageThatShowsIt) {
  vela::VLRecordSmallUI::resetShared();
  VLRecord* r = page(plain());
  ASSERT_NE(r, nullptr);
  skin(*r);
  EXPECT_EQ(vela::VLRecordSmallUI::clip(), nullptr) << "no recorder clip for a page of its own controls";
  const VLRecord* before = r;
  release();
  VLRecord* again = page("", "");
  ASSERT_EQ(again, before);
  EXPECT_NE(dynamic_cast<vela::VLRecordSmallUI*>(again->skin()), nullptr);
  ASSERT_NE(vela::VLRecordSmallUI::clip(), nullptr);
  EXPECT_NE(vela::VLRecordSmallUI::clip()->stage(), nullptr) << "the default skin shows its clip";
}

TEST_F(PageSkin, TapsOnAnotherElementsTurnDoNothing) {
  VLRecord* r = page(plain());
  ASSERT_NE(r, nullptr) << error;
  auto& s = skin(*r);
  vela::VLRecorderLoader::setUi(nullptr);
  tap(REC_X, CTRL_Y);
  EXPECT_EQ(recorder->callsOf("start"), 0);
  // A state given meanwhile is kept and shows when the element claims the recorder again.
  s.setState(VLRecord::STATE_RECORDING, "", true);
  EXPECT_EQ(look(s), "R _ P! _");
  r->playElement(false);
  EXPECT_EQ(look(s), "_ S P! _");
}

TEST_F(PageSkin, AfterDestoryNoControlKeepsAHandler) {
  // A push record button with its movie, a play toggle.
  VLRecord* r = page(button("zeto:button", "rec", "rec", 200) + movie("recstop", 200) +
                     button("zeto:togglebutton", "play", "play", 400));
  ASSERT_NE(r, nullptr) << error;
  auto& s = skin(*r);
  VLEmbedMovie& stop = film("recstop");
  auto& play = child<VLToggleButton>("play");
  EXPECT_TRUE(stop.hasEventListener(rt::MouseEvent::CLICK));
  EXPECT_TRUE(play.hasEventListener(VLToggleButton::CLICK_TOGGLE));
  // Loading again registers nothing twice: one tap, one try.
  s.load();
  s.setState(VLRecord::STATE_READY, "", false);
  tap(REC_X, CTRL_Y);
  EXPECT_EQ(recorder->callsOf("start"), 1);
  ASSERT_TRUE(playing(stop));
  tap(REC_X + 60, CTRL_Y + 40);
  EXPECT_EQ(recorder->callsOf("stop"), 1);
  recorder->fail();
  s.destory();
  EXPECT_FALSE(stop.hasEventListener(rt::MouseEvent::CLICK));
  EXPECT_FALSE(play.hasEventListener(VLToggleButton::CLICK_TOGGLE));
  EXPECT_EQ(look(s), "");
  tap(REC_X, CTRL_Y);
  EXPECT_EQ(recorder->callsOf("start"), 1);
}

}  // namespace
