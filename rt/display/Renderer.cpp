#include "rt/display/Renderer.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <utility>
#include <variant>

#include <typeinfo>

#include "rt/display/CairoHandles.h"
#include "rt/display/ContentPlayer.h"
#include "rt/display/FilterEffects.h"
#include "rt/display/FrameList.h"
#include "rt/display/GraphicsPlayer.h"
#include "rt/display/LayerCache.h"
#include "rt/display/LayerInk.h"
#include "rt/display/Shape.h"

namespace rt {

namespace {

constexpr int kMaxLayer = 4096;  // largest offscreen side in pixels

bool usable(const Matrix& m) {
  return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) &&
         std::isfinite(m.tx) && std::isfinite(m.ty) && std::abs(m.determinant()) > 1e-12;
}

cairo_operator_t operatorOf(BlendMode b) {
  switch (b) {
    case BlendMode::Multiply: return CAIRO_OPERATOR_MULTIPLY;
    case BlendMode::Screen: return CAIRO_OPERATOR_SCREEN;
    case BlendMode::Add: return CAIRO_OPERATOR_ADD;
    case BlendMode::Erase: return CAIRO_OPERATOR_DEST_OUT;
    default: return CAIRO_OPERATOR_OVER;
  }
}

// Paints an offscreen layer (device pixels at x, y) onto cr with alpha and blend mode.
void composite(cairo_t* cr, cairo_surface_t* layer, double x, double y, double alpha, BlendMode blend) {
  CairoSave keep(cr);
  cairo_identity_matrix(cr);
  if (blend == BlendMode::Invert) {
    // The backdrop's colours are inverted wherever the object covers it.
    FilterEffects::scaleAlpha(layer, alpha);
    cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_mask_surface(cr, layer, x, y);
  } else {
    LayerInk::paint(cr, layer, x, y, alpha, operatorOf(blend));
  }
}

// The mask's space relative to the masked object's local space.
Matrix maskToLocal(const DisplayObject& o, const DisplayObject& mask) {
  Homography h;
  if (mask.parent()) h = o.localToGlobalMap().inverted() * mask.localToGlobalMap();
  else h = o.localToParent().inverted() * mask.localToParent();
  return h.affine();
}

// The Graphics of a plain Shape, or of a Sprite without children; null for anything else.
const Graphics* leafGraphics(const DisplayObject& o) {
  if (typeid(o) == typeid(Shape)) return &static_cast<const Shape&>(o).graphics();
  if (typeid(o) == typeid(Sprite) && static_cast<const Sprite&>(o).numChildren() == 0)
    return &static_cast<const Sprite&>(o).graphics();
  return nullptr;
}

// Ends the deferring of a frame list before the first content drawn onto its target.
// A drawing that `keep` takes as a kept layer joins the list instead.
class DirectSink : public ContentSink {
public:
  DirectSink(ContentSink& to, FrameList& list, cairo_t* cr, std::function<bool(const Graphics&)> keep)
      : m_to(to), m_list(list), m_cr(cr), m_keep(std::move(keep)) {}
  void graphics(const Graphics& g) override {
    if (g.empty() || m_keep(g)) return;
    m_list.stop(m_cr);
    m_to.graphics(g);
  }
  void bitmap(const BitmapData& data, bool smooth) override {
    m_list.stop(m_cr);
    m_to.bitmap(data, smooth);
  }
  void rect(const RectContent& r) override {
    m_list.stop(m_cr);
    m_to.rect(r);
  }
  void text(const TextContent& t) override {
    m_list.stop(m_cr);
    m_to.text(t);
  }
  void frame(const FrameContent& f) override {
    m_list.stop(m_cr);
    m_to.frame(f);
  }

private:
  ContentSink& m_to;
  FrameList& m_list;
  cairo_t* m_cr;
  std::function<bool(const Graphics&)> m_keep;
};

// Notes the bitmap pixels a drawing shows (bitmaps and bitmap fills), then passes it on.
class PixelsSink : public ContentSink {
public:
  PixelsSink(ContentSink& to, PixelsSeen& seen) : m_to(to), m_seen(seen) {}
  void graphics(const Graphics& g) override {
    const GraphicsCommands& cs = g.recorded();
    for (std::size_t i = 0; i < cs.size(); ++i) {
      if (!cs.holds<draw::BeginBitmapFill>(i)) continue;  // only these are decoded
      const GraphicsCommand c = cs[i];
      if (const auto& fill = std::get<draw::BeginBitmapFill>(c); fill.bitmap) m_seen.add(*fill.bitmap);
    }
    m_to.graphics(g);
  }
  void bitmap(const BitmapData& data, bool smooth) override {
    m_seen.add(data);
    m_to.bitmap(data, smooth);
  }
  void rect(const RectContent& r) override { m_to.rect(r); }
  void text(const TextContent& t) override { m_to.text(t); }
  void frame(const FrameContent& f) override { m_to.frame(f); }

private:
  ContentSink& m_to;
  PixelsSeen& m_seen;
};

}  // namespace

Renderer::Work Renderer::s_work;

