#include "vela/engine/element/VLContentElements.h"

#include "vela/engine/component/VLImgButton.h"
#include "vela/engine/element/VLButton.h"
#include "vela/engine/element/VLCamera.h"
#include "vela/engine/element/VLCard.h"
#include "vela/engine/element/VLEmbedMovie.h"
#include "vela/engine/element/VLIFrame.h"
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
#include "vela/engine/element/activity/VLPopupBtn.h"
#include "vela/engine/element/activity/VLSyncReader.h"
#include "vela/engine/element/activity/VLRecord.h"
#include "vela/engine/element/activity/VLRecordCustomUI.h"
#include "vela/engine/element/activity/VLRecordSmallUI.h"
#include "vela/engine/element/base/VLComponent.h"
#include "vela/engine/element/base/VLPage.h"
#include "vela/engine/element/base/VLPageHost.h"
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
  // Embedded movies, the camera preview and web frames.
  row<VLEmbedMovie>();
  row<VLCamera>();
  row<VLIFrame>();
  // Question text, typed answers and the explanation panel.
  row<VLActivityText>();
  row<VLExplanationText>();
  row<VLInputBox>();
  row<VLExplanation>();
  row<VLOptionBox>();
  // The popup button of linked exercises and the frame of a media element's script.
  row<VLPopupBtn>();
  row<VLSyncReader>();
  // The speaking element, its small skin and the skin made of its page's elements, and the
  // page's search form of a script line.
  row<VLRecord>();
  VLRecord::setSkinMaker(VLRecord::Skin::Small, [](VLRecord& element, VLRecord::Skin) {
    return std::static_pointer_cast<IRecorderComp>(rt::make<VLRecordSmallUI>(element));
  });
  VLRecord::setSkinMaker(VLRecord::Skin::Custom, [](VLRecord& element, VLRecord::Skin) {
    return std::static_pointer_cast<IRecorderComp>(rt::make<VLRecordCustomUI>(element));
  });
  VLPageHost::toRecgSearch = [](const std::string& text) { return VLRecord::toRecgSearch(text); };
  VLComponent::setButtonMaker([](VLComponent& element, const pugi::xml_node& node, std::function<void()> loaded) {
    auto b = VLImgButton::getInstance(&element, std::move(loaded));
    b->initByXML(node);
    // The element lets go of it by destroying it; it goes back to the pool then.
    return std::shared_ptr<IComponentInfo>(b.get(), [b](IComponentInfo*) mutable { VLImgButton::returnInstance(b); });
  });
}

}  // namespace vela
