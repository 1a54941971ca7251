/*
 * Checks a buffer made of a two-byte length, high byte first, followed by the text, in both
 * directions and at its limits. A separate test covers the sample rates that RecorderUtil gives
 * for its codes.
 */
#include "vela/codexinterface/RecorderRefData.h"

#include <gtest/gtest.h>

#include "rt/core/Trace.h"
#include "vela/codexinterface/RecorderUtil.h"

namespace {

using vela::RecorderRefData;
using Bytes = std::vector<std::uint8_t>;

TEST(RecorderRefData, TheLengthFieldIsSixteenBitsAndALongerTextGetsNoReference) {
  const std::string hangul = "<t>학교</t>";
  auto packed = RecorderRefData::pack(hangul);
  ASSERT_TRUE(packed);
  EXPECT_EQ((*packed)[0], 0);
  // The length counts bytes, not characters: in UTF-8 the two syllables take 6 and the tags 7, so
  // the bytes are 0 and 13.
  EXPECT_EQ((*packed)[1], hangul.size());
  EXPECT_EQ(RecorderRefData::unpack(*packed), hangul);

  const std::string longest(65535, 'a');
  packed = RecorderRefData::pack(longest);
  ASSERT_TRUE(packed);
  EXPECT_EQ((*packed)[0], 0xFF);
  EXPECT_EQ((*packed)[1], 0xFF);
  EXPECT_EQ(RecorderRefData::unpack(*packed), longest);

  rt::TraceCapture trace;
  // In sixteen bits 65536 would become 0, and 70000 would become 4464.
  EXPECT_EQ(RecorderRefData::pack(std::string(65536, 'a')), std::nullopt);  // never a wrapped length
  EXPECT_EQ(RecorderRefData::pack(std::string(70000, 'a')), std::nullopt);
  EXPECT_TRUE(trace.contains("no reference"));
}

TEST(RecorderRefData, AShortBufferHasNoText) {
  struct Case {
    Bytes buffer;
    std::optional<std::string> text;
  } cases[] = {
      {{}, std::nullopt},
      {{0}, std::nullopt},
      {{0, 3, 'a', 'b'}, std::nullopt},
      {{0, 2, 'a', 'b', 'c'}, "ab"},
      {{0, 0}, ""},
  };
  // Bytes past the announced length are ignored, and a length of zero gives an empty text, which
  // differs from none.
  for (const Case& c : cases) EXPECT_EQ(RecorderRefData::unpack(c.buffer), c.text);
}

TEST(RecorderUtil, RateCodesGiveTheirSampleRates) {
  EXPECT_EQ(vela::RecorderUtil::rateHz(44), 44100);
  EXPECT_EQ(vela::RecorderUtil::rateHz(22), 22050);
  EXPECT_EQ(vela::RecorderUtil::rateHz(16), 16000);
  EXPECT_EQ(vela::RecorderUtil::rateHz(11), 11000);
}

}  // namespace
