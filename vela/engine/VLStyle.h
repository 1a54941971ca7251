#pragma once
// VLStyle: an element's parsed inline style: its own CSS-like properties (name -> text) and a
// parent style through which the text properties are inherited. It is written back to style
// text and turned into the rich-text format and the plain text-field format.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vela/engine/format/RichTextFormat.h"
#include "vela/engine/format/TextFieldFormat.h"

namespace vela {

class VLStyle;
using VLStylePtr = std::shared_ptr<VLStyle>;

class VLStyle {
public:
  // Own properties in the order they were first set.
  using Table = std::vector<std::pair<std::string, std::string>>;

  static constexpr const char* CLASS_BORDER = "classBorder";
  static constexpr const char* CLASS_UNDERLINE = "classUnderline";
  static constexpr const char* CLASS_RUBY = "classRuby";

  // Text
  static constexpr const char* ST_color = "color";
  static constexpr const char* ST_cursor = "cursor";
  static constexpr const char* ST_direction = "direction";
  static constexpr const char* ST_fontFamily = "font-family";
  static constexpr const char* ST_fontSize = "font-size";
  static constexpr const char* ST_fontStyle = "font-style";
  static constexpr const char* ST_fontWeight = "font-weight";
  static constexpr const char* ST_letterSpacing = "letter-spacing";
  static constexpr const char* ST_lineHeight = "line-height";
  static constexpr const char* ST_listStylePosition = "list-style-position";
  static constexpr const char* ST_listStyleType = "list-style-type";
  static constexpr const char* ST_textAlign = "text-align";
  static constexpr const char* ST_textIndent = "text-indent";
  static constexpr const char* ST_textShadow = "text-shadow";
  static constexpr const char* ST_visibility = "visibility";
  static constexpr const char* ST_wordSpacing = "word-spacing";
  static constexpr const char* ST_writingMode = "writing-mode";
  static constexpr const char* ST_textDecoration = "text-decoration";
  static constexpr const char* ST_textBackgrounColor = "text-background-color";
  // Scroll interface
  static constexpr const char* ST_zetoScrollUI = "-zeto-scroll-ui";
  static constexpr const char* ST_zetoScrollUIPosition = "-zeto-scroll-ui-position";
  static constexpr const char* ST_zetoScrollButton_L = "-zeto-scroll-btn-l";
  static constexpr const char* ST_zetoScrollButton_R = "-zeto-scroll-btn-r";
  static constexpr const char* ST_zetoScrollButton_T = "-zeto-scroll-btn-t";
  static constexpr const char* ST_zetoScrollButton_B = "-zeto-scroll-btn-b";
  // Background
  static constexpr const char* ST_background = "background";
  static constexpr const char* ST_backgroundColor = "background-color";
  static constexpr const char* ST_backgroundImage = "background-image";
  static constexpr const char* ST_backgroundRepeat = "background-repeat";
  static constexpr const char* ST_backgroundSize = "background-size";
  static constexpr const char* ST_backgroundPosition = "background-position";
  static constexpr const char* ST_zetoBackgroundAlpha = "-zeto-background-alpha";
  static constexpr const char* ST_zetoBackgroundRandom = "-zeto-background-random";
  // Border shape and connection
  static constexpr const char* ST_zetoBorderShape = "-zeto-border-shape";
  static constexpr const char* ST_zetoBorderConnectionType = "-zeto-border-connection-type";
  static constexpr const char* ST_zetoBorderConnectionPoint = "-zeto-border-connection-point";
  static constexpr const char* ST_zetoBorderConnectionElement = "-zeto-border-connection-element";
  static constexpr const char* ST_zetoBorderConnectionPositionIdx = "-zeto-border-connection-position-idx";
  // Borders
  static constexpr const char* ST_border = "border";
  static constexpr const char* ST_borderWidth = "border-width";
  static constexpr const char* ST_borderStyle = "border-style";
  static constexpr const char* ST_borderColor = "border-color";
  static constexpr const char* ST_borderRadius = "border-radius";
  static constexpr const char* ST_borderLeft = "border-left";
  static constexpr const char* ST_borderLeftWidth = "border-left-width";
  static constexpr const char* ST_borderLeftStyle = "border-left-style";
  static constexpr const char* ST_borderLeftColor = "border-left-color";
  static constexpr const char* ST_borderLeftRadius = "border-left-radius";
  static constexpr const char* ST_borderRight = "border-right";
  static constexpr const char* ST_borderRightWidth = "border-right-width";
  static constexpr const char* ST_borderRightStyle = "border-right-style";
  static constexpr const char* ST_borderRightColor = "border-right-color";
  static constexpr const char* ST_borderRightRadius = "border-right-radius";
  static constexpr const char* ST_borderTop = "border-top";
  static constexpr const char* ST_borderTopWidth = "border-top-width";
  static constexpr const char* ST_borderTopStyle = "border-top-style";
  static constexpr const char* ST_borderTopColor = "border-top-color";
  static constexpr const char* ST_borderTopRadius = "border-top-radius";
  static constexpr const char* ST_borderBottom = "border-bottom";
  static constexpr const char* ST_borderBottomWidth = "border-bottom-width";
  static constexpr const char* ST_borderBottomStyle = "border-bottom-style";
  static constexpr const char* ST_borderBottomColor = "border-bottom-color";
  static constexpr const char* ST_borderBottomRadius = "border-bottom-radius";
  // Text placement
  static constexpr const char* ST_verticalAlign = "vertical-align";
  // Animation and transform
  static constexpr const char* ST_animationName = "animation-name";
  static constexpr const char* ST_animationDuration = "animation-duration";
  static constexpr const char* ST_animationtTimingFunction = "animation-timing-function";
  static constexpr const char* ST_animationtDelay = "animation-delay";
  static constexpr const char* ST_animationtIterationCount = "animation-iteration-count";
  static constexpr const char* ST_animationtDirection = "animation-direction";
  static constexpr const char* ST_animationtPlayState = "animation-play-state";
  static constexpr const char* ST_perspective = "perspective";
  static constexpr const char* ST_perspectiveOrigin = "perspective-origin";
  static constexpr const char* ST_transform = "transform";
  // Text placement and overflow
  static constexpr const char* ST_baselineShift = "baseline-shift";
  static constexpr const char* ST_overflow = "overflow";
  static constexpr const char* ST_overflowX = "overflow-x";
  static constexpr const char* ST_overflowY = "overflow-y";
  // Box, position and size
  static constexpr const char* ST_display = "display";
  static constexpr const char* ST_zIndex = "zIndex";
  static constexpr const char* ST_opacity = "opacity";
  static constexpr const char* ST_width = "width";
  static constexpr const char* ST_height = "height";
  static constexpr const char* ST_zetoPosBase = "-zeto-position-base";
  static constexpr const char* ST_zetoHorPos = "-zeto-horizontal-position";
  static constexpr const char* ST_zetoVerPos = "-zeto-vertical-position";
  static constexpr const char* ST_zetoMaxWidth = "-zeto-max-width";
  static constexpr const char* ST_zetoMaxHeight = "-zeto-max-height";
  static constexpr const char* ST_zetoPositionBase = "-zeto-position-base";
  static constexpr const char* ST_zetoSameRatio = "-zeto-same-ratio";
  static constexpr const char* ST_zetoFreeze = "-zeto-freeze";
  // Spacing
  static constexpr const char* ST_padding = "padding";
  static constexpr const char* ST_paddingLeft = "padding-left";
  static constexpr const char* ST_paddingRight = "padding-right";
  static constexpr const char* ST_paddingTop = "padding-top";
  static constexpr const char* ST_paddingBottom = "padding-bottom";
  static constexpr const char* ST_margin = "margin";
  static constexpr const char* ST_marginLeft = "margin-left";
  static constexpr const char* ST_marginRight = "margin-right";
  static constexpr const char* ST_marginTop = "margin-top";
  static constexpr const char* ST_marginBottom = "margin-bottom";
  // Shadow and boxes
  static constexpr const char* ST_boxShadow = "box-shadow";
  static constexpr const char* ST_zetoBoxShadowAlpha = "-zeto-box-shadow-alpha";
  static constexpr const char* ST_position = "position";
  static constexpr const char* ST_zetoBoxType = "-zeto-box-type";
  static constexpr const char* ST_zetoBoxGap = "-zeto-box-gap";

