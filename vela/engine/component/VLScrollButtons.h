#pragma once
// VLScrollButtons: the two sibling buttons that scroll an element's content while they are
// held. They are found by id among the owner's direct children (buttons only), kept in line
// with the scroller (up disabled at the start of the content, down at its end, both when it
// does not scroll) and, while one is held down, move the content 10 px a frame.
#include <functional>
#include <memory>
#include <string>

#include "rt/core/Connection.h"

namespace vela {

class VLElement;
class VLScroller;

class VLScrollButtons {
public:
  static constexpr double STEP = 10;  // pixels per frame while a button is held

  // element: whose owner holds the buttons and whose frames drive the stepping; scroller:
  // the scroller the buttons move, asked each time (none: nothing to scroll).
  VLScrollButtons(VLElement& element, std::function<VLScroller*()> scroller);
  ~VLScrollButtons();
  VLScrollButtons(const VLScrollButtons&) = delete;
  VLScrollButtons& operator=(const VLScrollButtons&) = delete;

  // Looks the buttons up (an empty id, a missing element, the element itself or an element
  // that is not a button count as none) and brings them in line once the owner has loaded.
  void find(const std::string& upId, const std::string& downId);
  // Stops stepping and lets go of the buttons and of the owner.
  void forget();
  bool any() const { return m_on && (!m_on->up.expired() || !m_on->down.expired()); }
  VLElement* up() const { return m_on ? m_on->up.lock().get() : nullptr; }
  VLElement* down() const { return m_on ? m_on->down.lock().get() : nullptr; }
  // Follows the scroller's changes (only when there is a button).
  void listenScroller(bool on);
  // Sets each button's disabled state from the scroller's position (only on a change).
  void changedScroll();
  // Ends the stepping of a held button.
  void stop();
  bool stepping() const { return m_on && static_cast<bool>(m_on->frames); }

private:
  void buttonState(const std::weak_ptr<VLElement>& button);
  void onFrame();

  VLElement& m_element;
  std::function<VLScroller*()> m_scroller;
  // The buttons and what follows them: made when buttons are first found (most scrolling
  // elements have none).
  struct Buttons {
    std::weak_ptr<VLElement> up, down, held;
    rt::Connections buttonConns;
    rt::Connection ownerConn, scrollerConn, frames;
  };
  std::unique_ptr<Buttons> m_on;
};

}  // namespace vela
