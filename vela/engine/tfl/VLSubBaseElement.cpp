/*
 * Waits for a span's line to appear and then places the element over it. parentUpdateComplete
 * starts the wait; onFrame calls tryPlace on each frame until it succeeds or the count runs out.
 * While the layer is off the stage, the frame listener is swapped for a stage listener, and
 * onLayerAdded swaps it back. The two listeners are not on together, so they can share m_listened.
 */
#include "vela/engine/tfl/VLSubBaseElement.h"

#include <algorithm>

#include "rt/core/Event.h"

namespace vela {

VLSubBaseElement::~VLSubBaseElement() {
  listenFrames(false);
  listenStage(false);
}

void VLSubBaseElement::setup(const std::shared_ptr<rt::FlowLeafElement>& span,
                             const std::shared_ptr<rt::DisplayObjectContainer>& layer) {
  // The old listeners must go before the layer changes, so that no frame of the old layer places
  // the element for the new span.
  listenFrames(false);
  listenStage(false);
  m_waiting = false;
  m_span = span;
  m_parentSpr = layer;
  if (layer) layer->addChild(shared());
}

void VLSubBaseElement::parentUpdateComplete() {
  m_enterCnt = 0;
  m_waiting = true;
  listenStage(false);
  listenFrames(true);
}

void VLSubBaseElement::unloadSub() {
  removeFromParent();
  listenFrames(false);
  listenStage(false);
  m_waiting = false;
  graphics().clear();
  m_span.reset();  // a released box keeps no text alive
}

void VLSubBaseElement::listenFrames(bool on) {
  if (on == m_frames) return;
  m_frames = on;
  if (on) {
    auto layer = layerPtr();
    if (!layer) { m_frames = false; return; }
    m_listened = layer;
    m_conns += layer->addEventListener(rt::Event::ENTER_FRAME, this, &VLSubBaseElement::onFrame);
  } else if (auto l = m_listened.lock()) {
    // Removed from the layer it was registered on, which may no longer be the current one; if that
    // layer is gone, clearing the flag is enough.
    l->removeEventListener(rt::Event::ENTER_FRAME, this, &VLSubBaseElement::onFrame);
  }
}

void VLSubBaseElement::listenStage(bool on) {
  if (on == m_stageWait) return;
  m_stageWait = on;
  if (on) {
    auto layer = layerPtr();
    if (!layer) { m_stageWait = false; return; }
    m_listened = layer;
    m_conns += layer->addEventListener(rt::Event::ADDED_TO_STAGE, this, &VLSubBaseElement::onLayerAdded);
  } else if (auto l = m_listened.lock()) {
    l->removeEventListener(rt::Event::ADDED_TO_STAGE, this, &VLSubBaseElement::onLayerAdded);
  }
}

void VLSubBaseElement::onLayerAdded(rt::Event& e) {
  if (e.target() != m_listened.lock().get()) return;  // a child of the layer was added
  listenStage(false);
  listenFrames(true);  // the count goes on where it stood
}

void VLSubBaseElement::onFrame(rt::Event&) {
  auto layer = layerPtr();
  if (!layer) {
    listenFrames(false);
    m_waiting = false;
    return;
  }
  if (!layer->stage()) {
    listenFrames(false);
    listenStage(true);
    return;
  }
  // Counted before the attempt, so the tenth frame still tries once before the wait ends.
  ++m_enterCnt;
  if (tryPlace() || m_enterCnt >= MAX_WAIT_FRAMES) {
    listenFrames(false);
    m_waiting = false;
  }
}

bool VLSubBaseElement::tryPlace() {
  if (!m_span) return false;
  rt::TextFlow* flow = m_span->getTextFlow();
  // False means not ready yet, and onFrame tries again on the next frame.
  if (!flow || flow->isComposing()) return false;
  const int start = m_span->getAbsoluteStart();
  if (start < 0) return false;
  auto line = flow->findLineAtPosition(start);
  if (!line || !line->isValid() || !line->stage()) return false;
  _setLocation(*flow, *line, start);
  return true;
}

rt::Rectangle VLSubBaseElement::_setLocation(rt::TextFlow&, rt::TextLine& line, int spanStart) {
  auto layer = layerPtr();
  const rt::DisplayObject* space = layer.get();
  const rt::Rectangle lineBounds = line.boundsIn(space);
  if (line.atomCount() <= 0) return {lineBounds.x, lineBounds.y, 0, 0};
  rt::Rectangle r = line.rangeBoundsIn(spanStart, m_span->textLength(), space);
  // The box starts at the line's edge, not at the span's own, so spans of different font sizes on
  // one horizontal line share the same y; width and height stay the span's.
  if (line.vertical()) r.x = lineBounds.x;
  else r.y = lineBounds.y;
  return r;
}

}  // namespace vela
