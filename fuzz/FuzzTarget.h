#pragma once
// The entry every fuzz target defines. Built with libFuzzer (PARLO_FUZZ) the fuzzer drives it;
// otherwise ReplayMain.cpp runs it once over each input file (the corpus check of the test run).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace parlo::fuzz {

inline std::string text(const std::uint8_t* data, std::size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

// The input cut at its first newline: two texts for parsers that take a pair.
inline std::pair<std::string, std::string> split(const std::string& s) {
  const auto nl = s.find('\n');
  if (nl == std::string::npos) return {s, {}};
  return {s.substr(0, nl), s.substr(nl + 1)};
}

}  // namespace parlo::fuzz
