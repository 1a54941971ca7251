// VLRecord: one try: permission, set-up and start, the recorder's callbacks, scoring into
// bands, counting against the limit, the page's answer, the copy of the recording, the
// replays and the debug export.
#include <cmath>
#include <ctime>

#include "rt/core/Event.h"
#include "rt/core/Trace.h"
#include "rt/dialogs/Dialogs.h"
#include "rt/mic/Microphone.h"
#include "rt/sound/Resampler.h"
#include "rt/sound/Sound.h"
#include "rt/sound/SoundChannel.h"
#include "rt/text/Utf8.h"
#include "vela/codexinterface/IRecorderExt.h"
#include "vela/codexinterface/RecorderUtil.h"
#include "vela/common/action/Action.h"
#include "vela/common/action/ActionPageManager.h"
#include "vela/common/action/event/ActionEvent.h"
#include "vela/common/pool/DelayPool.h"
#include "vela/engine/VLConfig.h"
#include "vela/engine/activity/VLActivity.h"
#include "vela/engine/element/activity/VLRecord.h"
#include "vela/engine/element/base/VLPage.h"
#include "vela/engine/element/base/VLPageHost.h"
#include "vela/engine/events/VelaEvent.h"
#include "vela/engine/loader/VLRecorderLoader.h"
#include "vela/widgets/mplayer/base/MPRBase.h"
#include "vela/widgets/mplayer/event/MPREvents.h"

