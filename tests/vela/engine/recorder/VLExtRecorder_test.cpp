/*
 * Drives the recorder singleton through whole tries against two scripted extensions, one for the
 * speech engine and one for microphone capture, on a clock the tests advance. Samples enter as
 * events of the microphone fake; the recorder passes them to the engine or collects them, until an
 * engine code, a stop request, the time limit or clear() ends the try. Owner callbacks and
 * extension calls land in logs that the tests empty between steps, so each comparison covers one
 * step. A second fixture checks how the speech data is copied by version when no folder is set.
 */
#include "vela/engine/recorder/VLExtRecorder.h"

#include <gtest/gtest.h>

#include <cstring>

#include "rt/files/FileSystem.h"
#include "rt/mic/Microphone.h"
#include "tests/support/FakeExtension.h"
#include "tests/support/TestSupport.h"
#include "vela/codexinterface/RecorderRefData.h"
#include "vela/codexinterface/RecorderUtil.h"
#include "vela/ext/mic/MicExt.h"

namespace {

using parlo::test::FakeExtensionScope;
using parlo::test::FakeExtensionScript;
using vela::RecorderUtil;
using vela::VLExtRecorder;
using Strings = std::vector<std::string>;
using Json = nlohmann::ordered_json;

// A platform microphone that never captures: the recorder only tests it.
class SilentSource : public rt::MicrophoneSource {
public:
  bool start(int, Sink) override { return true; }
  void stop() override {}
  bool isRunning() const override { return false; }
  std::string name() const override { return "silent"; }
};

// The owner: each callback as one line.
class Owner : public vela::IRecorderUI {
public:
  void recordCompleted() override { log.push_back("completed"); }
  void recordError(int code) override { log.push_back("error " + std::to_string(code)); }
  void recordStoped() override { log.push_back("stoped"); }
  void recordActivated() override { log.push_back("activated"); }
  // Returns the lines since the last call and leaves the log empty. A test that does not care
  // about earlier callbacks still has to call this, or they turn up in its next comparison.
  Strings take() { return std::exchange(log, {}); }
  Strings log;
};

class ExtRecorder : public parlo::test::RuntimeTest {
protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    folder = parlo::test::tempDir("vocu");
    rt::FileSystem::createDirectories(folder + "/kb_embedded");
    mic = std::make_shared<rt::Microphone>(std::make_unique<SilentSource>());
    rt::Microphone::setDefault(rt(), mic);
    // The singletons outlive a test, so old ones are destroyed before getInstance() below builds a
    // recorder, with the default microphone and zetoPath already in place. zetoPath takes the
    // folder as a file URL, while dataPath() answers with the plain path.
    VLExtRecorder::destroyInstance();
    vela::MicExt::destroyInstance();
    VLExtRecorder::zetoPath = rt::FileSystem::pathToFileUrl(folder);
    recorder = VLExtRecorder::getInstance();
    recorder->setUi(owner);
    speech.answer("Init", std::string("ok"));
    speech.answer("StopProcess", std::int64_t{-1});  // stopping reads nothing more
  }
  void TearDown() override {
    // The fixture's own reference goes first; otherwise it would keep the recorder alive after
    // destroyInstance() and into the teardown of the runtime.
    recorder.reset();
    VLExtRecorder::destroyInstance();
    vela::MicExt::destroyInstance();
    VLExtRecorder::zetoPath.clear();
    RuntimeTest::TearDown();
  }
  // A recognition set-up for "sentence" with a time limit of 3 s and pause length 100.
  void recognition(const std::string& sentence = "학교에 가요") {
    ASSERT_EQ(recorder->init(RecorderUtil::TYPE_RECOGNIZE, RecorderUtil::MODEL_KOR_ALL, 300, 100, 0, 60, 16), 1);
    ASSERT_EQ(recorder->setVocab(sentence + ";"), 1);
    // Drops the calls made by the set-up itself, so that a test's first comparison begins with its
    // own start.
    speech.take();
    micCalls.take();
  }
  // Plays the extension's event for captured audio: the text lists the samples, separated by
  // commas. In recognition each sample reaches the engine as two bytes, so "1,2,3" shows up as a
  // call with 6 bytes.
  void chunk(const std::string& level = "1,2,3") { micCalls.send("record_data", level); }

