/*
 * Checks the text helpers behind short answers and sentence splitting. A learner's answer matches
 * the expected one when they differ only in typographic forms, surplus blanks or, unless asked
 * otherwise, case, and short forms such as "don't" may be expanded from a list of pairs. Expansion
 * and typographic evening out are then tested alone, followed by splitting around braces and
 * finding words.
 */
#include "vela/engine/activity/VLUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using vela::Json;
using vela::VLUtil;

namespace {

struct MatchCase {
  const char* name;
  std::string user;
  std::string correct;
  bool caseSensitive;
  Json pairs;
  bool expected;
};

TEST(VLUtilTest, ShortAnswerMatching) {
  // The long form comes first in a pair, the short form second. Rows that pass nullptr instead get
  // a JSON null, which means no expansion.
  const Json dont = Json::parse(R"([["do not", "don't"], ["I am", "I'm"]])");
  const std::vector<MatchCase> cases = {
      {"empty learner text", "", "go", false, nullptr, false},
      {"empty correct text", "go", "", false, nullptr, false},
      {"identical", "Go", "Go", true, nullptr, true},
      {"case and blanks", "  GO home ", "go home", false, nullptr, true},
      {"case counts when asked", "Don't go", "don't go", true, nullptr, false},
      {"typographic apostrophe in the answer", "  Don't  go ", "don\u2019t go", false, nullptr, true},
      // The learner's keyboard puts in typographic forms too.
      {"typographic apostrophe typed", "don\u2019t go", "don't go", false, nullptr, true},
      {"typographic double quotes", "\u201cyes\u201d", "\"yes\"", false, nullptr, true},
      {"dashes", "well\u2014known", "well-known", false, nullptr, true},
      {"no-break and ideographic spaces", "I\u00a0am\u3000here", "I am here", false, nullptr, true},
      {"full-width forms", "\uff28\uff45\uff4c\uff4c\uff4f\uff01", "hello!", false, nullptr, true},
      {"wrong word", "I am a girl", "I am a boy", false, nullptr, false},
      {"contraction expanded", "I don't know", "I do not know", false, dont, true},
      {"contraction, other direction", "I do not know", "I don't know", false, dont, true},
      {"contraction with a typographic apostrophe", "I don\u2019t know", "I do not know", false, dont, true},
      {"whole text is a short form", "i'm", "I am", false, dont, true},
      {"contraction needs a word boundary", "I adon't know", "I ado not know", false, dont, false},
      {"no pairs, no expansion", "I don't know", "I do not know", false, nullptr, false},
      {"case-sensitive contraction", "I don't know", "I Do not know", true, dont, false},
      // Korean: composed and decomposed syllables are the same answer.
      {"Hangul composed vs decomposed", "\ud55c\uad6d\uc5b4",
       "\u1112\u1161\u11ab\u1100\u116e\u11a8\u110b\u1165", false, nullptr, true},
      {"Hangul with blanks", "  \uc548\ub155\ud558\uc138\uc694  ", "\uc548\ub155\ud558\uc138\uc694", false, nullptr, true},
      {"Hangul spacing runs", "\ud559\uad50\uc5d0   \uac00\uc694", "\ud559\uad50\uc5d0 \uac00\uc694", false, nullptr, true},
      {"Hangul different word", "\ud559\uad50\uc5d0 \uac00\uc694", "\uc9d1\uc5d0 \uac00\uc694", false, nullptr, false},
      {"Hangul missing space", "\ud559\uad50\uc5d0\uac00\uc694", "\ud559\uad50\uc5d0 \uac00\uc694", false, nullptr, false},
      {"Hangul full-width punctuation", "\ub124\uff01", "\ub124!", false, nullptr, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(VLUtil::isCorrectSA(c.user, c.correct, c.pairs, c.caseSensitive), c.expected) << c.name;
}

TEST(VLUtilTest, ContractionExpansionAndReverse) {
  // The last three entries are malformed: one text only, not an array, an empty long form. They
  // must not disturb the good pairs; an empty long form gives the reverse direction nothing to
  // search for.
  const Json pairs = Json::parse(R"([["do not", "don't"], ["Mister", "Mr."], ["bad"], 7, ["", "x"]])");
  EXPECT_EQ(VLUtil::toSAMaxChar("  I DON'T know ", pairs, false), "i do not know");
  EXPECT_EQ(VLUtil::toSAMaxChar("I DON'T know", pairs, true), "I DON'T know");
  // The replacement goes in with the pair's own spelling, so "Mister" keeps its capital even
  // though case does not count in the search.
  EXPECT_EQ(VLUtil::toSAMaxChar("ask mr. kim", pairs, false), "ask Mister kim");
  EXPECT_EQ(VLUtil::toSAMaxChar("don't", pairs, false), "do not");  // whole-text pass, compared shape
  // Without pairs the text keeps its case, even when case does not count.
  EXPECT_EQ(VLUtil::toSAMaxChar("Don't", nullptr, false), "Don't");
  EXPECT_EQ(VLUtil::toSAMaxChar("", pairs, false), "");
  EXPECT_EQ(VLUtil::toSAMinChar("I do not know", pairs, false), "i don't know");
}

TEST(VLUtilTest, TypographicNormalisation) {
  EXPECT_EQ(VLUtil::toSAString("\u2018a\u2019 \u201cb\u201d \u2010 c"), "'a' \"b\" - c");
  EXPECT_EQ(VLUtil::toSAString("a \t\n b"), "a b");
  EXPECT_EQ(VLUtil::toSAString("a\tb"), "a\tb");  // a single blank stays as it is
  EXPECT_EQ(VLUtil::toSAString("\u1112\u1161\u11ab"), "\ud55c");
  // The literal is split because a hex escape takes in every hex digit that follows, and b is one.
  EXPECT_EQ(VLUtil::toSAString(std::string("a\xff" "b")), "a\ufffdb");  // invalid bytes never pass through
}

TEST(VLUtilTest, ChunkSplitting) {
  using V = std::vector<std::string>;
  struct Case {
    std::string text, separator;
    V expected;
  };
  // A separator inside braces does not split, and a closing brace can end a chunk with no
  // separator after it. In the doubled brace row "}}" is removed first, which leaves "{x y z" open
  // to the end and so in one piece.
  const std::vector<Case> cases = {
      {"I {am a} boy", " ", V{"I", "{am a}", "boy"}},
      {"I am/ a boy", "/", V{"I am", " a boy"}},
      {"I am/ a boy", "-", V{"I am a boy"}},
      {"a {b c d} e", " ", V{"a", "{b c d}", "e"}},
      {"{a b}{c d} e", " ", V{"{a b}", "{c d}", "e"}},
      {"{x y}} z", " ", V{"{x y z"}},  // doubled braces go first
      {"a\\b <c>\r\nd/e", " ", V{"ab", "c", "de"}},
      {"{open to the end", " ", V{"{open to the end"}},
      {"", " ", V{}},
  };
  for (const auto& c : cases) EXPECT_EQ(VLUtil::getSplitArray(c.text, c.separator), c.expected) << c.text;
}

TEST(VLUtilTest, WordsFollowAsciiBoundaries) {
  auto words = [](const std::string& s) {
    std::vector<std::string> out;
    const std::u32string u = VLUtil::toU32(s);
    // The pair is a half-open range, and the next search starts at its end. In "(hello), don't"
    // the first word is 1 to 6, so the search goes on from 6, the closing bracket.
    for (auto [b, e] = VLUtil::findWord(u, 0); b != std::u32string::npos; std::tie(b, e) = VLUtil::findWord(u, e))
      out.push_back(VLUtil::toU8(u.substr(b, e - b)));
    return out;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(words("(hello), don't U.S. ...x"), (V{"hello", "don't", "U.S", "x"}));
  EXPECT_EQ(words("\ud55c\uad6d\uc5b4 \ub9d0!"), V{});
  EXPECT_EQ(words("\ud55c\uad6d Korea\ub9d0"), V{"Korea"});
}

}  // namespace