// A drawing alone in a new layer covering the device rectangle r (whole pixels), under the
// device transform ctm and the scroll rectangle sr (none: no clip); (x0, y0) is the layer's
// place. Null when r covers no pixel.
SurfacePtr Renderer::graphicsLayer(const Graphics& g, const cairo_matrix_t& ctm, const Rectangle& r,
                                   const Rectangle* sr, int& x0, int& y0) {
  x0 = static_cast<int>(std::floor(r.x));
  y0 = static_cast<int>(std::floor(r.y));
  const int w = static_cast<int>(std::ceil(r.right())) - x0, h = static_cast<int>(std::ceil(r.bottom())) - y0;
  if (w <= 0 || h <= 0) return nullptr;
  SurfacePtr layer = newLayer(CAIRO_FORMAT_ARGB32, w, h);
  CairoPtr lc = contextFor(layer.get());
  cairo_matrix_t lm = ctm;
  lm.x0 -= x0;
  lm.y0 -= y0;
  cairo_set_matrix(lc.get(), &lm);
  if (sr) clipTo(lc.get(), *sr);
  GraphicsPlayer::draw(lc.get(), g);
  return layer;
}

SurfacePtr Renderer::newLayer(cairo_format_t format, int w, int h) {
  ++s_work.layers;
  s_work.pixels += std::uint64_t(std::max(w, 0)) * std::uint64_t(std::max(h, 0));
  return imageSurface(format, w, h);
}

bool Renderer::defer(cairo_t* cr, cairo_surface_t* layer, double x, double y, bool exact, double alpha,
                     BlendMode blend) const {
  if (!m_list || cr != m_target || !m_list->deferring()) return false;
  if (m_list->add(cr, layer, x, y, exact, alpha, operatorOf(blend))) return true;
  m_list->stop(cr);
  return false;
}

void Renderer::direct(cairo_t* cr) const {
  if (m_list && cr == m_target) m_list->stop(cr);
}

void Renderer::renderTree(cairo_t* cr, const DisplayObject& root) const {
  CairoSave keep(cr);
  plain(cr, root, Matrix());
}

void Renderer::plain(cairo_t* cr, const DisplayObject& o, const Matrix& toRoot) const {
  ContentPlayer player(cr);
  std::optional<DirectSink> direct;
  if (m_list && cr == m_target && m_list->deferring())
    direct.emplace(player, *m_list, cr, [&](const Graphics& g) { return ownLayer(cr, o, g); });
  ContentSink& out = direct ? static_cast<ContentSink&>(*direct) : player;
  if (m_pixels) {
    PixelsSink noted(out, *m_pixels);
    o.content(noted);
  } else {
    o.content(out);
  }
  if (auto* c = o.asContainer())
    for (const auto& k : c->children()) renderObject(cr, *k, toRoot);
}

void Renderer::renderObject(cairo_t* cr, const DisplayObject& o, const Matrix& parentToRoot) const {
  if (!o.visible() || o.isMask() || o.alpha() <= 0) return;
  if (o.is3D()) {
    projected(cr, o, parentToRoot);
    return;
  }
  Matrix m = o.localToParent().affine();
  if (!usable(m)) return;  // scaled to nothing
  Matrix toRoot = m;
  toRoot.concat(parentToRoot);
  CairoSave keep(cr);
  cairo_matrix_t cm = toCairo(m);
  cairo_transform(cr, &cm);
  inner(cr, o, toRoot, o.alpha(), o.blendMode());
}

// Draws o in the current (local) space with its own effects.
void Renderer::inner(cairo_t* cr, const DisplayObject& o, const Matrix& toRoot, double alpha, BlendMode blend) const {
  const bool effects = alpha < 1 || blend != BlendMode::Normal || !o.filters().empty() || o.mask() ||
                       !o.colorTransform().isIdentity();
  if (const Graphics* g = leafGraphics(o))
    if (leaf(cr, o, *g, alpha, blend, effects)) return;
  if (alpha < 1 && blend == BlendMode::Normal && o.filters().empty() && !o.mask() && o.colorTransform().isIdentity())
    if (const Graphics* g = leafGraphics(o)) {
      // One solid fill or line fades exactly by its colour's alpha: no layer needed.
      bool done;
      direct(cr);
      {
        CairoSave keep(cr);
        if (const Rectangle* sr = o.scrollRect()) clipTo(cr, *sr);
        done = GraphicsPlayer::drawFaded(cr, *g, alpha);
      }
      if (done) return;
    }
  if (effects) {
    if (alpha >= 1 && blend == BlendMode::Normal && clippedByMask(cr, o, toRoot)) return;
    layered(cr, o, toRoot, alpha, blend);
    return;
  }
  if (subtree(cr, o, toRoot)) return;
  if (const Rectangle* sr = o.scrollRect()) clipTo(cr, *sr);
  plain(cr, o, toRoot);
}

