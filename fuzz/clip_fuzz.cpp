// Lottie clips from bytes (AnimationClip::loadBytes), then a few frames drawn and hit-tested.
#include <algorithm>

#include "fuzz/FuzzTarget.h"
#include "rt/core/Trace.h"
#include "rt/clip/AnimationClip.h"
#include "rt/core/Runtime.h"
#include "rt/display/Stage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = (rt::setTraceEnabled(false), true);  // a trace line per bad input
  (void)quiet;
  static rt::Runtime runtime(rt::RuntimeOptions{.stageWidth = 64, .stageHeight = 64});
  auto clip = rt::make<rt::AnimationClip>();
  clip->loadBytes(parlo::fuzz::text(data, size));
  runtime.advance(1);  // the load completes on the loop
  if (!clip->isLoaded()) return 0;
  // Drawn on the stage, scaled to it, for a few frames.
  clip->setScaleX(64 / std::max(1.0, clip->widthOrg()));
  clip->setScaleY(64 / std::max(1.0, clip->heightOrg()));
  runtime.stage().addChild(clip);
  for (int i = 0; i < 3; ++i) {
    (void)runtime.stage().snapshot();
    (void)clip->contentBounds(false);
    (void)clip->hitContent(rt::Point(clip->widthOrg() / 2, clip->heightOrg() / 2));
    for (const auto& name : clip->partNames()) (void)clip->partBounds(name);
    (void)clip->currentLabel();
    clip->nextFrame();
  }
  for (const auto& label : clip->currentLabels()) clip->gotoAndStop(label.name);
  clip->gotoAndStop(clip->totalFrames());
  clip->prevFrame();
  runtime.stage().removeChild(clip.get());
  return 0;
}
