#pragma once
// Element classes of the tests' own, one per kind of base class, installed in the tag
// factory under tags of the table; a page with an action manager; a fake picture loader.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "vela/common/action/ActionPageManager.h"
#include "vela/engine/element/base/VLComponent.h"
#include "vela/engine/element/base/VLContainer.h"
#include "vela/engine/element/base/VLLoadElement.h"
#include "vela/engine/element/base/VLPooled.h"

namespace parlo::test {

// What happened, in order, over all test elements.
inline std::vector<std::string>& journal() {
  static std::vector<std::string> j;
  return j;
}

// A plain element whose content is there as soon as it loads.
class TBox : public vela::VLPooled<TBox, vela::VLElement> {
public:
  static constexpr const char* TAG = "zeto:bgbox";
  using VLPooled::VLPooled;
  TBox() = default;
  bool load() override {
    if (!VLElement::load()) return false;
    contentLoadComplete();
    return true;
  }
  void initElement() override { VLElement::initElement(); journal().push_back("init " + id()); }
  void resetComplete() override { journal().push_back("reset " + id()); }
  void playElement(bool f) override { VLElement::playElement(f); journal().push_back("play " + id()); }
  void pauseElement() override { VLElement::pauseElement(); journal().push_back("pause " + id()); }
  using VLElement::myResizeHandler;
};

// A class built on another concrete class.
class TText : public vela::VLPooled<TText, TBox> {
public:
  static constexpr const char* TAG = "zeto:activitytext";
};

class TGroup : public vela::VLPooled<TGroup, vela::VLContainer> {
public:
  static constexpr const char* TAG = "zeto:clip";
  void initElement() override { VLContainer::initElement(); }
};

// A page: its own action manager is there before its set-up. A "data-activity" that is not a
// JSON object refuses the set-up.
class TPage : public vela::VLPooled<TPage, vela::VLContainer> {
public:
  static constexpr const char* TAG = "zeto:page";
  bool isPage() const override { return true; }
  vela::ActionPageManager* actionPageManager() const override { return &manager; }
  vela::SetupResult init(const pugi::xml_node& node, vela::VLContainer* owner) override {
    std::string a = node.attribute("data-activity").value();
    if (node.attribute("data-activity") && (a.empty() || a.front() != '{' || a.back() != '}'))
      return vela::SetupResult::fail("data-activity is not a JSON object");
    return VLContainer::init(node, owner);
  }
  mutable vela::ActionPageManager manager;
};

class TComp : public vela::VLPooled<TComp, vela::VLComponent> {
public:
  static constexpr const char* TAG = "zeto:confirmbtn";
};

// A picture element: loadByURL asks the fake picture loader and completes when it answers.
class TImage : public vela::VLPooled<TImage, vela::VLLoadElement> {
public:
  static constexpr const char* TAG = "img";
  bool isImageElement() const override { return true; }
  static inline std::vector<std::string> requested;
  static inline std::function<void()> pending;
  void loadByURL(const std::string& url) override {
    requested.push_back(url);
    pending = [this] {
      contentLoadComplete();
      myResizeHandler(false, 120, 80);
    };
  }
};

// A memory card: its pictures without address stay hidden.
class TCard : public vela::VLPooled<TCard, vela::VLContainer> {
public:
  static constexpr const char* TAG = "zeto:mcard";
};

template <class T>
vela::VLElement::Maker maker() {
  return [](const pugi::xml_node& n, vela::VLContainer* o) { return T::getInstance(n, o); };
}

inline void installTestClasses(bool on) {
  vela::VLElement::setTagClass(TBox::TAG, on ? maker<TBox>() : nullptr);
  vela::VLElement::setTagClass(TText::TAG, on ? maker<TText>() : nullptr);
  vela::VLElement::setTagClass(TGroup::TAG, on ? maker<TGroup>() : nullptr);
  vela::VLElement::setTagClass(TPage::TAG, on ? maker<TPage>() : nullptr);
  vela::VLElement::setTagClass(TComp::TAG, on ? maker<TComp>() : nullptr);
  vela::VLElement::setTagClass(TImage::TAG, on ? maker<TImage>() : nullptr);
  vela::VLElement::setTagClass(TCard::TAG, on ? maker<TCard>() : nullptr);
}

}  // namespace parlo::test
