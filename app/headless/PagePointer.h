#pragma once
// PagePointer: the learner's pointer on the shown book page, for the headless runner's lines.
// It finds the stage point that a line names and presses, moves and releases there as a finger
// does, one clock step between moves, so that what follows the pointer (a dragged card, a
// line, ink) moves with it on the manual clock.
//
// A point is named as:
//   X,Y          a point of the stage
//   ID           the centre of the element whose id is ID on the shown page (an open popup's
//                elements first)
//   ID@X,Y       the point X,Y of that element in its own coordinates (0,0 its top-left corner)
//   word:TEXT    the centre of the word piece TEXT of the page's word bank
//   blank:N      the centre of blank N (1 is the first) of the page's question text
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "rt/core/Geom.h"

namespace rt {
class Stage;
}

namespace vela {
class VLElement;
class VLPage;
}

namespace app {

class PagePointer {
public:
  // step lets one frame of the clock pass; it runs between the moves of a gesture.
  PagePointer(rt::Stage& stage, std::function<void()> step);

  // A stage point as the runner prints it: "X,Y" in whole pixels.
  static std::string text(const rt::Point& p);

  // The topmost page of the shown slot (an open popup, else the base page); none without one.
  static vela::VLPage* shownPage();

  // The element whose id is id on the shown page (its open popups first), when it is on the stage.
  static vela::VLElement* element(const std::string& id);

  // The stage point that address names, or none with the reason in error (no such element,
  // word or blank, a point off the stage).
  std::optional<rt::Point> locate(const std::string& address, std::string& error) const;

  // The strokes of a tracing element's guide, each a run of stage points (a dot is a stroke of
  // one point); none with the reason in error when id names no tracing element or one without
  // points.
  std::optional<std::vector<std::vector<rt::Point>>> guideStrokes(const std::string& id, std::string& error) const;
  // Points given in an element's own coordinates ("X,Y" each), as one stroke on the stage.
  std::optional<std::vector<rt::Point>> strokeOf(const std::string& id, const std::vector<std::string>& points,
                                                 std::string& error) const;

  // Presses at the stroke's first point, moves to each following point in steps (each move
  // after a clock step), and releases at its last point. A stroke of one point is a press and
  // a release there.
  void stroke(const std::vector<rt::Point>& points, int steps);

private:
  bool onStage(const rt::Point& p) const;
  std::optional<rt::Point> checked(const rt::Point& p, const std::string& what, std::string& error) const;

  rt::Stage& m_stage;
  std::function<void()> m_step;
};

}  // namespace app
