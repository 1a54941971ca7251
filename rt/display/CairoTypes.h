#pragma once
// The Cairo types the display tree's public headers mention, declared without Cairo itself:
// callers that only pass them on need not include <cairo.h>.
typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
