#pragma once
// IRecorderComp: a recorder skin, the component a speaking element hosts. It holds the
// element's state string, shows it, fires the element's own actions for it when asked and hands
// the learner's taps back to the element.
#include <string>

#include "vela/common/util/StrUtil.h"
#include "vela/engine/element/base/IComponentInfo.h"

namespace rt {
class DisplayObject;
class DisplayObjectContainer;
class Event;
class Sprite;
}  // namespace rt

namespace vela {

class IRecorderComp : public IComponentInfo {
public:
  virtual void setUploaded() = 0;
  virtual void setViewGraph(bool v) = 0;
  virtual void setStartCounter(bool v) = 0;
  // Where the element draws the pitch graph; none: no graph.
  virtual rt::Sprite* graphClip() = 0;
  // Keeps the curves (each may be null) for a later redraw; true: draw them now.
  virtual bool setGraphData(const Json& learner, const Json& reference) = 0;
  virtual void setProgress(double fraction) = 0;
  virtual const std::string& state() const = 0;
  virtual void setState(const std::string& state, const std::string& error, bool fireActions) = 0;
  virtual void startRecordUI(rt::Event* e) = 0;
  virtual void addClip() = 0;
  virtual void addedToStage(rt::DisplayObject* root) = 0;
  virtual void removedFromStage(rt::DisplayObject* root) = 0;
  virtual void recordPaused() = 0;
  // The pitch recorder has ended capture and analyses: skins that show the wait do so here.
  virtual void viewWaiting() {}
  // Makes ahead, one piece for each unit of budget, what showing the skin draws with; true
  // when nothing is left.
  virtual bool prepareAhead(int& budget) {
    (void)budget;
    return true;
  }
};

}  // namespace vela
