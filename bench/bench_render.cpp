// Renders a 1024x768 stage of 1,000 shapes: solid and gradient fills, 200 with alpha,
// 50 with a drop shadow. Reports time per frame, for a frame where the shapes stand still
// (their kept layers are composited), for one where every shape has moved by a fraction of
// a pixel (kept layers follow moves) and for one where every shape has turned, so that
// every shape is drawn again. A still frame of 4,000 shapes is set against compositing the
// same kept layers by hand, and a frame where one small shape has moved on the 1,000-shape
// stage is drawn by damage-only redraw (and, for comparison, in full).
#include <benchmark/benchmark.h>

#include <cairo.h>

#include <random>
#include <vector>

#include "rt/core/Runtime.h"
#include "rt/display/CairoHandles.h"
#include "rt/display/LayerCache.h"
#include "rt/display/Shape.h"
#include "rt/display/Stage.h"

namespace {

void buildScene(rt::Stage& stage, int count = 1000) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> px(0, 1000), py(0, 740), sz(12, 60);
  std::uniform_int_distribution<std::uint32_t> col(0, 0xFFFFFF);
  for (int i = 0; i < count; ++i) {
    auto s = rt::make<rt::Shape>();
    double w = sz(rng), h = sz(rng);
    if (i % 2 == 0) {
      s->graphics().beginFill(col(rng));
    } else {
      rt::Matrix m;
      m.createGradientBox(w, h, 0.5, 0, 0);
      s->graphics().beginGradientFill(i % 4 == 1 ? rt::GradientType::Linear : rt::GradientType::Radial,
                                      {col(rng), col(rng)}, {1, 1}, {0, 255}, m);
    }
    if (i % 3 == 0) s->graphics().drawRoundRect(0, 0, w, h, 8);
    else if (i % 3 == 1) s->graphics().drawEllipse(0, 0, w, h);
    else s->graphics().drawRect(0, 0, w, h);
    s->graphics().endFill();
    s->setPosition(px(rng), py(rng));
    s->setRotation(i * 7 % 360);
    if (i % 5 == 0) s->setAlpha(0.6);                              // 200 with alpha
    if (i % 20 == 3) s->setFilters({rt::BitmapFilter::dropShadow()});  // 50 with a drop shadow
    stage.addChild(s);
  }
}

// Renders the scene once per iteration into a 1024x768 surface; change runs before each frame.
// damaged: drawn by damage-only redraw (Stage::renderFrame) rather than in full.
template <class Change>
void renderFrames(benchmark::State& state, Change change, int count = 1000, bool damaged = false) {
  rt::Runtime runtime;
  rt::Stage& stage = runtime.stage();
  buildScene(stage, count);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1024, 768);
  for (auto _ : state) {
    change(stage);
    cairo_t* cr = cairo_create(surface);
    if (damaged) stage.renderFrame(cr);
    else stage.renderTo(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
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
  for (int i = 0; i < 3; ++i) {  // the layers are kept from the second frame on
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

}  // namespace

BENCHMARK_MAIN();
