#include "rt/text/TextEngine.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <pango/pangofc-fontmap.h>

#include "rt/core/Trace.h"
#include "rt/fonts/FontRegistry.h"
#include "rt/text/PangoUnits.h"
#include "rt/text/ParagraphLayout.h"
#include "rt/text/TextFormat.h"
#include "rt/text/Utf8.h"

namespace rt {

static_assert(kPangoScale == PANGO_SCALE);

namespace {

guint16 channel(std::uint32_t rgb, int shift) {
  return static_cast<guint16>(((rgb >> shift) & 0xFF) * 257);
}

void insert(PangoAttrList* list, PangoAttribute* a, guint start, guint end) {
  a->start_index = start;
  a->end_index = end;
  pango_attr_list_insert(list, a);
}

Rectangle fromPango(const PangoRectangle& r) {
  return {r.x / kPangoScale, r.y / kPangoScale, r.width / kPangoScale, r.height / kPangoScale};
}

struct Run {
  int start, end;
  TextFormat format;
};

void collectRuns(const FlowGroupElement& g, const TextFormat& inherited, std::string& text, std::vector<Run>& runs,
                 bool& lastWasBlank) {
  for (auto& c : g.children()) {
    TextFormat f = c->format();
    f.inheritFrom(inherited);
    if (auto* leaf = dynamic_cast<const FlowLeafElement*>(c.get())) {
      int start = static_cast<int>(text.size());
      if (f.whiteSpaceCollapse == WhiteSpaceCollapse::Collapse) {
        // Same number of code points: a collapsed blank becomes a zero-width space.
        for (char32_t ch : utf8::decode(leaf->text())) {
          bool blank = ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r';
          if (blank) {
            utf8::append(text, lastWasBlank ? U'\u200B' : U' ');
            lastWasBlank = true;
          } else {
            utf8::append(text, ch);
            lastWasBlank = ch == U'\u2028';
          }
        }
      } else {
        text += leaf->text();
        lastWasBlank = false;
      }
      runs.push_back({start, static_cast<int>(text.size()), std::move(f)});
    } else if (auto* group = dynamic_cast<const FlowGroupElement*>(c.get())) {
      collectRuns(*group, f, text, runs, lastWasBlank);
    }
  }
}

// Subscripts and superscripts are set smaller than the text around them.
constexpr double kScriptScale = 2.0 / 3.0;
double scriptScale(const TextFormat& f) {
  if (!f.baselineShift) return 1;
  const auto k = f.baselineShift->kind;
  return k == BaselineShift::Kind::Subscript || k == BaselineShift::Kind::Superscript ? kScriptScale : 1;
}

// Adds the attributes of a piece; with a base (the paragraph's format, already applied to
// the whole paragraph) only those that differ from it.
// breakEnd: the end of the text, for the paragraph-wide attributes (Pango ignores a break
// attribute that runs to PANGO_ATTR_INDEX_TO_TEXT_END). Underlines and line-throughs are
// Pango's only in vertical text; horizontal lines draw their own (TextLine).
void addCharAttrs(PangoAttrList* list, const TextFormat& f, guint s, guint e, const TextFormat* base = nullptr,
                  guint breakEnd = PANGO_ATTR_INDEX_TO_TEXT_END, bool pangoDecorations = false) {
  if (base && f == *base) return;
  auto same = [&](auto member) { return base && f.*member == base->*member; };
  const double scale = scriptScale(f);
  if (!(same(&TextFormat::fontFamily) && same(&TextFormat::fontSize) && same(&TextFormat::fontWeight) &&
        same(&TextFormat::fontStyle) && base && scale == scriptScale(*base))) {
    TextFormat shown = f;
    if (scale != 1) shown.fontSize = f.fontSize.value_or(12) * scale;
    insert(list, pango_attr_font_desc_new(TextEngine::fontDescription(shown).get()), s, e);
  }
  std::uint32_t color = f.color.value_or(0);
  if (!same(&TextFormat::color))
    insert(list, pango_attr_foreground_new(channel(color, 16), channel(color, 8), channel(color, 0)), s, e);
  double alpha = std::clamp(f.textAlpha.value_or(1.0), 0.0, 1.0);
  // Pango reads alpha 0 as "unset": the smallest value draws nothing visible.
  if (alpha < 1 || (base && base->textAlpha.value_or(1.0) < 1 && !same(&TextFormat::textAlpha)))
    insert(list, pango_attr_foreground_alpha_new(static_cast<guint16>(std::max(1.0, alpha * 65535))), s, e);
  double bgAlpha = std::clamp(f.backgroundAlpha.value_or(1.0), 0.0, 1.0);
  if (f.backgroundColor && bgAlpha > 0 && !(same(&TextFormat::backgroundColor) && same(&TextFormat::backgroundAlpha))) {
    std::uint32_t bg = *f.backgroundColor;
    insert(list, pango_attr_background_new(channel(bg, 16), channel(bg, 8), channel(bg, 0)), s, e);
    if (bgAlpha < 1) insert(list, pango_attr_background_alpha_new(static_cast<guint16>(std::max(1.0, bgAlpha * 65535))), s, e);
  }
  if (base && base->backgroundColor && base->backgroundAlpha.value_or(1.0) > 0 && !(f.backgroundColor && bgAlpha > 0))
    insert(list, pango_attr_background_alpha_new(1), s, e);  // no background under this piece
  if (pangoDecorations && base && !same(&TextFormat::textDecoration) && f.textDecoration != TextDecoration::Underline)
    insert(list, pango_attr_underline_new(PANGO_UNDERLINE_NONE), s, e);
  if (pangoDecorations && base && !same(&TextFormat::lineThrough) && !f.lineThrough.value_or(false))
    insert(list, pango_attr_strikethrough_new(FALSE), s, e);
  const guint be = std::min(e, breakEnd);
  if (base && !same(&TextFormat::breakOpportunity) && f.breakOpportunity != BreakOpportunity::None)
    insert(list, pango_attr_allow_breaks_new(TRUE), s, be);
  if (pangoDecorations && f.textDecoration == TextDecoration::Underline && !same(&TextFormat::textDecoration))
    insert(list, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE), s, e);
  if (pangoDecorations && f.lineThrough.value_or(false) && !same(&TextFormat::lineThrough))
    insert(list, pango_attr_strikethrough_new(TRUE), s, e);
  double size = f.fontSize.value_or(12);
  if (!same(&TextFormat::baselineShift) && (f.baselineShift || (base && base->baselineShift))) {
    // Shifts are measured on the size of the surrounding text; a piece that shifts
    // differently from its paragraph always says so (0 included).
    double rise = 0;
    if (f.baselineShift) {
      switch (f.baselineShift->kind) {
        case BaselineShift::Kind::Subscript: rise = -0.2 * size; break;
        case BaselineShift::Kind::Superscript: rise = 0.33 * size; break;
        case BaselineShift::Kind::Amount: rise = f.baselineShift->amount; break;
      }
    }
    if (rise != 0 || base) insert(list, pango_attr_rise_new(clampPangoUnits(std::round(rise * kPangoScale))), s, e);
  }
  if (f.tracking && (*f.tracking != 0 || base) && !same(&TextFormat::tracking))
    insert(list, pango_attr_letter_spacing_new(clampPangoUnits(std::round(*f.tracking * kPangoScale))), s, e);
  if (f.breakOpportunity == BreakOpportunity::None && !same(&TextFormat::breakOpportunity)) insert(list, pango_attr_allow_breaks_new(FALSE), s, be);
  if (f.locale && !f.locale->empty() && !same(&TextFormat::locale))
    insert(list, pango_attr_language_new(pango_language_from_string(f.locale->c_str())), s, e);
  LineHeight lh = f.lineHeight.value_or(LineHeight{});
  double px = lh.pixels(size);
  if (px > 0 && !(same(&TextFormat::lineHeight) && same(&TextFormat::fontSize))) insert(list, pango_attr_line_height_new_absolute(clampPangoUnits(std::round(px * kPangoScale))), s, e);
}

// Pango justifies a line that ends in a forced break (U+2028) as if it had wrapped. Such a
// line, like the last of the paragraph, keeps its natural spacing: its glyphs take the
// geometry of the same line laid out without justification (justifying leaves the breaks
// as they are).
void keepForcedBreakLinesUnjustified(PangoLayout* layout, const std::string& text) {
  static const std::string kLineSeparator = "\xE2\x80\xA8";
  if (text.find(kLineSeparator) == std::string::npos) return;
  GObjectPtr<PangoLayout> copy(pango_layout_copy(layout));
  PangoLayout* natural = copy.get();
  pango_layout_set_justify(natural, FALSE);
  GSList* a = pango_layout_get_lines(layout);
  GSList* b = pango_layout_get_lines_readonly(natural);
  for (; a && b; a = a->next, b = b->next) {
    auto* line = static_cast<PangoLayoutLine*>(a->data);
    auto* plain = static_cast<PangoLayoutLine*>(b->data);
    const int end = line->start_index + line->length;
    if (line->start_index != plain->start_index || line->length != plain->length || end < 3 ||
        end > static_cast<int>(text.size()) || text.compare(static_cast<size_t>(end - 3), 3, kLineSeparator) != 0)
      continue;
    for (GSList* r = line->runs, *q = plain->runs; r && q; r = r->next, q = q->next) {
      PangoGlyphString* g = static_cast<PangoGlyphItem*>(r->data)->glyphs;
      PangoGlyphString* h = static_cast<PangoGlyphItem*>(q->data)->glyphs;
      if (g->num_glyphs != h->num_glyphs) break;
      for (int k = 0; k < g->num_glyphs; ++k) g->glyphs[k].geometry = h->glyphs[k].geometry;
    }
  }
}

gboolean isNoBreak(PangoAttribute* a, gpointer) {
  return a->klass->type == PANGO_ATTR_ALLOW_BREAKS && !reinterpret_cast<PangoAttrInt*>(a)->value;
}

// Inside a range without break opportunities Pango still keeps some line breaks (mandatory
// ones such as U+000B, and those after a zero-width space or a hyphen or divider such as
// "|", U+00AD, U+2013) while it drops the character breaks there. A line break that is no
// character break makes its line breaking fail an assertion (and abort) when a line that
// does not fit is retried with character breaks. Those positions are therefore cut out of
// the ranges: Pango breaks there both ways, as it would have by line breaks alone.
// charToByte: the text's character offsets (size characters + 1).
void cutNoBreakRangesAtKeptBreaks(const std::string& text, const std::vector<int>& charToByte, PangoAttrList* attrs,
                                  PangoLanguage* language) {
  const int chars = static_cast<int>(charToByte.size()) - 1;
  if (chars < 2) return;
  std::vector<PangoLogAttr> log(static_cast<size_t>(chars) + 1);
  pango_get_log_attrs(text.c_str(), static_cast<int>(text.size()), -1, language, log.data(), chars + 1);
  pango_attr_break(text.c_str(), static_cast<int>(text.size()), attrs, 0, log.data(), chars + 1);
  std::vector<guint> cuts;  // byte offsets, ascending
  for (int c = 1; c < chars; ++c)
    if (log[static_cast<size_t>(c)].is_line_break && !log[static_cast<size_t>(c)].is_char_break)
      cuts.push_back(static_cast<guint>(charToByte[static_cast<size_t>(c)]));
  if (cuts.empty()) return;
  AttrListPtr noBreaks(pango_attr_list_filter(attrs, isNoBreak, nullptr));
  if (!noBreaks) return;
  GSList* ranges = pango_attr_list_get_attributes(noBreaks.get());
  for (GSList* r = ranges; r; r = r->next) {
    auto* a = static_cast<PangoAttribute*>(r->data);
    guint start = a->start_index;
    for (auto it = std::upper_bound(cuts.begin(), cuts.end(), start); it != cuts.end() && *it < a->end_index; ++it) {
      insert(attrs, pango_attr_allow_breaks_new(FALSE), start, *it);
      start = *it;
    }
    insert(attrs, pango_attr_allow_breaks_new(FALSE), start, a->end_index);
  }
  g_slist_free_full(ranges, reinterpret_cast<GDestroyNotify>(pango_attribute_destroy));
}

// Paragraphs laid out lately, by what they were laid out from: a paragraph of the same text,
// formats, line length and direction (a label met again, a page opened once more) takes the
// same layout, which is never changed once made. First in, first out; emptied when the fonts
// change.
class KeptLayouts {
public:
  static KeptLayouts& instance() {
    static KeptLayouts kept;
    return kept;
  }
  struct Key {
    std::string text;
    std::vector<Run> runs;
    TextFormat format;
    double inlineExtent = -1;
    bool vertical = false;
    std::size_t hash = 0;       // of everything
    std::size_t anyWidth = 0;   // of everything but the line length
    bool sameButWidth(const Key& o) const {
      if (anyWidth != o.anyWidth || vertical != o.vertical || text != o.text || runs.size() != o.runs.size() ||
          format != o.format)
        return false;
      for (size_t i = 0; i < runs.size(); ++i)
        if (runs[i].start != o.runs[i].start || runs[i].end != o.runs[i].end || runs[i].format != o.runs[i].format)
          return false;
      return true;
    }
    bool operator==(const Key& o) const { return hash == o.hash && inlineExtent == o.inlineExtent && sameButWidth(o); }
  };
  static void hash(Key& k) {
    std::size_t h = std::hash<std::string>()(k.text);
    auto mix = [&h](std::size_t v) { h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2); };
    mix(k.runs.size() * 2 + (k.vertical ? 1 : 0));
    mix(std::hash<double>()(k.format.fontSize.value_or(-1)));
    for (const Run& r : k.runs) mix(std::size_t(r.end) * 31 + std::hash<double>()(r.format.fontSize.value_or(-1)));
    k.anyWidth = h;
    mix(std::hash<double>()(k.inlineExtent));
    k.hash = h;
  }
  std::shared_ptr<ParagraphLayout> find(const Key& k, unsigned generation) {
    if (generation != m_generation) {
      forget();
      m_generation = generation;
    }
    // The hashes are scanned apart from the keys: a miss reads 8 KB, not every kept key.
    for (std::size_t i = 0; i < m_hashes.size(); ++i)
      if (m_hashes[i] == k.hash && m_entries[i].key == k) return m_entries[i].layout;
    // A paragraph of one unbroken line that fits this line length as well is the same layout
    // at any length: only where Pango would break its lines does the length matter.
    for (std::size_t i = 0; i < m_anyWidth.size(); ++i)
      if (m_anyWidth[i] == k.anyWidth && m_entries[i].key.sameButWidth(k) &&
          fitsUnbroken(*m_entries[i].layout, k.format, m_entries[i].key.inlineExtent) &&
          fitsUnbroken(*m_entries[i].layout, k.format, k.inlineExtent))
        return m_entries[i].layout;
    return nullptr;
  }
  void keep(Key k, std::shared_ptr<ParagraphLayout> layout) {
    if (m_entries.size() < kCapacity) {
      m_hashes.push_back(k.hash);
      m_anyWidth.push_back(k.anyWidth);
      m_entries.push_back({std::move(k), std::move(layout)});
      return;
    }
    m_hashes[m_next] = k.hash;
    m_anyWidth[m_next] = k.anyWidth;
    m_entries[m_next] = {std::move(k), std::move(layout)};
    m_next = (m_next + 1) % kCapacity;
  }
  void forget() {
    m_entries.clear();
    m_hashes.clear();
    m_anyWidth.clear();
    m_next = 0;
  }

private:
  // True when a horizontal, left-aligned, left-to-right paragraph of one line fits this line
  // length (with a pixel to spare, so that Pango's own rounding never breaks it), or the
  // length is unlimited. Laid out at any such length, it is that same line at the start,
  // indented alike.
  static bool fitsUnbroken(const ParagraphLayout& l, const TextFormat& pf, double inlineExtent) {
    if (l.vertical || l.lines.size() != 1 || pf.direction == Direction::RTL) return false;
    const TextAlign align = pf.textAlign.value_or(TextAlign::Start);
    if (align != TextAlign::Start && align != TextAlign::Left) return false;
    const double indent = pf.textIndent.value_or(0);
    if (!(indent >= 0)) return false;
    if (inlineExtent < 0) return true;
    const double avail =
        std::floor(std::max(1.0, inlineExtent - pf.marginLeft.value_or(0) - pf.marginRight.value_or(0)) * kPangoScale) /
        kPangoScale;
    return l.lines[0].logical.width + indent + 1 <= avail;
  }
  static constexpr size_t kCapacity = 512;
  struct Entry {
    Key key;
    std::shared_ptr<ParagraphLayout> layout;
  };
  std::vector<Entry> m_entries;
  std::vector<std::size_t> m_hashes;    // m_entries' key hashes, in the same places
  std::vector<std::size_t> m_anyWidth;  // and their hashes without the line length
  size_t m_next = 0;
  unsigned m_generation = 0;
};

