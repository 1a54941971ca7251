#include "rt/text/TextEngine.h"

#include <algorithm>

#include <pango/pangofc-fontmap.h>

#include "rt/core/Trace.h"
#include "rt/fonts/FontRegistry.h"
#include "rt/text/TextFormat.h"

namespace rt {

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

}  // namespace rt
