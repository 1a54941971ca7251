#pragma once
// VideoObj: the play object for video. The picture comes from a runtime video stream shown
// in a video display (the object's bottom child); its status notices drive the player states.
// Every new stream starts hidden and silent and is shown once it stands at its initial
// position (the start check). Seeks go to the keyframes the metadata lists. Times are in
// seconds.
//
// Packaged video (the settings' package hooks): a short ".flv" is held in memory and fed to
// the stream as bytes, with a keyframe table read from the file; any other packaged video
// plays from the temporary file that the settings hand over.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "rt/video/Video.h"
#include "rt/video/VideoStream.h"
#include "vela/common/player/MediaPlayObj.h"
#include "vela/common/player/MediaTempFile.h"
#include "vela/common/player/media/FlvParser.h"

namespace vela {

class VideoObj : public MediaPlayObj {
public:
  // What the object last did to its stream.
  enum class StreamState { Uninit, Seek, Play, Pause, Dispose, Close };
  static constexpr double START_TOLERANCE = 1.2;  // s: the start check's reach
  static constexpr double SEEK_TOLERANCE = 0.5;   // s: a position check accepts a seek
  static constexpr int SEEK_CHECKS = 10;          // position checks a seek is waited for

  explicit VideoObj(MediaPlayer* player);
  ~VideoObj() override;

  double mediaWidth() const override;
  double mediaHeight() const override;
  void setVolume(double v) override;
  void setMuted(bool m) override;
  double currentTime() override;
  void _setState(const std::string& state, bool forced = false) override;
  void disposeLocalStream() override;
  void reconnectLocalStream() override;
  void init(const std::string& url) override;
  void clear() override;
  void unload() override;
  void play(bool reset = false) override;
  double seek(double t) override;
  void start() override;
  void _pauseMe() override;
  void resize(double width, double height) override;
  void __chkState() override;

  const std::shared_ptr<rt::Video>& video() const { return m_video; }
  const std::shared_ptr<rt::VideoStream>& stream() const { return m_stream; }
  StreamState streamState() const { return m_streamState; }
  bool initComplete() const { return m_initComplete; }
  double initialSeek() const { return m_nSeekStart; }
  double pendingSeekTarget() const { return m_nSeek; }
  // The stream's time, s; 0 without a stream.
  double streamTime() const;
  const std::vector<double>& keyframeTimes() const { return m_times; }
  // Packaged media: the bytes held in memory, their keyframe table, the temporary file.
  bool inMemory() const { return !m_bytes.empty(); }
  const FlvParser* keyframeTable() const { return m_parser.get(); }
  const MediaTempFilePtr& tempFile() const { return m_tempfile; }
  // Where the last seek asked the stream to go, s; -1 before any.
  double lastStreamSeek() const { return m_lastStreamSeek; }

protected:
  double unitDivisor() const override { return 1000; }

private:
  void _connectConnection();
  void _connectStream();
  void releaseStream();
  void onMetadata(const rt::VideoMetadata& meta);
  void onStatus(rt::VideoNotice notice, const std::string& detail);
  void handleStatus(rt::VideoNotice notice);
  void _checkStartPause(bool seekCompleted = false);
  void completeStart();
  void resumeStream();
  void pauseStream();
  // Pauses as the stage asks: off the stage, a streamed video's stream is disposed (keyed
  // address) or paused; otherwise the stream is paused.
  void pauseForStage();
  void pauseOffStage();
  void onRemovedFromStage();
  void _seekByTime(double x);
  void applyVolume();
  void onTempFileComplete();
  // Plays on or pauses, as the learner last asked (m_bPlay), once the stream stands.
  void goOnAsAsked();
  bool decodedSize(double& w, double& h) const;
  // Runs fn on the (frames+1)-th frame from now while this stream is still the object's.
  void afterFrames(int frames, std::function<void(VideoObj&)> fn);

  std::shared_ptr<rt::Video> m_video;
  std::shared_ptr<rt::VideoStream> m_stream;
  bool m_connected = false;
  StreamState m_streamState = StreamState::Uninit;
  double m_width = 0, m_height = 0;
  std::vector<double> m_times;
  double m_pos_closed = -1;
  std::string m_url_org;
  bool m_isPaused = true;
  double m_nSeekStart = -1;
  double m_nSeek = -1;
  int m_nSeekChk = 0;
  bool m_initComplete = false;
  double m_lastStreamSeek = -1;
  std::uint64_t m_streamGen = 0;  // delayed steps of a released stream are dropped

  std::vector<std::uint8_t> m_bytes;
  std::unique_ptr<FlvParser> m_parser;
  std::optional<FlvTag> m_tag;
  MediaTempFilePtr m_tempfile;
  bool m_bConncetStream = false;
  bool m_reopened = false;  // the file stream was opened again and stands at its start
};

}  // namespace vela
