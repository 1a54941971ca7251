#pragma once
// Diagnostic trace: one line per call to stderr, or to a sink a test installs.
#include <functional>
#include <sstream>
#include <string>

namespace rt {

using TraceSink = std::function<void(const std::string& line)>;
// Replaces the sink (empty: back to stderr); returns the previous one.
TraceSink setTraceSink(TraceSink sink);
void setTraceEnabled(bool on);
void traceLine(const std::string& line);

template <class... A>
void trace(const A&... parts) {
  std::ostringstream os;
  ((os << parts), ...);
  traceLine(os.str());
}

// Captures trace lines while it lives (tests).
class TraceCapture {
public:
  TraceCapture();
  ~TraceCapture();
  const std::string& text() const { return m_text; }
  bool contains(const std::string& s) const { return m_text.find(s) != std::string::npos; }
private:
  std::string m_text;
  TraceSink m_previous;
};

}  // namespace rt
