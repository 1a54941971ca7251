/*
 * Keeps the position, play range, loop counts and state of one medium and tells the attached
 * MediaPlayer when they change. init comes first, as it creates the timer and its tick listener.
 * The media length arrives later through _durationChanged, and until then a seek or range can wait
 * in m_pendingSeek or the temp fields. Play, stop and loop requests move the position through
 * seek, which runs _setState and then _setPos. A position past the end of a temporary range leads
 * on to __playEnd, which seeks back or pauses.
 */
#include "vela/common/player/MediaPlayObj.h"

#include <algorithm>
#include <cctype>

#include "rt/core/Event.h"
#include "rt/core/Strings.h"
#include "vela/common/player/MediaPlayer.h"

namespace vela {

namespace {
// States without usable media; only a forced _setState leads from one of these into a play state.
bool isLoadState(const std::string& s) {
  return s == MPRState::UNINITIALIZED || s == MPRState::LOADING || s == MPRState::PLAYBACK_ERROR;
}
bool isPlayState(const std::string& s) {
  return s == MPRState::STANDBY || s == MPRState::PAUSED || s == MPRState::PLAYING || s == MPRState::BUFFERING;
}
}  // namespace

MediaPlayObj::MediaPlayObj(MediaPlayer* player) : m_player(player) {
  PlayerConfig* cfg = playerConfig();
  m_volume = cfg ? cfg->defaultVolume / 100.0 : 1;
  if (cfg) setStartEndTime(cfg);
}

MediaPlayObj::~MediaPlayObj() {
  if (m_timer) m_timer->stop();
}

PlayerConfig* MediaPlayObj::playerConfig() const { return m_player ? m_player->config() : nullptr; }
bool MediaPlayObj::playerisFullscreen() const { return m_player && m_player->fullscreen(); }

void MediaPlayObj::setPos(double p) {
  if (p < m_starttime) m_pos = m_starttime;
  else if (p > m_endtime) m_pos = m_endtime;
  else m_pos = p;
}

void MediaPlayObj::_setPos(double p) {
  setPos(p);
  if (m_player) m_player->currentTimeChanged();
  // The unclamped p is tested, because a temporary range ending together with the play range could
  // never be passed by the clamped position. A waiting range is left out, as its end is still in
  // ms.
  if (!m_bPlayFrom && m_endTime_temp > 0 && p - m_starttime > m_endTime_temp) __playEnd();
}

void MediaPlayObj::dropTemp() {
  m_startTime_temp = -1;
  m_endTime_temp = -1;
  m_loop_temp = -1;
  m_loopCnt_temp = 0;
}

void MediaPlayObj::notePendingSeek(double t) {
  if (t < 0) return;
  // A waiting range is held in ms, as playFrom received it, so 5 s is stored as 5000.
  if (m_bPlayFrom) m_startTime_temp = t * unitDivisor();  // the waiting range now begins there
  else m_pendingSeek = t;
}

double MediaPlayObj::takeStartTarget() {
  double t = m_initime - m_starttime;
  if (m_startTime_temp >= 0) t = m_startTime_temp;
  else if (m_pendingSeek >= 0) t = m_pendingSeek;
  // Cleared even when the range start won, so that an old seek cannot turn up at a later start.
  m_pendingSeek = -1;
  return t;
}

void MediaPlayObj::_setState(const std::string& state, bool forced) {
  if (state == m_state) return;
  if (!forced && isLoadState(m_state) && isPlayState(state)) return;
  if (state == MPRState::STANDBY) {
    m_bPlayFrom = false;
    m_bPlay = false;
  }
  if (m_bPlayFrom && duration() > 0) {
    // Cleared before playFrom, whose seek enters _setState again and would otherwise start the
    // range a second time.
    m_bPlayFrom = false;
    if (!m_standBy) {
      double s = m_startTime_temp, e = m_endTime_temp;
      int n = m_loop_temp;
      // playFrom divides by unitDivisor, so the seek, already in the object's unit, is scaled up
      // first.
      if (s < 0 && m_pendingSeek >= 0) s = m_pendingSeek * unitDivisor();
      m_pendingSeek = -1;
      playFrom(s, e, n);
    }
  }
  m_state = state;
  if (m_timer) {
    if (state == MPRState::PLAYING) {
      if (!m_timer->running()) m_timer->start();
    } else {
      m_timer->stop();
    }
  }
  if (m_player) m_player->stateChanged(state);
}

void MediaPlayObj::setStartEndTime(const PlayerConfig* cfg) {
  if (!cfg) return;
  const double p = m_pos;
  const double div = unitDivisor();
  double init = cfg->initTime / div, start = cfg->startTime / div, end = cfg->endTime / div;
  if (start < 0) start = 0;
  // An end of 0 means open; an end before the start, such as 5000 against 10000, is treated the
  // same way.
  if (end < 0 || end < start) end = 0;
  // Kept apart because _durationChanged overwrites m_endtime and must still tell a set end from
  // one taken from the length.
  m_endtime_init = end;
  if (init < start) init = start;
  if (end > 0 && init > end) init = end;
  m_initime = init;
  m_starttime = start;
  m_endtime = end;
  m_pendingSeek = -1;  // an initial time set later wins over an earlier seek
  if (m_maxtime > 0) {
    _durationChanged(m_maxtime);
    if (p < m_starttime || p > m_endtime) seek(0);
  }
}

void MediaPlayObj::_durationChanged(double length) {
  // A set end of 60000 in a 45000 ms sound becomes 45000. Without a set end, the end follows every
  // length reported.
  if (m_endtime_init <= 0 || m_endtime > length) m_endtime = length;
  if (m_starttime > length) m_starttime = 0;
  if (m_initime < m_starttime) m_initime = m_starttime;
  if (m_endtime > 0 && m_initime > m_endtime) m_initime = m_endtime;
  m_maxtime = length;
  if (m_player) m_player->durationChanged();
}

void MediaPlayObj::_sizeChanged() {
  if (m_player) m_player->sizeChanged();
}

// Returns false for an address it cannot split, and init then keeps the whole of it as m_url.
// Lower case is used for comparing; the path handed back keeps its own case.
bool MediaPlayObj::splitStreamAddress(const std::string& url, std::string& connection, std::string& stream,
                                      bool& keyed) {
  keyed = false;
  // rtmp and its TLS form rtmps split alike.
  const std::string l = rt::lower(url);
  if (!rt::startsWith(l, "rtmp:") && !rt::startsWith(l, "rtmps:")) return false;
  const auto k = url.find("?key=");
  if (k != std::string::npos) {
    // The key stays in the connection, which ends just before "mp4:" or, without that, at the
    // first slash after the key.
    const auto mp4 = url.find("mp4:", k);
    if (mp4 != std::string::npos) {
      connection = url.substr(0, mp4);
      stream = url.substr(mp4);
    } else {
      const auto slash = url.find('/', k);
      if (slash == std::string::npos) return false;
      connection = url.substr(0, slash);
      stream = url.substr(slash + 1);
    }
    keyed = true;
    return true;
  }
  // rtmp[s]://host[:port]/application/path: the connection ends after the application segment.
  const auto scheme = url.find("://");
  if (scheme == std::string::npos) return false;
  const auto a = url.find('/', scheme + 3);
  if (a == std::string::npos) return false;
  const auto b = url.find('/', a + 1);
  if (b == std::string::npos || b == a + 1) return false;
  std::string path = url.substr(b + 1);
  const auto dot = path.rfind('.');
  if (path.empty() || dot == std::string::npos) return false;
  const std::string ext = rt::lower(path.substr(dot + 1));
  std::string prefix;
  if (ext == "flv" || ext == "mp4" || ext == "mp3") prefix = ext + ":";
  else if (ext == "f4v" || ext == "m4v" || ext == "mov") prefix = "mp4:";
  else return false;
  connection = url.substr(0, b);
  // The path show/clip.mov gives mp4:show/clip.mov; a path that already has its prefix does not
  // get a second one.
  stream = rt::startsWith(rt::lower(path), prefix) ? path : prefix + path;
  return true;
}

void MediaPlayObj::init(const std::string& url) {
  m_pos = 0;
  m_loopCnt = 0;
  m_maxtime = 0;
  m_standBy = false;
  m_bPlayFrom = false;
  m_isPlayEnd = false;
  m_pendingSeek = -1;
  dropTemp();
  m_url = url;
  m_rtmp.clear();
  if (url.empty()) {
    _setState(MPRState::PLAYBACK_ERROR);
  } else {
    std::string conn, stream;
    bool keyed = false;
    if (splitStreamAddress(url, conn, stream, keyed)) {
      m_rtmp = conn;
      m_url = stream;
      if (keyed) m_bRtmpDispose = true;
    }
  }
  PlayerConfig* cfg = playerConfig();
  const double interval = cfg ? cfg->chkTime : 250;
  if (!m_timer) m_timer = std::make_shared<rt::Timer>(interval, 0);
  else m_timer->setDelay(interval);
  // The timer survives a repeated init, so the earlier listener goes first; otherwise each tick
  // would call __chkState twice.
  m_timer->removeListenersOf(this);
  m_conns += m_timer->addEventListener(rt::TimerEvent::TIMER, rt::ListenerKey{this, 1}, [this](rt::Event&) { __chkState(); });
}

void MediaPlayObj::setChkTime(double ms) {
  if (m_timer && ms > 0) m_timer->setDelay(ms);
}

void MediaPlayObj::start() {
  m_loopCnt = 0;
  m_standBy = false;
  m_bPlayFrom = false;
  dropTemp();
  if (isReady()) {
    // m_initime counts from the beginning of the media but seek from m_starttime: 15000 with a
    // start of 10000 gives 5000.
    const double init = m_initime - m_starttime;
    if (currentTime() == init) {
      if (!m_bPlay) play();
    } else {
      m_bPlay = true;
      seek(init);
    }
  } else {
    m_bPlay = true;
    play();
  }
}

void MediaPlayObj::play(bool reset) {
  if (reset) {
    m_loopCnt = 0;
    m_bPlayFrom = false;
    dropTemp();
  }
  m_standBy = false;
  m_bPlay = true;
  // A negative time keeps the current position, or begins again at 0 after the play end.
  seek(-1);
}

double MediaPlayObj::seek(double t) {
  _setState(MPRState::BUFFERING);
  const double dur = duration();
  if (m_isPlayEnd) {
    if (t < 0 || t >= dur) t = 0;
    m_isPlayEnd = false;
  } else {
    if (t < 0) t = m_pos - m_starttime;
    t = std::max(0.0, std::min(t, dur));
  }
  // Seeking outside the temporary range cancels it, and its remaining passes with it.
  if (!m_bPlayFrom && m_endTime_temp > 0 && (t < m_startTime_temp || t > m_endTime_temp)) dropTemp();
  _setPos(t + m_starttime);
  return t;
}

void MediaPlayObj::stop() {
  m_bPlay = false;
  m_standBy = false;
  // The rewind goes to the start of the range, not to the initial time that start() uses.
  if (currentTime() == 0) pause();
  else seek(0);
}

void MediaPlayObj::_pauseMe() {
  m_bPlay = false;
  m_standBy = false;
}

void MediaPlayObj::playFrom(double s, double e, int n) {
  m_standBy = false;
  if (duration() <= 0) {
    m_startTime_temp = s;
    m_endTime_temp = e;
    m_loop_temp = n;
    m_bPlayFrom = true;
    if (s >= 0) m_pendingSeek = -1;  // a later range start wins over an earlier seek
    load();
    return;
  }
  m_bPlayFrom = false;
  const double div = unitDivisor();
  if (s >= 0) s /= div;
  if (e >= 0) e /= div;
  m_startTime_temp = s;
  m_endTime_temp = e;
  const double s2 = s >= 0 ? s : currentTime();
  const double e2 = e >= 0 ? e : duration();
  // A missing start or end is filled in for this test only. An empty range such as 8000 to 3000 is
  // dropped, and normal play continues or begins.
  if (s2 >= e2) {
    dropTemp();
  } else {
    m_loop_temp = n;
    m_loopCnt_temp = 0;
    // Without a start there is no seek, so an object that is already playing just gets the new
    // end.
    if (m_startTime_temp >= 0) {
      m_bPlay = true;
      seek(m_startTime_temp);
    }
  }
  if (!m_bPlay) play();
}

void MediaPlayObj::stopAt(double t) {
  if (t >= 0) t /= unitDivisor();
  m_standBy = false;
  if (t < 0 || t > duration()) {
    pause();
  } else {
    m_bPlay = false;
    seek(t);
  }
}

void MediaPlayObj::__playEnd() {
  auto keep = weak_from_this().lock();  // listeners of the notices may release the player
  if (m_loop_temp >= 0) {
    ++m_loopCnt_temp;
    // With 3 passes, counts 1 and 2 seek back and count 3 ends the range; 0 repeats without end.
    if (m_loop_temp == 0 || static_cast<unsigned>(m_loop_temp) > m_loopCnt_temp) {
      seek(m_startTime_temp >= 0 ? m_startTime_temp : 0);
      return;
    }
    const bool toRangeEnd = m_endTime_temp < 0;
    dropTemp();  // before the notices, so that a listener may start a new range
    // A range with an open end finishes where the play range does, so it counts as a play end too
    // and the next play begins at 0. playCompteted_all is not sent for it.
    if (toRangeEnd) {
      if (!m_isPlayEnd) {
        m_isPlayEnd = true;
        if (m_player) m_player->playCompteted_temp();
        if (m_player) m_player->playCompteted();
      }
      pause();
    } else {
      pause();
      if (m_player) m_player->playCompteted_temp();
    }
    return;
  }
  if (!m_isPlayEnd && m_player) m_player->playCompteted();
  ++m_loopCnt;
  PlayerConfig* cfg = playerConfig();
  const int loop = cfg ? cfg->loop : 1;
  // With a loop of 2 the first pass seeks to 0 and the second pauses and reports the end. A
  // negative loop gives one pass.
  if (loop == 0 || (loop > 0 && static_cast<unsigned>(loop) > m_loopCnt)) {
    seek(0);
    return;
  }
  pause();
  m_isPlayEnd = true;
  if (m_player) m_player->playCompteted_all();
}

// Removes the tick listener as well, so init is needed before position checks run again.
void MediaPlayObj::clear() {
  m_speed = 1;
  m_muted = false;
  PlayerConfig* cfg = playerConfig();
  m_volume = cfg ? cfg->defaultVolume / 100.0 : 1;
  m_url.clear();
  m_bPlay = false;
  m_standBy = false;
  m_pos = 0;
  m_loopCnt = 0;
  m_maxtime = 0;
  m_bPlayFrom = false;
  m_pendingSeek = -1;
  dropTemp();
  m_endtime = 0;
  m_starttime = 0;
  m_isPlayEnd = false;
  if (m_timer) {
    m_timer->removeListenersOf(this);
    m_timer->stop();
  }
  _setState(MPRState::UNINITIALIZED, true);
}

// Unlike clear, this leaves the address, range, volume and speed as they are.
void MediaPlayObj::unload() {
  m_bPlay = false;
  m_standBy = false;
  if (m_timer) {
    m_timer->removeListenersOf(this);
    m_timer->stop();
  }
  _setState(MPRState::UNINITIALIZED, true);
}

}  // namespace vela
