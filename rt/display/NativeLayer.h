#pragma once
// NativeLayer: the layer over the whole display tree where a host without native views (the
// headless host) draws their stand-ins (text-input fields, dialogs, toasts), so that a
// snapshot of the stage shows what a device would show over it. One per stage, made on first
// use; it stays the stage's topmost child when others are added after it.
#include <memory>

#include "rt/display/Shape.h"

namespace rt {

class Stage;

class NativeLayer : public Sprite {
public:
  static constexpr const char* NAME = "rt.nativeLayer";
  // The stage's layer, made and put on top on first use.
  static std::shared_ptr<NativeLayer> of(Stage& stage);
  // The stage's layer, or null when nothing has made one.
  static std::shared_ptr<NativeLayer> find(const Stage& stage);
};

using NativeLayerPtr = std::shared_ptr<NativeLayer>;

}  // namespace rt
