/*
 * Fills one process-wide table of FFmpeg function pointers on the first request and hands it out.
 * The work sits in the initializer of a static in open(), so threads that race wait for a single
 * attempt, and a failure is remembered rather than tried again. load() and why() report that
 * result, while ffmpeg() ends the process when there is no table.
 */
#include "rt/sound/FFmpeg.h"

#include <cstdio>
#include <cstdlib>

#include "rt/core/LoadedLibraries.h"
#include "rt/core/Trace.h"

namespace rt {

namespace {

// Two steps, so a version macro is expanded before # quotes it: one defined as 7 gives "7", not
// its own name.
#define PARLO_STRINGIFY2(x) #x
#define PARLO_STRINGIFY(x) PARLO_STRINGIFY2(x)

struct Loaded {
  FFmpeg table;
  bool ok = false;
  std::string why;
};

Loaded& open() {
  static Loaded loaded = [] {
    Loaded l;
    // The libraries by the names of the versions the headers describe.
    static LoadedLibraries libs{"libavutil.so." PARLO_STRINGIFY(LIBAVUTIL_VERSION_MAJOR),
                                "libswresample.so." PARLO_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR),
                                "libswscale.so." PARLO_STRINGIFY(LIBSWSCALE_VERSION_MAJOR),
                                "libavcodec.so." PARLO_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
                                "libavformat.so." PARLO_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR)};
    if (libs.ok()) {
#define PARLO_FFMPEG_BIND(name) libs.bind(l.table.name, #name);
      PARLO_FFMPEG_FUNCTIONS(PARLO_FFMPEG_BIND)
#undef PARLO_FFMPEG_BIND
    }
    l.ok = libs.ok();
    l.why = libs.why();
    if (!l.ok) {
      // Drops pointers already bound, so a partial table is never kept.
      l.table = FFmpeg{};
      trace("media: ", l.why);
    } else {
      l.table.av_log_set_level(AV_LOG_QUIET);  // the callers report what fails
      l.table.av_max_alloc(FFmpeg::kMaxAllocation);
    }
    return l;
  }();
  return loaded;
}

}  // namespace

const FFmpeg* FFmpeg::load() {
  Loaded& l = open();
  return l.ok ? &l.table : nullptr;
}

std::string FFmpeg::why() { return open().why; }

const FFmpeg& ffmpeg() {
  if (const FFmpeg* f = FFmpeg::load()) return *f;
  std::fprintf(stderr, "media: %s\n", FFmpeg::why().c_str());
  std::abort();
}

}  // namespace rt