namespace {

// The one rectangle a mask's drawing covers, when that is all it draws: a plain Shape with one
// filled rectangle (its fill's colour and alpha do not count in a mask).
bool maskRectangle(const DisplayObject& mask, Rectangle& out) {
  if (typeid(mask) != typeid(Shape)) return false;
  const GraphicsCommands& cs = static_cast<const Shape&>(mask).graphics().recorded();
  if (cs.size() < 2 || cs.size() > 3 || !cs.holds<draw::BeginFill>(0)) return false;
  const GraphicsCommand second = cs[1];
  const auto* r = std::get_if<draw::Rect>(&second);
  if (!r || !(r->w > 0) || !(r->h > 0) || (cs.size() == 3 && !cs.holds<draw::EndFill>(2))) return false;
  out = {r->x, r->y, r->w, r->h};
  return true;
}

bool wholePixel(double v) { return std::isfinite(v) && std::abs(v - std::round(v)) < 1e-6; }

// True when no object of o's subtree that is drawn straight onto o's drawing (not inside a
// layer of its own) composites with a blend mode: drawn without a layer of o's, the subtree
// then gives the same pixels.
bool blendsOnlyOver(const DisplayObject& o) {
  auto* c = o.asContainer();
  if (!c) return true;
  for (const auto& k : c->children()) {
    if (!k->visible() || k->isMask()) continue;
    if (k->blendMode() != BlendMode::Normal) return false;
    const bool ownLayer = k->alpha() < 1 || !k->filters().empty() || k->mask() || !k->colorTransform().isIdentity() ||
                          k->is3D();
    if (!ownLayer && !blendsOnlyOver(*k)) return false;
  }
  return true;
}

// True when a drawing paints no pixel: no line and no fill but of alpha 0 (a hit area).
bool paintsNothing(const Graphics& g) {
  using K = GraphicsCommands;
  // Path commands and the end of a fill paint nothing by themselves; only fills and line
  // styles are decoded, to read their alpha.
  static constexpr std::size_t pathKinds[] = {
      K::kindOf<draw::EndFill>(),      K::kindOf<draw::MoveTo>(), K::kindOf<draw::LineTo>(),
      K::kindOf<draw::CurveTo>(),      K::kindOf<draw::CubicCurveTo>(), K::kindOf<draw::Rect>(),
      K::kindOf<draw::RoundRect>(),    K::kindOf<draw::Ellipse>(), K::kindOf<draw::Circle>()};
  const GraphicsCommands& cs = g.recorded();
  for (std::size_t i = 0; i < cs.size(); ++i) {
    const std::size_t kind = cs.kind(i);
    if (kind == K::kindOf<draw::BeginFill>()) {
      if (std::get<draw::BeginFill>(cs[i]).alpha > 0) return false;
    } else if (kind == K::kindOf<draw::LineStyle>()) {
      const GraphicsCommand c = cs[i];
      const auto& l = std::get<draw::LineStyle>(c);
      if (l.thickness >= 0 && l.alpha > 0) return false;
    } else if (std::find(std::begin(pathKinds), std::end(pathKinds), kind) == std::end(pathKinds)) {
      return false;  // a gradient or bitmap fill, a gradient line
    }
  }
  return true;
}

// Notes whether an object's own content paints any pixel.
class PaintsSink : public ContentSink {
public:
  bool paints = false;
  void graphics(const Graphics& g) override { paints = paints || !paintsNothing(g); }
  void bitmap(const BitmapData&, bool) override { paints = true; }
  void rect(const RectContent&) override { paints = true; }
  void text(const TextContent&) override { paints = true; }
  void frame(const FrameContent&) override { paints = true; }
};

// True when a container shows nothing but one child, a container at full alpha without
// effects (a page slot in the view box, a wrapper around a page's content): a layer of the
// container would only copy what the child keeps as a layer of its own, so the container gets
// none, and a child that holds a kept layer (a slot after a turn, drawn for the slide) is
// composited straight. A container that holds a layer for what it shows keeps using it.
bool wrapsOneContainer(const DisplayObjectContainer& c) {
  if (c.scrollRect()) return false;
  if (c.renderCache() && c.renderCache()->holds(c.treeVersion())) return false;
  const DisplayObject* only = nullptr;
  for (const auto& k : c.children()) {
    if (!k->visible() || k->isMask() || k->alpha() <= 0) continue;
    if (only) return false;
    only = k.get();
  }
  auto* child = only ? only->asContainer() : nullptr;
  if (!child || child->numChildren() == 0 || child->is3D() || child->alpha() < 1 || child->mask() ||
      child->blendMode() != BlendMode::Normal || !child->filters().empty() || !child->colorTransform().isIdentity() ||
      child->scrollRect())
    return false;
  PaintsSink own;
  c.content(own);
  return !own.paints;
}

}  // namespace

// A mask that is one rectangle on whole device pixels, over an object with no other effect,
// cuts exactly what a clip to that rectangle cuts: the object is drawn straight under the clip
// instead of into a layer that the mask then cuts (a page turn's clip, every frame of it).
// False when the mask is anything else.
bool Renderer::clippedByMask(cairo_t* cr, const DisplayObject& o, const Matrix& toRoot) const {
  const auto mask = o.mask();
  Rectangle local;
  if (!mask || !o.filters().empty() || !o.colorTransform().isIdentity() || !maskRectangle(*mask, local)) return false;
  cairo_matrix_t ctm;
  cairo_get_matrix(cr, &ctm);
  Matrix toDevice = maskToLocal(o, *mask);
  toDevice.concat(fromCairo(ctm));
  if (!usable(toDevice) || toDevice.b != 0 || toDevice.c != 0) return false;
  const Rectangle r = toDevice.transformRect(local);
  if (!wholePixel(r.x) || !wholePixel(r.y) || !wholePixel(r.right()) || !wholePixel(r.bottom())) return false;
  if (!blendsOnlyOver(o)) return false;
  ++m_outsideDeps;  // where the mask lies depends on more than the subtree, as a mask's layer does
  CairoSave keep(cr);
  cairo_identity_matrix(cr);
  cairo_rectangle(cr, std::round(r.x), std::round(r.y), std::round(r.width), std::round(r.height));
  cairo_clip(cr);
  cairo_set_matrix(cr, &ctm);
  if (const Rectangle* sr = o.scrollRect()) clipTo(cr, *sr);
  plain(cr, o, toRoot);
  return true;
}

