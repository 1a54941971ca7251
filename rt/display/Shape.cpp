#include "rt/display/Shape.h"

namespace rt {

void Shape::renderContent(cairo_t* cr) const { m_graphics.render(cr); }
Rectangle Shape::contentBounds(bool withStrokes) const { return m_graphics.bounds(withStrokes); }
bool Shape::hitContent(const Point& local) const { return m_graphics.hitTest(local); }

}  // namespace rt
