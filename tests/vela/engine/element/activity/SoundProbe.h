#pragma once
// A stand-in "audio" element for activity pages: it serves as a page's correct or wrong sound
// (or a card's own audio) and writes every play into a journal, so that tests see which sound
// played when. Installed over the factory's "audio" row for one test and taken out after it.
#include <string>
#include <vector>

#include "vela/engine/element/VLContentElements.h"
#include "vela/engine/element/base/IPageParts.h"
#include "vela/engine/element/base/VLPooled.h"

namespace parlo::test {

class SoundProbe : public vela::VLPooled<SoundProbe, vela::VLElement>, public vela::IPageSound {
public:
  static constexpr const char* TAG = "audio";
  static std::vector<std::string>& plays() {
    static std::vector<std::string> list;
    return list;
  }
  static void install() {
    plays().clear();
    vela::VLElement::setTagClass(TAG, [](const pugi::xml_node& n, vela::VLContainer* o) { return getInstance(n, o); });
  }
  // Gives the row back to the engine's own class (or to none).
  static void uninstall() {
    vela::VLElement::setTagClass(TAG, nullptr);
    vela::VLContentElements::install();
    plays().clear();
  }
  bool load() override {
    if (!VLElement::load()) return false;
    contentLoadComplete();
    return true;
  }
  void playFrom(double) override { plays().push_back(id()); }
};

}  // namespace parlo::test