  // The scripts come before the scopes that are given them, since members are built in order of
  // declaration and destroyed in reverse. The scopes are thus in force before SetUp() creates the
  // recorder.
  FakeExtensionScript speech, micCalls;
  FakeExtensionScope speechScope{vela::VOCUUtteranceEvaluation::EXTENSION_ID, speech};
  FakeExtensionScope micScope{vela::MicExt::EXTENSION_ID, micCalls};
  std::string folder;
  std::shared_ptr<rt::Microphone> mic;
  std::shared_ptr<Owner> owner = std::make_shared<Owner>();
  std::shared_ptr<VLExtRecorder> recorder;
};

TEST_F(ExtRecorder, ARecognitionTryStreamsChunksUntilTheEndOfSpeech) {
  EXPECT_EQ(recorder->version(), "VOCU_EXT_20160921");
  EXPECT_EQ(recorder->dataPath(), folder);
  ASSERT_EQ(recorder->init(RecorderUtil::TYPE_RECOGNIZE, 7, 300, 100, 5, 60, 16), 1);
  EXPECT_EQ(speech.take(), Strings{"Init(\"" + folder + "\", 480000)"});
  // The time limit is passed in units of 10 ms, so 300 gives 3000 ms. The pause length is doubled:
  // 100 gives 200, the value that the start below sends as the trailing silence.
  EXPECT_EQ(recorder->timeOver(), 3000);
  EXPECT_EQ(recorder->pauseLength(), 200);
  // The closing semicolon is cut off before the sentence goes to the engine. The start sends the
  // same sentence again, after its two settings.
  EXPECT_EQ(recorder->setVocab("학교에 가요;"), 1);
  EXPECT_EQ(speech.take(), Strings{"SetScriptText(\"학교에 가요\")"});

  EXPECT_EQ(recorder->startMicRecording(RecorderUtil::INIT_START), 1);
  EXPECT_EQ(speech.take(), (Strings{"SetConfig(\"EPD_LEN_TRAILINGSILENCE\", \"200\")",
                                    "SetConfig(\"FRONTEND_OPTION_DOEPDAFTERWF\", \"0\")",
                                    "SetScriptText(\"학교에 가요\")"}));
  EXPECT_EQ(micCalls.take(), (Strings{"stop()", "stop()", "start(16000)"}));
  EXPECT_EQ(owner->take(), Strings{"activated"});

  chunk("1,2,3");
  rt().advance(1000);
  chunk("4");
  EXPECT_EQ(speech.take(), (Strings{"ProcessInputBuffer(<6 bytes>, 6)", "ProcessInputBuffer(<2 bytes>, 2)"}));
  EXPECT_TRUE(owner->take().empty());
  // A scripted answer stands until it is replaced. The chunk that gets this one still reaches the
  // engine, as the call with 4 bytes below, and ends the try; the chunk "7" leaves no call.
  speech.answer("ProcessInputBuffer", std::int64_t{RecorderUtil::PROC_END});
  chunk("5,6");
  EXPECT_EQ(owner->take(), Strings{"completed"});
  EXPECT_EQ(micCalls.take(), Strings{"stop()"});
  chunk("7");  // after the end: dropped
  EXPECT_EQ(speech.take(), Strings{"ProcessInputBuffer(<4 bytes>, 4)"});
  rt().advance(5000);  // no watchdog after the end
  EXPECT_TRUE(owner->take().empty());

  // The result.
  speech.answer("StopProcess", std::int64_t{0});
  // The scores differ so that the checks can tell them apart: getScore() gives the holistic 83,
  // the result object's uttScore gives 81. A length of 2 makes the recorder read the intonation
  // twice, and the same answer both times yields [12,12].
  speech.answer("GetHolisticScore", std::int64_t{83});
  speech.answer("GetUttScore", std::int64_t{81});
  speech.answer("GetIntonationLen", std::int64_t{2});
  speech.answer("GetIntonation", std::int64_t{12});
  EXPECT_EQ(recorder->resultProc(), 1);
  EXPECT_EQ(recorder->resultCount(), 1);
  EXPECT_EQ(recorder->getResult(), 1);
  EXPECT_EQ(recorder->getScore(), 83);
  EXPECT_EQ(recorder->getPitch(), Json::parse("[12,12]"));
  auto object = recorder->getResultObject();
  ASSERT_TRUE(object.is_object());
  EXPECT_EQ(object["result"]["uttScore"], 81);
  EXPECT_EQ(object["result"].size(), 17u);
  // With no reference set, its part of the object is still present but holds -1.
  EXPECT_EQ(object["result_ref"]["uttScore"], -1);

  // The end-pointed recording is handed out once and deleted.
  ASSERT_TRUE(rt::FileSystem::writeFile(folder + "/kb_embedded/input_epd.pcm", std::string("\x01\x02\x03\x04", 4)));
  auto pcm = recorder->pcmData();
  ASSERT_NE(pcm, nullptr);
  EXPECT_EQ(*pcm, (std::vector<std::uint8_t>{1, 2, 3, 4}));
  EXPECT_FALSE(rt::FileSystem::exists(folder + "/kb_embedded/input_epd.pcm"));
  // Without the end-pointed file there is no recording to return, yet the call deletes input.pcm
  // as well.
  ASSERT_TRUE(rt::FileSystem::writeFile(folder + "/kb_embedded/input.pcm", "x"));
  EXPECT_EQ(recorder->pcmData(), nullptr);
  EXPECT_FALSE(rt::FileSystem::exists(folder + "/kb_embedded/input.pcm"));
}