// A container without effects whose subtree draws the same frame after frame (or one asked
// to be cached as a bitmap) is kept as one layer and composited, so that moving it, or
// drawing it again unchanged, costs one copy instead of a walk of its subtree.
bool Renderer::subtree(cairo_t* cr, const DisplayObject& o, const Matrix& toRoot) const {
  auto* c = o.asContainer();
  if (!c || c->numChildren() == 0) return false;
  if (!o.cacheAsBitmap() && wrapsOneContainer(*c)) {
    o.renderCache().reset();
    return false;
  }
  cairo_matrix_t ctm;
  cairo_get_matrix(cr, &ctm);
  // A subtree unchanged since its layer was kept has the bounds it had then: no walk of it.
  const std::uint64_t version = o.treeVersion();
  const Rectangle* known = o.renderCache() ? o.renderCache()->boundsFor(version) : nullptr;
  const Rectangle local = known ? *known : o.getBounds(&o);
  if (local.width <= 0 && local.height <= 0) return true;
  Rectangle r = fromCairo(ctm).transformRect(local);
  r.inflate(1, 1);
  const bool done = kept(cr, o, toRoot, r, 1, BlendMode::Normal, m_newLayers == 0);
  if (!known && o.renderCache()) o.renderCache()->noteBounds(version, local);
  return done;
}

// A leaf (a Graphics and nothing else): skipped when it lies outside the clip; otherwise its
// finished layer (colour transform and filters applied) is kept in the object's render cache
// and composited with alpha and blend mode while the object's content stays the same.
// False when the object is not drawn this way (bitmap fills, masks, invert, very large).
bool Renderer::leaf(cairo_t* cr, const DisplayObject& o, const Graphics& g, double alpha, BlendMode blend,
                    bool effects) const {
  if (o.mask() || blend == BlendMode::Invert || !g.cacheable()) {
    o.renderCache().reset();
    return false;
  }
  cairo_matrix_t ctm;
  cairo_get_matrix(cr, &ctm);
  Matrix dev = fromCairo(ctm);
  Rectangle local = o.getBounds(&o);
  if (local.width <= 0 && local.height <= 0) return true;  // nothing drawn
  const int pad = FilterEffects::padding(o.filters());
  Rectangle r = dev.transformRect(local);
  r.inflate(pad + 2, pad + 2);
  if (!r.intersects(deviceClip(cr))) return true;  // wholly outside what is drawn
  if (r.width * r.height > 1024.0 * 1024.0 || r.width >= kMaxLayer || r.height >= kMaxLayer) {
    o.renderCache().reset();
    return false;
  }
  auto& slot = o.renderCache();
  if (!slot) slot.reset(new LayerCache);
  LayerCache* cache = slot.get();
  const std::uint64_t version = o.renderVersion();
  if (auto hit = cache->find(ctm, version, m_originX, m_originY, m_pass)) {
    if (defer(cr, hit->surface, hit->x, hit->y, hit->exact, alpha, blend)) return true;
    LayerCache::paint(cr, *hit, alpha, operatorOf(blend));
    return true;
  }
  const Rectangle* sr = o.scrollRect();
  if (!cache->stable() && straight(cr, o, g, r, alpha, blend, effects)) return true;
  int x0 = 0, y0 = 0;
  SurfacePtr layer = graphicsLayer(g, ctm, r, sr, x0, y0);
  if (!layer) return true;
  FilterEffects::applyColorTransform(layer.get(), o.colorTransform());
  for (const BitmapFilter& f : o.filters()) FilterEffects::apply(layer.get(), f);
  cairo_surface_t* kept = layer.get();
  cache->keep(std::move(layer), ctm, x0, y0, version);
  if (defer(cr, kept, x0, y0, true, alpha, blend)) return true;
  LayerCache::paint(cr, {kept, double(x0), double(y0), true}, alpha, operatorOf(blend));
  return true;
}

