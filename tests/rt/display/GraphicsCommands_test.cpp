/*
 * Checks that a packed list of drawing commands gives back what was put in, and that a drawing's
 * decoded commands keep up with its recording. Commands are turned into text before they are
 * compared, so a mismatch shows the whole command and NaN can be matched. The first test fills one
 * list, derives a copy and a doubled list from it, then clears it and counts the owners of a
 * shared gradient. The second takes turns drawing on one Graphics and reading it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "rt/display/BitmapData.h"
#include "rt/display/Graphics.h"

using namespace rt;

namespace {

// Every field of a command, as text (NaN prints as "nan"), and the shared data by address.
std::string commandText(const GraphicsCommand& c) {
  // Seventeen significant digits tell any two different finite doubles apart, so equal text means
  // an equal number. The longest finite value takes 24 characters, which the buffer holds with
  // room to spare.
  auto n = [](double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return std::string(buf);
  };
  return std::visit(
      [&](const auto& x) -> std::string {
        using T = std::decay_t<decltype(x)>;
        // The chain is resolved at compile time for each alternative, so a branch may use fields
        // that only its own type has. Circle takes the final else; a new kind without a branch
        // lands there too and compiles only if it has x, y and r.
        if constexpr (std::is_same_v<T, draw::LineStyle>)
          return "line " + n(x.thickness) + " " + std::to_string(x.color) + " " + n(x.alpha) + " " +
                 std::to_string(x.pixelHinting) + " " + std::to_string(int(x.scaleMode)) + " " +
                 std::to_string(int(x.caps)) + " " + std::to_string(int(x.joints)) + " " + n(x.miterLimit);
        else if constexpr (std::is_same_v<T, draw::LineGradientStyle>)
          return "lineGradient " + std::to_string(reinterpret_cast<std::uintptr_t>(x.gradient.get()));
        else if constexpr (std::is_same_v<T, draw::BeginFill>)
          return "fill " + std::to_string(x.color) + " " + n(x.alpha);
        else if constexpr (std::is_same_v<T, draw::BeginGradientFill>)
          return "gradientFill " + std::to_string(reinterpret_cast<std::uintptr_t>(x.gradient.get()));
        else if constexpr (std::is_same_v<T, draw::BeginBitmapFill>)
          return "bitmapFill " + std::to_string(reinterpret_cast<std::uintptr_t>(x.bitmap.get())) + " " +
                 n(x.matrix().tx) + " " + std::to_string(x.repeat) + " " + std::to_string(x.smooth);
        else if constexpr (std::is_same_v<T, draw::EndFill>)
          return "end";
        else if constexpr (std::is_same_v<T, draw::MoveTo>)
          return "M " + n(x.x) + " " + n(x.y);
        else if constexpr (std::is_same_v<T, draw::LineTo>)
          return "L " + n(x.x) + " " + n(x.y);
        else if constexpr (std::is_same_v<T, draw::CurveTo>)
          return "Q " + n(x.cx) + " " + n(x.cy) + " " + n(x.x) + " " + n(x.y);
        else if constexpr (std::is_same_v<T, draw::CubicCurveTo>)
          return "C " + n(x.c1x) + " " + n(x.c1y) + " " + n(x.c2x) + " " + n(x.c2y) + " " + n(x.x) + " " + n(x.y);
        else if constexpr (std::is_same_v<T, draw::Rect>)
          return "R " + n(x.x) + " " + n(x.y) + " " + n(x.w) + " " + n(x.h);
        else if constexpr (std::is_same_v<T, draw::RoundRect>)
          return "RR " + n(x.x) + " " + n(x.y) + " " + n(x.w) + " " + n(x.h) + " " + n(x.ellipseW) + " " + n(x.ellipseH);
        else if constexpr (std::is_same_v<T, draw::Ellipse>)
          return "E " + n(x.x) + " " + n(x.y) + " " + n(x.w) + " " + n(x.h);
        else
          return "O " + n(x.x) + " " + n(x.y) + " " + n(x.r);
      },
      c);
}

}  // namespace

// The packed list reads back every command as it was pushed: every kind, every style setting
// and the numbers exactly (extremes and NaN included); the shared gradients and bitmaps are
// the same objects. A copy, an append and a clear keep it so.
TEST(GraphicsCommands, EveryCommandReadsBackAsPushed) {
  auto gradient = std::make_shared<GradientSpec>();
  auto bitmap = std::make_shared<BitmapData>(2, 2, true, 0);
  Matrix placement;
  placement.tx = 7.25;
  // The smallest positive double and the largest finite one: neither would survive being stored as
  // a float.
  const double tiny = 4.9406564584124654e-324, huge = 1.7976931348623157e308;
  // Order matters here: the bitmap fill has to stay at index 5 for the holds checks, and exactly
  // two entries share the gradient, which the count at the end relies on.
  const std::vector<GraphicsCommand> pushed = {
      draw::LineStyle{2.5, 0xABCDEF, 0.25, true, LineScaleMode::Vertical, CapsStyle::Square, JointStyle::Bevel, 7},
      draw::LineStyle{-1, 0, NAN, false, LineScaleMode::None, CapsStyle::None, JointStyle::Miter, 3},
      draw::LineGradientStyle{gradient},
      draw::BeginFill{0xFFFFFF, 0},
      draw::BeginGradientFill{gradient},
      draw::BeginBitmapFill{bitmap, std::make_shared<const Matrix>(placement), false, true},
      draw::EndFill{},
      draw::MoveTo{-0.1, 1e-300},
      draw::LineTo{tiny, -huge},
      draw::CurveTo{1, 2, 3, 4},
      draw::CubicCurveTo{1.5, -2.5, 3.5, -4.5, 5.5, NAN},
      draw::Rect{0, 0, 10, 20},
      draw::RoundRect{1, 2, 3, 4, 5, -1},
      draw::Ellipse{-1, -2, 3, 4},
      draw::Circle{9, 8, 0.5},
  };
  GraphicsCommands list;
  for (const auto& c : pushed) ASSERT_TRUE(list.push(c));
  // ASSERT_EQ leaves only this lambda, not the test; it keeps the loop from reading past the end
  // of a shorter list. The kind must also equal the variant's index, which ties it to the order of
  // the alternatives.
  auto expectSame = [&](const GraphicsCommands& l, const char* what) {
    ASSERT_EQ(l.size(), pushed.size()) << what;
    for (std::size_t i = 0; i < pushed.size(); ++i) {
      EXPECT_EQ(commandText(l[i]), commandText(pushed[i])) << what << " " << i;
      EXPECT_EQ(l.kind(i), pushed[i].index()) << what << " " << i;
    }
  };
  expectSame(list, "pushed");
  EXPECT_TRUE(list.holds<draw::BeginBitmapFill>(5));
  EXPECT_FALSE(list.holds<draw::BeginFill>(5));
  const GraphicsCommands copy(list);
  expectSame(copy, "copy");
  GraphicsCommands twice;
  twice.append(list);
  // Appending a list to itself reads from what is growing, so the end has to be fixed beforehand:
  // 15 commands become 30, and entry 17 must equal pushed entry 2.
  twice.append(twice);
  ASSERT_EQ(twice.size(), 2 * pushed.size());
  for (std::size_t i = 0; i < twice.size(); ++i)
    EXPECT_EQ(commandText(twice[i]), commandText(pushed[i % pushed.size()])) << "appended " << i;
  // Clearing gives up this list's two references to the gradient, while the copy and the doubled
  // list keep theirs. The total below is therefore 9; it would be 11 if clear held on to them.
  list.clear();
  EXPECT_TRUE(list.empty());
  ASSERT_TRUE(list.push(draw::MoveTo{1, 2}));
  EXPECT_EQ(commandText(list[0]), "M 1 2");
  EXPECT_EQ(gradient.use_count(), 1 + 2 + 2 + 4);  // here, the pushed commands, the copy, the appended list
}

// A drawing's decoded commands follow its changes: what is drawn after a read shows at the
// next read.
TEST(GraphicsCommands, TheDecodedCommandsFollowTheDrawing) {
  Graphics g;
  g.beginFill(0x102030, 0.5);
  // This read comes before the drawing is finished on purpose: a decoded list kept from here and
  // not renewed would still hold one command at the next read.
  ASSERT_EQ(g.commands().size(), 1u);
  g.drawRect(1, 2, 3, 4);
  g.endFill();
  ASSERT_EQ(g.commands().size(), 3u);
  EXPECT_EQ(commandText(g.commands()[1]), "R 1 2 3 4");
  EXPECT_EQ(g.recorded().size(), 3u);
  g.clear();
  EXPECT_TRUE(g.commands().empty());
}
