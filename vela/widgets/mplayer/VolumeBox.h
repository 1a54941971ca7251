#pragma once
// VolumeBox: the volume button, a mute toggle with a vertical volume slider above it. The
// track runs from y = 16 (full volume) down to y = 16 + L (silence) in the slider, where
// L = the slider's height - 38; a slider too short for a track (L <= 0) takes no input.
#include "rt/display/Shape.h"
#include "vela/widgets/mplayer/PopupBox.h"

namespace vela {

class VolumeBox : public PopupBox {
public:
  static constexpr int PROG_Y = 16;
  static constexpr int PROG_W = 8;

  explicit VolumeBox(MPRBase* player);
  ~VolumeBox() override;

  // Slider background, button up/over looks, mute up/over looks, slider knob.
  void initUI(rt::DisplayObjectPtr volBox, rt::DisplayObjectPtr volBtn, rt::DisplayObjectPtr volBtnOn,
              rt::DisplayObjectPtr muteBtn, rt::DisplayObjectPtr muteBtnOn, rt::DisplayObjectPtr knob);
  void clear() override;
  void unload() override;

  rt::Sprite* slider() const { return m_sbox.get(); }
  rt::DisplayObject* knob() const { return m_sbtn.get(); }
  double trackLength() const { return m_progH; }
  int dragState() const { return m_nBtnDrag; }

protected:
  void redraw() override { _drawVolume(); }
  bool opensOnRollOver() const override;
  void buttonDown() override {}
  void buttonClick() override;
  void opened() override;
  void closed() override;
  void listenPlayer(bool on) override;

private:
  double sliderHeight() const;
  void _drawVolume();
  void _volumeChanged(rt::Event&);
  void _sliderDown(rt::Event&);
  void _sliderUp(rt::Event&);
  void _dragMove(rt::Event&);
  void _dragUp(rt::Event&);
  void listenStage(bool on);
  void _setFromPointer(const rt::MouseEvent& e);

  double m_progH = NAN;
  std::shared_ptr<rt::Sprite> m_sbox;
  rt::DisplayObjectPtr m_bg;
  rt::DisplayObjectPtr m_sbtn;
  std::shared_ptr<rt::Shape> m_progShp;
  int m_nBtnDrag = 0;
  rt::Point m_downPt, m_downPos;
  std::weak_ptr<rt::EventDispatcher> m_stage;
  bool m_listeningPlayer = false;
};

}  // namespace vela
