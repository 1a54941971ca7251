#include "vela/engine/element/table/VLTableBorder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>

#include "vela/common/draw/CustomGraphics.h"

namespace vela {

// --- one segment ------------------------------------------------------------------------------

VLTableBorderPoints::VLTableBorderPoints(const rt::Point& a, const rt::Point& b)
    : x_min(std::min(a.x, b.x)), y_min(std::min(a.y, b.y)), x_max(std::max(a.x, b.x)), y_max(std::max(a.y, b.y)) {}

bool VLTableBorderPoints::join(VLTableBorderPoints& o) {
  if (horizontal() != o.horizontal()) return false;
  if (horizontal()) {
    if (y_min != o.y_min || x_min > o.x_max || x_max < o.x_min) return false;
  } else {
    if (x_min != o.x_min || x_max != o.x_max || y_min > o.y_max || y_max < o.y_min) return false;
  }
  x_min = std::min(x_min, o.x_min);
  y_min = std::min(y_min, o.y_min);
  x_max = std::max(x_max, o.x_max);
  y_max = std::max(y_max, o.y_max);
  o.valid = false;
  return true;
}

// --- one polyline -----------------------------------------------------------------------------

VLTableBorderResult::VLTableBorderResult(VLTableBorderPoints& first)
    : m_pts{{first.x_min, first.y_min}, {first.x_max, first.y_max}} {
  first.valid = false;
}

bool VLTableBorderResult::add(VLTableBorderPoints& s) {
  const rt::Point lo(s.x_min, s.y_min), hi(s.x_max, s.y_max);
  const rt::Point f = m_pts.front(), l = m_pts.back();
  if (f == lo) m_pts.insert(m_pts.begin(), hi);
  else if (f == hi) m_pts.insert(m_pts.begin(), lo);
  else if (l == lo) m_pts.push_back(hi);
  else if (l == hi) m_pts.push_back(lo);
  else return false;
  s.valid = false;
  return true;
}

void VLTableBorderResult::draw(const VLBorder& border, rt::Graphics* target) const {
  if (!target || m_pts.size() < 2) return;
  const double w = border.width();
  auto pen = CustomGraphics::getInstance(border.style(), target, 5 * std::sqrt(w), 2.5 * w);
  pen->myLineStyle(w, border.color(), border.alpha(), true, rt::LineScaleMode::Normal, rt::CapsStyle::None,
                   rt::JointStyle::Miter);
  pen->myMoveTo(m_pts.front().x, m_pts.front().y);
  for (std::size_t i = 1; i < m_pts.size(); ++i) pen->myLineTo(m_pts[i].x, m_pts[i].y);
  pen->myEndFill();
  CustomGraphics::returnInstance(pen);
}

// --- one line style ---------------------------------------------------------------------------

VLTableBorderObj::VLTableBorderObj(std::shared_ptr<VLBorder> border, const rt::Point& a, const rt::Point& b)
    : m_border(std::move(border)), m_line(VLBorder::lineOf(m_border.get())) {
  file(a, b);
}

void VLTableBorderObj::restart(std::shared_ptr<VLBorder> border, const rt::Point& a, const rt::Point& b) {
  clean();
  m_border = std::move(border);
  m_line = VLBorder::lineOf(m_border.get());
  file(a, b);
}

void VLTableBorderObj::file(const rt::Point& a, const rt::Point& b) {
  VLTableBorderPoints p(a, b);
  (p.horizontal() ? m_hor_pts : m_ver_pts).push_back(p);
}

bool VLTableBorderObj::join(const VLBorder::Line& line, const rt::Point& a, const rt::Point& b) {
  if (!(line == m_line)) return false;
  file(a, b);
  return true;
}

namespace {
// Cell edges are whole pixels: a cheap mix of the coordinate's bits spreads them well (0 and
// -0 are one key, as they compare equal).
std::size_t coordinateHash(double v) {
  if (v == 0) return 0;
  std::uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  b ^= b >> 33;
  b *= 0xff51afd7ed558ccdULL;
  b ^= b >> 33;
  return static_cast<std::size_t>(b);
}
struct CoordinateHash {
  std::size_t operator()(double v) const { return coordinateHash(v); }
};
}  // namespace

// One pass: each valid segment absorbs every other valid one it touches, in list order; the
// survivors are kept in reverse order. Segments on different lines never join, so the pass runs
// line by line, each line's segments gathered side by side in list order: a table's many cell
// sides stay cheap to merge.
void VLTableBorderObj::optimize(std::vector<VLTableBorderPoints>& list) {
  std::unordered_map<double, std::size_t, CoordinateHash> lineNumbers;
  std::vector<std::size_t> lineOf(list.size()), ends;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const double key = list[i].horizontal() ? list[i].y_min : list[i].x_min;
    auto [it, added] = lineNumbers.try_emplace(key, ends.size());
    if (added) ends.push_back(0);
    lineOf[i] = it->second;
    ++ends[it->second];
  }
  // ends[k]: where line k's segments end in `byLine`, once they are all placed.
  for (std::size_t k = 1; k < ends.size(); ++k) ends[k] += ends[k - 1];
  std::vector<std::size_t> byLine(list.size());
  for (std::size_t i = list.size(); i-- > 0;) byLine[--ends[lineOf[i]]] = i;
  // ends[k] is now where line k starts.
  for (std::size_t k = 0; k < ends.size(); ++k) {
    const std::size_t b = ends[k], e = k + 1 < ends.size() ? ends[k + 1] : list.size();
    for (std::size_t x = b; x < e; ++x) {
      VLTableBorderPoints& seg = list[byLine[x]];
      if (!seg.valid) continue;
      for (std::size_t y = b; y < e; ++y)
        if (y != x && list[byLine[y]].valid) seg.join(list[byLine[y]]);
    }
  }
  list.erase(std::remove_if(list.begin(), list.end(), [](const VLTableBorderPoints& p) { return !p.valid; }),
             list.end());
  std::reverse(list.begin(), list.end());
}

