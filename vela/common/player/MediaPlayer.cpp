/*
 * Puts one play object, for sound or video, behind a single interface in milliseconds and turns
 * its callbacks into events for listeners. loadByURL chooses the kind from the address, creates
 * the object, initialises it, adds the controls and starts it if the settings say so. Commands
 * then go down to the play object, and its notices come back through methods such as stateChanged
 * and currentTimeChanged. clear keeps the play object and controls for another load, while unload
 * drops both.
 */
#include "vela/common/player/MediaPlayer.h"

#include <cctype>
#include <cmath>

#include "rt/core/Event.h"
#include "rt/core/Strings.h"
#include "vela/common/player/AudioObj.h"
#include "vela/common/player/VideoObj.h"
#include "vela/widgets/mplayer/event/MPREvents.h"

namespace vela {

namespace {
// A function-local static is built on first use, so a maker can be registered even during static
// initialisation. All players share it.
MediaPlayer::PlayObjMaker& videoMaker() {
  static MediaPlayer::PlayObjMaker m;
  return m;
}
MediaPlayer::ControlsMaker& controlsMaker() {
  static MediaPlayer::ControlsMaker m;
  return m;
}
}  // namespace

void MediaPlayer::setVideoMaker(PlayObjMaker maker) { videoMaker() = std::move(maker); }
void MediaPlayer::setControlsMaker(ControlsMaker maker) { controlsMaker() = std::move(maker); }

bool MediaPlayer::isAudioURL(const std::string& url) {
  // Only the path counts: song.MP3?x=1 is sound, while page?file=a.mp3 is not. Whatever is not
  // sound is handled as video.
  std::string path = url.substr(0, url.find_first_of("?#"));
  return rt::endsWith(rt::lower(path), ".mp3");
}

MediaPlayer::MediaPlayer(PlayerConfigPtr config) : MPRBase(std::move(config)) {}

MediaPlayer::~MediaPlayer() {
  listenClicks(false);
  if (m_playObj) {
    // Detached before unload, because unload changes the state and its notice would otherwise
    // reach a player that is being destroyed.
    m_playObj->detachPlayer();
    m_playObj->unload();
  }
}

// Video objects count in seconds, so 2.0004 becomes 2000; sound is already in ms.
double MediaPlayer::toMs(double v) const { return isVideo() ? std::round(v * 1000) : v; }

bool MediaPlayer::playing() const { return m_playObj && m_playObj->bPlay(); }
bool MediaPlayer::standBy() const { return m_playObj && m_playObj->standBy(); }
void MediaPlayer::setStandBy(bool on) {
  if (m_playObj) m_playObj->setStandBy(on);
}
std::string MediaPlayer::state() const { return m_playObj ? m_playObj->state() : MPRState::UNINITIALIZED; }
bool MediaPlayer::isReady() const { return m_playObj && m_playObj->isReady(); }
double MediaPlayer::duration() const { return m_playObj ? toMs(m_playObj->duration()) : 0; }
double MediaPlayer::currentTime() const { return m_playObj ? toMs(m_playObj->currentTime()) : 0; }
double MediaPlayer::currentTime_real() const { return m_playObj ? toMs(m_playObj->pos()) : 0; }
double MediaPlayer::starttime() const { return m_playObj ? toMs(m_playObj->starttime()) : 0; }
double MediaPlayer::endtime() const { return m_playObj ? toMs(m_playObj->endtime()) : 0; }
double MediaPlayer::volume() const { return m_playObj ? m_playObj->volume() : NAN; }
double MediaPlayer::speed() const { return m_playObj ? m_playObj->speed() : 1; }
bool MediaPlayer::muted() const { return m_playObj ? m_playObj->muted() : true; }
double MediaPlayer::mediaWidth() const { return m_playObj ? m_playObj->mediaWidth() : 0; }
double MediaPlayer::mediaHeight() const { return m_playObj ? m_playObj->mediaHeight() : 0; }
// Anything other than an AudioObj counts as video, including what a registered maker returns.
// Without a play object the answer is false.
bool MediaPlayer::isVideo() const { return m_playObj && !dynamic_cast<AudioObj*>(m_playObj.get()); }
bool MediaPlayer::isPlayEnd() const { return m_playObj && m_playObj->isPlayEnd(); }

void MediaPlayer::setVolume(double v) {
  if (!m_playObj) return;
  m_playObj->setVolume(v);
  // Setting a volume also unmutes. setMuted sends its own MPR_VOLUME_CHANGE, so listeners get two
  // for one call.
  setMuted(false);
  MPRAudioEvent e(MPRAudioEvent::MPR_VOLUME_CHANGE, muted(), v);
  dispatchEvent(e);
}

void MediaPlayer::setSpeed(double v) {
  if (!m_playObj) return;
  m_playObj->setSpeed(v);
  MPRAudioEvent e(MPRAudioEvent::MPR_SPEED_CHANGE, muted(), volume(), NAN, v);
  dispatchEvent(e);
}

void MediaPlayer::setMuted(bool m) {
  if (!m_playObj) return;
  m_playObj->setMuted(m);
  MPRAudioEvent e(MPRAudioEvent::MPR_VOLUME_CHANGE, m, volume());
  dispatchEvent(e);
}

void MediaPlayer::makePlayObj(bool video) {
  // An existing object is reused whatever kind is asked for; changing between sound and video
  // takes an unload in between.
  if (m_playObj) return;
  if (video) {
    if (videoMaker()) m_playObj = videoMaker()(this);
    else m_playObj = std::make_shared<VideoObj>(this);
  } else {
    m_playObj = std::make_shared<AudioObj>(this);
  }
}

void MediaPlayer::setup(bool isVideo) { makePlayObj(isVideo); }

void MediaPlayer::reset() {
  setSpeed(1);
  if (m_controlGroup) m_controlGroup->reset();
}

void MediaPlayer::disposeLocalStream() {
  if (m_playObj) m_playObj->disposeLocalStream();
}
void MediaPlayer::reconnectLocalStream() {
  if (m_playObj) m_playObj->reconnectLocalStream();
}

void MediaPlayer::setChkTime(double ms) {
  MPRBase::setChkTime(ms);
  if (m_playObj) m_playObj->setChkTime(ms);
}

void MediaPlayer::listenClicks(bool on) {
  // The flag prevents a second registration when loadByURL runs again. Removal needs the play
  // object, so unload calls this before letting go of it.
  if (on == m_listeningClicks || !m_playObj) return;
  if (on) m_conns += m_playObj->addEventListener(rt::MouseEvent::CLICK, this, &MediaPlayer::onPictureClick);
  else m_playObj->removeEventListener(rt::MouseEvent::CLICK, this, &MediaPlayer::onPictureClick);
  m_listeningClicks = on;
}

void MediaPlayer::onPictureClick(rt::Event& e) {
  // With the setting off, the click passes on untouched to other listeners.
  if (!m_config || !m_config->mousePlayPause) return;
  e.preventDefault();
  e.stopImmediatePropagation();
  // playing() reports the wish to play rather than the PLAYING state, so a click during buffering
  // pauses.
  if (playing()) pause();
  else play();
}

void MediaPlayer::ensureControls() {
  // The settings answer separately for sound and video, so the play object has to exist before
  // this is asked.
  if (!m_config || !m_config->isLoadControls(isVideo())) return;
  if (!m_controlGroup && controlsMaker()) m_controlGroup = controlsMaker()(*this);
  if (!m_controlGroup) return;
  if (m_controlGroup->parent() != this) addChild(m_controlGroup);
  else setChildIndex(m_controlGroup.get(), numChildren() - 1);
  // Points that arrived before there were controls are handed over once, then forgotten here.
  if (!m_points.empty()) {
    m_controlGroup->addPopupPoint(m_points);
    m_points.clear();
  }
}

void MediaPlayer::loadByURL(const std::string& url) {
  if (url.empty()) return;
  makePlayObj(!isAudioURL(url));
  if (!m_playObj) return;
  if (isVideo()) {
    // Index 0 puts the picture below the controls. A sound object is not added to the display.
    if (m_playObj->parent() != this) addChildAt(m_playObj, 0);
    listenClicks(true);
  }
  m_playObj->init(url);
  ensureControls();
  if (m_config && m_config->autoPlay) m_playObj->play();
}

void MediaPlayer::start() {
  m_isPopup = false;
  if (m_playObj) m_playObj->start();
}

void MediaPlayer::play(bool reset) {
  if (m_playObj && m_playObj->canPlay()) m_playObj->play(reset);
}

void MediaPlayer::playFrom(double start, double end, int loops) {
  if (!m_playObj) return;
  // A range with both ends but no loop count takes the count from the settings: 2000 to 5000 with
  // -1 and a loop of 2 plays twice. With an open end, -1 stays and the ordinary end rules apply.
  if (start >= 0 && end >= start && loops < 0) loops = m_config ? m_config->loop : 1;
  m_playObj->playFrom(start, end, loops);
}

void MediaPlayer::stopAt(double t) {
  if (m_playObj) m_playObj->stopAt(t);
}

void MediaPlayer::seekMilliSecond(double t) {
  {
    MPRTimeEvent e(MPRTimeEvent::MPR_SEEK_TIME_CHANGING, t);
    dispatchEvent(e);
  }
  // seek takes the object's own unit, unlike playFrom and stopAt, which convert from ms
  // themselves. The object is looked up after the first notice, since a listener may have unloaded
  // it.
  if (m_playObj && m_playObj->canSeek()) m_playObj->seek(isVideo() ? t / 1000 : t);
  // Carries the time asked for, not a clamped one, and is sent even when no seek took place.
  MPRTimeEvent e(MPRTimeEvent::MPR_SEEK_TIME_CHANGE, t);
  dispatchEvent(e);
}

void MediaPlayer::pause() {
  if (!m_playObj) return;
  // An object that is neither playing nor in stand-by is left alone, so that media which cannot
  // pause is not stopped and rewound needlessly.
  if (m_playObj->bPlay() || m_playObj->state() == MPRState::STANDBY) {
    if (m_playObj->canPause()) m_playObj->pause();
    else m_playObj->stop();
  }
}

void MediaPlayer::stop() {
  if (m_playObj) m_playObj->stop();
}

void MediaPlayer::setConfig(const PlayerConfig& config) {
  MPRBase::setConfig(config);
  if (m_playObj) {
    m_playObj->setStartEndTime(&config);
    m_playObj->setVolume(config.defaultVolume / 100.0);  // no event, mute untouched
  }
  if (m_config && m_config->isLoadControls(isVideo())) {
    // Runs first so that controls created only now also receive playerChangedConfig.
    ensureControls();
    if (m_controlGroup) m_controlGroup->playerChangedConfig();
  } else if (m_controlGroup) {
    // The group is taken off the display but kept, and ensureControls can put it back under later
    // settings.
    m_controlGroup->clear();
    if (m_controlGroup->parent() == this) removeChild(m_controlGroup.get());
  }
}

void MediaPlayer::resize(double width, double height) {
  m_width = width;
  m_height = height;
  // The size is stored even when it is not positive, and scale then leaves the picture alone.
  if (width <= 0 || height <= 0) return;
  graphics().clear();
  // An invisible fill gives the player its full extent even where neither picture nor controls
  // draw anything.
  graphics().beginFill(0, 0);
  graphics().drawRect(0, 0, width, height);
  graphics().endFill();
  double bar = 0;
  if (m_controlGroup) {
    m_controlGroup->resize(width, height);
    // Read after the controls have their new size, since the bar height may depend on it. A bar of
    // 40 in a height of 360 leaves 320 for the picture.
    if (isVideo()) bar = m_controlGroup->minusHeight();
  }
  if (m_playObj) m_playObj->resize(width, height - bar);
}

void MediaPlayer::scale(double s) {
  if (!m_controlGroup) return;
  m_controlGroup->scale(s);
  // Scaling can change the bar height, so the picture is fitted again to the last size given.
  if (isVideo() && m_playObj && m_width > 0 && m_height > 0)
    m_playObj->resize(m_width, m_height - m_controlGroup->minusHeight());
}

void MediaPlayer::load() {
  if (m_playObj) m_playObj->load();
}

void MediaPlayer::clearPlayObj() {
  if (!m_playObj) return;
  listenClicks(false);
  m_playObj->clear();
}

void MediaPlayer::clear() {
  MPRBase::clear();
  m_points.clear();
  clearPlayObj();
  if (m_controlGroup) {
    m_controlGroup->clear();
    if (m_controlGroup->parent() == this) removeChild(m_controlGroup.get());
  }
}

void MediaPlayer::unload() {
  MPRBase::unload();
  m_points.clear();
  if (m_playObj) {
    // Must come before the reset below, while there is still an object to remove the listener
    // from.
    listenClicks(false);
    m_playObj->unload();
    if (m_playObj->parent() == this) removeChild(m_playObj.get());
    m_playObj.reset();
  }
  if (m_controlGroup) {
    m_controlGroup->unload();
    if (m_controlGroup->parent() == this) removeChild(m_controlGroup.get());
    m_controlGroup.reset();
  }
}

// Sent for each finished pass, whereas MPR_COMPLETED follows only after the last one.
void MediaPlayer::playCompteted() {
  MPRTimeEvent e(MPRTimeEvent::MPR_COMPLETED_ONE, duration());
  dispatchEvent(e);
}
void MediaPlayer::playCompteted_all() {
  MPRTimeEvent e(MPRTimeEvent::MPR_COMPLETED, duration());
  dispatchEvent(e);
}
// Ends a playFrom range; the duration sent is that of the whole play range, not of the temporary
// one.
void MediaPlayer::playCompteted_temp() {
  MPRTimeEvent e(MPRTimeEvent::MPR_COMPLETED_TEMP, duration());
  dispatchEvent(e);
}
void MediaPlayer::currentTimeChanged() {
  MPRTimeEvent e(MPRTimeEvent::MPR_CURRENT_TIME_CHANGE, currentTime());
  dispatchEvent(e);
}
void MediaPlayer::durationChanged() {
  MPRTimeEvent e(MPRTimeEvent::MPR_DURATION_CHANGE, duration());
  dispatchEvent(e);
}
void MediaPlayer::stateChanged(const std::string& state) {
  MPRStageChangeEvent e(MPRStageChangeEvent::MPR_STATE_CHANGE, state);
  dispatchEvent(e);
}
void MediaPlayer::sizeChanged() {
  MPRSizeChangeEvent e(MPRSizeChangeEvent::MPR_SIZE_CHANGE);
  dispatchEvent(e);
}

void MediaPlayer::addPopupPoint(const PopupPointList& points) {
  if (m_controlGroup) m_controlGroup->addPopupPoint(points);
  else m_points = points;  // a copy: clearing the player never empties the caller's list
}

}  // namespace vela
