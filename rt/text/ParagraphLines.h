#pragma once
// ParagraphLines: the lines of one paragraph's layout.
#include <memory>
#include <vector>

#include "rt/text/ParagraphLayout.h"
#include "rt/text/TextLine.h"

namespace rt {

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

}  // namespace rt
