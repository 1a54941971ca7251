#include "rt/text/Utf8.h"

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

TEST(Utf8, InvalidBytesBecomeReplacementCharactersAndNulStays) {
  const std::string R = "\xEF\xBF\xBD";
  const std::pair<std::string, std::string> cases[] = {
      {"a한b", "a한b"},
      {"a\0b"s, "a\0b"s},                          // NUL is a character
      {"\xFF", R},                                 // never a lead byte
      {"\xC0\xAF", R + R},                         // overlong "/"
      {"\xED\xA0\x80", R + R + R},                 // a surrogate
      {"\xF4\x90\x80\x80", R + R + R + R},         // beyond U+10FFFF
      {"\xE2\x82", R + R},                         // cut short
      {"x\xE2\x82\xACy", "x\xE2\x82\xACy"},        // "€"
  };
  for (const auto& [in, out] : cases) {
    std::string clean = rt::utf8::sanitize(in);
    EXPECT_EQ(clean, out);
    // Decoding the clean text and encoding it again gives it back, character for character.
    std::string again;
    auto cps = rt::utf8::decode(clean);
    for (char32_t c : cps) rt::utf8::append(again, c);
    EXPECT_EQ(again, clean);
    EXPECT_EQ(rt::utf8::length(clean), int(cps.size()));
    EXPECT_EQ(rt::utf8::offsets(clean).size(), cps.size() + 1);
  }
  EXPECT_EQ(rt::utf8::substr("가나다라", 1, 2), "나다");
  std::string s;
  rt::utf8::append(s, 0xD800);  // not a character
  EXPECT_EQ(s, R);
}

}  // namespace
