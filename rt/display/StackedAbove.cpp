#include "rt/display/StackedAbove.h"

#include <cairo.h>

#include "rt/display/NativeLayer.h"
#include "rt/display/Renderer.h"
#include "rt/display/Stage.h"

namespace rt {

namespace {
// Whether p and every ancestor of it are visible, and the product of their alphas.
bool shownChain(const DisplayObject* p, double& alpha) {
  alpha = 1;
  for (; p; p = p->parent()) {
    if (!p->visible()) return false;
    if (p->parent()) alpha *= p->alpha();  // the stage's own alpha is not drawn
  }
  return true;
}
}  // namespace

StackedAbove::StackedAbove(const Stage& stage, const DisplayObject* holder) : m_stage(stage) {
  if (!holder || holder->stage() != &stage) {
    if (auto layer = NativeLayer::find(stage); layer && layer->visible()) m_layers.push_back({layer, Matrix(), 1});
    return;
  }
  for (const DisplayObject* node = holder; node->parent(); node = node->parent()) {
    const DisplayObjectContainer* p = node->parent();
    double alpha = 1;
    // A hidden p rules out its own children only; the climb goes on, since siblings of a higher
    // ancestor may still show.
    if (!shownChain(p, alpha)) continue;
    const Matrix m = p->concatenatedMatrix();
    const auto& kids = p->children();
    const int at = p->getChildIndex(node);
    for (int i = at + 1; i < int(kids.size()); ++i)
      if (kids[i]->visible()) m_layers.push_back({kids[i], m, alpha});
  }
}

bool StackedAbove::holds(const DisplayObject* o) const {
  if (!o) return false;
  for (const Layer& l : m_layers) {
    if (l.object.get() == o) return true;
    if (auto* c = l.object ? l.object->asContainer() : nullptr; c && c->contains(o)) return true;
  }
  return false;
}

void StackedAbove::draw(cairo_t* cr) const {
  const Renderer renderer(m_stage.stageWidth(), m_stage.stageHeight());
  for (const Layer& l : m_layers) {
    cairo_save(cr);
    const Matrix& m = l.parentToStage;
    cairo_matrix_t cm;
    cairo_matrix_init(&cm, m.a, m.b, m.c, m.d, m.tx, m.ty);
    cairo_transform(cr, &cm);
    // The group applies the ancestors' alpha once, to the finished picture: two ancestors at 0.5
    // give 0.25, and overlapping parts of the object do not show through each other.
    if (l.alpha < 1) cairo_push_group(cr);
    renderer.renderObject(cr, *l.object, m);
    if (l.alpha < 1) {
      cairo_pop_group_to_source(cr);
      cairo_paint_with_alpha(cr, l.alpha);
    }
    cairo_restore(cr);
  }
}

}  // namespace rt
