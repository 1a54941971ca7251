/*
 * Decodes AMF0 values from a byte buffer into a tree of Amf0Value. read() starts a fresh memory
 * budget and calls value(), which picks the decoding by the marker byte and calls itself, directly
 * or through members(), for nested values. Bytes are checked with need() before they are read, and
 * memory is counted with charge() before it is taken. Any failure returns false up the whole chain
 * and may leave a partly filled result. The position is not reset, so a further read() goes on
 * with the next value.
 */
#include "vela/common/player/media/Amf0Reader.h"

#include <cstring>

namespace vela {

namespace {
// The byte that opens each value. kObjectEnd is accepted only by members(), after an empty name;
// as the start of a value it is an error, as is kMovieClip.
enum Marker : std::uint8_t {
  kNumber = 0, kBoolean = 1, kString = 2, kObject = 3, kMovieClip = 4, kNull = 5, kUndefined = 6,
  kReference = 7, kEcmaArray = 8, kObjectEnd = 9, kStrictArray = 10, kDate = 11, kLongString = 12,
};
}  // namespace

// The first member wins if a name occurs twice. The pointer refers into this value and is valid
// only while its members stay unchanged.
const Amf0Value* Amf0Value::member(const std::string& name) const {
  for (const auto& m : members)
    if (m.name == name) return &m.value;
  return nullptr;
}

bool Amf0Reader::fail(const char* why) {
  // The first reason is kept, as it lies closest to the cause.
  if (m_error.empty()) m_error = why;
  return false;
}

bool Amf0Reader::charge(std::size_t n) {
  // Comparing with what is left avoids an overflow that adding n first could cause; m_used never
  // passes MAX_BYTES.
  if (n > MAX_BYTES - m_used) return fail("the values take too much memory");
  m_used += n;
  return true;
}

bool Amf0Reader::need(std::size_t n) {
  if (m_pos > m_size || n > m_size - m_pos) return fail("the data ends inside a value");
  return true;
}

bool Amf0Reader::u8(std::uint8_t& v) {
  if (!need(1)) return false;
  v = m_data[m_pos++];
  return true;
}

bool Amf0Reader::u16(std::uint16_t& v) {
  if (!need(2)) return false;
  // The high byte comes first: 0x01 0x02 gives 258.
  v = static_cast<std::uint16_t>(m_data[m_pos] << 8 | m_data[m_pos + 1]);
  m_pos += 2;
  return true;
}

bool Amf0Reader::u32(std::uint32_t& v) {
  if (!need(4)) return false;
  v = static_cast<std::uint32_t>(m_data[m_pos]) << 24 | static_cast<std::uint32_t>(m_data[m_pos + 1]) << 16 |
      static_cast<std::uint32_t>(m_data[m_pos + 2]) << 8 | m_data[m_pos + 3];
  m_pos += 4;
  return true;
}

bool Amf0Reader::f64(double& v) {
  if (!need(8)) return false;
  std::uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits = bits << 8 | m_data[m_pos + i];
  m_pos += 8;
  // The assembled bits are copied, not converted, into the double.
  std::memcpy(&v, &bits, sizeof v);
  return true;
}

bool Amf0Reader::str(std::string& v, std::size_t length) {
  // Both checks come before the copy, so a damaged length allocates nothing.
  if (!need(length) || !charge(length)) return false;
  v.assign(reinterpret_cast<const char*>(m_data + m_pos), length);
  m_pos += length;
  return true;
}

bool Amf0Reader::read(Amf0Value& out) {
  out = {};
  m_used = 0;
  return charge(sizeof(Amf0Value)) && value(out, 0);
}

// Name and value pairs up to the end marker (an empty name followed by 9).
bool Amf0Reader::members(Amf0Value& out, int depth) {
  out.type = Amf0Value::Type::Object;
  for (;;) {
    std::uint16_t len = 0;
    if (!u16(len)) return false;
    std::string name;
    if (!str(name, len)) return false;
    // The bytes 0, 0, 9 end the list. An empty name followed by any other byte is an ordinary
    // member.
    if (len == 0 && m_pos < m_size && m_data[m_pos] == kObjectEnd) {
      ++m_pos;
      return true;
    }
    Amf0Value v;
    if (!charge(sizeof(Amf0Member)) || !value(v, depth + 1)) return false;
    out.members.push_back(Amf0Member{std::move(name), std::move(v)});
  }
}

bool Amf0Reader::value(Amf0Value& out, int depth) {
  // Bounds the recursion, so deeply nested data cannot exhaust the stack.
  if (depth > MAX_DEPTH) return fail("values nested too deeply");
  std::uint8_t marker = 0;
  if (!u8(marker)) return false;
  switch (marker) {
    case kNumber:
      out.type = Amf0Value::Type::Number;
      return f64(out.number);
    case kBoolean: {
      std::uint8_t b = 0;
      if (!u8(b)) return false;
      out.type = Amf0Value::Type::Boolean;
      out.number = b ? 1 : 0;
      return true;
    }
    case kString: {
      std::uint16_t len = 0;
      out.type = Amf0Value::Type::String;
      return u16(len) && str(out.text, len);
    }
    case kLongString: {
      std::uint32_t len = 0;
      out.type = Amf0Value::Type::String;
      return u32(len) && str(out.text, len);
    }
    case kObject:
      return members(out, depth);
    case kEcmaArray: {
      std::uint32_t count = 0;  // a hint only: the members run to the end marker
      // The result has the type Object, set by members(), so callers look up its entries by name
      // just as for a plain object.
      return u32(count) && members(out, depth);
    }
    case kStrictArray: {
      std::uint32_t count = 0;
      if (!u32(count)) return false;
      // Each item takes at least one byte: a count beyond what remains is damaged data.
      if (count > m_size - m_pos) return fail("an array longer than the data");
      // Nor may its items take more memory than is left, before any is made.
      if (!charge(static_cast<std::size_t>(count) * sizeof(Amf0Value))) return false;
      out.type = Amf0Value::Type::Array;
      out.items.reserve(count);
      for (std::uint32_t i = 0; i < count; ++i) {
        Amf0Value v;
        // The item's own size is already charged above; this call charges only what it holds, such
        // as text.
        if (!value(v, depth + 1)) return false;
        out.items.push_back(std::move(v));
      }
      return true;
    }
    case kDate: {
      std::uint16_t zone = 0;
      out.type = Amf0Value::Type::Date;
      // The zone is read only to move past its two bytes; its value is dropped.
      return f64(out.number) && u16(zone);
    }
    case kNull:
      out.type = Amf0Value::Type::Null;
      return true;
    case kUndefined:
      out.type = Amf0Value::Type::Undefined;
      return true;
    case kReference: {
      std::uint16_t ref = 0;  // references to earlier objects are not followed
      out.type = Amf0Value::Type::Undefined;
      return u16(ref);
    }
    default:
      return fail("an unknown value type");
  }
}

}  // namespace vela
