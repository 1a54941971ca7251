#include "vela/engine/element/VLContentElements.h"

#include "vela/engine/component/VLImgButton.h"
#include "vela/engine/element/VLAudio.h"
#include "vela/engine/element/VLButton.h"
#include "vela/engine/element/VLCamera.h"
#include "vela/engine/element/VLCard.h"
#include "vela/engine/element/VLEmbedMovie.h"
#include "vela/engine/element/VLIFrame.h"
#include "vela/engine/element/VLImage.h"
#include "vela/engine/element/VLLineElement.h"
#include "vela/engine/element/VLMask.h"
#include "vela/engine/element/VLPlayElement.h"
#include "vela/engine/element/VLSimpleBoxes.h"
#include "vela/engine/element/VLTextBox.h"
#include "vela/engine/element/activity/VLActivityButtons.h"
#include "vela/engine/element/VLVideo.h"
#include "vela/engine/element/activity/VLActivityText.h"
#include "vela/engine/element/activity/VLExplanation.h"
#include "vela/engine/element/activity/VLExplanationText.h"
#include "vela/engine/element/activity/VLInputBox.h"
#include "vela/engine/element/activity/VLMC.h"
#include "vela/engine/element/activity/VLMCNum.h"
#include "vela/engine/element/activity/VLLineBox.h"
#include "vela/engine/element/activity/VLMCard.h"
#include "vela/engine/element/activity/VLOptionBox.h"
#include "vela/engine/element/activity/VLPopupBtn.h"
#include "vela/engine/element/activity/VLStory.h"
#include "vela/engine/element/activity/VLSyncReader.h"
#include "vela/engine/element/activity/VLTalkBox.h"
#include "vela/engine/element/activity/VLRecord.h"
#include "vela/engine/element/activity/VLRecordCommonUI.h"
#include "vela/engine/element/activity/VLRecordCustomUI.h"
#include "vela/engine/element/activity/VLRecordSmallUI.h"
#include "vela/engine/element/activity/VLResultBox.h"
#include "vela/engine/element/activity/VLDraw.h"
#include "vela/engine/element/activity/VLHelper.h"
#include "vela/engine/element/activity/VLStartStopBtn.h"
#include "vela/engine/element/activity/VLStroke.h"
#include "vela/engine/element/activity/VLTextInputArea.h"
#include "vela/engine/element/activity/VLTimer.h"
#include "vela/engine/element/activity/VLPuzzleSrc.h"
#include "vela/engine/element/activity/VLPuzzleSrcBox.h"
#include "vela/engine/element/activity/VLPuzzleTgt.h"
#include "vela/engine/element/base/IPageTextArea.h"
#include "vela/engine/element/activity/VLRecordZETOUI.h"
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
  // Audio and video with their players and scripts.
  row<VLAudio>();
  row<VLVideo>();
  // Question text, typed answers and the explanation panel.
  row<VLActivityText>();
  row<VLExplanationText>();
  row<VLInputBox>();
  row<VLExplanation>();
  row<VLOptionBox>();
  // The popup button of linked exercises and the frame of a media element's script.
  row<VLPopupBtn>();
  row<VLSyncReader>();
  // The speaking element, its skins (clip skins and the one made of its page's elements) and the
  // page's search form of a script line.
  row<VLRecord>();
  VLRecord::setSkinMaker(VLRecord::Skin::Small, [](VLRecord& element, VLRecord::Skin) {
    return std::static_pointer_cast<IRecorderComp>(rt::make<VLRecordSmallUI>(element));
  });
  VLRecord::setSkinMaker(VLRecord::Skin::Pitch, [](VLRecord& element, VLRecord::Skin) {
    return std::static_pointer_cast<IRecorderComp>(rt::make<VLRecordZETOUI>(element));
  });
  VLRecord::setSkinMaker(VLRecord::Skin::Common, [](VLRecord& element, VLRecord::Skin) {
    return std::static_pointer_cast<IRecorderComp>(rt::make<VLRecordCommonUI>(element));
  });
  VLRecord::setSkinMaker(VLRecord::Skin::Custom, [](VLRecord& element, VLRecord::Skin) {
    return std::static_pointer_cast<IRecorderComp>(rt::make<VLRecordCustomUI>(element));
  });
  VLPageHost::toRecgSearch = [](const std::string& text) { return VLRecord::toRecgSearch(text); };
  // A portfolio's speaking element reads and fills the page's free text areas.
  VLRecord::pageParts().areaText = [](VLPage& page, const std::string& id) -> std::optional<std::string> {
    auto* a = dynamic_cast<IPageTextArea*>(page.getChildByID(id, true));
    return a ? std::optional<std::string>(a->getInputText()) : std::nullopt;
  };
  VLRecord::pageParts().setAreaText = [](VLPage& page, const std::string& id, const std::string& text) {
    if (auto* a = dynamic_cast<IPageTextArea*>(page.getChildByID(id, true))) a->setText(text);
  };
  // The speaking element replays the question audio or video through its player.
  VLRecord::setQuestionPlayerOf([](VLElement& media) -> MPRBase* {
    auto* m = dynamic_cast<VLPlayElement*>(&media);
    return m ? m->player() : nullptr;
  });
  // Multiple choice and its badges, the activity buttons and the result popup.
  row<VLMC>();
  row<VLMCNum>();
  row<VLConfirmBtn>();
  row<VLResetBtn>();
  row<VLCloseBtn>();
  row<VLUnknownBtn>();
  row<VLResultBox>();
  // Line matching, memory cards and story cards.
  row<VLLineBox>();
  row<VLMCard>();
  row<VLStory>();
  // The activity clock, the helper, the reading button, tracing, stroke order, the text area.
  row<VLTimer>();
  row<VLHelper>();
  row<VLStartStopBtn>();
  row<VLDraw>();
  row<VLStroke>();
  row<VLTextInputArea>();
  // The word bank, the object puzzle's pieces, its targets and their clips.
  row<VLPuzzleSrcBox>();
  row<VLPuzzleSrc>();
  row<VLPuzzleTgt>();
  row<VLPuzzleTgtClip>();
  // The dialogue element, and the talk progress its page's speaking element reads.
  row<VLTalkBox>();
  VLTalkBox::installPageParts();
  VLComponent::setButtonMaker([](VLComponent& element, const pugi::xml_node& node, std::function<void()> loaded) {
    auto b = VLImgButton::getInstance(&element, std::move(loaded));
    b->initByXML(node);
    // The element lets go of it by destroying it; it goes back to the pool then.
    return std::shared_ptr<IComponentInfo>(b.get(), [b](IComponentInfo*) mutable { VLImgButton::returnInstance(b); });
  });
}

}  // namespace vela