namespace vela {

// --- notices and callbacks ---------------------------------------------------------------------

void VLRecord::notice(unsigned code, bool always) {
  rt::EventDispatcher* box = VLPageHost::viewBox ? VLPageHost::viewBox() : nullptr;
  // With always set the event goes out even when the box has no listener for it.
  if (!box || (!always && !box->hasEventListener(VLAlertEvent::VELA_ALERT))) return;
  VLAlertEvent e(code, activityType(), 0);
  box->dispatchEvent(e);
}

bool VLRecord::cancelableNotice(unsigned code) {
  rt::EventDispatcher* box = VLPageHost::viewBox ? VLPageHost::viewBox() : nullptr;
  // With no box or no listener nobody can object, so the answer is yes; otherwise it is what
  // dispatchEvent returns.
  if (!box || !box->hasEventListener(VLAlertEvent::VELA_ALERT)) return true;
  VLAlertEvent e(code, activityType(), 0);
  return box->dispatchEvent(e);
}

void VLRecord::recgCompleted() {
  if (rt::EventDispatcher* box = VLPageHost::viewBox ? VLPageHost::viewBox() : nullptr) {
    VelaEvent e(VelaEvent::RECG_COMPLETED);
    box->dispatchEvent(e);
  }
}

void VLRecord::callEnd() {
  if (limitReached() && m_endFnc) m_endFnc();
}

void VLRecord::callComplete() {
  if (limitReached() && m_completeFnc) m_completeFnc(m_datas, m_pcmData);
}

bool VLRecord::limitReached() const {
  const std::uint32_t limit = cntOfSuccess_limit();
  // A limit of 0 is reached by one success, just like a limit of 1; a limit of 3 needs three.
  return (limit > 0 && m_cntOfSuccess >= limit) || (limit == 0 && m_cntOfSuccess >= 1);
}

int VLRecord::topPoint() const {
  VLActivity* a = activity();
  // A configured value of 0 or more wins, then the activity's limit, then 80. middlePoint follows
  // the same order and ends at 60.
  return VLConfig::recorderTopPoint >= 0 ? VLConfig::recorderTopPoint : a ? int(a->limit_top()) : 80;
}

int VLRecord::middlePoint() const {
  VLActivity* a = activity();
  return VLConfig::recorderMiddlePoint >= 0 ? VLConfig::recorderMiddlePoint : a ? int(a->limit_middle()) : 60;
}

Action* VLRecord::pageAction(const Json& unic) const {
  VLPage* p = page();
  const std::string id = StrUtil::nteString(unic, "");
  // Null stands for an empty id, no page or no action manager. fire accepts null, but callers that
  // use refresh must test first.
  return id.empty() || !p || !p->actionManager() ? nullptr : p->actionManager()->getActionByUnic(id);
}

void VLRecord::fire(Action* a) {
  if (a) a->mouseEventHandler(ActionEvent::TGR_EVENT);
}

// --- asking for a try ----------------------------------------------------------------------------

void VLRecord::startRecord(rt::Event*) {
  // startRecordUI has already put the skin into its recording state, so a refusal has to set it
  // back to ready.
  if (!pageAcceptsInput()) {
    _setState(STATE_READY);
    return;
  }
  if (m_isRecording || !display()) return;
  std::shared_ptr<rt::Microphone> mic = rt::Microphone::getMicrophone();
  // Without a microphone object there is nobody to ask, so the try goes on and the recorder's
  // start decides.
  if (!mic || mic->permission() == rt::Microphone::Permission::Granted) {
    _startRecord();
    return;
  }
  // The answer can come late. m_alive tells whether the element still exists and m_use whether it
  // is still in the use that asked; a stale answer changes nothing.
  std::weak_ptr<bool> alive = m_alive;
  const std::uint64_t use = m_use;
  mic->requestPermission([this, alive, use](bool granted) {
    if (alive.expired() || use != m_use) return;
    if (granted) {
      _startRecord();
    } else {
      _setState(STATE_READY, "", false);
      notice(VLAlertEvent::MIC_PERMISSION_ERROR, true);
    }
  });
}

void VLRecord::_startRecord() {
  // Tested again because the page may have stopped taking input while the permission was being
  // asked.
  if (!pageAcceptsInput()) {
    _setState(STATE_READY);
    return;
  }
  if (m_isRecording || !display()) return;
  // Set before the recorder is touched: a callback from inside its start then finds a running try,
  // and endTry can clear the flag for the test after the start.
  m_isRecording = true;
  m_pcmData = nullptr;
  m_curScore = -1;
  m_cntOfClick = -1;
  m_scorePos = 0;
  // The callbacks act on ownsRecorder, so the claim comes before set-up and start.
  claim();
  stopAndClearSound();
  m_questionPlayCnt = m_userPlayCnt = 0;
  stopReplayTimer();
  if (_initRecorder() != 1) {
    m_isRecording = false;
    return;
  }
  auto rec = VLRecorderLoader::recorder();
  const int started = rec ? rec->startMicRecording(RecorderUtil::INIT_START) : 0;
  if (started != 1) {
    // The recorder could not start: no try runs, and the learner can ask again.
    rt::trace("VLRecord: the recorder did not start (", started, ")");
    m_isRecording = false;
    m_initedRecorder = false;
    _setState(STATE_RECORD_ERROR);
    return;
  }
  if (!m_isRecording) return;  // the recorder ended the try from inside its start
  _setPortFolieEditable(true);
  if (m_startFnc) m_startFnc();
  notice(VLAlertEvent::RECORD_START);
}

void VLRecord::_setPortFolieEditable(bool starting) {
  if (activityType() != VLActivity::TYPE_PORTFOLIO) return;
  VLPage* p = page();
  if (!p) return;
  // What the locking call returns is kept and passed back when the try ends, so the page gets that
  // setting again and not simply true.
  if (starting) m_isPortFolioEditable = p->setPortFolioEditable(false);
  else p->setPortFolioEditable(m_isPortFolioEditable);
}

void VLRecord::endTry() {
  // The flag is tested before it is cleared, so ending a try twice restores the page once.
  if (m_isRecording) _setPortFolieEditable(false);
  m_isRecording = false;
}

// --- the recorder's callbacks ------------------------------------------------------------------------

void VLRecord::recordActivated() {
  // The recorder is shared between elements, so a callback that arrives after another element has
  // claimed it must not change this one's state.
  if (ownsRecorder()) _setState(STATE_RECORDING);
}

void VLRecord::recordCompleting() {
  if (ownsRecorder() && m_skin) m_skin->viewWaiting();
}

void VLRecord::recordCompleted() {
  // Comes before the ownership test: an element that has lost the recorder must still drop its
  // recording flag and unlock the page.
  endTry();
  if (!ownsRecorder() || !evaluates()) return;
  // This type stops at the recorded state: no score, no count and no copy of the bytes.
  if (activityType() == "ft") {
    _setState(STATE_RECORDED);
    recgCompleted();
    return;
  }
  auto rec = VLRecorderLoader::recorder();
  // Run for the other recorder types too, before the results are read; its return value matters
  // for TYPE_VOCU, where 0 is a failure.
  const int proc = rec->resultProc();
  if (VLConfig::redorderType == TYPE_VOCU) {
    // An evaluation that failed is a failed try, not a low score.
    bool failed = proc == 0;
    if (!failed)
      if (auto* ext = dynamic_cast<IRecorderExt*>(rec.get())) {
        Json r = ext->getResultObject();
        // A missing or non-numeric uttScore does not fail the try; exactly -1 does.
        const Json* utt = r.is_object() && r.contains("result") && r["result"].is_object() && r["result"].contains("uttScore")
                              ? &r["result"]["uttScore"]
                              : nullptr;
        failed = utt && utt->is_number() && utt->get<double>() == -1;
      }
    if (failed) {
      _treatError();
      callEnd();
      recgCompleted();
      return;
    }
  }
  _treateSuccess(rec->resultCount());
  recgCompleted();
}

void VLRecord::recordError(int) {
  endTry();
  if (!ownsRecorder()) return;
  _treatError();
  // A failed try adds nothing to m_cntOfSuccess, so m_endFnc runs here just when earlier tries
  // have already reached the limit.
  callEnd();
  recgCompleted();
}

void VLRecord::recordStoped() {
  endTry();
  if (!ownsRecorder()) return;
  // When speech is evaluated, a stop gives no score and asks for another try. Without evaluation a
  // stop is how a recording finishes, so it counts as a success and its bytes are copied.
  if (evaluates()) {
    _setState(STATE_TRY_AGAIN);
    callEnd();
  } else {
    ++m_cntOfSuccess;
    _setState(STATE_RECORDED);
    scheduleCopy();
  }
  notice(VLAlertEvent::RECORD_STOP);
}

// --- scoring -----------------------------------------------------------------------------------------

void VLRecord::_treateSuccess(int resultCount) {
  auto rec = VLRecorderLoader::recorder();
  m_resultCnt = resultCount;
  // With no results getResult is not asked; the try goes on and is scored 0.
  const int result = resultCount == 0 ? 1 : rec->getResult();
  if (result != 1) {
    callEnd();
    return;
  }
  drawGraph(rec->getPitch(), rec->getRefPitch());
  VLActivity* a = activity();
  Action* correct = a ? pageAction(a->correct_action()) : nullptr;
  Action* middle = a ? pageAction(a->middle_action()) : nullptr;
  Action* wrong = a ? pageAction(a->wrong_action()) : nullptr;
  Action* success = pageAction(m_successAction);
  // Rounds halves up. With limits 80 and 60, 79.5 becomes 80 and fires the correct action, 79.4
  // becomes 79 and fires the middle one, and 59 fires the wrong one.
  int score = resultCount > 0 ? static_cast<int>(std::floor(rec->getScore() + 0.5)) : 0;
  if (score < 0) score = 0;
  m_curScore = score;
  m_cntOfClick = -1;
  const int top = topPoint(), mid = middlePoint();
  bool counted = true;
  auto reset = [](Action* x) {
    if (x) x->refresh();
  };
  // The other bands' actions are refreshed before this band's action fires. m_scorePos keeps the
  // band as 2, 1 or 0, and _treatError uses -1.
  if (score >= top) {
    reset(middle), reset(wrong), fire(correct);
    m_scorePos = 2;
  } else if (score >= mid) {
    reset(correct), reset(wrong), fire(middle);
    m_scorePos = 1;
  } else {
    reset(correct), reset(middle), fire(wrong);
    // A low score uses up one of the tries unless m_isSuccess is set; then it leaves the count
    // alone.
    counted = !m_isSuccess;
    m_scorePos = 0;
  }
  if (counted) ++m_cntOfSuccess;
  const std::uint32_t limit = cntOfSuccess_limit();
  // A try beyond the limit cannot raise the best score: with a limit of 3, a fourth counted try is
  // left out.
  if (score > m_maxScore && (limit == 0 || m_cntOfSuccess <= limit)) m_maxScore = score;
  // With limit 0 the page is told after each counted try, while the success action waits for a
  // count of exactly 1. With limit 2 both happen when the count reaches 2. The page gets the best
  // score so far, not the latest, and nothing if m_completeFnc is set.
  if (counted && m_cntOfSuccess >= limit) {
    if (!m_completeFnc && (limit == 0 || m_cntOfSuccess == limit))
      if (VLPage* p = page()) p->userInputs(m_datas, m_maxScore >= mid, true, m_maxScore, false);
    _setState(STATE_RECORDED);
    if ((m_cntOfSuccess == limit && limit > 0) || (m_cntOfSuccess == 1 && limit == 0)) fire(success);
  } else {
    _setState(STATE_RECORDED);
  }
  scheduleCopy();
}

void VLRecord::_treatError() {
  m_curScore = 0;
  m_scorePos = -1;
  m_cntOfClick = -1;
  if (m_skin) {
    if (rt::Sprite* g = m_skin->graphClip()) g->graphics().clear();
    m_skin->setGraphData(nullptr, nullptr);
  }
  // For the actions an error works like a low score: correct and middle are refreshed and wrong
  // fires. Unlike a low score, it does not raise the count.
  if (evaluates() && activityType() != "ft") {
    VLActivity* a = activity();
    if (a) {
      if (Action* c = pageAction(a->correct_action())) c->refresh();
      if (Action* m = pageAction(a->middle_action())) m->refresh();
      fire(pageAction(a->wrong_action()));
    }
  }
  _setState(STATE_RECORD_ERROR);
}

// --- the copy of the recording ---------------------------------------------------------------------

void VLRecord::scheduleCopy() {
  // The copy is handed to the delay pool, so it needs the same two guards as the permission
  // answer: the element may be gone or in another use when it runs.
  std::weak_ptr<bool> alive = m_alive;
  const std::uint64_t use = m_use;
  DelayPool::addDelay(
      [this, alive, use] {
        if (!alive.expired() && use == m_use) _copyPCMData();
      },
      0);
}

void VLRecord::_copyPCMData() {
  if (!ownsRecorder()) return;
  auto rec = VLRecorderLoader::recorder();
  // A new empty buffer comes first, so if the recorder has no bytes m_pcmData ends up empty and
  // does not keep an older recording.
  m_pcmData = std::make_shared<IRecorder::Bytes>();
  IRecorder::BytesPtr got = rec->pcmData();
  if (got && !got->empty()) {
    *m_pcmData = *got;
    // Cleared after the copy; m_pcmData has its own bytes and is not emptied with it.
    got->clear();
    m_questionPlayCnt = m_userPlayCnt = 0;
    stopReplayTimer();
    if (page() && stage() && evaluates() && (questionPlayCnt_limit() > 0 || userPlayCnt_limit() > 0)) {
      // A counter of 1 means that the first play is due and 0 that none is planned. Each play
      // raises it, so a limit of 2 runs 1, 2, 3 and gives two plays.
      if (questionPlayCnt_limit() > 0) m_questionPlayCnt = 1;
      if (userPlayCnt_limit() > 0) m_userPlayCnt = 1;
      startReplayTimer();
    }
    // Under automatic upload save takes over, and callComplete is not called from here.
    if (VLConfig::recorderAutoUpload) {
      save();
    } else {
      // The custom skin is shown the recorded state once more now that the bytes exist, without
      // firing its triggers again.
      if (m_skin && m_skin == m_comp_custom.get()) _setState(STATE_RECORDED, "", false);
      callComplete();
    }
    return;
  }
  _setState(STATE_RECORD_ERROR);
  callEnd();
}

// --- replays -------------------------------------------------------------------------------------------

namespace {
std::function<MPRBase*(VLElement&)>& mediaPlayerOf() {
  static std::function<MPRBase*(VLElement&)> fn;
  return fn;
}
}  // namespace

void VLRecord::setQuestionPlayerOf(std::function<MPRBase*(VLElement& media)> fn) { mediaPlayerOf() = std::move(fn); }

VLElement* VLRecord::questionMedia() const {
  VLPage* p = page();
  if (!p) return nullptr;
  // An element counts as question media if the installed function finds a player for it. With no
  // function set there is none, and questionPlayCnt_limit gives 0 whatever the configuration says.
  // Audio is preferred to video.
  auto has = [](VLElement* e) { return e && mediaPlayerOf() && mediaPlayerOf()(*e); };
  if (has(p->question_audio())) return p->question_audio();
  if (has(p->question_video())) return p->question_video();
  return nullptr;
}

rt::EventDispatcher* VLRecord::questionPlayer() const {
  VLElement* m = questionMedia();
  return m ? mediaPlayerOf()(*m) : nullptr;
}

std::uint32_t VLRecord::questionPlayCnt_limit() const {
  if (!questionMedia()) return 0;
  return VLConfig::questionPlayCnt >= 0 ? static_cast<std::uint32_t>(VLConfig::questionPlayCnt) : m_questionPlayCnt_limit;
}

bool VLRecord::replayAllowed() const {
  return ownsRecorder() && page() && stage() && m_pcmData && !m_pcmData->empty() && evaluates();
}

void VLRecord::startReplayTimer() {
  // At most one replay timer is pending; starting again cancels the earlier one.
  stopReplayTimer();
  rt::Runtime* r = rt::Runtime::currentOrNull();
  if (!r) return;
  std::weak_ptr<bool> alive = m_alive;
  m_timer = r->schedule(REPLAY_DELAY_MS, [this, alive] {
    if (alive.expired()) return;
    // Cleared before the call, so that a timer started from inside it keeps its id and can still
    // be cancelled.
    m_timer = 0;
    onReplayTimer();
  });
}

void VLRecord::stopReplayTimer() {
  if (!m_timer) return;
  if (rt::Runtime* r = rt::Runtime::currentOrNull()) r->cancel(m_timer);
  m_timer = 0;
}

void VLRecord::onReplayTimer() {
  if (!replayAllowed()) return;
  const std::uint32_t qLimit = questionPlayCnt_limit();
  // The question's plays come first. With a limit of 2 the counter values 1 and 2 play it, and 3
  // falls through to the learner's recording below.
  if (qLimit > 0 && m_questionPlayCnt <= qLimit) {
    if (auto* player = dynamic_cast<MPRBase*>(questionPlayer())) {
      // The listener is added for the first play and stays for the later ones; adding it each time
      // would report one completion several times.
      if (m_questionPlayCnt == 1) {
        m_questionSource = player;
        m_questionHook = player->addEventListener(MPRTimeEvent::MPR_COMPLETED_ONE,
                                                  [this](rt::Event& e) { onQuestionCompleted(e); });
      }
      // Raised before playFrom, so onQuestionCompleted sees the new number even if the completion
      // comes at once.
      ++m_questionPlayCnt;
      player->playFrom(0, -1, 1);
      return;
    }
  }
  const std::uint32_t uLimit = userPlayCnt_limit();
  if (uLimit > 0 && m_userPlayCnt <= uLimit) {
    ++m_userPlayCnt;
    playClick(nullptr);
  }
}

void VLRecord::onQuestionCompleted(rt::Event&) {
  if (!evaluates()) return;
  const bool stop = !replayAllowed();
  // With a limit of 2 the counter is 3 once the second play has ended, so the hook can go. The
  // timer still starts if user plays are wanted, and onReplayTimer then moves on to those.
  const bool passed = m_questionPlayCnt > questionPlayCnt_limit();
  if (stop || passed) {
    m_questionHook.disconnect();
    m_questionSource = nullptr;
  }
  if (stop || (passed && userPlayCnt_limit() == 0)) return;
  startReplayTimer();
}

void VLRecord::stopAndClearSound() {
  // The channel and the sample hook go before the sound is closed, so that no request for samples
  // meets a closed sound or a released resampler.
  stopChannel();
  m_sampleHook.disconnect();
  if (m_sound) m_sound->close();
  m_sound = nullptr;
  m_resampler.reset();
  stopReplayTimer();
  // Above 1 means that onReplayTimer has begun a question play, so the player is stopped just in
  // that case. The test has to come before the counters are reset below.
  if (questionPlayCnt_limit() > 0 && m_questionPlayCnt > 1) {
    m_questionHook.disconnect();
    m_questionSource = nullptr;
    if (auto* player = dynamic_cast<MPRBase*>(questionPlayer())) player->stopAt(0);
  }
  m_questionPlayCnt = m_userPlayCnt = 0;
}

// --- debug export ------------------------------------------------------------------------------------

void VLRecord::onDoubleClick(rt::Event&) {
  const int now = rt::getTimer();
  // m_cntOfClick holds the time of the first click, and -1 when none is waiting. Clicks at 1000
  // and 1700 are 700 apart and export; at 1000 and 1900 they clear the mark, so a third click
  // counts as a first.
  if (m_cntOfClick == -1) {
    m_cntOfClick = now;
    return;
  }
  const bool soon = now - m_cntOfClick < 800;
  m_cntOfClick = -1;
  if (soon) exportRecording();
}

std::string VLRecord::pcmName(int score, const std::string& sentence, int model, int timeOver, int pause, int threshold,
                              int top, int middle) {
  static const char* models[] = {"ENG-MAN", "ENG-WOMAN", "ENG-CHILDREN", "ENG-ALL",
                                 "KOR-MAN", "KOR-WOMAN", "KOR-CHILDREN", "KOR-ALL"};
  std::string s;
  // Leaves out characters that Windows does not allow in file names.
  for (char c : sentence)
    if (std::string_view("\\/?:\"*<>|").find(c) == std::string_view::npos) s += c;
  const auto cps = rt::utf8::decode(rt::utf8::sanitize(s));
  // Counts code points, so the cut cannot split a character: 31 become 27 plus "...", while 30
  // stay whole.
  if (cps.size() > 30) {
    std::string cut;
    for (std::size_t i = 0; i < 27; ++i) rt::utf8::append(cut, cps[i]);
    s = cut + "...";
  }
  char stamp[32] = "";
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &tm);
  // A score of 0 or below is written as "e". A model outside 0 to 7 takes the nearest end, so 9
  // gives "KOR-ALL".
  return (score > 0 ? std::to_string(score) : std::string("e")) + "_'" + s + "'_ModelType=" +
         models[std::clamp(model, 0, 7)] + "_timeOver=" + std::to_string(timeOver) +
         "_pauseLength=" + std::to_string(pause) + "_threshold=" + std::to_string(threshold) +
         "_Excellent=" + std::to_string(top) + "_GoobJob=" + std::to_string(middle) + "_TIME=" + stamp + ".pcm";
}

