#include "rt/core/Trace.h"

#include <cstdio>
#include <mutex>

namespace rt {

namespace {
std::mutex g_mutex;
TraceSink g_sink;
bool g_enabled = true;
}  // namespace

TraceSink setTraceSink(TraceSink sink) {
  std::lock_guard<std::mutex> lock(g_mutex);
  TraceSink old = std::move(g_sink);
  g_sink = std::move(sink);
  return old;
}

void setTraceEnabled(bool on) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_enabled = on;
}

void traceLine(const std::string& line) {
  TraceSink sink;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_enabled) return;
    sink = g_sink;
  }
  if (sink) sink(line);
  else std::fprintf(stderr, "%s\n", line.c_str());
}

TraceCapture::TraceCapture() {
  m_previous = setTraceSink([this](const std::string& l) { m_text += l; m_text += '\n'; });
}

TraceCapture::~TraceCapture() { setTraceSink(std::move(m_previous)); }

}  // namespace rt
