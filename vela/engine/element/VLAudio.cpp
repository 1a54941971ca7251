/*
 * Plays a sound through the element's own player or, in common mode, one script line's stretch of
 * a borrowed player, and keeps a play icon or a linked toggle button in step with it. Icon clicks
 * and toggle events start or pause the player in use; its state notices come back through
 * mediaStateChange, which sets the control. setCommonSyncObj switches between the two sources.
 * Playback methods test m_commonPlayer or inCommonMode() to choose the source, so the borrowed
 * player and its line must be set and cleared together with the listeners on that player.
 */
#include "vela/engine/element/VLAudio.h"

#include <algorithm>

#include "rt/core/Event.h"
#include "vela/common/loader/ClipAsset.h"
#include "vela/engine/LoadState.h"
#include "vela/engine/activity/VLActivityData.h"
#include "vela/engine/component/VLSyncObj.h"
#include "vela/engine/component/VLVectorButtons.h"
#include "vela/engine/element/VLButton.h"
#include "vela/engine/element/VLMediaActionPlayer.h"
#include "vela/engine/element/base/VLContainer.h"
#include "vela/engine/events/VelaEvent.h"
#include "vela/widgets/mplayer/ButtonObj.h"
#include "vela/widgets/mplayer/event/MPREvents.h"