// The own drawing of an object that is not drawn as a leaf (a page's background under its
// children, a kind of its own), met while the frame is still a list of kept layers: kept as a layer of its own and added to the list, so
// that the frame stays one (a frame where only children move then paints only where they
// moved). False, to be drawn straight, while the drawing is new or changing, or not kept.
bool Renderer::ownLayer(cairo_t* cr, const DisplayObject& o, const Graphics& g) const {
  if (paintsNothing(g)) return true;
  if (!g.cacheable()) return false;
  const Rectangle local = g.bounds(true);
  if (local.width <= 0 || local.height <= 0) return false;
  cairo_matrix_t ctm;
  cairo_get_matrix(cr, &ctm);
  Rectangle r = fromCairo(ctm).transformRect(local);
  r.inflate(2, 2);
  if (!r.intersects(deviceClip(cr))) return true;  // wholly outside what is drawn
  if (r.width * r.height > 1024.0 * 1024.0 || r.width >= kMaxLayer || r.height >= kMaxLayer) return false;
  auto& slot = o.renderCache();
  if (!slot) slot.reset(new LayerCache);
  LayerCache& cache = slot->own();
  const std::uint64_t version = o.renderVersion();
  if (auto hit = cache.find(ctm, version, m_originX, m_originY, m_pass)) return defer(cr, hit->surface, hit->x, hit->y, hit->exact, 1, BlendMode::Normal);
  if (!cache.stable()) return false;
  int x0 = 0, y0 = 0;
  SurfacePtr layer = graphicsLayer(g, ctm, r, nullptr, x0, y0);
  if (!layer) return false;
  cairo_surface_t* kept = layer.get();
  cache.keep(std::move(layer), ctm, x0, y0, version);
  return defer(cr, kept, x0, y0, true, 1, BlendMode::Normal);
}

// New or changing content is drawn straight, without a layer, where that gives its pixels:
// without effects; with alpha alone, folded into a single fill's colour or gradient; with one
// outer shadow alone, its alpha plane blurred and painted under the drawing. Kept as a layer
// once it is stable. False when the object needs a layer (r: its device rectangle, padded).
bool Renderer::straight(cairo_t* cr, const DisplayObject& o, const Graphics& g, const Rectangle& r, double alpha,
                        BlendMode blend, bool effects) const {
  const Rectangle* sr = o.scrollRect();
  const auto& fs = o.filters();
  if (effects) {
    if (blend != BlendMode::Normal || !o.colorTransform().isIdentity()) return false;
    if (!fs.empty() && (alpha < 1 || fs.size() != 1 || !FilterEffects::paintsUnder(fs[0]))) return false;
  }
  // Drawn on the target itself: what the frame list kept so far is painted first.
  direct(cr);
  CairoSave keep(cr);
  if (!effects) {
    if (sr) clipTo(cr, *sr);
    GraphicsPlayer::draw(cr, g);
    return true;
  }
  if (fs.empty()) {
    if (sr) clipTo(cr, *sr);
    return GraphicsPlayer::drawFaded(cr, g, alpha);
  }
  const int pad = FilterEffects::padding(fs);
  Rectangle clip = deviceClip(cr);
  clip.inflate(pad, pad);
  Rectangle area = r.intersection(clip);
  int x0 = static_cast<int>(std::floor(area.x)), y0 = static_cast<int>(std::floor(area.y));
  int w = static_cast<int>(std::ceil(area.right())) - x0, h = static_cast<int>(std::ceil(area.bottom())) - y0;
  FilterEffects::paintShadow(cr, fs[0], x0, y0, w, h, [&](cairo_t* plane) {
    if (sr) clipTo(plane, *sr);
    GraphicsPlayer::drawCoverage(plane, g);
  });
  if (sr) clipTo(cr, *sr);
  GraphicsPlayer::draw(cr, g);
  return true;
}

void Renderer::layered(cairo_t* cr, const DisplayObject& o, const Matrix& toRoot, double alpha, BlendMode blend) const {
  cairo_matrix_t ctm;
  cairo_get_matrix(cr, &ctm);
  Matrix dev = fromCairo(ctm);
  Rectangle local = o.getBounds(&o);
  if (local.width <= 0 && local.height <= 0) return;
  const int pad = FilterEffects::padding(o.filters());
  Rectangle r = dev.transformRect(local);
  r.inflate(pad + 1, pad + 1);
  if (kept(cr, o, toRoot, r, alpha, blend)) return;
  Rectangle clip = deviceClip(cr);
  clip.inflate(pad, pad);
  r = r.intersection(clip);
  if (r.isEmpty()) return;
  int x0 = static_cast<int>(std::floor(r.x)), y0 = static_cast<int>(std::floor(r.y));
  int w = std::min(kMaxLayer, static_cast<int>(std::ceil(r.right())) - x0);
  int h = std::min(kMaxLayer, static_cast<int>(std::ceil(r.bottom())) - y0);
  if (w <= 0 || h <= 0) return;

  SurfacePtr layer = newLayer(CAIRO_FORMAT_ARGB32, w, h);
  cairo_matrix_t shift;
  cairo_matrix_init_translate(&shift, -x0, -y0);
  cairo_matrix_t lm;
  cairo_matrix_multiply(&lm, &ctm, &shift);
  {
    CairoPtr lc = contextFor(layer.get());
    OriginShift shift(*this, x0, y0);
    drawLayer(lc.get(), o, toRoot, fromCairo(lm), w, h);
  }
  direct(cr);
  composite(cr, layer.get(), x0, y0, alpha, blend);
}

