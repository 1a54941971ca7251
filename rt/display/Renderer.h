#pragma once
// The Cairo renderer of the display tree: transforms, alpha, scroll rectangles, masks,
// colour transforms, filters, blend modes and perspective for objects turned about x or y.
// It draws into any Cairo context: stage snapshots, bitmaps and the desktop window.
#include "rt/display/CairoHandles.h"
#include "rt/display/CairoTypes.h"
#include "rt/display/DisplayObject.h"
#include "rt/display/Graphics.h"

namespace rt {

class FrameList;
class PixelsSeen;

class Renderer {
public:
  // stageW x stageH: the space the context maps (its centre is the default projection centre).
  Renderer(double stageW, double stageH) : m_stageW(stageW), m_stageH(stageH), m_pass(++s_passes) {}

  // Draws root's content and children in the context's current space; root's own transform
  // and effects are not applied (the stage, or the source of BitmapData::draw).
  void renderTree(cairo_t* cr, const DisplayObject& root) const;
  // Draws one object through its own transform and effects; parentToRoot maps the context's
  // current space to the projection space.
  void renderObject(cairo_t* cr, const DisplayObject& o, const Matrix& parentToRoot) const;
  // Kept layers composited straight onto target are held in list rather than drawn, for as
  // long as the list is deferring; the first other drawing onto target ends that.
  void record(FrameList* list, cairo_t* target) {
    m_list = list;
    m_target = target;
  }
  // Draws o's subtree, as it stands on its stage (the stage drawn untransformed), into the
  // layer it keeps when cached as a bitmap, so that a later frame composites it instead of
  // drawing it; false when o is not drawn that way (not on a stage, masked, in depth, very
  // large).
  bool prepare(const DisplayObject& o) const { return prepare(o, nullptr, 0, 0); }
  // The same, as o will stand once its ancestor `moved` stands at (x, y) in its parent (the
  // end of a slide): a layer drawn a whole number of pixels away from there serves there.
  bool prepare(const DisplayObject& o, const DisplayObject* moved, double x, double y) const;

  // The offscreen layers drawn so far by every renderer of the process (kept or not) and
  // their pixels: what a frame cost beyond compositing, for benchmarks and tests.
  struct Work {
    std::uint64_t layers = 0;
    std::uint64_t pixels = 0;
  };
  static Work work() { return s_work; }

private:
  static SurfacePtr newLayer(cairo_format_t format, int w, int h);
  static SurfacePtr graphicsLayer(const Graphics& g, const cairo_matrix_t& ctm, const Rectangle& r,
                                  const Rectangle* sr, int& x0, int& y0);
  static Work s_work;
  bool defer(cairo_t* cr, cairo_surface_t* layer, double x, double y, bool exact, double alpha, BlendMode blend) const;
  void direct(cairo_t* cr) const;
  void plain(cairo_t* cr, const DisplayObject& o, const Matrix& toRoot) const;
  void inner(cairo_t* cr, const DisplayObject& o, const Matrix& toRoot, double alpha, BlendMode blend) const;
  bool leaf(cairo_t* cr, const DisplayObject& o, const Graphics& g, double alpha, BlendMode blend, bool effects) const;
  bool ownLayer(cairo_t* cr, const DisplayObject& o, const Graphics& g) const;
  bool straight(cairo_t* cr, const DisplayObject& o, const Graphics& g, const Rectangle& r, double alpha, BlendMode blend,
                bool effects) const;
  void layered(cairo_t* cr, const DisplayObject& o, const Matrix& toRoot, double alpha, BlendMode blend) const;
  void projected(cairo_t* cr, const DisplayObject& o, const Matrix& parentToRoot) const;
  // mayKeep false: a stable subtree without a layer yet is not given one now (see m_newLayers).
  bool kept(cairo_t* cr, const DisplayObject& o, const Matrix& toRoot, const Rectangle& r, double alpha,
            BlendMode blend, bool mayKeep = true) const;
  bool clippedByMask(cairo_t* cr, const DisplayObject& o, const Matrix& toRoot) const;
  bool subtree(cairo_t* cr, const DisplayObject& o, const Matrix& toRoot) const;
  SurfacePtr subtreeLayer(const DisplayObject& o, const Matrix& toRoot, const cairo_matrix_t& ctm, const Rectangle& r,
                          std::uint64_t version) const;
  void maskShape(cairo_t* cr, const DisplayObject& o) const;
  void drawLayer(cairo_t* layer, const DisplayObject& o, const Matrix& toRoot, const Matrix& lm, int w,
                 int h) const;
  double m_stageW, m_stageH;
  // Counts drawings that depend on more than the subtree drawn (projection in depth, masks):
  // a layer drawn while it grew is not kept.
  mutable std::uint64_t m_outsideDeps = 0;
  // While a layer to keep is drawn: the bitmap pixels it shows are noted here.
  mutable PixelsSeen* m_pixels = nullptr;
  // Subtree layers being drawn anew, one inside the other: inside one, stable containers
  // without effects that have no layer yet are drawn into it rather than into layers of their
  // own (the outer layer keeps them while it lasts), so that a page coming to rest draws one
  // layer, not one for each of its nested containers at once.
  mutable int m_newLayers = 0;
  FrameList* m_list = nullptr;
  cairo_t* m_target = nullptr;
  // Where the pixel (0, 0) of the surface drawn on lies in the stage's device space: a layer
  // at whole pixels (x0, y0) of the surface around it moves it by that much while its subtree
  // is drawn into it. Kept layers judge motion by it (LayerCache::find).
  mutable double m_originX = 0, m_originY = 0;
  // This renderer's drawings are one pass over the tree (a frame, or the layers prepared ahead
  // of one): an object it draws twice (into its own layer and an ancestor's) is found once
  // more in the same pass, which does not make its drawing stable (LayerCache::find).
  static inline std::uint64_t s_passes = 0;
  std::uint64_t m_pass;
  struct OriginShift {
    const Renderer& r;
    double dx, dy;
    OriginShift(const Renderer& renderer, double x, double y) : r(renderer), dx(x), dy(y) {
      r.m_originX += dx;
      r.m_originY += dy;
    }
    ~OriginShift() {
      r.m_originX -= dx;
      r.m_originY -= dy;
    }
    OriginShift(const OriginShift&) = delete;
    OriginShift& operator=(const OriginShift&) = delete;
  };
};

}  // namespace rt
