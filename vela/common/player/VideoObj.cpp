/*
 * Plays one video through a stream whose status notices and metadata arrive later. init() chooses
 * the source (bytes in memory, a temporary file or an address), _connectStream() opens the stream,
 * and notices and metadata both lead to _checkStartPause(), which carries out the initial seek and
 * then reveals the picture. m_initComplete marks the end of that start: until then ordinary seeks,
 * the volume setters and _pauseMe() leave the stream alone. m_streamGen numbers the streams, so
 * that a step delayed by afterFrames() is dropped once its stream is gone. m_pos is a time within
 * the media, while seek() and currentTime() count from m_starttime.
 */
#include "vela/common/player/VideoObj.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "rt/core/Event.h"
#include "rt/core/Runtime.h"
#include "rt/core/Strings.h"
#include "rt/core/Trace.h"
#include "rt/display/Stage.h"
#include "vela/common/player/MediaPlayer.h"
#include "vela/common/pool/DelayPool.h"
#include "vela/common/util/StrUtil.h"

namespace vela {

namespace {
// The address must end in the extension: "clip.FLV" counts, "clip.flv?x=1" does not, and a
// packaged address of that second kind goes through a temporary file.
bool endsWithFlv(const std::string& url) {
  return rt::endsWith(rt::lower(url), ".flv");
}
bool isWebUrl(const std::string& url) {
  return rt::startsWithNoCase(url, "http://") || rt::startsWithNoCase(url, "https://");
}
}  // namespace

VideoObj::VideoObj(MediaPlayer* player) : MediaPlayObj(player) {
  // Only the removal of this object itself counts; an event with another target is ignored.
  m_conns += addEventListener(rt::Event::REMOVED_FROM_STAGE, rt::ListenerKey{this, 4}, [this](rt::Event& e) {
    if (e.target() == this) onRemovedFromStage();
  });
}

// A streamed video that stays off the stage for two frames gives up its place in the
// stream: its position is read once, then the stream is disposed (keyed) or paused.
void VideoObj::onRemovedFromStage() {
  if (m_rtmp.empty()) return;
  afterFrames(2, [](VideoObj& v) {
    if (v.stage() || !v.m_stream) return;
    // The position has to be read before the stream is given up, since __chkState() does not read
    // the time of a disposed stream.
    v.__chkState();
    v.pauseOffStage();
  });
}

void VideoObj::pauseOffStage() {
  if (!m_stream) return;
  if (m_bRtmpDispose) {
    m_streamState = StreamState::Dispose;
    m_stream->dispose();
  } else {
    m_streamState = StreamState::Pause;
    m_stream->pause();
  }
}

void VideoObj::pauseForStage() {
  if (!stage() && !m_rtmp.empty()) pauseOffStage();
  else pauseStream();
}

VideoObj::~VideoObj() {
  // stream() hands out shared ownership, so the stream may outlive this object; cutting the
  // callbacks ends its notices here.
  if (m_stream) {
    m_stream->onStatus = nullptr;
    m_stream->onMetadata = nullptr;
  }
}

// With the runtime's own schedule the wait is (frames + 1) intervals, so 2 means three frame
// intervals and 0 still waits for one. The weak pointer lets the object die in the meantime, and
// the generation taken here rejects the step if the stream was released or replaced. Without a
// pool or a runtime the step is not run.
void VideoObj::afterFrames(int frames, std::function<void(VideoObj&)> fn) {
  std::weak_ptr<rt::EventDispatcher> weak = weak_from_this();
  const std::uint64_t gen = m_streamGen;
  auto run = [weak, gen, fn = std::move(fn)] {
    auto self = weak.lock();
    if (!self) return;
    auto& v = static_cast<VideoObj&>(*self);
    if (v.m_streamGen == gen) fn(v);
  };
  if (DelayPool::allocated()) {
    DelayPool::addDelay(std::function<void()>(run), frames);
  } else if (rt::Runtime* r = rt::Runtime::currentOrNull()) {
    r->schedule((frames + 1) * r->frameInterval(), run);
  }
}

// The size of the decoded picture wins over the one the metadata claims. False means that the size
// is not known yet, and the outputs may then be 0.
bool VideoObj::decodedSize(double& w, double& h) const {
  w = h = 0;
  if (m_video && m_video->videoWidth() > 0) {
    w = m_video->videoWidth();
    h = m_video->videoHeight();
  } else if (m_stream) {
    w = m_stream->metadata().width;
    h = m_stream->metadata().height;
  }
  return w > 0 && h > 0;
}

// NaN means there is no video display; 0 means there is one whose size is not known yet.
double VideoObj::mediaWidth() const {
  if (!m_video) return NAN;
  double w, h;
  decodedSize(w, h);
  return w;
}

double VideoObj::mediaHeight() const {
  if (!m_video) return NAN;
  double w, h;
  decodedSize(w, h);
  return h;
}

void VideoObj::applyVolume() {
  if (m_stream) m_stream->setVolume(m_muted ? 0 : m_volume);
}

void VideoObj::setVolume(double v) {
  MediaPlayObj::setVolume(v);
  // During the start the stream must stay silent; completeStart() applies the volume when it ends.
  if (m_initComplete) applyVolume();
}

void VideoObj::setMuted(bool m) {
  MediaPlayObj::setMuted(m);
  if (m_initComplete) applyVolume();
}

double VideoObj::streamTime() const { return m_stream ? m_stream->time() / 1000.0 : 0; }

// While a seek is pending its target is reported, so the time does not jump back to where the
// stream still stands. The result is rounded to tenths: m_pos 12.34 with m_starttime 10 gives 2.3.
double VideoObj::currentTime() {
  if (m_stream && m_state == MPRState::PLAYING) setPos(m_nSeek >= 0 ? m_nSeek : streamTime());
  return std::round((m_pos - m_starttime) * 10) / 10;
}

void VideoObj::_setState(const std::string& state, bool forced) {
  // A pending seek gets its full number of position checks again from here.
  if (state == MPRState::PLAYING) m_nSeekChk = 0;
  MediaPlayObj::_setState(state, forced);
}

// Packaged media is recognised by a positive length. Bytes held in memory connect at once, at the
// end of this method; a temporary file connects only from onTempFileComplete().
void VideoObj::init(const std::string& url) {
  // m_url may later be replaced by the temporary file's address, so seek() needs the original to
  // open the media again.
  m_url_org = url;
  m_initComplete = false;
  m_nSeekStart = -1;
  MediaPlayObj::init(url);
  if (url.empty()) return;
  if (!m_video) m_video = std::make_shared<rt::Video>();
  PlayerConfig* cfg = playerConfig();
  const double length = cfg ? cfg->lengthOfZPK(m_url) : 0;
  if (length > 0) {
    if (endsWithFlv(m_url) && length < cfg->lenOfFvlToFile) {
      m_bytes = cfg->loadZPK(m_url);
      if (m_bytes.empty()) {
        _setState(MPRState::PLAYBACK_ERROR, true);  // the package gave nothing to play
        return;
      }
    } else {
      m_tempfile = cfg->zpkTempFile(m_url);
      _setState(MPRState::LOADING);
      if (!m_tempfile) {
        // Nothing will ever complete: the player must not wait on "loading".
        rt::trace("VideoObj: no temporary file for " + m_url);
        _setState(MPRState::PLAYBACK_ERROR, true);
        return;
      }
      // The listeners are in place before _load(), so a file that completes or fails during that
      // call is still noticed.
      m_conns += m_tempfile->addEventListener(rt::Event::COMPLETE, rt::ListenerKey{this, 2},
                                   [this](rt::Event&) { onTempFileComplete(); });
      // A copy that fails (no room, a read error) ends the wait as a playback error.
      m_conns += m_tempfile->addEventListener(rt::ErrorEvent::IO_ERROR, rt::ListenerKey{this, 3}, [this](rt::Event&) {
        if (!m_tempfile) return;
        m_tempfile->removeListenersOf(this);
        rt::trace("VideoObj: the temporary file of " + m_url + " could not be written");
        _setState(MPRState::PLAYBACK_ERROR, true);
      });
      m_tempfile->_load();
      return;
    }
  }
  _connectConnection();
}

void VideoObj::onTempFileComplete() {
  if (!m_tempfile) return;
  m_tempfile->removeListenersOf(this);
  // From here on the stream plays the temporary file instead of the packaged address.
  m_url = m_tempfile->_url();
  if (m_url.empty()) {
    _setState(MPRState::PLAYBACK_ERROR, true);
    return;
  }
  _connectConnection();
}

void VideoObj::_connectConnection() {
  if (m_connected) return;
  _setState(MPRState::LOADING);
  if (!m_rtmp.empty()) {
    // A streaming server: the stream is set up now and plays once its connection succeeds;
    // the connection's notices (succeeded, failed, rejected, closed) drive the states.
    _connectStream();
    return;
  }
  // With a streaming server this flag waits for the ConnectionSucceeded notice, and seek() does
  // nothing to the stream until then.
  m_connected = true;  // a connection without a server succeeds at once
  _connectStream();
}

void VideoObj::_connectStream() {
  if (!m_video) return;
  if (m_tempfile && !stage()) {
    m_bConncetStream = true;  // set up when the element plays again (reconnectLocalStream)
    return;
  }
  rt::Runtime* runtime = rt::Runtime::currentOrNull();
  if (!runtime) return;
  m_initComplete = false;
  m_nSeekStart = -1;
  addChildAt(m_video, 0);
  m_stream = rt::VideoStream::create(*runtime);
  std::weak_ptr<rt::EventDispatcher> weak = weak_from_this();
  // The callbacks carry the new generation, so a notice from an earlier stream is ignored, and
  // their weak pointer does not keep this object alive.
  const std::uint64_t gen = ++m_streamGen;
  m_stream->onStatus = [weak, gen](rt::VideoNotice n, const std::string& detail) {
    if (auto self = weak.lock(); self && static_cast<VideoObj&>(*self).m_streamGen == gen)
      static_cast<VideoObj&>(*self).onStatus(n, detail);
  };
  m_stream->onMetadata = [weak, gen](const rt::VideoMetadata& meta) {
    if (auto self = weak.lock(); self && static_cast<VideoObj&>(*self).m_streamGen == gen)
      static_cast<VideoObj&>(*self).onMetadata(meta);
  };
  m_streamState = StreamState::Uninit;
  // Hidden and silenced before anything plays, so that the frames and sound ahead of the initial
  // position are not noticed.
  m_video->setAlpha(0);
  m_stream->setVolume(0);
  m_stream->attach(m_video);
  m_isPaused = false;
  if (!m_bytes.empty()) {
    // A table is kept here only if the tag walk found entries; otherwise onMetadata() tries the
    // file's own lists and then another walk.
    if (!m_parser) {
      auto parser = std::make_unique<FlvParser>(m_bytes);
      if (!parser->failed() && !parser->_tags().empty()) m_parser = std::move(parser);
    }
    m_stream->playAppended();
    m_stream->appendBytes(m_bytes.data(), m_bytes.size());
    m_stream->endAppend();
  } else if (!m_rtmp.empty()) {
    m_stream->playStream(m_rtmp, StrUtil::myEncodeURI(m_url));
  } else {
    // Only web addresses are encoded; a temporary file's address is passed unchanged.
    m_stream->play(rt::URLRequest(isWebUrl(m_url) ? StrUtil::myEncodeURI(m_url) : m_url));
  }
}

void VideoObj::onMetadata(const rt::VideoMetadata& meta) {
  if (m_maxtime > 0) return;  // only the first metadata of a stream counts
  const double length = meta.durationMs / 1000;
  m_times.clear();
  // The stream reports milliseconds and seeks are placed in seconds: 4500 becomes 4.5.
  for (double ms : meta.keyframesMs) m_times.push_back(ms / 1000);
  if (!m_bytes.empty()) {
    // The file's own onMetaData gives its keyframes; without a table from the tag walk, its
    // lists make one, and without either the metadata cannot place seeks.
    FlvMetaData flv;
    std::string why;
    const bool haveMeta = FlvParser::readMetaData(m_bytes, flv, &why);
    if (haveMeta && !flv.times.empty()) {
      m_times.clear();
      for (double t : flv.times)
        if (std::isfinite(t) && t >= 0) m_times.push_back(t);
    }
    if (!m_parser) {
      auto table = std::make_unique<FlvParser>();
      if (haveMeta && table->fillFromLists(flv.times, flv.filepositions, m_bytes.size())) {
        m_parser = std::move(table);
      } else if (auto walk = std::make_unique<FlvParser>(m_bytes); !walk->failed()) {
        m_parser = std::move(walk);
      } else {
        // The walk made in the condition above is still in scope in this branch, so its error can
        // be reported.
        rt::trace("VideoObj: no keyframes in " + m_url + ": " + (haveMeta ? walk->error() : why));
        _setState(MPRState::PLAYBACK_ERROR, true);  // the metadata is dropped: nothing will follow
        return;
      }
    }
    if (m_times.empty())
      for (const FlvTag& t : m_parser->_tags()) m_times.push_back(t._time());
  }
  _sizeChanged();
  // The duration comes before the ready state because _checkStartPause() starts a ready stream
  // only when m_maxtime is positive.
  _durationChanged(length);
  _setState(MPRState::READY);
  if (m_width > 0 && m_height > 0) resize(m_width, m_height);
  // A stream whose start notices came before its metadata is not left waiting in "ready".
  _checkStartPause();
}

void VideoObj::onStatus(rt::VideoNotice notice, const std::string& detail) {
  if (m_streamState == StreamState::Close) return;
  if (notice == rt::VideoNotice::Failed || notice == rt::VideoNotice::NotFound ||
      notice == rt::VideoNotice::ConnectionFailed || notice == rt::VideoNotice::ConnectionRejected ||
      notice == rt::VideoNotice::ConnectionClosed)
    rt::trace("VideoObj: " + (m_rtmp.empty() ? m_url : m_rtmp + " " + m_url) + ": " + detail);
  // The connection counts from its notice on, so that the metadata step's seek reaches it.
  if (notice == rt::VideoNotice::ConnectionSucceeded) {
    handleStatus(notice);
    return;
  }
  if (m_maxtime <= 0) {
    // Before the metadata is in, a notice waits a frame, which gives the metadata a chance to
    // arrive first.
    afterFrames(0, [notice](VideoObj& v) { v.handleStatus(notice); });
    return;
  }
  handleStatus(notice);
}

// May run a frame after the notice came, so the stream is checked again before anything is done
// with it.
void VideoObj::handleStatus(rt::VideoNotice notice) {
  using N = rt::VideoNotice;
  if (m_streamState == StreamState::Close || !m_stream) return;
  switch (notice) {
    case N::Started:
      if (m_state == MPRState::READY) _checkStartPause();
      else afterFrames(1, [](VideoObj& v) { v._checkStartPause(); });
      break;
    case N::BufferFull:
      if (m_state == MPRState::READY) _checkStartPause();
      else afterFrames(0, [](VideoObj& v) { v._checkStartPause(); });
      break;
    case N::SeekNotify:  // the seek completed: its picture shows, at the keyframe it reached
      // The stream may have landed on a keyframe away from the target, so its real position
      // replaces the pending one.
      m_nSeek = -1;
      _setPos(streamTime());
      _checkStartPause(true);
      break;
    case N::Resumed:
      m_isPaused = false;
      if (m_nSeekStart >= 0) afterFrames(0, [](VideoObj& v) { v._checkStartPause(); });
      else if (m_bPlay) _setState(MPRState::PLAYING);
      break;
    case N::Paused:
      m_isPaused = true;
      // During the initial seek a pause only prompts the start check. Afterwards it changes the
      // state only if a pause was asked for: seek() also pauses the stream for a moment, and that
      // must not show as paused.
      if (m_nSeekStart >= 0) afterFrames(0, [](VideoObj& v) { v._checkStartPause(); });
      else if (!m_bPlay) _setState(MPRState::PAUSED);
      break;
    case N::SeekInvalidTime:
      if (m_nSeekStart >= 0) {
        afterFrames(0, [](VideoObj& v) {
          if (v.m_initComplete || v.m_nSeekStart < 0) return;
          // seek() refuses to work during the start, so the flag is raised just for this retry of
          // the initial seek.
          v.m_initComplete = true;
          v.seek(v.m_nSeekStart - v.m_starttime);
          v.m_initComplete = false;
        });
      } else if (m_pos >= m_starttime && m_pos < m_endtime) {
        // The refused time was inside the clip: return to where the stream really stands. A
        // position outside the clip counts as the end.
        seek(streamTime() - m_starttime);
      } else {
        __playEnd();
      }
      break;
    case N::Stopped:
    case N::BufferEmpty:
      // A buffer can also run dry in the middle of playing, so this is the end only within half a
      // second of it: with a duration of 60, 59.6 ends the playback and 59.4 does not. A pending
      // or initial seek rules it out.
      if (m_nSeekStart < 0 && m_nSeek < 0 && m_state == MPRState::PLAYING) {
        const double reached = std::max(streamTime() - m_starttime, currentTime());
        if (reached + 0.5 > duration()) __playEnd();
      }
      break;
    case N::ConnectionSucceeded:
      m_connected = true;
      break;
    case N::ConnectionClosed:
      // The next seek, play or start connects again and returns to this position.
      m_pos_closed = m_pos;
      _setState(MPRState::PLAYBACK_ERROR, true);
      break;
    case N::Failed:
    case N::NotFound:
    case N::ConnectionFailed:
    case N::ConnectionRejected:
      _setState(MPRState::PLAYBACK_ERROR, true);
      break;
    case N::BufferFlush:
      break;
  }
}

// Ends the start: from here on seeks and volume changes reach the stream. If it starts paused it
// stays silent, and the next accepted seek() applies the volume.
void VideoObj::completeStart() {
  m_nSeekStart = -1;
  m_initComplete = true;
  if (m_video) m_video->setAlpha(1);
  if (m_stream) m_stream->setVolume(m_muted || !m_bPlay ? 0 : m_volume);
}

void VideoObj::resumeStream() {
  if (!m_stream) return;
  // A stream that is already running is left alone, which makes repeated calls harmless to its
  // state.
  if (m_isPaused || m_streamState == StreamState::Dispose || m_streamState == StreamState::Close ||
      m_streamState == StreamState::Pause) {
    m_streamState = StreamState::Play;
    m_stream->resume();
  }
}

void VideoObj::pauseStream() {
  if (!m_stream) return;
  // The disposed and closed states must survive a pause, because _pauseMe(), __chkState() and
  // reconnectLocalStream() act on them.
  if (m_streamState != StreamState::Dispose && m_streamState != StreamState::Close) m_streamState = StreamState::Pause;
  m_stream->pause();
}

// Called repeatedly until the start is over. The first pass in the ready state picks a target and
// seeks, or finishes at once if there is none; later passes wait for that seek. Once the start is
// done, the call only brings the stream in line with m_bPlay.
void VideoObj::_checkStartPause(bool seekCompleted) {
  if (m_streamState == StreamState::Close || !m_stream) return;
  if (m_maxtime > 0 && m_nSeekStart >= 0) {
    // The initial seek: done once the stream stands near its target, or at whatever
    // keyframe the completed seek reached.
    if (m_stream->seeking()) return;
    // With a target of 30, a stream at 29.1 is near enough and one at 28.5 keeps waiting. A
    // completed seek is accepted at any distance, since its keyframe may lie further away.
    if (!seekCompleted && std::abs(streamTime() - m_nSeekStart) >= START_TOLERANCE) return;
    completeStart();
    goOnAsAsked();
    return;
  }
  if (m_maxtime > 0 && m_state == MPRState::READY) {
    double target = -1;
    // A position kept from a closed connection, or set by start(), goes before the configured one
    // and is used once. Otherwise, with m_starttime 10 and m_initime 25, the target is 25 in the
    // media and seek() is given 15.
    if (m_pos_closed >= 0 && m_pos_closed >= m_starttime) {
      target = m_pos_closed;
      m_pos_closed = -1;
    } else if (m_initime - m_starttime > 0 || m_starttime > 0) {
      target = m_initime;
    }
    if (target >= 0) {
      // Set before the seek, because a value of 0 or more tells seek() to keep the picture hidden
      // and the sound off.
      m_nSeekStart = target;
      m_initComplete = true;  // so that the seek is carried out
      seek(target - m_starttime);
      m_initComplete = false;
      return;
    }
    if (m_bPlay) {
      _setState(MPRState::PLAYING);
    } else {
      pauseForStage();
      _setState(MPRState::PAUSED);
    }
    completeStart();
    return;
  }
  goOnAsAsked();
}

void VideoObj::goOnAsAsked() {
  if (m_bPlay) {
    resumeStream();
    _setState(MPRState::PLAYING);
  } else {
    pause();
    _setState(MPRState::PAUSED);
  }
}

void VideoObj::play(bool reset) {
  if (m_tempfile) m_tempfile->_resume();
  MediaPlayObj::play(reset);
}

void VideoObj::start() {
  // Makes the next start check go to the beginning of the clip. Being 0 or more, it also lets
  // seek() open the media again after a playback error.
  m_pos_closed = m_starttime;
  MediaPlayObj::start();
}

// A negative t means to go on from the current position, unless playback has ended. Before the
// stream is ready the call returns t and changes nothing.
double VideoObj::seek(double t) {
  if (m_state == MPRState::PLAYBACK_ERROR && m_pos_closed >= 0) {
    // The media is opened again from scratch and t is not used: releaseStream() leaves
    // m_pos_closed alone, and the start check returns to that position.
    releaseStream();
    init(m_url_org);
    return t;
  }
  if (!m_connected || !m_stream || m_state == MPRState::PLAYBACK_ERROR || m_state == MPRState::UNINITIALIZED ||
      m_state == MPRState::LOADING || m_maxtime <= 0 || !m_initComplete)
    return t;
  const bool explicitTime = t >= 0 || m_isPlayEnd;  // after the end, any seek goes somewhere
  const double r = MediaPlayObj::seek(t);
  // Until the seek lands, currentTime() and __chkState() report this target.
  m_nSeek = m_pos;
  // A closed file stream only has its position noted; the seek itself follows after
  // reconnectLocalStream().
  if (m_streamState == StreamState::Close) return r;
  if (m_nSeekStart < 0) {
    if (m_video) m_video->setAlpha(1);
    applyVolume();
  }
  if (explicitTime) {
    if (!m_bytes.empty() || !m_rtmp.empty()) pauseStream();
    _seekByTime(m_pos);
    return r;
  }
  // A reopened file stream stands at its start: it is sought back to the position.
  if (m_reopened || std::abs(m_pos - streamTime()) > 2) {
    // With the position at 40, a stream at 37 is sought back, while one at 39 is close enough to
    // be simply resumed.
    afterFrames(1, [](VideoObj& v) { v._seekByTime(v.m_pos); });
  } else if (!m_bytes.empty()) {
    _seekByTime(m_pos);
  } else {
    m_streamState = StreamState::Play;
    m_stream->resume();
  }
  return r;
}

// Moves x to a keyframe before seeking. With keyframes at 0, 4 and 8 and a length of 10, 5 becomes
// 8; 9 becomes 8 for media in memory, but 10 when only the list of times is used.
void VideoObj::_seekByTime(double x) {
  if (!m_stream) return;
  if (!m_bytes.empty()) {
    // In memory: the keyframe at or after x, or the last one for a time past it.
    if (!m_parser) return;
    const FlvTag* tag = m_parser->_getTag(x);
    if (!tag) tag = m_parser->lastTag();
    if (!tag) return;
    m_tag = *tag;
    x = tag->_time();
  } else if (!m_times.empty()) {
    if (x < 0) x = 0;
    else if (x > m_maxtime) x = m_maxtime;
    else if (x > 0) {
      double to = m_maxtime;
      // Stops at the first keyframe not before x, which relies on the times being in ascending
      // order.
      for (double k : m_times)
        if (k >= x) {
          to = std::min(to, k);
          break;
        }
      x = to;
    }
  }
  if (x < 0) x = 0;
  m_reopened = false;
  m_streamState = StreamState::Seek;
  m_lastStreamSeek = x;
  m_stream->resume();
  const double lengthMs = m_stream->metadata().durationMs;
  // Seconds become milliseconds, capped at the stream's own length: 61.2 in a stream of 61000 ms
  // asks for 61000.
  m_stream->seek(lengthMs > 0 ? std::min(x * 1000, lengthMs) : x * 1000);
}

void VideoObj::_pauseMe() {
  if (m_tempfile && m_initComplete) m_tempfile->_pause();
  MediaPlayObj::_pauseMe();
  if (m_streamState == StreamState::Close) return;
  // During the start the stream has to run on to reach its initial position; goOnAsAsked() pauses
  // it afterwards if m_bPlay is off.
  if (!m_stream || !m_initComplete) return;
  const bool disposed = m_streamState == StreamState::Dispose;
  pauseForStage();
  // Back on the stage, a disposed stream is sought again so that it fetches its data.
  if (stage() && disposed && !m_rtmp.empty()) seek(m_isPlayEnd ? 0 : m_pos - m_starttime);
}

// Takes over the stream's position and detects the end. A disposed or closed stream is not read,
// so the last known position stays.
void VideoObj::__chkState() {
  if (m_stream && m_streamState != StreamState::Dispose && m_streamState != StreamState::Close) {
    double t = streamTime();
    if (m_nSeek >= 0) {
      // Right after a seek the stream may still report its old time. With a target of 30 and a
      // stream at 24, ten checks report 30; the next one gives up waiting and takes the stream's
      // time.
      if (m_nSeekChk < SEEK_CHECKS) {
        if (std::abs(t - m_nSeek) <= SEEK_TOLERANCE) {
          m_nSeek = -1;
        } else {
          t = m_nSeek;
          ++m_nSeekChk;
        }
      } else {
        m_nSeek = -1;
        m_nSeekChk = 0;
      }
    }
    _setPos(t);
  }
  if (m_state == MPRState::PLAYING && m_maxtime > 0) {
    const double reached = std::max(streamTime() - m_starttime, currentTime());
    // The margin is narrower than for a stopped stream, since this one may still be moving: with a
    // duration of 60, 59.95 ends it.
    if (reached + 0.1 > duration()) __playEnd();
  }
}

// The size is stored even without a display, and onMetadata() applies it again once the picture's
// own size is known.
void VideoObj::resize(double w, double h) {
  m_width = w;
  m_height = h;
  if (!m_video) return;
  graphics().clear();
  PlayerConfig* cfg = playerConfig();
  const bool full = playerisFullscreen() && stage();
  if (full || (cfg && cfg->scaleMode == "letterbox")) {
    if (full) {
      rt::Stage* s = stage();
      // The stage's corners are converted to local coordinates, so the backdrop covers the whole
      // screen wherever this object sits.
      const rt::Point a = globalToLocal(rt::Point{0, 0});
      const rt::Point b = globalToLocal(rt::Point{double(s->stageWidth()), double(s->stageHeight())});
      graphics().beginFill(0x333333);
      graphics().drawRect(a.x, a.y, b.x - a.x, b.y - a.y);
      graphics().endFill();
    }
    double vw, vh;
    // Before the size is known there is nothing to fit; the metadata step fits again.
    if (!decodedSize(vw, vh) || w <= 0 || h <= 0) return;
    // The larger ratio decides which side fills the box. A 1920 by 1080 picture in 800 by 600
    // gives 2.4 and 1.8, so it becomes 800 by 450 and sits 75 from the top.
    const double rx = vw / w, ry = vh / h;
    if (rx > ry) {
      m_video->setBox(w, vh / rx);
      m_video->setX(0);
      m_video->setY((h - vh / rx) / 2);
    } else {
      m_video->setBox(vw / ry, h);
      m_video->setX((w - vw / ry) / 2);
      m_video->setY(0);
    }
  } else {
    m_video->setX(0);
    m_video->setY(0);
    // Without letterboxing the picture is stretched to the box, whatever its proportions.
    m_video->setBox(w, h);
  }
}

// Closes the stream on the temporary file but keeps the object, so that reconnectLocalStream() can
// play the same file again. Until then the closed state keeps notices, pauses and position checks
// away from it.
void VideoObj::disposeLocalStream() {
  if (!m_tempfile || !m_stream || m_streamState == StreamState::Close) return;
  m_stream->close();
  m_streamState = StreamState::Close;
}

void VideoObj::reconnectLocalStream() {
  if (!m_tempfile) return;
  if (m_bConncetStream) {
    // Cleared first, because _connectStream() sets it again if the element is still off the stage.
    m_bConncetStream = false;
    _connectStream();
    return;
  }
  if (m_stream && m_streamState == StreamState::Close) {
    m_streamState = StreamState::Pause;
    // The file now stands at its start while m_pos keeps the old position; this makes the next
    // seek() go back there instead of just resuming.
    m_reopened = true;
    m_stream->play(rt::URLRequest(m_url));
    m_stream->pause();
  }
}

// Every step is safe on parts that are missing.
void VideoObj::releaseStream() {
  m_bConncetStream = false;
  m_reopened = false;
  m_initComplete = false;
  m_nSeekStart = -1;
  // Invalidates the delayed steps and callbacks of the old stream before its parts are taken down.
  ++m_streamGen;
  if (m_tempfile) {
    m_tempfile->removeListenersOf(this);
    m_tempfile->_pause();
    m_tempfile.reset();
  }
  m_bytes.clear();
  m_bytes.shrink_to_fit();
  m_tag.reset();
  if (m_parser) m_parser->_unload();
  m_parser.reset();
  if (m_stream) {
    // The callbacks are cut before close(), so that closing cannot report back into a
    // half-released object.
    m_stream->onStatus = nullptr;
    m_stream->onMetadata = nullptr;
    m_stream->close();
    m_stream.reset();
  }
  m_connected = false;
  if (m_video) {
    if (m_video->parent()) m_video->parent()->removeChild(m_video.get());
    m_video->setFrame(nullptr);
  }
  graphics().clear();
  m_streamState = StreamState::Uninit;
}

void VideoObj::clear() {
  // The video display is kept here, detached and without a frame, and init() uses it again; only
  // unload() lets it go.
  releaseStream();
  MediaPlayObj::clear();
}

void VideoObj::unload() {
  // The stream goes first, so that nothing it reports finds the display gone.
  releaseStream();
  m_video.reset();
  MediaPlayObj::unload();
}

}  // namespace vela
