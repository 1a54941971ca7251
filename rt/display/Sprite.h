#pragma once
// Sprite: a container that draws a Graphics under its children, can be dragged and can take
// a hit area.
#include <memory>

#include "rt/display/DisplayObject.h"
#include "rt/display/Graphics.h"

namespace rt {

class Sprite : public DisplayObjectContainer {
public:
  Sprite() : m_graphics(this) {}
  ~Sprite() override;
  Graphics& graphics() { invalidate(); return m_graphics; }
  const Graphics& graphics() const { return m_graphics; }

  // Follows the pointer from where it was pressed; bounds (in the parent's space) limit x/y.
  void startDrag(bool lockCenter = false, const Rectangle* bounds = nullptr);
  void stopDrag();
  bool dragging() const;

  bool buttonMode() const { return m_buttonMode; }
  void setButtonMode(bool v) { m_buttonMode = v; }
  bool useHandCursor() const { return m_useHandCursor; }
  void setUseHandCursor(bool v) { m_useHandCursor = v; }
  // Another object whose shape takes this sprite's pointer hits.
  std::shared_ptr<Sprite> hitArea() const { return m_hitArea.lock(); }
  void setHitArea(const std::shared_ptr<Sprite>& s) { m_hitArea = s; }

  void content(ContentSink& out) const override;
  Rectangle contentBounds(bool withStrokes) const override;
  bool hitContent(const Point& local) const override;

private:
  Graphics m_graphics;
  bool m_buttonMode = false;
  bool m_useHandCursor = true;
  std::weak_ptr<Sprite> m_hitArea;
};

using SpritePtr = std::shared_ptr<Sprite>;

}  // namespace rt
