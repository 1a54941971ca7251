#pragma once
// VLImgButton: the four-state picture button that a component element hosts for
// "data-icon-type" "iconTypeButton". Its pictures come from the element's attributes and load
// through the element's page; it follows the pointer and announces every change of state.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <pugixml.hpp>

#include "rt/core/Event.h"
#include "rt/display/Sprite.h"
#include "vela/engine/component/IImgButton.h"
#include "vela/engine/component/VLImgStates.h"
#include "vela/engine/element/base/IComponentInfo.h"
#include "rt/core/Connection.h"

namespace vela {

class VLElement;

class VLImgButton : public rt::Sprite, public IComponentInfo, public IImgButton, private VLImgStates::Host {
  struct Token {
    explicit Token() = default;
  };

public:
  VLImgButton(Token, std::size_t slots);
  ~VLImgButton() override;

  // A pooled button bound to its owner; loaded runs each time a picture slot has finished.
  static std::shared_ptr<VLImgButton> getInstance(VLElement* owner, std::function<void()> loaded);
  static void returnInstance(const std::shared_ptr<VLImgButton>& b);
  static std::size_t poolSize() { return pool().size(); }

  void initByXML(const pugi::xml_node& node);

  // --- IComponentInfo
  rt::DisplayObjectPtr disp() override { return shared(); }
  bool isLoaded() const override { return m_isLoaded; }
  double width_org() const override { return naturalSize().x; }
  double height_org() const override { return naturalSize().y; }
  void load() override;
  void destory() override;
  std::string src() const override { return getSrc(); }

  // --- IImgButton
  std::uint32_t state() const override { return m_state; }
  void setState(std::uint32_t v) override;
  const std::vector<std::unique_ptr<VLImgInfo>>& infos() const override { return m_images.infos(); }

  bool disable() const;
  void setDisable(bool v);
  // The current state's source as authored ("" without one).
  std::string getSrc() const;
  void reset() { setState(firstState()); }
  // The picture on show (tests and hosts).
  const std::shared_ptr<rt::Bitmap>& shownBitmap() const { return m_images.shown(); }

private:
  static std::vector<std::shared_ptr<VLImgButton>>& pool();
  std::uint32_t firstState() const;
  rt::Point naturalSize() const;
  void applyPointerFlags();
  void listen(bool on);
  void onPointer(rt::Event& e);

  std::uint32_t curState() const override { return m_state; }
  std::string absUrl(const std::string& url) const override;
  void slotDone(bool changed) override;

  VLImgStates m_images;
  std::uint32_t m_state = 0;
  bool m_firstDisabled = false;
  bool m_isLoaded = false;
  bool m_listening = false;
  VLElement* m_owner = nullptr;
  std::function<void()> m_loaded;

protected:
  // Listeners registered on other objects (and on this one) that call this object.
  rt::Connections m_conns;
};

}  // namespace vela
