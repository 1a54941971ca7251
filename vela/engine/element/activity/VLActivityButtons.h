#pragma once
// The fixed controls of an activity page, each a component element that calls one operation
// of its page when tapped:
// - VLConfirmBtn ("zeto:confirmbtn"): commits the staged answer; registers as the page's
//   confirm button (as "activity_save_btn" it saves the page's recording instead);
// - VLResetBtn ("zeto:resetbtn"): restarts the page, at most "data-retry-limit" times;
// - VLCloseBtn ("zeto:closebtn"): "activity_close_btn" closes the popup page that holds it,
//   "activity_explanation_close_btn" shows or hides the explanation panel;
// - VLUnknownBtn ("zeto:unknownbtn"): commits the staged answer as "don't know".
// "data-icon-type" picks the look: a drawn two-look button, an image button
// ("iconTypeButton") or the element's own background and content ("iconTypeNone").
#include <cstdint>
#include <memory>
#include <string>

#include "vela/engine/element/base/VLComponent.h"
#include "vela/engine/element/base/VLPooled.h"

namespace vela {

class VLPage;

class VLActivityButton : public VLComponent {
public:
  static constexpr const char* ICON_TYPE_01 = "iconType01";
  static constexpr const char* ICON_TYPE_02 = "iconType02";
  static constexpr const char* ICON_TYPE_NONE = "iconTypeNone";

  explicit VLActivityButton(std::string type) : VLComponent(std::move(type)) {}

  SetupResult init(const pugi::xml_node& node, VLContainer* owner) override;
  void returnMe() override;
  void setComponentType(const std::string& type) override;
  // The drawn clip shown now ("" for the own look and the image button).
  const std::string& clipName() const { return m_clipName; }

protected:
  // The value that stands for one the button does not accept.
  virtual const char* fallbackType() const { return ICON_TYPE_02; }
  // The drawn clip for an accepted type; "" for the own look.
  virtual std::string clipFor(const std::string& type) const = 0;
  virtual void onTap() = 0;
  VLPage* page() const;

private:
  rt::Connection m_tap;
  std::string m_clipName;
};

class VLConfirmBtn : public VLPooled<VLConfirmBtn, VLActivityButton> {
public:
  static constexpr const char* TAG = "zeto:confirmbtn";
  static constexpr const char* ID_SAVE = "activity_save_btn";
  static constexpr const char* ID_RECORD = "activity_record";
  SetupResult init(const pugi::xml_node& node, VLContainer* owner) override;

protected:
  std::string clipFor(const std::string& type) const override;
  void onTap() override;
};

class VLResetBtn : public VLPooled<VLResetBtn, VLActivityButton> {
public:
  static constexpr const char* TAG = "zeto:resetbtn";
  SetupResult init(const pugi::xml_node& node, VLContainer* owner) override;
  void returnMe() override;
  bool load() override;
  void initElement() override;
  std::uint32_t retryLimit() const { return m_limit; }
  std::uint32_t retryCount() const { return m_count; }

protected:
  std::string clipFor(const std::string& type) const override;
  void onTap() override;

private:
  std::uint32_t m_limit = 0;
  std::uint32_t m_count = 0;
};

class VLCloseBtn : public VLPooled<VLCloseBtn, VLActivityButton> {
public:
  static constexpr const char* TAG = "zeto:closebtn";
  static constexpr const char* ID_CLOSE = "activity_close_btn";
  static constexpr const char* ID_EXPLANATION_CLOSE = "activity_explanation_close_btn";

protected:
  const char* fallbackType() const override { return ICON_TYPE_01; }
  std::string clipFor(const std::string& type) const override;
  void onTap() override;
};

class VLUnknownBtn : public VLPooled<VLUnknownBtn, VLActivityButton> {
public:
  static constexpr const char* TAG = "zeto:unknownbtn";

protected:
  std::string clipFor(const std::string&) const override { return ""; }
  void onTap() override;
};

}  // namespace vela
