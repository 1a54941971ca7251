#include "vela/engine/element/VLContentElements.h"

#include "vela/engine/component/VLImgButton.h"
#include "vela/engine/element/VLButton.h"
#include "vela/engine/element/VLCard.h"
#include "vela/engine/element/VLImage.h"
#include "vela/engine/element/VLLineElement.h"
#include "vela/engine/element/VLMask.h"
#include "vela/engine/element/VLSimpleBoxes.h"
#include "vela/engine/element/VLTextBox.h"
#include "vela/engine/element/activity/VLActivityText.h"
#include "vela/engine/element/activity/VLExplanation.h"
#include "vela/engine/element/activity/VLExplanationText.h"
#include "vela/engine/element/activity/VLInputBox.h"
#include "vela/engine/element/activity/VLOptionBox.h"
#include "vela/engine/element/activity/VLPuzzleSrc.h"
#include "vela/engine/element/activity/VLPuzzleSrcBox.h"
#include "vela/engine/element/activity/VLPuzzleTgt.h"
#include "vela/engine/element/base/VLComponent.h"
#include "vela/engine/element/base/VLPage.h"
#include "vela/engine/element/table/VLTable.h"
#include "vela/engine/player/VLEngineImages.h"
#include "vela/widgets/mplayer/ControlGroup.h"

namespace vela {

namespace {
template <class T>
void row() {
  VLElement::setTagClass(T::TAG, [](const pugi::xml_node& n, VLContainer* o) { return T::getInstance(n, o); });
}
}  // namespace

void VLContentElements::install() {
  VLEngineImages::install();
  // Media players build their controls with the overlay control group.
  ControlGroup::install();
  VLPage::registerTag();
  row<VLTextBox>();
  row<VLImage>();
  row<VLBGBox>();
  row<VLClip>();
  row<VLPanorama>();
  row<VLChart>();
  row<VLImageList>();
  row<VLMath>();
  row<VLButton>();
  row<VLToggleButton>();
  row<VLCard>();
  row<VLMask>();
  row<VLLineElement>();
  row<VLTable>();
  // Question text, typed answers and the explanation panel.
  row<VLActivityText>();
  row<VLExplanationText>();
  row<VLInputBox>();
  row<VLExplanation>();
  row<VLOptionBox>();
  // The word bank, the object puzzle's pieces, its targets and their clips.
  row<VLPuzzleSrcBox>();
  row<VLPuzzleSrc>();
  row<VLPuzzleTgt>();
  row<VLPuzzleTgtClip>();
  VLComponent::setButtonMaker([](VLComponent& element, const pugi::xml_node& node, std::function<void()> loaded) {
    auto b = VLImgButton::getInstance(&element, std::move(loaded));
    b->initByXML(node);
    // The element lets go of it by destroying it; it goes back to the pool then.
    return std::shared_ptr<IComponentInfo>(b.get(), [b](IComponentInfo*) mutable { VLImgButton::returnInstance(b); });
  });
}

}  // namespace vela
