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
  bool any() const { return !m_up.expired() || !m_down.expired(); }
  VLElement* up() const { return m_up.lock().get(); }
  VLElement* down() const { return m_down.lock().get(); }
  // Follows the scroller's changes (only when there is a button).
  void listenScroller(bool on);
  // Sets each button's disabled state from the scroller's position (only on a change).
  void changedScroll();
  // Ends the stepping of a held button.
  void stop();
  bool stepping() const { return static_cast<bool>(m_frames); }

private:
  void buttonState(const std::weak_ptr<VLElement>& button);
  void onFrame();

  VLElement& m_element;
  std::function<VLScroller*()> m_scroller;
  std::weak_ptr<VLElement> m_up, m_down, m_held;
  rt::Connections m_buttonConns;
  rt::Connection m_ownerConn, m_scrollerConn, m_frames;
};

}  // namespace vela
