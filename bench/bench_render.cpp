// Renders a 1024x768 stage of 1,000 shapes: solid and gradient fills, 200 with alpha,
// 50 with a drop shadow. Reports time per frame, for a frame where the shapes stand still
// (their kept layers are composited), for one where every shape has moved by a fraction of
// a pixel (kept layers follow moves) and for one where every shape has turned, so that
// every shape is drawn again. The turned frame is set against the best drawing of the same
// frame with Cairo by hand: alpha in the fill's colour or stops, gradients through a coverage
// mask, shadows as a blurred alpha plane painted under the shape. A still frame of 4,000 shapes
// is set against compositing the same kept layers by hand, and a frame where one small shape
// has moved on the 1,000-shape stage is drawn by damage-only redraw (and, for comparison, in full).
#include <benchmark/benchmark.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "bench/RawBlur.h"
#include "rt/core/Runtime.h"
#include "rt/display/CairoHandles.h"
#include "rt/display/LayerCache.h"
#include "rt/display/Shape.h"
#include "rt/display/Stage.h"

namespace {

// One shape of the scene, as drawn by hand.
struct ShapeSpec {
  int kind;  // 0 solid, 1 linear, 2 radial
  std::uint32_t c0, c1;
  int outline;  // 0 round rect, 1 ellipse, 2 rect
  double w, h, x, y, rotation, alpha;
  bool shadow;
};

std::vector<ShapeSpec> sceneSpecs(int count = 1000) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> px(0, 1000), py(0, 740), sz(12, 60);
  std::uniform_int_distribution<std::uint32_t> col(0, 0xFFFFFF);
  std::vector<ShapeSpec> specs;
  for (int i = 0; i < count; ++i) {
    ShapeSpec sp{};
    sp.w = sz(rng);
    sp.h = sz(rng);
    if (i % 2 == 0) {
      sp.kind = 0;
      sp.c0 = col(rng);
    } else {
      sp.kind = i % 4 == 1 ? 1 : 2;
      sp.c0 = col(rng);
      sp.c1 = col(rng);
    }
    sp.outline = i % 3;
    sp.x = px(rng);
    sp.y = py(rng);
    sp.rotation = i * 7 % 360;
    sp.alpha = i % 5 == 0 ? 0.6 : 1;  // 200 with alpha
    sp.shadow = i % 20 == 3;          // 50 with a drop shadow
    specs.push_back(sp);
  }
  return specs;
}

void buildScene(rt::Stage& stage, int count = 1000) {
  for (const ShapeSpec& sp : sceneSpecs(count)) {
    auto s = rt::make<rt::Shape>();
    if (sp.kind == 0) {
      s->graphics().beginFill(sp.c0);
    } else {
      rt::Matrix m;
      m.createGradientBox(sp.w, sp.h, 0.5, 0, 0);
      s->graphics().beginGradientFill(sp.kind == 1 ? rt::GradientType::Linear : rt::GradientType::Radial,
                                      {sp.c0, sp.c1}, {1, 1}, {0, 255}, m);
    }
    if (sp.outline == 0) s->graphics().drawRoundRect(0, 0, sp.w, sp.h, 8);
    else if (sp.outline == 1) s->graphics().drawEllipse(0, 0, sp.w, sp.h);
    else s->graphics().drawRect(0, 0, sp.w, sp.h);
    s->graphics().endFill();
    s->setPosition(sp.x, sp.y);
    s->setRotation(sp.rotation);
    if (sp.alpha < 1) s->setAlpha(sp.alpha);
    if (sp.shadow) s->setFilters({rt::BitmapFilter::dropShadow()});
    stage.addChild(s);
  }
}

constexpr int kWarmUpFrames = 5;

// Renders the scene once per iteration into a 1024x768 surface, after a few frames outside the
// timing; change runs before each frame.
// damaged: drawn by damage-only redraw (Stage::renderFrame) rather than in full.
template <class Change>
void renderFrames(benchmark::State& state, Change change, int count = 1000, bool damaged = false) {
  rt::Runtime runtime;
  rt::Stage& stage = runtime.stage();
  buildScene(stage, count);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1024, 768);
  auto frame = [&] {
    change(stage);
    cairo_t* cr = cairo_create(surface);
    if (damaged) stage.renderFrame(cr);
    else stage.renderTo(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
  };
  // Untimed: a still shape gets its kept layer on its third frame.
  for (int i = 0; i < kWarmUpFrames; ++i) frame();
  for (auto _ : state) {
    frame();
    benchmark::ClobberMemory();
  }
  cairo_surface_destroy(surface);
}

