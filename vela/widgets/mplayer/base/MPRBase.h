#pragma once
// MPRBase: the contract of everything that plays along a time line (the media player, the
// page clock). All times are milliseconds; duration and currentTime count from the start of
// the play range, currentTime_real, starttime and endtime are media times. A player is a
// display container; the base answers every query with its neutral value.
#include <cmath>
#include <memory>
#include <string>

#include "rt/display/Sprite.h"
#include "vela/widgets/mplayer/base/MPRScriptText.h"
#include "vela/widgets/mplayer/base/MPRState.h"
#include "vela/widgets/mplayer/base/PlayerConfig.h"
#include "rt/core/Connection.h"

namespace vela {

class MPRBase : public rt::Sprite {
public:
  explicit MPRBase(PlayerConfigPtr config = nullptr);
  ~MPRBase() override;

  PlayerConfig* config() const { return m_config.get(); }
  virtual bool playing() const { return false; }
  virtual bool standBy() const { return false; }
  virtual void setStandBy(bool) {}
  virtual std::string state() const { return MPRState::UNINITIALIZED; }
  virtual bool isReady() const { return false; }
  virtual double duration() const { return NAN; }
  virtual double currentTime() const { return NAN; }
  virtual double currentTime_real() const { return NAN; }
  virtual double starttime() const { return NAN; }
  virtual double endtime() const { return NAN; }
  virtual double volume() const { return NAN; }
  virtual void setVolume(double) {}
  virtual bool muted() const { return true; }
  virtual void setMuted(bool) {}
  virtual double speed() const { return 1; }
  virtual void setSpeed(double) {}
  virtual double mediaWidth() const { return 0; }
  virtual double mediaHeight() const { return 0; }
  virtual bool isPlayEnd() const { return false; }
  const MPRScriptTextPtr& popupText() const { return m_popupText; }
  const MPRScriptTextPtr& scriptText() const { return m_scriptText; }
  virtual void setUserLang(const std::string& lang, const std::string& sub);
  const std::string& userLang() const { return m_userLang; }
  const std::string& userLang_sub() const { return m_userLang_sub; }
  virtual void setScriptBox(std::shared_ptr<MPRScriptSlot> box);
  virtual void setScriptPopup(std::shared_ptr<MPRScriptSlot> popup);
  virtual void setScriptText(MPRScriptTextPtr text);
  virtual void setPopupText(MPRScriptTextPtr text);
  virtual bool isVideo() const { return false; }
  const std::string& viewLang() const { return m_viewLang; }
  virtual void setViewLang(const std::string& lang);
  bool bPlayEndFlip() const { return m_bPlayEndFlip; }
  virtual void setBPlayEndFlip(bool on);

  virtual void loadByURL(const std::string&) {}
  virtual void start() {}
  virtual void play(bool /*reset*/ = false) {}
  virtual void playFrom(double /*start*/, double /*end*/, int /*loops*/) {}
  virtual void stopAt(double) {}
  virtual void seekMilliSecond(double) {}
  virtual void pause() {}
  virtual void stop() {}
  virtual void setConfig(const PlayerConfig& config);
  bool isPopup() const { return m_isPopup; }
  virtual void setPopup(bool on, bool notify);
  bool fullscreen() const { return m_fullscreen; }
  virtual void setFullscreen(bool on);
  virtual void fullScreenChanged(bool on);
  virtual void resize(double, double) {}
  virtual void scale(double) {}
  virtual void close();
  virtual void setChkTime(double ms);
  virtual void load() {}
  virtual void clear();
  virtual void unload();

  // Requested fullscreen, the remembered display state and the root scale (for hosts and tests).
  bool isGotoFullscreen() const { return m_isGotoFullscreen; }
  double rootScale() const { return m_rootScale; }

protected:
  virtual void addedToStage(rt::Event& e);
  virtual void removedFromStage(rt::Event& e);
  void dispatchUI(const char* type);
  bool realFullscreen() const { return !m_config || m_config->bDoFullscreen; }

  PlayerConfigPtr m_config;
  bool m_isPopup = false;
  bool m_fullscreen = false;
  bool m_isGotoFullscreen = false;
  std::string m_stageDisplayState;
  std::shared_ptr<MPRScriptSlot> m_scriptBox;
  std::shared_ptr<MPRScriptSlot> m_scriptPopup;
  MPRScriptTextPtr m_scriptText;
  MPRScriptTextPtr m_popupText;
  std::string m_userLang = "en";
  std::string m_userLang_sub;
  double m_rootScale = 1;
  std::string m_viewLang = "eng";
  bool m_bPlayEndFlip = false;

private:
  void onStageFullScreen(rt::Event& e);
  void onStageResize(rt::Event& e);
  void fitToStage(bool applyScale);
  void listenStage(bool on);
  std::weak_ptr<rt::EventDispatcher> m_listenedStage;

protected:
  // Listeners registered on other objects (and on this one) that call this object.
  rt::Connections m_conns;
};

using MPRBasePtr = std::shared_ptr<MPRBase>;

}  // namespace vela
