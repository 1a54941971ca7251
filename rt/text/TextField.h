#pragma once
// TextField: a plain, non-editable text field for the shell's small labels and widgets.
// The text sits 2 px inside the field (the gutter) plus the format's margins; the field
// draws an optional background and a 1 px border.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "rt/display/DisplayObject.h"

namespace rt {

enum class TextFieldAutoSize { None, Left, Center, Right };
enum class TextFieldAlign { Left, Center, Right, Justify };

// A field's text format; unset fields keep the default (family "sans-serif", size 12,
// black, left, no margins or leading).
struct TextFieldFormat {
  std::optional<std::string> font;
  std::optional<double> size;
  std::optional<std::uint32_t> color;
  std::optional<bool> bold, italic, underline;
  std::optional<TextFieldAlign> align;
  std::optional<double> leftMargin, rightMargin, indent, leading;
};

class TextField : public DisplayObject {
public:
  static constexpr double GUTTER = 2;
  TextField();
  ~TextField() override;

  const std::string& text() const { return m_text; }
  void setText(const std::string& t);
  const TextFieldFormat& defaultTextFormat() const { return m_format; }
  // The format of the whole text (this field keeps one format for all its text).
  void setDefaultTextFormat(const TextFieldFormat& f);
  void setTextFormat(const TextFieldFormat& f) { setDefaultTextFormat(f); }

  TextFieldAutoSize autoSize() const { return m_autoSize; }
  void setAutoSize(TextFieldAutoSize a);
  bool wordWrap() const { return m_wordWrap; }
  void setWordWrap(bool w);
  // Single line: line feeds show as blanks and the text never wraps.
  bool multiline() const { return m_multiline; }
  void setMultiline(bool m);
  bool background() const { return m_background; }
  void setBackground(bool b) { m_background = b; invalidate(); }
  std::uint32_t backgroundColor() const { return m_backgroundColor; }
  void setBackgroundColor(std::uint32_t c) { m_backgroundColor = c; invalidate(); }
  bool border() const { return m_border; }
  void setBorder(bool b) { m_border = b; invalidate(); }
  std::uint32_t borderColor() const { return m_borderColor; }
  void setBorderColor(std::uint32_t c) { m_borderColor = c; invalidate(); }

  // The field's own size (100 by 100 until set; auto size changes it).
  double fieldWidth() const;
  double fieldHeight() const;
  void setWidth(double w) override;
  void setHeight(double h) override;
  // Size of the laid-out text.
  double textWidth() const;
  double textHeight() const;
  int numLines() const;
  // Bounds of a character in the field's space (empty when out of range).
  Rectangle getCharBoundaries(int charIndex) const;
  int getCharIndexAtPoint(double x, double y) const;

  void content(ContentSink& out) const override;
  Rectangle contentBounds(bool withStrokes) const override;
  bool hitContent(const Point& local) const override;

private:
  void relayout();
  void ensureLayout() const;
  void placeLines();
  // The text's origin in the field (gutter, left margin, alignment of a non-wrapping text).
  double textOriginX() const;
  // A laid-out line, in the text's space: its origin's x, its baseline and its line box.
  struct Line {
    double x = 0, baseline = 0, above = 0, below = 0;
    double top() const { return baseline - above; }
    double height() const { return above + below; }
  };
  // Gives the layout (a GObject) back when the field goes or lays out anew.
  struct LayoutRelease {
    void operator()(PangoLayout* layout) const;
  };
  std::unique_ptr<PangoLayout, LayoutRelease> m_layout;
  std::vector<Line> m_lines;
  double m_textHeight = 0;
  std::string m_text;
  std::string m_shown;
  TextFieldFormat m_format;
  TextFieldAutoSize m_autoSize = TextFieldAutoSize::None;
  bool m_wordWrap = false, m_multiline = false;
  bool m_background = false, m_border = false;
  std::uint32_t m_backgroundColor = 0xFFFFFF, m_borderColor = 0x000000;
  double m_width = 100, m_height = 100;
  mutable unsigned m_generation = 0;
};

using TextFieldPtr = std::shared_ptr<TextField>;

}  // namespace rt
