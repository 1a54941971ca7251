#pragma once
// VLPooled<Derived, Base>: the per-class pool of a concrete element class. getInstance pops
// the most recently returned element of the class (or makes one) and sets it up; returnMe
// runs the base release and then pools the element, only when its type tag is the class's own
// TAG (so an object of a subclass never lands in its base class's pool) and only once.
#include <memory>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "vela/engine/LoadState.h"
#include "vela/engine/element/base/VLElement.h"

namespace vela {

class VLContainer;

template <class Derived, class Base>
class VLPooled : public Base {
public:
  using Base::Base;
  VLPooled() : Base(Derived::TAG) {}

  // The set-up element, or the refusal; a refused element is released back to the pool.
  static VLElement::Made getInstance(const pugi::xml_node& node, VLContainer* owner) {
    auto& pool = freeList();
    std::shared_ptr<Derived> e;
    if (!pool.empty()) {
      e = std::move(pool.back());
      pool.pop_back();
    } else {
      e = std::make_shared<Derived>();
    }
    e->setInPool(false);
    SetupResult r = e->init(node, owner);
    if (!r.ok()) {
      e->returnMe();
      return {nullptr, r.error};
    }
    return {e, ""};
  }

  void returnMe() override {
    Base::returnMe();
    if (this->type() != Derived::TAG || this->inPool()) return;
    // Held by the pool before the display parent lets go of it.
    auto self = std::static_pointer_cast<Derived>(this->shared());
    this->setInPool(true);
    freeList().push_back(self);
    this->removeFromParent();
  }

  // The class's idle elements (tests).
  static std::size_t poolSize() { return freeList().size(); }

protected:
  // The class's idle elements, most recently returned last.
  static std::vector<std::shared_ptr<Derived>>& freeList() {
    static std::vector<std::shared_ptr<Derived>> list;
    return list;
  }
};

}  // namespace vela
