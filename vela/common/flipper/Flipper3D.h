#pragma once
// Flipper3D: turns the front face edge-on and the back face in, about the vertical centre line
// of the bounds, in perspective (focal length twice the bounds' larger side).
#include <memory>

#include "rt/core/Geom.h"
#include "rt/display/DisplayObject.h"
#include "vela/common/flipper/FlipperBase.h"

namespace vela {

class Flipper3D : public FlipperBase {
public:
  static constexpr const char* TYPE = "3d";
  Flipper3D() = default;

  void setup(const rt::DisplayObjectPtr& front, const rt::DisplayObjectPtr& back, const rt::Rectangle& bounds);
  // The caller removes the 3D turn from both faces when the callback arrives.
  static void clear3D(rt::DisplayObject& face);
  // The angle last given to the visible face, in degrees (0 to 360, not normalised).
  double angle() const { return m_angle; }

protected:
  std::optional<Step> doPlay() override;

private:
  void place(rt::DisplayObject& face, double degrees);
  std::weak_ptr<rt::DisplayObject> m_front, m_back;
  rt::Rectangle m_bnd;
  double m_angle = 0;
};

}  // namespace vela