// The engine's code for a chunk decides first. Code 1 completes the try without StopProcess; 2 and
// 3 report an error with that number and stop the engine; 0 and the unknown 9 let the try go on.
// Only when the code would let it go on does a pending stop request end it, with "stoped" and
// StopProcess. A chunk at exactly 3000 ms is still within the limit.
TEST_F(ExtRecorder, ChunksEndTheTryByCodeTimeLimitAndStopRequest) {
  struct Case {
    const char* name;
    std::int64_t code;  // of the last chunk
    int at;             // ms after the start
    bool stop;          // a stop was requested before it
    Strings owner;
    bool engineStopped;
  } cases[] = {
      // Past the time limit no chunk reaches a running try: the watchdog has ended it.
      {"going on", 0, 1000, false, {}, false},
      {"end of speech", 1, 1000, false, {"completed"}, false},
      {"engine error", 3, 1000, false, {"error 3"}, true},
      {"at the limit", 0, 3000, false, {}, false},
      {"stop request", 0, 500, true, {"stoped"}, true},
      {"stop request, end of speech", 1, 500, true, {"completed"}, false},
      {"stop request, error", 2, 500, true, {"error 2"}, true},
      {"unknown code", 9, 500, false, {}, false},
  };
  recognition();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case before may have left its try running, as "going on" does. clear() ends it without a
    // callback, so the next start is a fresh one.
    recorder->clear();
    speech.answer("ProcessInputBuffer", std::int64_t{0});
    ASSERT_EQ(recorder->startMicRecording(RecorderUtil::INIT_START), 1);
    owner->take();
    speech.take();
    rt().advance(c.at);
    // This only asks for the stop. The try lasts until the next chunk, which is still processed
    // and whose code can turn the end into "completed" or an error.
    if (c.stop) recorder->stopMicRecording();
    speech.answer("ProcessInputBuffer", c.code);
    chunk();
    EXPECT_EQ(owner->take(), c.owner);
    Strings expected{"ProcessInputBuffer(<6 bytes>, 6)"};
    if (c.engineStopped) expected.push_back("StopProcess()");
    EXPECT_EQ(speech.take(), expected);
    EXPECT_EQ(recorder->isStoped(), !c.owner.empty());
  }
}

