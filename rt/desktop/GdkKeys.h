#pragma once
// The runtime's key code of a GDK key, shared by the window and the text field.
#include <gdk/gdk.h>

#include <cstdint>

#include "rt/core/Event.h"

namespace rt {

// Named keys by their code; letters (either case) and digits by their upper-case character;
// 0 for any other key.
inline std::uint32_t keyCodeOf(guint keyval) {
  switch (keyval) {
    case GDK_KEY_BackSpace: return Keyboard::BACKSPACE;
    case GDK_KEY_Tab: return Keyboard::TAB;
    case GDK_KEY_Return: case GDK_KEY_KP_Enter: return Keyboard::ENTER;
    case GDK_KEY_Escape: return Keyboard::ESCAPE;
    case GDK_KEY_space: return Keyboard::SPACE;
    case GDK_KEY_Left: return Keyboard::LEFT;
    case GDK_KEY_Up: return Keyboard::UP;
    case GDK_KEY_Right: return Keyboard::RIGHT;
    case GDK_KEY_Down: return Keyboard::DOWN;
    case GDK_KEY_Delete: return Keyboard::DELETE;
    default: break;
  }
  guint upper = gdk_keyval_to_upper(keyval);
  if ((upper >= 'A' && upper <= 'Z') || (upper >= '0' && upper <= '9')) return upper;
  return 0;
}

}  // namespace rt
