#include "vela/engine/element/activity/VLRecordCommonUI.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "rt/files/FileSystem.h"
#include "rt/text/TextField.h"
#include "tests/support/TestSupport.h"
#include "tests/vela/engine/element/activity/ClipSkinKit.h"
#include "vela/engine/element/base/VLPageHost.h"
#include "vela/widgets/progressbar/ZETOPROGRESS.h"

namespace {

using parlo::test::ClipSkinTest;
using vela::Json;
using vela::VLConfig;
using vela::VLRecord;
using UI = vela::VLRecordCommonUI;

class FullSkin : public ClipSkinTest {
protected:
  void SetUp() override {
    ClipSkinTest::SetUp();
    VLConfig::recorderUI = VLConfig::UI_DEFAULT;
    bar = rt::make<vela::ZETOPROGRESS>();
    vela::VLPageHost::progressBar = [this] { return bar.get(); };
  }
  // Gives null when the page fails to build or when the clip and its record button do not load.
  // Tests check the pointer first, because skin and shown dereference what they get without a
  // check.
  VLRecord* speakingPage(const std::string& act = activity(R"({"data":"학교에 가요"})")) {
    VLRecord* r = page(act);
    if (r && !loaded(UI::clip(), UI::recordBtn())) return nullptr;
    return r;
  }
  UI& skin(VLRecord& r) { return *dynamic_cast<UI*>(r.skin()); }
  // Words are added in the fixed order of these calls, so an expected string has to follow it:
  // buttons, messages, alert, titles, legend, then error, graph and the animations. With nothing
  // visible the string is empty.
  static std::string shown() {
    std::string s;
    button(s, UI::recordBtn(), "rec");
    button(s, UI::recordStopBtn(), "recstop");
    button(s, UI::playBtn(), "play");
    button(s, UI::stopBtn(), "stop");
    button(s, UI::tryAgainBtn(), "retry");
    button(s, UI::uploadBtn(), "upload");
    for (auto [part, as] : {std::pair{"msg_excellent", "excellent"}, {"msg_goodjob", "goodjob"}, {"msg_ready", "ready"},
                            {"msg_rocrding", "recording"}, {"msg_complete", "complete"},
                            {"msg_recg_complete", "recgcomplete"}, {"icon_alert", "alert"},
                            {"title_recording", "trec"}, {"title_intonation", "tint"}, {"line_info", "legend"}})
      shownPart(s, UI::clip(), part, as);
    shownObject(s, UI::clip()->child("error_msg").get(), "error");
    shownObject(s, UI::clip()->child("graph_canvas").get(), "graph");
    shownObject(s, UI::graphAni(), "ani");
    shownObject(s, UI::readyGoAni(), "count");
    return s;
  }
  // One try that leaves the element in this band (-1: a failed try) with this result count.
  void tryGiving(VLRecord& r, int band, int results) {
    // A score of 90 lands in band 2, 70 in band 1 and 10 in band 0. For band -1 the outcome comes
    // from fail, not from the score.
    recorder->scores(band == 2 ? 90 : band == 1 ? 70 : 10);
    recorder->count = results;
    r.startRecord(nullptr);
    if (band < 0) recorder->fail();
    else recorder->complete();
    // The band is read after two frames, which give the outcome time to reach the element. A
    // mismatch returns from this helper but not from the calling test, as gtest's fatal assertions
    // leave the current function only.
    runtime->stepFrames(2);
    ASSERT_EQ(r.scorePos(), band);
  }
  static std::string line() { return UI::resultText()->visible() ? UI::resultText()->text() : "-"; }
  static double lineSize() { return UI::resultText()->defaultTextFormat().size.value_or(0); }

