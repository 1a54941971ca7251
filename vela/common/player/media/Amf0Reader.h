#pragma once
// Amf0Reader: reads AMF0 values (the encoding of an FLV file's script data, such as its
// onMetaData) from a byte range. Every read is bounds-checked; nesting and element counts
// are limited, and so is the memory the values read take (MAX_BYTES, the strings and the
// values themselves): damaged or hostile data ends the read with an error, never more.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vela {

struct Amf0Member;

struct Amf0Value {
  enum class Type { Undefined, Null, Number, Boolean, String, Object, Array, Date };
  Type type = Type::Undefined;
  double number = 0;  // Number, Boolean (0 or 1), Date (ms)
  std::string text;   // String
  std::vector<Amf0Member> members;  // Object (and ECMA array), in order
  std::vector<Amf0Value> items;                           // Array (strict array)

  bool isNumber() const { return type == Type::Number; }
  // The member of that name, or null (objects only).
  const Amf0Value* member(const std::string& name) const;
};

struct Amf0Member {
  std::string name;
  Amf0Value value;
};

class Amf0Reader {
public:
  static constexpr int MAX_DEPTH = 32;
  // The memory the values of one read may take: a value costs at least sizeof(Amf0Value),
  // so this bounds their number as well (about 10,000).
  static constexpr std::size_t MAX_BYTES = std::size_t{1} << 20;

  Amf0Reader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

  // Reads the next value; false (and error()) on damaged data.
  bool read(Amf0Value& out);
  std::size_t position() const { return m_pos; }
  // The memory the values of the last read take, as counted against MAX_BYTES.
  std::size_t bytesUsed() const { return m_used; }
  bool atEnd() const { return m_pos >= m_size; }
  const std::string& error() const { return m_error; }

private:
  bool value(Amf0Value& out, int depth);
  bool members(Amf0Value& out, int depth);
  bool need(std::size_t n);
  bool u8(std::uint8_t& v);
  bool u16(std::uint16_t& v);
  bool u32(std::uint32_t& v);
  bool f64(double& v);
  bool str(std::string& v, std::size_t length);
  bool fail(const char* why);
  // Counts n more bytes of values against the budget; false (an error) beyond it.
  bool charge(std::size_t n);

  const std::uint8_t* m_data;
  std::size_t m_size;
  std::size_t m_pos = 0;
  std::size_t m_used = 0;
  std::string m_error;
};

}  // namespace vela