  // A property name with its hash and whether it is inherited, worked out once (at compile
  // time for the names above): lookups by a Name neither hash nor search the inheritable list.
  struct Name {
    std::string_view text;
    std::uint64_t hash;
    constexpr Name(std::string_view name) : text(name), hash(hashOf(name)) {}
    constexpr Name(const char* name) : Name(std::string_view(name)) {}
    Name(const std::string& name) : Name(std::string_view(name)) {}
    bool inheritable() const;
  };

  // The 25 inheritable properties.
  static const std::vector<std::string>& inheritable();
  static bool isInheritable(std::string_view name) { return Name(name).inheritable(); }

  explicit VLStyle(Table table = {}, VLStylePtr parent = nullptr);

  static VLStylePtr parseString(std::string_view text, VLStylePtr parent = nullptr);
  // Lets go of the style texts this thread parsed lately (the next parse of each is a first).
  static void forgetParsedTexts();
  // A parentless style holding F's properties (those that differ from G's when G is given).
  static VLStylePtr formatToStyle(const RichTextFormat& f, const RichTextFormat* g = nullptr, bool takeOpacity = true);

  const VLStylePtr& parent() const { return m_parent; }
  // True when every own property is inheritable: a style below this one with no properties
  // of its own then reads every property as this one does (and has its format).
  bool ownsOnlyInheritable() const;
  // A copy of the own properties, in order.
  Table table() const;
  // With inheritance: the own value unless absent or "inherit"; else the parent's for an
  // inheritable property or an own "inherit"; else none.
  std::optional<std::string> getStyle(const Name& name) const;
  // The same as a view into the style that holds the value, valid until that style changes.
  std::optional<std::string_view> findStyle(const Name& name) const;
  // A non-empty text is stored, an empty one removes the property.
  void setStyle(std::string_view name, std::string_view value);
  void remove(std::string_view name);
  void unload();
  VLStylePtr clone() const;
  void copy(const VLStyle& other);
  std::string toString() const;

