#pragma once
// GraphicsPlayer (internal to the display tree): draws a Graphics recording into Cairo, one
// method per kind of command. The recording itself never sees Cairo.
#include <cairo.h>

#include "rt/display/Graphics.h"

namespace rt {

class GraphicsPlayer {
public:
  // Draws g into cr (current transform = local space), reusing the pixels of earlier
  // draws while the drawing and the device transform (up to a move) stay the same.
  static void render(cairo_t* cr, const Graphics& g);
  // Draws g without keeping or reusing pixels (for callers that keep their own).
  static void draw(cairo_t* cr, const Graphics& g);
  // Draws g's alpha alone (into an alpha plane): a gradient whose stops share one alpha is
  // filled as a plain colour of that alpha.
  static void drawCoverage(cairo_t* cr, const Graphics& g);
  // Draws every fill and line of g in opaque black, whatever its colours and their alpha: the
  // shape g covers, as a mask takes it.
  static void drawShape(cairo_t* cr, const Graphics& g);
  // Draws g with every colour's alpha multiplied by alpha, when that equals drawing at full
  // opacity and fading the result (a single fill or line of a colour or gradient, its alpha
  // folded into the colour or the gradient's stops); false when it does not.
  static bool drawFaded(cairo_t* cr, const Graphics& g, double alpha);
};

}  // namespace rt