// Chaining: each segment goes to the first polyline, in order of creation, that has one of its
// end points at either end. The polylines' ends are indexed by point, so that a table's many
// lines do not each try every polyline.
void VLTableBorderObj::draw(rt::Graphics* target) {
  optimize(m_hor_pts);
  optimize(m_ver_pts);
  m_results.clear();
  struct PointHash {
    std::size_t operator()(const rt::Point& p) const { return coordinateHash(p.x) * 31 + coordinateHash(p.y); }
  };
  std::unordered_map<rt::Point, std::vector<std::size_t>, PointHash> ends;
  auto unindex = [&](const rt::Point& p, std::size_t r) {
    auto& v = ends[p];
    v.erase(std::find(v.begin(), v.end(), r));
  };
  auto index = [&](std::size_t r) {
    ends[m_results[r].points().front()].push_back(r);
    ends[m_results[r].points().back()].push_back(r);
  };
  auto offer = [&](VLTableBorderPoints& s) {
    std::size_t first = m_results.size();
    for (const rt::Point& p : {rt::Point(s.x_min, s.y_min), rt::Point(s.x_max, s.y_max)})
      if (auto it = ends.find(p); it != ends.end())
        for (std::size_t r : it->second) first = std::min(first, r);
    if (first == m_results.size()) return false;
    VLTableBorderResult& r = m_results[first];
    const rt::Point f = r.points().front(), l = r.points().back();
    r.add(s);
    if (r.points().front() != f) {
      unindex(f, first);
      ends[r.points().front()].push_back(first);
    } else {
      unindex(l, first);
      ends[r.points().back()].push_back(first);
    }
    return true;
  };
  for (auto& h : m_hor_pts) {
    if (h.valid && !offer(h)) {
      m_results.emplace_back(h);
      index(m_results.size() - 1);
    }
    for (auto& v : m_ver_pts)
      if (v.valid) offer(v);
  }
  for (auto& v : m_ver_pts)
    if (v.valid) m_results.emplace_back(v);
  for (auto it = m_results.rbegin(); it != m_results.rend(); ++it) it->draw(*m_border, target);
}

void VLTableBorderObj::clean() {
  m_hor_pts.clear();
  m_ver_pts.clear();
  m_results.clear();
}

// --- the collector ----------------------------------------------------------------------------

void VLTableBorder::add(const VLBorderPtr& border, const rt::Point& from, const rt::Point& to) {
  addLine(border, VLBorder::lineOf(border.get()), from, to);
}

void VLTableBorder::addLine(const VLBorderPtr& border, const VLBorder::Line& line, const rt::Point& from,
                            const rt::Point& to) {
  if (!border) return;
  for (auto& g : m_borders)
    if (g->join(line, from, to)) return;
  // A copy: later changes of the cell's border do not reach the collector.
  if (m_spare.empty()) {
    m_borders.push_back(std::make_unique<VLTableBorderObj>(border->clone(), from, to));
    return;
  }
  m_borders.push_back(std::move(m_spare.back()));
  m_spare.pop_back();
  m_borders.back()->restart(border->clone(), from, to);
}

void VLTableBorder::draw(rt::Graphics* target) {
  for (auto& g : m_borders) g->draw(target);
}

void VLTableBorder::clean() {
  // Taken back in reverse, so that the next drawing's first group gets the first one's room.
  for (auto it = m_borders.rbegin(); it != m_borders.rend(); ++it) {
    (*it)->clean();
    m_spare.push_back(std::move(*it));
  }
  m_borders.clear();
}

}  // namespace vela
