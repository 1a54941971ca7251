#pragma once
// IActionTarget: what an action works on: an element's geometry. Actions push pooled
// animation records each tick; the page manager asks each target once per tick to compose
// them (aniApply). Every pose getter gives a copy.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rt/core/Connection.h"
#include "rt/core/Geom.h"
#include "rt/display/BitmapData.h"

namespace rt {
class DisplayObject;
}

namespace vela {

class Action;
class AniData;
class IActionPlayer;
class LinkData;

// What doPlayStop reports of the element's playing before the call.
struct PlayStopState {
  double currentTime = -1;
  std::string state;
};

class IActionTarget {
public:
  virtual ~IActionTarget() = default;

  virtual void aniPush(AniData* record, bool flag = false) = 0;
  virtual void aniApply() = 0;
  virtual void aniClear() = 0;
  virtual bool actionView() = 0;
  virtual bool actionHide() = 0;
  virtual void actionClear() = 0;
  virtual void doLink(const LinkData& link) = 0;
  virtual PlayStopState doPlayStop(bool play, double start, double end, int loop) = 0;
  virtual std::string getABSUrl(const std::string& url) const = 0;
  virtual std::int32_t lengthOfZPK(const std::string& url) const = 0;
  virtual std::vector<std::uint8_t> loadZPK(const std::string& url) const = 0;
  virtual IActionTarget* getTargetById(const std::string& id) = 0;
  virtual void setEtcData(const std::string& text) = 0;
  virtual std::string getEtcData() const = 0;
  using PlayCompleteListener = std::function<void()>;
  // Calls fn each time the target's play completes, until the connection is undone.
  [[nodiscard]] virtual rt::Connection addPlayCompleteListener(PlayCompleteListener fn) = 0;
  virtual rt::Matrix aniMatrix() const = 0;
  virtual rt::Matrix aniMatrixNonRouteMove() const = 0;
  virtual rt::BitmapDataPtr aniBitmapData() = 0;
  virtual rt::Point moveRoute() const = 0;
  virtual double currentAlpha() const = 0;
  virtual void setCurrentAlpha(double a) = 0;
  virtual double currentRotateRoute() const = 0;
  virtual double currentRotate() const = 0;
  virtual rt::Point currentScale() const = 0;
  virtual rt::Point currentSkew() const = 0;
  virtual rt::Point currentPos() const = 0;
  virtual double originRotate() const = 0;
  virtual rt::Point originPos() const = 0;
  virtual bool isView() const = 0;
  virtual bool isViewStage() const = 0;
  virtual std::uint32_t loadState() const = 0;
  // The display object that takes the pointer events meant for the actions (the element).
  virtual rt::DisplayObject* actionEventTarget() const = 0;
  virtual rt::Rectangle actionBound() const = 0;
  virtual rt::Rectangle limitBound() const = 0;
  virtual std::vector<Action*> otherActions() const = 0;
  virtual IActionPlayer* player() const = 0;
  virtual bool isRecorder() const = 0;
  virtual bool isCard() const = 0;
  virtual bool isStroke() const = 0;
  virtual bool isTimer() const = 0;
  virtual bool isQustionGroup() const = 0;
  virtual void setLastFadeAlpha(double alpha, bool onlyBg, bool onlyIcon) = 0;
};

}  // namespace vela
