#pragma once
// The geometry a resize box edits: outer box, rotation, scale, skew, flags, matrix and
// the change operations.
#include <cstdint>
#include <memory>

#include "rt/core/Geom.h"

namespace vela {

class IResizeGeom {
public:
  virtual ~IResizeGeom() = default;
  virtual rt::Rectangle rect() const = 0;
  virtual std::int32_t rotate() const = 0;
  virtual void setRotate(std::int32_t degrees) = 0;
  virtual rt::Point scale() const = 0;
  virtual rt::Point skew() const = 0;
  virtual bool isFreeze() const = 0;
  virtual bool isSameRatio() const = 0;
  virtual rt::Point connectionPoint() const = 0;
  virtual double conerRadius() const = 0;
  virtual rt::Matrix getMatrix(bool flag) const = 0;
  // An independent copy of the current state, or null when the geometry gives none.
  virtual std::shared_ptr<IResizeGeom> iclone() const = 0;
  virtual void chgLeftTop(double x, double y) = 0;
  virtual void chgRect(double w, double h) = 0;
  virtual void changeStarted() = 0;
  virtual void changeComplete() = 0;
};

}  // namespace vela
