#include "vela/engine/element/activity/VLPopupBtn.h"

#include "rt/data/Json.h"
#include "vela/common/util/StrUtil.h"
#include "vela/engine/activity/VLActivity.h"
#include "vela/engine/activity/VLActivityData.h"
#include "vela/engine/activity/VLActivityGroup.h"
#include "vela/engine/component/VLSyncObj.h"
#include "vela/engine/element/base/VLBody.h"
#include "vela/engine/element/base/VLPage.h"
#include "vela/engine/format/model/VLBackground.h"

namespace vela {

SetupResult VLPopupBtn::init(const pugi::xml_node& node, VLContainer* owner) {
  m_link.reset();
  m_line.reset();
  m_media.reset();
  SetupResult r = VLButton::init(node, owner);
  if (!r.ok()) return r;
  Json obj;
  if (id() == ID_ACTIVITY_POPUP_BUTTON) {
    if (auto act = pageActivity()) obj = act->getValue("data-popup-activity");
  } else if (const char* text = node.attribute("data-popup-activity").value(); *text) {
    obj = rt::parseJson(text, nullptr, {VLActivity::MAX_DATA_DEPTH}).value_or(Json());
  }
  m_link = VLActivityLink::getInstance(obj);  // none without an idx of 0 or more
  m_opensOnTap = StrUtil::nteBool(node.attribute("autoplay"), true);
  m_popupData = StrUtil::nteString(node.attribute("data-popup-data"), POPUP_DATA_NONE);
  return r;
}

void VLPopupBtn::setBaseBody(VLElement* body) {
  VLButton::setBaseBody(body);
  auto* slot = dynamic_cast<VLBody*>(body);
  if (!m_link || !slot) return;
  // A new answer record for the linked page at every attachment.
  const std::string unic = StrUtil::getUnic();
  slot->setBlankUserInput(m_link->idx(), unic, true);
  m_link->setUnic(unic);
}

bool VLPopupBtn::load() {
  const bool started = VLButton::load();
  // Taps reach onClick through the button; the hand cursor shows only when they open a popup.
  m_listening = m_opensOnTap && m_link;
  setUseHandCursor(m_listening);
  return started;
}

void VLPopupBtn::onClick() {
  if (m_listening) doPopup(true, true);
}

void VLPopupBtn::myDrawBG() {
  // The whole box takes taps, also without a picture or a fill.
  if (VLBackground* bg = background()) bg->fillInvisiblyWhenEmpty();
  VLButton::myDrawBG();
}

void VLPopupBtn::doPopup(bool show, bool byTap) {
  auto* slot = dynamic_cast<VLBody*>(ownerBody());
  if (!m_link || m_link->idx() < 0 || !slot || byTap != m_opensOnTap) return;
  VLPage* popup = slot->findEmbeds(m_link->idx());
  if (!popup || !show) return;  // closing is the popup's own business
  for (VLPage* shown : slot->pages())
    if (shown == popup) return;
  if (m_popupData == VLActivityGroup::ID_QUESTION || m_popupData == VLActivityGroup::ID_OPTION) {
    if (!m_line) makeScriptLine();
  } else {
    m_line.reset();
    m_media.reset();
  }
  if (m_line) popup->setCommonSyncObj(m_line.get(), nullptr, m_media.lock().get());
  slot->popupEmbed(popup, true, m_link->unic());
}

bool VLPopupBtn::makeScriptLine() {
  auto* page = dynamic_cast<VLPage*>(ownerPage());
  auto act = pageActivity();
  auto group = act ? act->getGroupById(m_popupData) : nullptr;
  if (!page || !group) return false;  // the next opening tries again
  // An item's text: the element showing it, when it is an activity text, else its source.
  auto textOf = [&](const char* type) -> std::string {
    auto item = group->getDataByType(type);
    if (!item) return "";
    if (VLElement* e = page->getChildByID(item->id(), true); e && e->etcKind() == IEtcElement::Kind::ActivityText)
      return e->getDataSrc();
    return item->src();
  };
  VLElement* media = nullptr;
  for (const char* type : {VLActivityData::TYPE_AUDIO, VLActivityData::TYPE_VIDEO}) {
    auto item = group->getDataByType(type);
    if (item && (media = page->getChildByID(item->id(), true))) break;
  }
  m_media = media ? std::static_pointer_cast<VLElement>(media->shared()) : nullptr;
  Json obj = {{"idx", 0},           {"src", textOf(VLActivityData::TYPE_TEXT)},
              {"stime", 0},         {"etime", 0},
              {"useCommon", true},  {"translation", textOf(VLActivityData::TYPE_TRANSLATION)}};
  m_line = VLSyncObj::getInstance(nullptr, obj, {m_link});
  return m_line != nullptr;
}

void VLPopupBtn::returnMe() {
  m_listening = false;
  m_link.reset();
  m_line.reset();
  m_media.reset();
  m_popupData = POPUP_DATA_NONE;
  VLPooled::returnMe();
}

}  // namespace vela