// The layer of a container with effects, kept in its render cache while its subtree draws the
// same (its tree version) under the same linear transform, and composited at its new place
// when it moves, as leaves are. Drawn whole (not cut to the clip) so that it serves wherever
// it moves. False when the object is not drawn this way (masks, invert, very large, not yet
// stable); a layer whose drawing depends on more than the subtree is shown but not kept.
bool Renderer::kept(cairo_t* cr, const DisplayObject& o, const Matrix& toRoot, const Rectangle& r, double alpha,
                    BlendMode blend, bool mayKeep) const {
  if (o.mask() || blend == BlendMode::Invert || r.width * r.height > 1024.0 * 1024.0 || r.width >= kMaxLayer ||
      r.height >= kMaxLayer) {
    o.renderCache().reset();
    return false;
  }
  if (!r.intersects(deviceClip(cr))) return true;  // wholly outside what is drawn
  cairo_matrix_t ctm;
  cairo_get_matrix(cr, &ctm);
  auto& slot = o.renderCache();
  if (!slot) slot.reset(new LayerCache);
  LayerCache* cache = slot.get();
  const std::uint64_t version = o.treeVersion();
  if (auto hit = cache->find(ctm, version, m_originX, m_originY, m_pass)) {
    if (m_pixels) m_pixels->add(cache->pixels());  // a layer drawn around this one shows them too
    if (defer(cr, hit->surface, hit->x, hit->y, hit->exact, alpha, blend)) return true;
    LayerCache::paint(cr, *hit, alpha, operatorOf(blend));
    return true;
  }
  // A subtree that changes every frame (a turning one) is drawn within the clip, not kept;
  // one cached as a bitmap is kept at once.
  if ((!cache->stable() || !mayKeep) && !o.cacheAsBitmap()) return false;
  // Drawn anew while it moves (its content changed on the way): drawn on whole pixels, as the
  // kept layer of a moving subtree is shown, so that the layer serves exactly once the subtree
  // comes to rest on whole pixels (the end of a slide) instead of being drawn once more there.
  cairo_matrix_t at = ctm;
  Rectangle area = r;
  if (cache->moving()) {
    at.x0 = std::round(ctm.x0);
    at.y0 = std::round(ctm.y0);
    area.x += at.x0 - ctm.x0;
    area.y += at.y0 - ctm.y0;
  }
  const bool exact = at.x0 == ctm.x0 && at.y0 == ctm.y0;
  int x0 = static_cast<int>(std::floor(area.x)), y0 = static_cast<int>(std::floor(area.y));
  SurfacePtr layer = subtreeLayer(o, toRoot, at, area, version);
  if (!layer) return true;
  cairo_surface_t* shown = layer.get();
  if (shown == cache->surface() && defer(cr, shown, x0, y0, exact, alpha, blend)) return true;
  direct(cr);
  composite(cr, shown, x0, y0, alpha, blend);
  return true;
}

// Draws o's whole subtree (device rectangle r under ctm) into a new layer and keeps it in o's
// render cache unless its drawing depended on more than the subtree; null when r is empty.
// The layer is returned either way (kept: it is also the cache's surface).
SurfacePtr Renderer::subtreeLayer(const DisplayObject& o, const Matrix& toRoot, const cairo_matrix_t& ctm,
                                  const Rectangle& r, std::uint64_t version) const {
  int x0 = static_cast<int>(std::floor(r.x)), y0 = static_cast<int>(std::floor(r.y));
  int w = static_cast<int>(std::ceil(r.right())) - x0, h = static_cast<int>(std::ceil(r.bottom())) - y0;
  if (w <= 0 || h <= 0) return nullptr;
  SurfacePtr layer = newLayer(CAIRO_FORMAT_ARGB32, w, h);
  const std::uint64_t deps = m_outsideDeps;
  PixelsSeen pixels;
  PixelsSeen* around = std::exchange(m_pixels, &pixels);
  {
    CairoPtr lc = contextFor(layer.get());
    cairo_matrix_t lm = ctm;
    lm.x0 -= x0;
    lm.y0 -= y0;
    struct Inside {
      int& n;
      ~Inside() { --n; }
    } inside{++m_newLayers};
    OriginShift shift(*this, x0, y0);
    drawLayer(lc.get(), o, toRoot, fromCairo(lm), w, h);
  }
  m_pixels = around;
  if (around) around->add(pixels);
  LayerCache& cache = *o.renderCache();
  if (m_outsideDeps != deps) {
    cache.clear();
    return layer;
  }
  cairo_surface_t* shown = layer.get();
  cache.keep(std::move(layer), ctm, x0, y0, version, std::move(pixels));
  return SurfacePtr(cairo_surface_reference(shown));
}

