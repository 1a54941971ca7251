/*
 * Feeds the question parser sentences in its small markup and checks what it gives back: the
 * rewritten text, the answer and the puzzle pieces. What these hold depends on the type code:
 * short answers list texts, find-the-word answers list every piece with its blanks, and puzzles
 * give slot numbers into a shuffled list. Shuffling draws from the static
 * VLQuestionParser::random, which some tests replace and the fixture clears again.
 */
#include "vela/engine/activity/VLQuestionParser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using vela::Json;
using vela::VLQuestionParser;
using V = std::vector<std::string>;

namespace {

class VLQuestionParserTest : public ::testing::Test {
protected:
  // The source is static, and one test installs a lambda that refers to its own local generator.
  // Clearing it here keeps later tests from calling into a generator that is gone.
  void TearDown() override { VLQuestionParser::random = nullptr; }
  // For every piece in sentence order, the slot of the shuffled pieces it stands at.
  static void expectOrderNames(const VLQuestionParser::Result& r, const V& inSentenceOrder) {
    ASSERT_EQ(r.answer().size(), inSentenceOrder.size());
    ASSERT_EQ(r.puzzles().size(), inSentenceOrder.size());
    std::vector<int> slots;
    for (std::size_t k = 0; k < inSentenceOrder.size(); ++k) {
      // Slots count from one. With puzzles "two", "one" and answer 2, 1, piece 0 has slot 2 and is
      // found at puzzles()[1], which is "one".
      const int slot = r.answer()[k].get<int>();
      ASSERT_GE(slot, 1);
      ASSERT_LE(slot, static_cast<int>(r.puzzles().size()));
      EXPECT_EQ(r.puzzles()[static_cast<std::size_t>(slot - 1)], inSentenceOrder[k]) << k;
      slots.push_back(slot);
    }
    // Comparing texts is not enough when a word occurs twice: both uses of "the" could name the
    // same slot and still match. Sorting puts equal slots side by side for adjacent_find.
    std::sort(slots.begin(), slots.end());
    EXPECT_EQ(std::adjacent_find(slots.begin(), slots.end()), slots.end()) << "each slot once";
  }
};

TEST_F(VLQuestionParserTest, ShortAnswersFromBracesOrWords) {
  struct Case {
    std::string sentence;
    bool allWords;
    bool ok;
    std::string newSrc;
    V answer;
  };
  // Braced texts are the answers as they stand; with allWords set, or with no brace pair left,
  // each word is braced instead and punctuation stays outside. The line break in the fifth row
  // splits its pair, so that row falls back to words.
  const std::vector<Case> cases = {
      {"I {am} a {boy}", false, true, "I {am} a {boy}", V{"am", "boy"}},
      {"She is a doctor.", false, true, "{She} {is} {a} {doctor}.", V{"She", "is", "a", "doctor"}},
      {"I {am} here", true, true, "{I} {am} {here}", V{"I", "am", "here"}},
      {"  (Hello),   don't  go!  ", false, true, "({Hello}), {don't} {go}!", V{"Hello", "don't", "go"}},
      {"{a<br>b}", false, true, "{a}\n{b}", V{"a", "b"}},  // braces pair on one line only
      {"\uc800\ub294 {\ud559\uc0dd}\uc774\uc5d0\uc694", false, true, "\uc800\ub294 {\ud559\uc0dd}\uc774\uc5d0\uc694",
       V{"\ud559\uc0dd"}},
      {"\ud559\uad50\uc5d0 \uac00\uc694.", false, false, "", V{}},  // Hangul holds no word
      {"", false, false, "", V{}},
  };
  for (const auto& c : cases) {
    const auto r = VLQuestionParser::parse(c.sentence, "sa", c.allWords);
    EXPECT_EQ(r.isOk(), c.ok) << c.sentence;
    if (!c.ok) continue;
    EXPECT_EQ(r.newSrc(), c.newSrc) << c.sentence;
    EXPECT_EQ(r.answer(), Json(c.answer)) << c.sentence;
  }
}

TEST_F(VLQuestionParserTest, WordPieces) {
  struct Case {
    std::string sentence, type;
    V pieces;  // find-the-word: the answer; puzzle: the new text cut the same way
    V words;
  };
  // A dot stays with an abbreviation but is cut from an ordinary word: "A.M." keeps its last dot,
  // while "left" gives its dot up to the piece that follows, a dot and a comma.
  const std::vector<Case> cases = {
      {"Mr. Kim is here.", "fw", V{"Mr.", " ", "Kim", " ", "is", " ", "here", "."}, V{"Mr.", "Kim", "is", "here"}},
      {"At 9 A.M., we left., then", "fw",
       V{"At", " ", "9", " ", "A.M.", ",", " ", "we", " ", "left", ".,", " ", "then"},
       V{"At", "9", "A.M.", "we", "left", "then"}},
      {"Call Mr.", "fw", V{"Call", " ", "Mr", "."}, V{"Call", "Mr"}},  // last stretch: no abbreviation
      {"See Dr\u3002 Lee", "fw", V{"See", " ", "Dr\u3002", " ", "Lee"}, V{"See", "Dr\u3002", "Lee"}},
      {"(hi)", "fw", V{"(", "hi", ")"}, V{"hi"}},
      // Find-the-word words are letters and digits of any script: Hangul words are words.
      {"\ud559\uad50\uc5d0 \uac00\uc694", "fw", V{"\ud559\uad50\uc5d0", " ", "\uac00\uc694"},
       V{"\ud559\uad50\uc5d0", "\uac00\uc694"}},
      {"(\ud559\uad50)\u3002", "fw", V{"(", "\ud559\uad50", ")\u3002"}, V{"\ud559\uad50"}},
  };
  for (const auto& c : cases) {
    const auto r = VLQuestionParser::parse(c.sentence, c.type, false);
    ASSERT_TRUE(r.isOk()) << c.sentence;
    EXPECT_EQ(r.answer(), Json(c.pieces)) << c.sentence;
    EXPECT_EQ(r.puzzles(), c.words) << c.sentence;
    std::string joined;
    for (auto& p : c.pieces) joined += p;
    EXPECT_EQ(joined, c.sentence) << "pieces give back the sentence";
  }
}

TEST_F(VLQuestionParserTest, PuzzlesShuffleTheirPieces) {
  // One braced text is not a puzzle: the whole sentence is cut into word pieces.
  auto r = VLQuestionParser::parse("I {am} a boy.", "pz", false);
  EXPECT_EQ(r.newSrc(), "{I} {am} {a} {boy}.");
  expectOrderNames(r, V{"I", "am", "a", "boy"});

  r = VLQuestionParser::parse("{\uc0ac\uacfc}\ub97c {\uba39\uc5b4\uc694}", "pz", false);
  EXPECT_EQ(r.newSrc(), "{\uc0ac\uacfc}\ub97c {\uba39\uc5b4\uc694}");
  expectOrderNames(r, V{"\uc0ac\uacfc", "\uba39\uc5b4\uc694"});

  r = VLQuestionParser::parse("\ud559\uad50", "pz", false);  // no blank: the whole text is the word
  EXPECT_EQ(r.newSrc(), "{\ud559\uad50}");
  // A single piece has nowhere else to go, so it keeps slot 1.
  EXPECT_EQ(r.answer(), Json::array({1}));

  // Two pieces always come out swapped, whatever is drawn.
  for (double draw : {0.0, 0.5, 0.999}) {
    VLQuestionParser::random = [draw] { return draw; };
    r = VLQuestionParser::parse("{one} and {two}", "ln", false);
    EXPECT_EQ(r.answer(), Json::array({2, 1}));
    EXPECT_EQ(r.puzzles(), (V{"two", "one"}));
  }

  // Slot 1 never takes the first piece; every order names its pieces, repeated words too.
  std::mt19937 gen(7);
  VLQuestionParser::random = [&gen] { return std::uniform_real_distribution<double>(0, 1)(gen); };
  for (int i = 0; i < 200; ++i) {
    r = VLQuestionParser::parse("the cat saw the dog", "pz", false);
    expectOrderNames(r, V{"the", "cat", "saw", "the", "dog"});
    r = VLQuestionParser::parse("{a} {b} {c} {d}", "mc", false);
    expectOrderNames(r, V{"a", "b", "c", "d"});
    // Checked only for these pieces because they all differ. In the sentence above, slot 1 may
    // rightly hold the second "the", which reads the same as the first.
    EXPECT_NE(r.puzzles()[0], "a");
  }
}

TEST_F(VLQuestionParserTest, LongTextsParseInLinearTime) {
  // Content can hold long texts: a hundred thousand pieces and braces must not hang the page.
  V words;
  std::string sentence, lines, open;
  for (int i = 0; i < 100000; ++i) {
    // Taking the index modulo 977 repeats each word about 102 times, so a search by text through
    // equal words would show up as a slow run.
    words.push_back("w" + std::to_string(i % 977));
    sentence += (i ? " " : "") + words.back();
    lines += "{" + words.back() + "}<br>";
    // A line break cuts each of these opening braces off from any closing one, so only the last
    // brace of the whole text, in "{b}", finds its partner.
    open += "{a<br>";
  }
  const auto r = VLQuestionParser::parse(sentence, "pz", false);
  expectOrderNames(r, words);
  EXPECT_EQ(VLQuestionParser::parse(lines, "sa", false).answer().size(), 100000u);
  EXPECT_TRUE(VLQuestionParser::parse(open + "{b}", "sa", false).answer() == Json::array({"b"}));
}

TEST_F(VLQuestionParserTest, CleaningTheMarkup) {
  struct Case {
    std::string text;
    bool stripSlash, trimLines, stripAngle;
    std::string expected;
  };
  // Backslashes go in both "a\\b/c" rows; stripSlash decides only about the forward slash. Runs of
  // blanks shrink to one even with trimLines off, which merely keeps a blank at either end.
  const std::vector<Case> cases = {
      {"a<br/>b", false, true, true, "a\nb"},
      {" a < BR / >  b ", false, true, true, "a\nb"},
      {"{{x}} {y}", false, true, true, "x {y}"},
      {"a\\b/c", true, true, true, "abc"},
      {"a\\b/c", false, true, true, "ab/c"},
      {"<i>a</i>", false, true, false, "<i>a</i>"},
      {"  a   b  ", false, false, true, " a b "},
      {"\u3000\uc548\ub155\u3000", false, true, true, "\uc548\ub155"},
      {"", true, true, true, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(VLQuestionParser::script2text(c.text, c.stripSlash, c.trimLines, c.stripAngle), c.expected) << c.text;
}

}  // namespace