  std::shared_ptr<vela::ZETOPROGRESS> bar;
};

TEST_F(FullSkin, IsTheDefaultSkinAndShowsEachState) {
  VLRecord* r = speakingPage();
  ASSERT_NE(r, nullptr) << error;
  ASSERT_NE(dynamic_cast<UI*>(r->skin()), nullptr);
  auto& s = skin(*r);
  // The band and result count describe the try made first; the state is then forced on top of it.
  // In the paused state, switching the graph off swaps tint, legend and graph for recgcomplete and
  // trec. The exclamation mark tells two lines apart: "Try again!" in the error and try again
  // states, "Try again" after a poor or failed try that is recorded or paused.
  struct Case {
    const char* state;
    int band, results;
    bool graph;
    const char* shows;
    const char* result;
  } cases[] = {
      {"ready", 0, 1, true, "rec ready trec", "-"},
      {"error", -1, 0, true, "rec complete alert error", "Try again!"},
      {"recordError", -1, 0, true, "rec complete trec", "Try again!"},
      {"try again", 0, 0, true, "rec complete trec", "Try again!"},
      {"recordInit", 0, 0, true, "recstop ready trec", "-"},
      {"recording", 0, 0, true, "recstop recording trec ani", "-"},
      {"recorded", 2, 1, true, "play retry excellent tint legend graph", "-"},
      {"recorded", 1, 1, true, "play retry goodjob tint legend graph", "-"},
      {"recorded", 0, 1, true, "play retry complete tint legend graph", "Try again"},
      // A failed try keeps the last result count: one result, so "Try again".
      {"paused", -1, 0, true, "retry complete tint legend graph", "Try again"},
      {"paused", 0, 1, false, "play retry complete recgcomplete trec", "Try again"},
      {"playing", 2, 1, true, "stop retry excellent tint legend graph", "-"},
      {"uploading", 2, 1, true, "", "-"},
      {"nonsense", 2, 1, true, "", "-"},
  };
  // The rows share one element, so their order matters: the failed paused row relies on the result
  // count of one left by the row before it.
  for (const Case& c : cases) {
    tryGiving(*r, c.band, c.results);
    s.setViewGraph(c.graph);
    s.setState(c.state, "마이크 오류", false);
    EXPECT_EQ(shown(), c.shows) << c.state << " band " << c.band;
    EXPECT_EQ(line(), c.result) << c.state << " band " << c.band;
  }
  s.setState("error", "마이크 오류", false);
  EXPECT_EQ(dynamic_cast<rt::TextField*>(UI::clip()->child("error_msg").get())->text(), "마이크 오류");
}

// Made ahead while its page is off stage (a neighbour's page, before the turn to it), the
// skin's clip comes on stage in its ready view, its first snapshot drawn, without making an
// animation in that frame.
TEST_F(FullSkin, ItsClipMadeAheadOffStageComesOnStageWithoutMakingAnAnimation) {
  rt::AnimationClip::forgetBuilt();
  VLRecord* r = page(activity(R"({"data":"학교에 가요"})"), false);
  ASSERT_NE(r, nullptr) << error;
  ASSERT_TRUE(loaded(UI::clip(), UI::recordBtn()));
  int none = 0;
  EXPECT_FALSE(r->prepareAhead(none));
  const std::uint64_t start = rt::AnimationClip::animationsBuilt();
  int pieces = 0;
  for (int budget = 1; !r->prepareAhead(budget) && pieces < 100; budget = 1) ++pieces;
  EXPECT_GT(pieces, 10) << "a clip for each unit of budget";
  EXPECT_GE(rt::AnimationClip::animationsBuilt() - start, std::uint64_t(pieces));
  const std::uint64_t before = rt::AnimationClip::animationsBuilt();
  runtime->stage().addChild(m_page);
  EXPECT_EQ(r->recorderState(), "ready");
  EXPECT_TRUE(skin(*r).showsClip());
  EXPECT_EQ(shown(), "rec ready trec");
  const int drawn = pixelsIn(*UI::clip(), [](std::uint32_t px) { return (px & 0xFFFFFF) != 0xFFFFFF; });
  EXPECT_GT(drawn, 1000) << "the clip shows";
  EXPECT_EQ(rt::AnimationClip::animationsBuilt(), before);
  ASSERT_TRUE(UI::snapshot()->bitmapData()) << "drawn at the first enabled ready";
  int snapped = 0;
  const auto& pic = *UI::snapshot()->bitmapData();
  for (int y = 0; y < pic.height(); ++y)
    for (int x = 0; x < pic.width(); ++x) snapped += (pic.getPixel32(x, y) >> 24) != 0;
  EXPECT_GT(snapped, 1000) << "of the clip's ready view";
}

TEST_F(FullSkin, TheResultLineIsDrawnOnTheCompleteMessage) {
  VLRecord* r = speakingPage();
  ASSERT_NE(r, nullptr) << error;
  auto& s = skin(*r);
  // Black adds up to 0 over the three channels and white to 765, so a limit of 200 counts the
  // strokes of the text and leaves out light backgrounds.
  auto dark = [](std::uint32_t c) { return red(c) + green(c) + blue(c) < 200; };
  s.setState("ready", "", false);
  runtime->stepFrame();
  EXPECT_EQ(pixelsIn(*UI::resultText(), dark), 0) << "no line while ready";
  tryGiving(*r, 0, 1);
  s.setState("paused", "", false);
  runtime->stepFrame();
  ASSERT_EQ(line(), "Try again");
  EXPECT_GT(pixelsIn(*UI::resultText(), dark), 30) << "the text";
  // On the complete message's green.
  auto green_ = [](std::uint32_t c) { return green(c) > 0xC0 && red(c) < 0xB0 && blue(c) < 0xB0; };
  EXPECT_GT(pixelsIn(*UI::resultText(), green_), 200);
  // Band 2: the excellent message alone, no text.
  tryGiving(*r, 2, 1);
  s.setState("paused", "", false);
  runtime->stepFrame();
  EXPECT_EQ(pixelsIn(*UI::resultText(), dark), 0);
}

// With a limit of 3, each good try adds one. After the first the line reads 1/3 in a font 3
// smaller than the base; after the third it becomes the completed line at the base size.
TEST_F(FullSkin, TheResultLineCountsSuccessfulTriesAgainstTheLimit) {
  VLRecord* r = speakingPage(activity(R"({"data":"학교에 가요","data-retry-limit":3,"record_is_success":true})"));
  ASSERT_NE(r, nullptr) << error;
  auto& s = skin(*r);
  const double base = UI::completeMsgFontSize();
  tryGiving(*r, 2, 1);
  ASSERT_EQ(r->cntOfSuccess(), 1u);
  s.setState("paused", "", false);
  std::string count = UI::STUDY_CNT();
  // The text carries a five-character placeholder. If it were missing, find would return npos and
  // replace would throw, failing the test.
  count.replace(count.find("-cnt-"), 5, "1/3");
  EXPECT_EQ(line(), count);
  EXPECT_EQ(lineSize(), base - 3);
  EXPECT_FALSE(UI::clip()->child("msg_excellent")->visible()) << "the count instead of the band";
  tryGiving(*r, 2, 1);
  tryGiving(*r, 2, 1);
  s.setState("paused", "", false);
  EXPECT_EQ(line(), UI::STUDY_COMPLETE());
  EXPECT_EQ(lineSize(), base);
}

// A plain recording shows neither praise nor graph, and its result line says that the recording is
// finished. The second page differs in its activity type, pf, and loses the upload button.
TEST_F(FullSkin, APlainRecordingShowsFinishAndTheUploadButtonButNotOnAPortfolio) {
  VLRecord* r = speakingPage(plainActivity());
  ASSERT_NE(r, nullptr) << error;
  ASSERT_EQ(r->recordType(), 1);
  auto& s = skin(*r);
  s.setState("recorded", "", false);
  EXPECT_EQ(shown(), "play retry upload complete recgcomplete trec");
  EXPECT_EQ(line(), UI::RECORD_COMPLETE());
  s.setState("recordError", "", false);
  EXPECT_EQ(line(), "Try again!");
  VLRecord* p = speakingPage(plainActivity("pf"));
  ASSERT_NE(p, nullptr) << error;
  skin(*p).setState("recorded", "", false);
  EXPECT_EQ(shown(), "play retry complete recgcomplete trec");
}

// The countdown runs when the activity asks for an input delay and the animation has loaded. The
// state turns to recordInit at once, while the recorder is started only after the last frame.
TEST_F(FullSkin, TheCountdownPrecedesTheRecordingAndAPauseEndsIt) {
  VLRecord* r = speakingPage(activity(R"({"data":"학교에 가요","user_input_delay":true})"));
  ASSERT_NE(r, nullptr) << error;
  auto& s = skin(*r);
  ASSERT_TRUE(s.startCounter());
  ASSERT_TRUE(UI::readyGoAni()->isLoaded());
  s.startRecordUI(nullptr);
  EXPECT_EQ(s.state(), "recordInit");
  EXPECT_TRUE(s.countingDown());
  EXPECT_EQ(recorder->callsOf("start"), 0);
  // The countdown drawn over the controls, in its orange.
  auto orange = [](std::uint32_t c) { return red(c) > 0xE0 && green(c) > 0x70 && green(c) < 0xA0 && blue(c) < 0x40; };
  runtime->stepFrames(2);
  EXPECT_TRUE(UI::readyGoAni()->visible());
  EXPECT_GT(pixelsIn(*UI::readyGoAni(), orange), 50);
  const int total = UI::readyGoAni()->totalFrames();
  // Four times the animation's length is only a bound, so that a countdown that never ends cannot
  // hang the test; the loop leaves at the first start.
  for (int i = 0; i < 4 * total && recorder->callsOf("start") == 0; ++i) runtime->stepFrame();
  EXPECT_EQ(recorder->callsOf("start"), 1) << "after the last frame";
  EXPECT_EQ(s.state(), "recording");
  EXPECT_FALSE(s.countingDown());
  EXPECT_EQ(pixelsIn(*UI::readyGoAni(), orange), 0) << "hidden by the next state";
  // Paused during a countdown: back to frame 1, and no recording starts from it later.
  r->stopClick(nullptr);
  s.setState("ready", "", false);
  s.startRecordUI(nullptr);
  // A few frames take the animation off frame 1, so that finding it there after the pause shows a
  // rewind.
  runtime->stepFrames(4);
  r->pauseElement();
  EXPECT_EQ(UI::readyGoAni()->currentFrame(), 1);
  EXPECT_FALSE(s.countingDown());
  // Long enough for several whole countdowns: a handler still waiting for the last frame would
  // have started a second recording by then.
  runtime->stepFrames(4 * total);
  EXPECT_EQ(recorder->callsOf("start"), 1);
}

// The upload state places the host's bar at x 20, centred in height for a bar 16 high, and hides
// the speech box. The bar opens at 0, pulsing, and a progress fraction of 0.5 reads as 50.
TEST_F(FullSkin, TransfersShowTheProgressBarAcrossTheSkin) {
  VLRecord* r = speakingPage();
  ASSERT_NE(r, nullptr) << error;
  auto& s = skin(*r);
  s.setState("uploading", "", false);
  ASSERT_TRUE(s.showsBar());
  EXPECT_EQ(bar->x(), 20);
  EXPECT_EQ(bar->y(), (s.height_org() - 16) / 2);
  EXPECT_EQ(bar->current(), 0);
  EXPECT_TRUE(bar->pulsing());
  EXPECT_FALSE(UI::clip()->child("speach_box")->visible());
  r->uploadProgress(0.5);
  EXPECT_EQ(bar->current(), 50);
  // Drawn: the bar's colour at its middle, the page's white beside it.
  runtime->stepFrame();
  rt::Rectangle bb = bar->getBounds(&runtime->stage());
  auto shot = runtime->stage().snapshot();
  const std::uint32_t on = shot->getPixel32(int(bb.x + 10), int(bb.y + bb.height / 2));
  EXPECT_NE(on & 0xFFFFFF, 0xFFFFFFu) << std::hex << on;
  s.setState("paused", "", false);
  EXPECT_FALSE(s.showsBar());
  EXPECT_TRUE(UI::clip()->child("speach_box")->visible());
  // Recognition playback leaves the bar out.
  s.setState("playing", "", false);
  EXPECT_FALSE(s.showsBar());
}

TEST_F(FullSkin, APlainRecordingPlaysWithASeekBar) {
  VLRecord* r = speakingPage(plainActivity());
  ASSERT_NE(r, nullptr) << error;
  auto& s = skin(*r);
  // A plain try of four seconds of float samples, stopped by the learner.
  recorder->pcm = std::make_shared<vela::IRecorder::Bytes>(4 * 88200, 0);
  r->startRecord(nullptr);
  r->stopClick(nullptr);
  recorder->stopped();
  runtime->stepFrames(2);
  ASSERT_EQ(s.state(), "recorded");
  r->playClick(nullptr);
  ASSERT_EQ(s.state(), "playing");
  ASSERT_TRUE(s.showsBar());
  EXPECT_EQ(bar->x(), 330);
  EXPECT_EQ(bar->current(), 50) << "until the first frame";
  // The recording is 4 x 88200 bytes, four seconds of 22050 four-byte samples each, so one second
  // of play brings the bar to about 25.
  runtime->advance(1000);
  EXPECT_NEAR(bar->current(), 100 * r->getPlayPosition(), 1);
  EXPECT_GT(bar->current(), 10);
  // Pressing the bar at its left end seeks to 0, at its right end to the last block.
  const double mid = (16.0) / 2;
  // Taps are given in stage coordinates, so a point of the bar is converted first. One unit in
  // from either end still hits the bar, and mid is half its height of 16.
  rt::Point left = bar->localToGlobal({1, mid});
  runtime->stage().tap(left.x, left.y);
  EXPECT_LT(r->getPlayPosition(), 0.02);
  EXPECT_EQ(s.state(), "playing");
  rt::Point right = bar->localToGlobal({bar->length() - 1, mid});
  runtime->stage().tap(right.x, right.y);
  runtime->stepFrame();
  EXPECT_GT(r->getPlayPosition(), 0.95);
  s.setState("paused", "", false);
  EXPECT_FALSE(s.showsBar());
}

TEST_F(FullSkin, TheTextFieldsStandWhereTheClipFilePutsTheirLayers) {
  // The packaged clips, with the two text layers moved in the recorder clip.
  namespace fs = std::filesystem;
  const std::string app = parlo::test::tempDir("movedtext");
  fs::copy(rt::FileSystem::applicationDirectory() + "/clips", app + "/clips", fs::copy_options::recursive);
  const std::string file = app + "/clips/zetorecord.json";
  Json doc;
  std::ifstream(file) >> doc;
  struct Move {
    const char* layer;
    double dx, dy;
  } moves[] = {{"msg_text", -100, 120}, {"error_msg", -150, 100}};
  // In this Lottie file ks.p.k holds a layer's position. Just the two text layers get a new one,
  // so the fields can follow it only by reading the file.
  for (auto& l : doc["layers"])
    for (const Move& m : moves)
      if (l["nm"] == m.layer) l["ks"]["p"]["k"] = Json::array({m.dx, m.dy, 0});
  // The temporary stream closes at the end of this statement, so the file is complete on disk
  // before a page loads it from the directory set next.
  std::ofstream(file) << doc.dump();
  rt::FileSystem::setApplicationDirectory(app);

  VLRecord* r = speakingPage();
  ASSERT_NE(r, nullptr) << error;
  auto& s = skin(*r);
  auto dark = [](std::uint32_t c) { return red(c) + green(c) + blue(c) < 200; };
  // The boxes drawn at (130, 14) 170 x 22 and (152, 56) 158 x 28 of the parts, which the wide
  // clip shows from x 240, moved as above.
  struct Case {
    const char* field;
    const char* state;
    int band;
    rt::Rectangle at;
  } cases[] = {{"msg_text", "paused", 0, {270, 134, 170, 22}}, {"error_msg", "error", -1, {242, 156, 158, 28}}};
  // msg_text: x is 240 + 130 - 100 = 270, y is 14 + 120 = 134. error_msg: x is 240 + 152 - 150 =
  // 242, y is 56 + 100 = 156. The sizes stay as drawn, because moving a layer does not scale it.
  for (const Case& c : cases) {
    auto field = UI::clip()->child(c.field);
    ASSERT_NE(field, nullptr) << c.field;
    EXPECT_EQ(field->x(), c.at.x) << c.field;
    EXPECT_EQ(field->y(), c.at.y) << c.field;
    EXPECT_EQ(field->width(), c.at.width) << c.field;
    EXPECT_EQ(field->height(), c.at.height) << c.field;
  }
  // Their texts are drawn there.
  for (const Case& c : cases) {
    tryGiving(*r, c.band, 1);
    s.setState(c.state, "마이크 오류", false);
    runtime->stepFrame();
    auto field = UI::clip()->child(c.field);
    EXPECT_TRUE(field->visible()) << c.field;
    EXPECT_EQ(field->y(), c.at.y) << c.field;
    EXPECT_GT(pixelsIn(*field, dark), 30) << c.field;
  }
  // The directory is a static setting that outlasts the locals of this test, so the edited copy is
  // let go of here.
  rt::FileSystem::setApplicationDirectory("");
}

TEST_F(FullSkin, WithoutItsClipFilesTheSkinFallsBackAndStillRecords) {
  rt::FileSystem::setApplicationDirectory(parlo::test::tempDir("noclips"));
  // page is called directly, since speakingPage gives null when the clip does not load.
  VLRecord* r = page(activity(R"({"data":"학교에 가요","user_input_delay":true})"));
  ASSERT_NE(r, nullptr) << error;
  // The condition is never true, so each round waits its full time and then runs a frame, giving
  // the failed loads time to be reported.
  for (int i = 0; i < 20; ++i) {
    runtime->waitFor([] { return false; }, 5);
    runtime->stepFrame();
  }
  auto& s = skin(*r);
  for (const char* state : {"ready", "error", "recordInit", "recording", "recorded", "paused", "playing", "uploading"})
    s.setState(state, "x", true);
  s.setState("ready", "", false);
  s.startRecordUI(nullptr);
  EXPECT_EQ(recorder->callsOf("start"), 1) << "no countdown to wait for";
  recorder->scores(85);
  recorder->complete();
  runtime->stepFrames(2);
  EXPECT_EQ(r->scorePos(), 2);
  (void)runtime->stage().snapshot();
  rt::FileSystem::setApplicationDirectory("");
}

TEST_F(FullSkin, ItsButtonsStackOverTheClipsPiecesInTheirOrder) {
  VLRecord* r = speakingPage();
  ASSERT_NE(r, nullptr) << error;
  vela::ZETORECORD& clip = *UI::clip();
  std::vector<std::string> stacked;
  for (int i = 0; i < clip.numChildren(); ++i) stacked.push_back(clip.getChildAt(i)->name());
  // A piece that is missing and one nested deeper both give -1. As last starts at -1 and the check
  // asks for more than last, either case fails.
  auto at = [&](const std::string& n) {
    auto c = clip.child(n);
    return c && c->parent() == &clip ? clip.getChildIndex(c.get()) : -1;
  };
  // The named pieces, each a child of the clip, bottom to top as the clip stacks them.
  const std::vector<std::string> pieces = {
      "speach_box",   "graph_bg",          "graph_canvas", "line_info",     "title_intonation", "title_recording",
      "icon_alert",   "error_msg",         "msg_recg_complete", "msg_goodjob", "msg_excellent", "msg_complete",
      "msg_text",     "msg_rocrding",      "msg_ready",    "graph_ani"};
  int last = -1;
  for (const std::string& n : pieces) {
    const int i = at(n);
    EXPECT_GT(i, last) << n << " in " << ::testing::PrintToString(stacked);
    // Keeping the highest index so far means that one misplaced piece does not lower the mark for
    // the pieces after it.
    last = std::max(last, i);
  }
  // Then the buttons in their order, and the countdown over the stop control it stands on.
  const std::vector<rt::DisplayObject*> top = {UI::recordBtn(), UI::recordStopBtn(), UI::playBtn(), UI::stopBtn(),
                                               UI::tryAgainBtn(), UI::uploadBtn(), UI::readyGoAni()};
  // The seven controls must fill the topmost places without a gap, so the first is counted back
  // from the end: with 30 children it would be at 23. Lying above last puts all of them over the
  // pieces.
  const int first = clip.numChildren() - int(top.size());
  ASSERT_GT(first, last);
  for (std::size_t i = 0; i < top.size(); ++i)
    EXPECT_EQ(clip.getChildAt(first + int(i)).get(), top[i]) << i << " in " << ::testing::PrintToString(stacked);
}

TEST_F(FullSkin, ItsButtonsAreDrawnOverThePiecesTheyMeet) {
  VLRecord* r = speakingPage();
  ASSERT_NE(r, nullptr) << error;
  auto& s = skin(*r);
  s.setState("recorded", "", false);
  runtime->stepFrame();
  vela::ZETORECORD& clip = *UI::clip();
  // A button's ink over a piece moved under it (wide layout: buttons 60 x 60 from x 10, 80, 150,
  // 220 at y 70; the messages drawn at 360..550 x 10..38); over the piece, the button's
  // pixels stay as they are.
  struct Case {
    const char* piece;
    rt::DisplayObject* button;
    rt::Point move;
    rt::Rectangle region;
  } cases[] = {
      {"msg_excellent", UI::tryAgainBtn(), {-275, 76}, {165, 95, 30, 10}},
      {"title_recording", UI::uploadBtn(), {-155, 48}, {235, 90, 30, 20}},
  };
  // Each region is shot three times: the button alone, the piece alone, then both. msg_excellent,
  // drawn at 360..550 x 10..38, moves by -275 and 76 to 85..275 x 86..114. That covers the sample
  // at 165..195 x 95..105, which lies inside the retry button at 150..210 x 70..130.
  for (const Case& c : cases) {
    auto piece = clip.child(c.piece);
    ASSERT_NE(piece, nullptr) << c.piece;
    ASSERT_NE(c.button, nullptr) << c.piece;
    c.button->setVisible(true);
    const rt::Point a = clip.localToGlobal({c.region.x, c.region.y});
    auto shot = [&] {
      auto pic = runtime->stage().snapshot();
      std::vector<std::uint32_t> px;
      for (int y = int(a.y); y < int(a.y + c.region.height); ++y)
        for (int x = int(a.x); x < int(a.x + c.region.width); ++x) px.push_back(pic->getPixel32(x, y));
      return px;
    };
    const auto alone = shot();
    const rt::Point was{piece->x(), piece->y()};
    piece->setPosition(was.x + c.move.x, was.y + c.move.y);
    piece->setVisible(true);
    // With the button hidden, this shot proves that the piece reaches the sample. Without it, a
    // piece that missed the region would pass as covered.
    c.button->setVisible(false);
    const auto under = shot();
    c.button->setVisible(true);
    const auto over = shot();
    piece->setPosition(was.x, was.y);
    piece->setVisible(false);
    // Pixels that differ by more than rounding.
    auto changed = [](const std::vector<std::uint32_t>& x, const std::vector<std::uint32_t>& y) {
      // Counts pixels, not channels: the first channel that differs by more than 2 settles a
      // pixel. The samples hold 30 x 10 = 300 and 30 x 20 = 600 pixels.
      int n = 0;
      for (std::size_t i = 0; i < x.size() && i < y.size(); ++i)
        for (int shift : {0, 8, 16, 24})
          if (std::abs(int((x[i] >> shift) & 0xFF) - int((y[i] >> shift) & 0xFF)) > 2) {
            ++n;
            break;
          }
      return n;
    };
    EXPECT_GT(changed(under, alone), 20) << c.piece << " lies there";
    // (a pixel or two of the button's antialiased icon edge may round differently)
    EXPECT_LE(changed(over, alone), 3) << c.button->name() << " over " << c.piece;
  }
}

}  // namespace
