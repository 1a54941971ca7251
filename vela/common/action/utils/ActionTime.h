#pragma once
// ActionTime: the start and end (ms of page time) of a page's timed actions.
namespace vela {

struct ActionTime {
  ActionTime(double s, double e) : stime(s), etime(e) {}
  double stime;
  double etime;
};

}  // namespace vela
