/*
 * Shows the wide recorder skin: setState clears the view and then builds it up for the element's
 * current state from buttons, messages, progress bar and result line. Clicks go back to the
 * element, which does the recording, playback and saving; a new try runs through startRecordUI
 * and, where set, a countdown. The buttons, texts and animations belong to the class and are
 * shared by its skins, while the state, curves, hooks and upload timer belong to one skin.
 * Handlers therefore check that their own skin is enabled before they act.
 */
#include "vela/engine/element/activity/VLRecordCommonUI.h"

#include <algorithm>

#include "rt/clip/AnimationClip.h"
#include "rt/core/Event.h"
#include "rt/text/TextField.h"
#include "vela/codexinterface/RecorderUtil.h"
#include "vela/engine/VLConfig.h"
#include "vela/engine/activity/VLActivity.h"
#include "vela/engine/element/activity/VLRecord.h"
#include "vela/engine/element/activity/VLRecordSkinRules.h"
#include "vela/engine/element/base/VLPage.h"
#include "vela/engine/element/base/VLPageHost.h"
#include "vela/engine/recorder/ZETORECORD.h"
#include "vela/widgets/mplayer/ButtonObj.h"
#include "vela/widgets/progressbar/ZETOPROGRESS.h"

namespace vela {

namespace {
// Names of clip children that hideAll hides together. They must match the clip's spelling,
// "msg_rocrding" included, since showPart silently skips a name it does not find.
const char* const kCommonMessages[] = {"msg_excellent", "msg_goodjob", "msg_ready", "msg_rocrding", "msg_complete",
                                 "msg_recg_complete"};
// The test that splits the skin in two: a recognised try shows score messages or curves, any other
// gets a movable play position and a plain finish message.
bool recognises(const VLRecord& r) { return r.recordType() == RecorderUtil::TYPE_RECOGNIZE; }
}  // namespace

VLRecordCommonUI::VLRecordCommonUI(VLRecord& element) : VLRecordClipSkin(element, s_clip, "VLRecordCommonUI") {
  if (!s_clip.mov) buildShared();
}

VLRecordCommonUI::~VLRecordCommonUI() {
  *m_alive = false;
  // The waiting task captures this skin, so it is cancelled here; currentOrNull allows for a skin
  // that is destroyed when no runtime is current.
  if (m_uploadTask)
    if (auto* r = rt::Runtime::currentOrNull()) r->cancel(m_uploadTask);
}

ZETOPROGRESS& VLRecordCommonUI::bar() {
  if (VLPageHost::progressBar)
    if (ZETOPROGRESS* b = VLPageHost::progressBar()) return *b;
  // Without an engine root (a skin shown on its own) the skin class keeps a bar of its own.
  static std::shared_ptr<ZETOPROGRESS>* own = new std::shared_ptr<ZETOPROGRESS>(rt::make<ZETOPROGRESS>());
  // The holder is allocated and never deleted, so the bar is not destroyed along with other static
  // objects at program exit.
  return **own;
}

// The bar can be moved to another skin or user at any time, so its parent is asked each time
// instead of keeping a flag.
bool VLRecordCommonUI::showsBar() const { return bar().parent() == this; }

void VLRecordCommonUI::resetShared() {
  s_clip.reset({&s_recordBtn, &s_recordStopBtn, &s_playBtn, &s_stopBtn, &s_tryAgainBtn, &s_uploadBtn});
  // These point at pieces of the dropped clip and have to go with it. With mov null, the next skin
  // made or the next addClip builds everything again.
  s_aniGraph = s_aniReadyGo = nullptr;
  s_canvasGraph = nullptr;
  s_errText = s_resultText = nullptr;
}

void VLRecordCommonUI::buildShared() {
  // The texts follow the language at the time of building; a later change shows only after
  // resetShared and a new build.
  const bool kr = VLConfig::lang == "kr";
  s_studyComplete = kr ? "학습완료" : "Finish";
  s_studyCnt = kr ? "-cnt-회 완료" : "-cnt- Done";
  s_recordComplete = kr ? "녹음완료" : "Finish";
  s_clip.build(true);
  ZETORECORD& mov = *s_clip.mov;
  // Buttons on top of the clip: record, record-stop, play, stop, retry, upload.
  s_recordBtn = s_clip.button("btn_rec", "btn_rec", false);
  // Stands on the record button's place. If the clip has no such child the pointer stays null, and
  // setState uses the stop button there instead.
  s_recordStopBtn = s_clip.button("btn_rec_stop", "btn_rec", false);
  s_playBtn = s_clip.button("btn_play", "btn_play", false);
  s_stopBtn = s_clip.button("btn_stop", "btn_stop", false);
  s_tryAgainBtn = s_clip.button("btn_retry", "btn_retry", false);
  s_uploadBtn = s_clip.button("btn_upload", "btn_upload", false);
  s_aniGraph = mov.animation("graph_ani");
  s_aniReadyGo = mov.animation("readygo_ani");
  // The countdown shows over the stop control it stands on.
  if (s_aniReadyGo) mov.addChild(s_aniReadyGo);
  s_canvasGraph = std::dynamic_pointer_cast<rt::Sprite>(mov.child("graph_canvas"));
  s_errText = std::dynamic_pointer_cast<rt::TextField>(mov.child("error_msg"));
  s_resultText = std::dynamic_pointer_cast<rt::TextField>(mov.child("msg_text"));
  for (const std::string& n : ZETORECORD::animationNames())
    if (auto a = mov.child(n)) a->setMouseEnabled(false);
  if (s_canvasGraph) {
    s_canvasGraph->setMouseEnabled(false);
    s_canvasGraph->setMouseChildren(false);
  }
  // The field's rest position and font size are kept because setResult measures from them; offsets
  // taken from the current position would add up from one result to the next.
  if (s_resultText) {
    s_resultText->setMouseEnabled(false);
    s_resultX = s_resultText->x();
    s_resultY = s_resultText->y();
    s_completeMsg_fsize = s_resultText->defaultTextFormat().size.value_or(12);
  }
  rest(s_aniGraph);
  rest(s_aniReadyGo);
}

rt::Sprite* VLRecordCommonUI::graphClip() { return s_canvasGraph.get(); }

bool VLRecordCommonUI::setGraphData(const Json& learner, const Json& reference) { return m_curves.set(learner, reference); }


void VLRecordCommonUI::setProgress(double fraction) {
  // Turns a fraction into percent, so 0.25 sets 25; progress that arrives while the bar is
  // elsewhere is dropped.
  if (showsBar()) bar().setProgressBar(100 * fraction);
}

void VLRecordCommonUI::hideAll() {
  for (auto* b : {&s_recordBtn, &s_recordStopBtn, &s_playBtn, &s_stopBtn, &s_tryAgainBtn, &s_uploadBtn})
    if (*b) (*b)->setButtonVisible(false);
  for (const char* m : kCommonMessages) showPart(m, false);
  // "msg_tryagain" and "msg_error" are never shown.
  for (const char* n : {"msg_tryagain", "msg_error", "icon_alert", "title_recording", "title_intonation", "line_info"})
    showPart(n, false);
  if (s_resultText) s_resultText->setVisible(false);
  if (s_errText) s_errText->setVisible(false);
  if (s_canvasGraph) s_canvasGraph->setVisible(false);
  rest(s_aniGraph);
  // Any state shown during a countdown thus ends it, and the waiting try does not start.
  endCountdown();
  rest(s_aniReadyGo);
}

void VLRecordCommonUI::unhookBar() {
  m_barDown.disconnect();
  m_barFrame.disconnect();
}

void VLRecordCommonUI::placeBar(const std::string& state) {
  ZETOPROGRESS& b = bar();
  const double W = m_shared.width, H = m_shared.height;
  auto place = [&](double x, double length, double progress) {
    // The bar is shared, so a transform left by its last user is cleared before it is placed.
    b.setMatrix(rt::Matrix());
    b.setPosition(x, (H - BAR_THICKNESS) / 2);
    b.setWidth(length, BAR_THICKNESS, true);
    // The length the bar itself reports is kept, since _setPlayPositon divides by it.
    m_barLength = b.length();
    b.setProgressBar(progress);
    addChild(b.shared());
  };
  if (state == VLRecord::STATE_UPLOADING || state == VLRecord::STATE_LOADING) {
    // A frame hook left from playing would overwrite the transfer progress with the play position.
    unhookBar();
    // Leaves 20 free on both sides: at a clip width of 600 the bar runs from 20 to 580.
    place(20, W - 40, 0);
    showPart("speach_box", false);
    showPart("graph_bg", false);
  } else if (state == VLRecord::STATE_PLAYING && !recognises(*m_record)) {
    unhookBar();
    m_barDown = b.addEventListener(rt::MouseEvent::MOUSE_DOWN, [this](rt::Event& e) { _setPlayPositon(e); });
    m_barFrame = addEventListener(rt::Event::ENTER_FRAME, [this](rt::Event&) { _checkPlayPosition(); });
    // Begins at 330 and also ends 20 before the right edge: 600 wide gives a length of 250. The 50
    // stands only until the next frame, when _checkPlayPosition sets the real position.
    place(330, W - 350, 50);
    showPart("title_recording", true);
  } else {
    unhookBar();
    // Removed only if this skin has it, as the bar may by now belong to another one.
    if (showsBar()) removeChild(&b);
    showPart("speach_box", true);
    showPart("graph_bg", true);
  }
}

void VLRecordCommonUI::_setPlayPositon(rt::Event& e) {
  // The listener sits on the shared bar, not on this skin, so it would still hear presses after
  // the bar has moved away.
  if (!showsBar()) {
    m_barDown.disconnect();
    return;
  }
  if (!enabled()) return;
  auto* me = dynamic_cast<rt::MouseEvent*>(&e);
  if (!me) return;
  const rt::Point local = bar().globalToLocal({me->stageX, me->stageY});
  // On a bar 250 long a press at 100 gives 0.4. Presses beyond the ends count as 0 or 1, and a bar
  // without length gives 0 instead of a division by zero.
  const double f = m_barLength > 0 ? std::clamp(local.x / m_barLength, 0.0, 1.0) : 0.0;
  m_record->setPlayPositon(f);
}

void VLRecordCommonUI::_checkPlayPosition() {
  if (!showsBar()) {
    unhookBar();
    return;
  }
  bar().setProgressBar(100 * m_record->getPlayPosition());
}

// Used both after a try and while it plays, so the curves stay in view when playback begins.
void VLRecordCommonUI::recognitionView() {
  if (m_curves.view) {
    showPart("title_intonation", true);
    if (s_canvasGraph) s_canvasGraph->setVisible(true);
    showPart("line_info", true);
  } else {
    showPart("title_recording", true);
    showPart("msg_recg_complete", true);
  }
}

void VLRecordCommonUI::finishedTryView(const std::string& state) {
  if (recognises(*m_record)) {
    recognitionView();
    if (VLConfig::redorderType != VLRecord::TYPE_ZETO) return;
    // A paused try offers the upload at once, whereas a fresh one waits UPLOAD_DELAY_MS.
    if (state == VLRecord::STATE_PAUSED) {
      showButton(s_uploadBtn, true);
      return;
    }
    // The weak copy expires with the skin, so a task that still runs afterwards returns before it
    // touches any member.
    std::weak_ptr<bool> alive = m_alive;
    if (auto* r = rt::Runtime::currentOrNull())
      m_uploadTask = r->schedule(UPLOAD_DELAY_MS, [this, alive] {
        if (alive.expired()) return;
        m_uploadTask = 0;
        // A setState call on a skin that is not enabled stores the new state but returns before
        // cancelling this task, so both conditions are tested again here.
        if (enabled() && m_state == VLRecord::STATE_RECORDED) showButton(s_uploadBtn, true);
      });
    return;
  }
  showPart("msg_recg_complete", true);
  showPart("title_recording", true);
  VLActivity* a = nullptr;
  if (auto* page = dynamic_cast<VLPage*>(m_record->ownerPage())) a = page->activity();
  // A missing page or activity counts as not being a portfolio, so the upload is offered.
  if (!a || a->typeCode() != VLActivity::TYPE_PORTFOLIO) showButton(s_uploadBtn, true);
}

void VLRecordCommonUI::setState(const std::string& state, const std::string& error, bool fireActions) {
  // State and message are stored even when the skin is not enabled; addClip shows them once it
  // gets the clip.
  m_state = state;
  m_errMsg = error;
  if (!enabled()) return;
  if (m_uploadTask)
    if (auto* r = rt::Runtime::currentOrNull()) r->cancel(m_uploadTask);
  m_uploadTask = 0;
  hideAll();
  placeBar(state);
  auto stopControl = [] {
    if (s_recordStopBtn) {
      showButton(s_recordStopBtn, true);
    } else if (s_stopBtn) {
      // Without a button of its own for ending a recording, the stop button moves to the record
      // button's place.
      if (s_recordBtn) s_stopBtn->setMatrix(s_recordBtn->matrix());
      showButton(s_stopBtn, true);
    }
  };
  bool result = false;
  if (state == VLRecord::STATE_ERROR) {
    showButton(s_recordBtn, true);
    showPart("icon_alert", true);
    if (s_errText) {
      s_errText->setText(error);
      s_errText->setVisible(true);
    }
    result = true;
  } else if (state == VLRecord::STATE_READY) {
    showButton(s_recordBtn, true);
    showPart("msg_ready", true);
    showPart("title_recording", true);
  } else if (state == VLRecord::STATE_RECORD_ERROR || state == VLRecord::STATE_TRY_AGAIN) {
    showButton(s_recordBtn, true);
    showPart("title_recording", true);
    result = true;
  } else if (state == VLRecord::STATE_RECORD_INIT || state == VLRecord::STATE_RECORDING) {
    stopControl();
    showPart("title_recording", true);
    if (state == VLRecord::STATE_RECORD_INIT) {
      showPart("msg_ready", true);
    } else {
      showPart("msg_rocrding", true);
      playFromStart(s_aniGraph);
    }
  } else if (state == VLRecord::STATE_RECORDED || state == VLRecord::STATE_PAUSED) {
    // A recognised try without a score band (scorePos -1) can only be repeated; bands from 0 up
    // can also be played.
    if (!recognises(*m_record) || m_record->scorePos() >= 0) showButton(s_playBtn, true);
    showButton(s_tryAgainBtn, true);
    finishedTryView(state);
    result = true;
  } else if (state == VLRecord::STATE_PLAYING) {
    if (s_stopBtn) {
      // Moves the stop button back over play, since stopControl may have put it on the record
      // button.
      if (s_playBtn) s_stopBtn->setMatrix(s_playBtn->matrix());
      showButton(s_stopBtn, true);
    }
    showButton(s_tryAgainBtn, true);
    if (recognises(*m_record)) recognitionView();
    result = true;
  } else if (state == VLRecord::STATE_UPLOADING || state == VLRecord::STATE_LOADING) {
  } else {
    return;  // not a state of the element: nothing shows, nothing fires
  }
  // Runs after the buttons are set, because _viewTryAgain places its text according to which of
  // them show.
  if (result) _viewTryAgain();
  // False when addClip merely shows a stored state again, so the page's actions do not fire a
  // second time.
  if (fireActions) VLRecordSkinRules::fireState(*m_record, state);
  snapshotOnReady(state);
}

// x and y are offsets from the rest position. A negative width leaves the field as wide as it was
// last set. The caller must have checked that the text field exists.
void VLRecordCommonUI::setResult(const std::string& text, double size, double x, double y, double width) {
  rt::TextFieldFormat f = s_resultText->defaultTextFormat();
  f.size = size;
  s_resultText->setDefaultTextFormat(f);
  s_resultText->setText(text);
  s_resultText->setPosition(s_resultX + x, s_resultY + y);
  if (width >= 0) s_resultText->setWidth(width);
}

// Chooses one result line. For a recognised try, successes counted against a limit come first,
// then the score band, and last the invitation to try again.
void VLRecordCommonUI::_viewTryAgain() {
  if (!s_resultText) return;
  // The complete message holds the result line's text field.
  auto complete = [this](bool on) {
    showPart("msg_complete", on);
    s_resultText->setVisible(on);
  };
  const double base = s_completeMsg_fsize;
  const std::uint32_t limit = m_record->cntOfSuccess_limit(), done = m_record->cntOfSuccess();
  const bool failed = m_state == VLRecord::STATE_RECORD_ERROR || m_state == VLRecord::STATE_ERROR;
  if (recognises(*m_record) && limit > 0 && done > 0) {
    if (done >= limit) {
      setResult(s_studyComplete, base, 0, 0);
    } else {
      std::string t = s_studyCnt;
      const std::string count = std::to_string(done) + "/" + std::to_string(limit);
      // With 1 success of 3, "-cnt- Done" becomes "1/3 Done". The search goes on behind the
      // inserted text, so it does not read its own output and must end.
      for (auto p = t.find("-cnt-"); p != std::string::npos; p = t.find("-cnt-", p + count.size()))
        t.replace(p, 5, count);
      // The count line is longer, so it is set 3 smaller, 6 further left and 2 lower: a base size
      // of 12 gives 9.
      setResult(t, base - 3, -6, 2, 110);
    }
    complete(true);
    return;
  }
  if (recognises(*m_record)) {
    complete(false);
    const int band = m_record->scorePos();
    // Bands 2 and 1 have message parts of their own, so the text field stays hidden; 0 and -1 fall
    // through to the text below.
    if (band == 2) {
      showPart("msg_excellent", true);
      return;
    }
    if (band == 1) {
      showPart("msg_goodjob", true);
      return;
    }
    // A visible play or stop button moves the text left, for example from 23 to -5.
    const bool controls = buttonShown(s_playBtn) || buttonShown(s_stopBtn);
    if (failed) setResult("Try again!", base, 23, 0, 120);
    else if (m_record->resultCnt() <= 0) setResult("Try again!", base, controls ? -5 : 23, 0, 120);
    else setResult("Try again", base, controls ? 0 : 26, 0, 110);
    complete(true);
    return;
  }
  if (failed) setResult("Try again!", base, 23, 0, 120);
  else setResult(s_recordComplete, base, 0, 0);
  complete(true);
}

void VLRecordCommonUI::startRecordUI(rt::Event* e) {
  if (!canStart()) return;
  m_record->stopAndClearSound();
  m_curves.drop();
  // Must come before the countdown, because setState ends a running countdown and puts its
  // animation to rest.
  setState(VLRecord::STATE_RECORD_INIT, "", true);
  // A countdown whose file did not load would never end: the try starts at once then.
  if (m_startCounter && s_aniReadyGo && s_aniReadyGo->isLoaded() && s_aniReadyGo->totalFrames() > 0 &&
      recognises(*m_record))
    countdown();
  else
    m_record->startRecord(e);
}

void VLRecordCommonUI::countdown() {
  playFromStart(s_aniReadyGo);
  m_countHook = addEventListener(rt::Event::ENTER_FRAME, [this](rt::Event&) {
    // resetShared can drop the animation while this hook still runs.
    if (!s_aniReadyGo) {
      endCountdown();
      return;
    }
    // An element hidden during the countdown gives up the try instead of recording unseen.
    if (!m_record->visible()) {
      s_aniReadyGo->gotoAndStop(1);
      endCountdown();
      return;
    }
    if (s_aniReadyGo->currentFrame() >= s_aniReadyGo->totalFrames()) {
      s_aniReadyGo->stop();
      // The hook goes before the try starts; otherwise the next frame, still at the end of the
      // animation, would start it again.
      endCountdown();
      m_record->startRecord(nullptr);
    }
  });
}

void VLRecordCommonUI::endCountdown() { m_countHook.disconnect(); }

void VLRecordCommonUI::addClip() {
  if (!s_clip.mov) buildShared();
  takeClip();
  // The skin may have had the clip before, so old click hooks go before new ones are made.
  unhook();
  hook(s_playBtn, [this](rt::Event& e) { _playClick(e); });
  hook(s_recordBtn, [this](rt::Event& e) { _recordClick(e); });
  for (auto* b : {&s_recordStopBtn, &s_stopBtn}) hook(*b, [this](rt::Event& e) { _stopClick(e); });
  hook(s_tryAgainBtn, [this](rt::Event& e) { _tryAgainClick(e); });
  hook(s_uploadBtn, [this](rt::Event& e) { _uploadClick(e); });
  if (s_aniGraph) s_aniGraph->gotoAndStop(1);
  if (s_aniReadyGo) s_aniReadyGo->gotoAndStop(1);
  // Recorded becomes paused, so a recognised try that may be uploaded gets its button without a
  // second delay.
  if (m_state == VLRecord::STATE_RECORDED) m_state = VLRecord::STATE_PAUSED;
  setState(m_state, m_errMsg, false);
  if (m_curves.view && m_curves.learner.is_array()) {
    // Copies are passed so that the arguments do not refer into m_curves, which setGraphData can
    // replace.
    const Json learner = m_curves.learner, reference = m_curves.reference;
    m_record->drawGraph(learner, reference);
  }
}

// Undoes the hooks of addClip and stops a running countdown, so no try starts while the skin is
// paused; the next addClip hooks the buttons again.
void VLRecordCommonUI::recordPaused() {
  unhook();
  if (s_aniGraph) s_aniGraph->gotoAndStop(1);
  if (s_aniReadyGo) s_aniReadyGo->gotoAndStop(1);
  endCountdown();
}

void VLRecordCommonUI::_recordClick(rt::Event& e) {
  // Other skins hook the same button object, so a click counts only for the enabled skin and only
  // while the button shows.
  if (enabled() && buttonShown(s_recordBtn)) startRecordUI(&e);
}

void VLRecordCommonUI::_tryAgainClick(rt::Event& e) {
  // A retry takes the same path as a first try, countdown included.
  if (enabled() && buttonShown(s_tryAgainBtn)) startRecordUI(&e);
}

void VLRecordCommonUI::_playClick(rt::Event& e) {
  if (enabled() && buttonShown(s_playBtn)) m_record->playClick(&e);
}

void VLRecordCommonUI::_stopClick(rt::Event& e) {
  // Serves both the record-stop and the stop button; the element's stopClick handles either case.
  if (enabled()) m_record->stopClick(&e);
}

void VLRecordCommonUI::_uploadClick(rt::Event&) {
  if (enabled()) m_record->save();
}

}  // namespace vela
