/*
 * Runs the small recorder skin inside real pages on a stepped test runtime and reads the outcome
 * from which controls are visible, which triggers have started and what the test recorder was
 * asked to do. The controls and the clip are static members of the skin class, so the elements
 * share one set, and what a skin may do with it depends on whether its element holds the claim on
 * the recorder. Tests build and play a page first, then give states by hand, by tap or through the
 * recorder. Those that look at pixels or the snapshot also wait for the clip's files.
 */
#include "vela/engine/element/activity/VLRecordSmallUI.h"

#include <gtest/gtest.h>

#include "rt/clip/AnimationClip.h"
#include "rt/display/Bitmap.h"
#include "rt/display/BitmapData.h"
#include "rt/display/Stage.h"
#include "rt/files/FileSystem.h"
#include "tests/vela/engine/element/activity/RecordPageKit.h"
#include "vela/engine/recorder/ZETORECORD.h"
#include "vela/widgets/mplayer/ButtonObj.h"

namespace {

using parlo::test::RecordPageTest;
using vela::VLConfig;
using vela::VLRecord;
using vela::VLRecordSmallUI;

class SmallSkin : public RecordPageTest {
protected:
  // Gives null when the page can't be built, so callers assert on the result, printing the error
  // text, before they touch the skin.
  VLRecord* page(const std::string& cfg = R"({"data":"학교에 가요"})") {
    vela::VLPage* p = build(activity(cfg), children(triggerActions()));
    if (!p) return nullptr;
    p->playElement(false);
    runtime->stepFrames(2);
    return &child<VLRecord>("activity_record");
  }
  VLRecordSmallUI& skin(VLRecord& r) { return *dynamic_cast<VLRecordSmallUI*>(r.skin()); }
  // Which of the controls shows: r(ecord), s(top recording), p(lay), t (stop), a(nalysing).
  static std::string shown() {
    // Letters are appended in the fixed order r, s, p, t, a, so an expected string has to keep it.
    // An empty string means that none of the five controls shows.
    std::string s;
    if (VLRecordSmallUI::recordBtn()->visible()) s += 'r';
    if (VLRecordSmallUI::recordStopBtn()->visible()) s += 's';
    if (VLRecordSmallUI::playBtn()->visible()) s += 'p';
    if (VLRecordSmallUI::stopBtn()->visible()) s += 't';
    if (VLRecordSmallUI::analysisAni()->visible()) s += 'a';
    return s;
  }
  // The comparison is >= so that a state ordered after STARTED counts too. An unknown name gives
  // false, just like an action that hasn't started.
  bool fired(const char* unic) {
    vela::Action* a = m_page->actionManager()->getActionByUnic(unic);
    return a && a->state() >= vela::LoadState::STARTED;
  }
  // Runs the loop until the clip's files have loaded.
  bool loaded() {
    // The look is searched for in two places, the clip itself and the record button's up look, and
    // a loaded one in either is enough.
    auto done = [] {
      auto* c = VLRecordSmallUI::clip();
      auto* look = c ? dynamic_cast<rt::AnimationClip*>(c->look("btn_rec", "btn_off").get()) : nullptr;
      auto* rec = VLRecordSmallUI::recordBtn();
      auto* up = rec ? dynamic_cast<rt::AnimationClip*>(rec->upLook()) : nullptr;
      return (look && look->isLoaded()) || (up && up->isLoaded());
    };
    // Bounded at 400 rounds, so files that never load end in false and not in a hang.
    for (int i = 0; i < 400 && !done(); ++i) {
      runtime->waitFor(done, 25);
      runtime->stepFrame();
    }
    return done();
  }
};

TEST_F(SmallSkin, EachStateShowsItsControl) {
  VLRecord* r = page();
  ASSERT_NE(r, nullptr) << error;
  auto& s = skin(*r);
  ASSERT_TRUE(s.showsClip());
  // The rows run in order on one skin, and the order matters: "paused" shows "p" after "recorded",
  // but "r" when it comes straight after "error".
  struct Case {
    const char* state;
    bool autoUpload;
    const char* shows;
  } cases[] = {
      {"ready", false, "r"},   {"recordInit", false, "s"}, {"recording", false, "s"}, {"recorded", false, "p"},
      {"paused", false, "p"},  {"playing", false, "t"},    {"error", false, "r"},     {"paused", false, "r"},
      {"recorded", true, "a"}, {"uploading", true, "a"},   {"loading", true, ""},     {"try again", false, "r"},
      {"recordError", false, "r"}, {"nonsense", false, ""},
  };
  for (const Case& c : cases) {
    // Set before the state is given, since the view depends on it: "recorded" shows "p" with the
    // flag off and "a" with it on.
    VLConfig::recorderAutoUpload = c.autoUpload;
    s.setState(c.state, "", false);
    EXPECT_EQ(shown(), c.shows) << c.state;
    EXPECT_EQ(s.state(), c.state);
  }
  // "recorded" given again through addClip becomes "paused", with the play button.
  VLConfig::recorderAutoUpload = false;
  s.setState("recorded", "", false);
  s.addClip();
  EXPECT_EQ(s.state(), "paused");
  EXPECT_EQ(shown(), "p");
}

TEST_F(SmallSkin, StatesFireTheElementsTriggers) {
  VLRecord* r = page();
  ASSERT_NE(r, nullptr) << error;
  auto& s = skin(*r);
  // Refreshed before each step so that the checks speak of that step alone: record_start has fired
  // here, yet must read as not fired after the failure below.
  refreshOwn(*r);
  s.startRecordUI(nullptr);
  EXPECT_TRUE(fired("record_recording"));
  EXPECT_TRUE(fired("record_start"));
  EXPECT_FALSE(fired("record_stop"));
  EXPECT_EQ(r->recorderState(), VLRecord::STATE_RECORDING);
  refreshOwn(*r);
  recorder->fail();
  EXPECT_TRUE(fired("record_error"));
  EXPECT_TRUE(fired("record_stop"));
  EXPECT_FALSE(fired("record_start"));
  refreshOwn(*r);
  s.setState("ready", "", false);
  EXPECT_FALSE(fired("record_ready")) << "no triggers when not asked";
}

TEST_F(SmallSkin, ASkinThatIsNotTheClaimantsOnlyStoresItsState) {
  VLRecord* r = page();
  ASSERT_NE(r, nullptr) << error;
  auto& s = skin(*r);
  s.setState("ready", "", false);
  // With the claim gone the shared controls must stay as "ready" left them, while the skin still
  // remembers "playing" for itself.
  vela::VLRecorderLoader::setUi(nullptr);
  refreshOwn(*r);
  s.setState("playing", "", true);
  EXPECT_EQ(shown(), "r");
  EXPECT_EQ(s.state(), "playing");
  EXPECT_FALSE(fired("record_start"));
  // Starting a try needs the claim as well, so the recorder gets no call.
  s.startRecordUI(nullptr);
  EXPECT_EQ(recorder->callsOf("start"), 0);
}

TEST_F(SmallSkin, TheRecordButtonIsDrawnAndATapStartsATry) {
  VLRecord* r = page();
  ASSERT_NE(r, nullptr) << error;
  ASSERT_TRUE(loaded());
  runtime->stepFrames(2);
  rt::Rectangle b = r->getBounds(&runtime->stage());
  EXPECT_NEAR(b.width, 120, 1) << "the clip keeps within its rest size";
  auto shot = runtime->stage().snapshot();
  // The record button's red dot at the element's centre.
  const std::uint32_t c = shot->getPixel32(int(b.x + b.width / 2), int(b.y + b.height / 2));
  // The pixel is packed with red in bits 16 to 23 and green in bits 8 to 15. A colour such as
  // 0xFFE53935 passes: red 0xE5 is above 0xC0 and green 0x39 is below 0x60.
  EXPECT_GT((c >> 16) & 0xFF, 0xC0u) << std::hex << c;
  EXPECT_LT((c >> 8) & 0xFF, 0x60u) << std::hex << c;
  runtime->stage().tap(b.x + b.width / 2, b.y + b.height / 2);
  EXPECT_EQ(recorder->callsOf("start"), 1);
  EXPECT_EQ(r->recorderState(), VLRecord::STATE_RECORDING);
  EXPECT_EQ(shown(), "s");
}

TEST_F(SmallSkin, ASecondElementOnStageShowsTheSnapshotUntilItPlays) {
  VLRecord* first = page();
  ASSERT_NE(first, nullptr) << error;
  ASSERT_TRUE(loaded());
  skin(*first).setState("ready", "", false);
  ASSERT_TRUE(VLRecordSmallUI::snapshot()->bitmapData()) << "drawn at the first enabled ready";
  // A second page on the stage beside the first.
  vela::VLPage* p2 = buildBeside(activity(R"({"data":"둘"})"), children());
  ASSERT_NE(p2, nullptr);
  auto& second = child<VLRecord>("activity_record");
  // There is one clip for both elements. The first keeps it while the second page is merely built,
  // and playing the second moves it over together with the recorder.
  EXPECT_TRUE(skin(second).showsSnapshot());
  EXPECT_TRUE(skin(*first).showsClip());
  p2->playElement(false);
  EXPECT_TRUE(skin(second).showsClip());
  EXPECT_FALSE(skin(*first).showsClip());
  EXPECT_TRUE(second.ownsRecorder());
}

TEST_F(SmallSkin, WithoutItsClipFilesTheSkinStillWorks) {
  // An application folder without the clips: every load fails, the controls stay empty.
  rt::FileSystem::setApplicationDirectory(parlo::test::tempDir("noclips"));
  VLRecord* r = page();
  ASSERT_NE(r, nullptr) << error;
  // The condition is never true, so each wait runs its full time and the failing loads get 20
  // rounds to report back before the skin is used.
  for (int i = 0; i < 20; ++i) {
    runtime->waitFor([] { return false; }, 5);
    runtime->stepFrame();
  }
  auto& s = skin(*r);
  for (const char* state : {"ready", "recordInit", "recorded", "paused", "playing", "uploading"}) s.setState(state, "", true);
  s.startRecordUI(nullptr);
  recorder->scores(85);
  recorder->complete();
  runtime->stepFrames(2);
  EXPECT_EQ(r->scorePos(), 2);
  rt::Rectangle b = r->getBounds(&runtime->stage());
  runtime->stage().tap(b.x + b.width / 2, b.y + b.height / 2);
  (void)runtime->stage().snapshot();
  rt::FileSystem::setApplicationDirectory("");
}

}  // namespace
