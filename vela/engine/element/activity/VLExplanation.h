#pragma once
// VLExplanation: the explanation panel of an activity page ("zeto:explanation"), a container
// that starts hidden and transparent whatever its style says; its page shows and hides it as
// an overlay above the page content. A page holds at most one.
#include "vela/engine/element/base/VLContainer.h"
#include "vela/engine/element/base/VLPooled.h"

namespace vela {

class VLExplanation : public VLPooled<VLExplanation, VLContainer> {
public:
  static constexpr const char* TAG = "zeto:explanation";

  SetupResult init(const pugi::xml_node& node, VLContainer* owner) override;
  IEtcElement::Kind etcKind() const override { return IEtcElement::Kind::Explanation; }
};

}  // namespace vela
