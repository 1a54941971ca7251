// The word bank and its word pieces on a real page: the layout in lines with seeded offsets,
// taps and drags into the question text's blanks with push-out and glides across the bank,
// the temporary layer and the question text, provisional and final answers, restore, reset,
// the solution as labels or moves, and what bad content and cut-short moves come to.
#include "vela/engine/element/activity/VLPuzzleSrcBox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/vela/engine/element/activity/PuzzleKit.h"
#include "vela/engine/VLConfig.h"
#include "vela/engine/component/VLPuzzleCorrect.h"
#include "vela/engine/element/activity/VLActivityText.h"
#include "vela/engine/element/activity/VLExplanation.h"
#include "vela/engine/element/activity/VLPuzzleSrc.h"
#include "vela/engine/element/activity/VLPuzzleSrcText.h"
#include "vela/engine/element/activity/VLPuzzleTgt.h"

using namespace vela;
using parlo::test::PuzzleTest;

namespace {

constexpr std::uint32_t BANK_COLOR = 0xFFCC00;

// The question text (its source given; empty lets the bank write it) and the bank below it.
std::string pageBody(const std::string& src, const std::string& bankCss = "width:720px;height:120px",
                     const std::string& fontSize = "30px") {
  return "<zeto:activitytext id=\"q\" data-quiz-question-text=\"true\" src=\"" + src +
         "\" style=\"-zeto-horizontal-position:40px;-zeto-vertical-position:60px;width:720px;height:120px;"
         "font-size:" + fontSize + ";color:#000000\" data-activity-style=\"-zeto-box-type:border;border-color:#0000FF\"/>"
         "<zeto:puzzlesrcbox id=\"bank\" style=\"-zeto-horizontal-position:40px;-zeto-vertical-position:400px;" +
         bankCss + ";background-color:#FFCC00\"/>" + PuzzleTest::sounds();
}

std::string activity(const std::string& words, const std::string& correct, const std::string& extra = "") {
  return std::string(R"({"activity_type":"pz","pz-src-data":)") + words + R"(,"correct-answer":)" + correct + "," +
         PuzzleTest::soundKeys() + (extra.empty() ? "" : "," + extra) + "}";
}

class WordBankTest : public PuzzleTest {
protected:
  VLPuzzleSrcBox& bank() { return child<VLPuzzleSrcBox>("bank"); }
  VLActivityText& question() { return child<VLActivityText>("q"); }
  VLPuzzleSrcText& piece(std::size_t n) { return *bank().puzzles().at(n - 1); }
  std::shared_ptr<VLBox> blank(std::size_t n) { return question().getVLBoxs().at(n - 1); }
  rt::Point blankCentre(std::size_t n) { return centre(*blank(n)->getGlobalRect()); }
  // A point inside the piece, clear of its text: its background shows there.
  rt::Point bgPoint(const VLPuzzleSrcText& p) {
    const rt::Rectangle r = *p.getGlobalRect();
    return {r.x + 2, r.y + r.height / 2};
  }
  void settle(int n = 40) { frames(n); }
};

TEST_F(WordBankTest, LaysPiecesOutInLinesWithSeededOffsetsAndStacksOrSpreadsTheRows) {
  struct Case {
    const char* name;
    std::string extra, bankCss;
    double seed;
    std::vector<rt::Point> want;  // left-tops in the bank
  } cases[] = {
      // Gap 0: slots of 1.5 widths (90), the line of 270 centred in 300 (x from 15), each piece
      // at a seeded offset of up to half its width into its slot; one row, centred vertically.
      {"spaced", R"("puzzle-same-bound":{"w":60,"h":30})", "width:300px;height:100px", 0.5,
       {{30, 35}, {120, 35}, {210, 35}}},
      {"spaced, no offset", R"("puzzle-same-bound":{"w":60,"h":30})", "width:300px;height:100px", 0,
       {{15, 35}, {105, 35}, {195, 35}}},
      // Gap 10, pieces 100 x 40 in 230: two on the first line, one on the second; stacked at
      // the bottom the middles are 130 and 180 (200 high), left-aligned.
      {"stacked", R"("puzzle-same-bound":{"w":100,"h":40},"gap-of-puzzle":10,"vertical-align":"bottom","text-align":"left")",
       "width:230px;height:200px", 0.5, {{0, 110}, {110, 110}, {0, 160}}},
      // Any other vertical alignment gives equal rows: middles 50 and 150; right-aligned.
      {"equal rows", R"("puzzle-same-bound":{"w":100,"h":40},"gap-of-puzzle":10,"vertical-align":"center","text-align":"right")",
       "width:230px;height:200px", 0.5, {{20, 30}, {130, 30}, {130, 130}}},
      // A piece wider than the bank sits alone on its line, aligned; the next opens a line.
      {"too wide", R"("puzzle-same-bound":{"w":400,"h":40},"gap-of-puzzle":10,"text-align":"left")",
       "width:230px;height:120px", 0.5, {{0, 0}, {0, 40}, {0, 80}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    seed(c.seed);
    ASSERT_TRUE(build(activity(R"(["a","b","c"])", R"("[1,2,3]")", c.extra), pageBody("", c.bankCss, "12px"))) << error;
    frames(4);
    ASSERT_EQ(bank().puzzles().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
      const rt::Rectangle b = *piece(i + 1).getGlobalRect();
      const rt::Rectangle home = *bank().getGlobalRect();
      EXPECT_NEAR(b.x - home.x, c.want[i].x, 0.5) << i;
      EXPECT_NEAR(b.y - home.y, c.want[i].y, 0.5) << i;
    }
  }
  // What shows: the pieces wear the bank's background; the bank itself paints nothing.
  seed(0);
  ASSERT_TRUE(build(activity(R"(["a","b","c"])", R"("[1,2,3]")", R"("puzzle-same-bound":{"w":60,"h":30})"),
                    pageBody("", "width:300px;height:100px", "12px")));
  frames(4);
  EXPECT_EQ(pixel(bgPoint(piece(1))), BANK_COLOR);
  const rt::Rectangle b1 = *piece(1).getGlobalRect();
  EXPECT_EQ(pixel({b1.right() + 10, b1.y + 5}), 0xFFFFFFu);  // between slots: the page
}

TEST_F(WordBankTest, TapsFillTheFirstFreeBlankWithGlidesAndReportOnArrival) {
  // The correct answer as a text and as the list itself.
  for (const char* correct : {R"("[2,1]")", "[2,1]"}) {
    SCOPED_TRACE(correct);
    ASSERT_TRUE(build(activity(R"(["cat","sat"])", correct), pageBody(""))) << error;
    frames(4);
    // The bank wrote the question text in the correct order.
    EXPECT_EQ(question().tempSrc(), "{sat}  {cat}");
    ASSERT_EQ(question().getVLBoxs().size(), 2u);
    const rt::Point home = centreOf(piece(2));

    tap(centreOf(piece(2)));
    EXPECT_EQ(takePlays(), std::vector<std::string>{"ok"});
    EXPECT_EQ(piece(2).state(), VLPuzzleSrcText::TO_TGT);
    EXPECT_EQ(piece(2).parent(), m_page->tempBox());
    // Each frame halves the way to the blank.
    const rt::Point target = blankCentre(1);
    double before = std::hypot(centreOf(piece(2)).x - target.x, centreOf(piece(2)).y - target.y);
    for (int i = 0; i < 3; ++i) {
      frames(1);
      const double now = std::hypot(centreOf(piece(2)).x - target.x, centreOf(piece(2)).y - target.y);
      EXPECT_NEAR(now, before / 2, 0.75) << i;
      before = now;
    }
    settle();
    EXPECT_EQ(piece(2).state(), VLPuzzleSrcText::ON_TGT);
    EXPECT_EQ(piece(2).parent(), &question());
    EXPECT_EQ(piece(2).drop_idx(), 1u);
    EXPECT_NEAR(centreOf(piece(2)).x, target.x, 1);
    EXPECT_NEAR(centreOf(piece(2)).y, target.y, 1);
    EXPECT_EQ(pixel(bgPoint(piece(2))), BANK_COLOR);  // shown over the blank
    EXPECT_NE(pixel(home), BANK_COLOR);                // and gone from the bank
    EXPECT_EQ(answer(), "[2,0]");
    EXPECT_FALSE(act().user_isAll());
    EXPECT_EQ(events, std::vector<std::string>{"user_input_start"});  // no result yet

    tap(centreOf(piece(1)));
    settle();
    EXPECT_EQ(piece(1).drop_idx(), 2u);
    EXPECT_EQ(answer(), "[2,1]");
    EXPECT_TRUE(act().user_isCorrect());
    EXPECT_TRUE(act().user_isAll());
    EXPECT_EQ(events, (std::vector<std::string>{"user_input_start", "user_input"}));
    events.clear();
    takePlays();
  }
}

TEST_F(WordBankTest, TapBackHomeAndNoFreeBlankPlayTheWrongSoundOnlyWhenRefused) {
  ASSERT_TRUE(build(activity(R"(["cat","sat","mat"])", R"("[2,1]")", R"("is_drag_drop":false)"), pageBody("{sat} {cat}")));
  frames(4);
  tap(centreOf(piece(1)));
  tap(centreOf(piece(2)));
  settle();
  EXPECT_EQ(takePlays(), (std::vector<std::string>{"ok", "ok"}));
  // No blank free: back at once, the wrong sound, no report.
  const rt::Point home3 = centreOf(piece(3));
  const std::string before = answer();
  tap(home3);
  EXPECT_EQ(takePlays(), std::vector<std::string>{"no"});
  EXPECT_EQ(piece(3).parent(), &bank());
  EXPECT_FALSE(piece(3).gliding());
  EXPECT_NEAR(centreOf(piece(3)).x, home3.x, 0.5);
  EXPECT_EQ(answer(), before);
  // A tap on a placed piece sends it home, silently; the blank empties.
  tap(centreOf(piece(1)));
  EXPECT_EQ(piece(1).state(), VLPuzzleSrcText::TO_ORG);
  settle();
  EXPECT_EQ(piece(1).parent(), &bank());
  EXPECT_EQ(piece(1).state(), VLPuzzleSrcText::NONE);
  EXPECT_TRUE(takePlays().empty());
  EXPECT_EQ(answer(), "[0,2]");  // piece 2 (sat) in blank 2 (cat) is itself
}

TEST_F(WordBankTest, DragsPushAnOccupantOutAndJudgeByOverlapWithStagedAnswers) {
  ASSERT_TRUE(build(activity(R"(["cat","sat"])", R"("[2,1]")", R"("is_drag_drop":true)"),
                    pageBody("{sat} {cat}") + "<zeto:confirmbtn id=\"confirm\"/>"));
  frames(4);
  // Onto blank 1, then piece 1 onto the same blank: piece 2 is pushed home.
  drag(centreOf(piece(2)), blankCentre(1));
  EXPECT_EQ(takePlays(), std::vector<std::string>{"ok"});
  settle();
  EXPECT_EQ(answer(), "[2,0]");  // staged (a confirm button), not complete
  EXPECT_FALSE(act().user_isAll());
  drag(centreOf(piece(1)), blankCentre(1));
  EXPECT_EQ(piece(2).state(), VLPuzzleSrcText::TO_ORG);
  EXPECT_EQ(piece(2).drop_idx(), 0u);
  settle();
  EXPECT_EQ(piece(2).parent(), &bank());
  EXPECT_EQ(piece(1).drop_idx(), 1u);
  EXPECT_EQ(answer(), "[1,0]");
  // With a confirm button nothing is final before the confirm.
  EXPECT_EQ(std::count(events.begin(), events.end(), "user_input"), 0);
  takePlays();
  // Dragged back onto its own blank: no sound; out into empty space: no sound, home.
  drag(centreOf(piece(1)), blankCentre(1));
  EXPECT_TRUE(takePlays().empty());
  settle();
  drag(centreOf(piece(1)), {400, 300});
  EXPECT_TRUE(takePlays().empty());
  settle();
  EXPECT_EQ(piece(1).parent(), &bank());
  // A piece from the bank dropped on nothing plays the wrong sound.
  drag(centreOf(piece(1)), {400, 300});
  EXPECT_EQ(takePlays(), std::vector<std::string>{"no"});
  settle();
  // A drop over two blanks goes to the larger overlap: a little right of blank 1's centre
  // towards blank 2 still lands in blank 1.
  const rt::Rectangle b1 = *blank(1)->getGlobalRect();
  drag(centreOf(piece(2)), {b1.x + b1.width / 2 + 4, b1.y + b1.height / 2});
  settle();
  EXPECT_EQ(piece(2).drop_idx(), 1u);
  // The confirm makes it final.
  m_page->clickConfirm();
  EXPECT_EQ(answer(), "[2,0]");
  EXPECT_TRUE(act().user_isAll());  // a confirmed answer is stored complete
}

TEST_F(WordBankTest, GlidingPiecesAreRedirectedByATapButNotGrabbedByAPress) {
  ASSERT_TRUE(build(activity(R"(["cat","sat"])", R"("[2,1]")"), pageBody("{sat} {cat}")));
  frames(4);
  tap(centreOf(piece(1)));
  frames(1);
  ASSERT_EQ(piece(1).state(), VLPuzzleSrcText::TO_TGT);
  tap(centreOf(piece(1)));  // on its way to the blank: sent home instead
  EXPECT_EQ(piece(1).state(), VLPuzzleSrcText::TO_ORG);
  EXPECT_EQ(piece(1).drop_idx(), 0u);
  settle();
  EXPECT_EQ(piece(1).parent(), &bank());
  // In drag mode a gliding piece cannot be picked until it has arrived.
  ASSERT_TRUE(build(activity(R"(["cat","sat"])", R"("[2,1]")", R"("is_drag_drop":true)"), pageBody("{sat} {cat}")));
  frames(4);
  drag(centreOf(piece(1)), {blankCentre(1).x + 15, blankCentre(1).y});  // 15 px off: a glide of frames
  ASSERT_EQ(piece(1).state(), VLPuzzleSrcText::TO_TGT);
  frames(1);
  ASSERT_TRUE(piece(1).gliding());
  drag(centreOf(piece(1)), {400, 300});
  EXPECT_EQ(piece(1).state(), VLPuzzleSrcText::TO_TGT);
  settle();
  EXPECT_EQ(piece(1).drop_idx(), 1u);
  // The pointer leaving the stage ends a drag as a release does.
  drag(centreOf(piece(2)), blankCentre(2), false);
  stage().pointerLeave();
  EXPECT_EQ(piece(2).state(), VLPuzzleSrcText::TO_TGT);
  settle();
  EXPECT_EQ(piece(2).drop_idx(), 2u);
  EXPECT_EQ(answer(), "[1,2]");
}

TEST_F(WordBankTest, APieceInABlankHidesItsBackgroundOnlyWhenTheFlagIsTrue) {
  for (const char* flag : {"true", "\"true\""}) {
    SCOPED_TRACE(flag);
    ASSERT_TRUE(build(activity(R"(["cat","sat"])", R"("[2,1]")", std::string(R"("puzzle-hide-bg":)") + flag),
                      pageBody("{sat} {cat}")));
    frames(4);
    tap(centreOf(piece(2)));
    EXPECT_EQ(pixel(bgPoint(piece(2))), BANK_COLOR);  // shown while it moves
    settle();
    const bool hidden = std::string(flag) == "true";
    EXPECT_EQ(pixel(bgPoint(piece(2))) == BANK_COLOR, !hidden);
    tap(centreOf(piece(2)));
    EXPECT_EQ(pixel(bgPoint(piece(2))), BANK_COLOR);  // back as soon as it leaves
  }
}

TEST_F(WordBankTest, ReturnWrongRefusesAllButTheFirstWantingBlankOrOneOfTheSameWord) {
  // Pieces: 1 "go", 2 "went", 3 "go"; blanks: "go", "went", "go"; correct [1,2,3].
  ASSERT_TRUE(build(activity(R"(["go","went","go"])", R"("[1,2,3]")", R"("return-wrong":"y")"),
                    pageBody("{go} {went} {go}")));
  frames(4);
  // Piece 2 (went) tapped: the first free blank is blank 1 (go): refused, back at once.
  tap(centreOf(piece(2)));
  EXPECT_EQ(takePlays(), std::vector<std::string>{"no"});
  EXPECT_EQ(piece(2).parent(), &bank());
  // Piece 3 (go) is accepted in blank 1: the same word.
  tap(centreOf(piece(3)));
  EXPECT_EQ(takePlays(), std::vector<std::string>{"ok"});
  settle();
  EXPECT_EQ(piece(3).drop_idx(), 1u);
  tap(centreOf(piece(2)));
  settle();
  tap(centreOf(piece(1)));
  settle();
  // Two pieces of one word swapped count as right, and the answer names the blanks' pieces.
  EXPECT_EQ(answer(), "[1,2,3]");
  EXPECT_TRUE(act().user_isCorrect());
}

TEST_F(WordBankTest, ScoresBlanksWithTheWordRuleAndEmptyBlanks) {
  struct Case {
    std::string correct;
    std::vector<std::pair<int, int>> moves;  // piece into blank (by taps in this order)
    std::string want;
    bool correctFlag, all;
  } cases[] = {
      {R"("[2,0]")", {{2, 1}}, "[2,0]", true, true},           // a blank that stays empty
      {R"("[1,2]")", {{2, 1}, {1, 2}}, "[2,1]", false, true},  // all filled, wrong
      {R"("[1,2]")", {{2, 1}}, "[2,0]", false, false},         // one still empty
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.correct + " " + c.want);
    ASSERT_TRUE(build(activity(R"(["a","b"])", c.correct), pageBody("{x} {y}")));
    frames(4);
    for (auto [p, b] : c.moves) {
      tap(centreOf(piece(std::size_t(p))));
      settle();
      EXPECT_EQ(piece(std::size_t(p)).drop_idx(), std::uint32_t(b));
    }
    EXPECT_EQ(answer(), c.want);
    EXPECT_EQ(act().user_isCorrect(), c.correctFlag);
    EXPECT_EQ(act().user_isAll(), c.all);
  }
}

TEST_F(WordBankTest, RestoresStoredAnswersAtOnceAndResetsHome) {
  for (const char* stored : {"[3,1]", "3,1"}) {
    SCOPED_TRACE(stored);
    ASSERT_TRUE(build(activity(R"(["a","b","c"])", R"("[3,1]")"), pageBody("{c} {a}")));
    frames(4);
    const rt::Point home3 = centreOf(piece(3));
    m_page->inputAnswer(Json{{"user_inputs", stored}, {"user_is_correct", true}, {"user_is_all", true}}, false);
    // In place at once: no glide, no sound, no report of their own.
    EXPECT_FALSE(piece(3).gliding());
    EXPECT_EQ(piece(3).parent(), &question());
    EXPECT_EQ(piece(3).drop_idx(), 1u);
    EXPECT_EQ(piece(1).drop_idx(), 2u);
    EXPECT_NEAR(centreOf(piece(3)).x, blankCentre(1).x, 1);
    EXPECT_TRUE(takePlays().empty());
    // Reset: every piece straight home, the home the place it had in the bank.
    m_page->initElement();
    EXPECT_EQ(piece(3).parent(), &bank());
    EXPECT_EQ(piece(3).drop_idx(), 0u);
    EXPECT_NEAR(centreOf(piece(3)).x, home3.x, 0.5);
    EXPECT_NEAR(centreOf(piece(3)).y, home3.y, 0.5);
  }
}

TEST_F(WordBankTest, ShowsTheSolutionAsLabelsWithStrikesOrByMovingPieces) {
  VLConfig::correctTextColor_eng = 0xFF0000;
  struct Case {
    std::string pos, color;
    std::size_t labels;
    std::string labelPos;
  } cases[] = {
      {"left", "255", 3, "left"},       // blue; two wrong blanks and an empty one
      {"bogus", "16711680", 3, "top"},  // 0xFF0000: the configured colour
      {"middle", "255", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pos);
    ASSERT_TRUE(build(activity(R"(["a","b","c"])", R"("[1,2,3]")",
                               R"("correct-position":")" + c.pos + R"(","correct-color":)" + c.color),
                      pageBody("{a} {b} {c}")));
    frames(4);
    // Piece 2 into blank 1 (wrong), piece 1 into blank 2 (wrong), blank 3 empty.
    tap(centreOf(piece(2)));
    tap(centreOf(piece(1)));
    settle();
    bank().viewCorrect(false);
    EXPECT_EQ(question().pzCorrects().size(), c.labels);
    if (c.labels) {
      EXPECT_EQ(question().pzCorrects()[0]->position(), c.labelPos);
      // On the snapshot: the label of the empty third blank shows piece 3's word in the
      // correction colour, beside the blank on its side.
      frames(2);
      const auto& label = *question().pzCorrects()[2];
      const rt::Rectangle lb = label.getBounds(&stage());
      const rt::Rectangle bb = *blank(3)->getGlobalRect();
      if (c.labelPos == "top") EXPECT_LE(lb.bottom(), bb.y + 1);
      else EXPECT_LE(lb.right(), bb.x + 1);
      auto shot = stage().snapshot();
      bool coloured = false;
      const std::uint32_t want = c.color == "255" ? 0x0000FF : 0xFF0000;
      for (int y = int(lb.y); y < int(lb.bottom()) && !coloured; ++y)
        for (int x = int(lb.x); x < int(lb.right()) && !coloured; ++x) coloured = shot->getPixel(x, y) == want;
      EXPECT_TRUE(coloured);
      EXPECT_TRUE(piece(2).lineThrough());
      EXPECT_TRUE(piece(1).lineThrough());
      EXPECT_FALSE(piece(3).lineThrough());
    } else {
      // Each piece moves into the first blank that wants it, in the correction colour.
      EXPECT_EQ(piece(2).drop_idx(), 2u);
      EXPECT_EQ(piece(1).drop_idx(), 1u);
      EXPECT_EQ(piece(3).drop_idx(), 3u);
      EXPECT_EQ(piece(2).tempColor(), 0x0000FF);
      settle();
      EXPECT_EQ(piece(1).parent(), &question());
      m_page->initElement();
      EXPECT_EQ(piece(2).tempColor(), -1);
      EXPECT_EQ(piece(2).parent(), &bank());
    }
  }
}

TEST_F(WordBankTest, BadWordListsAndAnswersLoadWithoutPiecesOrReports) {
  struct Case {
    std::string words, correct;
    std::size_t pieces;
  } cases[] = {
      {"null", R"("[1]")", 0},
      {R"("not a list")", R"("[1]")", 0},
      {R"("[\"x\",\"y\"")", R"("[1]")", 0},  // a broken list in a text
      {R"("[\"x\",\"y\"]")", R"("[1,2]")", 2},  // a list in a text
      {"42", R"("[1]")", 0},
      {R"({"a":1})", R"("[1]")", 0},
      {"[]", R"("[1]")", 0},
      {R"([1,{"k":2},[3],null,"w"])", R"("[1]")", 5},
      {R"(["x","y"])", R"("[oops")", 2},  // an unreadable answer: never reported
      {R"(["x","y"])", R"({"a":1})", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words + " / " + c.correct);
    ASSERT_TRUE(build(activity(c.words, c.correct), pageBody(""))) << error;
    frames(4);
    EXPECT_EQ(bank().puzzles().size(), c.pieces);
    EXPECT_GE(bank().loadState(), LoadState::LOADED);
    if (c.pieces) {
      tap(centreOf(piece(1)));
      settle();
      bank().viewCorrect(false);
      m_page->initElement();
    }
  }
  ASSERT_TRUE(build(activity(R"(["x","y"])", R"("[oops")"), pageBody("")));
  frames(4);
  tap(centreOf(piece(1)));
  settle();
  EXPECT_EQ(answer(), "");  // nothing reported without a correct answer
}

TEST_F(WordBankTest, AWordIsShownAsTextNeverAsMarkup) {
  const std::string word = "<b>x</b> & y";
  ASSERT_TRUE(build(activity(R"(["<b>x</b> & y","z"])", R"("[1,2]")"), pageBody("{a} {b}")));
  frames(4);
  pugi::xml_node span = piece(1).xml().child("p").child("span");
  ASSERT_TRUE(span);
  EXPECT_EQ(span.first_child().type(), pugi::node_pcdata);
  EXPECT_EQ(std::string(span.first_child().value()), word);
  EXPECT_FALSE(span.child("b"));
  EXPECT_EQ(piece(1).getDataSrc().find("<b>"), std::string::npos) << "the source is the bank's, not the word";
}

// --- moves cut short ------------------------------------------------------------------------------

TEST_F(WordBankTest, AReleaseAfterInputClosedSendsThePieceHomeAndDropsItsListeners) {
  ASSERT_TRUE(build(activity(R"(["cat","sat"])", R"("[2,1]")", R"("is_drag_drop":true)"), pageBody("{sat} {cat}")));
  frames(4);
  const rt::Point home = centreOf(piece(1));
  const rt::Point to = blankCentre(1);
  drag(home, to, false);
  m_page->timeOut();  // input closes while the piece is held
  stage().pointerUp(to.x, to.y);
  // No further pointer move: it glides home by itself.
  settle();
  EXPECT_EQ(piece(1).parent(), &bank());
  EXPECT_EQ(piece(1).state(), VLPuzzleSrcText::NONE);
  EXPECT_NEAR(centreOf(piece(1)).x, home.x, 1);
  // Its stage listeners are gone: a later move with the button up changes nothing.
  stage().pointerMove(600, 300);
  frames(2);
  EXPECT_EQ(piece(1).parent(), &bank());
  EXPECT_EQ(piece(1).drop_idx(), 0u);
}

TEST_F(WordBankTest, LeavingTheStageMidGlidePutsThePieceInItsPlaceAtOnce) {
  ASSERT_TRUE(build(activity(R"(["cat","sat"])", R"("[2,1]")"), pageBody("{sat} {cat}")));
  frames(4);
  tap(centreOf(piece(2)));
  frames(1);
  ASSERT_TRUE(piece(2).gliding());
  m_page->removeFromParent();
  EXPECT_FALSE(piece(2).gliding());
  EXPECT_EQ(piece(2).parent(), &question());
  EXPECT_EQ(piece(2).state(), VLPuzzleSrcText::ON_TGT);
  EXPECT_EQ(piece(2).drop_idx(), 1u);
  // A drag cut short the same way ends at home.
  stage().addChild(m_page);
  frames(2);
  drag(centreOf(piece(1)), {400, 300}, false);
  m_page->removeFromParent();
  EXPECT_EQ(piece(1).parent(), &bank());
  EXPECT_EQ(piece(1).state(), VLPuzzleSrcText::NONE);
}

TEST_F(WordBankTest, ReleasingThePageMidDragReleasesEachPieceOnceThroughItsBank) {
  ASSERT_TRUE(build(R"({"activity_type":"pz","pz-src-data":["cat","sat"],"correct-answer":"[2,1]","is_drag_drop":true,
                        "groups":[{"id":"g","data":[{"id":"ex","type":"text","src":"note"}]}]})",
                    pageBody("{sat} {cat}") +
                        R"(<zeto:explanation id="exp" style="width:200px;height:50px"><zeto:explanationtext id="ex" style="width:180px;height:40px"/></zeto:explanation>)"));
  frames(4);
  m_page->toggleExplanation();
  ASSERT_EQ(m_page->explanation()->parent(), m_page->tempBox());
  drag(centreOf(piece(1)), {400, 300}, false);
  ASSERT_EQ(piece(1).parent(), m_page->tempBox());
  auto held = bank().puzzles();
  const std::size_t pieces = VLPuzzleSrcText::poolSize(), panels = VLExplanation::poolSize();
  release();
  EXPECT_EQ(VLPuzzleSrcText::poolSize(), pieces + 2);
  EXPECT_EQ(VLExplanation::poolSize(), panels + 1);
  for (auto& p : held) {
    EXPECT_TRUE(p->inPool());
    EXPECT_EQ(p->parent(), nullptr);
    p->returnMe();  // a second release changes nothing
  }
  EXPECT_EQ(VLPuzzleSrcText::poolSize(), pieces + 2);
  // The next page's pieces are two distinct objects.
  held.clear();
  ASSERT_TRUE(build(activity(R"(["a","b"])", R"("[1,2]")"), pageBody("")));
  EXPECT_NE(&piece(1), &piece(2));
}

}  // namespace

namespace {

// The sample book's puzzle pages build and play: the word bank's words fill the written
// blanks in order, and the object puzzle takes its pieces onto their targets.
class SamplePuzzlePagesTest : public PuzzleTest {
protected:
  vela::VLPage* open(const std::string& file) {
    release();
    doc = std::make_unique<pugi::xml_document>();
    EXPECT_TRUE(doc->load_file(parlo::test::sourcePath("sample/content/activities/pages/" + file).c_str())) << file;
    auto m = VLElement::parse(doc->first_child().first_child(), nullptr);
    error = m.error;
    m_page = std::dynamic_pointer_cast<VLPage>(m.element);
    if (!m_page) return nullptr;
    stage().addChild(m_page);
    m_page->load();
    m_page->resized();
    frames(4);
    return m_page.get();
  }
};

TEST_F(SamplePuzzlePagesTest, TheWordBankAndObjectPuzzlePagesPlay) {
  ASSERT_TRUE(open("wordbank.xml")) << error;
  auto& bank = child<VLPuzzleSrcBox>("activity_puzzle_src_box");
  ASSERT_EQ(bank.puzzles().size(), 3u);
  for (std::size_t n : {3u, 2u, 1u}) {
    tap(centreOf(*bank.puzzles()[n - 1]));
    frames(40);
  }
  EXPECT_EQ(answer(), "[3,2,1]");
  EXPECT_TRUE(act().user_isCorrect());

  ASSERT_TRUE(open("objectpuzzle.xml")) << error;
  auto* first = dynamic_cast<VLPuzzleSrc*>(m_page->puzzlesrc_fst());
  ASSERT_TRUE(first);
  auto pieces = VLPuzzleSrc::getAllSrc(*first);
  auto targets = VLPuzzleTgt::getAllTgt(*dynamic_cast<VLPuzzleTgt*>(m_page->puzzletgt_fst()));
  ASSERT_EQ(pieces.size(), 3u);
  ASSERT_EQ(targets.size(), 2u);
  const int to[] = {0, 1, 1};
  for (std::size_t i = 0; i < 3; ++i) {
    drag(centreOf(*pieces[i]), centreOf(*targets[std::size_t(to[i])]));
    frames(40);
  }
  EXPECT_EQ(answer(), "[1,2,2]");
  EXPECT_TRUE(act().user_isCorrect());
}

}  // namespace
