#pragma once
// VLButton ("zeto:button"): a push button drawn with authored pictures for its normal, over,
// down and disabled states. VLToggleButton ("zeto:togglebutton") adds an on side with four
// more pictures and flips between off and on when clicked. Both follow the pointer and
// announce every change of state; actions and other elements follow these events.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vela/engine/component/IImgButton.h"
#include "vela/engine/component/VLImgStates.h"
#include "vela/engine/component/IStateButton.h"
#include "vela/engine/element/base/VLPooled.h"
#include "vela/engine/events/VelaEvent.h"

namespace vela {

class VLButton : public VLPooled<VLButton, VLElement>,
                 public IImgButton,
                 public IStateButton,
                 protected VLImgStates::Host {
public:
  static constexpr const char* TAG = "zeto:button";
  static constexpr const char* CHANGED_STATE = VLImgStates::CHANGED_STATE;
  using VLPooled::VLPooled;
  VLButton() = default;
  ~VLButton() override;

  SetupResult init(const pugi::xml_node& node, VLContainer* owner) override;
  bool load() override;
  void initElement() override;
  void returnMe() override;
  std::string getDataSrc() const override;
  std::string absUrl(const std::string& url) const override { return VLElement::absUrl(url); }

  std::uint32_t state() const override { return m_state; }
  void setState(std::uint32_t v) override;
  const std::vector<std::unique_ptr<VLImgInfo>>& infos() const override;
  bool disable() const override;
  // Stays on its side: true gives that side's disabled state, false its normal state.
  void setDisable(bool v) override;
  // The picture on show (tests and hosts).
  std::shared_ptr<rt::Bitmap> shownBitmap() const { return m_images ? m_images->shown() : nullptr; }

protected:
  virtual std::size_t slotCount() const { return 4; }
  virtual std::uint32_t firstState() const;
  virtual void readFlags(const pugi::xml_node&) {}
  virtual void onClick() {}
  rt::Point myResizeHandler(bool withChildren = false, double naturalW = NAN, double naturalH = NAN) override;
  // The first state of the on side, 0 on the off side.
  std::uint32_t side() const { return m_state >= 4 ? 4 : 0; }

  std::unique_ptr<VLImgStates> m_images;
  std::uint32_t m_state = 0;
  bool m_firstDisabled = false;

private:
  void applyPointerFlags();
  void listen(bool on);
  void onPointer(rt::Event& e);
  std::uint32_t curState() const override { return m_state; }
  void firstShown() override;
  void slotDone(bool changed) override;
  bool m_listening = false;
};

class VLToggleButton : public VLPooled<VLToggleButton, VLButton> {
public:
  static constexpr const char* TAG = "zeto:togglebutton";
  static constexpr const char* TOGGLE = VelaEvent::TOGGLE;
  static constexpr const char* TOGGLE_ON = VelaEvent::TOGGLE_ON;
  static constexpr const char* TOGGLE_OFF = VelaEvent::TOGGLE_OFF;
  static constexpr const char* CLICK_TOGGLE = VelaEvent::CLICK_TOGGLE;

  bool toggleOn() const { return m_state >= 4; }
  // Moves to the side's normal state and announces the toggle; a disabled button changes
  // side silently.
  void setToggleOn(bool v);
  bool isFirstOn() const { return m_firstOn; }
  void setIsFirstOn(bool v) { m_firstOn = v; }

protected:
  std::size_t slotCount() const override { return 8; }
  std::uint32_t firstState() const override;
  void readFlags(const pugi::xml_node& node) override;
  void onClick() override;

private:
  void dispatchToggle(bool on, bool clicked);
  bool m_firstOn = false;
};

}  // namespace vela