// If no chunk ends a try, the clock does. A recognition without a stop request then ends as "error
// 0"; a requested stop, or a plain recording, ends as "stoped". Only recognition has an engine to
// stop, so a plain recording logs no StopProcess.
TEST_F(ExtRecorder, AWatchdogEndsATryThatNoChunkEnds) {
  struct Case {
    const char* name;
    int type;
    bool stop;
    bool chunkFirst;
    std::string end;
  } cases[] = {
      {"recognition", RecorderUtil::TYPE_RECOGNIZE, false, false, "error 0"},
      {"recognition after chunks", RecorderUtil::TYPE_RECOGNIZE, false, true, "error 0"},
      {"recognition, stop requested", RecorderUtil::TYPE_RECOGNIZE, true, false, "stoped"},
      {"plain recording", RecorderUtil::TYPE_RECORD, false, false, "stoped"},
      {"plain recording, stop requested", RecorderUtil::TYPE_RECORD, true, false, "stoped"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    recorder->clear();
    ASSERT_EQ(recorder->init(c.type, 7, 300, 100, 0, 60, 16), 1);
    recorder->setVocab("a");
    ASSERT_EQ(recorder->startMicRecording(RecorderUtil::INIT_START), 1);
    const int started = rt().getTimer();
    owner->take();
    speech.take();
    micCalls.take();
    if (c.chunkFirst) {
      rt().advance(2000);
      chunk();
      speech.take();
    }
    if (c.stop) recorder->stopMicRecording();
    // Brings the clock to exactly 3000 ms after the start, whatever has passed already: after the
    // 2000 ms of the chunk case, 1000 remain. The try must outlast this moment and end 1 ms later,
    // so a chunk does not restart the limit.
    rt().advance(started + 3000 - rt().getTimer());
    EXPECT_TRUE(owner->take().empty()) << "nothing ends the try within its time limit";
    rt().advance(1);
    EXPECT_EQ(owner->take(), Strings{c.end});
    EXPECT_TRUE(recorder->isStoped());
    EXPECT_EQ(micCalls.take(), Strings{"stop()"});
    EXPECT_EQ(speech.take(), c.type == RecorderUtil::TYPE_RECOGNIZE ? Strings{"StopProcess()"} : Strings{});
    // The long wait shows that the watchdog fires once and leaves nothing pending for the next
    // case.
    rt().advance(10000);
    EXPECT_TRUE(owner->take().empty());
  }
}

TEST_F(ExtRecorder, AFailedEvaluationStillCountsAsAResultWithoutAScore) {
  recognition();
  recorder->startMicRecording(RecorderUtil::INIT_START);
  speech.answer("ProcessInputBuffer", std::int64_t{1});
  chunk();
  // The try itself completed; the failure comes only when resultProc() stops the engine for the
  // evaluation. The result is then counted but carries the failure marks: score 0, uttScore -1 and
  // successEval 0.
  speech.answer("StopProcess", std::int64_t{-1});
  EXPECT_EQ(recorder->resultProc(), 0);
  EXPECT_EQ(recorder->resultCount(), 1);
  EXPECT_EQ(recorder->getRecordResult(), 1);
  EXPECT_EQ(recorder->getScore(), 0);
  auto object = recorder->getResultObject();
  ASSERT_TRUE(object.is_object());
  EXPECT_EQ(object["result"]["uttScore"], -1);
  EXPECT_EQ(object["result"]["successEval"], 0);
  EXPECT_EQ(recorder->pcmData(), nullptr);  // no end-pointed file
}

TEST_F(ExtRecorder, ClearEndsATryWithoutCallbackAndDropsTheResults) {
  recognition();
  recorder->startMicRecording(RecorderUtil::INIT_START);
  speech.answer("ProcessInputBuffer", std::int64_t{1});
  chunk();
  speech.answer("StopProcess", std::int64_t{0});
  recorder->resultProc();
  owner->take();
  recorder->startMicRecording(RecorderUtil::INIT_START);
  EXPECT_EQ(recorder->resultCount(), 0);  // a new try forgets the last result
  owner->take();
  recorder->clear();
  // The second call finds no try and no results, and must do no harm.
  recorder->clear();
  EXPECT_TRUE(recorder->isStoped());
  EXPECT_EQ(recorder->getResultObject(), nullptr);
  EXPECT_EQ(recorder->getScore(), 0);
  EXPECT_EQ(recorder->getPitch(), nullptr);
  speech.take();
  // A late chunk and 10 s of clock time: neither the engine nor the owner may hear of the cleared
  // try.
  chunk();
  rt().advance(10000);
  EXPECT_TRUE(owner->take().empty());
  EXPECT_TRUE(speech.take().empty());
  // The next try starts cleanly; with no owner it still ends, calling nobody.
  recorder->setUi(nullptr);
  recorder->startMicRecording(RecorderUtil::INIT_START);
  // The answer 1 scripted at the top of the test still stands, so this single chunk ends the try.
  chunk();
  EXPECT_TRUE(recorder->isStoped());
  EXPECT_TRUE(owner->take().empty());
  EXPECT_TRUE(recorder->isRecognized());  // the engine stays set up
}

TEST_F(ExtRecorder, SettingUpSendsTheSentenceAndReferenceAsTheEngineExpects) {
  // "Init" failing: nothing marked, the next init tries again.
  speech.answer("Init", std::int64_t{0});
  EXPECT_EQ(recorder->init(RecorderUtil::TYPE_RECOGNIZE, 7, 300, 100, 0, 60, 16), 0);
  EXPECT_FALSE(recorder->isRecognized());
  speech.answer("Init", std::string("ok"));
  EXPECT_EQ(recorder->init(RecorderUtil::TYPE_RECOGNIZE, 7, 300, 100, 0, 60, 16), 1);
  // Another pause length changes the settings without a second "Init".
  EXPECT_EQ(recorder->init(RecorderUtil::TYPE_RECOGNIZE, 7, 500, 20, 3, 60, 16), 1);
  // The two calls are the failed set-up and its retry. The third init succeeds without one,
  // because the engine is already set up.
  EXPECT_EQ(speech.take(), (Strings{"Init(\"" + folder + "\", 480000)", "Init(\"" + folder + "\", 480000)"}));
  EXPECT_EQ(recorder->timeOver(), 5000);
  EXPECT_EQ(recorder->pauseLength(), 40);
  EXPECT_EQ(recorder->threshold(), 3);
  // A plain recording never touches the engine and keeps the pause length.
  EXPECT_EQ(recorder->init(RecorderUtil::TYPE_RECORD, 7, 100, 70, 0, 60, 22), 1);
  EXPECT_TRUE(speech.take().empty());
  // The 70 passed for the plain recording is ignored: the pause length stays at 2 x 20 = 40, while
  // the time limit does change, to 100 x 10 ms.
  EXPECT_EQ(recorder->pauseLength(), 40);
  EXPECT_EQ(recorder->timeOver(), 1000);

  EXPECT_EQ(recorder->setVocab(";"), -1);
  EXPECT_EQ(recorder->setVocab(""), -1);
  EXPECT_TRUE(speech.take().empty());
  // Just one semicolon is removed, so "a;;" goes out as "a;". A text with nothing left after that,
  // such as ";", gives -1 without a call, whereas a refusal by the engine gives 0.
  EXPECT_EQ(recorder->setVocab("a;;"), 1);
  speech.answer("SetScriptText", std::int64_t{-1});
  EXPECT_EQ(recorder->setVocab("b"), 0);
  EXPECT_EQ(speech.take(), (Strings{"SetScriptText(\"a;\")", "SetScriptText(\"b\")"}));

  // A reference goes to the engine before each stop; null in the first place sets none.
  auto ref = vela::RecorderRefData::pack(
      "<VOCUUtteranceEvaluationResult version='20150401'><successEval>1</successEval>"
      "<wordArray>b</wordArray><wordScore>90</wordScore><intonation>4 5</intonation></VOCUUtteranceEvaluationResult>");
  vela::IRecorder::RefData data;
  data[0] = *ref;
  EXPECT_EQ(recorder->setRefData(data), 1);
  // A failing stop keeps the log to the calls checked here, since a successful one would be
  // followed by reading the scores.
  speech.answer("StopProcess", std::int64_t{-1});
  recorder->resultProc();
  EXPECT_EQ(speech.take(), (Strings{"SetRefInfoBase(1, 1, 0, 2)", "SetRefInfoFluent(0, 0, 0, 0)",
                                    "SetRefInfoWord(0, \"b\", 90, 0)", "SetRefIntonation(0, 4)",
                                    "SetRefIntonation(1, 5)", "StopProcess()"}));
  // The reference curve keeps its numbers as strings, "4" and "5", unlike getPitch(), which gives
  // numbers.
  EXPECT_EQ(recorder->getRefPitch(), Json::parse("[\"4\",\"5\"]"));
  EXPECT_EQ(recorder->setRefData({}), 1);
  recorder->resultProc();
  EXPECT_EQ(speech.take(), Strings{"StopProcess()"});
  EXPECT_EQ(recorder->getRefPitch(), Json::array());
  // A buffer shorter than its length, or text that is not XML, sets none either.
  data[0] = std::vector<std::uint8_t>{0, 9, '<', 'a'};
  EXPECT_EQ(recorder->setRefData(data), 1);
  data[0] = *vela::RecorderRefData::pack("<not xml");
  EXPECT_EQ(recorder->setRefData(data), 1);
  recorder->resultProc();
  EXPECT_EQ(speech.take(), Strings{"StopProcess()"});
}

TEST_F(ExtRecorder, APlainRecordingCollectsFloatSamplesUntilStopped) {
  ASSERT_EQ(recorder->init(RecorderUtil::TYPE_RECORD, 7, 1200, 100, 0, 80, 22), 1);
  EXPECT_EQ(mic->gain(), 80);
  EXPECT_EQ(mic->rate(), 22050);
  ASSERT_EQ(recorder->startMicRecording(RecorderUtil::INIT_START), 1);
  EXPECT_EQ(micCalls.take(), (Strings{"stop()", "stop()", "start(22050)"}));
  chunk("32767,-32767,0");
  // The request alone produces no callback. The next chunk is still collected before the try ends,
  // so 3 + 1 samples of 4 bytes make the 16 bytes below.
  recorder->stopMicRecording();
  EXPECT_EQ(owner->take(), Strings{"activated"});
  chunk("16384");
  EXPECT_EQ(owner->take(), Strings{"stoped"});
  EXPECT_TRUE(speech.take().empty());
  auto pcm = recorder->pcmData();
  ASSERT_NE(pcm, nullptr);
  ASSERT_EQ(pcm->size(), 16u);
  std::vector<float> samples(4);
  std::memcpy(samples.data(), pcm->data(), 16);
  // Samples are divided by 32767, so both extremes map to exactly 1 and -1, and 16384 lands just
  // above one half.
  EXPECT_EQ(samples, (std::vector<float>{1.0f, -1.0f, 0.0f, 16384.0f / 32767.0f}));

  // Without a usable platform microphone there is no plain recording; recognition still goes.
  mic->setPermissionRequester([](std::function<void(bool)> answer) { answer(false); });
  // The requester answers no, which leaves the microphone muted.
  mic->requestPermission();
  ASSERT_TRUE(mic->muted());
  EXPECT_EQ(recorder->init(RecorderUtil::TYPE_RECORD, 7, 1200, 100, 0, 80, 22), RecorderUtil::INIT_ERR_MIC);
  EXPECT_EQ(recorder->startMicRecording(RecorderUtil::INIT_START), RecorderUtil::INIT_ERR_MIC);
  // Recognition takes its audio from the extension, so a muted platform microphone does not stop
  // it. It does need a default microphone to exist, as the last check shows.
  EXPECT_EQ(recorder->init(RecorderUtil::TYPE_RECOGNIZE, 7, 300, 100, 0, 60, 16), 1);
  rt::Microphone::setDefault(rt(), nullptr);
  EXPECT_EQ(recorder->init(RecorderUtil::TYPE_RECOGNIZE, 7, 300, 100, 0, 60, 16), RecorderUtil::INIT_ERR_MIC);
}

TEST_F(ExtRecorder, WithoutTheMicrophoneExtensionATryEndsAtItsTimeLimit) {
  // The old instance goes before the empty registration replaces the fake, so that the next one is
  // made without the extension. The start still succeeds and reports "activated"; with no chunks
  // coming, the watchdog is the only end, 1 ms past the 3000 ms limit.
  vela::MicExt::destroyInstance();
  rt::ExtensionContext::registerExtension(vela::MicExt::EXTENSION_ID, {});
  recognition();
  EXPECT_EQ(recorder->startMicRecording(RecorderUtil::INIT_START), 1);
  EXPECT_EQ(owner->take(), Strings{"activated"});
  rt().advance(3001);
  EXPECT_EQ(owner->take(), Strings{"error 0"});
}

}  // namespace

