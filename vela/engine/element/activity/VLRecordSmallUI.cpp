/*
 * Shows a recorder element's state on one clip whose buttons are static and so shared by the skins
 * of this class. setState hides the parts, shows the one that fits the state and then fires the
 * triggers; the click handlers pass clicks to the element or start a try. A skin gets clicks after
 * addClip, which takes the clip and hooks the buttons to it, until recordPaused unhooks them.
 * m_recorded carries over between states whether a pause offers play or record.
 */
#include "vela/engine/element/activity/VLRecordSmallUI.h"

#include "rt/clip/AnimationClip.h"
#include "rt/core/Event.h"
#include "vela/engine/VLConfig.h"
#include "vela/engine/element/activity/VLRecord.h"
#include "vela/engine/element/activity/VLRecordSkinRules.h"
#include "vela/engine/recorder/ZETORECORD.h"
#include "vela/widgets/mplayer/ButtonObj.h"

namespace vela {

VLRecordSmallUI::VLRecordSmallUI(VLRecord& element) : VLRecordClipSkin(element, s_clip, "VLRecordSmallUI") {
  if (!s_clip.mov) buildShared();
}

VLRecordSmallUI::~VLRecordSmallUI() = default;

void VLRecordSmallUI::resetShared() {
  s_clip.reset({&s_recordBtn, &s_recordStopBtn, &s_playBtn, &s_stopBtn});
  s_analysis_ani = nullptr;
}

void VLRecordSmallUI::buildShared() {
  s_clip.build();
  s_recordBtn = s_clip.button("btn_rec", "btn_rec");
  s_recordStopBtn = s_clip.button("btn_rec_stop", "btn_rec");
  s_playBtn = s_clip.button("btn_play", "btn_play");
  s_stopBtn = s_clip.button("btn_stop", "btn_stop");
  s_analysis_ani = s_clip.mov->animation("analysis_ani");
  rest(s_analysis_ani);
}

void VLRecordSmallUI::hideAll() {
  for (auto* b : {&s_recordBtn, &s_recordStopBtn, &s_playBtn, &s_stopBtn})
    if (*b) (*b)->setButtonVisible(false);
  rest(s_analysis_ani);
}

void VLRecordSmallUI::setState(const std::string& state, const std::string&, bool fireActions) {
  // Stored before the enabled test, so a skin that may not draw now still has the state for
  // addClip to show later.
  m_state = state;
  if (!enabled()) return;
  hideAll();
  auto show = [](const std::shared_ptr<ButtonObj>& b) {
    if (b) b->setButtonVisible(true);
  };
  if (state == VLRecord::STATE_UPLOADING) {
    playFromStart(s_analysis_ani);
  } else if (state == VLRecord::STATE_LOADING) {
  } else if (state == VLRecord::STATE_ERROR || state == VLRecord::STATE_READY || state == VLRecord::STATE_RECORD_ERROR ||
             state == VLRecord::STATE_TRY_AGAIN) {
    show(s_recordBtn);
    m_recorded = false;
  } else if (state == VLRecord::STATE_RECORD_INIT || state == VLRecord::STATE_RECORDING) {
    show(s_recordStopBtn);
    m_recorded = false;
  } else if (state == VLRecord::STATE_RECORDED) {
    // With automatic upload the animation takes the place of the play button.
    if (VLConfig::recorderAutoUpload) playFromStart(s_analysis_ani);
    else show(s_playBtn);
    m_recorded = true;
  } else if (state == VLRecord::STATE_PAUSED) {
    // After STATE_RECORDED a pause offers play; after ready, an error or a new try m_recorded is
    // false and it offers record.
    show(m_recorded ? s_playBtn : s_recordBtn);
  } else if (state == VLRecord::STATE_PLAYING) {
    show(s_stopBtn);
  } else {
    // The empty loading branch differs from this one: it shows nothing either, but goes on to the
    // triggers and the snapshot.
    return;  // not a state of the element: nothing shows, nothing fires
  }
  if (fireActions) VLRecordSkinRules::fireState(*m_record, state);
  snapshotOnReady(state);
}

void VLRecordSmallUI::startRecordUI(rt::Event* e) { VLRecordSkinRules::startRecordUI(*this, *this, m_record, e); }

void VLRecordSmallUI::addClip() {
  if (!s_clip.mov) buildShared();
  takeClip();
  // Hooks of an earlier addClip go first, so that one click is not handled twice.
  unhook();
  hook(s_playBtn, [this](rt::Event& e) { _playClick(e); });
  hook(s_recordBtn, [this](rt::Event& e) { _recordClick(e); });
  for (auto* b : {&s_recordStopBtn, &s_stopBtn}) hook(*b, [this](rt::Event& e) { _stopClick(e); });
  // A recorded state comes back as paused, so with m_recorded still set the play button shows even
  // under automatic upload, and no trigger fires again.
  m_state = VLRecordSkinRules::shownAgain(m_state);
  setState(m_state, "", false);
}

void VLRecordSmallUI::recordPaused() {
  unhook();
  if (s_analysis_ani) s_analysis_ani->gotoAndStop(1);
}

void VLRecordSmallUI::_recordClick(rt::Event& e) {
  if (enabled() && buttonActive(s_recordBtn)) startRecordUI(&e);
}

void VLRecordSmallUI::_playClick(rt::Event& e) {
  if (enabled() && buttonActive(s_playBtn)) m_record->playClick(&e);
}

void VLRecordSmallUI::_stopClick(rt::Event& e) {
  if (enabled()) m_record->stopClick(&e);
}

}  // namespace vela
