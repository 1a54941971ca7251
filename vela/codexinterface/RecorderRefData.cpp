/*
 * Turns text into a length-prefixed buffer and back, copying in both directions.
 */
#include "vela/codexinterface/RecorderRefData.h"

#include "rt/core/Trace.h"

namespace vela {

std::optional<std::vector<std::uint8_t>> RecorderRefData::pack(const std::string& text) {
  if (text.size() > MAX_BYTES) {
    rt::trace("reference description of ", text.size(), " bytes is over ", MAX_BYTES, ": no reference");
    return std::nullopt;
  }
  std::vector<std::uint8_t> out;
  out.reserve(text.size() + 2);
  // High byte first: 300 bytes of text are stored as 1 and 44, since 1 x 256 + 44 = 300.
  out.push_back(static_cast<std::uint8_t>(text.size() >> 8));
  out.push_back(static_cast<std::uint8_t>(text.size() & 0xFF));
  out.insert(out.end(), text.begin(), text.end());
  return out;
}

std::optional<std::string> RecorderRefData::unpack(const std::vector<std::uint8_t>& buffer) {
  if (buffer.size() < 2) return std::nullopt;
  const std::size_t n = (std::size_t{buffer[0]} << 8) | buffer[1];
  // Subtracting cannot wrap, as two bytes are known to exist; bytes beyond the announced length
  // are ignored.
  if (buffer.size() - 2 < n) return std::nullopt;
  return std::string(buffer.begin() + 2, buffer.begin() + 2 + static_cast<std::ptrdiff_t>(n));
}

}  // namespace vela
