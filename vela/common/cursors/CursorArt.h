#pragma once
// CursorArt: the pictures of the engine's bitmap cursors, drawn once in code (black outlines
// on white, so that the pen and fill pictures can be tinted), by their asset names.
#include <string>

#include "rt/display/BitmapData.h"

namespace vela {

class CursorArt {
public:
  // A fresh bitmap of the named picture ("CurWaitClass", "CurPenClass" ...); null for an
  // unknown name.
  static rt::BitmapDataPtr picture(const std::string& className);
};

}  // namespace vela
