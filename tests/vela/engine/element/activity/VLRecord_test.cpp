/*
 * Drives the recording element VLRecord on built pages with a scripted recorder and checks its
 * states, scores, notices, answers, playback and upload. The usual path is: speaking() builds a
 * page from a JSON configuration, the recorder is told what to report, startRecord() opens a try,
 * and complete(), fail() or stopped() plays the recorder's part and ends it. Recorded bytes reach
 * the element only on a later frame, so the tests step the runtime before reading pcmData(). One
 * fixture adds a skin with a graph area and another a local upload server. VLConfig, the element
 * pool, the skin maker and the default microphone are shared beyond a single element, so the order
 * of setting and clearing them matters.
 */
#include "vela/engine/element/activity/VLRecord.h"

#include <gtest/gtest.h>

#include <cmath>

#include "rt/display/BitmapData.h"
#include "rt/display/Stage.h"
#include "rt/sound/SampleDataEvent.h"
#include "rt/sound/AudioOutput.h"
#include "rt/sound/Sound.h"
#include "rt/sound/SoundMixer.h"
#include "tests/vela/engine/element/activity/RecordPageKit.h"
#include "vela/engine/activity/VLActivity.h"

namespace {

using parlo::test::RecordPageTest;
using vela::VLConfig;
using vela::VLRecord;
using Json = nlohmann::ordered_json;

class Record : public RecordPageTest {};

// --- set-up -------------------------------------------------------------------------------------

TEST_F(Record, ConfigurationIsReadWithItsClampsAndFallbacks) {
  // Each row changes little, so a failure points to one rule. The time is held within 300 to 3000
  // (100 gives 300, 5000 gives 3000) and is 1000 when absent; model 9 falls back to 7 while 4 is
  // kept; threshold 8 is cut to 6 and a text value gives 0. Success-only needs a retry limit above
  // 0 to take effect. The sentence is trimmed, loses its parentheses and has its full-width stop
  // turned into a plain one. Unreadable JSON or an array gives the defaults with an empty
  // sentence.
  struct Case {
    const char* cfg;
    int time, model, threshold;
    bool successOnly;
    const char* sentence;
  } cases[] = {
      {R"({"data":"학교에 가요","record_time_over":100})", 300, 7, 0, false, "학교에 가요"},
      {R"({"data":"학교에 가요","record_time_over":5000})", 3000, 7, 0, false, "학교에 가요"},
      {R"({"data":"a","record_model":9,"record_threshold":8})", 1000, 7, 6, false, "a"},
      {R"({"data":"a","record_model":4,"record_threshold":"x"})", 1000, 4, 0, false, "a"},
      {R"({"data":"a","record_is_success":true,"data-retry-limit":0})", 1000, 7, 0, false, "a"},
      {R"({"data":"a","record_is_success":true,"data-retry-limit":2})", 1000, 7, 0, true, "a"},
      {R"({"data":" 좋아요。(네) "})", 1000, 7, 0, false, "좋아요.네"},
      {"not json {", 1000, 7, 0, false, ""},
      {R"([1,2])", 1000, 7, 0, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cfg);
    VLRecord* r = speaking(c.cfg);
    ASSERT_NE(r, nullptr) << error;
    EXPECT_EQ(r->timeOver(), c.time);
    EXPECT_EQ(r->modelType(), c.model);
    EXPECT_EQ(r->threshold(), c.threshold);
    EXPECT_EQ(r->isSuccessOnly(), c.successOnly);
    EXPECT_EQ(r->datas(), c.sentence);
    EXPECT_TRUE(r->evaluates());
    EXPECT_EQ(r->recorderState(), VLRecord::STATE_READY);
  }
  // A recording page without the recognising sub type records plainly, with its own time limit.
  vela::VLPage* p = build(R"({"activity_type":"rc","data":"{\"data\":\"a\"}"})", children());
  ASSERT_NE(p, nullptr);
  auto& plain = child<VLRecord>("activity_record");
  EXPECT_FALSE(plain.evaluates());
  EXPECT_EQ(plain.timeOver(), VLConfig::recorderTimeOver_rec);
}

TEST_F(Record, TheRecorderIsSetUpOncePerSentenceWithTheSentencesPauseAndTime) {
  // The configured 2000 doubles to 4000, so the 3000 in the expected init call shows that the cap
  // is applied after the doubling.
  VLRecord* r = speaking(R"({"data":"하나 둘 셋 넷 다섯 여섯 일곱 여덟 아홉","record_time_over":2000})");
  ASSERT_NE(r, nullptr);
  tryWith(*r, 90);
  // Nine words: the sentence pause and a doubled time limit, at most 3000.
  EXPECT_EQ(recorder->callsOf("init 0 7 3000 100 0 60 16"), 1) << testing::PrintToString(recorder->calls);
  EXPECT_EQ(recorder->callsOf("setVocab 하나 둘 셋 넷 다섯 여섯 일곱 여덟 아홉;"), 1);
  EXPECT_EQ(recorder->callsOf("setRefData none"), 1);
  tryWith(*r, 90);
  // Two starts against one setVocab call show that the second try reuses the set-up made for the
  // same sentence.
  EXPECT_EQ(recorder->callsOf("start"), 2);
  EXPECT_EQ(recorder->callsOf("setVocab 하나 둘 셋 넷 다섯 여섯 일곱 여덟 아홉;"), 1) << "set up once";
}

TEST_F(Record, AFailedSetUpShowsErrorAndTheNextTryIsAccepted) {
  VLRecord* r = speaking(R"({"data":""})");
  ASSERT_NE(r, nullptr);
  r->startRecord(nullptr);
  EXPECT_EQ(r->recorderState(), VLRecord::STATE_ERROR);
  EXPECT_FALSE(r->isRecording());
  EXPECT_EQ(recorder->callsOf("start"), 0);
  // The first failure comes from the empty sentence. Now the sentence is valid, so the error can
  // only come from the recorder's own init result. isRecording() has to be false after both,
  // because a startRecord() during a running try starts nothing.
  recorder->initResult = vela::RecorderUtil::INIT_ERR_MIC;
  r->setDatas("학교");
  r->startRecord(nullptr);
  EXPECT_EQ(r->recorderState(), VLRecord::STATE_ERROR);
  EXPECT_FALSE(r->isRecording());
}

// --- the try cycle ---------------------------------------------------------------------------------

TEST_F(Record, ScoresFallIntoBandsThatFireThePagesActions) {
  struct Case {
    double score;
    int band;
    // The edge rows show that a score is rounded before it is compared with 80 and 60: 79.5
    // becomes 80 and reaches band 2, 79.4 becomes 79 and stays in band 1, and 59.4 becomes 59 and
    // drops to band 0. A negative score of -3 also ends in band 0 and still counts as a try.
    const char* fires;
  } cases[] = {{80, 2, "ok"}, {79.5, 2, "ok"}, {79.4, 1, "mid"}, {60, 1, "mid"}, {59.4, 0, "bad"}, {-3, 0, "bad"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.score);
    VLRecord* r = speaking(R"({"data":"학교에 가요","data-retry-limit":5})");
    ASSERT_NE(r, nullptr);
    // All rows run in one fixture, so notices of the row before would otherwise add to the count
    // of recg_completed below.
    notices.clear();
    tryWith(*r, c.score);
    EXPECT_EQ(r->scorePos(), c.band);
    // All three actions are asked, not just the expected one, so a score that also fires a
    // neighbouring band's action fails the row.
    for (const char* u : {"ok", "mid", "bad"}) EXPECT_EQ(fired(u), std::string(u) == c.fires) << u;
    EXPECT_EQ(r->recorderState(), VLRecord::STATE_RECORDED);
    EXPECT_EQ(countOf("recg_completed"), 1);
    EXPECT_EQ(r->cntOfSuccess(), 1u);
    ASSERT_TRUE(r->pcmData());
    EXPECT_EQ(r->pcmData()->size(), 3200u) << "copied on the next frame";
  }
}

TEST_F(Record, TwoTriesOfLimitTwoAnswerOnceWithTheBestScore) {
  VLRecord* r = speaking(R"({"data":"학교에 가요","data-retry-limit":2})");
  ASSERT_NE(r, nullptr);
  tryWith(*r, 40);
  // Below the limit a try is only remembered. The page is answered by the try that reaches the
  // limit, with the best score so far: 40 and then 70 give one answer of 70, which is correct
  // because the middle band already passes.
  EXPECT_EQ(answers(), 0);
  tryWith(*r, 70);
  EXPECT_EQ(answers(), 1);
  vela::VLActivity* a = m_page->activity();
  EXPECT_EQ(a->user_point(), 70);
  EXPECT_TRUE(a->user_isCorrect());
  EXPECT_TRUE(a->user_isAll());
  tryWith(*r, 95);  // beyond the limit: no second answer, no better best score
  EXPECT_EQ(answers(), 1);
  EXPECT_EQ(r->maxScore(), 70);
}

TEST_F(Record, SuccessOnlyCountsPassingTriesAndAnswersOnTheThird) {
  VLRecord* r = speaking(R"({"data":"학교에 가요","data-retry-limit":3,"record_is_success":true})");
  ASSERT_NE(r, nullptr);
  // Only tries that reach at least the middle band move the counter towards the limit: 30 leaves
  // it at 0, 85 makes it 1, 20 changes nothing, 65 makes it 2 and 90 makes it 3. The answer comes
  // with that third pass, not with the third try.
  const double scores[] = {30, 85, 20, 65, 90};
  const unsigned counted[] = {0, 1, 1, 2, 3};
  for (std::size_t i = 0; i < 5; ++i) {
    tryWith(*r, scores[i]);
    EXPECT_EQ(r->cntOfSuccess(), counted[i]) << i;
    EXPECT_EQ(answers(), i == 4 ? 1 : 0) << i;
  }
  EXPECT_TRUE(m_page->activity()->user_isCorrect());
  EXPECT_EQ(m_page->activity()->user_point(), 90);
  tryWith(*r, 99);
  EXPECT_EQ(answers(), 1);
  EXPECT_EQ(r->maxScore(), 90);
}

TEST_F(Record, WithoutALimitEveryTryAnswersAndTheSuccessActionFiresOnce) {
  VLRecord* r = speaking(R"({"data":"학교에 가요","success-action":"done"})");
  ASSERT_NE(r, nullptr);
  tryWith(*r, 50);
  EXPECT_EQ(answers(), 1);
  EXPECT_TRUE(fired("done"));
  EXPECT_FALSE(m_page->activity()->user_isCorrect());
  // fired("done") was true a moment ago. It is asked again after refreshAll(), so the false answer
  // below speaks for the second try alone.
  refreshAll();
  tryWith(*r, 75);
  EXPECT_EQ(answers(), 2);
  EXPECT_FALSE(fired("done")) << "the success action fires on the first counted try only";
  EXPECT_EQ(m_page->activity()->user_point(), 75);
  EXPECT_TRUE(m_page->activity()->user_isCorrect());
}

TEST_F(Record, ADialogueCallbackTakesTheAnswerFromThePage) {
  VLRecord* r = speaking(R"({"data":"학교에 가요"})");
  ASSERT_NE(r, nullptr);
  int completes = 0, starts = 0, ends = 0;
  // The callbacks are handed over in the order complete, start, end. Once they are set, the
  // finished try goes to the complete callback with the sentence and the copied bytes, and the
  // page gets no answer event.
  r->setFunctions([&](const std::string& s, const vela::IRecorder::BytesPtr& pcm) {
    EXPECT_EQ(s, "학교에 가요");
    EXPECT_TRUE(pcm && pcm->size() == 3200);
    ++completes;
  }, [&] { ++starts; }, [&] { ++ends; });
  tryWith(*r, 88);
  EXPECT_EQ(answers(), 0);
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(completes, 1);
}

TEST_F(Record, ARecorderThatDoesNotStartEndsTheTryAsAnError) {
  VLRecord* r = speaking(R"({"data":"학교에 가요"})");
  ASSERT_NE(r, nullptr);
  int starts = 0;
  r->setFunctions(nullptr, [&] { ++starts; }, nullptr);
  // The start callback and alert 7 depend on the recorder accepting the start, so a refused start
  // must produce neither. The try also has to be closed here: if isRecording() stayed true, the
  // next startRecord() would be ignored as a second request.
  recorder->startResult = vela::RecorderUtil::INIT_ERR_MIC;
  r->startRecord(nullptr);
  EXPECT_FALSE(r->isRecording());
  EXPECT_EQ(r->recorderState(), VLRecord::STATE_RECORD_ERROR);
  EXPECT_EQ(starts, 0);
  EXPECT_EQ(countOf("alert 7"), 0);
  // The learner can try again.
  recorder->startResult = 1;
  tryWith(*r, 90);
  EXPECT_EQ(r->scorePos(), 2);
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(countOf("alert 7"), 1);
}

TEST_F(Record, AFailedEvaluationIsAFailedTryNotALowScore) {
  for (bool byResult : {true, false}) {
    SCOPED_TRACE(byResult ? "resultProc 0" : "uttScore -1");
    VLRecord* r = speaking(R"({"data":"학교에 가요","data-retry-limit":2})");
    ASSERT_NE(r, nullptr);
    notices.clear();
    // A complete result is prepared first and then spoiled in one place, so each pass shows that
    // either sign alone, a result code of 0 or an uttScore of -1, makes the try a failure. Such a
    // try leaves scorePos() at -1 and is not counted, yet it fires the "bad" action and reports
    // recg_completed.
    recorder->scores(0);
    if (byResult) recorder->proc = 0;
    else recorder->resultObject["result"]["uttScore"] = -1;
    r->startRecord(nullptr);
    recorder->complete();
    runtime->stepFrames(2);
    EXPECT_EQ(r->recorderState(), VLRecord::STATE_RECORD_ERROR);
    EXPECT_EQ(r->scorePos(), -1);
    EXPECT_EQ(r->cntOfSuccess(), 0u);
    EXPECT_TRUE(fired("bad"));
    EXPECT_EQ(countOf("recg_completed"), 1);
    EXPECT_FALSE(r->pcmData()) << "nothing is copied or uploaded";
  }
  // The pitch recorder answers 0 with no result: its tries keep the scored path.
  VLConfig::redorderType = VLRecord::TYPE_ZETO;
  VLRecord* r = speaking(R"({"data":"학교에 가요","data-retry-limit":2})");
  ASSERT_NE(r, nullptr);
  recorder->scores(0);
  recorder->proc = 0;
  recorder->count = 0;
  r->startRecord(nullptr);
  recorder->complete();
  EXPECT_EQ(r->scorePos(), 0);
  EXPECT_EQ(r->cntOfSuccess(), 1u);
  EXPECT_EQ(r->recorderState(), VLRecord::STATE_RECORDED);
}

TEST_F(Record, RecorderErrorsAndStopsAreNotCounted) {
  VLRecord* r = speaking(R"({"data":"학교에 가요"})");
  ASSERT_NE(r, nullptr);
  r->startRecord(nullptr);
  EXPECT_EQ(r->recorderState(), VLRecord::STATE_RECORDING);
  r->startRecord(nullptr);  // a second request while a try runs
  EXPECT_EQ(recorder->callsOf("start"), 1);
  recorder->fail();
  EXPECT_EQ(r->recorderState(), VLRecord::STATE_RECORD_ERROR);
  EXPECT_EQ(r->cntOfSuccess(), 0u);
  // A recorder error still ends the try for listeners, so recg_completed is sent once, but it
  // neither counts nor answers. The stop further down must leave this number at 1.
  EXPECT_EQ(countOf("recg_completed"), 1);
  EXPECT_EQ(answers(), 0);
  r->startRecord(nullptr);
  r->stopClick(nullptr);
  EXPECT_EQ(recorder->callsOf("stop"), 1);
  // stopClick() only asks the recorder to stop. The element moves to STATE_TRY_AGAIN when the
  // recorder reports back, so this callback is needed before the state is checked.
  recorder->stopped();
  EXPECT_EQ(r->recorderState(), VLRecord::STATE_TRY_AGAIN);
  EXPECT_EQ(countOf("recg_completed"), 1) << "a stopped try is not evaluated";
  EXPECT_EQ(countOf("alert 8"), 1);
}

TEST_F(Record, OnlyTheClaimantHearsTheRecorder) {
  // Two pages alive at once, as preloaded slots hold them; the second is played last.
  VLRecord* first = speaking(R"({"data":"하나"})");
  ASSERT_NE(first, nullptr);
  // The fixture holds one page and one document. Both are moved aside so that building the second
  // page cannot release the first, and both elements live side by side while the later one holds
  // the recorder.
  auto keep = m_page;
  m_page.reset();
  auto doc1 = std::move(doc);
  VLRecord* second = speaking(R"({"data":"둘"})");
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(second->ownsRecorder());
  EXPECT_FALSE(first->ownsRecorder());
  // Recorder callbacks are called directly on the element that lost its claim. It must neither
  // change state nor ask the recorder for a result, since that result would belong to the other
  // element's try.
  first->recordActivated();
  first->recordCompleted();
  EXPECT_EQ(first->recorderState(), VLRecord::STATE_READY);
  EXPECT_EQ(recorder->callsOf("resultProc"), 0);
  tryWith(*second, 90);
  EXPECT_EQ(second->scorePos(), 2);
  EXPECT_EQ(first->cntOfSuccess(), 0u);
  // m_page now holds the second page, so the first one has to be taken off the stage and returned
  // by hand.
  keep->removeFromParent();
  keep->returnMe();
}

TEST_F(Record, LeavingTheStageDuringATryStopsAndReleasesTheRecorder) {
  VLRecord* r = speaking(R"({"data":"학교에 가요"})");
  ASSERT_NE(r, nullptr);
  r->startRecord(nullptr);
  ASSERT_TRUE(r->isRecording());
  // Earlier calls are dropped so that the exact list below holds only what leaving the stage
  // causes. The order counts too: the running capture is stopped before the recorder is cleared.
  recorder->calls.clear();
  m_page->removeFromParent();
  EXPECT_FALSE(r->isRecording());
  EXPECT_EQ(recorder->calls, (std::vector<std::string>{"stop", "clear"}));
  EXPECT_EQ(vela::VLRecorderLoader::ui(), nullptr);
  EXPECT_EQ(r->recorderState(), VLRecord::STATE_READY);
  recorder->scores(90);
  recorder->complete();  // a late callback reaches nobody
  EXPECT_EQ(r->cntOfSuccess(), 0u);
  EXPECT_EQ(countOf("recg_completed"), 0);
}

TEST_F(Record, APooledElementKeepsNothingOfItsEarlierUse) {
  VLRecord* r = speaking(R"({"data":"학교에 가요","success-action":"done","record_threshold":4,"data-retry-limit":1})");
  ASSERT_NE(r, nullptr);
  int completes = 0;
  r->setFunctions([&](const std::string&, const vela::IRecorder::BytesPtr&) { ++completes; }, nullptr, nullptr);
  tryWith(*r, 90);
  const VLRecord* before = r;
  release();
  // The same object again, on a free-talk page.
  VLRecord* again = speaking(R"({"data":"다른"})", "ft");
  // The checks that follow mean something only if the pool really handed back the same object.
  // With a new one, fresh counters and empty fields would prove nothing about the reset.
  ASSERT_EQ(again, before);
  EXPECT_EQ(again->cntOfSuccess(), 0u);
  EXPECT_EQ(again->maxScore(), 0);
  EXPECT_EQ(again->curScore(), -1);
  EXPECT_FALSE(again->pcmData());
  EXPECT_EQ(again->threshold(), 0);
  EXPECT_EQ(again->successAction(), "");
  EXPECT_EQ(again->datas(), "");
  EXPECT_EQ(again->cntOfSuccess_limit(), 0u);
  again->startRecord(nullptr);  // hidden on a free-talk page: ignored
  EXPECT_EQ(completes, 1);
}

// --- playback -------------------------------------------------------------------------------------

// The frames a playback's generated sound gives until it ends.
std::vector<float> drain(VLRecord& r) {
  // Plays the part of the sound output: it keeps asking the generated sound for samples until a
  // block comes back shorter than MIN_FRAMES, which marks the end. The count of 1000 keeps a sound
  // that never ends from hanging the test. Left and right samples alternate, so callers halve the
  // size to get frames. The runtime's clock does not advance here, which is why the play position
  // is still 0 afterwards.
  std::vector<float> all;
  for (int i = 0; i < 1000 && r.playbackSound(); ++i) {
    rt::SampleDataEvent e;
    r.playbackSound()->dispatchEvent(e);
    all.insert(all.end(), e.data.begin(), e.data.end());
    if (e.frames() < rt::SampleDataEvent::MIN_FRAMES) break;
  }
  return all;
}

TEST_F(Record, ARecordingPlaysAtTheOutputRateAndNeverPastFullScale) {
  // A sample of 20000 is about 0.61 of full scale, so a volume of 3 would carry it to about 1.83
  // without a limit. The peak must therefore lie between 0.99 and 1: loud enough to show the gain,
  // yet held at full scale.
  VLConfig::myRecordVolume = 3;
  VLRecord* r = speaking(R"({"data":"학교에 가요"})");
  ASSERT_NE(r, nullptr);
  // One second of 16-bit samples at 16 kHz, at 20000.
  recorder->scores(90);
  recorder->pcm = std::make_shared<vela::IRecorder::Bytes>();
  for (int i = 0; i < 16000; ++i) {
    // The low byte comes first: 0x20 and then 0x4E make 0x4E20, which is 20000.
    recorder->pcm->push_back(0x20);
    recorder->pcm->push_back(0x4E);
  }
  r->startRecord(nullptr);
  recorder->complete();
  runtime->stepFrames(2);
  ASSERT_EQ(r->pcmData()->size(), 32000u);
  // 32000 bytes are 16000 samples of two bytes, and at 16 kHz that is one second.
  EXPECT_DOUBLE_EQ(r->duration(), 1000);
  r->playClick(nullptr);
  EXPECT_EQ(r->recorderState(), VLRecord::STATE_PLAYING);
  std::vector<float> frames = drain(*r);
  const double n = double(frames.size()) / 2;
  EXPECT_NEAR(n, 44100, 100) << "16 kHz turned into 44.1 kHz";
  float peak = 0;
  for (float v : frames) peak = std::max(peak, std::fabs(v));
  EXPECT_LE(peak, 1.0f);
  EXPECT_GT(peak, 0.99f);
  // Position and seek: half of 32000 bytes starts at byte 16384.
  EXPECT_DOUBLE_EQ(r->getPlayPosition(), 0) << "nothing has played on the clock";
}

TEST_F(Record, APlaybackIsHeardThroughTheOutputForItsLength) {
  VLRecord* r = speaking(R"({"data":"학교에 가요"})");
  ASSERT_NE(r, nullptr);
  recorder->scores(90);
  recorder->pcm = std::make_shared<vela::IRecorder::Bytes>();
  // Bytes 0xE8 and 0x03 make 1000, about 0.03 of full scale and far above the 1e-4 that the tap
  // below takes for silence. The 8000 samples last half a second at 16 kHz, which is 22050 frames
  // at 44.1 kHz, the number of sounding frames expected.
  for (int i = 0; i < 8000; ++i) {  // half a second at 1000
    recorder->pcm->push_back(0xE8);
    recorder->pcm->push_back(0x03);
  }
  r->startRecord(nullptr);
  recorder->complete();
  runtime->stepFrames(2);
  auto* sink = dynamic_cast<rt::NullAudioOutput*>(rt::SoundMixer::of(*runtime).output());
  ASSERT_NE(sink, nullptr);
  std::size_t sounding = 0;
  sink->setTap([&](const float* f, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
      if (std::fabs(f[2 * i]) > 1e-4f) ++sounding;
  });
  r->playClick(nullptr);
  notices.clear();
  runtime->advance(300);
  // 300 ms of a 500 ms recording is 0.6. The next 900 ms run past the end, so the element has to
  // reach STATE_PAUSED by itself.
  EXPECT_NEAR(r->getPlayPosition(), 0.6, 0.1);
  runtime->advance(900);
  EXPECT_NEAR(double(sounding), 22050, 200);
  EXPECT_EQ(r->recorderState(), VLRecord::STATE_PAUSED);
  // The tap writes to a local counter by reference, so it must be removed before the function
  // returns and the output runs again.
  sink->setTap(nullptr);
}

TEST_F(Record, DurationsFollowTheSampleFormat) {
  VLRecord* r = speaking(R"({"data":"학교에 가요"})");
  ASSERT_NE(r, nullptr);
  recorder->scores(90);
  recorder->pcm = std::make_shared<vela::IRecorder::Bytes>(32000, 0);
  r->startRecord(nullptr);
  recorder->complete();
  runtime->stepFrames(2);
  EXPECT_DOUBLE_EQ(r->duration(), 1000);
  // A plain recording holds 32-bit floats at 22.05 kHz.
  vela::VLPage* p = build(R"({"activity_type":"rc","data":"{\"data\":\"a\"}"})", children());
  ASSERT_NE(p, nullptr);
  p->playElement(false);
  auto& plain = child<VLRecord>("activity_record");
  // 88200 bytes are 22050 floats of four bytes, one second at 22.05 kHz. Read as 16-bit samples at
  // 16 kHz, the same bytes would last about 2756 ms, so the value tells the two formats apart.
  recorder->pcm = std::make_shared<vela::IRecorder::Bytes>(88200, 0);
  plain.startRecord(nullptr);
  // For a plain recording the stop is the normal end: it keeps the bytes and reaches
  // STATE_RECORDED, where an evaluating element goes to STATE_TRY_AGAIN.
  recorder->stopped();
  runtime->stepFrames(2);
  ASSERT_TRUE(plain.pcmData());
  EXPECT_DOUBLE_EQ(plain.duration(), 1000);
  EXPECT_EQ(plain.recorderState(), VLRecord::STATE_RECORDED);
}

// --- upload outcome -----------------------------------------------------------------------------------

TEST_F(Record, AFailedUploadIsNoAnswerAndTheLearnerCanSaveAgain) {
  VLRecord* r = speaking(R"({"data":"학교에 가요","data-retry-limit":1})");
  ASSERT_NE(r, nullptr);
  tryWith(*r, 90);
  EXPECT_EQ(answers(), 1);
  // The try has already answered once. Clearing the events makes answers() start from zero, so the
  // answer counted at the end can only come from uploadComplete().
  events.clear();
  r->uploadError();
  EXPECT_EQ(r->recorderState(), VLRecord::STATE_PAUSED);
  EXPECT_EQ(answers(), 0);
  EXPECT_EQ(countOf("alert 5"), 1);
  r->uploadComplete();
  EXPECT_EQ(answers(), 1) << "a finished upload answers the page";
  EXPECT_EQ(countOf("alert 4"), 1);
}

}  // namespace

