/*
 * Drives the pitch recorder's look from the element's state string. The clip, its buttons and the
 * drawing surfaces are static and shared by all instances, while the curves, uploaded flag, state
 * and error text belong to each instance. addClip takes the shared clip, binds the handlers to
 * this instance and replays its stored state. Clicks go to the element, except that a record click
 * first runs startRecordUI here. setState hides everything, then turns on what the new state
 * needs, so no state depends on the one before it.
 */
#include "vela/engine/element/activity/VLRecordZETOUI.h"

#include "rt/clip/AnimationClip.h"
#include "rt/core/Event.h"
#include "rt/display/Shape.h"
#include "rt/text/TextField.h"
#include "vela/codexinterface/RecorderUtil.h"
#include "vela/engine/element/activity/VLRecord.h"
#include "vela/engine/element/activity/VLRecordSkinRules.h"
#include "vela/engine/recorder/ZETORECORD.h"
#include "vela/widgets/mplayer/ButtonObj.h"

namespace vela {

namespace {
const char* const kPitchMessages[] = {"msg_ready", "msg_rocrding", "msg_complete", "msg_playing"};
constexpr double kLineMargin = 10;
}  // namespace

VLRecordZETOUI::VLRecordZETOUI(VLRecord& element) : VLRecordClipSkin(element, s_clip, "VLRecordZETOUI") {
  // The first instance builds the shared clip and later ones reuse it. addClip makes the same
  // check, because resetShared may have emptied the clip in between.
  if (!s_clip.mov) buildShared();
}

// The delayed upload task captures this, so it is cancelled here. Its weak pointer to m_alive also
// expires with the object, which stops a callback that still gets through.
VLRecordZETOUI::~VLRecordZETOUI() {
  *m_alive = false;
  if (m_uploadTask)
    if (auto* r = rt::Runtime::currentOrNull()) r->cancel(m_uploadTask);
}

void VLRecordZETOUI::resetShared() {
  s_clip.reset({&s_recordBtn, &s_recordStopBtn, &s_playBtn, &s_stopBtn, &s_uploadBtn});
  s_aniGraph = s_waitingMC = nullptr;
  s_canvasGraph = nullptr;
  s_errText = nullptr;
  s_timeShp = nullptr;
}

void VLRecordZETOUI::buildShared() {
  s_clip.build(true);
  ZETORECORD& mov = *s_clip.mov;
  // Parts the art lacks stay null here, which is why later uses of these pointers are guarded.
  s_aniGraph = mov.animation("graph_ani");
  s_waitingMC = mov.animation("mc_waiting");
  s_canvasGraph = std::dynamic_pointer_cast<rt::Sprite>(mov.child("graph_canvas"));
  s_errText = std::dynamic_pointer_cast<rt::TextField>(mov.child("error_msg"));
  // Everything but the buttons and the error text ignores the pointer.
  for (const std::string& n : ZETORECORD::animationNames())
    if (auto a = mov.child(n)) a->setMouseEnabled(false);
  if (s_canvasGraph) {
    s_canvasGraph->setMouseEnabled(false);
    s_canvasGraph->setMouseChildren(false);
    // Measured now, before anything is drawn into it.
    VLRecord::graphAreaSize(*s_canvasGraph);
  }
  // The play-time line lies over the canvas and inverts what is under it.
  s_timeShp = rt::make<rt::Shape>();
  s_timeShp->setName("time_line");
  s_timeShp->setBlendMode(rt::BlendMode::Invert);
  // With the canvas's matrix, the line can be drawn in the canvas's own coordinates and still land
  // on the curves.
  if (s_canvasGraph) s_timeShp->setMatrix(s_canvasGraph->matrix());
  // Stacked on top of the clip's other children, bottom to top: error icon, error text, canvas,
  // line, graph animation, the buttons, the upload-complete mark, the waiting animation.
  auto top = [&mov](const rt::DisplayObjectPtr& d) {
    if (d) mov.addChild(d);
  };
  top(mov.child("icon_alert"));
  top(s_errText);
  top(s_canvasGraph);
  top(s_timeShp);
  top(s_aniGraph);
  s_recordBtn = s_clip.button("btn_rec", "btn_rec");
  s_recordStopBtn = s_clip.button("btn_rec_stop", "btn_rec");
  s_playBtn = s_clip.button("btn_play", "btn_play");
  s_stopBtn = s_clip.button("btn_stop", "btn_stop");
  s_uploadBtn = s_clip.button("btn_upload", "btn_upload");
  top(mov.child("mc_complete"));
  top(s_waitingMC);
  // At rest: only the record button and the disabled play button are to be shown by a state.
  showButton(s_playBtn, false, false);
  showButton(s_uploadBtn, false, false);
  for (auto* a : {&s_aniGraph, &s_waitingMC}) rest(*a);
  if (s_timeShp) s_timeShp->setVisible(false);
}

rt::Sprite* VLRecordZETOUI::graphClip() { return s_canvasGraph.get(); }

bool VLRecordZETOUI::setGraphData(const Json& learner, const Json& reference) { return m_curves.set(learner, reference); }


// The blank base for setState. A part that a state can show must also be hidden here, or it would
// stay visible into the next state.
void VLRecordZETOUI::hideAll() {
  for (auto* b : {&s_recordBtn, &s_recordStopBtn, &s_playBtn, &s_stopBtn, &s_uploadBtn})
    if (*b) (*b)->setButtonVisible(false);
  for (const char* m : kPitchMessages) showPart(m, false);
  showPart("icon_alert", false);
  showPart("mc_complete", false);
  if (s_errText) s_errText->setVisible(false);
  if (s_canvasGraph) s_canvasGraph->setVisible(false);
  if (s_timeShp) s_timeShp->setVisible(false);
  rest(s_aniGraph);
  rest(s_waitingMC);
}

void VLRecordZETOUI::showUploadMark() {
  if (m_uploaded) showPart("mc_complete", true);
  else showButton(s_uploadBtn, true, true);
}

// State and error are stored even when the skin is not enabled, so addClip can show them later.
// Only an enabled skin touches the shared clip, which may be showing another instance.
void VLRecordZETOUI::setState(const std::string& state, const std::string& error, bool fireActions) {
  m_state = state;
  m_errMsg = error;
  if (!enabled()) return;
  // Any state change drops a pending upload button. If "recorded" comes at 0 ms and playback at
  // 500 ms, the task due at 2000 ms is cancelled, and a later paused state shows the button at
  // once.
  if (m_uploadTask)
    if (auto* r = rt::Runtime::currentOrNull()) r->cancel(m_uploadTask);
  m_uploadTask = 0;
  hideAll();
  // The curve canvas appears only when the graph view is switched on, whatever the state.
  auto graph = [this] {
    if (m_curves.view && s_canvasGraph) s_canvasGraph->setVisible(true);
  };
  bool known = true;
  if (state == VLRecord::STATE_UPLOADING || state == VLRecord::STATE_LOADING) {
    showButton(s_recordBtn, true, false);
    showButton(s_playBtn, true, false);
    showButton(s_uploadBtn, true, false);
    showPart("msg_complete", true);
    graph();
    playFromStart(s_waitingMC);
  } else if (state == VLRecord::STATE_ERROR) {
    showButton(s_recordBtn, true, true);
    showButton(s_playBtn, true, false);
    showPart("msg_ready", true);
    showPart("icon_alert", true);
    if (s_errText) {
      s_errText->setText(error);
      s_errText->setVisible(true);
    }
  } else if (state == VLRecord::STATE_READY || state == VLRecord::STATE_RECORD_ERROR ||
             state == VLRecord::STATE_TRY_AGAIN) {
    showButton(s_recordBtn, true, true);
    showButton(s_playBtn, true, false);
    showPart("msg_ready", true);
  } else if (state == VLRecord::STATE_RECORD_INIT || state == VLRecord::STATE_RECORDING) {
    showButton(s_recordStopBtn, true, true);
    showButton(s_playBtn, true, false);
    if (state == VLRecord::STATE_RECORD_INIT) {
      showPart("msg_ready", true);
    } else {
      showPart("msg_rocrding", true);
      playFromStart(s_aniGraph);
    }
  } else if (state == VLRecord::STATE_RECORDED || state == VLRecord::STATE_PAUSED) {
    showButton(s_recordBtn, true, true);
    showButton(s_playBtn, true, true);
    showPart("msg_complete", true);
    graph();
    if (!m_uploaded && state == VLRecord::STATE_RECORDED && m_record->recordType() == RecorderUtil::TYPE_RECOGNIZE) {
      // Shown later, and only if the skin still shows this try's "recorded".
      std::weak_ptr<bool> alive = m_alive;
      if (auto* r = rt::Runtime::currentOrNull())
        m_uploadTask = r->schedule(UPLOAD_DELAY_MS, [this, alive] {
          if (alive.expired()) return;
          m_uploadTask = 0;
          // The uploaded flag is read when the task runs, so an upload finished during the delay
          // gives the complete mark instead of the button.
          if (enabled() && m_state == VLRecord::STATE_RECORDED) showUploadMark();
        });
    } else {
      showUploadMark();
    }
  } else if (state == VLRecord::STATE_PLAYING) {
    showButton(s_recordBtn, true, false);
    showButton(s_stopBtn, true, true);
    showButton(s_uploadBtn, false, false);
    showPart("msg_playing", true);
    graph();
    if (m_curves.view && s_timeShp) s_timeShp->setVisible(true);
  } else {
    known = false;  // not a state of the element: nothing shows, nothing fires
  }
  // The per-frame hook lives exactly as long as the line is visible. An existing hook is kept, so
  // repeating the playing state does not add a second one.
  if (s_timeShp && s_timeShp->visible()) {
    if (!m_frameHook) m_frameHook = addEventListener(rt::Event::ENTER_FRAME, [this](rt::Event&) { _playTime(); });
  } else {
    m_frameHook.disconnect();
  }
  if (!known) return;
  // Actions fire after the display has settled, so whatever they trigger finds the new state
  // already in place.
  if (fireActions) VLRecordSkinRules::fireState(*m_record, state);
  snapshotOnReady(state);
}

// Runs each frame during playback and disconnects itself once the line is hidden or the skin is no
// longer enabled.
void VLRecordZETOUI::_playTime() {
  if (!enabled() || !s_timeShp || !s_timeShp->visible() || !s_canvasGraph) {
    m_frameHook.disconnect();
    return;
  }
  const rt::Point size = VLRecord::graphAreaSize(*s_canvasGraph);
  // The line travels between the side margins. For a canvas 220 wide, position 0 gives 10, 0.5
  // gives 10 + 200 * 0.5 = 110, and 1 gives 210.
  const double x = kLineMargin + (size.x - 2 * kLineMargin) * m_record->getPlayPosition();
  rt::Graphics& g = s_timeShp->graphics();
  g.clear();
  g.lineStyle(2, 0x000000, 1, false, rt::LineScaleMode::None, rt::CapsStyle::None);
  g.moveTo(x, 0);
  g.lineTo(x, size.y);
}

// The old sound, curves and uploaded flag go before the state changes, so the new try shows
// nothing of the last one. The init state is set before startRecord, so states reported by the
// recorder come after it.
void VLRecordZETOUI::startRecordUI(rt::Event* e) {
  if (!canStart()) return;
  m_record->stopAndClearSound();
  m_curves.drop();
  m_uploaded = false;
  setState(VLRecord::STATE_RECORD_INIT, "", true);
  m_record->startRecord(e);
}

void VLRecordZETOUI::addClip() {
  if (!s_clip.mov) buildShared();
  takeClip();
  // Old handlers go first, so a repeated addClip does not make one click act twice.
  unhook();
  hook(s_playBtn, [this](rt::Event& e) { _playClick(e); });
  hook(s_recordBtn, [this](rt::Event& e) { _recordClick(e); });
  for (auto* b : {&s_recordStopBtn, &s_stopBtn}) hook(*b, [this](rt::Event& e) { _stopClick(e); });
  hook(s_uploadBtn, [this](rt::Event& e) { _uploadClick(e); });
  if (s_aniGraph) s_aniGraph->gotoAndStop(1);
  // A finished try comes back as paused. The recorded state could start the upload delay again,
  // while paused shows the button or the mark immediately.
  if (m_state == VLRecord::STATE_RECORDED) m_state = VLRecord::STATE_PAUSED;
  // Passing false redraws the state without firing its actions a second time. The arguments refer
  // to the fields that setState assigns, which is a harmless self-assignment.
  setState(m_state, m_errMsg, false);
  if (m_curves.view && m_curves.learner.is_array()) {
    // drawGraph hands the curves back through setGraphData: keep copies first.
    const Json learner = m_curves.learner, reference = m_curves.reference;
    m_record->drawGraph(learner, reference);
  }
}

// Lets go of the shared buttons so that clicks no longer reach this instance, and puts the graph
// animation back on its first frame.
void VLRecordZETOUI::recordPaused() {
  unhook();
  if (s_aniGraph) s_aniGraph->gotoAndStop(1);
}

// Changes only the display. m_state keeps its value, so the waiting look is not what addClip would
// restore.
void VLRecordZETOUI::viewWaiting() {
  if (!enabled()) return;
  showButton(s_recordStopBtn, false);
  showButton(s_recordBtn, true, false);
  showButton(s_playBtn, true, false);
  showButton(s_uploadBtn, false, false);
  showPart("msg_complete", false);
  if (s_canvasGraph) s_canvasGraph->setVisible(false);
  rest(s_aniGraph);
  playFromStart(s_waitingMC);
}

// The click handlers check the button's active state themselves, since a state may show a button
// that is disabled.
void VLRecordZETOUI::_recordClick(rt::Event& e) {
  if (enabled() && buttonActive(s_recordBtn)) startRecordUI(&e);
}

void VLRecordZETOUI::_playClick(rt::Event& e) {
  if (enabled() && buttonActive(s_playBtn)) m_record->playClick(&e);
}

// Both the record-stop and the playback-stop button arrive here and lead to the same element call.
void VLRecordZETOUI::_stopClick(rt::Event& e) {
  if (enabled()) m_record->stopClick(&e);
}

void VLRecordZETOUI::_uploadClick(rt::Event&) {
  if (enabled() && buttonActive(s_uploadBtn)) m_record->save();
}

}  // namespace vela
