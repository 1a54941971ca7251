#pragma once
// What the puzzle elements share: the number of a piece, target or target clip read from its
// node, the glide that halves the way to its destination on every frame and lands once the
// half step is below a pixel, and the drop test that picks, among candidate areas on the
// stage, the one that a dropped piece overlaps most.
#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <cstddef>
#include <optional>
#include <vector>

#include <pugixml.hpp>

#include "rt/core/Geom.h"
#include "vela/common/util/StrUtil.h"
#include "vela/engine/VLConfig.h"
#include "vela/engine/activity/VLActivity.h"

namespace vela::VLPuzzleMove {

// The error that refuses a piece, target or clip without a valid number.
inline constexpr const char* BAD_FORMAT = "잘 못된 포맷";

// "data-line-group-cid" read as an integer parse of its text reads it (leading white space, a
// sign, then the leading digits; "3a" is 3); none when it is missing, holds no number, is
// below 1 or does not fit.
inline std::optional<std::int32_t> groupCid(const pugi::xml_node& node) {
  const std::string s = node.attribute("data-line-group-cid").value();
  std::size_t i = 0;
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  std::int64_t v = 0;
  std::size_t digits = 0;
  for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i, ++digits) {
    v = v * 10 + (s[i] - '0');
    if (v > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  }
  if (digits == 0 || negative || v < 1) return std::nullopt;
  return static_cast<std::int32_t>(v);
}

// The position for the next frame; none when the piece arrives (it is then put on dest).
inline std::optional<rt::Point> glideStep(const rt::Point& at, const rt::Point& dest) {
  const rt::Point mid{(at.x + dest.x) / 2, (at.y + dest.y) / 2};
  if (std::abs(mid.x - dest.x) < 1 && std::abs(mid.y - dest.y) < 1) return std::nullopt;
  return mid;
}

// A flag that counts when it is any true value: JSON true, a non-zero number, a non-empty text.
inline bool truthy(const Json& v) {
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number()) return v.get<double>() != 0;
  if (v.is_string()) return !v.get_ref<const std::string&>().empty();
  return !v.is_null();
}

// A flag that counts only when it equals true: JSON true or the number 1 (not the text "true").
inline bool equalsTrue(const Json& v) {
  return (v.is_boolean() && v.get<bool>()) || (v.is_number() && v.get<double>() == 1);
}

// The colour of a correction: the activity's integer under key, unless the result view is
// "submit" or the value is absent, below 0, above 0xFFFFFF or exactly 0xFF0000 (pure red is
// what content writes when it means "the usual"): then the configured colour.
inline std::uint32_t correctionColor(const VLActivity* act, const char* key, std::uint32_t configured) {
  if (!act) return configured;
  const Json& view = act->result_view();
  if (view.is_string() && view.get_ref<const std::string&>() == VLActivity::RESULT_SUBMIT) return configured;
  const std::int32_t c = StrUtil::nteInt(act->getValue(key), -1);
  if (c < 0 || c > 0xFFFFFF || c == 0xFF0000) return configured;
  return static_cast<std::uint32_t>(c);
}

// The index of the area whose intersection with r is largest; an area must beat the best so
// far strictly (which starts at 0), so a touch of no area never counts and a tie goes to the
// earlier area. Areas that are off the stage (none) are passed over. -1 when none overlaps.
inline int bestOverlap(const rt::Rectangle& r, const std::vector<std::optional<rt::Rectangle>>& areas) {
  int best = -1;
  double bestArea = 0;
  for (std::size_t i = 0; i < areas.size(); ++i) {
    if (!areas[i]) continue;
    const rt::Rectangle in = r.intersection(*areas[i]);
    const double a = in.isEmpty() ? 0 : in.width * in.height;
    if (a > bestArea) {
      bestArea = a;
      best = static_cast<int>(i);
    }
  }
  return best;
}

}  // namespace vela::VLPuzzleMove