namespace {

// A skin with a graph area of 200 x 100, as the skins with a pitch graph have.
class GraphSkin : public rt::Sprite, public vela::IRecorderComp {
public:
  GraphSkin() {
    area = rt::make<rt::Sprite>();
    // Its size as the art gives it, before anything is drawn.
    area->graphics().beginFill(0xFFFFFF, 0);
    // The fill has alpha 0, so the rectangle gives the area its size but leaves no visible pixel
    // that could be taken for a curve.
    area->graphics().drawRect(0, 0, 200, 100);
    area->graphics().endFill();
    addChild(area);
  }
  rt::DisplayObjectPtr disp() override { return shared(); }
  bool isLoaded() const override { return true; }
  double width_org() const override { return 200; }
  double height_org() const override { return 100; }
  void load() override {}
  void destory() override {}
  void setUploaded() override {}
  void setViewGraph(bool) override {}
  void setStartCounter(bool) override {}
  rt::Sprite* graphClip() override { return area.get(); }
  // Keeps copies of what the element hands over, so a test can see that the curves arrive
  // untrimmed and that a failed try passes null.
  bool setGraphData(const Json& l, const Json& r) override {
    learner = l;
    reference = r;
    return true;
  }
  void setProgress(double) override {}
  const std::string& state() const override { return m_state; }
  void setState(const std::string& s, const std::string&, bool) override { m_state = s; }
  void startRecordUI(rt::Event*) override {}
  void addClip() override {}
  void addedToStage(rt::DisplayObject*) override {}
  void removedFromStage(rt::DisplayObject*) override {}
  void recordPaused() override {}

