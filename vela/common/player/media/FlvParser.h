#pragma once
// FlvParser: the keyframe table of an FLV file (version 1), read by walking its tags, or made
// from the keyframe lists of the file's metadata; and the file's onMetaData, read with the
// AMF0 reader. FLV bytes are outside input: every read is bounds-checked, and keyframes whose
// file position lies outside the file are dropped.
#include <cstdint>
#include <string>
#include <vector>

namespace vela {

// One keyframe: its time (seconds from the start of the file) and the byte offset of its tag.
class FlvTag {
public:
  FlvTag(double time, std::int32_t offset) : m_time(time), m_offset(offset) {}
  double _time() const { return m_time; }
  std::int32_t _offset() const { return m_offset; }

private:
  double m_time;
  std::int32_t m_offset;
};

// What an FLV file's onMetaData gives (0 or empty when missing).
struct FlvMetaData {
  double duration = 0;  // seconds
  double width = 0, height = 0;
  std::vector<double> times;          // keyframes.times, seconds
  std::vector<double> filepositions;  // keyframes.filepositions, bytes
};

class FlvParser {
public:
  static constexpr int _VIDEO_TAG = 9;
  static constexpr int SCRIPT_TAG = 18;
  static constexpr const char* _SIGNATURE = "FLV";
  static constexpr const char* INVALID = "Not a valid FLV file!.";

  // An empty table, for the caller to fill.
  FlvParser() = default;
  // Reads the keyframes of the bytes at once; failed() tells whether the read failed.
  explicit FlvParser(const std::vector<std::uint8_t>& bytes);

  bool failed() const { return !m_error.empty(); }
  const std::string& error() const { return m_error; }
  std::vector<FlvTag>& _tags() { return m_tags; }
  const std::vector<FlvTag>& _tags() const { return m_tags; }
  // The first keyframe in table order at or after time (s); null after the last or when empty.
  const FlvTag* _getTag(double time) const;
  // The last keyframe; null when the table is empty.
  const FlvTag* lastTag() const { return m_tags.empty() ? nullptr : &m_tags.back(); }
  void _unload() { m_tags.clear(); m_tags.shrink_to_fit(); }

  // Fills the table from metadata lists of the same, non-zero length, dropping pairs whose
  // time is not a number at or above 0 or whose position lies outside a file of fileSize
  // bytes; false (table unchanged) when the lists do not qualify or no pair is left.
  bool fillFromLists(const std::vector<double>& times, const std::vector<double>& positions,
                     std::size_t fileSize);

  // Reads the onMetaData of the file's first script tags; false (and why) when there is none
  // or it is damaged.
  static bool readMetaData(const std::vector<std::uint8_t>& bytes, FlvMetaData& out, std::string* why = nullptr);

private:
  std::vector<FlvTag> m_tags;
  std::string m_error;
};

}  // namespace vela
