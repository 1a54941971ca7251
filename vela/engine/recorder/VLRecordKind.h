#pragma once
// VLRecordKind: the recorder kinds (VLConfig::redorderType). The speaking element VLRecord
// carries them as its own constants; code below the elements names them here.
#include <cstdint>

namespace vela {

class VLRecordKind {
public:
  static constexpr std::uint32_t TYPE_TALSEN = 0;
  static constexpr std::uint32_t TYPE_VOCU = 1;
  static constexpr std::uint32_t TYPE_ZETO = 2;
};

}  // namespace vela