  std::shared_ptr<rt::Sprite> area;
  Json learner, reference;
  std::string m_state;
};

class RecordGraph : public RecordPageTest {
protected:
  void SetUp() override {
    RecordPageTest::SetUp();
    VLConfig::recorderUI = VLConfig::UI_DEFAULT;
    // Emptying the pool makes the next element a new one, whose skin comes from the maker set
    // below. A reused element could keep an earlier skin and leave made unset.
    VLRecord::clearPool();
    VLRecord::setSkinMaker(VLRecord::Skin::Common, [this](VLRecord&, VLRecord::Skin) {
      made = rt::make<GraphSkin>();
      return std::static_pointer_cast<vela::IRecorderComp>(made);
    });
  }
  void TearDown() override {
    // The order matters. Releasing the page can put its element back into the pool, so the pool is
    // emptied after that, and no element with this skin reaches another test. The maker captures
    // this fixture and has to be gone before the fixture is.
    release();
    VLRecord::clearPool();
    VLRecord::setSkinMaker(VLRecord::Skin::Common, nullptr);
    RecordPageTest::TearDown();
  }
  // The graph area's pixels.
  std::shared_ptr<rt::BitmapData> picture() {
    // The bitmap starts fully transparent, so any pixel the graph does not touch keeps alpha 0 and
    // near() rejects it.
    auto bmp = std::make_shared<rt::BitmapData>(200, 100, true, 0);
    bmp->draw(*made->area);
    return bmp;
  }
  // Compares loosely because the edges of a drawn line are blended. Pixels with alpha under 0x40
  // count as empty; otherwise each channel may differ by less than 90. A red of 180 still matches
  // 0xFF0000, while blue against red differs by 255 and fails.
  static bool near(std::uint32_t argb, std::uint32_t rgb) {
    if (((argb >> 24) & 0xFF) < 0x40) return false;
    auto ch = [](std::uint32_t v, int s) { return int((v >> s) & 0xFF); };
    return std::abs(ch(argb, 16) - ch(rgb, 16)) < 90 && std::abs(ch(argb, 8) - ch(rgb, 8)) < 90 &&
           std::abs(ch(argb, 0) - ch(rgb, 0)) < 90;
  }
  // Searches the 5 x 5 pixels around a point, so that rounding and line width do not decide the
  // result. Coordinates are held inside the 200 x 100 picture, which lets points near the border
  // be asked for.
  bool lineNear(const std::shared_ptr<rt::BitmapData>& b, int x, int y, std::uint32_t rgb) {
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx) {
        int px = std::clamp(x + dx, 0, 199), py = std::clamp(y + dy, 0, 99);
        if (near(b->getPixel32(px, py), rgb)) return true;
      }
    return false;
  }
  std::shared_ptr<GraphSkin> made;
};

