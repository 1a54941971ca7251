#pragma once
// TextEngine: owns the Pango contexts text is laid out in (horizontal and vertical, each
// direction) and follows the font registry's generation. Internal to the text layer.
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <memory>

#include "rt/text/PangoHandles.h"

namespace rt {

class ParagraphElement;
struct ParagraphLayout;
struct TextFormat;

class TextEngine {
public:
  static TextEngine& instance();
  // A context for horizontal or vertical (rotated) layout and the base direction.
  PangoContext* context(bool vertical, bool rtl);
  // Lays out a paragraph. inlineExtent < 0: unlimited line length. A paragraph laid out
  // lately from the same text, formats, line length and direction shares that layout.
  std::shared_ptr<ParagraphLayout> layoutParagraph(const ParagraphElement& p, const TextFormat& pf,
                                                   double inlineExtent, bool vertical);
  // The layout kept for such a paragraph, null when none is: layoutParagraph would shape it.
  std::shared_ptr<ParagraphLayout> keptLayout(const ParagraphElement& p, const TextFormat& pf, double inlineExtent,
                                              bool vertical);
  // Lays out one run of text in one format (plain text fields).
  GObjectPtr<PangoLayout> createLayout(bool vertical = false, bool rtl = false);
  // Changes whenever the registered fonts change; layouts made before are stale.
  unsigned generation();
  // Font sizes above this many pixels are shown at it.
  static constexpr double MAX_FONT_SIZE = 4096;
  static FontDescriptionPtr fontDescription(const TextFormat& computed);
  // Drops the layouts kept for paragraphs met again (a cold start, in benchmarks).
  static void forgetLayouts();

private:
  TextEngine() = default;
  void ensure();
  GObjectPtr<PangoContext> m_ctx[2][2];
  unsigned m_generation = 0;
};

}  // namespace rt
