/*
 * Holds the state a player shares with its controls and reports changes as MPRUIEvent notices.
 * Real full screen takes two steps: setFullscreen records the request in m_isGotoFullscreen and
 * changes the stage's display state, then the stage's own notice reaches onStageFullScreen, which
 * settles m_fullscreen through fullScreenChanged. The stage listeners follow the player on and off
 * the stage and are registered if the settings allow real full screen at that moment.
 */
#include "vela/widgets/mplayer/base/MPRBase.h"

#include "rt/display/Stage.h"
#include "vela/widgets/mplayer/base/MPRStageDisplay.h"
#include "vela/widgets/mplayer/event/MPREvents.h"

namespace vela {

MPRBase::MPRBase(PlayerConfigPtr config)
    : m_config(std::move(config)), m_stageDisplayState(MPRStageDisplay::NORMAL) {
  m_conns += addEventListener(rt::Event::ADDED_TO_STAGE, this, &MPRBase::addedToStage);
  m_conns += addEventListener(rt::Event::REMOVED_FROM_STAGE, this, &MPRBase::removedFromStage);
}

MPRBase::~MPRBase() { listenStage(false); }

void MPRBase::dispatchUI(const char* type) {
  MPRUIEvent e(type);
  dispatchEvent(e);
}

void MPRBase::setUserLang(const std::string& lang, const std::string& sub) {
  m_userLang = lang;
  m_userLang_sub = sub;
  if (m_scriptBox) m_scriptBox->setUserLang(lang, sub);
}

void MPRBase::setScriptBox(std::shared_ptr<MPRScriptSlot> box) {
  m_scriptBox = std::move(box);
  // A new box receives the text and languages set before it came, so the setters may run in either
  // order.
  if (m_scriptBox) {
    m_scriptBox->setText(m_scriptText);
    m_scriptBox->setUserLang(m_userLang, m_userLang_sub);
  }
}

void MPRBase::setScriptPopup(std::shared_ptr<MPRScriptSlot> popup) {
  m_scriptPopup = std::move(popup);
  if (m_scriptPopup) m_scriptPopup->setText(m_popupText);
}

void MPRBase::setScriptText(MPRScriptTextPtr text) {
  m_scriptText = std::move(text);
  if (m_scriptBox) m_scriptBox->setText(m_scriptText);
}

void MPRBase::setPopupText(MPRScriptTextPtr text) {
  m_popupText = std::move(text);
  if (m_scriptPopup) m_scriptPopup->setText(m_popupText);
}

void MPRBase::setViewLang(const std::string& lang) {
  if (lang == m_viewLang) return;
  m_viewLang = lang;
  dispatchUI(MPRUIEvent::SCRIPT_LANGUAGE);
}

void MPRBase::setBPlayEndFlip(bool on) {
  if (on == m_bPlayEndFlip) return;
  m_bPlayEndFlip = on;
  dispatchUI(MPRUIEvent::IS_PLAYEND_FLIP);
}

void MPRBase::setConfig(const PlayerConfig& config) {
  // Copying into the existing object keeps pointers handed out by config() valid. Without one a
  // clone is stored, not the caller's object.
  if (m_config) m_config->copy(config);
  else m_config = config.clone();
}

void MPRBase::setPopup(bool on, bool notify) {
  if (on == m_isPopup) return;
  m_isPopup = on;
  if (notify) dispatchUI(on ? MPRUIEvent::POPUP_ON : MPRUIEvent::POPUP_OFF);
}

void MPRBase::setFullscreen(bool on) {
  const bool real = realFullscreen();
  // A repeated request is dropped here for real full screen only; the other branches decide by
  // m_fullscreen.
  if (on == m_isGotoFullscreen && real) return;
  // Without a stage there is no display state to change and no notice will come: a request
  // stored now would leave the player waiting for ever, so it is not taken.
  rt::Stage* st = stage();
  if (real && !st) return;
  m_isGotoFullscreen = on;
  MPRStageDisplay& display = MPRStageDisplay::get();
  if (on && real) {
    dispatchUI(MPRUIEvent::FULLSCREEN_ON);
    fitToStage(false);
    auto* root = parent();
    m_rootScale = 1;
    // Worked out before addChild changes the parent. A root directly on the stage with scaleX 0.5
    // gives 2; a zero scale is left out to avoid dividing by it.
    if (root && root != st && root->parent() == st && root->scaleX() != 0) m_rootScale = 1 / root->scaleX();
    scale(m_rootScale);
    st->addChild(std::static_pointer_cast<rt::DisplayObject>(shared_from_this()));
    m_stageDisplayState = display.displayState(*st);
    // A stage that is already in a full screen state is not changed, so no notice would come; the
    // player then reports the change at once.
    if (m_stageDisplayState == MPRStageDisplay::NORMAL)
      display.setDisplayState(*st, display.isDesktop() ? MPRStageDisplay::FULL_SCREEN_INTERACTIVE
                                                       : MPRStageDisplay::FULL_SCREEN);
    else
      fullScreenChanged(true);
  } else if (on) {
    // Only the request is announced here; m_fullscreen stays false until fullScreenChanged(true)
    // is called.
    if (!m_fullscreen) dispatchUI(MPRUIEvent::FULLSCREEN_ON);
  } else if (real) {
    dispatchUI(MPRUIEvent::FULLSCREEN_OFF);
    // Returns to the state found on entry. If the stage is already in it, as when the display went
    // back to normal by itself, no notice would follow, so the change is reported directly.
    if (m_stageDisplayState == display.displayState(*st)) fullScreenChanged(false);
    else display.setDisplayState(*st, m_stageDisplayState);
  } else if (m_fullscreen) {
    m_fullscreen = false;
    dispatchUI(MPRUIEvent::FULLSCREEN_OFF);
  }
}

void MPRBase::fullScreenChanged(bool on) {
  m_fullscreen = on;
  dispatchUI(MPRUIEvent::FULLSCREEN_CHANGED);
}

void MPRBase::fitToStage(bool applyScale) {
  rt::Stage* st = stage();
  if (!st) return;
  setX(0);
  setY(0);
  resize(st->stageWidth(), st->stageHeight());
  // The root's scale is made up for only while the player sits directly on the stage; under
  // another parent the factor is 1.
  if (applyScale) scale(parent() == st ? m_rootScale : 1);
}

void MPRBase::onStageFullScreen(rt::Event&) {
  rt::Stage* st = stage();
  if (!st || !realFullscreen()) return;
  const std::string now = MPRStageDisplay::get().displayState(*st);
  // The stage became normal while full screen was still requested, so setFullscreen(false) clears
  // the request and announces the exit.
  if (m_isGotoFullscreen && now == MPRStageDisplay::NORMAL) {
    setFullscreen(false);
  } else if (m_isGotoFullscreen) {
    fitToStage(true);
    fullScreenChanged(true);
  } else {
    fullScreenChanged(false);
  }
}

void MPRBase::onStageResize(rt::Event&) {
  if (m_isGotoFullscreen) fitToStage(true);
}

void MPRBase::listenStage(bool on) {
  // Dropping the old registration first keeps a repeated call from registering twice. It uses the
  // remembered stage, since stage() may differ by now.
  if (auto old = m_listenedStage.lock()) {
    old->removeEventListener(MPRStageDisplay::FULL_SCREEN_EVENT, this, &MPRBase::onStageFullScreen);
    old->removeEventListener(rt::Event::RESIZE, this, &MPRBase::onStageResize);
  }
  m_listenedStage.reset();
  if (!on) return;
  if (rt::Stage* st = stage()) {
    m_conns += st->addEventListener(MPRStageDisplay::FULL_SCREEN_EVENT, this, &MPRBase::onStageFullScreen);
    m_conns += st->addEventListener(rt::Event::RESIZE, this, &MPRBase::onStageResize);
    m_listenedStage = st->shared_from_this();
  }
}

void MPRBase::addedToStage(rt::Event&) { listenStage(realFullscreen()); }
void MPRBase::removedFromStage(rt::Event&) { listenStage(false); }

void MPRBase::close() { dispatchUI(MPRUIEvent::CLOSEME); }

void MPRBase::setChkTime(double ms) {
  if (m_config) m_config->chkTime = ms;
}

void MPRBase::clear() {
  // The fields are reset directly, so no notices go out. The settings, script texts and slots are
  // kept.
  m_viewLang = "eng";
  m_fullscreen = false;
  m_isGotoFullscreen = false;
  m_bPlayEndFlip = false;
  m_userLang = "en";
  m_userLang_sub.clear();
}

void MPRBase::unload() {
  clear();
  removeEventListener(rt::Event::ADDED_TO_STAGE, this, &MPRBase::addedToStage);
  removeEventListener(rt::Event::REMOVED_FROM_STAGE, this, &MPRBase::removedFromStage);
  listenStage(false);
}

}  // namespace vela
