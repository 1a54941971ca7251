#pragma once
// ParagraphLayout: one paragraph shaped and broken into lines by Pango (HarfBuzz shaping,
// fontconfig fallback), as TextEngine::layoutParagraph makes it. Internal to the text layer.
#include <pango/pangocairo.h>

#include <memory>
#include <vector>

#include "rt/core/Geom.h"
#include "rt/text/FlowElement.h"
#include "rt/text/TextFormat.h"

namespace rt {

class TextLine;

struct ParagraphLayout {
  struct Line {
    int startByte = 0, lengthBytes = 0;
    int startChar = 0, lengthChars = 0;  // relative to the paragraph; terminator not counted
    double x = 0;          // left of the logical line box in the layout
    double baseline = 0;   // baseline in the layout
    Rectangle logical;     // relative to the line origin (y negative above the baseline)
  };
  PangoLayout* layout = nullptr;
  std::vector<int> byteToChar;  // size bytes + 1
  std::vector<int> charToByte;  // size chars + 1
  std::vector<Line> lines;
  bool vertical = false;
  double height = 0;            // logical height of the layout (block extent of the lines)
  int charCount = 0;

  ParagraphLayout() = default;
  ParagraphLayout(const ParagraphLayout&) = delete;
  ParagraphLayout& operator=(const ParagraphLayout&) = delete;
  ~ParagraphLayout();
  PangoLayoutLine* line(int i) const;
};

// What the composer keeps per paragraph between compositions.
struct ParagraphElement::Cache {
  std::shared_ptr<ParagraphLayout> layout;
  std::vector<std::shared_ptr<TextLine>> lines;
  double marginTop = 0, marginBottom = 0, marginLeft = 0;
  double extent = 0;      // margins plus line height sum, in the block direction
  double inlineExtent = -2;
};

}  // namespace rt
