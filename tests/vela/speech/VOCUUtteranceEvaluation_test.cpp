/*
 * Checks the speech evaluation wrapper against a scripted engine: which calls it makes, in what
 * order and with what arguments, and how it reads the answers. A run goes setScript, startProcess,
 * then stopProcess, which sends the reference if there is one, stops the engine and, on success,
 * collects the learner's result item by item. The last test covers the result type alone, reading
 * and writing its XML description. script.take() returns the calls logged since the last take, so
 * tests also use it to discard calls they do not care about.
 */
#include "vela/speech/VOCUUtteranceEvaluation.h"

#include <gtest/gtest.h>

#include "rt/core/Trace.h"
#include "tests/support/FakeExtension.h"

namespace {

using parlo::test::FakeExtensionScope;
using parlo::test::FakeExtensionScript;
using vela::VOCUUtteranceEvaluation;
using Json = nlohmann::ordered_json;
using Strings = std::vector<std::string>;

std::shared_ptr<pugi::xml_document> xmlOf(const std::string& text) {
  auto doc = std::make_shared<pugi::xml_document>();
  EXPECT_TRUE(doc->load_string(text.c_str()));
  return doc;
}

// Builds a description with fixed single values and the given list elements after them. The
// numbers 2, 0.25, 3.5 and 40 come back later as the arguments of SetRefInfoFluent.
std::string referenceDoc(const std::string& lists) {
  return "<VOCUUtteranceEvaluationResult version='20150401'><text>hello</text><url>u.mp3</url>"
         "<frameCnt>12</frameCnt><successEval>1</successEval><silenceCount>2</silenceCount>"
         "<silenceRate>0.25</silenceRate><speakingRate>3.5</speakingRate>"
         "<intonationDataRange>40</intonationDataRange><uttStartTime>100</uttStartTime>"
         "<uttEndTime>900</uttEndTime>" +
         lists + "</VOCUUtteranceEvaluationResult>";
}

class SpeechEvaluation : public ::testing::Test {
protected:
  FakeExtensionScript script;
  // Declared after script, which it refers to, so it is also destroyed first.
  FakeExtensionScope scope{VOCUUtteranceEvaluation::EXTENSION_ID, script};
};

TEST(SpeechEvaluationWithoutEngine, EveryCallFailsWithItsFailureValue) {
  // Must exist before the evaluator, since the message about the missing context is traced while
  // that is being constructed.
  rt::TraceCapture trace;
  VOCUUtteranceEvaluation e;
  EXPECT_TRUE(trace.contains("context is null"));
  // Init and stopProcess report failure as 0; the other calls here use -1.
  EXPECT_EQ(e.Init("/d", 30), 0);
  EXPECT_EQ(e.setScript("a"), -1);
  EXPECT_EQ(e.startProcess(), -1);
  EXPECT_EQ(e.stopProcess(), 0);
  EXPECT_EQ(e.Finalize(), -1);
  EXPECT_EQ(e.setConfig("k", "v"), -1);
  EXPECT_EQ(e.ProcessInputBuffer({1, 2}, 0, 2), -1);
  EXPECT_EQ(e.GetFrameEnergy(), -1);
  EXPECT_EQ(e.SetInputTestPcmFile("f"), -1);
}

TEST_F(SpeechEvaluation, CallsPassTheirArgumentsAndAnswersAreRead) {
  VOCUUtteranceEvaluation e;
  EXPECT_EQ(script.contextTypes, Strings{""});
  // "Init": a text is success; anything else, or an error, is not.
  struct InitCase {
    // The integer 1 counts as failure although it looks like success: only a text answer gives 1.
    rt::ExtensionValue answer;
    bool raises;
    int expect;
  } inits[] = {{std::string("ok"), false, 1}, {std::int64_t{1}, false, 0}, {{}, false, 0}, {{}, true, 0}};
  for (const auto& c : inits) {
    if (c.raises) script.fail("Init");
    else script.answer("Init", c.answer);
    EXPECT_EQ(e.Init("/data/vocuData", 30), c.expect);
  }
  // The second argument is multiplied by 16000 on its way to the engine: 30 becomes 480000. The
  // call is logged once per row, also when it raises an error.
  EXPECT_EQ(script.take(), Strings(4, "Init(\"/data/vocuData\", 480000)"));

  // "SetScriptText": -1 is a refusal, another answer acceptance, an error -1.
  struct ScriptCase {
    rt::ExtensionValue answer;
    bool raises;
    int expect;
  } scripts[] = {{std::int64_t{0}, false, 1}, {std::int64_t{-1}, false, 0}, {std::int64_t{5}, false, 1},
                 {{}, true, -1}};
  for (const auto& c : scripts) {
    if (c.raises) script.fail("SetScriptText");
    else script.answer("SetScriptText", c.answer);
    EXPECT_EQ(e.setScript("학교에 가요"), c.expect);
    // startProcess sends the current sentence again and judges the answer the same way, so four
    // rows make eight calls.
    EXPECT_EQ(e.startProcess(), c.expect);
  }
  EXPECT_EQ(e.curscript(), "학교에 가요");
  EXPECT_EQ(script.take(), Strings(8, "SetScriptText(\"학교에 가요\")"));

  script.answer("SetConfig", std::int64_t{7});
  EXPECT_EQ(e.setConfig("EPD_LEN_TRAILINGSILENCE", "200"), 7);
  script.answer("ProcessInputBuffer", std::int64_t{1});
  // The engine gets the whole buffer and the last argument, 4; the middle argument, 2, does not
  // appear in the logged call.
  EXPECT_EQ(e.ProcessInputBuffer({1, 2, 3, 4}, 2, 4), 1);
  script.fail("Finalize");
  EXPECT_EQ(e.Finalize(), -1);
  EXPECT_EQ(script.take(), (Strings{"SetConfig(\"EPD_LEN_TRAILINGSILENCE\", \"200\")",
                                    "ProcessInputBuffer(<4 bytes>, 4)", "Finalize()"}));
}

TEST_F(SpeechEvaluation, StoppingFillsTheLearnersResultInTheEnginesOrder) {
  VOCUUtteranceEvaluation e;
  e.setScript("hi there");
  script.take();
  script.answer("StopProcess", std::int64_t{0});
  script.answer("GetNoWords", std::int64_t{2});
  script.answer("GetUttScore", std::int64_t{87});
  script.answer("GetAsrStartTime", std::int64_t{120});
  script.answer("GetAsrEndTime", std::int64_t{1480});
  script.answer("GetHolisticScore", std::int64_t{85});
  // A real number without a fraction is accepted for an integer field, so 2.0 reads as 2; compare
  // the word score of 90.5 below.
  script.answer("GetSilenceCount", 2.0);
  script.answer("GetSilenceRate", 0.125);
  script.answer("GetSpeakingRate", std::int64_t{3});
  script.answer("GetIntonationDataRate", 41.5);
  script.answer("GetIntonationLen", std::int64_t{3});
  script.answer("GetIntonationTiltLen", std::int64_t{1});
  script.answer("GetEpdPcmArrayLen", std::int64_t{6});
  script.answer("GetInputPcmArrayLen", std::int64_t{-1});  // a failed count reads as none
  // Answers depend on the index asked for, 0, 10, 20, so a wrong or repeated index would show in
  // the result.
  script.answers["GetIntonation"] = [](const auto& a) { return std::get<std::int64_t>(a[0]) * 10; };
  script.answer("GetIntonationTilt", std::int64_t{-4});
  // The second word's name is answered with a number instead of a text, which must leave a null in
  // its place and not shift the list.
  script.answers["GetWordName"] = [](const auto& a) -> rt::ExtensionValue {
    return std::get<std::int64_t>(a[0]) == 0 ? rt::ExtensionValue(std::string("hi")) : rt::ExtensionValue(std::int64_t{9});
  };
  script.answer("GetWordScore", 90.5);  // not a whole number: 0
  script.answer("GetWordStress", std::int64_t{1});

  EXPECT_EQ(e.stopProcess(), 1);
  // All counts are read before any item. Items then follow list by list, three intonation values
  // and one tilt, but word by word for names, scores and stresses.
  EXPECT_EQ(script.take(),
            (Strings{"StopProcess()", "GetNoWords()", "GetUttScore()", "GetAsrStartTime()", "GetAsrEndTime()",
                     "GetHolisticScore()", "GetSilenceCount()", "GetSilenceRate()", "GetSpeakingRate()",
                     "GetIntonationDataRate()", "GetIntonationLen()", "GetIntonationTiltLen()", "GetEpdPcmArrayLen()",
                     "GetInputPcmArrayLen()", "GetIntonation(0)", "GetIntonation(1)", "GetIntonation(2)",
                     "GetIntonationTilt(0)", "GetWordName(0)", "GetWordScore(0)", "GetWordStress(0)", "GetWordName(1)",
                     "GetWordScore(1)", "GetWordStress(1)"}));
  const auto& u = *e.userResult();
  EXPECT_EQ(u.successEval, 1);
  EXPECT_EQ(u.uttScore, 87);
  EXPECT_EQ(u.uttHolisticScore, 85);
  EXPECT_EQ(u.uttStartTime, 120);
  EXPECT_EQ(u.uttEndTime, 1480);
  EXPECT_EQ(u.silenceCount, 2);
  EXPECT_DOUBLE_EQ(u.silenceRate, 0.125);
  EXPECT_DOUBLE_EQ(u.speakingRate, 3);
  EXPECT_DOUBLE_EQ(u.intonationDataRange, 41.5);
  EXPECT_EQ(u.intonation, Json::parse("[0,10,20]"));
  EXPECT_EQ(u.intonationTilt, Json::parse("[-4]"));
  EXPECT_EQ(u.wordArray, Json::parse("[\"hi\",null]"));
  EXPECT_EQ(u.wordScore, Json::parse("[0,0]"));
  EXPECT_EQ(u.wordStress, Json::parse("[1,1]"));
  // Only the length is asked of the engine, as the call list above shows, so the array is six zero
  // bytes.
  EXPECT_EQ(u.epdArray, std::vector<std::uint8_t>(6, 0));
  EXPECT_TRUE(u.inputPCMArray.empty());
  EXPECT_EQ(u.currentText, "");
  EXPECT_TRUE(u.phoneArray.empty());

  // A refused evaluation leaves the result unevaluated with every score at -1.
  e.startProcess();
  script.take();
  script.answer("StopProcess", std::int64_t{-1});
  EXPECT_EQ(e.stopProcess(), 0);
  // After a refusal the wrapper asks for nothing more, so the earlier scores cannot be mixed with
  // new ones.
  EXPECT_EQ(script.take(), Strings{"StopProcess()"});
  EXPECT_EQ(e.userResult()->successEval, 0);
  EXPECT_EQ(e.userResult()->uttScore, -1);
  EXPECT_EQ(e.userResult()->uttHolisticScore, -1);
  // An error raised by "StopProcess" is a failure too.
  script.fail("StopProcess");
  EXPECT_EQ(e.stopProcess(), 0);
}

TEST_F(SpeechEvaluation, AReferenceIsSentBeforeEachStopWithEveryItemAtItsOwnIndex) {
  VOCUUtteranceEvaluation e;
  e.setScript("a b");
  // Only the second call, with the type "XML", is accepted; any reference sent below comes from
  // it.
  EXPECT_EQ(e.setReference("JSON", xmlOf(referenceDoc(""))), -1);
  // Each list has an odd item on purpose. The x is sent as 0, 80.9 is cut to 80, and the second
  // word has no stress of its own, so 0 is sent for it. Each phone is paired with the tilt at its
  // index, p with 5 and q with 6.
  EXPECT_EQ(e.setReference("XML", xmlOf(referenceDoc("<intonation length='3'>11 12 x</intonation>"
                                                     "<intonationTilt>5 6</intonationTilt>"
                                                     "<wordArray>a b</wordArray><wordScore>70 80.9</wordScore>"
                                                     "<wordStress>1</wordStress><phoneArray>p q</phoneArray>"))),
            0);
  script.take();
  // A refused stop keeps the log short: it ends with StopProcess() instead of going on to the
  // result queries.
  script.answer("StopProcess", std::int64_t{-1});
  script.fail("SetRefInfoFluent");  // skipped; the sending goes on
  e.stopProcess();
  EXPECT_EQ(script.take(),
            (Strings{"SetRefInfoBase(1, 2, 2, 3)", "SetRefInfoFluent(2, 0.25, 3.5, 40)", "SetRefInfoWord(0, \"a\", 70, 1)",
                     "SetRefInfoWord(1, \"b\", 80, 0)", "SetRefInfoPhone(0, \"p\", 5)", "SetRefInfoPhone(1, \"q\", 6)",
                     "SetRefIntonation(0, 11)", "SetRefIntonation(1, 12)", "SetRefIntonation(2, 0)", "StopProcess()"}));
  // The reference survives the start of a try and goes again at the next stop.
  e.startProcess();
  script.take();
  e.stopProcess();
  // One base call, one fluent, two words, two phones, three intonation values and the stop make
  // 10.
  EXPECT_EQ(script.take().size(), 10u);
  // A new sentence drops it.
  e.setScript("c");
  script.take();
  e.stopProcess();
  EXPECT_EQ(script.take(), Strings{"StopProcess()"});
}

TEST_F(SpeechEvaluation, EmptyListElementsGiveNoPhantomWord) {
  VOCUUtteranceEvaluation e;
  e.setScript("a");
  // Splitting an empty text at spaces would give one empty item. These elements must give no
  // items, so the base call reports 0 for each count and no word is sent.
  e.setReference("XML", xmlOf(referenceDoc("<wordArray/><wordScore></wordScore><wordStress/>")));
  EXPECT_TRUE(e.refResult()->wordArray.empty());
  EXPECT_TRUE(e.refResult()->intonation.empty());  // absent
  script.take();
  script.answer("StopProcess", std::int64_t{-1});
  e.stopProcess();
  EXPECT_EQ(script.take(), (Strings{"SetRefInfoBase(1, 0, 0, 0)", "SetRefInfoFluent(2, 0.25, 3.5, 40)", "StopProcess()"}));
}

TEST(SpeechEvaluationResult, ADescriptionReadsAndWritesItsSixteenFields) {
  vela::VOCUUtteranceEvaluationResult r;
  // The length of 9 is wrong on purpose, and the double space yields an empty item, so the list
  // has four entries.
  r.putReferenceXML(xmlOf(referenceDoc("<intonation length='9'>1 2  3</intonation><phoneArray>k a</phoneArray>"
                                       "<wordArray>학교 가요</wordArray>")));
  EXPECT_EQ(r.currentText, "hello");
  EXPECT_EQ(r.url, "u.mp3");
  EXPECT_EQ(r.frameCnt(), 12);
  EXPECT_EQ(r.successEval, 1);
  EXPECT_EQ(r.uttStartTime, 100);
  EXPECT_EQ(r.uttEndTime, 900);
  EXPECT_EQ(r.uttScore, -1);  // descriptions carry no scores
  // Items as texts, split at single spaces; "length" is not read.
  EXPECT_EQ(r.intonation, Json::parse("[\"1\",\"2\",\"\",\"3\"]"));
  EXPECT_EQ(r.wordArray, Json::parse("[\"학교\",\"가요\"]"));
  // Writing joins the items with single spaces, which restores the double space, and works out
  // each length from the list: 4, not the 9 that was read. Lists absent from the input are written
  // as empty elements with length 0.
  EXPECT_EQ(r.getReferenceXML(),
            "<VOCUUtteranceEvaluationResult version=\"20150401\"><text>hello</text><url>u.mp3</url>"
            "<frameCnt>12</frameCnt><successEval>1</successEval><silenceCount>2</silenceCount>"
            "<silenceRate>0.25</silenceRate><speakingRate>3.5</speakingRate>"
            "<intonationDataRange>40</intonationDataRange><uttStartTime>100</uttStartTime><uttEndTime>900</uttEndTime>"
            "<intonation length=\"4\">1 2  3</intonation><intonationTilt length=\"0\"/>"
            "<wordStress length=\"0\"/><wordArray length=\"2\">학교 가요</wordArray>"
            "<wordScore length=\"0\"/><phoneArray length=\"2\">k a</phoneArray></VOCUUtteranceEvaluationResult>");

  // Bad numbers: 0 in the integer fields, not-a-number in the real ones; Reset keeps the document.
  r.putReferenceXML(xmlOf("<VOCUUtteranceEvaluationResult><successEval>yes</successEval>"
                          "<silenceRate>fast</silenceRate><uttEndTime/></VOCUUtteranceEvaluationResult>"));
  EXPECT_EQ(r.successEval, 0);
  // Not-a-number is unequal even to itself, so it has to be tested with isnan and not by
  // comparison.
  EXPECT_TRUE(std::isnan(r.silenceRate));
  EXPECT_EQ(r.uttEndTime, 0);
  r.Reset();
  // Reset puts the time back to -1, which tells a field that was never set from one that was read
  // as 0.
  EXPECT_EQ(r.uttEndTime, -1);
  EXPECT_TRUE(r.wordArray.empty());
  EXPECT_NE(r.xml, nullptr);
}

}  // namespace
