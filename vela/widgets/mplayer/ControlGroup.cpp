/*
 * Builds the overlay from the player's config and the skin sprite m_mov, then keeps it in step
 * with the player. playerChangedConfig() is the entry point: it unhooks everything with clear(),
 * makes or reuses the controls, applies the present state and only then listens again. State
 * events run through _mediaStateChange(), which attaches or detaches the centre controls. Pointer
 * events, the hide timer and the frame handler share m_aniCnt and m_aniDir to fade the bar. Layout
 * goes through scale() and resize(), which remember the last scale and size so that later changes
 * can lay out again.
 */
#include "vela/widgets/mplayer/ControlGroup.h"

#include "vela/common/player/MediaPlayer.h"
#include "vela/widgets/mplayer/MPRUtil.h"
#include "vela/widgets/mplayer/PlayerSkin.h"
#include "vela/widgets/mplayer/event/MPREvents.h"

namespace vela {

namespace {
// listenPlayer() adds and removes by this one list, so both sides stay matched.
const char* const POINTER_SHOW[] = {rt::MouseEvent::ROLL_OVER, rt::MouseEvent::MOUSE_MOVE, rt::MouseEvent::MOUSE_DOWN,
                                    rt::MouseEvent::MOUSE_UP};
}

void ControlGroup::install() {
  MediaPlayer::setControlsMaker([](MediaPlayer& p) -> MediaControlsPtr { return rt::make<ControlGroup>(&p); });
}

// The player must not be null, because playerChangedConfig() calls it without a check.
ControlGroup::ControlGroup(MPRBase* player) : m_player(player) { playerChangedConfig(); }

ControlGroup::~ControlGroup() {
  listenPlayer(false);
  animate(false);
  dropTimer();
}

bool ControlGroup::overlapBar() const {
  return m_player && m_player->config() && m_player->config()->menuOverlap && video();
}

// Manages two groups of listeners, each with its own flag, so repeated calls add nothing twice.
// The pointer group also depends on m_box and m_timer, so call this with true only after both have
// been set up.
void ControlGroup::listenPlayer(bool on) {
  if (!m_player) return;
  if (on != m_listeningPlayer) {
    m_listeningPlayer = on;
    if (on) {
      // The handlers are lambdas, so removal finds them by owner and key number; the numbers here
      // must match those in the removal branch.
      m_conns += m_player->addEventListener(MPRStageChangeEvent::MPR_STATE_CHANGE, rt::ListenerKey{this, 41}, [this](rt::Event& e) {
        if (auto* s = dynamic_cast<MPRStageChangeEvent*>(&e)) _mediaStateChange(s->state());
      });
      // Completion is handled as a state change with the player's current state, which lets the
      // play button give way to replay at the end.
      for (const char* t : {MPRTimeEvent::MPR_COMPLETED, MPRTimeEvent::MPR_COMPLETED_ONE})
        m_conns += m_player->addEventListener(t, rt::ListenerKey{this, 42},
                                   [this](rt::Event&) { _mediaStateChange(m_player->state()); });
    } else {
      m_player->removeEventListener(MPRStageChangeEvent::MPR_STATE_CHANGE, rt::ListenerKey{this, 41});
      for (const char* t : {MPRTimeEvent::MPR_COMPLETED, MPRTimeEvent::MPR_COMPLETED_ONE})
        m_player->removeEventListener(t, rt::ListenerKey{this, 42});
    }
  }
  // Pointer activity shows the bar only over a video whose bar lies over the picture.
  const bool pointer = on && overlapBar() && m_box && m_timer;
  if (pointer == m_pointerListeners) return;
  m_pointerListeners = pointer;
  for (const char* t : POINTER_SHOW) {
    if (pointer) m_conns += m_player->addEventListener(t, this, &ControlGroup::_rollOver);
    else m_player->removeEventListener(t, this, &ControlGroup::_rollOver);
  }
  if (pointer) m_conns += m_player->addEventListener(rt::MouseEvent::ROLL_OUT, this, &ControlGroup::_rollOut);
  else m_player->removeEventListener(rt::MouseEvent::ROLL_OUT, this, &ControlGroup::_rollOut);
}

// Pressing or clicking a centre button stops at the button, so listeners further along do not also
// act on it. Removal goes by the keys alone and ignores click. A null button is skipped, which
// lets callers pass parts that the skin lacks.
void ControlGroup::wireCentre(const ButtonObjPtr& b, void (ControlGroup::*click)(), bool on) {
  if (!b) return;
  if (on) {
    b->addEventListener(rt::MouseEvent::MOUSE_DOWN, rt::ListenerKey{this, 43}, [](rt::Event& e) { MPRUtil::stopEvent(e); });
    m_conns += b->addEventListener(rt::MouseEvent::CLICK, rt::ListenerKey{this, 44}, [this, click](rt::Event& e) {
      MPRUtil::stopEvent(e);
      (this->*click)();
    });
  } else {
    b->removeEventListener(rt::MouseEvent::MOUSE_DOWN, rt::ListenerKey{this, 43});
    b->removeEventListener(rt::MouseEvent::CLICK, rt::ListenerKey{this, 44});
  }
}

// A null m_timer also means that the bar does not hide itself: armTimer() and listenPlayer() both
// test for it.
void ControlGroup::dropTimer() {
  if (!m_timer) return;
  m_timer->removeEventListener(rt::TimerEvent::TIMER_COMPLETE, this, &ControlGroup::_timerComplete);
  m_timer->stop();
  m_timer.reset();
}

// May run many times. Controls made by an earlier run are kept and rewired, and those the new
// config turns off are detached but not destroyed.
void ControlGroup::playerChangedConfig() {
  // Both texts are read before the rebuild and set again below, so a config change keeps them; on
  // the first run they are null.
  MPRScriptTextPtr stripView = m_scriptBox ? m_scriptBox->text() : nullptr;
  MPRScriptTextPtr popupView = m_scriptPopup ? m_scriptPopup->text() : nullptr;
  clear();
  if (!m_mov) m_mov = PlayerSkin::make();
  PlayerConfig* c = m_player->config();
  // A player without a config gets the controls that a default PlayerConfig asks for.
  PlayerConfig defaults;
  const PlayerConfig& cfg = c ? *c : defaults;

  if (video() && cfg.haveScript && cfg.viewScriptBox) {
    if (!m_scriptBox) m_scriptBox = rt::make<ScriptBox>(m_player);
    m_scriptBox->setText(stripView);
    if (m_scriptBox->parent() == this) setChildIndex(m_scriptBox.get(), numChildren() - 1);
    else addChild(m_scriptBox);
    m_conns += m_scriptBox->addEventListener(MPRUIEvent::SCRIPT_POPUP_ON, this, &ControlGroup::_scriptPopupOn);
    if (!m_scriptPopup) m_scriptPopup = rt::make<ScriptPopup>(m_player);
    m_scriptPopup->setText(popupView);
    m_conns += m_scriptPopup->addEventListener(MPRUIEvent::SCRIPT_POPUP_OFF, this, &ControlGroup::_scriptPopupOff);
    m_player->setScriptBox(m_scriptBox);
    m_player->setScriptPopup(m_scriptPopup);
    m_scriptBox->initUI(*m_mov);
    m_scriptPopup->initUI(*m_mov);
  } else {
    MPRUtil::detach(m_scriptBox);
    MPRUtil::detach(m_scriptPopup);
    m_player->setScriptBox(nullptr);
    m_player->setScriptPopup(nullptr);
  }

  if (cfg.controlBox) {
    if (!m_box) m_box = rt::make<ControlBox>(m_player);
    if (overlapBar()) {
      // Hidden until pointer activity fades it in (an attached bar at alpha 0 would never show).
      m_aniDir = -1;
      // A count of -1 means that no fade is under way; _rollOver() starts it from 0.
      m_aniCnt = -1;
      m_box->setAlpha(0);
      MPRUtil::detach(m_box);
      dropTimer();
      // A new single-run timer replaces the old one, whose listener clear() has already removed.
      m_timer = std::make_shared<rt::Timer>(HIDE_DELAY, 1);
      m_conns += m_timer->addEventListener(rt::TimerEvent::TIMER_COMPLETE, this, &ControlGroup::_timerComplete);
    } else {
      dropTimer();
      m_box->setAlpha(1);
      MPRUtil::attach(this, m_box);
      // The last index is the front, so the bar is raised above the script strip added earlier.
      setChildIndex(m_box.get(), numChildren() - 1);
    }
    m_conns += m_box->addEventListener(MPRUIEvent::SCRIPT_TOGGLE, this, &ControlGroup::_toggleScript);
    m_box->initUI(*m_mov);
  } else {
    MPRUtil::detach(m_box);
  }

  if (video()) {
    if (cfg.centerPlayBtn) {
      // Built once and kept: takePart() moves the art out of m_mov, so a second lookup would find
      // nothing.
      if (!m_playBtn)
        m_playBtn = ButtonObj::make(MPRUtil::takePart(m_mov.get(), "_playbtn"), MPRUtil::takePart(m_mov.get(), "_playbtn_on"));
      wireCentre(m_playBtn, &ControlGroup::_playBtnClick, true);
    } else {
      MPRUtil::detach(m_playBtn);
    }
    if (cfg.centerLoading) {
      if (!m_loading) m_loading = MPRUtil::takePart(m_mov.get(), "_loading");
    } else {
      MPRUtil::detach(m_loading);
    }
    // Replay and resume are made as a pair, only if the skin has both. On later runs the parts
    // have already been taken, so this block is skipped and the existing buttons stay.
    if (MPRUtil::part(m_mov.get(), "_replay") && MPRUtil::part(m_mov.get(), "_next")) {
      if (!m_rePlayBtn)
        m_rePlayBtn = ButtonObj::make(MPRUtil::takePart(m_mov.get(), "_replay"), MPRUtil::takePart(m_mov.get(), "_replay_on"));
      if (!m_resumeBtn)
        m_resumeBtn = ButtonObj::make(MPRUtil::takePart(m_mov.get(), "_next"), MPRUtil::takePart(m_mov.get(), "_next_on"));
    }
    wireCentre(m_rePlayBtn, &ControlGroup::_rePlayBtnClick, true);
    wireCentre(m_resumeBtn, &ControlGroup::_resumeBtnClick, true);
  }
  // Listeners hear only later changes, so the present state is applied by hand. listenPlayer()
  // follows once the bar and timer are settled, since it decides by them whether to take pointer
  // events.
  _mediaStateChange(m_player->state());
  listenPlayer(true);
  resize(m_width, m_height);
  scale(m_scale);
}

void ControlGroup::showCentre(const rt::DisplayObjectPtr& o, bool on) {
  if (!o) return;
  if (on) MPRUtil::attach(this, o);
  else MPRUtil::detach(o);
}

// While stopped, with centerPlayBtn set, exactly one of the two is chosen: replay at the end of
// play, otherwise play. While playing, or without that setting, both are hidden.
void ControlGroup::_viewPlayReplayBtn() {
  const bool center = m_player->config() && m_player->config()->centerPlayBtn;
  if (m_player->playing()) {
    showCentre(m_playBtn, false);
    showCentre(m_rePlayBtn, false);
  } else if (center) {
    const bool end = m_player->isPlayEnd();
    showCentre(m_rePlayBtn, end);
    showCentre(m_playBtn, !end);
  } else {
    showCentre(m_playBtn, false);
    showCentre(m_rePlayBtn, false);
  }
}

// Takes an overlapping bar away at once, without a fade. The count goes back to -1 so that the
// next pointer activity starts a full fade in. A bar that does not overlap stays where it is.
void ControlGroup::_removeBox() {
  if (!overlapBar()) return;
  m_aniCnt = -1;
  animate(false);
  MPRUtil::detach(m_box);
}

// Applies to video only. The order of the branches matters: a pause within a section must be
// caught before the general branch, which would show the ordinary play or replay button.
void ControlGroup::_mediaStateChange(const std::string& state) {
  if (!video()) return;
  const bool center = m_player->config() && m_player->config()->centerPlayBtn;
  const bool loadingSign = m_player->config() && m_player->config()->centerLoading;
  bool layout = true;
  auto hideAll = [&] {
    showCentre(m_playBtn, false);
    showCentre(m_rePlayBtn, false);
    showCentre(m_resumeBtn, false);
    showCentre(m_loading, false);
  };
  if (state == MPRState::PLAYBACK_ERROR) {
    hideAll();
    showCentre(m_playBtn, center);
    _removeBox();
    layout = false;
  } else if (state == MPRState::UNINITIALIZED) {
    hideAll();
    _removeBox();
    layout = false;
  } else if (state == MPRState::LOADING || state == MPRState::BUFFERING) {
    hideAll();
    showCentre(m_loading, loadingSign);
    // Buffering keeps the bar on screen, while loading removes it.
    if (state == MPRState::LOADING) _removeBox();
  } else if (state == MPRState::PAUSED && m_box && m_box->scroller() && m_box->scroller()->curSection()) {
    hideAll();
    const bool stopped = !m_player->playing();
    showCentre(m_rePlayBtn, stopped);
    showCentre(m_resumeBtn, stopped);
  } else {
    showCentre(m_resumeBtn, false);
    showCentre(m_loading, false);
    _viewPlayReplayBtn();
    layout = state == MPRState::PAUSED || state == MPRState::READY;
  }
  // Laid out after the buttons change, because resize() places replay differently when resume is
  // attached.
  if (layout) scale(m_scale);
}

// A running timer keeps its deadline: with moves at 0 and 2,000 ms it still completes at 2,500 ms,
// and the next move arms it again.
void ControlGroup::armTimer() {
  if (!m_timer || m_timer->running()) return;
  m_timer->reset();
  m_timer->start();
}

// The flag keeps the frame listener from being added twice, and makes stopping an idle fade
// harmless.
void ControlGroup::animate(bool on) {
  if (on == m_animating) return;
  m_animating = on;
  if (on) m_conns += addEventListener(rt::Event::ENTER_FRAME, this, &ControlGroup::_aniHandler);
  else removeEventListener(rt::Event::ENTER_FRAME, this, &ControlGroup::_aniHandler);
}

// The timer and cursor respond even when the player is not ready and no bar can be shown.
void ControlGroup::_rollOver(rt::Event&) {
  armTimer();
  if (m_player->config()) m_player->config()->showCursor();
  if (!m_player->isReady() || !m_box) return;
  if (m_box->parent() != this) {
    // Laid out and made transparent before it is attached, so the bar does not flash at an old
    // place or at full strength.
    scale(m_scale);
    m_aniCnt = 0;
    m_box->setAlpha(0);
    addChild(m_box);
  } else if (m_aniCnt < 0 || m_aniCnt > FADE_STEPS) {
    m_aniCnt = 0;
  }
  m_aniDir = 1;
  animate(true);
}

// Leaving the picture does not hide the bar at once; it only makes sure that the timer is running.
void ControlGroup::_rollOut(rt::Event&) {
  armTimer();
  if (m_player->config()) m_player->config()->showCursor();
}

// Hides the cursor only in fullscreen, then starts the fade out from the present count, taking a
// count out of range as fully shown.
void ControlGroup::_timerComplete(rt::Event&) {
  if (m_player->fullscreen() && m_player->config()) m_player->config()->hideCursor();
  if (!m_box || m_box->parent() != this) return;
  if (m_aniCnt < 0 || m_aniCnt > FADE_STEPS) m_aniCnt = FADE_STEPS;
  m_box->setAlpha(m_aniCnt / double(FADE_STEPS));
  m_aniDir = -1;
  animate(true);
}

void ControlGroup::_aniHandler(rt::Event&) {
  if (!m_box) {
    animate(false);
    return;
  }
  // One step a frame. Fading in from 0 gives alpha 0.1 to 1.0 over ten frames, and the eleventh
  // stops at 10. Fading out from 10 reaches 0 after ten frames, and the eleventh detaches the bar.
  m_aniCnt += m_aniDir;
  if (m_aniCnt < 0) {
    animate(false);
    m_aniCnt = 0;
    MPRUtil::detach(m_box);
  } else if (m_aniCnt > FADE_STEPS) {
    animate(false);
    m_aniCnt = FADE_STEPS;
  } else {
    m_box->setAlpha(m_aniCnt / double(FADE_STEPS));
  }
}

void ControlGroup::_playBtnClick() { m_player->play(false); }

void ControlGroup::_rePlayBtnClick() {
  SectionPointPtr s = m_box && m_box->scroller() ? m_box->scroller()->curSection() : nullptr;
  // The section's start is turned into an offset from the player's start time: a start of 30 with
  // a start time of 10 plays from 20.
  if (s) m_player->playFrom(s->start() - m_player->starttime(), -1, -1);
  else m_player->playFrom(0, -1, -1);
}

// At or past the section's end the section is let go, so that play goes on past it.
void ControlGroup::_resumeBtnClick() {
  ScrollBox* sb = m_box ? m_box->scroller() : nullptr;
  if (sb && sb->curSection() && m_player->currentTime_real() >= sb->curSection()->end()) sb->clearCurSection();
  m_player->play(false);
}

void ControlGroup::_toggleScript(rt::Event&) {
  if (!m_scriptBox) return;
  if (m_scriptBox->parent() == this) {
    removeChild(m_scriptBox.get());
  } else if (m_scriptPopup && m_scriptPopup->parent() == this) {
    // Inserting at the popup's index puts the strip just beneath the open popup.
    addChildAt(m_scriptBox, getChildIndex(m_scriptPopup.get()));
  } else {
    addChild(m_scriptBox);
  }
  resize(m_width, m_height);
}

// An open popup is left alone, so its language choice is not overwritten. A newly opened one takes
// over the languages the strip shows.
void ControlGroup::_scriptPopupOn(rt::Event&) {
  if (!m_scriptPopup || m_scriptPopup->parent() == this) return;
  addChild(m_scriptPopup);
  if (m_scriptPopup->text() && m_scriptBox && m_scriptBox->text()) {
    m_scriptPopup->text()->setViewEng(m_scriptBox->text()->viewEng());
    m_scriptPopup->text()->setViewKor(m_scriptBox->text()->viewKor());
  }
}

void ControlGroup::_scriptPopupOff(rt::Event&) { MPRUtil::detach(m_scriptPopup); }

void ControlGroup::resize(double w, double h) {
  // Written as a negated comparison so that NaN is refused along with zero and negative sizes; the
  // last good size stays.
  if (!(w > 0) || !(h > 0)) return;
  m_width = w;
  m_height = h;
  // scale() shrinks this layer by 1/s, so layout works in enlarged units: a width of 640 at scale
  // 2 is laid out as 1280.
  const double s = m_scale, W = w * s, H = h * s;
  for (const auto& o : {m_loading, std::static_pointer_cast<rt::DisplayObject>(m_playBtn)})
    if (o) o->setPosition((W - o->width()) / 2, (H - o->height()) / 2);
  if (m_rePlayBtn) {
    const double r = m_rePlayBtn->width();
    const bool resume = m_resumeBtn && m_resumeBtn->parent() == this;
    // With W = 1280 and r = 80, the pair stands at 540 and 660, leaving a gap of 40 about the
    // middle; replay alone stands at 600.
    m_rePlayBtn->setPosition(resume ? W / 2 - r - r / 4 : (W - r) / 2, (H - m_rePlayBtn->height()) / 2);
    if (m_resumeBtn) m_resumeBtn->setPosition(W / 2 + r / 4, (H - m_resumeBtn->height()) / 2);
  }
  // T is the edge the script strip stands on: the bottom of the layer, or the top of the bar if
  // there is one. For a video with H = 720 and a bar of 40, T is 680, and a strip of 60 goes at
  // 620.
  double T = H;
  const bool bar = m_box && m_player->config() && m_player->config()->controlBox;
  if (bar) {
    m_box->setPosition(0, video() ? H - m_box->bgHeight() : 0);
    m_box->resize(W);
    T = m_box->y();
  }
  if (m_scriptBox) {
    // Laid out first: its height follows the languages it shows.
    m_scriptBox->resize(W);
    m_scriptBox->setPosition(0, T - m_scriptBox->bgHeight());
  }
  if (m_scriptPopup) {
    m_scriptPopup->setPosition(0, 0);
    m_scriptPopup->scale(s);
    m_scriptPopup->resize(W, T);
  }
}

// The inverse scale cancels the player's own, which keeps the controls at their natural size. The
// guard avoids dividing by zero.
void ControlGroup::scale(double s) {
  m_scale = s;
  if (s > 0) {
    setScaleX(1 / s);
    setScaleY(1 / s);
  }
  resize(m_width, m_height);
}

// The height the bar takes from the picture, in the player's units: a bar of 40 at scale 2 takes
// 20. An overlapping bar takes none.
double ControlGroup::minusHeight() const {
  PlayerConfig* c = m_player ? m_player->config() : nullptr;
  if (!m_box || !c || !c->controlBox || c->menuOverlap || !(m_scale > 0)) return 0;
  return m_box->bgHeight() / m_scale;
}

// Without a bar the points are dropped, not held for one made later.
void ControlGroup::addPopupPoint(const PopupPointList& points) {
  if (m_box) m_box->addPopupPoint(points);
}

void ControlGroup::reset() {
  if (m_box) m_box->reset();
  if (m_scriptBox) m_scriptBox->reset();
  MPRUtil::detach(m_scriptPopup);
}

// Unhooks listeners and stops the fade but keeps the controls, so that playerChangedConfig() can
// reuse them; unload() is the one that lets them go. Player listeners go first, so that no pointer
// event can start the fade again.
void ControlGroup::clear() {
  listenPlayer(false);
  m_aniDir = -1;
  if (m_timer) {
    m_timer->removeEventListener(rt::TimerEvent::TIMER_COMPLETE, this, &ControlGroup::_timerComplete);
    m_timer->stop();
  }
  animate(false);
  wireCentre(m_playBtn, &ControlGroup::_playBtnClick, false);
  wireCentre(m_rePlayBtn, &ControlGroup::_rePlayBtnClick, false);
  wireCentre(m_resumeBtn, &ControlGroup::_resumeBtnClick, false);
  if (m_box) {
    m_box->setAlpha(1);
    m_box->clear();
    m_box->removeEventListener(MPRUIEvent::SCRIPT_TOGGLE, this, &ControlGroup::_toggleScript);
  }
  if (m_scriptBox) m_scriptBox->removeEventListener(MPRUIEvent::SCRIPT_POPUP_ON, this, &ControlGroup::_scriptPopupOn);
  if (m_scriptPopup) {
    m_scriptPopup->removeEventListener(MPRUIEvent::SCRIPT_POPUP_OFF, this, &ControlGroup::_scriptPopupOff);
    MPRUtil::detach(m_scriptPopup);
  }
}

// Lets go of every control and the skin. The player's script pointers are cleared before the boxes
// they refer to are unloaded. Since each member ends up null, a second call finds no controls to
// unload, and a later playerChangedConfig() would build from a new skin.
void ControlGroup::unload() {
  listenPlayer(false);
  if (m_player) {
    m_player->setScriptBox(nullptr);
    m_player->setScriptPopup(nullptr);
  }
  dropTimer();
  animate(false);
  auto dropButton = [&](ButtonObjPtr& b, void (ControlGroup::*click)()) {
    if (!b) return;
    wireCentre(b, click, false);
    b->unload();
    MPRUtil::detach(b);
    b.reset();
  };
  dropButton(m_playBtn, &ControlGroup::_playBtnClick);
  dropButton(m_rePlayBtn, &ControlGroup::_rePlayBtnClick);
  dropButton(m_resumeBtn, &ControlGroup::_resumeBtnClick);
  if (m_loading) {
    MPRUtil::unloadDisplayObj(m_loading.get());
    MPRUtil::detach(m_loading);
    m_loading.reset();
  }
  if (m_box) {
    m_box->removeEventListener(MPRUIEvent::SCRIPT_TOGGLE, this, &ControlGroup::_toggleScript);
    m_box->unload();
    MPRUtil::detach(m_box);
    m_box.reset();
  }
  if (m_scriptBox) {
    m_scriptBox->unload();
    m_scriptBox->removeEventListener(MPRUIEvent::SCRIPT_POPUP_ON, this, &ControlGroup::_scriptPopupOn);
    MPRUtil::detach(m_scriptBox);
    m_scriptBox.reset();
  }
  if (m_scriptPopup) {
    m_scriptPopup->unload();
    m_scriptPopup->removeEventListener(MPRUIEvent::SCRIPT_POPUP_OFF, this, &ControlGroup::_scriptPopupOff);
    MPRUtil::detach(m_scriptPopup);
    m_scriptPopup.reset();
  }
  // Parts moved out by takePart() are no longer children here, so this unloads only what is left
  // in the skin.
  if (m_mov) {
    MPRUtil::unloadDisplayObj(m_mov.get());
    m_mov.reset();
  }
}

}  // namespace vela
