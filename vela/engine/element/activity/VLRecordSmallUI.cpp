#include "vela/engine/element/activity/VLRecordSmallUI.h"

#include "rt/clip/AnimationClip.h"
#include "rt/core/Event.h"
#include "rt/display/Bitmap.h"
#include "rt/display/BitmapData.h"
#include "vela/engine/VLConfig.h"
#include "vela/engine/element/activity/VLRecord.h"
#include "vela/engine/element/activity/VLRecordSkinRules.h"
#include "vela/engine/loader/VLRecorderLoader.h"
#include "vela/engine/recorder/ZETORECORD.h"
#include "vela/widgets/mplayer/ButtonObj.h"

namespace vela {

VLRecordSmallUI::VLRecordSmallUI(VLRecord& element) : m_record(&element) {
  setName("VLRecordSmallUI");
  if (!s_mov) buildShared();
}

VLRecordSmallUI::~VLRecordSmallUI() = default;

void VLRecordSmallUI::resetShared() {
  for (auto* b : {&s_recordBtn, &s_recordStopBtn, &s_playBtn, &s_stopBtn})
    if (*b) (*b)->unload();
  if (s_mov) s_mov->removeFromParent();
  if (s_bmp) s_bmp->removeFromParent();
  s_mov = nullptr;
  s_recordBtn = s_recordStopBtn = s_playBtn = s_stopBtn = nullptr;
  s_analysis_ani = nullptr;
  s_bmp = nullptr;
  s_width_org = s_height_org = 0;
}

void VLRecordSmallUI::buildShared() {
  s_mov = ZETORECORD::make();
  s_mov->setMatrix(rt::Matrix());
  // The clip's rest size: its own drawing, without the pieces it keeps beside it.
  rt::Rectangle r = s_mov->contentBounds(false);
  s_width_org = r.width;
  s_height_org = r.height;
  auto button = [](const std::string& name, const std::string& placeFrom) {
    auto b = ButtonObj::make(s_mov->look(name, ZETORECORD::LOOK_OFF), nullptr,
                             s_mov->look(name, ZETORECORD::LOOK_DISABLE), s_mov->look(name, ZETORECORD::LOOK_ON));
    if (!b) return b;
    b->setName(name);
    if (auto from = s_mov->child(placeFrom)) b->setMatrix(from->matrix());
    s_mov->addChild(b);
    b->setButtonVisible(false);
    return b;
  };
  s_recordBtn = button("btn_rec", "btn_rec");
  s_recordStopBtn = button("btn_rec_stop", "btn_rec");
  s_playBtn = button("btn_play", "btn_play");
  s_stopBtn = button("btn_stop", "btn_stop");
  s_analysis_ani = s_mov->animation("analysis_ani");
  if (s_analysis_ani) {
    s_analysis_ani->gotoAndStop(1);
    s_analysis_ani->setVisible(false);
  }
  s_bmp = rt::make<rt::Bitmap>(nullptr, true);
}

bool VLRecordSmallUI::enabled() const { return VLRecordSkinRules::enabled(*this, m_record); }

bool VLRecordSmallUI::showsClip() const { return s_mov && s_mov->parent() == this; }

bool VLRecordSmallUI::showsSnapshot() const { return s_bmp && s_bmp->parent() == this; }

void VLRecordSmallUI::hideAll() {
  for (auto* b : {&s_recordBtn, &s_recordStopBtn, &s_playBtn, &s_stopBtn})
    if (*b) (*b)->setButtonVisible(false);
  if (s_analysis_ani) {
    s_analysis_ani->gotoAndStop(1);
    s_analysis_ani->setVisible(false);
  }
}

void VLRecordSmallUI::setState(const std::string& state, const std::string&, bool fireActions) {
  m_state = state;
  if (!enabled()) return;
  hideAll();
  auto show = [](const std::shared_ptr<ButtonObj>& b) {
    if (b) b->setButtonVisible(true);
  };
  auto analyse = [] {
    if (!s_analysis_ani) return;
    s_analysis_ani->setVisible(true);
    s_analysis_ani->gotoAndPlay(1);
  };
  if (state == VLRecord::STATE_UPLOADING) {
    analyse();
  } else if (state == VLRecord::STATE_LOADING) {
  } else if (state == VLRecord::STATE_ERROR || state == VLRecord::STATE_READY || state == VLRecord::STATE_RECORD_ERROR ||
             state == VLRecord::STATE_TRY_AGAIN) {
    show(s_recordBtn);
    m_recorded = false;
  } else if (state == VLRecord::STATE_RECORD_INIT || state == VLRecord::STATE_RECORDING) {
    show(s_recordStopBtn);
    m_recorded = false;
  } else if (state == VLRecord::STATE_RECORDED) {
    if (VLConfig::recorderAutoUpload) analyse();
    else show(s_playBtn);
    m_recorded = true;
  } else if (state == VLRecord::STATE_PAUSED) {
    show(m_recorded ? s_playBtn : s_recordBtn);
  } else if (state == VLRecord::STATE_PLAYING) {
    show(s_stopBtn);
  } else {
    return;  // not a state of the element: nothing shows, nothing fires
  }
  if (fireActions) VLRecordSkinRules::fireState(*m_record, state);
  if (state == VLRecord::STATE_READY && s_bmp && !s_bmp->bitmapData()) drawSnapshot();
}

void VLRecordSmallUI::drawSnapshot() {
  if (!s_mov || s_width_org <= 0 || s_height_org <= 0) return;
  auto pic = std::make_shared<rt::BitmapData>(int(s_width_org + 0.5), int(s_height_org + 0.5), true, 0x00000000);
  pic->draw(*s_mov, rt::Matrix(), nullptr, nullptr, true);
  s_bmp->setBitmapData(pic);
}

void VLRecordSmallUI::startRecordUI(rt::Event* e) { VLRecordSkinRules::startRecordUI(*this, *this, m_record, e); }

void VLRecordSmallUI::addClip() {
  if (!s_mov) buildShared();
  if (showsSnapshot()) removeChild(s_bmp.get());
  if (s_mov && s_mov->parent() != this) addChild(s_mov);
  m_buttonHooks.clear();
  if (s_playBtn) m_buttonHooks += s_playBtn->addEventListener(rt::MouseEvent::CLICK, [this](rt::Event& e) { _playClick(e); });
  if (s_recordBtn)
    m_buttonHooks += s_recordBtn->addEventListener(rt::MouseEvent::CLICK, [this](rt::Event& e) { _recordClick(e); });
  for (auto* b : {&s_recordStopBtn, &s_stopBtn})
    if (*b) m_buttonHooks += (*b)->addEventListener(rt::MouseEvent::CLICK, [this](rt::Event& e) { _stopClick(e); });
  m_state = VLRecordSkinRules::shownAgain(m_state);
  setState(m_state, "", false);
}

void VLRecordSmallUI::addedToStage(rt::DisplayObject*) {
  if (!s_mov) buildShared();
  const bool clipOnStage = s_mov && s_mov->stage() && s_mov->parent() != this;
  if (clipOnStage) {
    if (!showsClip() && !showsSnapshot() && s_bmp) addChild(s_bmp);
    return;
  }
  if (showsClip()) return;
  if (showsSnapshot()) removeChild(s_bmp.get());
  VLRecorderLoader::setUi(std::static_pointer_cast<IRecorderOwner>(std::static_pointer_cast<VLRecord>(m_record->shared())));
  addClip();
}

void VLRecordSmallUI::recordPaused() {
  m_buttonHooks.clear();
  if (s_analysis_ani) s_analysis_ani->gotoAndStop(1);
}

void VLRecordSmallUI::_recordClick(rt::Event& e) {
  if (!enabled() || !s_recordBtn || !s_recordBtn->visible() || !s_recordBtn->enable()) return;
  startRecordUI(&e);
}

void VLRecordSmallUI::_playClick(rt::Event& e) {
  if (!enabled() || !s_playBtn || !s_playBtn->visible() || !s_playBtn->enable()) return;
  m_record->playClick(&e);
}

void VLRecordSmallUI::_stopClick(rt::Event& e) {
  if (!enabled()) return;
  m_record->stopClick(&e);
}

}  // namespace vela