  // The rich-text format, built once per style (with and without margins kept apart) and
  // shared until the style changes.
  std::shared_ptr<RichTextFormat> getFormat(bool withMargins = false);
  // A new text-field format at every call.
  TextFieldFormat getTextFormat() const;

private:
  static constexpr std::array<std::string_view, 25> kInheritable = {
      "color", "text-background-color", "cursor", "direction", "font-family", "font-size", "font-style",
      "font-weight", "letter-spacing", "line-height", "list-style-position", "list-style-type", "text-align",
      "text-indent", "text-shadow", "visibility", "word-spacing", "writing-mode", "text-decoration",
      "-zeto-scroll-ui", "-zeto-scroll-ui-position", "-zeto-scroll-btn-l", "-zeto-scroll-btn-r",
      "-zeto-scroll-btn-t", "-zeto-scroll-btn-b"};
  static constexpr std::uint64_t hashOf(std::string_view name) {
    std::uint64_t h = 14695981039346656037ull;  // FNV-1a
    for (char c : name) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return h;
  }
  // A bit of a 64-bit mask chosen by the name's hash.
  static constexpr std::uint64_t nameBit(std::uint64_t hash) { return std::uint64_t(1) << (hash >> 58); }

  // Adds the properties of a style text.
  void parseInto(std::string_view text);
  std::optional<std::string_view> own(const Name& name) const;
  void put(const Name& name, std::string_view value);
  void erase(const Name& name);
  void dropFormat() { m_format.reset(); m_formatMargins.reset(); }

  // The own properties packed one after another, each as a header (the name's hash, the
  // name's and the value's lengths) then the name and the value: one block for the whole
  // table (a page's elements each keep their style for their life), read without searching
  // for separators.
  std::string m_packed;
  // The bits of the own properties' names (nameBit; an erased name may keep its bit): most
  // lookups ask for names a style does not have, and the mask answers them without a scan.
  std::uint64_t m_names = 0;
  VLStylePtr m_parent;
  std::shared_ptr<RichTextFormat> m_format;         // without margins
  std::shared_ptr<RichTextFormat> m_formatMargins;  // with margins
};

}  // namespace vela
