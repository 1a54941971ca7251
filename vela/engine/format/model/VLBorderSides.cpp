/*
 * Stores four side borders as one shared pointer while they are the same object; assignment and
 * unsharing go through set, which picks the compact form again.
 */
#include "vela/engine/format/model/VLBorderSides.h"

#include <utility>

#include "vela/engine/format/model/VLBorder.h"

namespace vela {

VLBorderSides& VLBorderSides::operator=(const VLBorderSides& o) {
  if (this != &o) set(o.l(), o.r(), o.t(), o.b());
  return *this;
}

void VLBorderSides::set(Ptr l, Ptr r, Ptr t, Ptr b) {
  // Mostly the same borders as before: they are left alone.
  if (l == m_l && r == this->r() && t == this->t() && b == this->b()) return;
  if (r == l && t == l && b == l) {
    m_rest.reset();
  } else {
    if (!m_rest) m_rest = std::make_unique<Rest>();
    m_rest->r = std::move(r);
    m_rest->t = std::move(t);
    m_rest->b = std::move(b);
  }
  m_l = std::move(l);
}

void VLBorderSides::setAll(Ptr l) {
  m_rest.reset();
  m_l = std::move(l);
}

// Sides are compared by pointer: the left keeps the original object, and a side holding another
// border is passed on uncloned.
void VLBorderSides::unshare() {
  if (!m_l) return;
  auto own = [&](const Ptr& side) { return side == m_l ? m_l->clone() : side; };
  set(m_l, own(r()), own(t()), own(b()));
}

}  // namespace vela
