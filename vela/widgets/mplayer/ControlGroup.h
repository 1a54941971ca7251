#pragma once
// ControlGroup: the layer of controls a media player lays over its picture: the control bar
// (along the bottom of a video, at the top of an audio player), for video the centre play,
// replay and resume buttons and the loading sign, and for video with a visible script the
// script strip above the bar and the script popup. It keeps its controls at their natural
// pixel size whatever the player's scale, shows the centre controls by player state, and
// over a video picture shows the bar on pointer activity and fades it out 2,500 ms later.
#include <memory>

#include "rt/core/Timer.h"
#include "vela/common/player/MediaControls.h"
#include "vela/widgets/mplayer/ButtonObj.h"
#include "vela/widgets/mplayer/ControlBox.h"
#include "vela/widgets/mplayer/ScriptBox.h"
#include "vela/widgets/mplayer/base/MPRBase.h"
#include "rt/core/Connection.h"

namespace vela {

class MediaPlayer;

class ControlGroup : public MediaControls {
public:
  static constexpr double HIDE_DELAY = 2500;
  static constexpr int FADE_STEPS = 10;

  // Makes media players build their controls with this overlay.
  static void install();

  explicit ControlGroup(MPRBase* player);
  ~ControlGroup() override;

  void playerChangedConfig() override;
  void addPopupPoint(const PopupPointList& points) override;
  void resize(double width, double height) override;
  void scale(double s) override;
  double minusHeight() const override;
  void reset() override;
  void clear() override;
  void unload() override;

  ControlBox* box() const { return m_box.get(); }
  ScriptBox* scriptBox() const { return m_scriptBox.get(); }
  ScriptPopup* scriptPopup() const { return m_scriptPopup.get(); }
  ButtonObj* playBtn() const { return m_playBtn.get(); }
  ButtonObj* rePlayBtn() const { return m_rePlayBtn.get(); }
  ButtonObj* resumeBtn() const { return m_resumeBtn.get(); }
  rt::DisplayObject* loading() const { return m_loading.get(); }
  int fadeStep() const { return m_aniCnt; }
  bool hideTimerRunning() const { return m_timer && m_timer->running(); }

private:
  bool video() const { return m_player && m_player->isVideo(); }
  bool overlapBar() const;
  void listenPlayer(bool on);
  void wireCentre(const ButtonObjPtr& b, void (ControlGroup::*click)(), bool on);
  void _mediaStateChange(const std::string& state);
  void _viewPlayReplayBtn();
  void _removeBox();
  void _rollOver(rt::Event&);
  void _rollOut(rt::Event&);
  void _timerComplete(rt::Event&);
  void _aniHandler(rt::Event&);
  void animate(bool on);
  void armTimer();
  void _playBtnClick();
  void _rePlayBtnClick();
  void _resumeBtnClick();
  void _toggleScript(rt::Event&);
  void _scriptPopupOn(rt::Event&);
  void _scriptPopupOff(rt::Event&);
  void showCentre(const rt::DisplayObjectPtr& o, bool on);
  void dropTimer();

  MPRBase* m_player;
  double m_width = 0, m_height = 0;
  double m_scale = 1;
  ControlBoxPtr m_box;
  std::shared_ptr<ScriptBox> m_scriptBox;
  std::shared_ptr<ScriptPopup> m_scriptPopup;
  ButtonObjPtr m_playBtn, m_rePlayBtn, m_resumeBtn;
  rt::DisplayObjectPtr m_loading;
  int m_aniCnt = -1;
  int m_aniDir = -1;
  std::shared_ptr<rt::Timer> m_timer;
  std::shared_ptr<rt::Sprite> m_mov;
  bool m_listeningPlayer = false;
  bool m_pointerListeners = false;
  bool m_animating = false;

protected:
  // Listeners registered on other objects (and on this one) that call this object.
  rt::Connections m_conns;
};

}  // namespace vela