TEST_F(RecordGraph, CurvesAreTrimmedScaledAndDrawnIntoTheGraphArea) {
  VLConfig::recorderGraphColor_record = 0xFF0000;
  VLConfig::recorderGraphColor_standard = 0x0000FF;
  VLRecord* r = speaking(R"({"data":"학교에 가요"})");
  ASSERT_NE(r, nullptr) << error;
  ASSERT_TRUE(made);
  const Json learner = Json::parse("[0,0,5,6,0,0]"), reference = Json::parse("[0,10,5,0]");
  // Leading zeros are dropped and one closing zero is kept, so [0,0,5,6,0,0] is drawn as 5, 6, 0.
  // Each curve is scaled by its own peak. The points checked are the middles of the segments: the
  // learner's line from (10, 16.7) to (70, 0) passes (40, 8.3), and the one from (70, 0) to (130,
  // 100) passes (100, 50).
  r->drawGraph(learner, reference);
  EXPECT_EQ(made->learner, learner) << "the curves handed in are unchanged";
  auto b = picture();
  // Learner 5, 6, 0: step 60, scale 100/6: (10, 16.7), (70, 0), (130, 100).
  EXPECT_TRUE(lineNear(b, 40, 8, 0xFF0000));
  EXPECT_TRUE(lineNear(b, 100, 50, 0xFF0000));
  // Reference 10, 5, 0: (10, 0), (70, 50), (130, 100).
  EXPECT_TRUE(lineNear(b, 40, 25, 0x0000FF));
  EXPECT_TRUE(lineNear(b, 100, 75, 0x0000FF));
  EXPECT_FALSE(lineNear(b, 40, 60, 0xFF0000));
  // A reference without a value above 0 lies on the baseline; a learner without one is not drawn.
  r->drawGraph(Json::parse("[0,0]"), Json::parse("[0,0,0]"));
  b = picture();
  // The baseline is y = 100, one row below the last pixel row. Asking at 98 searches rows 96 to 99
  // and so finds the visible half of the line.
  EXPECT_TRUE(lineNear(b, 60, 98, 0x0000FF));
  EXPECT_FALSE(lineNear(b, 60, 50, 0xFF0000));
  VLConfig::recorderGraphColor_record = 0xE3381C;
  VLConfig::recorderGraphColor_standard = 0x5FABDC;
}