void VLRecord::exportRecording() {
  if (!evaluates()) return;
  // A failed try leaves score 0 and schedules no copy, so its bytes are fetched here on demand,
  // while this element still owns the recorder.
  if ((!m_pcmData || m_pcmData->empty()) && m_curScore == 0 && ownsRecorder()) {
    VLRecorderLoader::recorder()->resultProc();
    _copyPCMData();
  }
  if (!m_pcmData || m_pcmData->empty()) return;
  // Parts are spaces plus one: "a b" gives 2 and takes the word pause, "a b c" gives 3 and takes
  // the sentence pause.
  std::size_t parts = 1;
  for (char c : m_datas) parts += c == ' ';
  const int pause = parts > 2 ? VLConfig::recorderpauseLengthSentence : VLConfig::recorderPauseLengthWord;
  const std::string name =
      pcmName(m_curScore, m_datas, m_modelType, m_timeOver, pause, m_threshold, topPoint(), middlePoint());
  rt::Runtime* r = rt::Runtime::currentOrNull();
  rt::Dialogs* d = r ? r->service<rt::Dialogs>() : nullptr;
  if (!d) {
    rt::trace("VLRecord: no save dialog to export ", name);
    return;
  }
  // The callback keeps its own copy of name, since it may run after this method has returned. An
  // empty path means that nothing was saved.
  d->saveFile(name, *m_pcmData, [name](const std::string& path) {
    rt::trace("VLRecord: ", name, path.empty() ? " not saved" : " saved as " + path);
  });
}

}  // namespace vela
