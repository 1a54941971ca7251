// FLV bytes of packaged video: the keyframe walk, the onMetaData read and the keyframe
// table made from its lists, and AMF0 values read from the raw bytes.
#include <vector>

#include "fuzz/FuzzTarget.h"
#include "vela/common/player/media/Amf0Reader.h"
#include "vela/common/player/media/FlvParser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> bytes(data, data + size);
  vela::FlvParser walk(bytes);
  for (const auto& tag : walk._tags()) {
    if (tag._offset() < 0 || static_cast<std::size_t>(tag._offset()) >= size) __builtin_trap();
    (void)walk._getTag(tag._time());
  }
  vela::FlvMetaData meta;
  if (vela::FlvParser::readMetaData(bytes, meta)) {
    vela::FlvParser table;
    if (table.fillFromLists(meta.times, meta.filepositions, size))
      for (const auto& tag : table._tags())
        if (tag._offset() < 0 || static_cast<std::size_t>(tag._offset()) >= size) __builtin_trap();
  }
  vela::Amf0Reader raw(data, size);
  vela::Amf0Value v;
  while (raw.read(v) && !raw.atEnd()) {
  }
  return 0;
}
