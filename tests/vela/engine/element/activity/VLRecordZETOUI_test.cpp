/*
 * Checks the pitch recorder's skin from its table of states up to a full try with the real
 * recorder fed from a WAV file. Most tests load a page, give the skin a state or drive the
 * element, and compare the visible pieces as one string of words; others count pixels to prove
 * that curves, the time line and the stacking order are really drawn. The clip and its controls
 * are static and shared between elements, so the claim on the recorder decides whose skin may
 * change them. Delays run on the runtime's clock, which the tests advance by hand.
 */
#include "vela/engine/element/activity/VLRecordZETOUI.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "rt/display/BitmapData.h"
#include "rt/display/Shape.h"
#include "rt/files/FileSystem.h"
#include "rt/mic/Microphone.h"
#include "rt/mic/WavFileMicSource.h"
#include "vela/engine/recorder/VLZETORecorder.h"
#include "rt/text/TextField.h"
#include "tests/vela/engine/element/activity/ClipSkinKit.h"

namespace {

using parlo::test::ClipSkinTest;
using vela::Json;
using vela::VLConfig;
using vela::VLRecord;
using vela::VLRecordZETOUI;
using UI = vela::VLRecordZETOUI;

class PitchSkin : public ClipSkinTest {
protected:
  // The recorder type has to be set before a page is built, because the element's default skin
  // follows from it.
  void SetUp() override {
    ClipSkinTest::SetUp();
    VLConfig::redorderType = VLRecord::TYPE_ZETO;
  }
  // Null stands for two failures, a page that wasn't built and a clip that didn't load in time, so
  // one assertion in the test covers both.
  VLRecord* speakingPage(const std::string& act = activity(R"({"data":"학교에 가요"})")) {
    VLRecord* r = page(act);
    if (r && !loaded(UI::clip(), UI::recordBtn())) return nullptr;
    return r;
  }
  UI& skin(VLRecord& r) { return *dynamic_cast<UI*>(r.skin()); }
  // The words come in the order of the calls below. A minus after a button's name means it shows
  // but is disabled: "uploading" gives "upload-", and the button's enable() is then false. Needs
  // the clip to exist, since its children are looked up directly.
  static std::string shown() {
    std::string s;
    button(s, UI::recordBtn(), "rec");
    button(s, UI::recordStopBtn(), "recstop");
    button(s, UI::playBtn(), "play");
    button(s, UI::stopBtn(), "stop");
    button(s, UI::uploadBtn(), "upload");
    shownPart(s, UI::clip(), "msg_ready", "ready");
    shownPart(s, UI::clip(), "msg_rocrding", "recording");
    shownPart(s, UI::clip(), "msg_complete", "complete");
    shownPart(s, UI::clip(), "msg_playing", "playing");
    shownPart(s, UI::clip(), "icon_alert", "alert");
    shownObject(s, UI::clip()->child("error_msg").get(), "error");
    shownObject(s, UI::clip()->child("graph_canvas").get(), "graph");
    shownObject(s, UI::timeLine(), "line");
    shownObject(s, UI::graphAni(), "ani");
    shownObject(s, UI::waitingAni(), "wait");
    // Named "mark" to keep it apart from msg_complete, which already gives "complete".
    shownPart(s, UI::clip(), "mc_complete", "mark");
    return s;
  }
};

TEST_F(PitchSkin, IsTheDefaultSkinOfThePitchRecorderAndShowsEachState) {
  VLRecord* r = speakingPage();
  ASSERT_NE(r, nullptr) << error;
  ASSERT_NE(dynamic_cast<UI*>(r->skin()), nullptr) << "the pitch recorder's skin, not the small one";
  auto& s = skin(*r);
  ASSERT_TRUE(s.showsClip());
  // The clock isn't advanced between rows, so "recorded" appears without its upload button, which
  // comes after a delay, while "paused" has it at once.
  struct Case {
    const char* state;
    const char* shows;
  } cases[] = {
      {"ready", "rec play- ready"},
      {"error", "rec play- ready alert error"},
      {"recordError", "rec play- ready"},
      {"try again", "rec play- ready"},
      {"recordInit", "recstop play- ready"},
      {"recording", "recstop play- recording ani"},
      {"recorded", "rec play complete graph"},
      {"paused", "rec play upload complete graph"},
      {"playing", "rec- stop playing graph line"},
      {"uploading", "rec- play- upload- complete graph wait"},
      {"loading", "rec- play- upload- complete graph wait"},
      {"nonsense", ""},
  };
  for (const Case& c : cases) {
    // The message goes in with every state, which shows that only "error" displays it.
    s.setState(c.state, "마이크 오류", false);
    EXPECT_EQ(shown(), c.shows) << c.state;
    EXPECT_EQ(s.state(), c.state);
  }
  s.setState("error", "마이크 오류", false);
  EXPECT_EQ(dynamic_cast<rt::TextField*>(UI::clip()->child("error_msg").get())->text(), "마이크 오류");
  // Without the graph neither the canvas nor the play-time line shows.
  s.setViewGraph(false);
  s.setState("playing", "", false);
  EXPECT_EQ(shown(), "rec- stop playing");
  EXPECT_FALSE(s.playTimeRunning());
}

TEST_F(PitchSkin, TheUploadButtonOfARecognitionTryComesTwoSecondsLater) {
  VLRecord* r = speakingPage();
  ASSERT_NE(r, nullptr) << error;
  auto& s = skin(*r);
  s.setState("recorded", "", false);
  // 1990 ms stops just short of the delay and the next 20 ms make 2010, so the two checks hold it
  // to that narrow window.
  runtime->advance(1990);
  EXPECT_FALSE(UI::uploadBtn()->visible());
  runtime->advance(20);
  EXPECT_EQ(shown(), "rec play upload complete graph");
  // Uploaded meanwhile: the mark instead of the button.
  s.setState("recorded", "", false);
  // Set after the state but before the delay ends, so the delayed step has to look at the flag
  // when it runs and not when it was scheduled.
  s.setUploaded();
  runtime->advance(2010);
  EXPECT_EQ(shown(), "rec play complete graph mark");
  // Another state before the delay: the delayed step shows nothing.
  s.setState("recorded", "", false);
  // This state shows the upload button disabled, so the check after the delay asks for enable()
  // and not for visible().
  s.setState("uploading", "", false);
  runtime->advance(2010);
  EXPECT_FALSE(UI::uploadBtn()->enable());
  EXPECT_FALSE(UI::clip()->child("mc_complete")->visible());
  // A new try forgets the upload.
  s.startRecordUI(nullptr);
  EXPECT_FALSE(s.uploaded());
}

TEST_F(PitchSkin, APlainRecordingShowsTheUploadButtonAtOnce) {
  VLRecord* r = speakingPage(plainActivity());
  ASSERT_NE(r, nullptr) << error;
  ASSERT_EQ(r->recordType(), 1);
  // No time is advanced before the check, so the button has to come from setState itself.
  skin(*r).setState("recorded", "", false);
  EXPECT_TRUE(UI::uploadBtn()->visible() && UI::uploadBtn()->enable());
}

TEST_F(PitchSkin, ATryRunsThroughWaitingToTheGraphAndTheTriggersFire) {
  VLRecord* r = speakingPage();
  ASSERT_NE(r, nullptr) << error;
  auto& s = skin(*r);
  // Clears the way for the trigger checks, which are meant to see what the tap starts and not what
  // playing the page did.
  refreshOwn(*r);
  // A tap on the record button starts the try.
  rt::Rectangle b = UI::recordBtn()->getBounds(&runtime->stage());
  runtime->stage().tap(b.x + b.width / 2, b.y + b.height / 2);
  EXPECT_EQ(recorder->callsOf("start"), 1);
  EXPECT_TRUE(ownFired("record_recording"));
  EXPECT_TRUE(ownFired("record_start"));
  EXPECT_EQ(shown(), "recstop play- recording ani");
  // Swaps the controls without a new state: the stop button gives way to a disabled record button,
  // and the skin goes on reporting "recording".
  r->recordCompleting();
  EXPECT_EQ(shown(), "rec- play- recording wait") << "the waiting view keeps the state's message";
  EXPECT_EQ(s.state(), "recording");
  recorder->scores(90);
  // Scores and curves are placed on the test recorder before complete(), since that call makes the
  // element fetch them.
  recorder->pitch = Json::array({0, 20, 60, 80, 40, 0});
  recorder->refPitch = Json::array({0, 30, 50, 70, 30, 0});
  refreshOwn(*r);
  recorder->complete();
  runtime->stepFrames(2);
  EXPECT_TRUE(ownFired("record_success"));
  EXPECT_EQ(s.state(), "recorded");
  EXPECT_EQ(shown(), "rec play complete graph");
  EXPECT_EQ(s.pitchs(), recorder->pitch);
  // The learner's curve is drawn in the canvas, in the record colour.
  const int red = pixelsIn(*UI::clip()->child("graph_canvas"), recordColour);
  EXPECT_GT(red, 40) << "pixels of the learner curve";
  // The graph off: setGraphData drops the curves, and addClip draws nothing again.
  s.setViewGraph(false);
  // The result is false and the stored curve becomes null even though a curve was passed in, so
  // nothing is kept for a later redraw.
  EXPECT_FALSE(s.setGraphData(Json::array({1, 2}), nullptr));
  EXPECT_TRUE(s.pitchs().is_null());
}

TEST_F(PitchSkin, ThePlayTimeLineFollowsThePlayback) {
  VLRecord* r = speakingPage();
  ASSERT_NE(r, nullptr) << error;
  auto& s = skin(*r);
  // One second of float samples at 22.05 kHz.
  recorder->scores(90);
  // 22050 samples of 4 bytes each make 88200 bytes. The length matters because the play position
  // is a fraction of the whole: 500 ms of this second should read about 0.5.
  recorder->pcm = std::make_shared<vela::IRecorder::Bytes>(88200, 0);
  recorder->pitch = Json::array({0, 20, 60, 80, 40, 0});
  r->startRecord(nullptr);
  recorder->complete();
  runtime->stepFrames(2);
  ASSERT_EQ(s.state(), "recorded");
  r->playClick(nullptr);
  ASSERT_EQ(s.state(), "playing");
  EXPECT_TRUE(s.playTimeRunning());
  runtime->advance(500);
  const double pos = r->getPlayPosition();
  ASSERT_GT(pos, 0.2);
  ASSERT_LT(pos, 0.8);
  // Measured in the parent's coordinates, the same ones in which the canvas's x is given.
  rt::Rectangle line = UI::timeLine()->getBounds(UI::timeLine()->parent());
  auto* canvas = UI::clip()->child("graph_canvas").get();
  const double W = 180;  // the canvas's rest width
  // The curve area leaves 10 at each side of the canvas. At position 0.5 the line's centre is
  // expected at x + 10 + 160 * 0.5, that is 90 from the canvas's left edge.
  EXPECT_NEAR(line.x + line.width / 2, canvas->x() + 10 + (W - 20) * r->getPlayPosition(), 2.5);
  EXPECT_NEAR(line.height, 100, 3) << "across the canvas";
  // Drawn inverted over the white page: a dark line.
  EXPECT_GT(pixelsIn(*UI::timeLine(), [](std::uint32_t c) { return red(c) + green(c) + blue(c) < 3 * 0x50; }), 60);
  // Stopping leads to "paused" and not to "ready", because the recording is still there to be
  // played.
  r->stopClick(nullptr);
  EXPECT_EQ(s.state(), "paused");
  EXPECT_FALSE(s.playTimeRunning());
  EXPECT_FALSE(UI::timeLine()->visible());
}

TEST_F(PitchSkin, AddClipShowsTheStoredStateAndRedrawsTheStoredCurves) {
  VLRecord* r = speakingPage();
  ASSERT_NE(r, nullptr) << error;
  auto& s = skin(*r);
  s.setState("error", "설정 오류", false);
  s.setState("recorded", "", false);
  // True means the curves were kept, which the redraw after addClip relies on.
  ASSERT_TRUE(s.setGraphData(Json::array({0, 30, 60, 0}), Json::array({0, 40, 50, 0})));
  // Refreshed here so that a trigger started by addClip would be noticed.
  refreshOwn(*r);
  s.addClip();
  EXPECT_EQ(s.state(), "paused");
  EXPECT_FALSE(ownFired("record_stop")) << "no triggers";
  auto* canvas = dynamic_cast<rt::Sprite*>(UI::clip()->child("graph_canvas").get());
  EXPECT_FALSE(canvas->graphics().empty()) << "the stored curves drawn again";
}

TEST_F(PitchSkin, OnlyTheClaimantsSkinActsAndPausingUnhooksTheButtons) {
  // The shortest time limit, 3 s from the onset, ends the try within the file.
  VLRecord* r = speakingPage(activity(R"({"data":"학교에 가요","record_time_over":100})"));
  ASSERT_NE(r, nullptr) << error;
  // The 100 asked for in the activity is raised to 300, the lower bound, counted in hundredths of
  // a second.
  ASSERT_EQ(r->timeOver(), 300);
  auto& s = skin(*r);
  s.setState("ready", "", false);
  // From here the skin has no claim, so neither a state with triggers nor the waiting view may
  // alter what "ready" left on screen.
  vela::VLRecorderLoader::setUi(nullptr);
  s.setState("playing", "", true);
  EXPECT_EQ(shown(), "rec play- ready") << "stored only";
  s.viewWaiting();
  EXPECT_EQ(shown(), "rec play- ready");
  // Playing takes the claim back and pausing then unhooks the buttons, so the pause acts on a skin
  // that really was in charge.
  r->playElement(false);
  ASSERT_TRUE(r->ownsRecorder());
  r->pauseElement();
  rt::Rectangle b = UI::recordBtn()->getBounds(&runtime->stage());
  // The claim is handed back by hand so that the tap fails because of the unhooked buttons and not
  // for want of a claim. The casts go down to VLRecord and then up to its owner interface, sharing
  // ownership with the element.
  vela::VLRecorderLoader::setUi(std::static_pointer_cast<vela::IRecorderOwner>(std::static_pointer_cast<VLRecord>(r->shared())));
  s.setState("ready", "", false);
  runtime->stage().tap(b.x + b.width / 2, b.y + b.height / 2);
  EXPECT_EQ(recorder->callsOf("start"), 0) << "a paused skin's buttons do nothing";
}

TEST_F(PitchSkin, WithoutItsClipFilesTheSkinStillWorks) {
  rt::FileSystem::setApplicationDirectory(parlo::test::tempDir("noclips"));
  // Uses page() and not speakingPage(), which waits for the clip's files and would return null
  // here.
  VLRecord* r = page(activity(R"({"data":"학교에 가요"})"));
  ASSERT_NE(r, nullptr) << error;
  for (int i = 0; i < 20; ++i) {
    runtime->waitFor([] { return false; }, 5);
    runtime->stepFrame();
  }
  auto& s = skin(*r);
  for (const char* state : {"ready", "error", "recordInit", "recording", "recorded", "paused", "playing", "uploading"})
    s.setState(state, "x", true);
  s.setState("ready", "", false);
  s.startRecordUI(nullptr);
  r->recordCompleting();
  recorder->scores(85);
  recorder->complete();
  // Runs past the two-second delay, so the step that brings the upload button is also tried with
  // the pieces missing.
  runtime->advance(2100);
  EXPECT_EQ(s.state(), "recorded");
  (void)runtime->stage().snapshot();
  rt::FileSystem::setApplicationDirectory("");
}

// The real pitch recorder, fed a sox recording through the WAV microphone: a tone after a
// pause is recorded, analysed (the waiting view) and drawn as the learner's curve.
TEST_F(PitchSkin, TheRealPitchRecorderDrivesTheSkinFromAWavRecording) {
  if (std::system("command -v sox >/dev/null 2>&1") != 0) GTEST_SKIP() << "sox is installed by setup.sh";
  const std::string wav = parlo::test::tempDir("pitchskin") + "/tone.wav";
  // The file has 0.6 s of silence, a 1.2 s tone rising from 220 to 330 Hz and 3.2 s of silence, 5
  // s in all. With the onset near 0.6 s, the 3 s limit falls at about 3.6 s, well before the end.
  // The -D switch turns dither off, so the pauses hold no added noise.
  const std::string cmd = "sox -D -n -r 22050 -c 1 -b 16 " + wav +
                          " synth 1.2 sine 220:330 vol 0.5 pad 0.6 3.2 >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  rt::Microphone::setDefault(*runtime, std::make_shared<rt::Microphone>(std::make_unique<rt::WavFileMicSource>(wav, 50)));
  // The old instance goes first, so getInstance() makes a new recorder after the WAV microphone
  // has become the default. It replaces the test recorder before the page is built.
  vela::VLZETORecorder::destroyInstance();
  vela::VLRecorderLoader::setRecorder(vela::VLZETORecorder::getInstance());
  // The shortest time limit, 3 s from the onset, ends the try within the file.
  VLRecord* r = speakingPage(activity(R"({"data":"학교에 가요","record_time_over":100})"));
  ASSERT_NE(r, nullptr) << error;
  ASSERT_EQ(r->timeOver(), 300);
  auto& s = skin(*r);
  s.setState("ready", "", false);
  rt::Rectangle b = UI::recordBtn()->getBounds(&runtime->stage());
  runtime->stage().tap(b.x + b.width / 2, b.y + b.height / 2);
  // Starts with the state the tap led to. Later ones are added only on a change, so the list holds
  // the path and not one entry per step.
  std::vector<std::string> seen{s.state()};
  bool waited = false;
  // Gives the try at most 400 steps of 25 ms, 10 s on the runtime's clock, and leaves early once
  // the curve is ready.
  for (int i = 0; i < 400 && s.state() != "recorded"; ++i) {
    runtime->advance(25);
    if (seen.back() != s.state()) seen.push_back(s.state());
    // Kept as a separate flag because the waiting view doesn't change the state and so can't
    // appear in the list.
    waited = waited || UI::waitingAni()->visible();
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"recordInit", "recording", "recorded"}));
  EXPECT_TRUE(waited) << "the waiting view while the recording is analysed";
  ASSERT_EQ(s.state(), "recorded");
  EXPECT_EQ(shown(), "rec play complete graph");
  ASSERT_TRUE(s.pitchs().is_array());
  EXPECT_GT(s.pitchs().size(), 20u);
  // The curve on screen: pixels of the record colour in the canvas.
  const int red = pixelsIn(*UI::clip()->child("graph_canvas"), recordColour);
  EXPECT_GT(red, 100);
  runtime->advance(2100);
  EXPECT_EQ(shown(), "rec play upload complete graph");
  // The test recorder is put back before the real one is destroyed, so the loader isn't left
  // pointing at an instance that is going away.
  vela::VLRecorderLoader::setRecorder(recorder);
  vela::VLZETORecorder::destroyInstance();
  rt::Microphone::setDefault(*runtime, nullptr);
}

