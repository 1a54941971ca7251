/*
 * Builds the player's control bar from the parts of a skin, forwards button presses to the player
 * and lays the bar out for a given width. initUI has to come first: until m_scroller exists,
 * resize and the state handler return at once. State flows both ways, as button actions call the
 * player and the player's events set the buttons' looks. resize decides afresh which parts are
 * attached, from the config, the media type and the space; unload takes listeners and parts away
 * again.
 */
#include "vela/widgets/mplayer/ControlBox.h"

#include <set>

#include "rt/text/TextField.h"
#include "vela/widgets/mplayer/MPRUtil.h"
#include "vela/widgets/mplayer/event/MPREvents.h"

namespace vela {

ControlBox::ControlBox(MPRBase* player) : m_player(player) { listenPlayer(true); }

ControlBox::~ControlBox() { listenPlayer(false); }

// The constructor already listens, so the handlers below must cope with events that arrive before
// initUI has made any button.
void ControlBox::listenPlayer(bool on) {
  if (!m_player || on == m_listeningPlayer) return;
  m_listeningPlayer = on;
  if (on) {
    m_conns += m_player->addEventListener(MPRStageChangeEvent::MPR_STATE_CHANGE, this, &ControlBox::_playerStateChange);
    m_conns += m_player->addEventListener(MPRUIEvent::FULLSCREEN_CHANGED, this, &ControlBox::_fullScreenChanged);
    m_conns += m_player->addEventListener(MPRUIEvent::IS_PLAYEND_FLIP, this, &ControlBox::_playEndFlipChanged);
  } else {
    m_player->removeEventListener(MPRStageChangeEvent::MPR_STATE_CHANGE, this, &ControlBox::_playerStateChange);
    m_player->removeEventListener(MPRUIEvent::FULLSCREEN_CHANGED, this, &ControlBox::_fullScreenChanged);
    m_player->removeEventListener(MPRUIEvent::IS_PLAYEND_FLIP, this, &ControlBox::_playEndFlipChanged);
  }
}

// Acts on the click where there is a hover pointer, on the press elsewhere. One key is enough, as
// each button gets a single action. m_hover must be set before the first call and stay the same,
// since unwireButton uses it to pick the event to remove.
void ControlBox::wireButton(const ButtonObjPtr& b, Action a) {
  if (!b) return;
  m_conns += b->addEventListener(m_hover ? rt::MouseEvent::CLICK : rt::MouseEvent::MOUSE_DOWN, rt::ListenerKey{this, 31},
                      [this, a](rt::Event&) { (this->*a)(); });
}

void ControlBox::unwireButton(const ButtonObjPtr& b) {
  if (b) b->removeEventListener(m_hover ? rt::MouseEvent::CLICK : rt::MouseEvent::MOUSE_DOWN, rt::ListenerKey{this, 31});
}

// m_scroller marks a bar that is already built. A button whose up look the skin lacks stays null,
// and wireButton passes over it.
void ControlBox::initUI(const rt::DisplayObject& skin) {
  if (m_scroller) return;
  m_hover = MPRUtil::hoverPointer();
  auto take = [&](const char* name) { return MPRUtil::takePart(&skin, name); };
  m_volumeBox = rt::make<VolumeBox>(m_player);
  m_scroller = rt::make<ScrollBox>(m_player);
  m_playBtn = ButtonObj::make(take("_btnplay"), take("_btnplay_on"), take("_btnplay_dis"));
  m_pauseBtn = ButtonObj::make(take("_btnpause"), take("_btnpause_on"), take("_btnpause_dis"));
  if (m_pauseBtn) m_pauseBtn->setButtonVisible(false);
  m_fullscreenBtn = ButtonObj::make(take("_btnfullscreen"), take("_btnfullscreen_on"), nullptr,
                                    take("_btnfullscreenoff"), take("_btnfullscreenoff_on"), true);
  // While the button is off it shows "_btnpopup_on", and while it is on, "_btnpopup_off".
  m_popupBtn = ButtonObj::make(take("_btnpopup_on"), take("_btnpopup_on_on"), nullptr, take("_btnpopup_off"),
                               take("_btnpopup_off_on"), true);
  m_closeBtn = ButtonObj::make(take("_btnclose"), take("_btnclose_on"));
  if (MPRUtil::part(&skin, "_btnsubtitle")) m_scriptBtn = ButtonObj::make(take("_btnsubtitle"), take("_btnsubtitle_on"));
  m_scroller->initUI(take("_btn"), take("_popup_point"), take("_used_point"),
                     std::dynamic_pointer_cast<rt::TextField>(take("_timer")), take("_important_point"),
                     take("_important_point_used"));
  m_volumeBox->initUI(take("vol_box"), take("_volbtn"), take("_volbtn_on"), take("_mutebtn"), take("_mutebtn_on"),
                      take("_btn2"));
  PlayerConfig* c = m_player->config();
  if (c && !c->togglePlayBtn && m_pauseBtn) m_pauseBtn->setButtonVisible(true);
  // The box needs its popup and both button looks; if one is absent, m_speedBox stays null and
  // resize leaves it out.
  if (MPRUtil::part(&skin, "speed_box") && MPRUtil::part(&skin, "_speedbtn") && MPRUtil::part(&skin, "_speedbtn_on")) {
    m_speedBox = rt::make<SpeedBox>(m_player);
    m_speedBox->initUI(take("speed_box"), take("_speedbtn"), take("_speedbtn_on"));
  }
  if (MPRUtil::part(&skin, "_btnauto"))
    m_autoBtn = ButtonObj::make(take("_btnauto"), take("_btnauto_on"), nullptr, take("_btnauto_down"),
                                take("_btnauto_down_on"), true);
  if (MPRUtil::part(&skin, "lang_box") && MPRUtil::part(&skin, "_btnlang") && MPRUtil::part(&skin, "_btnlang_on")) {
    m_langBox = rt::make<LangBox>(m_player);
    m_langBox->initUI(take("lang_box"), take("_btnlang"), take("_btnlang_on"));
  }
  wireButton(m_playBtn, &ControlBox::_play);
  wireButton(m_pauseBtn, &ControlBox::_pause);
  wireButton(m_fullscreenBtn, &ControlBox::_fullscreen);
  wireButton(m_popupBtn, &ControlBox::_popup);
  wireButton(m_closeBtn, &ControlBox::_close);
  wireButton(m_scriptBtn, &ControlBox::_toggleScript);
  wireButton(m_autoBtn, &ControlBox::_toggleAuto);
  m_conns += addEventListener(rt::MouseEvent::MOUSE_DOWN, this, &ControlBox::myMouseDown);
  // The handler is called once by hand, so that play and pause match the player's present state
  // without waiting for a change.
  rt::Event dummy(MPRStageChangeEvent::MPR_STATE_CHANGE);
  _playerStateChange(dummy);
}

// Presses on the bar stop here and do not travel on to the objects that contain it.
void ControlBox::myMouseDown(rt::Event& e) {
  e.preventDefault();
  e.stopPropagation();
}

// At or past the current section's end the section is let go, so that playing on does not
// stop again at once at that end.
void ControlBox::_sectionTest() {
  const SectionPointPtr& s = m_scroller ? m_scroller->curSection() : SectionPointPtr();
  if (s && m_player->currentTime_real() >= s->end()) m_scroller->clearCurSection();
}

void ControlBox::_play() {
  // A disabled ButtonObj still passes on its events, so the test has to be made here.
  if (!m_playBtn || !m_playBtn->enable()) return;
  _sectionTest();
  m_player->play(true);
}

void ControlBox::_pause() {
  if (!m_pauseBtn || !m_pauseBtn->enable()) return;
  _sectionTest();
  m_player->pause();
}

void ControlBox::_fullscreen() {
  m_player->setFullscreen(!m_player->fullscreen());
  // Read back from the player after the request, so the look matches even if the player did not
  // follow it.
  if (m_fullscreenBtn) m_fullscreenBtn->setOn(m_player->fullscreen());
}

void ControlBox::_popup() {
  if (!m_popupBtn) return;
  m_popupBtn->setOn(!m_popupBtn->on());
  m_player->setPopup(m_popupBtn->on(), true);
}

void ControlBox::_close() { m_player->close(); }

void ControlBox::_toggleScript() {
  MPRUIEvent e(MPRUIEvent::SCRIPT_TOGGLE);
  dispatchEvent(e);
}

void ControlBox::_toggleAuto() {
  m_player->setBPlayEndFlip(!m_player->bPlayEndFlip());
  if (m_autoBtn) m_autoBtn->setOn(m_player->bPlayEndFlip());
}

// With separate buttons both are visible and exactly one is enabled; as a toggle both are enabled
// and exactly one is visible. A missing config counts as a toggle. Standing by counts as active,
// so pause is offered then too.
void ControlBox::_playerStateChange(rt::Event&) {
  if (!m_scroller || !m_playBtn || !m_pauseBtn) return;
  PlayerConfig* c = m_player->config();
  const bool active = m_player->playing() || m_player->standBy();
  if (c && !c->togglePlayBtn) {
    m_playBtn->setButtonVisible(true);
    m_pauseBtn->setButtonVisible(true);
    m_pauseBtn->setEnable(active);
    m_playBtn->setEnable(!active);
  } else {
    m_playBtn->setEnable(true);
    m_pauseBtn->setEnable(true);
    m_pauseBtn->setButtonVisible(active);
    m_playBtn->setButtonVisible(!active);
  }
}

void ControlBox::_fullScreenChanged(rt::Event&) {
  if (m_fullscreenBtn) m_fullscreenBtn->setOn(m_player->fullscreen());
  // While full screen lasts, the popup button keeps its state; on leaving, it is matched to the
  // player again.
  if (!m_player->fullscreen() && m_popupBtn) m_popupBtn->setOn(m_player->isPopup());
}

void ControlBox::_playEndFlipChanged(rt::Event&) {
  if (m_autoBtn) m_autoBtn->setOn(m_player->bPlayEndFlip());
}

// With a seek bar the layout works from both edges: auto, play and pause from the left, the group
// from the right, and the seek bar takes what lies between. Widths add up even for a part that
// does not fit, so the parts counted after it do not fit either.
void ControlBox::resize(double w) {
  if (!m_scroller || !m_playBtn) return;
  rt::Event dummy(MPRUIEvent::FULLSCREEN_CHANGED);
  _fullScreenChanged(dummy);
  const double h = m_playBtn->height();
  auto& g = graphics();
  g.clear();
  rt::Matrix m;
  m.createGradientBox(w, h, M_PI / 2, 0, 0);
  g.beginGradientFill(rt::GradientType::Linear, {0xF2F2F2, 0xD7D7D7}, {0.8, 0.8}, {0, 255}, m);
  g.drawRect(0, 0, w, h);
  g.endFill();
  g.lineStyle(1, 0xBDBDBD, 1, true);
  // Half-unit offsets put a line of width 1 on whole pixels instead of across two.
  g.moveTo(0.5, 0.5);
  g.lineTo(w - 0.5, 0.5);
  g.lineTo(w - 0.5, h - 0.5);
  g.lineTo(0.5, h - 0.5);
  g.lineTo(0.5, 0.5);
  g.noLine();

  // Stands in when the player has no config; c may refer to it, so it must live until the end of
  // the method.
  PlayerConfig defaults;
  const PlayerConfig& c = m_player->config() ? *m_player->config() : defaults;
  // Records what this pass attached; the last loop detaches the other parts, such as a button that
  // no longer fits.
  std::set<rt::DisplayObject*> placed;
  auto place = [&](const rt::DisplayObjectPtr& o) {
    MPRUtil::attach(this, o);
    placed.insert(o.get());
  };
  double left = 0, right = 0;
  if (m_autoBtn && c.autoBtn) {
    m_autoBtn->setPosition(0, 0);
    left = m_autoBtn->width();
    if (left <= w) {
      place(m_autoBtn);
      m_autoBtn->setOn(m_player->bPlayEndFlip());
    }
  }
  if (c.playBtn) {
    m_playBtn->setPosition(left, 0);
    left = m_playBtn->x() + m_playBtn->width();
    if (left <= w) place(m_playBtn);
    if (c.togglePlayBtn) {
      // Both buttons share one place, so only the play button's width counts in left.
      m_pauseBtn->setPosition(m_playBtn->x(), 0);
      m_pauseBtn->setButtonVisible(m_player->playing());
      m_playBtn->setButtonVisible(!m_player->playing());
      place(m_pauseBtn);
    } else {
      m_pauseBtn->setPosition(left, 0);
      left += m_pauseBtn->width();
      if (left <= w) {
        place(m_pauseBtn);
        m_pauseBtn->setButtonVisible(true);
        m_playBtn->setButtonVisible(true);
      }
    }
  }
  // The right group, in order from the right edge inward (or left to right without a seek bar).
  const bool video = m_player->isVideo();
  struct Item {
    rt::DisplayObjectPtr o;
    double width;
    bool on;
  };
  auto btnW = [](const auto& b) { return b ? b->btnWidth() : 0.0; };
  // The order matters: the first item that is used ends up rightmost. Script, full-screen and
  // popup buttons are offered only for video.
  std::vector<Item> group = {
      {m_closeBtn, m_closeBtn ? m_closeBtn->width() : 0, c.closeBtn},
      {m_scriptBtn, m_scriptBtn ? m_scriptBtn->width() : 0, video && c.haveScript && c.viewScriptBox && c.bScriptBtn},
      {m_fullscreenBtn, m_fullscreenBtn ? m_fullscreenBtn->width() : 0, video && c.fullscreenBtn},
      {m_popupBtn, m_popupBtn ? m_popupBtn->width() : 0, video && c.popupBtn},
      {m_volumeBox, btnW(m_volumeBox), c.volumeBtn},
      {m_langBox, btnW(m_langBox), c.langBtn},
      {m_speedBox, btnW(m_speedBox), c.speedBtn},
  };
  const double gap = 5 + PlayerConfig::progressBarGap;
  if (c.scroller) {
    left += gap;
    // With w 400, a close button 30 wide and a volume button 40 wide, close goes to x 370 and
    // volume to x 330, leaving right at 70 before the gap is added.
    for (auto& it : group) {
      if (!it.o || !it.on) continue;
      right += it.width;
      it.o->setPosition(w - right, 0);
      if (left + right <= w) place(it.o);
    }
    right += gap;
    const double seekW = w - left - right;
    // Without room left the seek bar is not placed, and so is detached below.
    if (seekW > 0) {
      m_scroller->setPosition(left, 0);
      place(m_scroller);
      m_scroller->resize(seekW, h);
    }
  } else {
    left -= 1;
    // Walked backwards, so that the order from left to right is the same as with a seek bar, the
    // close button last.
    for (auto it = group.rbegin(); it != group.rend(); ++it) {
      if (!it->o || !it->on) continue;
      it->o->setPosition(left, 0);
      left += it->width;
      if (left <= w) place(it->o);
    }
  }
  const std::vector<rt::DisplayObjectPtr> all = {m_autoBtn,   m_playBtn,  m_pauseBtn,   m_scroller,
                                                 m_speedBox,  m_langBox,  m_volumeBox,  m_popupBtn,
                                                 m_fullscreenBtn, m_scriptBtn, m_closeBtn};
  for (const auto& o : all)
    if (o && !placed.count(o.get())) MPRUtil::detach(o);
}

// Points given before initUI are dropped.
void ControlBox::addPopupPoint(const PopupPointList& points) {
  if (m_scroller) m_scroller->addPopupPoint(points);
}

void ControlBox::clear() {
  if (m_autoBtn) m_autoBtn->setOn(false);
  if (m_scroller) m_scroller->clear();
  if (m_volumeBox) m_volumeBox->clear();
  if (m_speedBox) m_speedBox->clear();
  if (m_langBox) m_langBox->clear();
}

void ControlBox::reset() {
  if (m_scroller) m_scroller->reset();
}

// Taking the pointer by reference lets the member itself be cleared. Its action is unwired first,
// while the button still exists.
void ControlBox::unloadButton(ButtonObjPtr& b) {
  if (!b) return;
  unwireButton(b);
  b->unload();
  MPRUtil::detach(b);
  b.reset();
}

// The player's listeners go first, so that its events cannot reach a bar that is half taken down.
// Parts that were never made are null and are skipped.
void ControlBox::unload() {
  listenPlayer(false);
  for (PopupBox* box : {static_cast<PopupBox*>(m_volumeBox.get()), static_cast<PopupBox*>(m_speedBox.get())}) {
    if (!box) continue;
    box->unload();
    box->removeFromParent();
  }
  m_volumeBox.reset();
  m_speedBox.reset();
  for (ButtonObjPtr* b : {&m_playBtn, &m_pauseBtn, &m_fullscreenBtn, &m_popupBtn, &m_closeBtn, &m_scriptBtn})
    unloadButton(*b);
  if (m_scroller) {
    m_scroller->unload();
    MPRUtil::detach(m_scroller);
    m_scroller.reset();
  }
  unloadButton(m_autoBtn);
  if (m_langBox) {
    m_langBox->unload();
    MPRUtil::detach(m_langBox);
    m_langBox.reset();
  }
  removeEventListener(rt::MouseEvent::MOUSE_DOWN, this, &ControlBox::myMouseDown);
  MPRUtil::unloadDisplayObj(this);
}

}  // namespace vela
