#include "rt/core/Trace.h"

#include <cstdio>
#include <mutex>

namespace rt {

namespace {
// One lock for the sink and its calls: lines from worker threads reach a sink one at a
// time, and a sink being replaced (a capture ending) is never called afterwards.
std::recursive_mutex g_mutex;
TraceSink g_sink;
bool g_enabled = true;
}  // namespace

TraceSink setTraceSink(TraceSink sink) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  TraceSink old = std::move(g_sink);
  g_sink = std::move(sink);
  return old;
}

void setTraceEnabled(bool on) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  g_enabled = on;
}

void traceLine(const std::string& line) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  if (!g_enabled) return;
  if (g_sink) g_sink(line);
  else std::fprintf(stderr, "%s\n", line.c_str());
}

TraceCapture::TraceCapture() {
  m_previous = setTraceSink([this](const std::string& l) { m_text += l; m_text += '\n'; });
}

TraceCapture::~TraceCapture() { setTraceSink(std::move(m_previous)); }

}  // namespace rt
