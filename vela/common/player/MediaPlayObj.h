#pragma once
// MediaPlayObj: what the audio and video play objects share: the play range cut out of the
// media by the settings, the position clamped into it, passes against the loop count, a
// temporary range with passes of its own (playFrom), stand-by, the play-end rules with their
// three completion notices, the state machine with its refusal rule, and the position-check
// timer that runs while playing. Subclasses supply the media. Times are in the object's own
// unit (ms for audio, s for video); settings, playFrom and stopAt arrive in ms.
#include <memory>
#include <string>

#include "rt/core/Timer.h"
#include "rt/display/Sprite.h"
#include "vela/widgets/mplayer/base/MPRState.h"
#include "vela/widgets/mplayer/base/PlayerConfig.h"
#include "rt/core/Connection.h"

namespace vela {

class MediaPlayer;

class MediaPlayObj : public rt::Sprite {
public:
  explicit MediaPlayObj(MediaPlayer* player);
  ~MediaPlayObj() override;

  PlayerConfig* playerConfig() const;
  bool playerisFullscreen() const;
  double pos() const { return m_pos; }
  void setPos(double p);
  void _setPos(double p);
  virtual double currentTime() { return m_pos - m_starttime; }
  double duration() const { return m_endtime - m_starttime; }
  double initime() const { return m_initime; }
  double starttime() const { return m_starttime; }
  double endtime() const { return m_endtime; }
  double maxtime() const { return m_maxtime; }
  bool bPlay() const { return m_bPlay; }
  bool standBy() const { return m_standBy; }
  virtual void setStandBy(bool) {}
  bool isPlayEnd() const { return m_isPlayEnd; }
  double startTime_temp() const { return m_startTime_temp; }
  double endTime_temp() const { return m_endTime_temp; }
  int loop_temp() const { return m_loop_temp; }
  bool pendingPlayFrom() const { return m_bPlayFrom; }
  double volume() const { return m_volume; }
  virtual void setVolume(double v) { m_volume = v; }
  bool muted() const { return m_muted; }
  virtual void setMuted(bool m) { m_muted = m; }
  virtual double mediaWidth() const { return 0; }
  virtual double mediaHeight() const { return 0; }
  const std::string& state() const { return m_state; }
  virtual void _setState(const std::string& state, bool forced = false);
  void setStartEndTime(const PlayerConfig* settings);
  void _durationChanged(double length);
  void _sizeChanged();
  double speed() const { return m_speed; }
  virtual void setSpeed(double v) { if (v >= 0) m_speed = v; }
  virtual bool canPlay() const { return true; }
  virtual bool canSeek() const { return true; }
  virtual bool canPause() const { return true; }
  bool isReady() const { return m_maxtime > 0; }
  const std::string& url() const { return m_url; }
  const std::string& rtmp() const { return m_rtmp; }
  bool bRtmpDispose() const { return m_bRtmpDispose; }
  // A seek made before the media length was known, taken up when the media is ready; -1: none.
  double pendingSeek() const { return m_pendingSeek; }

  virtual void init(const std::string& url);
  void setChkTime(double ms);
  virtual void load() {}
  virtual void clear();
  virtual void unload();
  virtual void resize(double /*width*/, double /*height*/) {}
  virtual void start();
  virtual void play(bool reset = false);
  virtual double seek(double t);
  virtual void pause() { _pauseMe(); }
  virtual void stop();
  virtual void _pauseMe();
  virtual void playFrom(double start, double end, int loops);
  virtual void disposeLocalStream() {}
  virtual void reconnectLocalStream() {}
  virtual void stopAt(double t);
  void __playEnd();
  virtual void __chkState() {}
  virtual void __loadProg(double /*loaded*/, double /*total*/) {}

  // The owner is going away: no more notices to it.
  void detachPlayer() { m_player = nullptr; }

  static bool splitStreamAddress(const std::string& url, std::string& connection, std::string& stream,
                                 bool& keyed);

protected:
  // Settings and playFrom/stopAt times are divided by this (1 for ms, 1000 for seconds).
  virtual double unitDivisor() const { return 1; }
  void dropTemp();
  // Keeps t (range time, >= 0) as where playback begins once the media is ready.
  void notePendingSeek(double t);
  // Where playback begins when the media becomes ready: the temporary range's start, else a
  // seek made before, else the initial time (range time). The pending seek is used up.
  double takeStartTarget();

  MediaPlayer* m_player;
  std::string m_url;
  std::string m_rtmp;
  bool m_bRtmpDispose = false;
  std::shared_ptr<rt::Timer> m_timer;
  rt::ListenerKey m_tickKey;
  unsigned m_loopCnt = 0;
  double m_pos = 0;
  double m_initime = 0;
  double m_starttime = 0;
  double m_endtime = 0;
  double m_endtime_init = 0;
  double m_maxtime = 0;
  std::string m_state = MPRState::UNINITIALIZED;
  bool m_bPlay = false;
  bool m_standBy = false;
  bool m_isPlayEnd = false;
  bool m_bPlayFrom = false;
  double m_startTime_temp = -1;
  double m_endTime_temp = -1;
  int m_loop_temp = -1;
  unsigned m_loopCnt_temp = 0;
  double m_volume = 1;
  bool m_muted = false;
  int m_nTry = 0;
  double m_speed = 1;
  double m_pendingSeek = -1;

protected:
  // Listeners registered on other objects (and on this one) that call this object.
  rt::Connections m_conns;
};

using MediaPlayObjPtr = std::shared_ptr<MediaPlayObj>;

}  // namespace vela
