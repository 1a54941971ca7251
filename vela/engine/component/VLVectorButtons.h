#pragma once
// The small hosted components built from artwork that comes with the application:
// - VLComponentInfo: any display object as a component (marks, popup clips);
// - VLVectorBtn: a skin with an off and an on look, on while pressed;
// - VLVectorIconOnOff: two icons, one shown at a time by opacity;
// - VLVectorToggleButton: two skinned buttons, one visible at a time;
// - VLDualButton: play and stop buttons side by side, one enabled at a time.
// Their graphics exist when they are made: they are always loaded and load does nothing.
#include <cmath>
#include <memory>

#include "rt/core/Event.h"
#include "rt/display/Sprite.h"
#include "vela/engine/component/IToggleButton.h"
#include "vela/widgets/mplayer/ButtonObj.h"
#include "rt/core/Connection.h"

namespace vela {

// Measures a display object at the identity transform.
rt::Point naturalSizeOf(rt::DisplayObject& d);

// A component whose graphics exist when it is made: always loaded, loading does nothing, and
// its original size is what the maker measured.
template <class Component>
class VLReadyComponent : public Component {
public:
  bool isLoaded() const override { return true; }
  double width_org() const override { return m_w; }
  double height_org() const override { return m_h; }
  void load() override {}

protected:
  double m_w = NAN, m_h = NAN;
};

class VLComponentInfo : public VLReadyComponent<IComponentInfo> {
public:
  explicit VLComponentInfo(rt::DisplayObjectPtr d);
  rt::DisplayObjectPtr disp() override { return m_d; }
  void destory() override;

private:
  rt::DisplayObjectPtr m_d;
};

class VLVectorBtn : public VLReadyComponent<IComponentInfo> {
public:
  VLVectorBtn(std::shared_ptr<rt::DisplayObjectContainer> skin, rt::DisplayObjectPtr off, rt::DisplayObjectPtr on);
  ~VLVectorBtn() override;
  rt::DisplayObjectPtr disp() override { return m_skin; }
  void destory() override;
  void setVisible(bool v);
  bool pressed() const { return m_on && m_on->alpha() == 1; }

private:
  void listen(bool on);
  void show(bool pressed);
  std::shared_ptr<rt::DisplayObjectContainer> m_skin;
  rt::DisplayObjectPtr m_off, m_on;
  bool m_listening = false;

protected:
  // Listeners registered on other objects (and on this one) that call this object.
  rt::Connections m_conns;
};

class VLVectorIconOnOff : public rt::Sprite, public VLReadyComponent<IToggleButton> {
public:
  VLVectorIconOnOff(rt::DisplayObjectPtr off, rt::DisplayObjectPtr on);
  rt::DisplayObjectPtr disp() override { return shared(); }
  // The icons go; the empty container stays where the host put it.
  void destory() override;
  bool on() const override { return m_isOn; }
  void setOn(bool v) override;

private:
  rt::DisplayObjectPtr m_off, m_on;
  bool m_isOn = false;
};

class VLVectorToggleButton : public rt::Sprite, public VLReadyComponent<IToggleButton> {
public:
  VLVectorToggleButton(ButtonObjPtr off, ButtonObjPtr on);
  rt::DisplayObjectPtr disp() override { return shared(); }
  void destory() override;
  bool on() const override { return m_on && m_on->visible(); }
  void setOn(bool v) override;

private:
  ButtonObjPtr m_off, m_on;
};

class VLDualButton : public rt::Sprite, public VLReadyComponent<IToggleButton> {
public:
  VLDualButton(ButtonObjPtr play, ButtonObjPtr stop);
  rt::DisplayObjectPtr disp() override { return shared(); }
  void destory() override;
  // On: stop enabled, play disabled.
  bool on() const override { return m_stop && m_stop->enable(); }
  void setOn(bool v) override;

private:
  ButtonObjPtr m_play, m_stop;
};

}  // namespace vela
