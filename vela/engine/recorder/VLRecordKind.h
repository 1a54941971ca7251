#pragma once
// VLRecord: the recorder kinds (VLConfig::redorderType).
#include <cstdint>

namespace vela {

class VLRecord {
public:
  static constexpr std::uint32_t TYPE_TALSEN = 0;
  static constexpr std::uint32_t TYPE_VOCU = 1;
  static constexpr std::uint32_t TYPE_ZETO = 2;
};

}  // namespace vela
