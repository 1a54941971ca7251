#pragma once
// VLTableBorder: the collapsed borders of a table. While the table draws, every cell hands it
// each drawable side as a straight segment in the table's content coordinates. Segments of one
// line style that lie on one line and overlap or touch are merged, chained end to end into
// polylines that turn corners with miter joins, and each polyline is stroked once without caps,
// so that an edge two cells share is drawn once.
#include <memory>
#include <vector>

#include "rt/core/Geom.h"
#include "rt/display/Graphics.h"
#include "vela/engine/format/model/VLBackground.h"
#include "vela/engine/format/model/VLBorder.h"

namespace vela {

// One segment: its extent on both axes.
class VLTableBorderPoints {
public:
  VLTableBorderPoints(const rt::Point& a, const rt::Point& b);
  double x_min, y_min, x_max, y_max;
  bool valid = true;
  bool horizontal() const { return y_min == y_max; }
  // Absorbs other when both lie on one line and their ranges overlap or touch.
  bool join(VLTableBorderPoints& other);
};

// One polyline, grown at either end by segments whose end points match exactly.
class VLTableBorderResult {
public:
  explicit VLTableBorderResult(VLTableBorderPoints& first);
  bool add(VLTableBorderPoints& seg);
  void draw(const VLBorder& border, rt::Graphics* target) const;
  const std::vector<rt::Point>& points() const { return m_pts; }

private:
  std::vector<rt::Point> m_pts;
};

// The segments of one line style.
class VLTableBorderObj {
public:
  VLTableBorderObj(std::shared_ptr<VLBorder> border, const rt::Point& a, const rt::Point& b);
  // Starts over as a new group of that border with that segment, keeping the lists' room.
  void restart(std::shared_ptr<VLBorder> border, const rt::Point& a, const rt::Point& b);
  // Takes the segment when its border's line (read already) has the same line style.
  bool join(const VLBorder::Line& line, const rt::Point& a, const rt::Point& b);
  void draw(rt::Graphics* target);
  void clean();
  const VLBorder& border() const { return *m_border; }
  // The polylines the last drawing stroked, in the order they were made.
  const std::vector<VLTableBorderResult>& results() const { return m_results; }

private:
  static void optimize(std::vector<VLTableBorderPoints>& list);
  void file(const rt::Point& a, const rt::Point& b);
  std::shared_ptr<VLBorder> m_border;
  VLBorder::Line m_line;
  std::vector<VLTableBorderPoints> m_hor_pts, m_ver_pts;
  std::vector<VLTableBorderResult> m_results;
};

class VLTableBorder : public ITableBorderSink {
public:
  void add(const VLBorderPtr& border, const rt::Point& from, const rt::Point& to) override;
  // Groups are told apart by their lines: the border is read only to start a group.
  void addLine(const VLBorderPtr& border, const VLBorder::Line& line, const rt::Point& from,
               const rt::Point& to) override;
  // Draws every style group in order of creation.
  void draw(rt::Graphics* target);
  void clean();
  // Gives back the room cleaned groups keep for the next drawing.
  void freeRoom() { m_spare.clear(); }
  const std::vector<std::unique_ptr<VLTableBorderObj>>& groups() const { return m_borders; }

private:
  std::vector<std::unique_ptr<VLTableBorderObj>> m_borders;
  // Groups cleaned away, whose lists keep their room for the next drawing's groups: a table
  // files tens of thousands of sides at each.
  std::vector<std::unique_ptr<VLTableBorderObj>> m_spare;
};

}  // namespace vela