bool Renderer::prepare(const DisplayObject& o, const DisplayObject* moved, double x, double y) const {
  if (!o.stage() || !o.visible() || o.mask() || o.blendMode() == BlendMode::Invert) return false;
  Matrix m;  // o's space to the stage's, as renderObject composes it
  for (const DisplayObject* a = &o; a->parent(); a = a->parent()) {
    if (a->is3D() || !a->visible()) return false;
    Matrix l = a->localToParent().affine();
    if (a == moved) {
      l.tx += x - a->x();
      l.ty += y - a->y();
    }
    m.concat(l);
  }
  if (!usable(m)) return false;
  auto& slot = o.renderCache();
  if (!slot) slot.reset(new LayerCache);
  const cairo_matrix_t ctm = toCairo(m);
  const std::uint64_t version = o.treeVersion();
  Rectangle local = o.getBounds(&o);
  if (local.width <= 0 && local.height <= 0) {
    // Nothing to draw yet (a page still loading): where it stands is noted, so that what it
    // shows while it moves on is drawn on whole pixels, as a moving kept layer is shown, and
    // serves where it comes to rest.
    slot->find(ctm, version, m_originX, m_originY, m_pass);
    return false;
  }
  const int pad = FilterEffects::padding(o.filters());
  Rectangle r = m.transformRect(local);
  r.inflate(pad + 1, pad + 1);
  if (r.width * r.height > 1024.0 * 1024.0 || r.width >= kMaxLayer || r.height >= kMaxLayer) return false;
  if (slot->find(ctm, version, m_originX, m_originY, m_pass)) return true;  // already kept for this drawing
  return subtreeLayer(o, m, ctm, r, version) && slot->surface();
}

// Draws o's subtree into a layer context (transform lm, w x h pixels) with its colour
// transform, filters and mask applied.
void Renderer::drawLayer(cairo_t* lc, const DisplayObject& o, const Matrix& toRoot, const Matrix& layerMatrix, int w,
                         int h) const {
  cairo_surface_t* layer = cairo_get_target(lc);
  const cairo_matrix_t lm = toCairo(layerMatrix);
  {
    CairoSave keep(lc);
    cairo_set_matrix(lc, &lm);
    if (const Rectangle* sr = o.scrollRect()) clipTo(lc, *sr);
    plain(lc, o, toRoot);
  }
  cairo_surface_flush(layer);
  FilterEffects::applyColorTransform(layer, o.colorTransform());
  for (const BitmapFilter& f : o.filters()) FilterEffects::apply(layer, f);

  if (auto mask = o.mask()) {
    ++m_outsideDeps;
    Matrix mm = maskToLocal(o, *mask);
    SurfacePtr ms = newLayer(CAIRO_FORMAT_A8, w, h);
    {
      CairoPtr mc = contextFor(ms.get());
      cairo_set_matrix(mc.get(), &lm);
      if (usable(mm)) {
        cairo_matrix_t mcm = toCairo(mm);
        cairo_transform(mc.get(), &mcm);
        maskShape(mc.get(), *mask);
      }
    }
    CairoPtr ac = contextFor(layer);
    cairo_set_operator(ac.get(), CAIRO_OPERATOR_DEST_IN);
    cairo_set_source_surface(ac.get(), ms.get(), 0, 0);
    cairo_paint(ac.get());
  }
}

// A mask covers what its subtree draws, at full coverage whatever the alpha of the colours or
// of the objects: the shapes count, not their paint. Transforms, visibility and scroll
// rectangles apply; filters, colour transforms, blend modes and masks inside it do not.
void Renderer::maskShape(cairo_t* cr, const DisplayObject& o) const {
  ContentPlayer player(cr, ContentPlayer::Paint::Shapes);
  o.content(player);
  auto* c = o.asContainer();
  if (!c) return;
  for (const auto& k : c->children()) {
    if (!k->visible() || k->isMask()) continue;
    const Matrix m = k->localToParent().affine();
    if (!usable(m)) continue;
    CairoSave keep(cr);
    cairo_matrix_t cm = toCairo(m);
    cairo_transform(cr, &cm);
    if (const Rectangle* sr = k->scrollRect()) clipTo(cr, *sr);
    maskShape(cr, *k);
  }
}

