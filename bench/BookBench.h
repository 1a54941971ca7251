#pragma once
// Opening a book as the study screen does, for the benchmarks: frames run as fast as they can
// while nothing is in flight, and the loop waits for answers while downloads are.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/PageBench.h"
#include "rt/clip/AnimationClip.h"
#include "rt/core/Event.h"
#include "rt/net/NetworkService.h"
#include "vela/engine/loader/VLActivityLoader.h"

#if __has_include("vela/engine/VLViewBox.h") && __has_include("vela/engine/element/base/VLBody.h")
#define PARLO_BENCH_BOOKS 1
#include "vela/engine/VLFlipper.h"
#include "vela/engine/VLViewBox.h"
#include "vela/engine/element/activity/VLTalkBox.h"
#include "vela/engine/element/base/VLBody.h"
#include "vela/engine/element/base/VLPage.h"
#endif

namespace parlo::bench {

#ifdef PARLO_BENCH_BOOKS
// Frames stepped while opening, to show that the open does not spin.
inline std::uint64_t g_frames = 0;

// One step of an open: what has arrived runs; while downloads are in flight the loop sleeps
// until their next answer arrives, else the next frame runs at once.
inline void stepOrWait(PageBench& b) {
  b.rt().runPosted();
  if (rt::NetworkService::get().activeCount() > 0) {
    b.rt().waitForArrival(100);
    return;
  }
  b.rt().stepFrame();
  ++g_frames;
}

// Opens the book; empty on success, else what went wrong.
inline std::string openBook(PageBench& b, const std::string& url) {
  auto& loader = vela::VLActivityLoader::instance();
  std::string error;
  bool done = false;
  auto ok = loader.addEventListener(rt::Event::COMPLETE, [&](rt::Event&) { done = true; });
  auto bad = loader.addEventListener(rt::ErrorEvent::ERROR, [&](rt::Event& e) {
    auto* err = dynamic_cast<rt::ErrorEvent*>(&e);
    error = err && !err->text.empty() ? err->text : "error";
    done = true;
  });
  loader.loadBookByURL(url);
  // Frames run as fast as they can: what is measured is the engine's work, not the pacing.
  auto t0 = Clock::now();
  while (!done && msSince(t0) < 10000) stepOrWait(b);
  ok.disconnect();
  bad.disconnect();
  return done ? error : "no answer in 10 s";
}

// True when every dialogue in the element's subtree has its lines laid out (they wait for the
// roles' icons, which the dialogue loads itself).
inline bool dialoguesReady(vela::VLElement* e) {
  if (auto* t = dynamic_cast<vela::VLTalkBox*>(e); t && !t->isReady()) return false;
  if (auto* c = dynamic_cast<vela::VLContainer*>(e))
    for (auto* child : c->childElements())
      if (!dialoguesReady(child)) return false;
  return true;
}

// True when every animation clip in the subtree has loaded (the recorder skins' looks, embedded
// movies): files read in the background arrive at no fixed frame.
inline bool clipsLoaded(const rt::DisplayObject& o) {
  if (auto* clip = dynamic_cast<const rt::AnimationClip*>(&o); clip && !clip->isLoaded()) return false;
  if (auto* c = dynamic_cast<const rt::DisplayObjectContainer*>(&o))
    for (const auto& k : c->children())
      if (!clipsLoaded(*k)) return false;
  return true;
}

// Steps frames until the current slot's page and pictures (its images, clips and dialogue lines)
// are there, then draws; false after 10 s.
inline bool showCurrent(PageBench& b) {
  auto& vbox = vela::Vela::vbox();
  auto t0 = Clock::now();
  while (msSince(t0) < 10000) {
    b.rt().runPosted();
    vela::VLBody* body = vbox.curBody();
    if (body && body->isBaseLoaded() && body->basePage()) {
      std::vector<vela::VLImage*> images;
      PageBench::collectImages(body->basePage(), images);
      if (std::all_of(images.begin(), images.end(),
                      [](auto* i) { return i->bitmap() && i->bitmap()->bitmapData(); }) &&
          clipsLoaded(*body->basePage()) && dialoguesReady(body->basePage())) {
        b.draw();
        return true;
      }
    }
    stepOrWait(b);
  }
  return false;
}
#endif

}  // namespace parlo::bench
