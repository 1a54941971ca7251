#pragma once
// VLSubBaseElement: a display object tied to one span of a composed text. After each
// composition of its host it waits (at most 10 frames counted while its layer is on the
// stage) for the span's line to be laid out and shown, then places itself over the span.
#include <memory>

#include "rt/display/Sprite.h"
#include "rt/text/FlowElement.h"
#include "rt/text/TextFlow.h"
#include "rt/text/TextLine.h"
#include "rt/core/Connection.h"

namespace vela {

class VLSubBaseElement : public rt::Sprite {
public:
  static constexpr int MAX_WAIT_FRAMES = 10;

  ~VLSubBaseElement() override;

  const std::shared_ptr<rt::FlowLeafElement>& span() const { return m_span; }
  rt::DisplayObjectContainer* layer() const { return m_parentSpr.lock().get(); }
  // Binds the span and the layer and adds itself to the layer.
  void setup(const std::shared_ptr<rt::FlowLeafElement>& span, const std::shared_ptr<rt::DisplayObjectContainer>& layer);
  // Starts (or restarts) the wait for the span's line; the host calls it after every composition.
  void parentUpdateComplete();
  // Leaves the layer, stops every wait and clears the drawing.
  virtual void unloadSub();
  bool waiting() const { return m_waiting; }

protected:
  VLSubBaseElement() = default;
  // The span's rectangle in the layer's coordinates; subclasses extend it to place themselves.
  virtual rt::Rectangle _setLocation(rt::TextFlow& flow, rt::TextLine& line, int spanStart);
  std::shared_ptr<rt::DisplayObjectContainer> layerPtr() const { return m_parentSpr.lock(); }

private:
  void onFrame(rt::Event& e);
  void onLayerAdded(rt::Event& e);
  void listenFrames(bool on);
  void listenStage(bool on);
  bool tryPlace();

  std::shared_ptr<rt::FlowLeafElement> m_span;
  std::weak_ptr<rt::DisplayObjectContainer> m_parentSpr;
  std::weak_ptr<rt::DisplayObjectContainer> m_listened;  // the layer our listeners are on
  int m_enterCnt = 0;
  bool m_waiting = false, m_frames = false, m_stageWait = false;

protected:
  // Listeners registered on other objects (and on this one) that call this object.
  rt::Connections m_conns;
};

}  // namespace vela