TEST_F(RecordGraph, AFailedTryClearsTheGraph) {
  VLRecord* r = speaking(R"({"data":"학교에 가요"})");
  ASSERT_NE(r, nullptr) << error;
  recorder->pitch = Json::parse("[3,4,5]");
  tryWith(*r, 90);
  // Makes sure that the good try drew something; otherwise the empty graph after the failed one
  // would prove nothing.
  EXPECT_FALSE(made->area->graphics().empty());
  r->startRecord(nullptr);
  recorder->fail();
  EXPECT_TRUE(made->learner.is_null());
  EXPECT_TRUE(made->area->graphics().empty());
}

}  // namespace

#include "tests/support/SampleServiceFixture.h"

namespace {

using parlo::service::SampleService;

class RecordUpload : public RecordPageTest {
protected:
  void SetUp() override {
    // The server has to run before its address can be given to the loader. TearDown() goes the
    // other way round and ends the page before the server.
    server = std::make_unique<parlo::test::SampleServer>();
    RecordPageTest::SetUp();
    VLConfig::recorderAutoUpload = true;
    vela::VLRecorderLoader::setUploadURL(server->url(SampleService::REC_DATA) + "?idx=3");
  }
  void TearDown() override {
    RecordPageTest::TearDown();
    server.reset();
  }
  // Waits for the uploads in at most 800 rounds of up to 25 ms, about 20 seconds, stepping a frame
  // in each round so that the runtime keeps working. Two more frames let the end of the upload
  // reach the element. The idle state is then asked again, so a timeout returns false instead of
  // passing unnoticed.
  bool settled() {
    auto idle = [] { return !vela::VLRecorderLoader::isUploading(); };
    for (int i = 0; i < 800 && !idle(); ++i) {
      runtime->waitFor(idle, 25);
      runtime->stepFrame();
    }
    runtime->stepFrames(2);
    return idle();
  }
  std::unique_ptr<parlo::test::SampleServer> server;
};

TEST_F(RecordUpload, AnEvaluatedTryIsUploadedWithItsScoreAndCurves) {
  VLRecord* r = speaking(R"({"data":"학교에 가요"})");
  ASSERT_NE(r, nullptr) << error;
  recorder->pitch = Json::parse("[1,2,3]");
  recorder->refPitch = Json::parse("[2,3]");
  tryWith(*r, 87.4);
  // The try's upload has started (or, on a quick local server, already ended): the notices
  // below give the order.
  EXPECT_TRUE(r->recorderState() == VLRecord::STATE_UPLOADING || r->recorderState() == VLRecord::STATE_PAUSED)
      << r->recorderState();
  ASSERT_TRUE(settled());
  EXPECT_EQ(r->recorderState(), VLRecord::STATE_PAUSED);
  auto got = server->db().requests(SampleService::REC_DATA);
  ASSERT_EQ(got.size(), 1u);
  // idx comes from the query of the upload address, so this shows that its parameters arrive
  // together with the recording's own fields.
  EXPECT_EQ(got[0].field("idx"), "3");
  EXPECT_EQ(got[0].field("title"), "0");
  EXPECT_EQ(got[0].field("text"), "학교에 가요");
  EXPECT_EQ(got[0].field("activity_type"), "rc");
  // The upload carries the score as a whole number, 87 for 87.4, while the host result checked
  // below keeps 87.4.
  EXPECT_EQ(got[0].field("recg_score"), "87");
  EXPECT_EQ(got[0].field("recg_pitchs"), "[1,2,3]");
  EXPECT_EQ(got[0].field("recg_ref_pitchs"), "[2,3]");
  const auto* f = got[0].file("pcmFile");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->data.size(), 3200u);
  // The notices in order: start of the try, start of the upload, its end.
  std::vector<std::string> alerts;
  for (const auto& n : notices)
    if (n.rfind("alert", 0) == 0) alerts.push_back(n);
  EXPECT_EQ(alerts, (std::vector<std::string>{"alert 7", "alert 6", "alert 4"}));
  // With automatic upload the page was answered by the try, not again by the upload.
  EXPECT_EQ(answers(), 1);
  // The host result: the recorder's records and the page's display data.
  std::optional<Json> res = r->getResultObject();
  ASSERT_TRUE(res);
  EXPECT_EQ((*res)["result"]["uttScore"], 87.4);
  EXPECT_EQ((*res)["pronounce"], "");
  EXPECT_TRUE(res->contains("option"));
  EXPECT_TRUE(res->contains("fnPlayRecord"));
  r->setRecgInfo(Json::parse(R"({"text":"a  b/c","fnPlayRecord":"own"})"));
  res = r->getResultObject();
  EXPECT_EQ((*res)["text"], "a  b/c") << "keys of recgInfo win";
  EXPECT_EQ((*res)["fnPlayRecord"], "own");
  // The entry in recgInfo replaces only the value shown in the result object. Calling the function
  // by its key still reaches the element's own playback.
  EXPECT_TRUE(r->callResultFunction("fnPlayRecord"));
  EXPECT_EQ(r->recorderState(), VLRecord::STATE_PLAYING);
}

