#pragma once
// ParagraphLayout: one paragraph shaped and broken into lines by Pango (HarfBuzz shaping,
// fontconfig fallback), as TextEngine::layoutParagraph makes it. Internal to the text layer.
#include <pango/pangocairo.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "rt/core/Geom.h"
#include "rt/text/PangoHandles.h"
#include "rt/text/FlowElement.h"
#include "rt/text/TextFormat.h"
#include "rt/text/TextLine.h"

namespace rt {

class TextLine;

struct ParagraphLayout {
  struct Line {
    int startChar = 0, lengthChars = 0;  // relative to the paragraph; terminator not counted
    double x = 0;          // left of the logical line box in the layout
    double baseline = 0;   // baseline in the layout
    Rectangle logical;     // relative to the line origin (y negative above the baseline)
  };
  GObjectPtr<PangoLayout> layout;
  std::vector<int> byteToChar;  // size bytes + 1; none kept when every character is one byte
  std::vector<int> charToByte;  // size chars + 1; while shaping only
  std::vector<Line> lines;
  // Underlines and line-throughs of horizontal text, drawn by the lines: one stroke for each
  // stretch of neighbouring decorated pieces of one colour, at one offset and thickness.
  struct Decoration {
    int startChar = 0, endChar = 0;  // relative to the paragraph
    bool underline = true;           // else a line-through
    std::uint32_t color = 0;
    double alpha = 1;
    double offset = 0;               // centre of the stroke below the baseline
    double thickness = 1;
  };
  std::vector<Decoration> decorations;
  bool vertical = false;
  double height = 0;            // logical height of the layout (block extent of the lines)
  int charCount = 0;

  ParagraphLayout() = default;
  ParagraphLayout(const ParagraphLayout&) = delete;
  ParagraphLayout& operator=(const ParagraphLayout&) = delete;
  PangoLayoutLine* line(int i) const;
  // The character at a byte offset of the text (clamped to the text's end).
  int charAtByte(int byte) const;
  // Lets go of the tables that only shaping reads (a page keeps thousands of layouts).
  void dropShapingTables();
};

// The block extent of a piece of text around its baseline, as a line box counts it: the
// ascent and descent of the piece's own (first) font, not of a fallback face that drew some
// of its characters, with its line height centred on them.
struct LineBoxPiece {
  double ascent = 0, descent = 0;  // of the piece's font
  double lineHeight = -1;          // < 0: ascent plus descent
};
struct LineBoxExtent {
  double above = 0, below = 0;  // extent of the line above and below its baseline
};
// Line extents of a horizontal layout: each line holds its runs' pieces (the piece at a
// run's first byte, shifted by the run's rise); a line without runs holds the piece at its
// start. Pieces of one font and line height give lines of exactly that line height.
std::vector<LineBoxExtent> lineBoxExtents(PangoLayout* layout, const std::function<LineBoxPiece(int byte)>& pieceAt);
// Metrics of the font a description picks first (offsets below the baseline are positive;
// a stroke's offset is that of its centre).
struct PrimaryFontMetrics {
  double ascent = 0, descent = 0;
  double underlineOffset = 0, underlineThickness = 1;
  double strikeOffset = 0, strikeThickness = 1;
};
PrimaryFontMetrics primaryFontMetrics(PangoContext* ctx, const PangoFontDescription* desc);

// The lines of a paragraph's layout, made and held together (a page holds tens of thousands
// of lines): a line handed out shares the ownership of them all.
struct ParagraphLines {
  ParagraphLines(std::shared_ptr<ParagraphLayout> layout, const std::shared_ptr<ParagraphElement>& paragraph);
  ParagraphLines(const ParagraphLines&) = delete;
  ParagraphLines& operator=(const ParagraphLines&) = delete;
  std::shared_ptr<ParagraphLayout> layout;
  std::weak_ptr<ParagraphElement> paragraph;
  int paragraphStart = 0;  // absolute start of the paragraph in the flow
  bool linked = false;     // the paragraph holds a link
  std::vector<TextLine> lines;
};

// What the composer keeps per paragraph between compositions.
struct ParagraphElement::Cache {
  std::shared_ptr<ParagraphLayout> layout;
  std::shared_ptr<ParagraphLines> lines;  // of the layout; null before the first
  double marginTop = 0, marginBottom = 0, marginLeft = 0;
  double extent = 0;      // margins plus line height sum, in the block direction
  double inlineExtent = -2;
};

}  // namespace rt
