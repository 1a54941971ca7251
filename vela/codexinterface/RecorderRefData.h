#pragma once
// RecorderRefData: the reference buffer handed to setRefData: the reference description's
// UTF-8 text behind its byte length, 16-bit unsigned big-endian.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vela {

class RecorderRefData {
public:
  static constexpr std::size_t MAX_BYTES = 0xFFFF;
  // The buffer of a text; none (and a trace line) when the text is longer than the length
  // field can say.
  static std::optional<std::vector<std::uint8_t>> pack(const std::string& text);
  // The text of a buffer, read from its start; none when the buffer is shorter than its length
  // field or than the length it announces.
  static std::optional<std::string> unpack(const std::vector<std::uint8_t>& buffer);
};

}  // namespace vela