namespace {

// The speech data folder when the shell names none: copied from the application's folder.
class SpeechDataFolder : public parlo::test::RuntimeTest {
protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    app = parlo::test::tempDir("app");
    storage = parlo::test::tempDir("storage");
    rt::FileSystem::setApplicationDirectory(app);
    rt::FileSystem::setApplicationStorageDirectory(storage);
    // With zetoPath empty, the next getInstance() has to find the data through the application and
    // storage directories, so both are set before any recorder exists.
    VLExtRecorder::destroyInstance();
    VLExtRecorder::zetoPath.clear();
  }
  void TearDown() override {
    VLExtRecorder::destroyInstance();
    rt::FileSystem::setApplicationDirectory("");
    rt::FileSystem::setApplicationStorageDirectory("");
    RuntimeTest::TearDown();
  }
  // Writes the version into the model's content as well, so that a test can tell from model.bin
  // which source a copy came from.
  void source(const std::string& version) {
    rt::FileSystem::createDirectories(app + "/vocuData/kb_embedded");
    rt::FileSystem::writeFile(app + "/vocuData/version.txt", version);
    rt::FileSystem::writeFile(app + "/vocuData/model.bin", "model " + version);
  }
  // A file that is not there yet reads as "(none)", which matches no expected model, so waiting on
  // this simply goes on.
  std::string target(const std::string& file) {
    return rt::FileSystem::readFile(storage + "/vocuData/" + file).value_or("(none)");
  }
  std::string app, storage;
};

