/*
 * Supplies the words and numbers that content values and engine states are compared with. VLAttr
 * holds mostly keys; this class holds what can stand on the value side, and it likewise has no
 * state. The strings need a text comparison, while the button states are integers laid out in a
 * fixed pattern.
 */
#pragma once
// VLConstant: keyword values shared by the content format and the engine: style and layout
// keywords, anchor and direction names, scroll-interface kinds, button looks and states,
// icon types, the common-library URL prefix, the helper-character movie type, option kinds.
#include <cstdint>

namespace vela {

class VLConstant {
public:
  static constexpr const char* AUTO = "auto";
  static constexpr const char* INHERIT = "inherit";
  static constexpr const char* TRANSPARENT = "transparent";
  static constexpr const char* NONE = "none";
  static constexpr const char* UNDERLINE = "underline";
  static constexpr const char* BORDER = "border";
  static constexpr const char* LINE_THROUGH = "line-through";
  static constexpr const char* SIZE_COVER = "cover";
  static constexpr const char* SIZE_CONTAIN = "contain";
  // Two percentages with exactly one space between them; a value with other spacing does not match
  // unless it is normalized first.
  static constexpr const char* SIZE_STRETCH = "100% 100%";
  static constexpr const char* REPEAT = "repeat";
  static constexpr const char* REPEAT_X = "repeat-x";
  static constexpr const char* REPEAT_Y = "repeat-y";
  static constexpr const char* NO_REPEAT = "no-repeat";
  static constexpr const char* POS_LEFT = "left";
  static constexpr const char* POS_RIGHT = "right";
  static constexpr const char* POS_CENTER = "center";
  static constexpr const char* POS_TOP = "top";
  static constexpr const char* POS_BOTTOM = "bottom";
  static constexpr const char* POS_MIDDLE = "middle";
  static constexpr const char* FRONT = "front";
  static constexpr const char* BACK = "back";
  static constexpr const char* SCROLL_UI_BUTTON = "button";
  static constexpr const char* SCROLL_UI_SCROLLER = "scroller";
  // Same text as NONE, so the string alone cannot show which was meant; the attribute it came from
  // decides.
  static constexpr const char* SCROLL_UI_NONE = "none";
  // The nine anchor names put the horizontal part first, so "top-left" matches none of them. The
  // middle column is "center" and the middle row is "middle".
  static constexpr const char* LEFT_TOP = "left-top";
  static constexpr const char* LEFT_MIDDLE = "left-middle";
  static constexpr const char* LEFT_BOTTOM = "left-bottom";
  static constexpr const char* CENTER_TOP = "center-top";
  static constexpr const char* CENTER_MIDDLE = "center-middle";
  static constexpr const char* CENTER_BOTTOM = "center-bottom";
  static constexpr const char* RIGHT_TOP = "right-top";
  static constexpr const char* RIGHT_MIDDLE = "right-middle";
  static constexpr const char* RIGHT_BOTTOM = "right-bottom";
  static constexpr const char* DIR_LEFT2RIGHT = "left2right";
  // The constant's name ends in BOTTON, but the matched text is "top2bottom".
  static constexpr const char* DIR_TOP2BOTTON = "top2bottom";
  static constexpr const char* MASK_ALL_ELEMENTS = "mask_all_elements";
  // Begins and ends with a slash, so the rest of a path starts without one:
  // "/zeto-common_lib_url/a.png" leaves "a.png".
  static constexpr const char* COMMON_URL_PREFIX = "/zeto-common_lib_url/";
  static constexpr const char* ACTIVITY_USE_MULTIMEDIA = "multimedia";
  static constexpr const char* ICON_TYPE_NONE = "iconTypeNone";
  static constexpr const char* ICON_TYPE_01 = "iconType01";
  static constexpr const char* ICON_TYPE_02 = "iconType02";
  static constexpr const char* ICON_TYPE_03 = "iconType03";
  static constexpr const char* ICON_TYPE_BUTTON = "iconTypeButton";
  static constexpr std::int32_t CHARACTER_MOVIE = 1000;
  static constexpr std::uint32_t BTN_NORMAL = 0;
  static constexpr std::uint32_t BTN_OVER = 1;
  static constexpr std::uint32_t BTN_DOWN = 2;
  static constexpr std::uint32_t BTN_DISABLE = 3;
  // Each "on" state is its plain state plus 4: BTN_DOWN is 2 and BTN_ON_DOWN is 6. Keep that
  // offset when renumbering.
  static constexpr std::uint32_t BTN_ON_NORMAL = 4;
  static constexpr std::uint32_t BTN_ON_OVER = 5;
  static constexpr std::uint32_t BTN_ON_DOWN = 6;
  static constexpr std::uint32_t BTN_ON_DISABLE = 7;
  static constexpr const char* OPTION_SENTENCE_WORD = "a";
  static constexpr const char* OPTION_MEAN_TRANS = "b";
};

}  // namespace vela
