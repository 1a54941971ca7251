/*
 * Releases the player's local stream while the view box turns the page and reconnects it
 * afterwards. load adds the two flip listeners and unload drops them. m_isClear marks a released
 * stream: flipRunning sets it, and flipEnded or playElement, whichever comes first, clears it and
 * reconnects, so one release is not reconnected twice.
 */
#include "vela/engine/element/VLVideo.h"

#include "vela/engine/element/base/VLPageHost.h"
#include "vela/engine/events/VelaEvent.h"

namespace vela {

bool VLVideo::onCurrentSlot() const {
  VLBody* body = ownerBody();
  return body && VLPageHost::currentBody && VLPageHost::currentBody() == body;
}

bool VLVideo::load() {
  m_isClear = false;
  if (!VLPlayElement::load()) return false;
  m_flipConns.clear();
  if (rt::EventDispatcher* vbox = VLPageHost::viewBox ? VLPageHost::viewBox() : nullptr) {
    m_flipConns += vbox->addEventListener(VelaEvent::FLIP_RUNNING, [this](rt::Event&) { flipRunning(); });
    m_flipConns += vbox->addEventListener(VelaEvent::FLIP_ENDED, [this](rt::Event&) { flipEnded(); });
  }
  return true;
}

void VLVideo::unload() {
  m_isClear = false;
  m_flipConns.clear();
  VLPlayElement::unload();
}

void VLVideo::flipRunning() {
  // The slot being left is still the current one when the turn starts.
  if (m_isClear || !onCurrentSlot()) return;
  m_player->disposeLocalStream();
  m_isClear = true;
}

void VLVideo::flipEnded() {
  // The turn may end on another slot; the flag then stays set until this one is current again.
  if (!m_isClear || !onCurrentSlot()) return;
  m_isClear = false;
  m_player->reconnectLocalStream();
}

void VLVideo::playElement(bool byUser) {
  if (m_isClear && onCurrentSlot()) {
    m_isClear = false;
    m_player->reconnectLocalStream();
  }
  VLPlayElement::playElement(byUser);
}

}  // namespace vela