namespace vela {

namespace {

constexpr const char* kOff = "icon_off";
constexpr const char* kOn = "icon_on";
constexpr const char* kTogglePrefix = "toggle:";

std::shared_ptr<IToggleButton> onOffIcon(const std::string& asset) {
  return rt::make<VLVectorIconOnOff>(ClipAsset::look(asset, kOff), ClipAsset::look(asset, kOn));
}

// The control an icon type asks for; none for a toggle link.
std::shared_ptr<IToggleButton> makeIcon(const std::string& type) {
  if (type.rfind(kTogglePrefix, 0) == 0) return nullptr;
  if (type == VLAudio::ICON_BUTTON) return onOffIcon(VLAudio::MC_SPEAK_BTN);
  if (type == VLAudio::ICON_PLAYORSTOP) {
    const char* a = VLAudio::BTN_PLAYSTOP;
    return rt::make<VLVectorToggleButton>(ButtonObj::make(ClipAsset::look(a, "btn_play_off"), ClipAsset::look(a, "btn_play_on")),
                                          ButtonObj::make(ClipAsset::look(a, "btn_stop_off"), ClipAsset::look(a, "btn_stop_on")));
  }
  if (type == VLAudio::ICON_PLAYANDSTOP) {
    const char* a = VLAudio::BTN_PLAYSTOP_SPLIT;
    return rt::make<VLDualButton>(ButtonObj::make(ClipAsset::look(a, "btn_play_off"), ClipAsset::look(a, "btn_play_on"),
                                                  ClipAsset::look(a, "btn_play_disable")),
                                  ButtonObj::make(ClipAsset::look(a, "btn_stop_off"), ClipAsset::look(a, "btn_stop_on"),
                                                  ClipAsset::look(a, "btn_stop_disable")));
  }
  // "icon1" ... "icon9": a numbered icon of the library when it is there with both looks.
  if (type.size() == 5 && type.rfind("icon", 0) == 0 && type[4] >= '1' && type[4] <= '9') {
    // "icon3" looks for the asset "MC_SPEAK_3". Plain "icon", "icon0", an unknown type or a
    // numbered asset lacking one of the two looks falls through to the default speaker icon below.
    const std::string asset = std::string(VLAudio::MC_SPEAK) + "_" + type[4];
    if (ClipAsset::hasParts(asset, {kOff, kOn})) return onOffIcon(asset);
  }
  return onOffIcon(VLAudio::MC_SPEAK);
}

}  // namespace

VLAudio::~VLAudio() = default;

bool VLAudio::iconShown() const { return !m_config->controlBox && m_config->centerPlayBtn; }

SetupResult VLAudio::init(const pugi::xml_node& node, VLContainer* owner) {
  SetupResult r = VLPlayElement::init(node, owner);
  if (!r.ok()) return r;
  if (iconShown()) loadIcon();
  return r;
}

void VLAudio::returnMe() {
  // With the line gone, inCommonMode() is false for the rest of the teardown. The listeners on the
  // borrowed player hold a raw pointer to it, so they are dropped before the reference that keeps
  // it alive.
  m_commonSyncObj = nullptr;
  leaveBorrowed();
  m_commonPlayer.reset();
  removeIcon();
  unlinkToggle();
  VLPooled::returnMe();
}

bool VLAudio::load() {
  if (!VLPlayElement::load()) return false;
  // A borrowed player supplies the sound, so no file of its own may remain set after a load.
  if (m_commonPlayer) {
    m_url.clear();
    m_isOneTimePlayed = false;
  }
  // During init the owner may not have the toggle button among its children yet, so a link that
  // found nothing is tried again here.
  if (!m_toggle && iconShown() && m_config->etcData.rfind(kTogglePrefix, 0) == 0) linkToggle();
  return true;
}

void VLAudio::initElement() {
  VLPlayElement::initElement();
  if (m_commonPlayer) m_isOneTimePlayed = false;
}

// --- the icon -------------------------------------------------------------------------------

void VLAudio::removeIcon() {
  m_iconConns.clear();
  if (!m_btn) return;
  if (auto d = m_btn->disp()) d->removeFromParent();
  m_btn->destory();
  m_btn.reset();
}

void VLAudio::loadIcon() {
  // Both controls are dropped first, so calling this again after a change of type leaves no second
  // icon and no listener on an old toggle.
  removeIcon();
  unlinkToggle();
  const std::string& type = m_config->etcData;
  if (type.rfind(kTogglePrefix, 0) == 0) {
    linkToggle();
    return;
  }
  m_btn = makeIcon(type);
  rt::DisplayObjectPtr d = m_btn ? m_btn->disp() : nullptr;
  if (!d) return;
  if (auto* s = dynamic_cast<rt::Sprite*>(d.get())) {
    s->setUseHandCursor(true);
    s->setButtonMode(true);
    s->setTabChildren(false);
  }
  m_iconConns += d->addEventListener(rt::MouseEvent::CLICK, [this](rt::Event& e) { onIconClick(e); });
  m_iconConns += d->addEventListener(rt::MouseEvent::MOUSE_DOWN, [this](rt::Event& e) { onIconDown(e); });
  // The sound may already be playing when the icon is built, so its look is taken from the player
  // and not assumed to be off.
  m_btn->setOn(m_player->playing());
  addPrevIcon(d);
  myResizeHandler(false);
}

void VLAudio::linkToggle() {
  unlinkToggle();
  const std::string& type = m_config->etcData;
  if (type.rfind(kTogglePrefix, 0) != 0 || !owner()) return;
  auto* t = dynamic_cast<VLToggleButton*>(owner()->getChildByID(type.substr(std::string(kTogglePrefix).size()), false));
  if (!t) return;
  m_toggle = t;
  m_toggleConns += t->addEventListener(VelaEvent::TOGGLE_ON, [this](rt::Event&) { toggleOn(); });
  m_toggleConns += t->addEventListener(VelaEvent::TOGGLE_OFF, [this](rt::Event&) { toggleOff(); });
  // Brings the button to the player's state without restarting anything: the TOGGLE_ON this may
  // send reaches toggleOn(), which finds its own player already playing and does nothing.
  if (t->toggleOn() != m_player->playing()) t->setToggleOn(m_player->playing());
}

void VLAudio::unlinkToggle() {
  m_toggleConns.clear();
  m_toggle = nullptr;
}

// Tells whether the owner would react to a tap on the icon itself. A page choice counts for clicks
// and presses, a puzzle piece for clicks alone.
bool VLAudio::ownerTakesTaps(bool clicks) const {
  VLContainer* o = owner();
  if (!o) return false;
  if (dynamic_cast<IPageChoice*>(o)) return true;
  return clicks && dynamic_cast<IPagePuzzlePiece*>(o);
}

void VLAudio::onIconClick(rt::Event& e) {
  if (!m_player) return;
  // The dual button draws play and stop side by side. The click target may be a shape deep inside
  // one half, so the search climbs the parents to the nearest ButtonObj; a click that hits neither
  // half, or a disabled one, is ignored.
  if (dynamic_cast<VLDualButton*>(m_btn.get())) {
    ButtonObj* hit = nullptr;
    for (auto* d = dynamic_cast<rt::DisplayObject*>(e.target()); d && !hit; d = d->parent())
      hit = dynamic_cast<ButtonObj*>(d);
    if (!hit || !hit->enable()) return;
  }
  if (m_commonPlayer) {
    if (m_commonPlayer->playing()) m_commonPlayer->pause();
    else playFrom(-1, -1, -1);
  } else if (m_player->playing()) {
    m_player->pause();
  } else {
    setPlayState(MPRState::PLAYING);
    m_player->play(true);
  }
  // Without this, tapping the icon to listen would also reach the page choice or puzzle piece that
  // holds it.
  if (ownerTakesTaps(true)) {
    e.preventDefault();
    e.stopPropagation();
  }
}

void VLAudio::onIconDown(rt::Event& e) {
  // A press on the icon is kept from a page choice, while a puzzle piece still receives it.
  if (dynamic_cast<IPageChoice*>(owner())) {
    e.preventDefault();
    e.stopPropagation();
  }
}

void VLAudio::toggleOn() {
  if (m_commonPlayer) {
    if (!m_commonPlayer->playing()) playFrom(-1, -1, -1);
  } else if (!m_player->playing()) {
    setPlayState(MPRState::PLAYING);
    m_player->play(true);
  }
}

void VLAudio::toggleOff() {
  MediaPlayer* p = m_commonPlayer ? m_commonPlayer.get() : m_player.get();
  if (p->playing()) p->pause();
}

// Takes notices from both players, told apart by the event's target. The control shows the
// borrowed player's state whenever there is one, even if the notice came from the own player.
void VLAudio::mediaStateChange(rt::Event& e) {
  // The base's handling runs for the own player's notices.
  const bool fromBorrowed = e.target() && m_commonPlayer && e.target() == m_commonPlayer.get();
  if (!fromBorrowed) VLPlayElement::mediaStateChange(e);
  const bool playing = m_commonPlayer ? m_commonPlayer->playing() : m_player->playing();
  if (m_btn) {
    m_btn->setOn(playing);
    if (m_commonPlayer) return;
  }
  if (m_toggle) {
    if (m_toggle->toggleOn() != playing) m_toggle->setToggleOn(playing);
    if (m_commonPlayer) return;
  }
  // Reached in common mode when there is neither icon nor toggle: the borrowed player's state is
  // then passed on through the own player.
  if (fromBorrowed) m_player->stateChanged(m_commonPlayer->state());
}

rt::Point VLAudio::myResizeHandler(bool withChildren, double naturalW, double naturalH) {
  const bool shown = m_btn && iconShown();
  // The icon's unscaled size replaces the natural size passed in, so an element without an
  // authored size can take its size from the icon.
  if (shown) {
    naturalW = m_btn->width_org();
    naturalH = m_btn->height_org();
  }
  rt::Point size = VLPlayElement::myResizeHandler(withChildren, naturalW, naturalH);
  rt::DisplayObjectPtr d = m_btn ? m_btn->disp() : nullptr;
  if (d && size.x > 0 && size.y > 0 && m_btn->width_org() > 0 && m_btn->height_org() > 0) {
    rt::Rectangle c = geom()->contentRect();
    d->setX(c.x);
    d->setY(c.y);
    // Width and height scale separately to fill the content rectangle: a 40 by 40 icon in a 60 by
    // 20 rectangle gets scales 1.5 and 0.5.
    d->setScaleX(c.width / m_btn->width_org());
    d->setScaleY(c.height / m_btn->height_org());
  }
  return size;
}

// --- common mode ----------------------------------------------------------------------------

void VLAudio::leaveBorrowed() {
  m_commonConns.clear();
}

// Line times count from the start of the media, the borrowed player's from its own start time. A
// line at 12000 ms in a player starting at 10000 gives 2000; a line that begins before the
// player's range gives 0.
double VLAudio::lineStart() const {
  if (!m_commonSyncObj || !m_commonPlayer) return 0;
  return std::max(0.0, double(m_commonSyncObj->stime()) - m_commonPlayer->starttime());
}

double VLAudio::lineEnd() const {
  if (!m_commonSyncObj || !m_commonPlayer) return 0;
  // With a start time of 10000, a line ending at 15000 gives 5000. A known length of 4000 cuts
  // that to 4000; a length of 0 leaves 5000.
  const double end = double(m_commonSyncObj->etime()) - m_commonPlayer->starttime();
  // Before its length is known the borrowed player takes the range as it is.
  const double length = m_commonPlayer->duration();
  return length > 0 ? std::min(length, end) : end;
}

// A line with a sound plays that file on the own player, even if a player is given too. A line
// with a borrowed player and no sound enters common mode. Anything else, including a player that
// is not a VLMediaActionPlayer, ends it.
void VLAudio::setCommonSyncObj(IPageSyncLine* line, std::shared_ptr<IActionPlayer> player, const std::string& sound) {
  if (m_commonPlayer) {
    // The listeners go first, so stopping the old player sends no notices here. The stop must come
    // before the line and player are replaced, because stopAt() reads both to reach the old
    // segment.
    leaveBorrowed();
    stopAt(-1);
  }
  auto* syncLine = dynamic_cast<VLSyncObj*>(line);
  auto* adapter = dynamic_cast<VLMediaActionPlayer*>(player.get());
  MediaPlayerPtr borrowed = adapter ? adapter->mediaPlayer() : nullptr;
  auto data = etcInfo() ? etcInfo()->activity_data() : nullptr;
  // The activity data's source is rewritten only when that data belongs to this element.
  const bool ownItem = data && data->id() == id();
  if (syncLine && !sound.empty()) {
    if (ownItem) data->setSrc(sound);
    const bool changed = m_url != sound;
    m_url = sound;
    m_isOneTimePlayed = false;
    m_commonPlayer.reset();
    m_commonSyncObj = syncLine;
    // An element that has begun loading must swap its media now. One that has not just keeps the
    // new address, and an unchanged address needs no reload.
    if (changed && loadState() >= LoadState::LOADING) {
      m_player->clearPlayObj();
      loadByURL(m_url);
    }
    return;
  }
  if (borrowed && syncLine) {
    if (ownItem) data->setSrc("");
    m_url.clear();
    m_isOneTimePlayed = false;
    MediaPlayer* b = borrowed.get();
    // Whoever listens to the own player need not know about the borrowed one: the end of the
    // segment is sent again there as MPR_COMPLETED_ONE, with the borrowed player's time.
    m_commonConns += b->addEventListener(MPRTimeEvent::MPR_COMPLETED_TEMP, [this, b](rt::Event&) {
      MPRTimeEvent again(MPRTimeEvent::MPR_COMPLETED_ONE, b->currentTime());
      m_player->dispatchEvent(again);
    });
    m_commonConns += b->addEventListener(MPRTimeEvent::MPR_CURRENT_TIME_CHANGE, [this, b](rt::Event&) {
      MPRTimeEvent again(MPRTimeEvent::MPR_CURRENT_TIME_CHANGE, b->currentTime());
      m_player->dispatchEvent(again);
    });
    m_commonConns += b->addEventListener(MPRStageChangeEvent::MPR_STATE_CHANGE, [this](rt::Event& e) { mediaStateChange(e); });
    m_commonPlayer = std::move(borrowed);
    m_commonSyncObj = syncLine;
    return;
  }
  m_commonPlayer.reset();
  m_commonSyncObj = nullptr;
}

void VLAudio::playFrom(double start, double end, int loops) {
  // In common mode on stage the start and end passed in are ignored in favour of the line's range;
  // the loop count is kept.
  if (inCommonMode() && onStage()) {
    markWantsToPlay(true);
    m_commonPlayer->playFrom(lineStart(), lineEnd(), loops);
    return;
  }
  VLPlayElement::playFrom(start, end, loops);
}

void VLAudio::stopAt(double ms) {
  // Both players are stopped: the borrowed one at the end of the line, whatever time was asked
  // for, then the own one through the base.
  if (inCommonMode()) m_commonPlayer->stopAt(lineEnd());
  VLPlayElement::stopAt(ms);
}

double VLAudio::currentTime() const {
  if (m_commonPlayer) return m_commonPlayer->currentTime();
  return VLPlayElement::currentTime();
}

std::string VLAudio::state() const {
  if (m_commonPlayer) return m_commonPlayer->state();
  return VLPlayElement::state();
}

std::string VLAudio::elementPlayState() const {
  if (inCommonMode()) return MPRState::PLAYING;
  return VLPlayElement::elementPlayState();
}

}  // namespace vela
