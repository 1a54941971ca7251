/*
 * Turns Pango's measurements into pixel values for line layout and maps byte offsets to
 * characters. Line boxes are built from the ascent, descent and line height that the caller's
 * pieceAt gives for each run's first byte, not from the sizes Pango reports for the line.
 */
#include "rt/text/ParagraphLayout.h"

#include <algorithm>

#include "rt/text/PangoUnits.h"

namespace rt {

PrimaryFontMetrics primaryFontMetrics(PangoContext* ctx, const PangoFontDescription* desc) {
  PrimaryFontMetrics out;
  PangoFont* font = pango_context_load_font(ctx, desc);
  // Without a font the struct's defaults stand.
  if (!font) return out;
  PangoFontMetrics* m = pango_font_get_metrics(font, nullptr);
  out.ascent = pango_font_metrics_get_ascent(m) / kPangoScale;
  out.descent = pango_font_metrics_get_descent(m) / kPangoScale;
  // Pango gives the top of each stroke above the baseline.
  out.underlineThickness = std::max(pango_font_metrics_get_underline_thickness(m) / kPangoScale, 0.0);
  // The sign flips because offsets here grow downwards, and half the thickness leads from top to
  // centre: position -2 and thickness 1 give 2.5.
  out.underlineOffset = -pango_font_metrics_get_underline_position(m) / kPangoScale + out.underlineThickness / 2;
  out.strikeThickness = std::max(pango_font_metrics_get_strikethrough_thickness(m) / kPangoScale, 0.0);
  out.strikeOffset = -pango_font_metrics_get_strikethrough_position(m) / kPangoScale + out.strikeThickness / 2;
  return out;
}

std::vector<LineBoxExtent> lineBoxExtents(PangoLayout* layout, const std::function<LineBoxPiece(int byte)>& pieceAt) {
  std::vector<LineBoxExtent> out;
  for (GSList* l = pango_layout_get_lines_readonly(layout); l; l = l->next) {
    auto* line = static_cast<PangoLayoutLine*>(l->data);
    bool any = false;
    LineBoxExtent e;
    auto add = [&](const LineBoxPiece& p, double rise) {
      const double content = p.ascent + p.descent;
      const double height = p.lineHeight >= 0 ? p.lineHeight : content;
      // Spare height is split evenly: ascent 12, descent 4 and line height 20 give 14 above and 6
      // below. A rise of 3 shifts that to 17 and 3.
      const double above = rise + p.ascent + (height - content) / 2;
      const double below = height - above;
      // The first piece is stored as it is, since comparing with the initial 0 would lose a
      // negative extent.
      e.above = any ? std::max(e.above, above) : above;
      e.below = any ? std::max(e.below, below) : below;
      any = true;
    };
    for (GSList* r = line->runs; r; r = r->next) {
      auto* run = static_cast<PangoGlyphItem*>(r->data);
      add(pieceAt(run->item->offset), run->y_offset / kPangoScale);
    }
    if (!any) add(pieceAt(line->start_index), 0);
    out.push_back(e);
  }
  return out;
}

PangoLayoutLine* ParagraphLayout::line(int i) const { return pango_layout_get_line_readonly(layout.get(), i); }

int ParagraphLayout::charAtByte(int byte) const {
  if (byteToChar.empty()) return std::clamp(byte, 0, charCount);
  return byteToChar[static_cast<size_t>(std::clamp(byte, 0, static_cast<int>(byteToChar.size()) - 1))];
}

void ParagraphLayout::dropShapingTables() {
  // Swapping with an empty vector gives the memory back, which clear() need not do.
  std::vector<int>().swap(charToByte);
  // Bytes and characters alike: the table maps each offset to itself.
  if (static_cast<int>(byteToChar.size()) == charCount + 1) std::vector<int>().swap(byteToChar);
}

}  // namespace rt
