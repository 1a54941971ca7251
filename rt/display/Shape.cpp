#include "rt/display/Shape.h"

#include "rt/display/GraphicsPlayer.h"

namespace rt {

void Shape::renderContent(cairo_t* cr) const { GraphicsPlayer::render(cr, m_graphics); }
Rectangle Shape::contentBounds(bool withStrokes) const { return m_graphics.bounds(withStrokes); }
bool Shape::hitContent(const Point& local) const { return m_graphics.hitTest(local); }

}  // namespace rt
