// Story cards on a real page, dragged with pointer input on the manual clock and checked on
// snapshots: the 10 px before a drag, the 60 % drop test, the swap in which each card glides
// to the other's place along the shorter arc, the provisional and final reports, input that
// closes during a drag or by the release, removal from the stage in the middle of a glide, and
// correct answers of the wrong length and card numbers outside the set.
#include "vela/engine/element/activity/VLStory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rt/display/Stage.h"
#include "tests/vela/engine/element/activity/SamplePageTest.h"
#include "tests/vela/engine/element/activity/SoundProbe.h"
#include "vela/engine/activity/VLActivity.h"

using namespace vela;

namespace {

constexpr std::uint32_t kWhite = 0xFFFFFF;
const std::uint32_t COLOURS[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00};
const char* HEX[] = {"FF0000", "00FF00", "0000FF", "FFFF00"};

// A confirm button: its page stages answers instead of taking them.
class ConfirmProbe : public VLPooled<ConfirmProbe, VLElement> {
public:
  static constexpr const char* TAG = "zeto:confirmbtn";
  SetupResult init(const pugi::xml_node& n, VLContainer* o) override {
    SetupResult r = VLElement::init(n, o);
    if (auto* p = dynamic_cast<VLPage*>(ownerPage())) p->setConfirmbtn(this);
    return r;
  }
};

class StoryCards : public parlo::test::SamplePageTest {
protected:
  void SetUp() override {
    SamplePageTest::SetUp();
    parlo::test::SoundProbe::install();
    VLElement::setTagClass(ConfirmProbe::TAG,
                           [](const pugi::xml_node& n, VLContainer* o) { return ConfirmProbe::getInstance(n, o); });
  }
  void TearDown() override {
    release();
    VLElement::setTagClass(ConfirmProbe::TAG, nullptr);
    parlo::test::SoundProbe::uninstall();
    SamplePageTest::TearDown();
  }
  // Card n in a row, 150 x 100, 250 px apart, its own colour.
  static double left(int n) { return 50 + (n - 1) * 250; }
  static constexpr double TOP = 200;
  static std::string card(int n, int num = 0, const std::string& css = "width:150px;height:100px") {
    return "<zeto:story id=\"s" + std::to_string(n) + "\" data-mc-num=\"" + std::to_string(num ? num : n) +
           "\" style=\"-zeto-horizontal-position:" + std::to_string(int(left(n))) + "px;-zeto-vertical-position:" +
           std::to_string(int(TOP)) + "px;" + css + ";background-color:#" + HEX[n - 1] + "\"/>";
  }
  static std::string cards(int count, const std::vector<int>& nums = {}) {
    std::string s = "<audio id=\"ok\"/><audio id=\"no\"/>";
    for (int n = 1; n <= count; ++n) s += card(n, nums.empty() ? n : nums[std::size_t(n - 1)]);
    return s;
  }
  VLPage* page(const std::string& answer, const std::string& kids = cards(3), const std::string& extra = "") {
    VLPage* p = build(R"({"activity_type":"ms","correct_sound":"ok","wrong_sound":"no","correct-answer":)" + answer +
                          extra + "}",
                      kids);
    EXPECT_TRUE(p) << error;
    plays().clear();
    events.clear();
    return p;
  }
  // Presses at a point, moves there and on by (dx, dy) in steps, and releases.
  void drag(double x, double y, double dx, double dy, bool release = true) {
    rt::Stage& st = runtime->stage();
    st.pointerDown(x, y);
    for (int i = 1; i <= 4; ++i) st.pointerMove(x + dx * i / 4, y + dy * i / 4);
    if (release) st.pointerUp(x + dx, y + dy);
  }
  // Drags card a from its middle onto the middle of place b.
  void dragOnto(int a, int b) { drag(left(a) + 75, TOP + 50, left(b) - left(a), 0); }
  void glide() { runtime->stepFrames(20); }
  std::uint32_t at(double x, double y) { return runtime->stage().snapshot()->getPixel(int(x), int(y)); }
  std::uint32_t place(int p) { return at(left(p) + 75, TOP + 50); }
  VLStory& sc(int n) { return child<VLStory>("s" + std::to_string(n)); }
  std::string answer() const { return StrUtil::nteString(m_page->activity()->user_inputs(), ""); }
  bool correct() const { return m_page->activity()->user_isCorrect(); }
  bool complete() const { return m_page->activity()->user_isAll(); }
  int stackIndex(int n) { return sc(n).parent()->getChildIndex(&sc(n)); }
  std::vector<std::string>& plays() { return parlo::test::SoundProbe::plays(); }
};

TEST_F(StoryCards, APressThatMovesTenPixelsOrLessOnlyRaisesTheCard) {
  ASSERT_TRUE(page(R"("[2,1,3]")"));
  const int top = sc(3).parent()->numChildren() - 1;
  EXPECT_EQ(stackIndex(3), top);
  drag(left(1) + 75, TOP + 50, 10, -10);
  EXPECT_EQ(stackIndex(1), top);
  EXPECT_FALSE(sc(1).isMoving());
  glide();
  EXPECT_EQ(place(1), COLOURS[0]);
  EXPECT_EQ(answer(), "");
  EXPECT_TRUE(plays().empty());
  // A reset puts the stacking order back.
  m_page->initElement();
  EXPECT_EQ(stackIndex(3), top);
}

TEST_F(StoryCards, DroppingOneCardOnAnotherSwapsThemAndTheArrivalReports) {
  // The correct answer as a JSON text and as the list itself.
  for (const char* answerKey : {R"("[2,1,3]")", R"([2,"1",3])"}) {
    SCOPED_TRACE(answerKey);
    ASSERT_TRUE(page(answerKey));
    rt::Stage& st = runtime->stage();
    st.pointerDown(left(2) + 75, TOP + 50);
    st.pointerMove(left(2) + 65, TOP + 50);  // 10 px: not yet
    EXPECT_FALSE(sc(2).isMoving());
    st.pointerMove(left(2) + 64, TOP + 50);  // 11 px: the drag starts and the card follows
    EXPECT_TRUE(sc(2).isMoving());
    EXPECT_EQ(at(left(2) + 145, TOP + 50), kWhite);
    st.pointerMove(left(1) + 75, TOP + 50);
    EXPECT_EQ(place(1), COLOURS[1]);  // card 2 over card 1
    EXPECT_EQ(place(2), kWhite);
    st.pointerUp(left(1) + 75, TOP + 50);
    EXPECT_EQ(plays(), std::vector<std::string>{"ok"});
    EXPECT_EQ(sc(2).targetPlace(), 1);
    EXPECT_EQ(sc(1).targetPlace(), 2);
    EXPECT_EQ(answer(), "");  // no confirm button: the provisional report is not kept
    runtime->stepFrame();
    EXPECT_EQ(at(250, TOP + 50), COLOURS[0]);  // card 1 half way to place 2
    glide();
    EXPECT_EQ(place(1), COLOURS[1]);
    EXPECT_EQ(place(2), COLOURS[0]);
    EXPECT_EQ(place(3), COLOURS[2]);
    EXPECT_EQ(sc(2).place(), 1);
    EXPECT_EQ(sc(1).place(), 2);
    EXPECT_FALSE(sc(1).isMoving() || sc(2).isMoving());
    EXPECT_EQ(answer(), "[2,1,3]");
    EXPECT_TRUE(correct());
    EXPECT_TRUE(complete());
    EXPECT_NE(std::find(events.begin(), events.end(), "user_input"), events.end());

    dragOnto(3, 1);
    glide();
    EXPECT_EQ(answer(), "[3,1,2]");
    EXPECT_FALSE(correct());
    EXPECT_FALSE(complete());
  }
}

TEST_F(StoryCards, ADropBesideEveryCardGlidesBackWithTheWrongSoundAndAProvisionalReport) {
  ASSERT_TRUE(page(R"("[2,1,3]")", cards(3) + "<zeto:confirmbtn id=\"c\"/>"));
  drag(left(2) + 75, TOP + 50, 0, 250);
  EXPECT_EQ(plays(), std::vector<std::string>{"no"});
  // Staged on the page with a confirm button: the order as it stands.
  EXPECT_EQ(answer(), "[1,2,3]");
  EXPECT_FALSE(complete());
  EXPECT_EQ(at(left(2) + 75, TOP + 300), COLOURS[1]);  // where it was dropped
  runtime->stepFrame();
  EXPECT_EQ(at(left(2) + 75, TOP + 175), COLOURS[1]);  // half way home
  glide();
  EXPECT_EQ(place(2), COLOURS[1]);
  EXPECT_EQ(at(left(2) + 75, TOP + 300), kWhite);
  EXPECT_EQ(answer(), "[1,2,3]");  // no final report
  EXPECT_FALSE(sc(2).isMoving());
}

TEST_F(StoryCards, TheLargerOverlapWinsWhenItCoversSixtyPercentOfEitherCard) {
  // Cards 1 and 2 side by side; card 3 is dropped across both.
  const std::string kids = "<audio id=\"ok\"/><audio id=\"no\"/>" + card(1) +
                           "<zeto:story id=\"s2\" data-mc-num=\"2\" style=\"-zeto-horizontal-position:200px;"
                           "-zeto-vertical-position:200px;width:150px;height:100px;background-color:#00FF00\"/>" +
                           card(3);
  struct Drop {
    double cardLeft;  // where card 3's left side ends up
    int winner;       // 0: none
  } drops[] = {{140, 2}, {110, 1}, {125, 0}};
  for (const auto& d : drops) {
    SCOPED_TRACE(d.cardLeft);
    ASSERT_TRUE(page(R"("[1,2,3]")", kids));
    drag(left(3) + 75, TOP + 50, d.cardLeft - left(3), 0);
    if (d.winner) {
      EXPECT_EQ(sc(3).targetPlace(), d.winner);
      EXPECT_EQ(plays(), std::vector<std::string>{"ok"});
    } else {
      EXPECT_EQ(sc(3).targetPlace(), 3);
      EXPECT_EQ(plays(), std::vector<std::string>{"no"});
    }
    glide();
  }
  // A small card inside a large one swaps, though it covers little of it.
  const std::string small = "<audio id=\"ok\"/><audio id=\"no\"/>" + card(1, 0, "width:300px;height:200px") + card(2) +
                            card(3, 0, "width:40px;height:40px");
  ASSERT_TRUE(page(R"("[1,2,3]")", small));
  drag(left(3) + 20, TOP + 20, left(1) + 100 - left(3), 50);
  EXPECT_EQ(sc(3).targetPlace(), 1);
}

TEST_F(StoryCards, WhileASwapGlidesAPressOnlyRaisesTheCard) {
  ASSERT_TRUE(page(R"("[2,1,3]")"));
  dragOnto(2, 1);
  ASSERT_TRUE(sc(1).isGliding());
  drag(left(3) + 75, TOP + 50, 0, 100);
  EXPECT_FALSE(sc(3).isMoving());
  EXPECT_EQ(stackIndex(3), sc(3).parent()->numChildren() - 1);
  glide();
  EXPECT_EQ(place(3), COLOURS[2]);
  EXPECT_EQ(answer(), "[2,1,3]");
}

TEST_F(StoryCards, RotatedCardsStraightenToDragAndTurnTheShortWayRound) {
  struct Turn {
    std::int32_t from, to, half;
  } turns[] = {{350, 10, 0}, {10, 350, 0}, {0, 90, 45}, {90, 0, 45}, {355, 350, 353}, {0, 350, 355}, {100, 281, 11}};
  for (const auto& t : turns) EXPECT_EQ(VLStory::halfwayRotation(t.from, t.to), t.half) << t.from << " to " << t.to;

  const std::string kids = "<audio id=\"ok\"/><audio id=\"no\"/>" + card(1, 0, "width:150px;height:100px;transform:rotate(350deg)") +
                           card(2, 0, "width:150px;height:100px;transform:rotate(10deg)") + card(3);
  ASSERT_TRUE(page(R"("[2,1,3]")", kids));
  EXPECT_EQ(sc(1).pose().r, 350);
  drag(left(2) + 75, TOP + 50, left(1) - left(2), 0, false);
  EXPECT_EQ(sc(2).pose().r, 0);  // straight while dragged
  runtime->stage().pointerUp(left(1) + 75, TOP + 50);
  std::vector<std::int32_t> one, two;
  for (int i = 0; i < 20; ++i) {
    runtime->stepFrame();
    one.push_back(sc(1).pose().r);
    two.push_back(sc(2).pose().r);
  }
  for (auto r : one) EXPECT_TRUE(r >= 350 || r <= 10) << r;  // through 0, never by 180
  for (auto r : two) EXPECT_TRUE(r >= 350 || r == 0) << r;
  EXPECT_EQ(one.front(), 0);
  EXPECT_EQ(one.back(), 10);
  EXPECT_EQ(two.back(), 350);
  EXPECT_EQ(answer(), "[2,1,3]");
}

TEST_F(StoryCards, InputClosingDuringADragSendsTheCardHomeWithoutAReport) {
  ASSERT_TRUE(page(R"("[2,1,3]")"));
  drag(left(2) + 75, TOP + 50, left(1) - left(2), 0, false);
  m_page->timeOut();
  runtime->stage().pointerMove(left(1) + 80, TOP + 50);
  EXPECT_TRUE(sc(2).isGliding());
  glide();
  EXPECT_EQ(place(2), COLOURS[1]);
  EXPECT_EQ(place(1), COLOURS[0]);
  EXPECT_FALSE(sc(2).isMoving());
  runtime->stage().pointerUp(left(1) + 80, TOP + 50);
  glide();
  EXPECT_EQ(place(2), COLOURS[1]);
  EXPECT_EQ(answer(), "");
}

TEST_F(StoryCards, InputClosingBeforeTheReleaseSendsTheCardHomeAtOnce) {
  ASSERT_TRUE(page(R"("[2,1,3]")"));
  drag(left(2) + 75, TOP + 50, left(1) - left(2), 0, false);
  m_page->timeOut();
  runtime->stage().pointerUp(left(1) + 75, TOP + 50);
  EXPECT_TRUE(sc(2).isGliding());
  glide();
  EXPECT_EQ(place(2), COLOURS[1]);
  EXPECT_EQ(place(1), COLOURS[0]);
  EXPECT_FALSE(sc(2).isMoving());
  EXPECT_TRUE(plays().empty());
  EXPECT_EQ(answer(), "");
  // Later moves find nothing to do.
  runtime->stage().pointerMove(left(3), TOP);
  glide();
  EXPECT_EQ(place(2), COLOURS[1]);
}

TEST_F(StoryCards, ACardTakenOffTheStageInTheMiddleOfAGlideEndsWhereItWasGoing) {
  ASSERT_TRUE(page(R"("[2,1,3]")"));
  dragOnto(2, 1);
  runtime->stepFrames(2);
  ASSERT_TRUE(sc(1).isGliding());  // card 2 was dropped right on its place and has arrived
  m_page->removeFromParent();
  runtime->stepFrames(5);
  runtime->stage().addChild(m_page);
  EXPECT_FALSE(sc(1).isMoving() || sc(2).isMoving());
  EXPECT_EQ(sc(2).place(), 1);
  EXPECT_EQ(sc(1).place(), 2);
  EXPECT_EQ(place(1), COLOURS[1]);
  EXPECT_EQ(place(2), COLOURS[0]);
  // The set takes drags again.
  dragOnto(3, 2);
  glide();
  EXPECT_EQ(place(2), COLOURS[2]);
  EXPECT_EQ(place(3), COLOURS[0]);
  EXPECT_EQ(answer(), "[2,3,1]");

  // A card taken off in the middle of its drag goes back to its place.
  ASSERT_TRUE(page(R"("[2,1,3]")"));
  drag(left(2) + 75, TOP + 50, 0, 200, false);
  m_page->removeFromParent();
  runtime->stage().addChild(m_page);
  EXPECT_FALSE(sc(2).isMoving());
  EXPECT_EQ(place(2), COLOURS[1]);
  runtime->stage().pointerUp(left(2) + 75, TOP + 250);
  dragOnto(1, 2);
  glide();
  EXPECT_EQ(answer(), "[2,1,3]");
}

TEST_F(StoryCards, TheOrderIsRecordedWhateverTheCorrectAnswersLengthAndOutOfSetNumbersAreSkipped) {
  for (const char* wrongLength : {R"("[2,1]")", R"("[2,1,3,4]")", R"("not a list")", "[]"}) {
    SCOPED_TRACE(wrongLength);
    ASSERT_TRUE(page(wrongLength));
    dragOnto(2, 1);
    glide();
    EXPECT_EQ(answer(), "[2,1,3]");
    EXPECT_FALSE(correct());
    EXPECT_TRUE(complete());
  }
  // Card 7 of three starts in place 7, outside the set: its entry stays empty.
  ASSERT_TRUE(page(R"("[1,2,7]")", cards(3, {1, 2, 7})));
  dragOnto(3, 2);
  glide();
  EXPECT_EQ(answer(), "[1,7,null]");
  EXPECT_FALSE(correct());
  EXPECT_FALSE(complete());
}

TEST_F(StoryCards, TheSamplePageIsPutInOrder) {
  ASSERT_TRUE(samplePage("story.xml")) << error;
  auto centre = [&](int n) {
    auto r = child<VLStory>("card" + std::to_string(n)).getGlobalRect();
    return rt::Point{r->x + r->width / 2, r->y + r->height / 2};
  };
  auto move = [&](int a, int b) {
    const rt::Point p = centre(a), q = centre(b);
    drag(p.x, p.y, q.x - p.x, q.y - p.y);
    glide();
  };
  move(2, 1);
  move(4, 1);
  EXPECT_FALSE(complete());
  move(1, 3);
  EXPECT_EQ(answer(), "[2,4,1,3]");
  EXPECT_TRUE(correct());
  EXPECT_TRUE(complete());
}

}  // namespace