TEST_F(RecordUpload, AStoredRecordingIsFetchedOverHttpOnly) {
  VLRecord* r = speaking(R"({"data":"학교에 가요"})");
  ASSERT_NE(r, nullptr) << error;
  // An address that is not HTTP must be turned down before loading begins: the state stays READY
  // and no bytes are set.
  r->loadData("t", "x", "file:///etc/passwd");
  EXPECT_EQ(r->recorderState(), VLRecord::STATE_READY);
  EXPECT_FALSE(r->pcmData());
  // The loader does not look at what the bytes are, so any file the server offers can stand for a
  // recording. The loop below waits at most 400 rounds of 25 ms, and a load that never ends then
  // fails the state check.
  r->loadData("t", "x", server->url("/content/activities/book.xml"));
  EXPECT_EQ(r->recorderState(), VLRecord::STATE_LOADING);
  for (int i = 0; i < 400 && r->recorderState() == VLRecord::STATE_LOADING; ++i) {
    runtime->waitFor([&] { return r->recorderState() != VLRecord::STATE_LOADING; }, 25);
    runtime->stepFrame();
  }
  EXPECT_EQ(r->recorderState(), VLRecord::STATE_RECORDED);
  ASSERT_TRUE(r->pcmData());
  EXPECT_GT(r->pcmData()->size(), 100u);
}

}  // namespace

