// A drop shadow (offset 4 at 45 degrees, blur 4, one pass) of a 96 x 96 layer holding a
// turned ellipse: applied to the layer (FilterEffects::apply), painted straight under the
// drawing (FilterEffects::paintShadow), and the baseline, one box blur of a 96 x 96 alpha
// plane by hand.
#include <benchmark/benchmark.h>

#include <cairo.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "bench/RawBlur.h"
#include "rt/display/CairoHandles.h"
#include "rt/display/FilterEffects.h"

namespace {

constexpr int kSide = 96;

void ellipse(cairo_t* cr) {
  cairo_save(cr);
  cairo_translate(cr, kSide / 2.0, kSide / 2.0);
  cairo_rotate(cr, 0.5);
  cairo_scale(cr, 36, 22);
  cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
  cairo_restore(cr);
  cairo_set_source_rgb(cr, 0.9, 0.3, 0.1);
  cairo_fill(cr);
}

void BM_ShadowOnLayer(benchmark::State& state) {
  rt::SurfacePtr pristine = rt::imageSurface(CAIRO_FORMAT_ARGB32, kSide, kSide);
  ellipse(rt::contextFor(pristine.get()).get());
  cairo_surface_flush(pristine.get());
  rt::SurfacePtr layer = rt::imageSurface(CAIRO_FORMAT_ARGB32, kSide, kSide);
  const size_t bytes = static_cast<size_t>(cairo_image_surface_get_stride(layer.get())) * kSide;
  const rt::BitmapFilter f = rt::BitmapFilter::dropShadow();
  for (auto _ : state) {
    std::memcpy(cairo_image_surface_get_data(layer.get()), cairo_image_surface_get_data(pristine.get()), bytes);
    cairo_surface_mark_dirty(layer.get());
    rt::FilterEffects::apply(layer.get(), f);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(layer.get()));
  }
}
BENCHMARK(BM_ShadowOnLayer)->Unit(benchmark::kMicrosecond);

void BM_ShadowPaintedUnder(benchmark::State& state) {
  rt::SurfacePtr target = rt::imageSurface(CAIRO_FORMAT_RGB24, kSide, kSide);
  rt::CairoPtr cr = rt::contextFor(target.get());
  const rt::BitmapFilter f = rt::BitmapFilter::dropShadow();
  for (auto _ : state) {
    rt::FilterEffects::paintShadow(cr.get(), f, 0, 0, kSide, kSide, [](cairo_t* plane) { ellipse(plane); });
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ShadowPaintedUnder)->Unit(benchmark::kMicrosecond);

// The limit: blurring the alpha plane alone.
void BM_BlurAlphaPlane(benchmark::State& state) {
  rt::SurfacePtr plane = rt::imageSurface(CAIRO_FORMAT_A8, kSide, kSide);
  ellipse(rt::contextFor(plane.get()).get());
  cairo_surface_flush(plane.get());
  std::vector<std::uint8_t> tmp;
  for (auto _ : state) {
    bench::boxBlurA8(cairo_image_surface_get_data(plane.get()), kSide, kSide, cairo_image_surface_get_stride(plane.get()), 2, tmp);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BlurAlphaPlane)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
