/*
 * Checks the string helpers against tables of inputs and expected results, one loop per table.
 * Splitting and trimming come in a copying and a view form, and both are run on the same rows so
 * that they cannot drift apart. Many rows hold empty text, UTF-8 or invalid bytes, because the
 * helpers work on bytes and may change or remove ASCII characters only.
 */
#include "rt/core/Strings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Pieces = std::vector<std::string>;

// The number of pieces is one more than the number of separators, so empty text gives one empty
// piece and \",\" gives two.
TEST(Strings, SplitKeepsEveryPieceBetweenSeparators) {
  struct Case {
    std::string text;
    Pieces expected;
  } cases[] = {
      {"", {""}},
      {"a", {"a"}},
      {"a,b,c", {"a", "b", "c"}},
      {",a", {"", "a"}},
      {"a,", {"a", ""}},
      {",", {"", ""}},
      {"a,,b", {"a", "", "b"}},
      {" a , b ", {" a ", " b "}},
      {"\xEA\xB0\x80,\xEB\x82\x98", {"\xEA\xB0\x80", "\xEB\x82\x98"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rt::split(c.text, ','), c.expected) << '"' << c.text << '"';
    // The views point into c.text, which outlives them here.
    const auto views = rt::splitView(c.text, ',');
    EXPECT_EQ(Pieces(views.begin(), views.end()), c.expected) << '"' << c.text << '"';
  }
}

TEST(Strings, SplitViewsPointIntoTheText) {
  const std::string text = "ab|cd";
  const auto views = rt::splitView(text, '|');
  ASSERT_EQ(views.size(), 2u);
  // The second piece starts after \"ab|\", three bytes in: no copy was made.
  EXPECT_EQ(views[1].data(), text.data() + 3);
}

TEST(Strings, TrimRemovesAsciiWhiteSpaceAtBothEndsOnly) {
  struct Case {
    std::string text, expected;
  } cases[] = {
      {"", ""},
      {"   ", ""},
      {"a", "a"},
      {" \t\r\n\f\va b\v\f\n\r\t ", "a b"},
      {"x  ", "x"},
      {"  x", "x"},
      // A non-breaking space (U+00A0) and an ideographic space (U+3000) are not ASCII blanks.
      {"\xC2\xA0x\xE3\x80\x80", "\xC2\xA0x\xE3\x80\x80"},
      {std::string("\0a", 2), std::string("\0a", 2)},
  };
  // The row with a NUL byte passes its length, as the literal alone would end at the NUL; NUL is
  // not white space and stays.
  for (const auto& c : cases) {
    EXPECT_EQ(rt::trim(c.text), c.expected) << '"' << c.text << '"';
    EXPECT_EQ(rt::trimView(c.text), c.expected) << '"' << c.text << '"';
  }
}

TEST(Strings, LowerChangesAsciiCapitalsOnly) {
  struct Case {
    std::string text, expected;
  } cases[] = {
      {"", ""},
      {"ABC xyz 09 @[`{", "abc xyz 09 @[`{"},
      {"MP4", "mp4"},
      // UTF-8 bytes, Latin-1 capitals among them, stay as they are.
      {"\xC3\x80\xC3\x89", "\xC3\x80\xC3\x89"},
      {"\xED\x95\x9C\xEA\xB8\x80" "A", "\xED\x95\x9C\xEA\xB8\x80" "a"},
      {"\xFF\x80\xC0Z", "\xFF\x80\xC0z"},
  };
  // In the last row the bytes are not valid UTF-8, and still only the Z changes.
  for (const auto& c : cases) EXPECT_EQ(rt::lower(c.text), c.expected) << '"' << c.text << '"';
}

TEST(Strings, PrefixAndSuffixTests) {
  struct Case {
    std::string text, part;
    bool starts, ends, startsNoCase;
  } cases[] = {
      {"", "", true, true, true},
      {"abc", "", true, true, true},
      {"", "a", false, false, false},
      {"http://x", "http://", true, false, true},
      {"HTTP://x", "http://", false, false, true},
      {"ab", "abc", false, false, false},
      {"file.MP3", ".MP3", false, true, false},
      {"\xC3\x80x", "\xC3\xA0", false, false, false},
  };
  // An empty part starts and ends any text. Ignoring case covers ASCII letters only, so the two
  // accented letters in the last row do not match.
  for (const auto& c : cases) {
    EXPECT_EQ(rt::startsWith(c.text, c.part), c.starts) << c.text << " / " << c.part;
    EXPECT_EQ(rt::endsWith(c.text, c.part), c.ends) << c.text << " / " << c.part;
    EXPECT_EQ(rt::startsWithNoCase(c.text, c.part), c.startsNoCase) << c.text << " / " << c.part;
  }
}

}  // namespace
