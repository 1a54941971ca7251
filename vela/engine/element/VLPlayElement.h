#pragma once
// VLPlayElement: the base of the audio and video elements. It owns one media player, the
// script panel and the one-line script view, turns the element's media attributes into player
// settings, resolves the media URL (a video through the media server or a streaming-URL
// request), forwards the player's events to the panel and applies the engine's play rules: it
// plays only when its page plays it, a guide audio heard on the previous page is not played
// again, media that has played to its end once releases the activities that wait for it, and
// the main player of a multimedia page can turn the page when it ends.
#include <cstdint>
#include <memory>
#include <string>

#include "vela/common/player/MediaPlayer.h"
#include "vela/engine/activity/IActivityHosts.h"
#include "vela/engine/component/IScriptElement.h"
#include "vela/engine/element/base/IPageParts.h"
#include "vela/engine/element/base/VLElement.h"
#include "vela/engine/format/model/VLSpeakerInfo.h"
#include "vela/engine/player/VLPlayerConfig.h"

namespace vela {

class IBreakText;
class ISyncReader;
class VLActivityLink;
class VLMediaActionPlayer;
class VLRtmpURL;
class VLScriptText;
class VLSyncBox;
class VLSyncObj;

class VLPlayElement : public VLElement,
                      public IScriptElement,
                      public IGuidePlayer,
                      public IGuideAudio,
                      public IPagePlayElement,
                      public IPageMultimedia {
public:
  static constexpr const char* ID_GUIDE = "activity_guide";
  static constexpr const char* ID_QUESTION = "activity_question";
  static constexpr const char* ID_SUB_QUESTION = "activity_sub_question";
  static constexpr const char* ID_MULTIMEDIA = "activity_multimedia";
  // Frames after which a guide audio that is not played again reports its end.
  static constexpr std::int32_t GUIDE_SKIP_FRAMES = 12;

  VLPlayElement(std::string type, bool isVideo);
  ~VLPlayElement() override;

  // --- element contract
  SetupResult init(const pugi::xml_node& node, VLContainer* owner) override;
  void returnMe() override;
  bool load() override;
  void initElement() override;
  void playElement(bool byUser) override;
  void pauseElement() override;
  void setBaseBody(VLElement* body) override;
  void setFitScale(double s) override;
  std::string getDataSrc() const override;
  // Back to the playing state without starting the player (a popup closed near the end).
  void setStatePlay() override;

  // --- play control (actions reach these through the geometry)
  virtual void playFrom(double start = -1, double end = -1, int loops = -1);
  void stopAt(double ms) override;
  void stop();
  virtual double currentTime() const;
  virtual std::string state() const;
  IGeomElement::Kind geomKind() const override { return IGeomElement::Kind::Media; }
  PlayStopState rangeState() const override { return {currentTime(), state()}; }
  void playRange(double start, double end, int loop) override { playFrom(start, end, loop); }
  void stopRange(double at) override { stopAt(at); }
  IActionPlayer* mediaPlayer() const override;

  // --- what the page and its parts read
  bool isOneTimePlayed() const override { return m_isOneTimePlayed; }
  bool ownerDontPlayGuide() const override;
  void setBreakText(IBreakText* text) { m_breakText = text; }
  IBreakText* breakText() const { return m_breakText; }
  std::string mediaURL() const override;
  MediaPlayer* player() const override { return m_player.get(); }
  const MediaPlayerPtr& playerPtr() const { return m_player; }
  VLSyncBox* box() const override { return m_box.get(); }
  VLScriptText* scriptText() const { return m_scriptText.get(); }
  const VLSpeakerInfo& speakerInfo() const override { return m_speakerInfo; }
  const VLPlayerConfig& settings() const { return *m_config; }
  bool autoPlay() const { return m_autoPlay; }
  bool wantsToPlay() const { return m_isPlaying; }
  bool isGuideAudio() const { return m_isGuideAudio; }
  const std::string& syncID() const { return m_syncID; }
  const std::string& url() const { return m_url; }
  // The read-along frame that hosts the panel; none when the page has none by that id.
  ISyncReader* syncReader() const;

  // --- script settings (IScriptElement)
  bool isAudio() const override { return !m_isVideo; }
  std::string scriptEffect() const override { return m_scriptEffect; }
  std::string splitWord() const override { return m_splitWord; }
  bool translation_ef() const override { return m_translation_ef; }
  bool click_ef() const override { return m_click_ef; }
  std::uint32_t clickPlayPiece() const override { return m_clickPlayPiece; }
  double scriptSkipTime() const override { return m_scriptSkipTime; }
  double limit_ef() const override { return m_limit_ef; }
  VLStylePtr style_ef() const override { return m_style_ef; }
  VLStylePtr style_ef_kor() const override { return m_style_ef_kor; }
  VLStylePtr style_focused() const override;
  bool isMultimediaPlayer() const override;
  VLBody* ownerBody() const override;
  VLPage* ownerPage() const override;
  VLElement* asElement() override { return this; }

  // --- guide audio (IGuideAudio) and action time source (IPagePlayElement)
  std::shared_ptr<rt::EventDispatcher> guidePlayer() const override { return m_player; }
  bool hasPage() const override { return VLElement::ownerPage() != nullptr; }
  std::shared_ptr<IMemoryCard> findMemoryCard(const std::string& id) const override;
  std::shared_ptr<IActionPlayer> actionPlayer() const override;

  // --- multimedia page (IPageMultimedia)
  IPageSyncPanel* syncPanel() const override;
  bool hasPlayer() const override { return m_player != nullptr; }
  double playerEndTime() const override { return m_player ? m_player->endtime() : 0; }

protected:
  void unload() override;
  rt::Point myResizeHandler(bool withChildren = false, double naturalW = NAN, double naturalH = NAN) override;
  virtual void mediaTimeChange(rt::Event& e);
  virtual void mediaFullscreenChanged(rt::Event& e);
  virtual void mediaSizeChange(rt::Event& e);
  virtual void mediaStateChange(rt::Event& e);
  virtual void loadByURL(const std::string& url);
  // "playing" or "paused", as the page last played or paused the element.
  virtual std::string elementPlayState() const { return playState(); }
  virtual void _setOneTimePlayed(bool value);
  // Whether the element's content is a borrowed player (an audio element in common mode).
  virtual bool inCommonMode() const { return false; }
  bool onStage() const { return stage() != nullptr; }
  void markWantsToPlay(bool on) { m_isPlaying = on; }
  void playEnd(rt::Event& e);

  MediaPlayerPtr m_player;
  std::shared_ptr<VLPlayerConfig> m_config;
  std::string m_url;
  bool m_isOneTimePlayed = false;

private:
  void makePlayer();
  void readSettings(const pugi::xml_node& node);
  void readScriptSettings(const pugi::xml_node& node);
  void resetEffect();
  void readRoles();
  void attachPlayer();
  void detachPlayer();
  void loadResolved(const std::string& url);
  void guideSkip();
  void skipLater();
  void dropLinks();
  bool bound() const;
  bool hasRole(const char* id) const;
  VLActivity* activity() const;

  const bool m_isVideo;
  std::shared_ptr<VLSyncBox> m_box;
  std::shared_ptr<VLScriptText> m_scriptText;
  std::shared_ptr<VLMediaActionPlayer> m_actionPlayer;
  std::string m_syncID;
  std::string m_scriptJson;
  std::vector<std::shared_ptr<VLActivityLink>> m_commons;
  bool m_haveCommons = false;
  std::uint32_t m_scriptSkipTime = 0;
  std::uint32_t m_clickPlayPiece = 0;
  std::string m_scriptEffect;
  bool m_click_ef = false;
  std::uint32_t m_limit_ef = 1000;
  std::string m_splitWord = "/";
  bool m_translation_ef = false;
  VLStylePtr m_style_ef, m_style_ef_kor;
  bool m_autoPlay = true;
  bool m_isPlaying = true;
  IBreakText* m_breakText = nullptr;
  bool m_isGuideAudio = false;
  VLSyncObj* m_lastSyncObj = nullptr;
  VLSpeakerInfo m_speakerInfo;
  std::shared_ptr<VLRtmpURL> m_rtmp;
  // Bumped by every set-up and release: a late skip step or streaming answer is dropped.
  std::uint64_t m_gen = 0;
  rt::Connections m_playerConns;
};

}  // namespace vela
