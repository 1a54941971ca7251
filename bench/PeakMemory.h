#pragma once
// PeakMemory: resets the resident set's high-water mark when made; peakMB() is the growth of
// the resident set above what it was then.
#include <cstring>
#include <fstream>
#include <string>

namespace parlo::bench {

class PeakMemory {
public:
  PeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
    m_base = statusKb("VmRSS");
  }
  double peakMB() const { return (statusKb("VmHWM") - m_base) / 1024.0; }

  // kB from a "Name:   123 kB" line of /proc/self/status.
  static double statusKb(const char* name) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(name);
    while (std::getline(in, line))
      if (line.compare(0, n, name) == 0 && line.size() > n && line[n] == ':') return std::stod(line.substr(n + 1));
    return 0;
  }

private:
  double m_base = 0;
};

}  // namespace parlo::bench
