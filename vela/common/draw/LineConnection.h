#pragma once
// Orthogonal connectors: horizontal and vertical legs from anchor to anchor that leave and
// enter each box on its anchor's facing side, keeping a clearance from the boxes.
#include <optional>
#include <string>
#include <vector>

#include "rt/display/Graphics.h"

namespace vela {

class LineInfo;

class LineConnection {
public:
  using Points = std::vector<rt::Point>;
  // Returns the waypoint list (anchors excluded) for the line to keep.
  static Points draw(rt::Graphics* target, LineInfo& line, const std::optional<Points>& stored, bool recalc,
                     bool hitArea, bool startMoved, bool endMoved, double alpha);

  // The routing steps, public so that their cases can be checked one by one.
  struct End {
    rt::Point pt;                      // current point
    std::string dir;                   // facing, empty for a free anchor
    std::optional<rt::Rectangle> box;  // transformed bounds, none for a free anchor
    rt::Point prePt;
    std::string preDir;
  };
  static Points route(const End& s, const End& e, double g, double capS, double capE);
  static std::optional<Points> _checkSetting(const Points& w, const End& s, const End& e, bool startMoved,
                                             bool endMoved, double g);
  static Points _calcSameDir(const End& s, const End& e, double g);
  static Points _calcSameAxis(const End& s, const End& e, double g);
  static Points _calcDiffAxis(const End& s, const End& e, double g);
  static Points _pointToDir(const rt::Point& a, const std::string& dir, const std::optional<rt::Rectangle>& box,
                            const rt::Point& p, double g);
  static Points& _reArrange(Points& w, const rt::Point& S, const rt::Point& E, double t);
};

}  // namespace vela
