// The speaking element's sentence normalisers.
#include <gtest/gtest.h>

#include "vela/engine/VLConfig.h"
#include "vela/engine/element/activity/VLRecord.h"

namespace {

using vela::VLRecord;

// Some marks are mapped and others dropped: the full-width comma becomes ",", but the full-width
// "！" vanishes. Dropped characters leave no gap, so "a:b;c[d]e_f" closes up to "abcdef", and
// spaces left at the ends are trimmed, as in "漢字 학교 ＡＢ" to "학교".
TEST(RecordText, ToRecgStrKeepsWhatTheSpeechEngineReads) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"좋아요。(네)", "좋아요.네"},
      {"  학교에   가요  ", "학교에 가요"},
      {"학교에\t가요\r\n네", "학교에 가요 네"},
      {"a:b;c[d]e_f", "abcdef"},
      {"漢字 학교 ＡＢ", "학교"},
      {"ㄱㄴ ㅏ", "ㄱㄴ ㅏ"},
      {"“Hi,” she said — ‘ok’！", "\"Hi,\" she said - 'ok'"},
      {"It’s 3 o'clock? Yes!", "It's 3 o'clock? Yes!"},
      {"{학교}에 <b>가요</b> @home", "학교에 b가요b home"},
      {"가요、네，좋아요．", "가요,네,좋아요."},
      {"학교\u3000에\u00a0가요", "학교 에 가요"},
      {"A: 안녕", "A 안녕"},
  };
  for (const Case& c : cases) EXPECT_EQ(VLRecord::toRecgStr(c.in), c.out) << c.in;
}

TEST(RecordText, WithThePitchRecorderASentenceIsOnlyTrimmed) {
  // The type is global and changes what toRecgStr does, so it is put back below before other tests
  // run.
  vela::VLConfig::redorderType = VLRecord::TYPE_ZETO;
  EXPECT_EQ(VLRecord::toRecgStr(" (네) 좋아요。\u3000"), "(네) 좋아요。");
  vela::VLConfig::redorderType = VLRecord::TYPE_TALSEN;
}

// Only the capital marks A, B and C go; "D:" and "a:" stay. Each line break, "\r\n" included,
// becomes one space, so an empty line leaves two. A space also parts "}{" and follows punctuation
// after a brace.
TEST(RecordText, ToRecgSearchJoinsScriptLinesWithoutSpeakerMarks) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"A: 안녕하세요?\nB: 네, 안녕하세요.", "안녕하세요? 네, 안녕하세요."},
      {"A:안녕\r\nD: 네", "안녕 D: 네"},
      {"C: Hello\rB:  Bye ", "Hello Bye"},
      {"첫 줄\n\n셋째 줄", "첫 줄  셋째 줄"},
      {"{학교}{에} {가}.{요}?{네}!{예},{응}", "{학교} {에} {가}. {요}? {네}! {예}, {응}"},
      {"“네”。 ‘예’", "\"네\". '예'"},
      {"a: lower", "a: lower"},
  };
  for (const Case& c : cases) EXPECT_EQ(VLRecord::toRecgSearch(c.in), c.out) << c.in;
  // The element stores the search form through toRecgStr.
  EXPECT_EQ(VLRecord::toRecgStr(VLRecord::toRecgSearch("A: {학교}에 가요.\nB: 네!")), "학교에 가요. 네!");
}

}  // namespace
