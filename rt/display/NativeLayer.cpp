/*
 * Looks the layer up by name among the stage's children, creates it when absent, and raises it
 * again whenever another direct child is added.
 */
#include "rt/display/NativeLayer.h"

#include "rt/core/Event.h"
#include "rt/display/Stage.h"

namespace rt {

std::shared_ptr<NativeLayer> NativeLayer::find(const Stage& stage) {
  // Also null when the child with this name is another type.
  return std::dynamic_pointer_cast<NativeLayer>(stage.getChildByName(NAME));
}

std::shared_ptr<NativeLayer> NativeLayer::of(Stage& stage) {
  if (auto layer = find(stage)) return layer;
  auto layer = make<NativeLayer>();
  layer->setName(NAME);
  stage.addChild(layer);
  // Whatever joins the stage later goes below the layer.
  std::weak_ptr<NativeLayer> weak = layer;
  Stage* st = &stage;
  stage.addEventListener(Event::ADDED, ListenerKey{layer.get(), 1}, [weak, st](Event& e) {
    auto l = weak.lock();
    auto* added = dynamic_cast<DisplayObject*>(e.target());
    // An object added deeper in the tree cannot cover the layer.
    if (!l || !added || added == l.get() || added->parent() != st || l->parent() != st) return;
    st->setChildIndex(l.get(), st->numChildren() - 1);
  }).release();
  return layer;
}

}  // namespace rt
