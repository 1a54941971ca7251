#pragma once
// MediaPlayer: the player of a media element. It owns one play object (audio for ".mp3"
// addresses or when set up for audio, video otherwise), reports in milliseconds (a video's
// seconds are converted), forwards the play operations, applies settings, hosts the control
// group above the picture, keeps activity markers until the controls exist, and turns the
// play object's notices into the player events.
//
// The controls come from a maker that their own code registers (setControlsMaker); a video
// maker, when registered, makes the video object in place of VideoObj.
#include <functional>
#include <memory>
#include <string>

#include "vela/common/player/MediaControls.h"
#include "vela/common/player/MediaPlayObj.h"
#include "vela/common/player/PopupPoint.h"
#include "vela/widgets/mplayer/base/MPRBase.h"

namespace vela {

class MediaPlayer : public MPRBase {
public:
  static constexpr const char* VERSION = "1.4.27";
  using PlayObjMaker = std::function<MediaPlayObjPtr(MediaPlayer*)>;
  using ControlsMaker = std::function<MediaControlsPtr(MediaPlayer&)>;
  static void setVideoMaker(PlayObjMaker maker);
  static void setControlsMaker(ControlsMaker maker);
  // Whether a URL names an MP3 file: ".mp3" in any case, before any query or fragment.
  static bool isAudioURL(const std::string& url);

  explicit MediaPlayer(PlayerConfigPtr config = nullptr);
  ~MediaPlayer() override;

  bool playing() const override;
  bool standBy() const override;
  void setStandBy(bool on) override;
  std::string state() const override;
  bool isReady() const override;
  double duration() const override;
  double currentTime() const override;
  double currentTime_real() const override;
  double starttime() const override;
  double endtime() const override;
  double volume() const override;
  void setVolume(double v) override;
  double speed() const override;
  void setSpeed(double v) override;
  bool muted() const override;
  void setMuted(bool m) override;
  double mediaWidth() const override;
  double mediaHeight() const override;
  bool isVideo() const override;
  bool isPlayEnd() const override;

  void setup(bool isVideo);
  void reset();
  void disposeLocalStream();
  void reconnectLocalStream();
  void setChkTime(double ms) override;
  void loadByURL(const std::string& url) override;
  void start() override;
  void play(bool reset = false) override;
  void playFrom(double start, double end, int loops) override;
  void stopAt(double t) override;
  void seekMilliSecond(double t) override;
  void pause() override;
  void stop() override;
  void setConfig(const PlayerConfig& config) override;
  void resize(double width, double height) override;
  void scale(double s) override;
  void load() override;
  void clearPlayObj();
  void clear() override;
  void unload() override;

  // Notices of the play object, each dispatched as a player event.
  void playCompteted();
  void playCompteted_all();
  void playCompteted_temp();
  void currentTimeChanged();
  void durationChanged();
  void stateChanged(const std::string& state);
  void sizeChanged();

  // Markers for the seek bar; kept (as a copy of the list) until a control group exists.
  void addPopupPoint(const PopupPointList& points);
  const PopupPointList& popupPoints() const { return m_points; }

  const MediaPlayObjPtr& playObj() const { return m_playObj; }
  const MediaControlsPtr& controlGroup() const { return m_controlGroup; }

private:
  double toMs(double v) const;
  void makePlayObj(bool video);
  void ensureControls();
  void listenClicks(bool on);
  void onPictureClick(rt::Event& e);

  MediaControlsPtr m_controlGroup;
  MediaPlayObjPtr m_playObj;
  double m_width = 0, m_height = 0;
  PopupPointList m_points;
  bool m_listeningClicks = false;
};

using MediaPlayerPtr = std::shared_ptr<MediaPlayer>;

}  // namespace vela