std::shared_ptr<ParagraphLayout> shape(const std::string& text, const std::vector<Run>& runs, const TextFormat& pf,
                                       double inlineExtent, bool vertical);

// The primary font metrics of a horizontal piece, by what its font description is made of:
// the pieces of every paragraph ask for the same few fonts, each loaded through fontconfig.
// The horizontal contexts differ only in direction, so their fonts' metrics are the same.
// Emptied when the fonts change.
PrimaryFontMetrics horizontalFontMetrics(PangoContext* ctx, const TextFormat& shown) {
  struct Kept {
    std::string family;
    double size;
    bool bold, italic;
    PrimaryFontMetrics metrics;
  };
  static std::vector<Kept> kept;
  static unsigned keptGeneration = 0;
  const unsigned generation = TextEngine::instance().generation();
  if (generation != keptGeneration) {
    kept.clear();
    keptGeneration = generation;
  }
  const std::string family = shown.fontFamily.value_or("");
  const double size = shown.fontSize.value_or(12);
  const bool bold = shown.fontWeight == FontWeight::Bold, italic = shown.fontStyle == FontPosture::Italic;
  for (const Kept& k : kept)
    if (k.size == size && k.bold == bold && k.italic == italic && k.family == family) return k.metrics;
  if (kept.size() >= 64) kept.erase(kept.begin());
  kept.push_back({family, size, bold, italic, primaryFontMetrics(ctx, TextEngine::fontDescription(shown).get())});
  return kept.back().metrics;
}

}  // namespace

