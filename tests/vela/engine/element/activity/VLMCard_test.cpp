// Memory cards on a real page, tapped on the manual clock and checked on snapshots: pairs turned
// up two at a time, matches that stay up and report the matched pairs in the answer's order,
// wrong pairs that turn back after their wait, the pair's time limit, the refused taps, the
// part-result events, the cards' own audio, the preview after the guide audio, and answers
// that are malformed or whose card numbers have gaps.
#include "vela/engine/element/activity/VLMCard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rt/display/Stage.h"
#include "tests/vela/engine/element/activity/SamplePageTest.h"
#include "tests/vela/engine/element/activity/SoundProbe.h"
#include "vela/common/action/Action.h"
#include "vela/common/action/ActionManager.h"
#include "vela/common/action/CommandActions.h"
#include "vela/common/action/IActionPlayer.h"
#include "vela/engine/LoadState.h"
#include "vela/engine/activity/VLActivity.h"
#include "vela/engine/events/VelaEvent.h"

using namespace vela;

namespace {

constexpr std::uint32_t BACK = 0x0000FF;
const std::uint32_t FRONTS[] = {0xFF0000, 0x00FF00, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0x808080};
const char* HEX[] = {"FF0000", "00FF00", "FFFF00", "FF00FF", "00FFFF", "808080"};

// A guide audio that the test plays to its end by hand.
class GuideAudio : public IGuideAudio {
public:
  explicit GuideAudio(VLPage* page) : page(page) {}
  std::shared_ptr<rt::EventDispatcher> guidePlayer() const override { return player; }
  std::string mediaURL() const override { return "guide.mp3"; }
  bool hasPage() const override { return page != nullptr; }
  std::shared_ptr<IMemoryCard> findMemoryCard(const std::string& id) const override {
    auto* c = dynamic_cast<VLMCard*>(page->getChildByID(id, true));
    return c ? std::static_pointer_cast<VLMCard>(c->shared()) : nullptr;
  }
  void playedToTheEnd() {
    rt::Event e(ActionPlayerEvent::COMPLETED_ONE);
    player->dispatchEvent(e);
  }
  VLPage* page;
  std::shared_ptr<rt::EventDispatcher> player = std::make_shared<rt::EventDispatcher>();
};

class MemoryCards : public parlo::test::SamplePageTest {
protected:
  void SetUp() override {
    SamplePageTest::SetUp();
    parlo::test::SoundProbe::install();
    for (const char* type : {VelaEvent::PART_INPUT_CORRECT, VelaEvent::PART_INPUT_WRONG})
      keys.push_back(viewBox.addEventListener(type, [this](rt::Event& e) {
        parts.push_back(e.type());
        answersAtPartEvents.push_back(answer());
      }));
  }
  void TearDown() override {
    release();
    parlo::test::SoundProbe::uninstall();
    SamplePageTest::TearDown();
  }
  // Card n (numbered num, default n) in a row: 100 x 100, its front one colour, its back blue.
  static double left(int n) { return 20 + (n - 1) * 125; }
  static std::string card(int n, int num = 0, const std::string& inner = "") {
    const std::string s = std::to_string(n);
    return "<zeto:mcard id=\"activity_mg_" + s + "\" data-mc-num=\"" + std::to_string(num ? num : n) +
           "\" data-src-on=\"b" + s + "\" data-toggle-on=\"n\" style=\"-zeto-horizontal-position:" +
           std::to_string(int(left(n))) + "px;-zeto-vertical-position:100px;width:100px;height:100px\">"
           "<zeto:bgbox id=\"f" + s + "\" style=\"width:100%;height:100%;background-color:#" + HEX[n - 1] + "\"/>" +
           inner + "<zeto:bgbox id=\"b" + s + "\" style=\"width:100%;height:100%;background-color:#0000FF\"/></zeto:mcard>";
  }
  static std::string cards(int count, const std::vector<int>& nums = {}) {
    std::string s = "<audio id=\"ok\"/><audio id=\"no\"/>";
    for (int n = 1; n <= count; ++n) s += card(n, nums.empty() ? n : nums[std::size_t(n - 1)]);
    return s;
  }
  static std::string activity(const std::string& answer, const std::string& extra = "") {
    return R"({"activity_type":"mg","correct_sound":"ok","wrong_sound":"no","correct-answer":)" + answer +
           (extra.empty() ? "" : "," + extra) + "}";
  }
  VLPage* page(const std::string& answer, const std::string& extra = "", const std::string& kids = cards(4)) {
    VLPage* p = build(activity(answer, extra), kids);
    EXPECT_TRUE(p) << error;
    events.clear();
    parts.clear();
    answersAtPartEvents.clear();
    plays().clear();
    return p;
  }
  void tap(int n) { runtime->stage().tap(left(n) + 50, 150); }
  void flipped() { runtime->stepFrames(11); }  // a flip of 10 frames ends on the eleventh
  std::uint32_t face(int n) { return runtime->stage().snapshot()->getPixel(int(left(n) + 50), 150); }
  bool up(int n) { return face(n) == FRONTS[n - 1]; }
  VLMCard& mc(int n) { return child<VLMCard>("activity_mg_" + std::to_string(n)); }
  std::string answer() const { return m_page ? StrUtil::nteString(m_page->activity()->user_inputs(), "") : ""; }
  bool correct() const { return m_page->activity()->user_isCorrect(); }
  bool complete() const { return m_page->activity()->user_isAll(); }
  std::vector<std::string>& plays() { return parlo::test::SoundProbe::plays(); }
  std::vector<std::string> parts;  // the part-result events on the view box
  std::vector<std::string> answersAtPartEvents;
};

TEST_F(MemoryCards, MatchedPairsStayUpAndAreReportedInTheAnswersOrder) {
  // The correct answer as a JSON text and as the list itself.
  for (const char* answerKey : {R"("[[1,4],[2,3]]")", R"([[1,4],[2,3]])"}) {
    SCOPED_TRACE(answerKey);
    ASSERT_TRUE(page(answerKey));
    for (int n = 1; n <= 4; ++n) EXPECT_EQ(face(n), BACK) << n;  // face down, "data-toggle-on" or not
    tap(2);
    EXPECT_TRUE(mc(2).isFlipping());
    flipped();
    EXPECT_TRUE(up(2));
    EXPECT_EQ(answer(), "");  // the first card of a pair decides nothing
    tap(3);
    flipped();
    EXPECT_TRUE(up(2));
    EXPECT_TRUE(up(3));
    EXPECT_TRUE(mc(2).isCorrect() && mc(3).isCorrect());
    EXPECT_EQ(answer(), "[[2,3]]");
    EXPECT_FALSE(complete());
    EXPECT_EQ(plays(), std::vector<std::string>{"ok"});
    EXPECT_EQ(parts, std::vector<std::string>{"part_input_correct"});
    // The report comes before the pair's event.
    EXPECT_EQ(answersAtPartEvents, std::vector<std::string>{"[[2,3]]"});

    // A matched card takes no tap and no forced flip.
    tap(2);
    mc(3).toggle(false);
    EXPECT_FALSE(mc(2).isFlipping());
    EXPECT_FALSE(mc(3).isFlipping());

    tap(4);
    flipped();
    tap(1);
    flipped();
    EXPECT_EQ(answer(), "[[1,4],[2,3]]");
    EXPECT_TRUE(correct());
    EXPECT_TRUE(complete());
    EXPECT_NE(std::find(events.begin(), events.end(), "user_input"), events.end());
    for (int n = 1; n <= 4; ++n) EXPECT_TRUE(up(n)) << n;
  }
}

TEST_F(MemoryCards, AWrongPairTurnsBackAfterItsWaitAndTapsWaitWithIt) {
  ASSERT_TRUE(page(R"("[[1,4],[2,3]]")"));
  tap(1);
  flipped();
  tap(2);
  flipped();
  EXPECT_TRUE(up(1) && up(2));
  EXPECT_TRUE(mc(2).waitingToTurnBack());
  EXPECT_EQ(answer(), "[]");
  EXPECT_FALSE(complete());
  EXPECT_TRUE(parts.empty());
  tap(3);  // refused while the pair waits
  tap(1);
  EXPECT_FALSE(mc(3).isFlipping());
  EXPECT_FALSE(mc(1).isFlipping());
  runtime->advance(420);  // 500 ms after the pair's end, less the frames of the flip above
  EXPECT_FALSE(mc(1).isFlipping());
  runtime->advance(100);
  EXPECT_TRUE(mc(1).isFlipping());
  EXPECT_TRUE(mc(2).isFlipping());
  EXPECT_EQ(plays(), std::vector<std::string>{"no"});
  EXPECT_EQ(parts, std::vector<std::string>{"part_input_wrong"});
  flipped();
  EXPECT_EQ(face(1), BACK);
  EXPECT_EQ(face(2), BACK);
  EXPECT_FALSE(mc(2).waitingToTurnBack());

  // Without a wait the pair turns back at once, the event before the report.
  ASSERT_TRUE(page(R"("[[1,4],[2,3]]")", R"("return-wrong":0)"));
  tap(1);
  flipped();
  tap(2);
  flipped();
  EXPECT_TRUE(mc(1).isFlipping() && mc(2).isFlipping());
  EXPECT_EQ(parts, std::vector<std::string>{"part_input_wrong"});
  EXPECT_EQ(answersAtPartEvents, std::vector<std::string>{""});
  EXPECT_EQ(answer(), "[]");
  EXPECT_EQ(plays(), std::vector<std::string>{"no"});
  flipped();
  EXPECT_EQ(face(1), BACK);
}

TEST_F(MemoryCards, ThirdCardsWaitForThePairAndAloneFaceUpCardTurnsBackUnreported) {
  ASSERT_TRUE(page(R"("[[1,2],[3,4]]")"));
  tap(1);
  runtime->stepFrames(3);
  tap(2);  // one card flipping, none face up: the pair's second card may start
  EXPECT_TRUE(mc(2).isFlipping());
  tap(3);  // two flipping
  EXPECT_FALSE(mc(3).isFlipping());
  runtime->stepFrames(8);  // card 1 is up, card 2 still turning
  EXPECT_TRUE(up(1));
  tap(4);  // one face up while one flips
  EXPECT_FALSE(mc(4).isFlipping());
  flipped();
  EXPECT_EQ(answer(), "[[1,2]]");

  ASSERT_TRUE(page(R"("[[1,2],[3,4]]")"));
  tap(3);
  flipped();
  tap(3);
  flipped();
  EXPECT_EQ(face(3), BACK);
  EXPECT_EQ(answer(), "");
  EXPECT_TRUE(parts.empty());
  EXPECT_TRUE(plays().empty());
}

TEST_F(MemoryCards, APairsTimeLimitTurnsItsFirstCardBackUnlessThePairIsBeingJudged) {
  ASSERT_TRUE(page(R"("[[1,2],[3,4]]")", R"("qz_check_limit":3000)"));
  tap(1);
  flipped();
  EXPECT_TRUE(mc(1).deadlineArmed());
  runtime->advance(2700);
  EXPECT_TRUE(up(1));
  EXPECT_FALSE(mc(1).isFlipping());
  runtime->advance(150);
  EXPECT_TRUE(mc(1).isFlipping());
  EXPECT_EQ(plays(), std::vector<std::string>{"no"});
  EXPECT_EQ(parts, std::vector<std::string>{"part_input_wrong"});
  EXPECT_EQ(answer(), "");  // nothing reported
  flipped();
  EXPECT_EQ(face(1), BACK);

  // The limit passes while the pair's second card turns: the pair is judged at its end.
  for (const char* second : {"2", "3"}) {
    SCOPED_TRACE(second);
    ASSERT_TRUE(page(R"("[[1,2],[3,4]]")", R"("qz_check_limit":250)"));
    tap(1);
    flipped();  // about 183 ms
    tap(std::stoi(second));
    runtime->stepFrames(6);  // the limit passes here
    EXPECT_TRUE(parts.empty());
    runtime->stepFrames(5);
    EXPECT_EQ(answer(), std::string(second) == "2" ? "[[1,2]]" : "[]");
    runtime->advance(2000);
    flipped();
    EXPECT_EQ(parts, std::vector<std::string>{std::string(second) == "2" ? "part_input_correct" : "part_input_wrong"});
  }
}

TEST_F(MemoryCards, CardsAreFoundByNumberWhenNumbersHaveGaps) {
  ASSERT_TRUE(page(R"([[1,2],[5,6]])", "", cards(4, {1, 2, 5, 6})));
  tap(3);
  flipped();
  tap(4);
  flipped();
  EXPECT_EQ(answer(), "[[5,6]]");
  tap(1);
  flipped();
  tap(2);
  flipped();
  EXPECT_EQ(answer(), "[[1,2],[5,6]]");
  EXPECT_TRUE(correct());
  EXPECT_TRUE(complete());
}

TEST_F(MemoryCards, MalformedAnswersMatchNothingAndMalformedPairsAreSkipped) {
  for (const char* bad : {R"("not json")", R"("{\"a\":1}")", "7", R"("[[1,2]")"}) {
    SCOPED_TRACE(bad);
    ASSERT_TRUE(page(bad, R"("return-wrong":0)"));
    tap(1);
    flipped();
    tap(2);
    flipped();
    EXPECT_EQ(answer(), "[]");
    EXPECT_FALSE(correct());
  }
  ASSERT_TRUE(page(R"([[1],[2,3,4],["1","2"],[1,9],[1.5,2],[2,1]])"));
  tap(1);
  flipped();
  tap(2);
  flipped();
  EXPECT_EQ(answer(), "[[2,1]]");  // written as the answer writes it
}

TEST_F(MemoryCards, AMatchPlaysTheCardsOwnAudioAndFiresNothingWithoutItsAction) {
  const std::string kids = std::string("<audio id=\"ok\"/><audio id=\"no\"/>") + card(1) +
                           card(2, 0, "<audio id=\"s2\"/>") + card(3, 0, "<audio id=\"s3\"/>") + card(4);
  const std::string groups = R"("groups":[{"id":"activity_mg_2","data":[{"id":"s2","type":"audio"}]},)"
                             R"({"id":"activity_mg_3","data":[{"id":"s3","type":"audio"}]}],"choice-actions":["","missing"])";
  ASSERT_TRUE(page(R"("[[1,4],[2,3]]")", std::string(R"("autoplay":true,)") + groups, kids));
  tap(2);
  flipped();
  tap(3);
  flipped();
  EXPECT_EQ(plays(), (std::vector<std::string>{"ok", "s3", "s2"}));
  EXPECT_EQ(parts, std::vector<std::string>{"part_input_correct"});
  // Without "autoplay" only the page's sound plays.
  ASSERT_TRUE(page(R"("[[1,4],[2,3]]")", groups, kids));
  tap(2);
  flipped();
  tap(3);
  flipped();
  EXPECT_EQ(plays(), std::vector<std::string>{"ok"});
}

TEST_F(MemoryCards, AMatchStartsTheActionNamedForItsPair) {
  registerCommandKinds();
  ActionManager::initInstance(&runtime->stage());
  const std::string fx = R"(<zeto:bgbox id="fx" style="width:10px;height:10px" data-action='[)"
                         R"({"type":"nextpage","trigger":"event","unic":"first","repeat":0},)"
                         R"({"type":"nextpage","trigger":"event","unic":"second","repeat":0}]'/>)";
  ASSERT_TRUE(page(R"("[[1,4],[2,3]]")", R"("choice-actions":["first"," second "])", fx + cards(4)));
  Action* first = m_page->actionManager()->getActionByUnic("first");
  Action* second = m_page->actionManager()->getActionByUnic("second");
  ASSERT_TRUE(first && second);
  tap(1);
  flipped();
  tap(2);
  flipped();  // a wrong pair starts nothing
  EXPECT_LT(first->state(), LoadState::STARTED);
  EXPECT_LT(second->state(), LoadState::STARTED);
  runtime->advance(600);
  flipped();
  tap(3);
  flipped();
  tap(2);
  flipped();
  EXPECT_LT(first->state(), LoadState::STARTED);
  EXPECT_GE(second->state(), LoadState::STARTED);
  release();
  ActionManager::releaseInstance();
}

TEST_F(MemoryCards, ThePreviewShowsEveryCardAndOpensInputAfterItsTime) {
  ASSERT_TRUE(page(R"("[[1,4],[2,3]]")", R"("view_correct_start_time":1000)"));
  auto guide = std::make_shared<GuideAudio>(m_page.get());
  m_page->activity()->setGuideAudio(guide);
  tap(1);
  EXPECT_FALSE(mc(1).isFlipping());  // input waits for the guide
  guide->playedToTheEnd();
  flipped();
  for (int n = 1; n <= 4; ++n) EXPECT_TRUE(up(n)) << n;
  EXPECT_EQ(answer(), "");  // forced flips judge nothing
  runtime->stepFrames(4);
  runtime->advance(1000);
  flipped();
  for (int n = 1; n <= 4; ++n) EXPECT_EQ(face(n), BACK) << n;
  EXPECT_TRUE(parts.empty());
  tap(1);
  EXPECT_TRUE(mc(1).isFlipping());

  // A reset while the cards are up puts every card face down again.
  m_page->initElement();
  for (int n = 1; n <= 4; ++n) EXPECT_EQ(face(n), BACK) << n;
  EXPECT_FALSE(mc(1).isFlipping());
}

TEST_F(MemoryCards, TheSamplePageIsPlayedToItsEnd) {
  ASSERT_TRUE(samplePage("memory.xml")) << error;
  auto tapCard = [&](int n) {
    auto r = mc(n).getGlobalRect();
    ASSERT_TRUE(r);
    runtime->stage().tap(r->x + 20, r->y + 20);
    runtime->stepFrames(13);
  };
  tapCard(1);
  tapCard(4);  // wrong
  EXPECT_EQ(answer(), "[]");
  runtime->advance(800);
  runtime->stepFrames(13);
  for (int n : {1, 2, 3, 4, 5, 6}) tapCard(n);
  EXPECT_EQ(answer(), "[[1,2],[3,4],[5,6]]");
  EXPECT_TRUE(correct());
  EXPECT_TRUE(complete());
}

}  // namespace
