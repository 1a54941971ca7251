#pragma once
// VLPopupBtn ("zeto:popupbutton"): an image button that opens one of its page slot's embedded
// activity pages as a popup over the base page, by a tap or, when it does not take taps, by a
// "play" action. It can hand the popup a one-line script made from its page's question or
// option group, so that the popup practises what the page shows, and it owns the slot's
// answer record for the popup's answers.
#include <memory>
#include <string>

#include "vela/engine/element/VLButton.h"

namespace vela {

class VLActivityLink;
class VLSyncObj;

class VLPopupBtn : public VLPooled<VLPopupBtn, VLButton> {
public:
  static constexpr const char* TAG = "zeto:popupbutton";
  // The element whose link comes from the activity JSON instead of its own attribute.
  static constexpr const char* ID_ACTIVITY_POPUP_BUTTON = "activity_popup_button";
  static constexpr const char* POPUP_DATA_NONE = "none";

  SetupResult init(const pugi::xml_node& node, VLContainer* owner) override;
  void setBaseBody(VLElement* body) override;
  bool load() override;
  void returnMe() override;
  IGeomElement::Kind geomKind() const override { return IGeomElement::Kind::PopupButton; }

  // Opens the popup when show is true and byTap matches whether the button opens on taps.
  void doPopup(bool show, bool byTap) override;

  // --- state of one use (tests, hosts)
  const std::shared_ptr<VLActivityLink>& link() const { return m_link; }
  bool opensOnTap() const { return m_opensOnTap; }
  const std::string& popupData() const { return m_popupData; }
  const std::shared_ptr<VLSyncObj>& scriptLine() const { return m_line; }
  VLElement* mediaElement() const { return m_media.lock().get(); }

protected:
  void myDrawBG() override;
  void onClick() override;

private:
  // The script line from the named group of the page's activity; false when there is none.
  bool makeScriptLine();

  std::shared_ptr<VLActivityLink> m_link;
  bool m_opensOnTap = true;
  bool m_listening = false;
  std::string m_popupData = POPUP_DATA_NONE;
  std::shared_ptr<VLSyncObj> m_line;
  std::weak_ptr<VLElement> m_media;
};

}  // namespace vela
