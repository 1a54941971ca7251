#pragma once
// VLBorderSides: the four side borders of a box (left, right, top, bottom). Most boxes have
// one all-sides border on every side: then it holds that one pointer, and the right, top and
// bottom ones are kept apart only while one of them differs from the left.
#include <memory>

namespace vela {

class VLBorder;

class VLBorderSides {
public:
  using Ptr = std::shared_ptr<VLBorder>;

  VLBorderSides() = default;
  VLBorderSides(const VLBorderSides& o) { *this = o; }
  VLBorderSides& operator=(const VLBorderSides& o);

  const Ptr& l() const { return m_l; }
  const Ptr& r() const { return m_rest ? m_rest->r : m_l; }
  const Ptr& t() const { return m_rest ? m_rest->t : m_l; }
  const Ptr& b() const { return m_rest ? m_rest->b : m_l; }

  // Sides the same as the left one share it.
  void set(Ptr l, Ptr r, Ptr t, Ptr b);
  // The left border on the four sides.
  void setAll(Ptr l);
  // Each side still sharing the left border gets its own copy of it.
  void unshare();

private:
  struct Rest {
    Ptr r, t, b;
  };
  Ptr m_l;
  std::unique_ptr<Rest> m_rest;
};

}  // namespace vela
