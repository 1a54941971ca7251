#pragma once
// ButtonObj: a skinned button built from separate looks (up, over, disabled, down, down-over)
// with an enabled state and an optional toggle state. The looks stay attached, stacked from
// bottom to top (disabled, up, over, down, down-over), and alpha alone shows exactly one of
// them. Over looks are used only where the device has a hover pointer. The button dispatches
// nothing of its own: owners listen for click or pointer-down and set `on` themselves.
#include <memory>

#include "rt/core/Event.h"
#include "rt/display/Sprite.h"
#include "rt/core/Connection.h"

namespace vela {

class ButtonObj : public rt::Sprite {
public:
  // Null without an up look (owners take that as the absence of the button).
  static std::shared_ptr<ButtonObj> make(rt::DisplayObjectPtr up, rt::DisplayObjectPtr over = nullptr,
                                         rt::DisplayObjectPtr disable = nullptr, rt::DisplayObjectPtr down = nullptr,
                                         rt::DisplayObjectPtr downOver = nullptr, bool toggle = false);
  ButtonObj(rt::DisplayObjectPtr up, rt::DisplayObjectPtr over, rt::DisplayObjectPtr disable,
            rt::DisplayObjectPtr down, rt::DisplayObjectPtr downOver, bool toggle);
  ~ButtonObj() override;

  bool enable() const { return m_enable; }
  void setEnable(bool v);
  bool on() const { return m_on; }
  void setOn(bool v);
  // Shows or hides the button and forgets hover and press.
  void setButtonVisible(bool v);
  bool isToggle() const { return m_bToggle; }
  void unload();

  // The look that shows now (for owners and tests).
  rt::DisplayObject* shownLook() const;
  rt::DisplayObject* upLook() const { return m_out.get(); }
  rt::DisplayObject* overLook() const { return m_over.get(); }
  rt::DisplayObject* disableLook() const { return m_disable.get(); }
  rt::DisplayObject* downLook() const { return m_down.get(); }
  rt::DisplayObject* downOverLook() const { return m_down_over.get(); }

private:
  void _view();
  void _rollOver(rt::Event&);
  void _rollOut(rt::Event&);
  void _mouseDown(rt::Event&);
  void _mouseUP(rt::Event&);
  void listen(bool on);

  rt::DisplayObjectPtr m_out, m_over, m_disable, m_down, m_down_over;
  bool m_bToggle = false;
  bool m_enable = true;
  bool m_on = false;
  bool m_isOver = false;
  bool m_isDown = false;
  bool m_hover = true;
  bool m_listening = false;

protected:
  // Listeners registered on other objects (and on this one) that call this object.
  rt::Connections m_conns;
};

using ButtonObjPtr = std::shared_ptr<ButtonObj>;

}  // namespace vela
