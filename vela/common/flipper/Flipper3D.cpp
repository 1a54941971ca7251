#include "vela/common/flipper/Flipper3D.h"

#include <algorithm>
#include <cmath>

namespace vela {

void Flipper3D::setup(const rt::DisplayObjectPtr& front, const rt::DisplayObjectPtr& back, const rt::Rectangle& bounds) {
  m_front = front;
  m_back = back;
  m_bnd = bounds;
  rt::PerspectiveProjection pp;
  pp.focalLengthOverride = 2 * std::max(bounds.width, bounds.height);
  pp.projectionCenter = {bounds.width / 2, bounds.height / 2};
  if (front) front->setPerspective(pp);
  if (back) back->setPerspective(pp);
}

void Flipper3D::place(rt::DisplayObject& face, double degrees) {
  m_angle = degrees;
  // Turning about the vertical line x = w/2: the face turns about its origin and moves by
  // w/2 (1 - cos a) across and w/2 sin a in depth, so that its centre line keeps its place.
  const double half = m_bnd.width / 2;
  const double a = degrees * M_PI / 180;
  face.setRotationY(degrees);
  face.setX(half * (1 - std::cos(a)));
  face.setY(0);
  face.setZ(half * std::sin(a));
}

void Flipper3D::clear3D(rt::DisplayObject& face) {
  face.setRotationY(0);
  face.setZ(0);
  face.setX(0);
  face.setY(0);
}

std::optional<FlipperBase::Step> Flipper3D::doPlay() {
  auto step = FlipperBase::doPlay();
  if (!step || step->total == 0) return step;
  auto front = m_front.lock();
  auto back = m_back.lock();
  const double r = double(step->done) / step->total;
  if (r < 0.5) {
    if (front) { front->setVisible(true); place(*front, 180 * r); }
    if (back) back->setVisible(false);
  } else {
    if (front) front->setVisible(false);
    if (back) { back->setVisible(true); place(*back, 180 * (1 + r)); }
  }
  return step;
}

}  // namespace vela
