/*
 * Turns a tap into one operation of the page that holds the button. The common init adds the click
 * listener, and each subclass's onTap looks the page up at that moment and does nothing without
 * one. The look goes through setComponentType, which asks the subclass's clipFor for a drawn clip
 * and leaves the rest to the base component. returnMe drops the listener and the clip, so that a
 * button taken from the pool again starts without them.
 */
#include "vela/engine/element/activity/VLActivityButtons.h"

#include "rt/core/Event.h"
#include "vela/common/util/StrUtil.h"
#include "vela/engine/LoadState.h"
#include "vela/engine/VLAttr.h"
#include "vela/engine/activity/VLActivity.h"
#include "vela/engine/component/VLActivityArt.h"
#include "vela/engine/component/VLVectorButtons.h"
#include "vela/engine/element/base/IPageParts.h"
#include "vela/engine/element/base/VLBody.h"
#include "vela/engine/element/base/VLPage.h"

namespace vela {

namespace {
bool accepted(const std::string& type) {
  return type == VLActivityButton::ICON_TYPE_01 || type == VLActivityButton::ICON_TYPE_02 ||
         type == VLActivityButton::ICON_TYPE_NONE || type == VLComponent::ICON_TYPE_BUTTON;
}
}  // namespace

// --- the common look and tap ----------------------------------------------------------------

VLPage* VLActivityButton::page() const { return dynamic_cast<VLPage*>(ownerPage()); }

SetupResult VLActivityButton::init(const pugi::xml_node& node, VLContainer* owner) {
  m_tap = addEventListener(rt::MouseEvent::CLICK, [this](rt::Event&) { onTap(); });
  return VLComponent::init(node, owner);
}

// A value that is not accepted becomes the subclass's fallback: "abc" gives iconType01 on the
// close button and iconType02 on the others. The old component is released before the new one is
// made.
void VLActivityButton::setComponentType(const std::string& value) {
  const std::string type = accepted(value) ? value : std::string(fallbackType());
  releaseComponent();
  m_clipName = clipFor(type);
  auto clip = m_clipName.empty() ? nullptr : VLActivityArt::make(m_clipName);
  // A name for which no clip could be made counts as no drawn look, so clipName() tells what is
  // really shown.
  if (!clip) m_clipName.clear();
  setUseHandCursor(!clip);
  setButtonMode(!clip);
  if (clip) {
    m_comp = std::make_shared<VLVectorBtn>(clip, clip->getChildByName("btn_off"), clip->getChildByName("btn_on"));
    addNextBG(m_comp->disp());
    m_componentType = type;
  } else {
    VLComponent::setComponentType(type);
  }
  // An element that is already loaded has to lay out its new look at once.
  if (loadState() >= LoadState::LOADED) resized();
}

void VLActivityButton::returnMe() {
  m_tap.disconnect();
  releaseComponent();
  m_clipName.clear();
  VLComponent::returnMe();
}

// --- confirm ------------------------------------------------------------------------------

SetupResult VLConfirmBtn::init(const pugi::xml_node& node, VLContainer* owner) {
  SetupResult r = VLPooled::init(node, owner);
  if (!r.ok()) return r;
  // A second confirm button fails the page's set-up (the page keeps the first).
  if (VLPage* p = page(); p && id() != ID_SAVE) p->setConfirmbtn(this);
  return r;
}

std::string VLConfirmBtn::clipFor(const std::string& type) const {
  if (id() == ID_SAVE) return "BTN_SAVE_TEXT";
  if (type == ICON_TYPE_01) return "BTN_CONFIRM";
  if (type == ICON_TYPE_02) return "BTN_CONFIRM_TEXT";
  return "";
}

void VLConfirmBtn::onTap() {
  VLPage* p = page();
  if (!p) return;
  if (id() == ID_SAVE) {
    // The cast also covers the lookup that finds nothing: without a recorder under that id the tap
    // has no effect.
    if (auto* recorder = dynamic_cast<IPageRecorder*>(p->getChildByID(ID_RECORD, true))) recorder->save();
    return;
  }
  p->clickConfirm();
}

// --- retry --------------------------------------------------------------------------------

SetupResult VLResetBtn::init(const pugi::xml_node& node, VLContainer* owner) {
  // A limit of 0 means any number of restarts, as onTap tests the limit only above 0.
  m_limit = StrUtil::nteUInt(node.attribute(VLAttr::DATA_RETRY_LIMIT), 0);
  m_count = 0;
  return VLPooled::init(node, owner);
}

bool VLResetBtn::load() {
  if (!VLPooled::load()) return false;
  m_count = 0;
  return true;
}

void VLResetBtn::initElement() {
  m_count = 0;
  VLPooled::initElement();
}

void VLResetBtn::returnMe() {
  m_count = 0;
  m_limit = 0;
  VLPooled::returnMe();
}

std::string VLResetBtn::clipFor(const std::string& type) const {
  if (type == ICON_TYPE_01) return "BTN_RESET";
  if (type == ICON_TYPE_02) return "BTN_RESET_TEXT";
  return "";
}

void VLResetBtn::onTap() {
  VLPage* p = page();
  // With a limit of 2 the taps at counts 0 and 1 restart the page, and the third is ignored.
  if (!p || (m_limit > 0 && m_count >= m_limit)) return;
  // The page's restart resets this button too; the count goes on from before it.
  const std::uint32_t kept = m_count;
  p->retry();
  // Set from the kept value and not incremented, because the restart may have zeroed m_count: a
  // kept 1 must give 2.
  m_count = kept + 1;
}

// --- close --------------------------------------------------------------------------------

std::string VLCloseBtn::clipFor(const std::string& type) const {
  if (type == ICON_TYPE_01) return "BTN_CLOSE";
  if (type == ICON_TYPE_02) return "BTN_CLOSE_TEXT";
  return "";
}

void VLCloseBtn::onTap() {
  VLPage* p = page();
  if (!p) return;
  if (id() == ID_EXPLANATION_CLOSE) {
    p->toggleExplanation();
  } else if (id() == ID_CLOSE) {
    // Only a popup that was really taken away counts as done: the base page, or a close
    // that a listener refused, leaves the activity as it was.
    auto* body = dynamic_cast<VLBody*>(ownerBody());
    if (body && body->removePage(p) && p->activity()) p->activity()->setUserInputAll();
  }
}

// --- don't know ---------------------------------------------------------------------------

void VLUnknownBtn::onTap() {
  if (VLPage* p = page()) p->clickUnknown();
}

}  // namespace vela