TEST_F(SpeechDataFolder, IsCopiedWhenMissingOrOlderAndKeptOtherwise) {
  FakeExtensionScript speech;
  FakeExtensionScope scope{vela::VOCUUtteranceEvaluation::EXTENSION_ID, speech};
  rt::Microphone::setDefault(rt(), std::make_shared<rt::Microphone>(std::make_unique<SilentSource>()));
  // No source: no folder is known and recognition cannot be set up.
  EXPECT_EQ(VLExtRecorder::getInstance()->dataPath(), "");
  EXPECT_EQ(VLExtRecorder::getInstance()->init(RecorderUtil::TYPE_RECOGNIZE, 7, 300, 100, 0, 60, 16), 0);
  EXPECT_TRUE(speech.take().empty());
  VLExtRecorder::destroyInstance();

  struct Case {
    const char* source;
    const char* target;  // none: no target folder
    const char* model;   // the target's model afterwards
  } cases[] = {
      {"3", nullptr, "model 3"},
      {"4", "3", "model 4"},
      {"4", "4", "old"},
      {"4", "9", "old"},
      {"4", "3\n", "model 4"},  // an unreadable version counts as 0
  };
  // The copy happens only when the source's version is higher: 4 replaces 3, while an equal 4 or a
  // newer 9 keeps the model "old".
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " over " + (c.target ? c.target : "nothing"));
    rt::FileSystem::deleteTree(storage + "/vocuData");
    source(c.source);
    if (c.target) {
      rt::FileSystem::createDirectories(storage + "/vocuData");
      rt::FileSystem::writeFile(storage + "/vocuData/version.txt", c.target);
      rt::FileSystem::writeFile(storage + "/vocuData/model.bin", "old");
    }
    auto r = VLExtRecorder::getInstance();
    EXPECT_EQ(r->dataPath(), storage + "/vocuData");
    // The folder's path is known at once, but its files are waited for, up to 5000 ms. Where the
    // old model is kept, the condition holds immediately.
    rt().waitFor([&] { return target("model.bin") == c.model; }, 5000);
    EXPECT_EQ(target("model.bin"), c.model);
    // The folder is looked at when a recorder is created, so each case needs a new instance.
    VLExtRecorder::destroyInstance();
  }
}

}  // namespace
