// Content package directories: the trailer, the stored (scrambled Base64) directory and its
// items, read from a package held in memory. Every entry read must lie in the data area.
#include "fuzz/FuzzTarget.h"
#include "vela/engine/loader/ZPKFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string file = parlo::fuzz::text(data, size);
  auto readAt = [&](std::uint64_t offset, std::size_t n) -> std::optional<std::string> {
    if (offset > file.size()) return std::nullopt;
    return file.substr(static_cast<std::size_t>(offset), n);
  };
  const vela::zpk::Directory dir = vela::zpk::readDirectory(file.size(), readAt);
  if (dir.ok()) {
    std::uint64_t end = 0;
    for (const auto& e : dir.entries) {
      if (e.start != end || e.start + e.len < e.start || e.start + e.len > file.size()) __builtin_trap();
      end = e.start + e.len;
    }
  } else if (!dir.entries.empty()) {
    __builtin_trap();  // a refused package has no entries
  }
  // The same bytes as a directory text, and the scramble round trip.
  (void)vela::zpk::parseDirectory(file, file.size());
  if (vela::zpk::unstoreDirectory(vela::zpk::storeDirectory(file)) != file) __builtin_trap();
  return 0;
}
