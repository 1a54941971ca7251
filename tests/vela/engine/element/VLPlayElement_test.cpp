// The media element base on its pages, on the manual clock: the player settings the media
// attributes give, the video URL rule and the streaming-URL request, the page's play rules
// (played by the page only, the guide audio heard on the page before, played once and the
// question group's "play_complete", the multimedia player's page turn), and media that
// cannot be had: a 404, a truncated file and a dropped connection for each medium.
#include "vela/engine/element/VLPlayElement.h"

#include <gtest/gtest.h>

#include "tests/vela/engine/element/MediaPageKit.h"
#include "vela/engine/component/VLSyncBox.h"
#include "vela/engine/element/IBreakText.h"
#include "vela/engine/element/activity/VLSyncReader.h"
#include "vela/engine/element/base/VLContainer.h"
#include "vela/engine/element/base/VLPooled.h"
#include "vela/engine/events/VelaEvent.h"

namespace {

using namespace parlo::test;
using vela::MPRState;
using vela::PlayerConfig;
using vela::VLPlayElement;

// A memory card (its set is itself alone).
class Card : public vela::VLPooled<Card, vela::VLContainer>, public vela::IMemoryCard {
public:
  static constexpr const char* TAG = "zeto:mcard";
  std::vector<std::shared_ptr<vela::IMemoryCard>> getAllCard() const override { return {}; }
  void toggle(bool) override {}
  bool isFlipping() const override { return false; }
  bool isFaceUp() const override { return true; }
};

// The fixture adds two things to the media page base: a memory card tag that media can sit in, and
// small builders for the activity JSON that binds addresses to element ids.
class PlayElement : public MediaPageTest {
protected:
  void SetUp() override {
    MediaPageTest::SetUp();
    // The tag is set after the base set-up, and the maker goes through the card's pool, so cards
    // are made and returned like the engine's own elements.
    vela::VLElement::setTagClass(Card::TAG, [](const pugi::xml_node& n, vela::VLContainer* o) { return Card::getInstance(n, o); });
  }
  // The tag table is held by VLElement and outlives a test, so the card class is taken out again.
  // Without this, a later test in the same process could still make this double for its tag.
  void TearDown() override {
    MediaPageTest::TearDown();
    vela::VLElement::setTagClass(Card::TAG, nullptr);
    vela::VLContentElements::install();
  }
  // The settings of one element made from this markup on a page of its own.
  const vela::VLPlayerConfig& settingsOf(const std::string& markup) {
    // The returned reference points into the element, so it is good only while the page built here
    // exists; callers read it at once.
    vela::VLBody* b = build(markup);
    auto* e = element(b, "m");
    EXPECT_NE(e, nullptr) << markup;
    return e->settings();
  }
  // A page whose activity binds the elements' ids to media items, in groups by id.
  static std::string activity(const std::string& type, const std::string& groups) {
    // Neither argument is escaped: `groups` must already be JSON, one or more results of group()
    // joined by commas.
    return R"({"activity_type":")" + type + R"(","groups":[)" + groups + "]}";
  }
  // Each pair is an element id and its address, so {{"q1", "u"}} becomes
  // {"id":"q1","type":"sound","src":"u"} in the data list. The type is "sound" for videos too,
  // since the element is found by its id.
  static std::string group(const std::string& id, const std::vector<std::pair<std::string, std::string>>& items) {
    std::string s = R"({"id":")" + id + R"(","data":[)";
    // The comma goes in front of every item but the first, which keeps the list valid JSON for one
    // item as well as for several.
    for (std::size_t i = 0; i < items.size(); ++i)
      s += std::string(i ? "," : "") + R"({"id":")" + items[i].first + R"(","type":"sound","src":")" + items[i].second + R"("})";
    return s + "]}";
  }
};

TEST_F(PlayElement, AttributesBecomePlayerSettings) {
  struct Case {
    std::string markup;
    // The checks are generic lambdas held in a std::function, which fixes their parameter to the
    // constant settings type.
    std::function<void(const vela::VLPlayerConfig&)> check;
  } cases[] = {
      // Volume: a fraction as a percentage, to the nearest integer, from 0 to 100.
      {"<audio id='m' volume='0.25'/>", [](auto& c) { EXPECT_EQ(c.defaultVolume, 25u); }},
      {"<audio id='m' volume='1.5'/>", [](auto& c) { EXPECT_EQ(c.defaultVolume, 100u); }},
      {"<audio id='m' volume='loud'/>", [](auto& c) { EXPECT_EQ(c.defaultVolume, 100u); }},
      {"<audio id='m'/>", [](auto& c) { EXPECT_EQ(c.defaultVolume, 100u); }},
      {"<audio id='m' volume='-0.5'/>", [](auto& c) { EXPECT_EQ(c.defaultVolume, 0u) << "a negative volume is silence"; }},
      {"<audio id='m' volume='-0.004'/>", [](auto& c) { EXPECT_EQ(c.defaultVolume, 0u); }},
      // Seek policy.
      {"<audio id='m' data-canScrollByMouse='2'/>", [](auto& c) { EXPECT_EQ(c.typeOfPosByMouse, 2); }},
      {"<audio id='m' data-canScrollByMouse='10'/>", [](auto& c) { EXPECT_EQ(c.typeOfPosByMouse, 10); }},
      {"<audio id='m' data-canScrollByMouse='7'/>", [](auto& c) { EXPECT_EQ(c.typeOfPosByMouse, 10); }},
      {"<audio id='m' data-canScrollByMouse='false'/>", [](auto& c) { EXPECT_EQ(c.typeOfPosByMouse, 1); }},
      {"<audio id='m' data-canScrollByMouse='true'/>", [](auto& c) { EXPECT_EQ(c.typeOfPosByMouse, 10); }},
      {"<audio id='m' data-canScrollByMouse='1'/>", [](auto& c) { EXPECT_EQ(c.typeOfPosByMouse, 1); }},
      // Roles of the controls: an audio element with the bar never has the centre button.
      {"<audio id='m'/>", [](auto& c) { EXPECT_TRUE(c.controlBox); EXPECT_FALSE(c.centerPlayBtn); EXPECT_FALSE(c.menuOverlap); }},
      {"<audio id='m' controls='false'/>", [](auto& c) { EXPECT_FALSE(c.controlBox); EXPECT_TRUE(c.centerPlayBtn); }},
      {"<audio id='m' data-menu-overlap='true' data-speedBtn='true' data-scroller='false'/>",
       [](auto& c) { EXPECT_FALSE(c.menuOverlap); EXPECT_TRUE(c.speedBtn); EXPECT_FALSE(c.scroller); }},
      {"<video id='m' data-menu-overlap='true' data-speedBtn='true' data-scroller='false'/>",
       [](auto& c) { EXPECT_TRUE(c.menuOverlap); EXPECT_FALSE(c.speedBtn); EXPECT_TRUE(c.scroller); }},
      {"<video id='m' controls='false' data-menu-overlap='true'/>", [](auto& c) { EXPECT_FALSE(c.menuOverlap); }},
      // A video without media attributes.
      {"<video id='m'/>",
       [](auto& c) {
         EXPECT_TRUE(c.controlBox);
         EXPECT_FALSE(c.menuOverlap);
         EXPECT_TRUE(c.centerPlayBtn);
         EXPECT_TRUE(c.centerLoading);
         // One pass is the default. In the rows below, loop='true' turns this into 0, while any
         // other word tried, such as 'yes', leaves it at 1.
         EXPECT_EQ(c.loop, 1);
         EXPECT_EQ(c.defaultVolume, 100u);
         EXPECT_FALSE(c.volumeBtn);
         EXPECT_FALSE(c.fullscreenBtn);
         EXPECT_FALSE(c.bScriptBtn);
         EXPECT_FALSE(c.langBtn);
         EXPECT_FALSE(c.mousePlayPause);
         EXPECT_EQ(c.typeOfPosByMouse, PlayerConfig::CAN_ALL_DIR);
         EXPECT_FALSE(c.autoPlay) << "the page starts the player";
         // The check interval is 250 without a script and drops to 50 once data-have-script is
         // 'true', as the script row below shows.
         EXPECT_EQ(c.chkTime, 250);
       }},
      // Loops, languages, scripts.
      {"<audio id='m' loop='true' muted='true' activity_lang='kor' preload='none'/>",
       [](auto& c) { EXPECT_EQ(c.loop, 0); EXPECT_TRUE(c.muted); EXPECT_EQ(c.scriptViewLang, "kor"); EXPECT_EQ(c.preload, "none"); }},
      {"<audio id='m' loop='yes' activity_lang='fr'/>", [](auto& c) { EXPECT_EQ(c.loop, 1); EXPECT_EQ(c.scriptViewLang, ""); }},
      {"<video id='m' data-have-script='true' data-viewScriptBox='true' data-langBtn='true' data-scriptBtn='true'/>",
       [](auto& c) { EXPECT_EQ(c.chkTime, 50); EXPECT_TRUE(c.viewScriptBox); EXPECT_TRUE(c.langBtn); EXPECT_TRUE(c.bScriptBtn); }},
      {"<video id='m' data-viewScriptBox='true' data-langBtn='true'/>",
       [](auto& c) { EXPECT_FALSE(c.viewScriptBox); EXPECT_FALSE(c.langBtn); }},
      {"<audio id='m' data-have-script='true' data-viewScriptBox='true'/>", [](auto& c) { EXPECT_FALSE(c.viewScriptBox); }},
      {"<audio id='m' data-startTime='1500' data-endTime='-3' data-icon-type='button'/>",
       [](auto& c) { EXPECT_EQ(c.startTime, 1500); EXPECT_EQ(c.endTime, 0); EXPECT_EQ(c.etcData, "button"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.markup);
    c.check(settingsOf(c.markup));
  }
  // The engine's seek setting wins over the attribute.
  vela::VLConfig::typeOfPosByMouse = 1;
  // The attribute alone gave 10 in the table, so the 1 can only come from the engine setting. That
  // setting is global, which is why it is made after the loop: earlier it would have overridden
  // the table's seek cases.
  EXPECT_EQ(settingsOf("<audio id='m' data-canScrollByMouse='true'/>").typeOfPosByMouse, 1);
}

// Both videos ask for the auto-turn button, but only the one with the id activity_multimedia gets
// it.
TEST_F(PlayElement, TheMultimediaPlayerTakesItsAutoTurnAndScriptFromThePage) {
  const std::string script = R"([{"stime":0,"etime":1000,"src":"안녕"}])";
  vela::VLBody* b = build("<video id='activity_multimedia' data-autoBtn='true' data-have-script='true' "
                          "data-script='[]'/><video id='other' data-autoBtn='true'/>",
                          R"({"activity_type":"mm","data-script":)" + script + "}");
  auto* mm = element(b, "activity_multimedia");
  auto* other = element(b, "other");
  ASSERT_TRUE(mm && other);
  EXPECT_TRUE(mm->isMultimediaPlayer());
  EXPECT_TRUE(mm->settings().autoBtn);
  EXPECT_FALSE(other->isMultimediaPlayer());
  EXPECT_FALSE(other->settings().autoBtn);
  ASSERT_NE(mm->box(), nullptr);
  // The element's own script is an empty list and the page's has one line, so a count of one shows
  // that the page's script is the one used.
  EXPECT_EQ(mm->box()->syncs().size(), 1u);
}

TEST_F(PlayElement, AnElementPlaysOnlyWhenItsPagePlaysIt) {
  vela::VLBody* b = slot("<audio id='a' src='" + url("/m/hello.mp3") + "'/>");
  auto* a = element(b, "a");
  ASSERT_NE(a, nullptr);
  // Without an autoplay attribute the element wants to play from the start; the wish alone does
  // not start it, as the next 500 ms show.
  EXPECT_TRUE(a->wantsToPlay());
  rt().advance(500);
  EXPECT_NE(a->state(), MPRState::PLAYING);
  play(b);
  // The file has to be loaded first, so the state is waited for and not checked right after the
  // call.
  ASSERT_TRUE(until([&] { return a->state() == MPRState::PLAYING; })) << a->state();
  // Pausing the page stops the sound but keeps the element's wish to play, and that wish is what
  // lets the next play() start it again with no further call on the element.
  b->pauseBasePage();
  EXPECT_NE(a->state(), MPRState::PLAYING);
  EXPECT_TRUE(a->wantsToPlay()) << "it resumes when its page plays again";
  play(b);
  ASSERT_TRUE(until([&] { return a->state() == MPRState::PLAYING; })) << a->state();
  // An element that does not autoplay waits for a tap or an action.
  vela::VLBody* c = slot("<audio id='q' autoplay='false' src='" + url("/m/hello.mp3") + "'/>");
  // Here the page does play, so the missing start can only be due to autoplay='false'.
  play(c);
  rt().advance(500);
  EXPECT_NE(element(c, "q")->state(), MPRState::PLAYING);
}

// The address is moved to the media server only if three things hold: the element is a video, its
// address begins with the host URL, and the content is not in package format. Each of the last
// three rows breaks one of them and keeps its address.
TEST_F(PlayElement, AVideoFromTheHostPlaysFromTheMediaServer) {
  vela::VLConfig::hostURL = "http://host.example";
  vela::VLConfig::mediaServer = url("");
  struct Case {
    std::string markup;
    bool package;
    std::string loads;
  } cases[] = {
      {"<video id='m' src='http://host.example/m/pattern.mp4'/>", false, url("/m/pattern.mp4")},
      {"<video id='m' src='http://other.example/m/pattern.mp4'/>", false, "http://other.example/m/pattern.mp4"},
      {"<audio id='m' src='http://host.example/m/hello.mp3'/>", false, "http://host.example/m/hello.mp3"},
      {"<video id='m' src='http://host.example/m/pattern.mp4'/>", true, "http://host.example/m/pattern.mp4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.markup);
    // The flag is global and is read while the page is set up, so it must be set before slot().
    vela::VLConfig::isZPKFormat = c.package;
    vela::VLBody* b = slot(c.markup);
    auto* e = element(b, "m");
    ASSERT_NE(e->player()->playObj(), nullptr);
    EXPECT_EQ(e->player()->playObj()->url(), c.loads);
  }
}

TEST_F(PlayElement, AFailedStreamingAddressRequestCountsAsPlayed) {
  vela::VLConfig::hostURL = "http://host.example";
  // This path has no service behind it, so the request for a streaming address, which
  // bModifyMediaURL turns on, must fail.
  vela::VLConfig::mediaServer = url("/no-such-media-service");
  vela::VLConfig::bModifyMediaURL = true;
  vela::VLBody* b = slot("<video id='m'/>",
                         activity("rd", group("activity_question", {{"m", "http://host.example/m/pattern.mp4"}})));
  auto* e = element(b, "m");
  play(b);
  // Nothing is loaded and nothing shown; activities waiting for the video go on.
  ASSERT_TRUE(until([&] { return e->isOneTimePlayed(); }));
  EXPECT_EQ(e->player()->playObj()->url(), "");
}

TEST_F(PlayElement, AGuideAudioHeardOnThePageBeforeIsNotPlayedAgain) {
  const std::string hello = url("/m/hello.mp3");
  const std::string guide = "<audio id='activity_guide' controls='false'/>";
  auto items = [](const std::string& src) { return group("guide", {{"activity_guide", src}}); };
  // This page is only put in place and not played. Having the same guide address on the page
  // before is enough for the next one to skip its own.
  slot(guide, activity("rd", items(hello)));
  vela::VLBody* same = slot(guide, activity("rd", items(hello)));
  // The address differs from the one before only in its query, which is enough to count as another
  // audio.
  vela::VLBody* other = slot(guide, activity("rd", items(url("/m/hello.mp3?v=2"))));
  auto* g = element(same, "activity_guide");
  ASSERT_TRUE(g && g->isGuideAudio());
  // The activity keeps its guide through the IGuideAudio interface, so the element is cast to that
  // base before the pointers are compared.
  EXPECT_EQ(same->basePage()->activity()->guideAudio().get(), static_cast<vela::IGuideAudio*>(g));
  // The log starts before the page plays, so it would also catch a short "playing" that a look at
  // the final state would miss.
  auto log = states(*g->player());
  // What the skip reports (loading notices of the file aside).
  auto reported = [&] {
    std::vector<std::string> r;
    for (const auto& s : *log)
      if (s == "paused" || s == "end" || s == "playing") r.push_back(s);
    return r;
  };
  play(same);
  // The skip waits a fixed number of frames. After exactly that many nothing has been reported
  // yet; the one further frame below brings the whole report.
  rt().stepFrames(VLPlayElement::GUIDE_SKIP_FRAMES);
  EXPECT_FALSE(g->isOneTimePlayed());
  EXPECT_TRUE(reported().empty());
  rt().stepFrame();
  // The skip reports the same end as a real playback, without a "playing" before it, so listeners
  // that wait for the guide's end still go on.
  EXPECT_EQ(reported(), (std::vector<std::string>{"paused", "end"}));
  EXPECT_TRUE(g->isOneTimePlayed());
  EXPECT_NE(g->state(), MPRState::PLAYING);
  // Another guide audio plays.
  auto* g2 = element(other, "activity_guide");
  play(other);
  ASSERT_TRUE(until([&] { return g2->state() == MPRState::PLAYING; })) << g2->state();
  // A tap plays the skipped one after all.
  g->playElement(true);
  // The skip holds for playback by the page only; playElement(true) stands for the learner's tap
  // and gets past it.
  ASSERT_TRUE(until([&] { return g->state() == MPRState::PLAYING; })) << g->state();
}

// An activity text that plays the media in chunks: it has `chunks` more to show.
class Chunks : public vela::IBreakText {
public:
  explicit Chunks(int n) : chunks(n) {}
  // The count is tested before it is lowered. Chunks(1) answers true on the first call (1 > 0) and
  // false on the second (0 > 0).
  bool breakNext() override { return chunks-- > 0; }
  int chunks;
};

// Both q1 and q2 are bound by the activity's question group; x lies in the same clip but has its
// own address and is not in the group. Completions are sent straight to the players, so no sound
// has to run to its end.
TEST_F(PlayElement, TheQuestionGroupCompletesWhenEveryQuestionAudioHasPlayed) {
  const std::string hello = url("/m/hello.mp3");
  vela::VLBody* b = slot("<zeto:clip id='activity_question' style='width:400px;height:200px'>"
                         "<audio id='q1' controls='false'/><audio id='q2' controls='false'/><audio id='x' src='" + hello +
                             "' controls='false'/></zeto:clip>",
                         activity("rd", group("activity_question", {{"q1", hello}, {"q2", hello}})));
  auto* q1 = element(b, "q1");
  auto* q2 = element(b, "q2");
  auto* x = element(b, "x");
  ASSERT_TRUE(q1 && q2 && x);
  EXPECT_EQ(b->basePage()->question_audio(), q2) << "the last question audio is the page's";
  int completes = 0;
  // The event is listened for on the clip that owns the questions. The handle goes into `keep` so
  // that the listener stays connected after this statement.
  keep.push_back(q1->owner()->addEventListener(vela::VelaEvent::PLAY_COMPLETE, [&](rt::Event&) { ++completes; }));
  x->player()->playCompteted();  // not bound to the question: it does not count
  EXPECT_EQ(completes, 0);
  q1->player()->playCompteted();
  EXPECT_TRUE(q1->isOneTimePlayed());
  EXPECT_EQ(completes, 0);
  q2->player()->playCompteted();
  // The second of the two bound audios makes the set complete, so the clip's event comes now and
  // not at q1.
  EXPECT_EQ(completes, 1);
  q2->player()->playCompteted();  // played once already
  EXPECT_EQ(completes, 1);

  // A question audio played in chunks: not played while chunks remain; its text sends the
  // completion itself.
  b->basePage()->initElement();
  // Resetting the page clears the played marks, so the group starts again from nothing and the
  // count of one below is left over from the first round.
  EXPECT_FALSE(q1->isOneTimePlayed());
  Chunks text(1);
  q2->setBreakText(&text);
  q1->player()->playCompteted();
  // The text still has one chunk, so this end is only the end of a chunk and q2 stays unplayed.
  q2->player()->playCompteted();
  EXPECT_FALSE(q2->isOneTimePlayed());
  EXPECT_EQ(completes, 1);
  // Now the text has no chunk left and q2 counts as played. The group still sends nothing, because
  // with a text attached the completion is the text's to send.
  q2->player()->playCompteted();
  EXPECT_TRUE(q2->isOneTimePlayed());
  EXPECT_EQ(completes, 1);
  // The element was given a plain pointer to a local object, so it is cleared before `text` goes
  // out of scope and the page is taken down.
  q2->setBreakText(nullptr);
}

TEST_F(PlayElement, MediaWithoutAnAddressCountsAsPlayedAtLoad) {
  vela::VLBody* b = slot("<audio id='a' controls='false'/><video id='v'/>"
                         "<zeto:mcard id='c' style='width:100px;height:100px'><audio id='in' controls='false'/>"
                         "<audio id='heard' controls='false' src='" + url("/m/hello.mp3") + "'/></zeto:mcard>");
  // There is nothing to wait for, so the played mark is there without the page being played at
  // all.
  EXPECT_TRUE(element(b, "a")->isOneTimePlayed());
  EXPECT_TRUE(element(b, "v")->isOneTimePlayed());
  EXPECT_TRUE(element(b, "a")->display());
  // Inside a memory card, one without an address stays hidden, also as authored.
  EXPECT_FALSE(element(b, "in")->display());
  // The authored display value is changed too, so a reset to the authored state does not bring the
  // element back.
  EXPECT_FALSE(element(b, "in")->display_org());
  // This one lies in the same card but has an address, so it is the missing address that hides the
  // other, not the card.
  EXPECT_TRUE(element(b, "heard")->display());
}

TEST_F(PlayElement, AReadAlongFrameTakesTheScriptPanel) {
  const std::string script = R"([{"stime":0,"etime":1000,"src":"안녕"}])";
  vela::VLBody* b = slot("<zeto:syncreader id='r' style='width:300px;height:200px'/>"
                         "<audio id='a' controls='false' data-have-script='true' data-sync-box='r' data-script='" + script +
                         "'/><audio id='b' controls='false' data-sync-box='r' data-script='" + script + "'/>");
  auto* reader = dynamic_cast<vela::VLSyncReader*>(b->basePage()->getChildByID("r", false));
  ASSERT_NE(reader, nullptr);
  // Both elements name the frame r, and the frame holds the very panel of the first one, not a
  // copy.
  EXPECT_EQ(reader->box().get(), element(b, "a")->box());
  EXPECT_EQ(element(b, "a")->box()->parent(), reader);  // shown in the frame
  EXPECT_EQ(element(b, "a")->box()->syncs().size(), 1u);
  // Without a script there is no panel to hand over, and no lines.
  EXPECT_EQ(element(b, "b")->syncID(), "");
  EXPECT_TRUE(element(b, "b")->box()->syncs().empty());
}

// A turn needs both the button on the element and the engine's setting; the second and third rows
// each leave out one of them and expect no turn.
TEST_F(PlayElement, TheMultimediaPlayerTurnsThePageAtItsEndWhenAsked) {
  struct Case {
    std::string attrs;
    bool engineTurn;
    std::vector<bool> flips;
  } cases[] = {
      {"data-autoBtn='true'", true, {true}},
      {"data-autoBtn='true'", false, {}},
      {"", true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attrs + (c.engineTurn ? " turn on" : " turn off"));
    // The fixture collects page turns across the whole test, so the list is emptied before each
    // case.
    flips.clear();
    vela::VLConfig::bPlayEndFlip = c.engineTurn;
    vela::VLBody* b = slot("<video id='activity_multimedia' " + c.attrs + "/>", R"({"activity_type":"mm"})");
    auto* mm = element(b, "activity_multimedia");
    play(b);
    mm->player()->playCompteted();
    EXPECT_EQ(flips, c.flips);
  }
  // The learner's choice on the player carries over to the next multimedia page.
  vela::VLConfig::bPlayEndFlip = true;
  vela::VLBody* b = slot("<video id='activity_multimedia' data-autoBtn='true'/>", R"({"activity_type":"mm"})");
  play(b);
  element(b, "activity_multimedia")->player()->setBPlayEndFlip(false);
  // The choice is written to the global setting and not kept on the player, which is how the next
  // page gets to see it.
  EXPECT_FALSE(vela::VLConfig::bPlayEndFlip);
}

TEST_F(PlayElement, MediaThatCannotBeHadEndsInThePlaybackErrorAndThePageGoesOn) {
  struct Case {
    std::string tag, file, fault;
  } cases[] = {
      {"audio", "hello.mp3", "status=404"}, {"audio", "hello.mp3", "body=cut"}, {"audio", "hello.mp3", "drop"},
      {"video", "pattern.mp4", "status=404"}, {"video", "pattern.mp4", "body=cut"}, {"video", "pattern.mp4", "drop"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag + " " + c.fault);
    // The fault is set for the path before the page is made, so that the very first request for
    // the file already meets it.
    server->fault("/m/" + c.file, c.fault);
    vela::VLBody* b = slot("<" + c.tag + " id='m' controls='false' style='width:160px;height:120px'/>"
                           "<zeto:bgbox id='after' style='width:10px;height:10px'/>",
                           activity("rd", group("activity_question", {{"m", url("/m/" + c.file)}})) );
    auto* e = element(b, "m");
    play(b);
    // A failed medium still gets its played mark, so activities that wait for it are not stuck.
    ASSERT_TRUE(until([&] { return e->isOneTimePlayed(); })) << e->state();
    EXPECT_EQ(e->state(), MPRState::PLAYBACK_ERROR);
    // The error stays with the element: the page itself is still playing, and the box placed
    // behind the medium is still there.
    EXPECT_EQ(b->basePage()->playState(), MPRState::PLAYING);
    EXPECT_NE(b->basePage()->getChildByID("after", false), nullptr);
    // Three cases in a row ask for the same file, so each fault is removed before the next one is
    // set.
    server->service().clearFaults();
  }
}

}  // namespace

namespace {

TEST_F(PlayElement, ReturnedElementsArePooledOnceAndSetUpAfreshFromTheirNextNode) {
  vela::VLBody* b = slot("<audio id='a' controls='false' data-icon-type='button' volume='0.5'/><video id='v' loop='true'/>");
  auto* a = element<vela::VLAudio>(b, "a");
  ASSERT_NE(a->icon(), nullptr);
  // Only the growth is compared, since earlier tests may have left elements in the pools.
  const std::size_t audios = vela::VLAudio::poolSize(), videos = vela::VLVideo::poolSize();
  b->returnMe();
  slots.clear();
  EXPECT_EQ(vela::VLAudio::poolSize(), audios + 1);
  EXPECT_EQ(vela::VLVideo::poolSize(), videos + 1);
  // The raw pointer may still be used here because the pool keeps the returned object alive; its
  // icon has been dropped on return.
  EXPECT_EQ(a->icon(), nullptr);
  // If a second return added the element again, the pool could later hand one object to two pages.
  a->returnMe();  // a second return changes nothing
  EXPECT_EQ(vela::VLAudio::poolSize(), audios + 1);
  // The next page takes them again, with their new settings.
  vela::VLBody* c = slot("<audio id='a2'/><video id='v2'/>");
  auto* a2 = element<vela::VLAudio>(c, "a2");
  // The very same object comes back, so the checks below show what its new markup sets and what is
  // cleared from its former use.
  EXPECT_EQ(a2, a);
  EXPECT_EQ(a2->icon(), nullptr);
  // The former volume of 0.5 would have left 50 here, and the video's former loop='true' would
  // have left 0 below.
  EXPECT_EQ(a2->settings().defaultVolume, 100u);
  EXPECT_EQ(element(c, "v2")->settings().loop, 1);
  EXPECT_TRUE(a2->isOneTimePlayed());
}

}  // namespace

namespace {

// With retry_stop_guide set to "y", a retry while the guide is playing stops it and marks the page
// so that the guide takes the skip path when the page starts over.
TEST_F(PlayElement, AfterARetryThatStopsTheGuideItIsSkippedAsHeard) {
  const std::string hello = url("/m/hello.mp3");
  vela::VLBody* b = slot("<audio id='activity_guide' controls='false'/>",
                         R"({"activity_type":"rd","retry_stop_guide":"y","groups":[{"id":"guide","data":[{"id":"activity_guide","type":"sound","src":")" +
                             hello + R"("}]}]})");
  auto* g = element(b, "activity_guide");
  play(b);
  ASSERT_TRUE(until([&] { return g->state() == MPRState::PLAYING; })) << g->state();
  // The log is begun only once the guide is playing, so an "end" found in it belongs to what
  // follows the retry.
  auto log = states(*g->player());
  b->basePage()->retry();
  EXPECT_TRUE(b->basePage()->dontPlayGuide());
  // Right after the retry the guide is not yet marked as played; the mark comes with the skip.
  EXPECT_FALSE(g->isOneTimePlayed());
  // One frame more than the skip's wait is needed, because the report comes on the frame after it.
  rt().stepFrames(VLPlayElement::GUIDE_SKIP_FRAMES + 1);
  EXPECT_TRUE(g->isOneTimePlayed());
  EXPECT_NE(std::find(log->begin(), log->end(), "end"), log->end());
  rt().advance(500);
  // The extra 500 ms make sure that the guide does not start late after it has been skipped.
  EXPECT_NE(g->state(), MPRState::PLAYING);
}

}  // namespace
