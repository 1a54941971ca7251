#pragma once
// Shape: a display object that draws a Graphics (Sprite, in Sprite.h, also holds children).
#include "rt/display/DisplayObject.h"
#include "rt/display/Graphics.h"
#include "rt/display/Sprite.h"

namespace rt {

class Shape : public DisplayObject {
public:
  Shape() : m_graphics(this) {}
  Graphics& graphics() { invalidate(); return m_graphics; }
  const Graphics& graphics() const { return m_graphics; }
  void content(ContentSink& out) const override;
  Rectangle contentBounds(bool withStrokes) const override;
  bool hitContent(const Point& local) const override;
  bool interactive() const override { return false; }
private:
  Graphics m_graphics;
};

using ShapePtr = std::shared_ptr<Shape>;

}  // namespace rt