// An object placed in depth: drawn flat offscreen in its local space, then mapped onto its
// projected quadrilateral in cells, each cell with its own affine transform. The cells are
// drawn without anti-aliasing so that they meet without seams, the outer ones reaching past
// the quadrilateral; its outline, clipped with anti-aliasing, gives the smooth edges.
void Renderer::projected(cairo_t* cr, const DisplayObject& o, const Matrix& parentToRoot) const {
  ++m_outsideDeps;  // the projection depends on where the object is on the stage
  if (o.edgeOn()) return;
  Homography H = o.localToParentIn(parentToRoot, m_stageW, m_stageH);
  Rectangle b = o.getBounds(&o);
  const int pad = FilterEffects::padding(o.filters());
  b.inflate(pad, pad);
  if (b.width <= 0 || b.height <= 0) return;
  Point corners[4] = {{b.x, b.y}, {b.right(), b.y}, {b.right(), b.bottom()}, {b.x, b.bottom()}};
  cairo_matrix_t ctm;
  cairo_get_matrix(cr, &ctm);
  Matrix dev = fromCairo(ctm);
  Point q[4], d[4];
  for (int i = 0; i < 4; ++i) {
    if (H.weight(corners[i]) <= 1e-6) return;  // behind the viewer
    q[i] = H.map(corners[i]);
    d[i] = dev.transformPoint(q[i]);
  }
  double area = 0;
  for (int i = 0; i < 4; ++i) area += d[i].x * d[(i + 1) % 4].y - d[(i + 1) % 4].x * d[i].y;
  area = std::abs(area) / 2;
  if (area < 0.5) return;  // edge-on

  // Offscreen resolution: enough for the largest stretch of any edge, in whole pixels across
  // the bounds so that the content's edges fall on pixel edges.
  const double stretchX = std::max(Point::distance(d[0], d[1]), Point::distance(d[3], d[2])) / b.width;
  const double stretchY = std::max(Point::distance(d[0], d[3]), Point::distance(d[1], d[2])) / b.height;
  double k = std::clamp(std::max(stretchX, stretchY), 0.05, 4.0);
  k = std::min({k, (kMaxLayer - 2) / b.width, (kMaxLayer - 2) / b.height});
  const int w = std::max(1, static_cast<int>(std::ceil(b.width * k))), h = std::max(1, static_cast<int>(std::ceil(b.height * k)));
  const double kx = w / b.width, ky = h / b.height;

  SurfacePtr flat = newLayer(CAIRO_FORMAT_ARGB32, w, h);
  cairo_matrix_t S;
  cairo_matrix_init(&S, kx, 0, 0, ky, -b.x * kx, -b.y * ky);  // local -> flat pixels
  {
    CairoPtr fc = contextFor(flat.get());
    cairo_set_matrix(fc.get(), &S);
    inner(fc.get(), o, Matrix(), 1, BlendMode::Normal);
  }

  const int nx = o.rotationY() != 0 ? 32 : 1, ny = o.rotationX() != 0 ? 32 : 1;
  // How far the outer cells reach past the bounds (local units): two device pixels, at most
  // one cell, and never behind the viewer.
  auto reach = [](double stretch, double cell) { return stretch > 0 ? std::min(2 / stretch, cell) : 0.0; };
  double mx = reach(std::min(Point::distance(d[0], d[1]), Point::distance(d[3], d[2])) / b.width, b.width / nx);
  double my = reach(std::min(Point::distance(d[0], d[3]), Point::distance(d[1], d[2])) / b.height, b.height / ny);
  for (double u : {b.x - mx, b.right() + mx})
    for (double v : {b.y - my, b.bottom() + my})
      if (H.weight({u, v}) <= 1e-6) mx = my = 0;

  direct(cr);
  CairoSave keep(cr);
  const bool group = o.alpha() < 1 || o.blendMode() != BlendMode::Normal;
  if (group) cairo_push_group(cr);
  cairo_new_path(cr);
  cairo_move_to(cr, q[0].x, q[0].y);
  for (int i = 1; i < 4; ++i) cairo_line_to(cr, q[i].x, q[i].y);
  cairo_close_path(cr);
  cairo_clip(cr);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  PatternPtr source(cairo_pattern_create_for_surface(flat.get()));
  cairo_pattern_t* pat = source.get();
  cairo_pattern_set_extend(pat, CAIRO_EXTEND_PAD);
  cairo_pattern_set_filter(pat, CAIRO_FILTER_BILINEAR);
  auto edge = [](double lo, double size, int n, int i, double reach) {
    if (i < 0) return lo - reach;
    if (i > n) return lo + size + reach;
    return lo + size * i / n;
  };
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      double u0 = edge(b.x, b.width, nx, i == 0 ? -1 : i, mx), u1 = edge(b.x, b.width, nx, i + 1 == nx ? nx + 1 : i + 1, mx);
      double v0 = edge(b.y, b.height, ny, j == 0 ? -1 : j, my), v1 = edge(b.y, b.height, ny, j + 1 == ny ? ny + 1 : j + 1, my);
      Point p00 = H.map({u0, v0}), p10 = H.map({u1, v0}), p01 = H.map({u0, v1}), p11 = H.map({u1, v1});
      // The cell's affine: local (u, v) -> parent space, through three of its corners.
      Matrix A((p10.x - p00.x) / (u1 - u0), (p10.y - p00.y) / (u1 - u0), (p01.x - p00.x) / (v1 - v0),
               (p01.y - p00.y) / (v1 - v0), 0, 0);
      A.tx = p00.x - A.a * u0 - A.c * v0;
      A.ty = p00.y - A.b * u0 - A.d * v0;
      if (!usable(A)) continue;
      cairo_matrix_t inv = toCairo(A.inverted()), pm;
      cairo_matrix_multiply(&pm, &inv, &S);  // parent -> local -> flat pixels
      cairo_pattern_set_matrix(pat, &pm);
      cairo_set_source(cr, pat);
      cairo_new_path(cr);
      cairo_move_to(cr, p00.x, p00.y);
      cairo_line_to(cr, p10.x, p10.y);
      cairo_line_to(cr, p11.x, p11.y);
      cairo_line_to(cr, p01.x, p01.y);
      cairo_close_path(cr);
      cairo_fill(cr);
    }
  if (group) {
    PatternPtr drawn(cairo_pop_group(cr));
    if (o.blendMode() == BlendMode::Invert) {
      cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE);
      cairo_set_source_rgb(cr, 1, 1, 1);
      cairo_mask(cr, drawn.get());
    } else {
      cairo_set_source(cr, drawn.get());
      cairo_set_operator(cr, operatorOf(o.blendMode()));
      cairo_paint_with_alpha(cr, o.alpha());
    }
  }
}

}  // namespace rt