void TextEngine::forgetLayouts() { KeptLayouts::instance().forget(); }

TextEngine& TextEngine::instance() {
  static TextEngine engine;
  return engine;
}

unsigned TextEngine::generation() {
  ensure();
  return m_generation;
}

void TextEngine::ensure() {
  FontRegistry& fonts = FontRegistry::instance();
  if (m_ctx[0][0] && m_generation == fonts.generation()) return;
  // The registry's map always holds the device's default faces, so text keeps its size
  // before anything is registered.
  PangoFontMap* map = fonts.fontMap();
  for (int v = 0; v < 2; ++v)
    for (int r = 0; r < 2; ++r) {
      GObjectPtr<PangoContext> made(pango_font_map_create_context(map));
      PangoContext* ctx = made.get();
      // Unhinted metrics and unrounded positions: the same layout at any scale.
      FontOptionsPtr opts(cairo_font_options_create());
      cairo_font_options_set_hint_metrics(opts.get(), CAIRO_HINT_METRICS_OFF);
      cairo_font_options_set_hint_style(opts.get(), CAIRO_HINT_STYLE_NONE);
      cairo_font_options_set_antialias(opts.get(), CAIRO_ANTIALIAS_GRAY);
      pango_cairo_context_set_font_options(ctx, opts.get());
      pango_cairo_context_set_resolution(ctx, 72);
      pango_context_set_round_glyph_positions(ctx, FALSE);
      pango_context_set_base_dir(ctx, r ? PANGO_DIRECTION_RTL : PANGO_DIRECTION_LTR);
      if (v) {
        // Lines run down the page: the layout is turned a quarter clockwise and the
        // glyphs take east gravity (CJK upright, Latin turned with the line).
        PangoMatrix m = {0, -1, 1, 0, 0, 0};
        pango_context_set_matrix(ctx, &m);
        pango_context_set_base_gravity(ctx, PANGO_GRAVITY_EAST);
        pango_context_set_gravity_hint(ctx, PANGO_GRAVITY_HINT_NATURAL);
      }
      m_ctx[v][r] = std::move(made);
    }
  m_generation = fonts.generation();
}

