#pragma once
// Small UTF-8 helpers for the text layer: validation, code point counts and offsets.
#include <cstdint>
#include <string>
#include <vector>

namespace rt::utf8 {

// The text with every invalid byte sequence replaced by U+FFFD.
std::string sanitize(const std::string& s);
// Number of code points of valid UTF-8.
int length(const std::string& s);
// Byte offset of each code point, plus the total size at the end (size length()+1).
std::vector<int> offsets(const std::string& s);
// Decodes valid UTF-8 into code points.
std::vector<char32_t> decode(const std::string& s);
void append(std::string& out, char32_t c);
// Whether a code point is a letter or a digit of any script (Unicode categories L and N).
bool isLetterOrDigit(char32_t c);
// Substring by code point positions.
std::string substr(const std::string& s, int start, int count);

}  // namespace rt::utf8
