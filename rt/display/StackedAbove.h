#pragma once
// StackedAbove: what a stage draws after one of its objects, that is what lies above it in the
// stacking order: the later siblings of the object and of each of its ancestors, innermost
// first, each with its parent's transform to the stage and alpha. A host that shows a native
// view in an object's place (a web view over its holder) draws these over the view, so that
// a veil or a bar put above the holder stands above the view too, and lets them take the
// pointer there. Without a holder on the stage, a native view lies just under the stage's
// native layer, and only that layer is above it. Masks, filters and scroll rectangles of the
// ancestors are not applied to what is drawn above.
#include <vector>

#include "rt/core/Geom.h"
#include "rt/display/CairoTypes.h"
#include "rt/display/DisplayObject.h"

namespace rt {

class Stage;

class StackedAbove {
public:
  struct Layer {
    DisplayObjectPtr object;
    Matrix parentToStage;  // the object's parent's space to the stage
    double alpha = 1;      // the product of the alphas of its ancestors
  };

  StackedAbove(const Stage& stage, const DisplayObject* holder);

  const std::vector<Layer>& layers() const { return m_layers; }
  bool empty() const { return m_layers.empty(); }
  // Whether o is one of the layers or inside one.
  bool holds(const DisplayObject* o) const;
  // Draws the layers into cr, whose space is the stage's (stage pixels).
  void draw(cairo_t* cr) const;

private:
  const Stage& m_stage;
  std::vector<Layer> m_layers;
};

}  // namespace rt