TEST_F(PitchSkin, ItsPiecesStackOverTheClipsOthersFromTheErrorIconToTheWaitingAnimation) {
  VLRecord* r = speakingPage();
  ASSERT_NE(r, nullptr) << error;
  vela::ZETORECORD& clip = *UI::clip();
  const std::vector<std::string> expected = {"icon_alert", "error_msg",  "graph_canvas", "time_line",
                                             "graph_ani",  "btn_rec",    "btn_rec_stop", "btn_play",
                                             "btn_stop",   "btn_upload", "mc_complete",  "mc_waiting"};
  ASSERT_GE(clip.numChildren(), int(expected.size()));
  // Further children may lie beneath, so the comparison counts back from the top: with 20 children
  // and 12 expected names it would start at index 8.
  const int first = clip.numChildren() - int(expected.size());
  std::vector<std::string> top;
  for (int i = first; i < clip.numChildren(); ++i) top.push_back(clip.getChildAt(i)->name());
  EXPECT_EQ(top, expected);
  // The pieces are the clip's own children, found by name, under these.
  for (const char* n : {"msg_ready", "msg_rocrding", "msg_complete", "msg_playing"}) {
    auto part = clip.child(n);
    ASSERT_NE(part, nullptr) << n;
    EXPECT_EQ(part->parent(), &clip) << n;
    EXPECT_LT(clip.getChildIndex(part.get()), first) << n;
  }
  // The buttons on top are the skin's controls.
  EXPECT_EQ(clip.getChildAt(first + 5).get(), UI::recordBtn());
  // The offsets are positions in the expected list counted from 0: 5 is btn_rec and 9 is
  // btn_upload.
  EXPECT_EQ(clip.getChildAt(first + 9).get(), UI::uploadBtn());
}

