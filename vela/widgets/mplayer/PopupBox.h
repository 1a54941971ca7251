#pragma once
// PopupBox: a bar button that opens a small popup above itself (the volume slider, the speed
// and language choices). With a hover pointer the popup opens when the pointer rolls over the
// button and closes when it leaves the box; on touch devices the button toggles it. While
// open, a transparent area covers popup and button, so moving from one to the other does not
// count as leaving. The popup closes when the box leaves the screen or is cleared.
#include <memory>

#include "rt/core/Event.h"
#include "rt/display/Sprite.h"
#include "vela/widgets/mplayer/ButtonObj.h"
#include "vela/widgets/mplayer/base/MPRBase.h"
#include "rt/core/Connection.h"

namespace vela {

class PopupBox : public rt::Sprite {
public:
  explicit PopupBox(MPRBase* player);
  ~PopupBox() override;

  // The width the bar reserves: the button's alone.
  double btnWidth() const { return m_button ? m_button->width() : 0; }
  bool isOpen() const { return m_popup && m_popup->parent() == this; }
  void open();
  void close();
  virtual void clear() { close(); }
  virtual void unload();

  ButtonObj* button() const { return m_button.get(); }
  rt::DisplayObject* popup() const { return m_popup.get(); }

protected:
  // Called by subclasses' initUI once the button and the popup exist.
  void wire(ButtonObjPtr button, rt::DisplayObjectPtr popup);
  // Redraws from the player's values.
  virtual void redraw() = 0;
  // Whether the pointer rolling over the button opens the popup.
  virtual bool opensOnRollOver() const { return true; }
  // A press (touch) or click (touch and hover) on the button; the default toggles on a press.
  virtual void buttonDown() { isOpen() ? close() : open(); }
  virtual void buttonClick() {}
  virtual void opened() {}
  virtual void closed() {}
  // Per-player listeners, removed at unload.
  virtual void listenPlayer(bool on) = 0;

  MPRBase* m_player;
  ButtonObjPtr m_button;
  rt::DisplayObjectPtr m_popup;
  bool m_hover;

private:
  void _buttonOver(rt::Event&);
  void _boxOut(rt::Event&);
  void _buttonDown(rt::Event&);
  void _buttonClick(rt::Event&);
  void _removed(rt::Event&);
  void listen(bool on);
  bool m_listening = false;

protected:
  // Listeners registered on other objects (and on this one) that call this object.
  rt::Connections m_conns;
};

}  // namespace vela
