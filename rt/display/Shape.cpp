/*
 * Hands a shape's drawing, bounds and hit tests to the Graphics it owns, strokes counted on
 * request.
 */
#include "rt/display/Shape.h"

namespace rt {

void Shape::content(ContentSink& out) const { out.graphics(m_graphics); }
Rectangle Shape::contentBounds(bool withStrokes) const { return m_graphics.bounds(withStrokes); }
bool Shape::hitContent(const Point& local) const { return m_graphics.hitTest(local); }

}  // namespace rt
