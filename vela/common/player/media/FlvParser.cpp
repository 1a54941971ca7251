#include "vela/common/player/media/FlvParser.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "vela/common/player/media/Amf0Reader.h"

namespace vela {

namespace {

constexpr std::size_t kHeaderEnd = 13;  // the 9-byte header and the first previous-tag size
constexpr std::size_t kTagHeader = 11;
constexpr int kMetaTagsLooked = 8;      // onMetaData comes first; a few tags are looked at
constexpr int kAvc = 7;                 // the video codec id of H.264

std::uint32_t be24(const std::uint8_t* p) { return std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2]; }

bool hasSignature(const std::vector<std::uint8_t>& b) {
  return b.size() >= kHeaderEnd && std::memcmp(b.data(), FlvParser::_SIGNATURE, 3) == 0;
}

// A list of numbers from an AMF0 array; non-numbers are kept as NaN so that pairs stay aligned.
std::vector<double> numbers(const Amf0Value* v) {
  std::vector<double> out;
  if (!v || v->type != Amf0Value::Type::Array) return out;
  out.reserve(v->items.size());
  for (const auto& item : v->items) out.push_back(item.isNumber() ? item.number : std::nan(""));
  return out;
}

double numberOf(const Amf0Value& obj, const char* name) {
  const Amf0Value* v = obj.member(name);
  return v && v->isNumber() && std::isfinite(v->number) ? v->number : 0;
}

}  // namespace

FlvParser::FlvParser(const std::vector<std::uint8_t>& bytes) {
  // The header: signature, version, type flags, data offset, then the first previous-tag size.
  if (bytes.size() < 3 || std::memcmp(bytes.data(), _SIGNATURE, 3) != 0 || bytes.size() < kHeaderEnd) {
    m_error = INVALID;
    return;
  }
  std::size_t pos = kHeaderEnd;
  while (pos < bytes.size()) {
    const std::size_t start = pos;
    if (bytes.size() - pos < kTagHeader) {  // the file ends inside a tag header
      m_tags.clear();
      m_error = INVALID;
      return;
    }
    const std::uint8_t* h = bytes.data() + pos;
    const std::uint8_t type = h[0];
    const std::uint32_t size = be24(h + 1);
    const std::uint32_t time = be24(h + 4) | std::uint32_t(h[7]) << 24;
    const std::size_t dataAt = pos + kTagHeader;
    // A tag that claims more data than remains ends the walk.
    if (size > bytes.size() - dataAt) break;
    // An H.264 tag carries the keyframe type on its decoder set-up and end-of-sequence
    // tags too; only tags with pictures are keyframes to play from.
    const bool avcNotPicture = size >= 2 && (bytes[dataAt] & 0x0F) == kAvc && bytes[dataAt + 1] != 1;
    if (type == _VIDEO_TAG && size > 0 && (bytes[dataAt] >> 4) == 1 && !avcNotPicture &&
        start <= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
      m_tags.emplace_back(time / 1000.0, static_cast<std::int32_t>(start));
    pos = dataAt + size + 4;
  }
}

const FlvTag* FlvParser::_getTag(double time) const {
  for (const FlvTag& t : m_tags)
    if (t._time() >= time) return &t;
  return nullptr;
}

bool FlvParser::fillFromLists(const std::vector<double>& times, const std::vector<double>& positions,
                              std::size_t fileSize) {
  if (times.empty() || times.size() != positions.size()) return false;
  std::vector<FlvTag> tags;
  for (std::size_t i = 0; i < times.size(); ++i) {
    const double t = times[i], p = positions[i];
    if (!std::isfinite(t) || t < 0 || !std::isfinite(p) || p < 0 || p >= static_cast<double>(fileSize) ||
        p > static_cast<double>(std::numeric_limits<std::int32_t>::max()) || p != std::floor(p))
      continue;
    tags.emplace_back(t, static_cast<std::int32_t>(p));
  }
  if (tags.empty()) return false;
  m_tags = std::move(tags);
  return true;
}

bool FlvParser::readMetaData(const std::vector<std::uint8_t>& bytes, FlvMetaData& out, std::string* why) {
  auto fail = [&](const std::string& text) {
    if (why) *why = text;
    return false;
  };
  if (!hasSignature(bytes)) return fail(INVALID);
  std::size_t pos = kHeaderEnd;
  for (int n = 0; n < kMetaTagsLooked && bytes.size() - pos >= kTagHeader; ++n) {
    const std::uint8_t* h = bytes.data() + pos;
    const std::uint32_t size = be24(h + 1);
    const std::size_t dataAt = pos + kTagHeader;
    if (size > bytes.size() - dataAt) return fail("a tag runs past the end of the file");
    if (h[0] == SCRIPT_TAG) {
      Amf0Reader r(bytes.data() + dataAt, size);
      Amf0Value name, value;
      if (!r.read(name)) return fail(r.error());
      if (name.type == Amf0Value::Type::String && name.text == "onMetaData") {
        if (!r.read(value)) return fail(r.error());
        if (value.type != Amf0Value::Type::Object) return fail("onMetaData is not an object");
        FlvMetaData m;
        m.duration = numberOf(value, "duration");
        m.width = numberOf(value, "width");
        m.height = numberOf(value, "height");
        if (const Amf0Value* k = value.member("keyframes"); k && k->type == Amf0Value::Type::Object) {
          m.times = numbers(k->member("times"));
          m.filepositions = numbers(k->member("filepositions"));
        }
        out = std::move(m);
        return true;
      }
    }
    pos = dataAt + size + 4;
    if (pos >= bytes.size()) break;
  }
  return fail("no onMetaData");
}

}  // namespace vela