#include "rt/dialogs/HeadlessDialogs.h"

namespace {

TEST_F(RecordGraph, ADoubleClickTwiceExportsTheRecordingInTheSaveDialog) {
  auto dialogs = rt::HeadlessDialogs::install(*runtime);
  const std::string folder = parlo::test::tempDir("export");
  dialogs->setSaveFolder(folder);
  VLRecord* r = speaking(R"({"data":"학교에 가요?"})");
  ASSERT_NE(r, nullptr) << error;
  tryWith(*r, 87);
  auto doubleClick = [&] {
    rt::MouseEvent e(rt::MouseEvent::DOUBLE_CLICK);
    r->dispatchEvent(e);
  };
  // An export needs two double clicks close together. The second one here comes after 900 ms and
  // only drops the first, so the third counts as a first one again, and the fourth, 300 ms later,
  // completes the pair.
  doubleClick();
  runtime->advance(900);
  doubleClick();  // too late: the stamp is dropped
  doubleClick();
  EXPECT_TRUE(dialogs->log().empty());
  runtime->advance(300);
  doubleClick();
  ASSERT_EQ(dialogs->log().size(), 1u);
  const auto& rec = dialogs->log()[0];
  EXPECT_EQ(rec.kind, rt::HeadlessDialogs::Record::Kind::Save);
  EXPECT_EQ(rec.bytes, 3200u);
  // The name begins with the score and the sentence. The question mark of the sentence does not
  // appear in it.
  EXPECT_EQ(rec.message.rfind("87_'학교에 가요'_ModelType=KOR-ALL_timeOver=1000_pauseLength=40_threshold=0_"
                              "Excellent=80_GoobJob=60_TIME=", 0), 0u)
      << rec.message;
  EXPECT_EQ(rec.message.substr(rec.message.size() - 4), ".pcm");
  // The part after TIME= differs from run to run, so only its length is checked: 14 characters,
  // and then 4 for ".pcm".
  EXPECT_EQ(rec.message.size(), std::string("87_'학교에 가요'_ModelType=KOR-ALL_timeOver=1000_pauseLength=40_threshold=0_"
                                            "Excellent=80_GoobJob=60_TIME=").size() + 14 + 4);
}

TEST_F(Record, TheLearnersRecordingIsReplayedAsOftenAsTheLimitSays) {
  // The two limits differ so that they cannot be confused. The page has no question media, so the
  // count of 3 has no effect and exactly two replays are expected.
  VLRecord* r = speaking(R"({"data":"학교에 가요","record_play_u_count":2,"record_play_q_count":3})");
  ASSERT_NE(r, nullptr) << error;
  tryWith(*r, 90);  // 3200 bytes: 100 ms of recording
  auto plays = [&] { return countOf("alert 9"); };
  EXPECT_EQ(plays(), 0);
  // The first replay is due 500 ms after the bytes are copied: nothing at 450 ms, one at 550 ms.
  // The 700 ms that follow cover the rest of that replay and the start of the second, and the last
  // 2000 ms show that no third one comes.
  runtime->advance(450);
  EXPECT_EQ(plays(), 0) << "500 ms after the copy";
  runtime->advance(100);
  EXPECT_EQ(plays(), 1) << "no question media: straight to the learner's replays";
  runtime->advance(700);
  EXPECT_EQ(plays(), 2);
  runtime->advance(2000);
  EXPECT_EQ(plays(), 2);
  EXPECT_EQ(r->recorderState(), VLRecord::STATE_PAUSED);
  // With automatic upload the recording is saved instead, and nothing replays.
  VLConfig::recorderAutoUpload = true;
  notices.clear();
  tryWith(*r, 90);
  runtime->advance(3000);
  EXPECT_EQ(plays(), 0);
}

}  // namespace