TEST_F(PitchSkin, WhereThePiecesMeetTheUpperOneIsDrawn) {
  VLRecord* r = speakingPage();
  ASSERT_NE(r, nullptr) << error;
  auto& s = skin(*r);
  // The error state gives both the icon and the message something to draw for the last row of the
  // table.
  s.setState("error", "마이크 오류 마이크 오류", false);
  runtime->stepFrame();
  vela::ZETORECORD& clip = *UI::clip();
  // Each channel may be off by up to 9, which leaves room for smoothing at the edges.
  auto near = [](std::uint32_t c, int r, int g, int b) {
    return std::abs(red(c) - r) < 10 && std::abs(green(c) - g) < 10 && std::abs(blue(c) - b) < 10;
  };
  // The upper piece is moved onto the lower one (wide layout: buttons 60 x 60 from x 10, 80,
  // 220 at y 70; the drawing from x 240).
  struct Case {
    const char* upper;
    rt::DisplayObject* lower;
    rt::Point move;
    rt::Rectangle region;
    // Held as std::function so that lambdas with and without captures fit in one table.
    std::function<bool(std::uint32_t)> test;
  } cases[] = {
      {"mc_complete", UI::uploadBtn(), {-276, -20}, {225, 75, 50, 50},
       [&](std::uint32_t c) { return near(c, 0x43, 0xA0, 0x47); }},
      {"mc_waiting", UI::recordBtn(), {-405, -10}, {15, 75, 50, 50},
       [&](std::uint32_t c) { return near(c, 144, 164, 174); }},
      {"error_msg", clip.child("icon_alert").get(), {-30, 0}, {361, 56, 28, 28},
       [](std::uint32_t c) { return red(c) + green(c) + blue(c) < 200; }},
  };
  for (const Case& c : cases) {
    auto upper = clip.child(c.upper);
    ASSERT_NE(upper, nullptr) << c.upper;
    ASSERT_NE(c.lower, nullptr) << c.upper;
    const Overlap o = overlap(clip, *upper, *c.lower, c.move, c.region, c.test);
    // Guards the next check: if the upper piece drew nothing, both counts could be 0 and 0 >= 0
    // would pass.
    EXPECT_GT(o.alone, 20) << c.upper << " drawn there";
    // At least nine tenths of the piece's own pixels must survive with the other piece in place;
    // with 300 alone, 270 are needed.
    EXPECT_GE(o.over, o.alone * 9 / 10) << c.upper << " over " << c.lower->name();
  }
}

