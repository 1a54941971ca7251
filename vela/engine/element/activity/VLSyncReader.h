#pragma once
// VLSyncReader ("zeto:syncreader"): a placed frame that shows the script panel of a media
// element elsewhere on the page. The media element keeps the panel and hands it over; the
// frame places it in its content rectangle, gives its scroller the frame's bar settings, and
// connects sibling scroll buttons (held: 10 px a frame) and up to four language toggles.
#include <memory>
#include <string>

#include "rt/core/Connection.h"
#include "vela/engine/component/VLScrollButtons.h"
#include "vela/engine/element/ISyncReader.h"
#include "vela/engine/element/base/VLPooled.h"

namespace vela {

class VLSyncBox;
class VLToggleButton;

class VLSyncReader : public VLPooled<VLSyncReader, VLElement>, public ISyncReader {
public:
  static constexpr const char* TAG = "zeto:syncreader";

  VLSyncReader();
  ~VLSyncReader() override;

  SetupResult init(const pugi::xml_node& node, VLContainer* owner) override;
  bool load() override;
  void initElement() override;
  void resetComplete() override;
  void returnMe() override;

  // Takes a media element's panel (none lets go of the one held). The frame only ever
  // detaches a panel: it belongs to its media element.
  void setBox(const std::shared_ptr<VLSyncBox>& box);
  // The media element's hand-over at each of its loads.
  void setBox(VLSyncBox* box) override;
  const std::shared_ptr<VLSyncBox>& box() const { return m_box; }
  VLElement* scrollUpButton() const { return m_scrollButtons.up(); }
  VLElement* scrollDownButton() const { return m_scrollButtons.down(); }

protected:
  rt::Point myResizeHandler(bool withChildren = false, double naturalW = NAN, double naturalH = NAN) override;

private:
  struct Toggle {
    const char* lang;
    std::string id;
    std::weak_ptr<VLToggleButton> button;
  };
  void attachBox();
  void placeBox();
  void findToggles();
  void forgetToggles();
  bool anyToggle() const;
  // The toggle of the panel's view language on and disabled, the others off and enabled.
  void fitToggles();
  void toggledOn(VLToggleButton& button);

  std::shared_ptr<VLSyncBox> m_box;
  Toggle m_toggles[4];  // English, Korean, both, none: the order a language is looked up in
  VLScrollButtons m_scrollButtons;
  rt::Connections m_toggleConns;
  rt::Connection m_ownerConn, m_langConn;
};

}  // namespace vela