#include "rt/mic/Microphone.h"
#include "rt/mic/MicrophoneSource.h"

namespace {

// A microphone that never captures: only its permission matters here.
class QuietSource : public rt::MicrophoneSource {
public:
  bool start(int, Sink) override { return true; }
  void stop() override {}
  bool isRunning() const override { return false; }
  std::string name() const override { return "quiet"; }
};

TEST_F(Record, ARefusedMicrophoneLeavesTheElementReadyAndTellsTheShell) {
  auto mic = std::make_shared<rt::Microphone>(std::make_unique<QuietSource>());
  bool grant = false;
  // Answers at once with the value grant has at the time of the request, because the variable is
  // captured by reference.
  mic->setPermissionRequester([&](std::function<void(bool)> answer) { answer(grant); });
  rt::Microphone::setDefault(*runtime, mic);
  VLRecord* r = speaking(R"({"data":"학교에 가요"})");
  ASSERT_NE(r, nullptr) << error;
  notices.clear();
  r->startRecord(nullptr);
  runtime->stepFrames(2);
  EXPECT_EQ(r->recorderState(), VLRecord::STATE_READY);
  EXPECT_EQ(recorder->callsOf("start"), 0);
  EXPECT_EQ(notices, std::vector<std::string>{"alert 12"});
  // Granted: the try begins.
  grant = true;
  // A new microphone carries no memory of the refusal, so the second request is really put to the
  // requester.
  mic = std::make_shared<rt::Microphone>(std::make_unique<QuietSource>());
  mic->setPermissionRequester([&](std::function<void(bool)> answer) { answer(grant); });
  rt::Microphone::setDefault(*runtime, mic);
  r->startRecord(nullptr);
  runtime->stepFrames(2);
  EXPECT_EQ(recorder->callsOf("start"), 1);
  // The requester refers to a local variable, so the microphone must not stay the runtime's
  // default after this function ends.
  rt::Microphone::setDefault(*runtime, nullptr);
}

TEST_F(Record, AutoplayStartsATryWhenThePagePlays) {
  VLRecord* r = speaking(R"({"data":"학교에 가요","autoplay":true})");
  ASSERT_NE(r, nullptr) << error;
  EXPECT_TRUE(r->autoPlay());
  // The test never calls startRecord(), so the single start comes from the page being played.
  EXPECT_EQ(recorder->callsOf("start"), 1);
  EXPECT_EQ(r->recorderState(), VLRecord::STATE_RECORDING);
}

}  // namespace
