/*
 * Turns page elements into recorder controls and keeps them in step with the recorder's state.
 * load() resolves the ids held by the activity into weak references and hooks their clicks; until
 * it has run, the accessors give null and a state change touches no control. A tap is passed on to
 * the VLRecord, and setState() brings the resulting state back, maps it to a mode and lets
 * applyMode() set the controls. Toggle buttons flip by themselves, so their handlers put them back
 * when the request had no effect.
 */
#include "vela/engine/element/activity/VLRecordCustomUI.h"

#include "rt/core/Event.h"
#include "vela/common/util/StrUtil.h"
#include "vela/engine/VLAttr.h"
#include "vela/engine/VLConfig.h"
#include "vela/engine/activity/VLActivity.h"
#include "vela/engine/element/VLButton.h"
#include "vela/engine/element/VLEmbedMovie.h"
#include "vela/engine/element/activity/VLRecord.h"
#include "vela/engine/element/activity/VLRecordSkinRules.h"
#include "vela/engine/element/base/VLPage.h"
#include "vela/engine/loader/VLRecorderLoader.h"

namespace vela {

namespace {
// Weak, so that the skin never keeps a page's element alive; a null element gives an empty
// reference, which later locks to null.
std::weak_ptr<VLElement> refOf(VLElement* e) {
  if (!e) return {};
  return std::static_pointer_cast<VLElement>(e->shared());
}
}  // namespace

// States not named here, such as paused or ready, end as Idle.
VLRecordCustomUI::Mode VLRecordCustomUI::modeOf(const std::string& s) {
  if (s == VLRecord::STATE_RECORD_INIT || s == VLRecord::STATE_RECORDING) return Mode::Recording;
  if (s == VLRecord::STATE_PLAYING) return Mode::Playing;
  if (s == VLRecord::STATE_UPLOADING) return Mode::Busy;
  // With automatic upload the recording goes to the server at once: nothing to tap meanwhile.
  if (s == VLRecord::STATE_RECORDED) return VLConfig::recorderAutoUpload ? Mode::Busy : Mode::Idle;
  return Mode::Idle;
}

VLRecordCustomUI::VLRecordCustomUI(VLRecord& element) : m_record(&element) { setName("VLRecordCustomUI"); }

VLRecordCustomUI::~VLRecordCustomUI() = default;

bool VLRecordCustomUI::enabled() const { return VLRecordSkinRules::enabled(*this, m_record); }

// Locking alone is not enough, because an element in the pool or on another page can still be
// alive. The local owner ends with the call, so use the returned pointer at once and do not store
// it.
VLElement* VLRecordCustomUI::control(const std::weak_ptr<VLElement>& ref) const {
  auto e = ref.lock();
  if (!e || e->inPool() || e->ownerPage() != m_record->ownerPage()) return nullptr;
  return e.get();
}

VLButton* VLRecordCustomUI::recordButton() const { return dynamic_cast<VLButton*>(control(m_btnRecord)); }
VLToggleButton* VLRecordCustomUI::recordToggle() const { return dynamic_cast<VLToggleButton*>(control(m_toggleRecord)); }
VLElement* VLRecordCustomUI::recordStopElement() const { return control(m_elRecordStop); }
VLButton* VLRecordCustomUI::playButton() const { return dynamic_cast<VLButton*>(control(m_btnPlay)); }
VLToggleButton* VLRecordCustomUI::playToggle() const { return dynamic_cast<VLToggleButton*>(control(m_togglePlay)); }
VLElement* VLRecordCustomUI::pauseElement() const { return control(m_elPause); }

void VLRecordCustomUI::loopEndlessly(VLElement& e) {
  if (auto* movie = dynamic_cast<VLEmbedMovie*>(&e)) {
    movie->config().autoPlay = true;
    movie->config().loop = 0;
  }
}

void VLRecordCustomUI::load() {
  // Clearing first lets load() run again without a tap being handled twice.
  destory();
  auto* page = dynamic_cast<VLPage*>(m_record->ownerPage());
  VLActivity* activity = page ? page->activity() : nullptr;
  if (!activity) return;
  // Only the page's direct children are looked up; no id names no control.
  auto find = [&](const char* key) -> VLElement* {
    const std::string id = StrUtil::nteString(activity->getValue(key), "");
    return id.empty() ? nullptr : page->getChildByID(id, false);
  };

  if (auto* b = dynamic_cast<VLButton*>(find(VLAttr::BTN_RECORD))) {
    m_btnRecord = refOf(b);
    b->setDisplay(true, true);
    if (auto* t = dynamic_cast<VLToggleButton*>(b)) {
      // Both references name the same element, so recordButton() also answers for a toggle. Code
      // that treats the two kinds differently must ask recordToggle() first, as applyMode() does.
      m_toggleRecord = m_btnRecord;
      m_hooks += t->addEventListener(VLToggleButton::CLICK_TOGGLE, this, &VLRecordCustomUI::_recordToggle);
    } else {
      m_hooks += b->addEventListener(rt::MouseEvent::CLICK, this, &VLRecordCustomUI::_recordClick);
    }
  }
  // A record toggle stops the try itself.
  if (m_toggleRecord.expired())
    if (auto* e = find(VLAttr::BTN_RECORD_STOP)) {
      m_elRecordStop = refOf(e);
      m_hooks += e->addEventListener(rt::MouseEvent::CLICK, this, &VLRecordCustomUI::_stopClick);
      e->setDisplay(false, true);
      loopEndlessly(*e);
    }

  if (auto* b = dynamic_cast<VLButton*>(find(VLAttr::BTN_PLAY))) {
    m_btnPlay = refOf(b);
    b->setDisplay(true, true);
    // Stays disabled until applyMode() finds recorded data to play.
    b->setDisable(true);
    if (auto* t = dynamic_cast<VLToggleButton*>(b)) {
      m_togglePlay = m_btnPlay;
      m_hooks += t->addEventListener(VLToggleButton::CLICK_TOGGLE, this, &VLRecordCustomUI::_playToggle);
    } else {
      m_hooks += b->addEventListener(rt::MouseEvent::CLICK, this, &VLRecordCustomUI::_playClick);
    }
  }
  // A play toggle stops the playback itself.
  if (m_togglePlay.expired())
    if (auto* e = find(VLAttr::BTN_PAUSE)) {
      m_elPause = refOf(e);
      m_hooks += e->addEventListener(rt::MouseEvent::CLICK, this, &VLRecordCustomUI::_stopClick);
      e->setDisplay(false, true);
      loopEndlessly(*e);
    }
}

void VLRecordCustomUI::destory() {
  m_hooks.clear();
  for (auto* ref : {&m_btnRecord, &m_toggleRecord, &m_elRecordStop, &m_btnPlay, &m_togglePlay, &m_elPause})
    ref->reset();
}

void VLRecordCustomUI::setState(const std::string& state, const std::string&, bool fireActions) {
  // Kept even when the skin is not enabled, so that addClip() can show the right state later.
  m_state = state;
  if (!enabled()) return;
  // The controls are set before the actions fire, so an action meets them already in the new
  // state.
  applyMode(modeOf(state));
  if (fireActions) VLRecordSkinRules::fireState(*m_record, state);
}

void VLRecordCustomUI::showWhile(VLElement& e, bool show) {
  auto* movie = dynamic_cast<VLEmbedMovie*>(&e);
  if (show) {
    e.setDisplay(true, false);
    // Each call with show set starts the movie again from frame 1, even if it was already playing.
    if (movie) movie->playFrom(1, -1, 0);
  } else {
    if (movie) movie->stopAt(1);
    e.setDisplay(false, false);
  }
}

void VLRecordCustomUI::applyMode(Mode mode) {
  // Only what changes is set, so that a button keeps its pointer look and a toggle announces
  // only a real flip.
  auto toggle = [](VLToggleButton& t, bool on, bool disabled) {
    if (t.toggleOn() != on) t.setToggleOn(on);
    if (t.disable() != disabled) t.setDisable(disabled);
  };
  auto button = [](VLButton& b, bool shown, bool disabled) {
    b.setDisplay(shown, false);
    if (b.disable() != disabled) b.setDisable(disabled);
  };

  // A toggle stays visible in every mode and only flips, whereas a push button hides while
  // recording to make way for the stop element.
  if (auto* t = recordToggle()) toggle(*t, mode == Mode::Recording, mode == Mode::Busy);
  else if (auto* b = recordButton()) button(*b, mode != Mode::Recording, mode == Mode::Busy);

  if (auto* e = recordStopElement()) showWhile(*e, mode == Mode::Recording);

  auto pcm = m_record->pcmData();
  const bool held = pcm && !pcm->empty();
  // While playing, the control stays enabled so that a toggle can stop the playback. Idle needs
  // data as well: after a try that left no bytes, recording is possible but playing is not.
  const bool playDisabled = mode == Mode::Recording || mode == Mode::Busy || (mode == Mode::Idle && !held);
  if (auto* t = playToggle()) toggle(*t, mode == Mode::Playing, playDisabled);
  else if (auto* b = playButton()) button(*b, mode != Mode::Playing, playDisabled);

  if (auto* e = pauseElement()) showWhile(*e, mode == Mode::Playing);
}

void VLRecordCustomUI::startRecordUI(rt::Event* e) { VLRecordSkinRules::startRecordUI(*this, *this, m_record, e); }

void VLRecordCustomUI::addClip() {
  m_state = VLRecordSkinRules::shownAgain(m_state);
  // Being shown again is no new event, so no actions are fired.
  setState(m_state, "", false);
}

void VLRecordCustomUI::addedToStage(rt::DisplayObject*) {
  addClip();
  VLRecorderLoader::setUi(std::static_pointer_cast<IRecorderOwner>(std::static_pointer_cast<VLRecord>(m_record->shared())));
}

// --- the controls' handlers: each acts only for the claimant's skin on the stage

void VLRecordCustomUI::_recordClick(rt::Event& e) {
  if (!enabled()) return;
  startRecordUI(&e);
}

void VLRecordCustomUI::_recordToggle(rt::Event&) {
  if (!enabled()) return;
  VLToggleButton* t = recordToggle();
  if (!t) return;
  // The toggle's position is read as the learner's wish: off asks to stop the try, on asks to
  // start one.
  if (!t->toggleOn()) {
    m_record->stopClick(nullptr);
    return;
  }
  // A try that could not start (the page takes no input now) leaves the toggle as the state says.
  if (!VLRecordSkinRules::startRecordUI(*this, *this, m_record, nullptr) && enabled()) applyMode(modeOf(m_state));
}

void VLRecordCustomUI::_playClick(rt::Event& e) {
  if (!enabled()) return;
  m_record->playClick(&e);
}

void VLRecordCustomUI::_playToggle(rt::Event&) {
  if (!enabled()) return;
  VLToggleButton* t = playToggle();
  if (!t) return;
  if (!t->toggleOn()) {
    m_record->stopClick(nullptr);
    return;
  }
  // playClick() can return without playing, for instance when no data is held or no sound channel
  // is available, so the mode is checked again afterwards.
  m_record->playClick(nullptr);
  // A playback that did not start leaves the toggle as the state says.
  if (enabled() && modeOf(m_state) != Mode::Playing) applyMode(modeOf(m_state));
}

void VLRecordCustomUI::_stopClick(rt::Event& e) {
  if (!enabled()) return;
  m_record->stopClick(&e);
}

}  // namespace vela