void BM_RenderStage(benchmark::State& state) {
  renderFrames(state, [](rt::Stage&) {});
}
BENCHMARK(BM_RenderStage)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Every shape moves by a fraction of a pixel before each frame.
void BM_RenderStageAllMoving(benchmark::State& state) {
  double step = 0.37;
  renderFrames(state, [&](rt::Stage& stage) {
    for (auto& k : stage.children()) k->setX(k->x() + step);
    step = -step;
  });
}
BENCHMARK(BM_RenderStageAllMoving)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Every shape turns by a degree before each frame: every shape is drawn from its Graphics.
void BM_RenderStageAllTurning(benchmark::State& state) {
  renderFrames(state, [](rt::Stage& stage) {
    for (auto& k : stage.children()) k->setRotation(k->rotation() + 1);
  });
}
BENCHMARK(BM_RenderStageAllTurning)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A still frame of 4,000 shapes.
void BM_RenderStage4000(benchmark::State& state) {
  renderFrames(state, [](rt::Stage&) {}, 4000);
}
BENCHMARK(BM_RenderStage4000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The limit of the still frame: the background and the shapes' kept layers composited by
// hand with Cairo, each at its place with its alpha, in order.
void BM_CompositeByHand4000(benchmark::State& state) {
  rt::Runtime runtime;
  rt::Stage& stage = runtime.stage();
  buildScene(stage, 4000);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1024, 768);
  for (int i = 0; i < kWarmUpFrames; ++i) {  // a shape's layer is kept from its third frame on
    cairo_t* cr = cairo_create(surface);
    stage.renderTo(cr);
    cairo_destroy(cr);
  }
  struct Layer {
    cairo_surface_t* surface;
    double x, y, alpha;
  };
  std::vector<Layer> layers;
  for (auto& k : stage.children()) {
    rt::LayerCache* cache = k->renderCache().get();
    if (!cache) continue;
    auto p = cache->find(rt::toCairo(k->concatenatedMatrix()), k->renderVersion());
    if (p) layers.push_back({p->surface, p->x, p->y, k->alpha()});
  }
  if (layers.size() != stage.children().size()) state.SkipWithError("not every shape has a kept layer");
  for (auto _ : state) {
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    for (const Layer& l : layers) {
      cairo_set_source_surface(cr, l.surface, l.x, l.y);
      cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
      if (l.alpha >= 1) cairo_paint(cr);
      else cairo_paint_with_alpha(cr, l.alpha);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    benchmark::ClobberMemory();
  }
  cairo_surface_destroy(surface);
}
BENCHMARK(BM_CompositeByHand4000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// One small shape (about 20x20) moves by three pixels before each frame.
template <bool Damaged>
void BM_RenderStageOneMoved(benchmark::State& state) {
  double step = 3;
  rt::DisplayObject* small = nullptr;
  renderFrames(
      state,
      [&](rt::Stage& stage) {
        if (!small)
          for (auto& k : stage.children())
            if (k->width() < 24 && k->height() < 24 && k->filters().empty()) small = k.get();
        small->setX(small->x() + step);
        step = -step;
      },
      1000, Damaged);
}
BENCHMARK(BM_RenderStageOneMoved<true>)->Name("BM_RenderStageOneMoved/damaged")->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_RenderStageOneMoved<false>)->Name("BM_RenderStageOneMoved/full")->Unit(benchmark::kMicrosecond)->MinTime(2.0);


// By hand: the turned frame with Cairo alone.
void rgb(cairo_t* cr, std::uint32_t c, double a) {
  cairo_set_source_rgba(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0, a);
}

void outlinePath(cairo_t* cr, const ShapeSpec& sp) {
  if (sp.outline == 1) {
    cairo_save(cr);
    cairo_translate(cr, sp.w / 2, sp.h / 2);
    cairo_scale(cr, sp.w / 2, sp.h / 2);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr);
  } else if (sp.outline == 0) {
    const double r = 4;
    cairo_new_sub_path(cr);
    cairo_arc(cr, sp.w - r, r, r, -M_PI / 2, 0);
    cairo_arc(cr, sp.w - r, sp.h - r, r, 0, M_PI / 2);
    cairo_arc(cr, r, sp.h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, r, r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
  } else {
    cairo_rectangle(cr, 0, 0, sp.w, sp.h);
  }
}

void drawByHand(cairo_t* cr, const std::vector<ShapeSpec>& specs, double turn, std::vector<std::uint8_t>& tmp) {
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  for (const ShapeSpec& sp : specs) {
    cairo_save(cr);
    cairo_translate(cr, sp.x, sp.y);
    cairo_rotate(cr, (sp.rotation + turn) * M_PI / 180);
    cairo_new_path(cr);
    outlinePath(cr, sp);
    cairo_matrix_t ctm;
    cairo_get_matrix(cr, &ctm);
    // Device bounds of the turned shape (corners of its box).
    double xs[4] = {0, sp.w, 0, sp.w}, ys[4] = {0, 0, sp.h, sp.h}, lo[2] = {1e9, 1e9}, hi[2] = {-1e9, -1e9};
    for (int i = 0; i < 4; ++i) {
      double dx = xs[i], dy = ys[i];
      cairo_matrix_transform_point(&ctm, &dx, &dy);
      lo[0] = std::min(lo[0], dx), lo[1] = std::min(lo[1], dy), hi[0] = std::max(hi[0], dx), hi[1] = std::max(hi[1], dy);
    }
    const int pad = sp.shadow ? 8 : 1;
    const int X = static_cast<int>(std::floor(lo[0])) - pad, Y = static_cast<int>(std::floor(lo[1])) - pad;
    const int W = static_cast<int>(std::ceil(hi[0])) + pad - X, H = static_cast<int>(std::ceil(hi[1])) + pad - Y;
    cairo_surface_t* mask = nullptr;
    if (sp.shadow || sp.kind != 0) {
      mask = cairo_image_surface_create(CAIRO_FORMAT_A8, W, H);
      cairo_t* mc = cairo_create(mask);
      cairo_matrix_t mm = ctm;
      mm.x0 -= X;
      mm.y0 -= Y;
      cairo_set_matrix(mc, &mm);
      cairo_set_fill_rule(mc, CAIRO_FILL_RULE_EVEN_ODD);
      outlinePath(mc, sp);
      cairo_fill(mc);
      cairo_destroy(mc);
    }
    if (sp.shadow) {  // offset (3, 3), blur radius 2, black
      cairo_surface_t* sh = cairo_image_surface_create(CAIRO_FORMAT_A8, W, H);
      cairo_t* sc = cairo_create(sh);
      cairo_set_source_surface(sc, mask, 3, 3);
      cairo_paint(sc);
      cairo_destroy(sc);
      cairo_surface_flush(sh);
      bench::boxBlurA8(cairo_image_surface_get_data(sh), W, H, cairo_image_surface_get_stride(sh), 2, tmp);
      cairo_surface_mark_dirty(sh);
      cairo_save(cr);
      cairo_identity_matrix(cr);
      cairo_set_source_rgb(cr, 0, 0, 0);
      cairo_mask_surface(cr, sh, X, Y);
      cairo_restore(cr);
      cairo_surface_destroy(sh);
    }
    if (sp.kind == 0) {
      rgb(cr, sp.c0, sp.alpha);
      cairo_fill(cr);
    } else {
      rt::Matrix m;
      m.createGradientBox(sp.w, sp.h, 0.5, 0, 0);
      cairo_pattern_t* pat = sp.kind == 1 ? cairo_pattern_create_linear(-819.2, 0, 819.2, 0)
                                          : cairo_pattern_create_radial(0, 0, 0, 0, 0, 819.2);
      for (int k = 0; k < 2; ++k) {
        std::uint32_t c = k ? sp.c1 : sp.c0;
        cairo_pattern_add_color_stop_rgba(pat, k, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0,
                                          (c & 0xFF) / 255.0, sp.alpha);
      }
      rt::Matrix inv = m.inverted();
      cairo_matrix_t pm;
      cairo_matrix_init(&pm, inv.a, inv.b, inv.c, inv.d, inv.tx, inv.ty);
      cairo_pattern_set_matrix(pat, &pm);
      cairo_set_source(cr, pat);
      cairo_new_path(cr);
      cairo_identity_matrix(cr);
      cairo_mask_surface(cr, mask, X, Y);
      cairo_pattern_destroy(pat);
    }
    if (mask) cairo_surface_destroy(mask);
    cairo_restore(cr);
  }
}

// The turned frame drawn by hand with Cairo: the limit for BM_RenderStageAllTurning.
void BM_RawCairoAllTurning(benchmark::State& state) {
  const std::vector<ShapeSpec> specs = sceneSpecs();
  std::vector<std::uint8_t> tmp;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1024, 768);
  double turn = 0;
  for (auto _ : state) {
    turn += 1;
    cairo_t* cr = cairo_create(surface);
    drawByHand(cr, specs, turn, tmp);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    benchmark::ClobberMemory();
  }
  cairo_surface_destroy(surface);
}
BENCHMARK(BM_RawCairoAllTurning)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
