/*
 * Asks Pango for the attributes of each position in the sanitized text and keeps those where a
 * cursor may stand, plus both ends.
 */
#include "rt/text/Graphemes.h"

#include <pango/pango.h>

#include "rt/text/Utf8.h"

namespace rt::graphemes {

std::vector<int> boundaries(const std::string& utf8) {
  const std::string text = utf8::sanitize(utf8);
  const int n = utf8::length(text);
  std::vector<int> out;
  if (n == 0) return {0};
  // Pango fills one entry more than there are characters, for the end position.
  std::vector<PangoLogAttr> attrs(static_cast<std::size_t>(n) + 1);
  pango_get_log_attrs(text.c_str(), static_cast<int>(text.size()), -1, nullptr, attrs.data(), n + 1);
  for (int i = 0; i <= n; ++i)
    if (i == 0 || i == n || attrs[static_cast<std::size_t>(i)].is_cursor_position) out.push_back(i);
  return out;
}

}  // namespace rt::graphemes
