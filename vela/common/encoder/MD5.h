#pragma once
// MD5: the RFC 1321 digest of a text's UTF-8 bytes as 32 lower-case hexadecimal digits.
#include <string>
#include <string_view>

namespace vela {

class MD5 {
public:
  static std::string encode(std::string_view text);
};

}  // namespace vela
