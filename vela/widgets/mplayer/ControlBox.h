#pragma once
// ControlBox: the player's control bar: auto page-turn, play and pause, the seek bar, speed,
// language and volume boxes, and the popup, fullscreen, script and close buttons, laid out in
// one row for a width on a gradient background. Presses on the bar stop at the bar.
#include <memory>
#include <vector>

#include "rt/display/Sprite.h"
#include "vela/common/player/PopupPoint.h"
#include "vela/widgets/mplayer/ButtonObj.h"
#include "vela/widgets/mplayer/ChoiceBox.h"
#include "vela/widgets/mplayer/ScrollBox.h"
#include "vela/widgets/mplayer/VolumeBox.h"
#include "vela/widgets/mplayer/base/MPRBase.h"
#include "rt/core/Connection.h"

namespace vela {

class ControlBox : public rt::Sprite {
public:
  explicit ControlBox(MPRBase* player);
  ~ControlBox() override;

  void initUI(const rt::DisplayObject& skin);
  void resize(double width);
  double bgHeight() const { return m_playBtn ? m_playBtn->height() : 0; }
  ScrollBox* scroller() const { return m_scroller.get(); }
  void addPopupPoint(const PopupPointList& points);
  void clear();
  void reset();
  void unload();

  ButtonObj* playBtn() const { return m_playBtn.get(); }
  ButtonObj* pauseBtn() const { return m_pauseBtn.get(); }
  ButtonObj* fullscreenBtn() const { return m_fullscreenBtn.get(); }
  ButtonObj* popupBtn() const { return m_popupBtn.get(); }
  ButtonObj* closeBtn() const { return m_closeBtn.get(); }
  ButtonObj* scriptBtn() const { return m_scriptBtn.get(); }
  ButtonObj* autoBtn() const { return m_autoBtn.get(); }
  VolumeBox* volumeBox() const { return m_volumeBox.get(); }
  SpeedBox* speedBox() const { return m_speedBox.get(); }
  LangBox* langBox() const { return m_langBox.get(); }

private:
  using Action = void (ControlBox::*)();
  void wireButton(const ButtonObjPtr& b, Action a);
  void unwireButton(const ButtonObjPtr& b);
  void _play();
  void _pause();
  void _fullscreen();
  void _popup();
  void _close();
  void _toggleScript();
  void _toggleAuto();
  void _sectionTest();
  void _playerStateChange(rt::Event&);
  void _fullScreenChanged(rt::Event&);
  void _playEndFlipChanged(rt::Event&);
  void myMouseDown(rt::Event& e);
  void listenPlayer(bool on);
  void unloadButton(ButtonObjPtr& b);

  MPRBase* m_player;
  ButtonObjPtr m_playBtn, m_pauseBtn, m_fullscreenBtn;
  std::shared_ptr<VolumeBox> m_volumeBox;
  std::shared_ptr<SpeedBox> m_speedBox;
  ButtonObjPtr m_popupBtn, m_closeBtn, m_scriptBtn, m_autoBtn;
  std::shared_ptr<LangBox> m_langBox;
  std::shared_ptr<ScrollBox> m_scroller;
  bool m_hover = true;
  bool m_listeningPlayer = false;

protected:
  // Listeners registered on other objects (and on this one) that call this object.
  rt::Connections m_conns;
};

using ControlBoxPtr = std::shared_ptr<ControlBox>;

}  // namespace vela
