#pragma once
// IRecorderElement: what the speaking element offers its recorder skins and the dialogue
// element: its actions and page, its counters, the try, playback, pitch graph and upload
// operations, the dialogue callbacks and the display data of the host result.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vela/common/util/StrUtil.h"
#include "vela/codexinterface/IRecorder.h"

namespace rt {
class Event;
}

namespace vela {

class Action;
class VLElement;
class VLElementEtcInfo;
class VLElementGeom;

class IRecorderElement {
public:
  // complete receives the sentence and the element's recording; start and end nothing.
  using CompleteFn = std::function<void(const std::string& sentence, const IRecorder::BytesPtr& recording)>;
  using Fn = std::function<void()>;

  virtual ~IRecorderElement() = default;
  virtual const std::vector<std::shared_ptr<Action>>& actions() const = 0;
  virtual VLElement* ownerPage() const = 0;
  virtual VLElementEtcInfo* etcInfo() const = 0;
  virtual VLElementGeom* geom() const = 0;
  virtual int recordType() const = 0;
  virtual std::uint32_t cntOfSuccess() const = 0;
  virtual std::uint32_t cntOfSuccess_limit() const = 0;
  virtual int resultCnt() const = 0;
  virtual int scorePos() const = 0;
  virtual void setDatas(const std::string& text) = 0;
  virtual void playClick(rt::Event* e) = 0;
  virtual void stopClick(rt::Event* e) = 0;
  virtual void startRecord(rt::Event* e) = 0;
  virtual void stopAndClearSound() = 0;
  // Curves are JSON arrays of numbers (null or anything else: none).
  virtual void drawGraph(const Json& learner, const Json& reference) = 0;
  virtual double getPlayPosition() const = 0;
  virtual void setPlayPositon(double fraction) = 0;
  virtual void save() = 0;
  virtual void setFunctions(CompleteFn complete, Fn start, Fn end) = 0;
  virtual void initElement() = 0;
  virtual void setRecgInfo(const Json& info) = 0;
  // The element's copy of the last recording (none without one).
  virtual IRecorder::BytesPtr pcmData() const = 0;
};

}  // namespace vela
