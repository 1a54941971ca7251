#pragma once
// VLLoadElement: an element whose content comes from one address (pictures, movies).
#include <string>

#include "vela/engine/element/base/VLElement.h"

namespace vela {

class VLLoadElement : public VLElement {
public:
  using VLElement::VLElement;
  SetupResult init(const pugi::xml_node& node, VLContainer* owner) override;
  bool load() override;
  std::string getDataSrc() const override { return m_url; }
  const std::string& url() const { return m_url; }
  // Picture elements fetch a hidden picture in advance.
  virtual bool isImageElement() const { return false; }

protected:
  void unload() override;
  // Loads the content from the address; the base only completes an empty address.
  virtual void loadByURL(const std::string& url);
  virtual void unloadContent();
  std::string m_url;
};

// A bare element kind: a geometry, no decorations, no pool, no factory row.
class VLTempElement final : public VLElement {
public:
  static constexpr const char* TAG = "temp";
  VLTempElement() : VLElement(TAG, false) {}
};

}  // namespace vela
