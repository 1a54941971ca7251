/*
 * Paints cursor pictures from vector recipes at run time. A constant table maps a class name to a
 * bitmap size and a drawing function, and the small pen helpers above it do the strokes and fills.
 * CursorArt::picture looks the name up, runs the function on a fresh shape and rasterises that
 * shape into a new transparent bitmap. Only the table is kept between calls; finished bitmaps are
 * not cached.
 */
#include "vela/common/cursors/CursorArt.h"

#include <cmath>
#include <functional>
#include <initializer_list>
#include <map>
#include <utility>

#include "rt/display/Shape.h"

namespace vela {

namespace {

using Pt = std::pair<double, double>;
constexpr std::uint32_t INK = 0x000000, PAPER = 0xFFFFFF;

// Callers list the corners once, without repeating the first. Later polygons paint over earlier
// ones, so the order of calls in a recipe matters.
void polygon(rt::Graphics& g, std::initializer_list<Pt> pts, std::uint32_t fill, double line = 1) {
  g.lineStyle({.thickness = line, .color = INK, .pixelHinting = true, .joints = rt::JointStyle::Miter});
  g.beginFill(fill);
  bool first = true;
  Pt start{};
  for (const Pt& p : pts) {
    if (first) { g.moveTo(p.first, p.second); start = p; first = false; }
    else g.lineTo(p.first, p.second);
  }
  // Closes the outline, since the loop stops at the last corner. For {0, 0}, {8, 4}, {4, 8} the
  // loop strokes two edges and this line adds the third, from (4, 8) back to (0, 0).
  g.lineTo(start.first, start.second);
  g.endFill();
}

void line(rt::Graphics& g, double x0, double y0, double x1, double y1, double w = 1, std::uint32_t c = INK) {
  g.lineStyle({.thickness = w, .color = c, .pixelHinting = true});
  g.moveTo(x0, y0);
  g.lineTo(x1, y1);
}

// A sign of 1 draws a plus in the lens, -1 a minus and 0 a diagonal cross; other values leave the
// lens empty.
void magnifier(rt::Graphics& g, int sign) {
  // The handle goes first so that the lens hides its inner end: (12, 12) is about 5.7 from the
  // centre (8, 8), inside the radius of 6.5.
  line(g, 12, 12, 18, 18, 3.5);
  g.lineStyle({.thickness = 1.5, .color = INK, .pixelHinting = true});
  g.beginFill(PAPER);
  g.drawCircle(8, 8, 6.5);
  g.endFill();
  if (sign == 1 || sign == -1) line(g, 5, 8, 11, 8, 1.5);
  if (sign == 1) line(g, 8, 5, 8, 11, 1.5);
  if (sign == 0) { line(g, 5.5, 5.5, 10.5, 10.5, 1.5); line(g, 10.5, 5.5, 5.5, 10.5, 1.5); }
}

// Recipes draw in bitmap pixels with the origin at the top left; whatever falls outside width x
// height is cut off.
struct Recipe {
  int width, height;
  std::function<void(rt::Graphics&)> draw;
};

const std::map<std::string, Recipe>& recipes() {
  // Built on the first call and kept for the rest of the program, so the returned reference stays
  // valid.
  static const std::map<std::string, Recipe> all = {
      {"CurWaitClass", {15, 22, [](rt::Graphics& g) {
         polygon(g, {{1, 1}, {14, 1}, {8, 11}, {14, 21}, {1, 21}, {7, 11}}, PAPER);
         // Drawn second to lie on top of the white body. At y = 18 the body spans about x 2.8 to
         // 12.2, so a base from 4 to 11 stays inside it.
         polygon(g, {{4, 18}, {11, 18}, {7.5, 14}}, 0xC8A040, 0);
       }}},
      {"CurPostItClass", {20, 20, [](rt::Graphics& g) {
         polygon(g, {{3, 3}, {18, 3}, {18, 13}, {13, 18}, {3, 18}}, 0xFFE66B);
         // Fills the flap of the cut corner: it shares the edge from (18, 13) to (13, 18) with the
         // sheet above.
         polygon(g, {{13, 18}, {13, 13}, {18, 13}}, 0xE0C040);
       }}},
      {"CurPenClass", {20, 20, [](rt::Graphics& g) {
         polygon(g, {{1, 18}, {3, 12}, {14, 1}, {18, 5}, {7, 16}}, PAPER);
         line(g, 3, 12, 7, 16);
       }}},
      {"CurEraserClass", {20, 20, [](rt::Graphics& g) {
         polygon(g, {{0, 19}, {7, 19}, {12, 14}, {5, 7}, {0, 12}}, PAPER);
         polygon(g, {{5, 7}, {12, 14}, {19, 7}, {12, 0}}, 0xF08080);
       }}},
      {"CurFillClass", {24, 24, [](rt::Graphics& g) {
         polygon(g, {{5, 10}, {12, 3}, {21, 12}, {14, 19}}, PAPER);
         polygon(g, {{5, 10}, {3, 14}, {2, 21}, {3, 23}, {4, 21}, {5, 14}}, PAPER);
       }}},
      {"CurTextCaptureClass", {20, 20, [](rt::Graphics& g) {
         line(g, 3, 2, 3, 8); line(g, 3, 2, 9, 2);
         line(g, 18, 12, 18, 18); line(g, 12, 18, 18, 18);
         polygon(g, {{6, 6}, {15, 6}, {15, 8}, {11.5, 8}, {11.5, 15}, {9.5, 15}, {9.5, 8}, {6, 8}}, PAPER);
       }}},
      {"CurImgCaptureClass", {20, 20, [](rt::Graphics& g) {
         polygon(g, {{0, 0}, {8, 4}, {4, 8}}, PAPER);
         polygon(g, {{6, 8}, {19, 8}, {19, 19}, {6, 19}}, PAPER);
         polygon(g, {{7, 18}, {11, 12}, {14, 16}, {16, 14}, {18, 18}}, 0x60A060, 0);
       }}},
      {"CurImgAddClass", {20, 20, [](rt::Graphics& g) {
         polygon(g, {{0, 0}, {8, 4}, {4, 8}}, PAPER);
         polygon(g, {{11, 7}, {14, 7}, {14, 11}, {18, 11}, {18, 14}, {14, 14}, {14, 18}, {11, 18}, {11, 14},
                     {7, 14}, {7, 11}, {11, 11}}, PAPER);
       }}},
      {"CurcurBlinderAddClass", {20, 20, [](rt::Graphics& g) {
         polygon(g, {{2, 3}, {16, 3}, {16, 13}, {2, 13}}, 0x808080);
         // Overlaps the grey panel between y 12 and 13, so it has to come after it.
         polygon(g, {{12, 12}, {15, 12}, {15, 15}, {18, 15}, {18, 18}, {15, 18}, {15, 19}, {12, 19}, {12, 18},
                     {9, 18}, {9, 15}, {12, 15}}, PAPER);
       }}},
      {"CurZoomInClass", {20, 20, [](rt::Graphics& g) { magnifier(g, 1); }}},
      {"CurZoomOutClass", {20, 20, [](rt::Graphics& g) { magnifier(g, -1); }}},
      {"CurZoomEndClass", {20, 20, [](rt::Graphics& g) { magnifier(g, 0); }}},
      {"CurSizeHClass", {24, 11, [](rt::Graphics& g) {
         // Half-pixel tips let the one-pixel outline fill whole pixels: a stroke centred on 0.5
         // covers 0 to 1, and one on 23.5 ends exactly at the width of 24.
         polygon(g, {{0.5, 5.5}, {5.5, 0.5}, {5.5, 3.5}, {18.5, 3.5}, {18.5, 0.5}, {23.5, 5.5}, {18.5, 10.5},
                     {18.5, 7.5}, {5.5, 7.5}, {5.5, 10.5}}, PAPER);
       }}},
      {"CurMoveClass", {28, 26, [](rt::Graphics& g) {
         polygon(g, {{14, 0.5}, {18, 5}, {15.5, 5}, {15.5, 11.5}, {22, 11.5}, {22, 9}, {27, 13}, {22, 17},
                     {22, 14.5}, {15.5, 14.5}, {15.5, 21}, {18, 21}, {14, 25.5}, {10, 21}, {12.5, 21},
                     {12.5, 14.5}, {6, 14.5}, {6, 17}, {1, 13}, {6, 9}, {6, 11.5}, {12.5, 11.5}, {12.5, 5},
                     {10, 5}}, PAPER);
       }}},
      {"CurRotateClass", {30, 26, [](rt::Graphics& g) {
         // The same arc is stroked twice, 4 wide in ink and then 2 wide in white, which leaves a
         // one-pixel dark rim on each side. Both passes must use the same angles.
         g.lineStyle({.thickness = 4, .color = INK, .pixelHinting = true});
         g.moveTo(15 + 9 * std::cos(0.6), 13 + 9 * std::sin(0.6));
         for (int i = 1; i <= 24; ++i) {
           // Leaves a gap of 1.6 radians in the circle. The last step, i = 24, gives 0.6 + 2 * pi
           // - 1.6 = 2 * pi - 1.0, the angle at which the arrowhead is placed below; change one
           // and the other must follow.
           const double a = 0.6 + i * (2 * M_PI - 1.6) / 24;
           g.lineTo(15 + 9 * std::cos(a), 13 + 9 * std::sin(a));
         }
         g.lineStyle({.thickness = 2, .color = PAPER, .pixelHinting = true});
         g.moveTo(15 + 9 * std::cos(0.6), 13 + 9 * std::sin(0.6));
         for (int i = 1; i <= 24; ++i) {
           const double a = 0.6 + i * (2 * M_PI - 1.6) / 24;
           g.lineTo(15 + 9 * std::cos(a), 13 + 9 * std::sin(a));
         }
         const double a = 2 * M_PI - 1.0, ex = 15 + 9 * std::cos(a), ey = 13 + 9 * std::sin(a);
         polygon(g, {{ex - 4, ey - 4}, {ex + 5, ey - 1}, {ex - 1, ey + 5}}, PAPER);
       }}},
  };
  return all;
}

}  // namespace

// The name must match a table key exactly, including case; an unknown one yields null, which
// callers have to handle.
rt::BitmapDataPtr CursorArt::picture(const std::string& className) {
  auto it = recipes().find(className);
  if (it == recipes().end()) return nullptr;
  auto shape = rt::make<rt::Shape>();
  it->second.draw(shape->graphics());
  // Starts fully transparent so that only the painted pixels show; an opaque fill would put a
  // rectangle around the cursor.
  auto bmp = std::make_shared<rt::BitmapData>(it->second.width, it->second.height, true, 0x00000000);
  bmp->draw(*shape);
  return bmp;
}

}  // namespace vela
