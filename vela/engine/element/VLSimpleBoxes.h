#pragma once
// The element kinds with little or no content of their own: the background box (background
// and border only), the clip (a grouping container) and the placeholders of panorama, chart,
// image list and math, which show their box and nothing else.
#include "vela/engine/element/base/VLContainer.h"
#include "vela/engine/element/base/VLPooled.h"

namespace vela {

// Complete as soon as background and icon are: there is no content to wait for.
template <class Derived>
class VLEmptyBox : public VLPooled<Derived, VLElement> {
public:
  using VLPooled<Derived, VLElement>::VLPooled;
  bool load() override {
    bool started = VLElement::load();
    this->contentLoadComplete();
    return started;
  }
};

class VLBGBox : public VLEmptyBox<VLBGBox> {
public:
  static constexpr const char* TAG = "zeto:bgbox";
  // Kinds built on the background box pass their own tag.
  explicit VLBGBox(std::string type = TAG) : VLEmptyBox(std::move(type)) {}
};

class VLPanorama : public VLEmptyBox<VLPanorama> {
public:
  static constexpr const char* TAG = "zeto:panorama";
};

class VLChart : public VLEmptyBox<VLChart> {
public:
  static constexpr const char* TAG = "zeto:chart";
};

class VLImageList : public VLEmptyBox<VLImageList> {
public:
  static constexpr const char* TAG = "zeto:imagelist";
};

class VLMath : public VLEmptyBox<VLMath> {
public:
  static constexpr const char* TAG = "zeto:math";
};

class VLClip : public VLPooled<VLClip, VLContainer> {
public:
  static constexpr const char* TAG = "zeto:clip";
  bool load() override;
};

}  // namespace vela
