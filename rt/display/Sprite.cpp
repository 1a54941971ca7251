/*
 * Answers drawing, bounds and hits from the sprite's own Graphics, without its children, and
 * leaves dragging to the stage, which holds one drag target at a time.
 */
#include "rt/display/Sprite.h"

#include "rt/core/Trace.h"
#include "rt/display/Stage.h"

namespace rt {

Sprite::~Sprite() = default;

void Sprite::content(ContentSink& out) const { out.graphics(m_graphics); }
Rectangle Sprite::contentBounds(bool withStrokes) const { return m_graphics.bounds(withStrokes); }
bool Sprite::hitContent(const Point& local) const { return m_graphics.hitTest(local); }

void Sprite::startDrag(bool lockCenter, const Rectangle* bounds) {
  Stage* s = stage();
  if (!s) {
    trace("startDrag: the sprite is not on the stage");
    return;
  }
  s->beginDrag(shared(), lockCenter, bounds);
}

// The stage compares its drag target with this sprite, so stopping one sprite leaves another's
// drag running.
void Sprite::stopDrag() {
  if (Stage* s = stage()) s->endDrag(this);
}

bool Sprite::dragging() const {
  Stage* s = stage();
  return s && s->dragTarget() == this;
}

}  // namespace rt