TEST_F(PitchSkin, TwoElementsDrawingInTurnDrawTheSameCurve) {
  VLRecord* first = speakingPage();
  ASSERT_NE(first, nullptr) << error;
  const Json learner = Json::array({0, 20, 60, 80, 40, 0}), reference = Json::array({0, 30, 50, 70, 30, 0});
  auto* canvas = UI::clip()->child("graph_canvas").get();
  // Draws the canvas alone into a clear 200 x 120 picture, so the comparison doesn't depend on
  // where either page sits on the stage.
  auto drawn = [&] {
    auto pic = std::make_shared<rt::BitmapData>(200, 120, true, 0);
    pic->draw(*canvas);
    return pic;
  };
  first->drawGraph(learner, reference);
  // Copied before the second element draws, because both use the same canvas and the first curves
  // would be gone afterwards.
  auto mine = drawn();
  // A second element on another page takes the clip and draws the same curves into the canvas
  // that holds the first one's.
  vela::VLPage* p2 = buildBeside(activity(R"({"data":"둘"})"), children());
  ASSERT_NE(p2, nullptr);
  auto& second = child<VLRecord>("activity_record");
  p2->playElement(false);
  ASSERT_TRUE(skin(second).showsClip());
  second.drawGraph(learner, reference);
  auto theirs = drawn();
  int differ = 0, ink = 0;
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 200; ++x) {
      // A pixel counts as ink when its alpha isn't 0, since the picture starts fully clear.
      ink += (mine->getPixel32(x, y) >> 24) ? 1 : 0;
      differ += mine->getPixel32(x, y) != theirs->getPixel32(x, y) ? 1 : 0;
    }
  // Without enough ink two empty pictures would also be equal, and the check below would prove
  // nothing.
  EXPECT_GT(ink, 100);
  EXPECT_EQ(differ, 0);
}

}  // namespace
