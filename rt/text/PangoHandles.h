#pragma once
// Owning handles for the Pango values the text layer makes (font descriptions, attribute
// lists, layout iterators, font metrics), next to the Cairo and GObject handles of
// rt/display/CairoHandles.h. Internal to the text layer.
#include <pango/pangocairo.h>

#include <memory>

#include "rt/display/CairoHandles.h"

namespace rt {

using FontDescriptionPtr = std::unique_ptr<PangoFontDescription, FreeWith<pango_font_description_free>>;
using AttrListPtr = std::unique_ptr<PangoAttrList, FreeWith<pango_attr_list_unref>>;
using LayoutIterPtr = std::unique_ptr<PangoLayoutIter, FreeWith<pango_layout_iter_free>>;
using FontMetricsPtr = std::unique_ptr<PangoFontMetrics, FreeWith<pango_font_metrics_unref>>;

}  // namespace rt
