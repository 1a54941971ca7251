#pragma once
// ParagraphLayout: one paragraph shaped and broken into lines by Pango (HarfBuzz shaping,
// fontconfig fallback), and the TextEngine that owns the Pango contexts. Internal to the
// text layer.
#include <fontconfig/fontconfig.h>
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

class TextEngine {
public:
  static TextEngine& instance();
  ~TextEngine();
  // A context for horizontal or vertical (rotated) layout and the base direction.
  PangoContext* context(bool vertical, bool rtl);
  // Lays out a paragraph. inlineExtent < 0: unlimited line length.
  std::shared_ptr<ParagraphLayout> layoutParagraph(const ParagraphElement& p, const TextFormat& pf,
                                                   double inlineExtent, bool vertical);
  // Lays out one run of text in one format (plain text fields).
  PangoLayout* createLayout(bool vertical = false, bool rtl = false);
  // Changes whenever the registered fonts change; layouts made before are stale.
  unsigned generation();
  static PangoFontDescription* fontDescription(const TextFormat& computed);

private:
  TextEngine() = default;
  void ensure();
  PangoFontMap* fallbackMap();
  PangoContext* m_ctx[2][2] = {{nullptr, nullptr}, {nullptr, nullptr}};
  // The device's default sans-serif faces, used only while the registry offers no face at
  // all (nothing registered yet, device fonts off), so that text keeps its size.
  PangoFontMap* m_fallback = nullptr;
  FcConfig* m_fallbackConfig = nullptr;
  bool m_fallbackTried = false;
  unsigned m_generation = 0;
};

}  // namespace rt
