#pragma once
// PopupPoint: an activity marker for the seek bar: a media time and the number of linked
// activities, with a used flag once its activity has opened. The seek bar draws it.
#include <memory>
#include <vector>

namespace vela {

class PopupPoint {
public:
  PopupPoint(double time, int count) : m_time(time), m_count(count) {}
  virtual ~PopupPoint() = default;
  double time() const { return m_time; }
  int count() const { return m_count; }
  bool used() const { return m_used; }
  virtual void setUsed(bool on) { m_used = on; }

private:
  double m_time;
  int m_count;
  bool m_used = false;
};

using PopupPointPtr = std::shared_ptr<PopupPoint>;
using PopupPointList = std::vector<PopupPointPtr>;

}  // namespace vela
