// Lottie clips from bytes (AnimationClip::loadBytes), then a few frames drawn and hit-tested.
#include <cairo.h>

#include "fuzz/FuzzTarget.h"
#include "rt/core/Trace.h"
#include "rt/clip/AnimationClip.h"
#include "rt/core/Runtime.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = (rt::setTraceEnabled(false), true);  // a trace line per bad input
  (void)quiet;
  static rt::Runtime runtime;
  auto clip = rt::make<rt::AnimationClip>();
  clip->loadBytes(parlo::fuzz::text(data, size));
  runtime.advance(1);  // the load completes on the loop
  if (!clip->isLoaded()) return 0;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 64, 64);
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, 64 / std::max(1.0, clip->widthOrg()), 64 / std::max(1.0, clip->heightOrg()));
  for (int i = 0; i < 3; ++i) {
    clip->renderContent(cr);
    (void)clip->contentBounds(false);
    (void)clip->hitContent(rt::Point(clip->widthOrg() / 2, clip->heightOrg() / 2));
    for (const auto& name : clip->partNames()) (void)clip->partBounds(name);
    (void)clip->currentLabel();
    clip->nextFrame();
  }
  for (const auto& label : clip->currentLabels()) clip->gotoAndStop(label.name);
  clip->gotoAndStop(clip->totalFrames());
  clip->prevFrame();
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return 0;
}