PangoContext* TextEngine::context(bool vertical, bool rtl) {
  ensure();
  return m_ctx[vertical ? 1 : 0][rtl ? 1 : 0].get();
}

GObjectPtr<PangoLayout> TextEngine::createLayout(bool vertical, bool rtl) {
  GObjectPtr<PangoLayout> l(pango_layout_new(context(vertical, rtl)));
  pango_layout_set_auto_dir(l.get(), FALSE);
  return l;
}

FontDescriptionPtr TextEngine::fontDescription(const TextFormat& f) {
  FontDescriptionPtr owned(pango_font_description_new());
  PangoFontDescription* desc = owned.get();
  // A family without a face is drawn in the default faces (and the characters a family
  // lacks in the faces fontconfig prefers for their language), as a browser does.
  pango_font_description_set_family(desc, FontRegistry::instance().resolveFamily(f.fontFamily.value_or("")).c_str());
  double size = f.fontSize.value_or(12);
  if (!(size > 0)) size = 12;
  // Sizes come from content; Pango keeps them as integers of 1/1024 px, so a huge one would
  // overflow there. No screen shows a glyph taller than this.
  size = std::min(size, MAX_FONT_SIZE);
  pango_font_description_set_absolute_size(desc, size * PANGO_SCALE);
  pango_font_description_set_weight(desc, f.fontWeight == FontWeight::Bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(desc, f.fontStyle == FontPosture::Italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  return owned;
}

namespace {
KeptLayouts::Key layoutKey(const ParagraphElement& p, const TextFormat& pf, double inlineExtent, bool vertical) {
  KeptLayouts::Key key;
  bool lastWasBlank = true;  // blanks opening a paragraph collapse
  collectRuns(p, pf, key.text, key.runs, lastWasBlank);
  key.format = pf;
  key.inlineExtent = inlineExtent;
  key.vertical = vertical;
  KeptLayouts::hash(key);
  return key;
}
}  // namespace

std::shared_ptr<ParagraphLayout> TextEngine::keptLayout(const ParagraphElement& p, const TextFormat& pf,
                                                        double inlineExtent, bool vertical) {
  return KeptLayouts::instance().find(layoutKey(p, pf, inlineExtent, vertical), generation());
}

// A paragraph laid out from its runs: one Pango layout with the runs' attributes, broken into lines.
std::shared_ptr<ParagraphLayout> TextEngine::layoutParagraph(const ParagraphElement& p, const TextFormat& pf,
                                                             double inlineExtent, bool vertical) {
  KeptLayouts::Key key = layoutKey(p, pf, inlineExtent, vertical);
  KeptLayouts& kept = KeptLayouts::instance();
  if (auto same = kept.find(key, generation())) return same;
  auto out = shape(key.text, key.runs, pf, inlineExtent, vertical);
  out->dropShapingTables();
  kept.keep(std::move(key), out);
  return out;
}

namespace {

std::shared_ptr<ParagraphLayout> shape(const std::string& text, const std::vector<Run>& runs, const TextFormat& pf,
                                       double inlineExtent, bool vertical) {
  auto out = std::make_shared<ParagraphLayout>();
  out->vertical = vertical;
  bool rtl = pf.direction == Direction::RTL;
  out->layout = TextEngine::instance().createLayout(vertical, rtl);
  PangoLayout* layout = out->layout.get();

  pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));

  AttrListPtr owned(pango_attr_list_new());
  PangoAttrList* attrs = owned.get();
  // The paragraph's own format covers everything, so that an empty paragraph (or its
  // terminator) has the paragraph's font and line height.
  addCharAttrs(attrs, pf, 0, PANGO_ATTR_INDEX_TO_TEXT_END, nullptr, static_cast<guint>(text.size()), vertical);
  for (auto& r : runs)
    if (r.end > r.start)
      addCharAttrs(attrs, r.format, static_cast<guint>(r.start), static_cast<guint>(r.end), &pf,
                   PANGO_ATTR_INDEX_TO_TEXT_END, vertical);
  out->charToByte = utf8::offsets(text);
  // Ranges without break opportunities come only from pieces that say so.
  bool noBreaks = pf.breakOpportunity == BreakOpportunity::None;
  for (const Run& r : runs) noBreaks = noBreaks || r.format.breakOpportunity == BreakOpportunity::None;
  if (noBreaks)
    cutNoBreakRangesAtKeptBreaks(text, out->charToByte, attrs,
                                 pf.locale && !pf.locale->empty() ? pango_language_from_string(pf.locale->c_str())
                                                                  : pango_language_get_default());
  pango_layout_set_attributes(layout, attrs);
  pango_layout_set_font_description(layout, TextEngine::fontDescription(pf).get());

  double marginL = pf.marginLeft.value_or(0), marginR = pf.marginRight.value_or(0);
  if (inlineExtent >= 0) {
    double w = std::max(1.0, inlineExtent - marginL - marginR);
    pango_layout_set_width(layout, clampPangoUnits(std::floor(w * kPangoScale)));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  }
  pango_layout_set_indent(layout, clampPangoUnits(std::round(pf.textIndent.value_or(0) * kPangoScale)));
  PangoAlignment align = PANGO_ALIGN_LEFT;
  switch (pf.textAlign.value_or(TextAlign::Start)) {
    case TextAlign::Start: case TextAlign::Justify: align = PANGO_ALIGN_LEFT; break;
    case TextAlign::End: align = PANGO_ALIGN_RIGHT; break;
    case TextAlign::Center: align = PANGO_ALIGN_CENTER; break;
    // Physical sides: Pango mirrors the alignment of right-to-left paragraphs.
    case TextAlign::Left: align = rtl ? PANGO_ALIGN_RIGHT : PANGO_ALIGN_LEFT; break;
    case TextAlign::Right: align = rtl ? PANGO_ALIGN_LEFT : PANGO_ALIGN_RIGHT; break;
  }
  pango_layout_set_alignment(layout, align);
  pango_layout_set_justify(layout, pf.textAlign == TextAlign::Justify && inlineExtent >= 0);

  out->byteToChar.assign(text.size() + 1, 0);
  out->charCount = static_cast<int>(out->charToByte.size()) - 1;
  for (int c = 0; c < out->charCount; ++c)
    for (int b = out->charToByte[c]; b < out->charToByte[c + 1]; ++b) out->byteToChar[static_cast<size_t>(b)] = c;
  out->byteToChar[text.size()] = out->charCount;

  if (pango_layout_get_justify(layout)) keepForcedBreakLinesUnjustified(layout, text);

  LayoutIterPtr iter(pango_layout_get_iter(layout));
  PangoLayoutIter* it = iter.get();
  do {
    PangoLayoutLine* pl = pango_layout_iter_get_line_readonly(it);
    PangoRectangle lineLogical, rel;
    pango_layout_iter_get_line_extents(it, nullptr, &lineLogical);
    pango_layout_line_get_extents(pl, nullptr, &rel);
    ParagraphLayout::Line line;
    line.startChar = out->byteToChar[static_cast<size_t>(std::clamp(pl->start_index, 0, static_cast<int>(text.size())))];
    int endByte = std::clamp(pl->start_index + pl->length, 0, static_cast<int>(text.size()));
    line.lengthChars = out->byteToChar[static_cast<size_t>(endByte)] - line.startChar;
    line.baseline = pango_layout_iter_get_baseline(it) / kPangoScale;
    line.x = lineLogical.x / kPangoScale - rel.x / kPangoScale;  // the line origin in the layout
    line.logical = fromPango(rel);
    out->lines.push_back(line);
  } while (pango_layout_iter_next_line(it));
  iter.reset();
  out->lines.shrink_to_fit();  // kept with the paragraph: no room for more

  // Lines cover their paragraph: the gaps between Pango's lines (wrapped blanks) belong to
  // the line before.
  for (size_t i = 0; i + 1 < out->lines.size(); ++i)
    out->lines[i].lengthChars = out->lines[i + 1].startChar - out->lines[i].startChar;
  if (!out->lines.empty()) out->lines.back().lengthChars = out->charCount - out->lines.back().startChar;

  if (!vertical) {
    // Lines stack their own line boxes: every piece counts with its format's font and line
    // height, so that a fallback face (Korean in a Latin font, emoji) makes no line taller.
    std::vector<PrimaryFontMetrics> fonts(runs.size() + 1);
    std::vector<bool> known(runs.size() + 1, false);
    PangoContext* ctx = pango_layout_get_context(layout);
    auto fontOf = [&](size_t k) -> const PrimaryFontMetrics& {
      if (!known[k]) {
        const TextFormat& f = k < runs.size() ? runs[k].format : pf;
        TextFormat shown = f;
        const double scale = scriptScale(f);
        if (scale != 1) shown.fontSize = f.fontSize.value_or(12) * scale;
        fonts[k] = horizontalFontMetrics(ctx, shown);
        known[k] = true;
      }
      return fonts[k];
    };
    auto pieceAt = [&](int byte) {
      size_t k = 0;
      while (k < runs.size() && !(byte >= runs[k].start && byte < runs[k].end)) ++k;
      const TextFormat& f = k < runs.size() ? runs[k].format : pf;
      const PrimaryFontMetrics& m = fontOf(k);
      LineBoxPiece piece{m.ascent, m.descent, -1};
      const double px = f.lineHeight.value_or(LineHeight{}).pixels(f.fontSize.value_or(12));
      if (px > 0) piece.lineHeight = px;
      return piece;
    };
    // Decorations: neighbouring pieces with the same decoration and colour make one stroke,
    // at the lowest offset and with the largest thickness among their fonts.
    for (bool under : {true, false}) {
      ptrdiff_t open = -1;  // the stroke the next piece may extend
      for (size_t k = 0; k < runs.size(); ++k) {
        const TextFormat& f = runs[k].format;
        const bool on = under ? f.textDecoration == TextDecoration::Underline : f.lineThrough.value_or(false);
        if (!on || runs[k].end <= runs[k].start) {
          if (runs[k].end > runs[k].start) open = -1;
          continue;
        }
        const PrimaryFontMetrics& m = fontOf(k);
        const double offset = under ? m.underlineOffset : m.strikeOffset;
        const double thickness = under ? m.underlineThickness : m.strikeThickness;
        const std::uint32_t color = f.color.value_or(0);
        const double alpha = std::clamp(f.textAlpha.value_or(1.0), 0.0, 1.0);
        const int s = out->byteToChar[static_cast<size_t>(runs[k].start)];
        const int e = out->byteToChar[static_cast<size_t>(runs[k].end)];
        auto* last = open >= 0 ? &out->decorations[static_cast<size_t>(open)] : nullptr;
        if (last && last->endChar == s && last->color == color && last->alpha == alpha) {
          last->endChar = e;
          last->offset = std::max(last->offset, offset);
          last->thickness = std::max(last->thickness, thickness);
        } else {
          out->decorations.push_back({s, e, under, color, alpha, offset, thickness});
          open = static_cast<ptrdiff_t>(out->decorations.size()) - 1;
        }
      }
    }
    std::vector<LineBoxExtent> boxes = lineBoxExtents(layout, pieceAt);
    double top = 0;
    for (size_t i = 0; i < out->lines.size() && i < boxes.size(); ++i) {
      ParagraphLayout::Line& line = out->lines[i];
      line.logical.y = -boxes[i].above;
      line.logical.height = boxes[i].above + boxes[i].below;
      line.baseline = top + boxes[i].above;
      top += line.logical.height;
    }
    out->height = top;
    return out;
  }
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  out->height = logical.height / kPangoScale;
  return out;
}

}  // namespace

}  // namespace rt
