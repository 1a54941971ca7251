#pragma once
// Graphics: a recorded list of vector drawing commands, drawn by the renderer's player and
// readable by code (copyFrom replays one Graphics into another). It never draws itself.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <type_traits>
#include <variant>
#include <vector>

#include "rt/core/Geom.h"

namespace rt {

class BitmapData;

enum class CapsStyle { None, Round, Square };
enum class JointStyle { Miter, Round, Bevel };
enum class LineScaleMode { Normal, None, Horizontal, Vertical };
enum class GradientType { Linear, Radial };
enum class SpreadMethod { Pad, Reflect, Repeat };

struct GradientSpec {
  GradientType type = GradientType::Linear;
  std::vector<std::uint32_t> colors;  // 0xRRGGBB
  std::vector<double> alphas;         // 0..1
  std::vector<double> ratios;         // 0..255
  Matrix matrix;                      // maps the unit gradient box (-819.2..819.2) into place
  SpreadMethod spread = SpreadMethod::Pad;
  double focalPointRatio = 0;         // radial: -1..1
};

// The drawing commands, one small struct each, as Graphics records them.
namespace draw {
struct LineStyle {  // also Graphics::lineStyle's settings by name; thickness NaN or < 0: no line
  double thickness = 0;
  std::uint32_t color = 0;
  double alpha = 1;
  bool pixelHinting = false;
  LineScaleMode scaleMode = LineScaleMode::Normal;
  CapsStyle caps = CapsStyle::Round;
  JointStyle joints = JointStyle::Round;
  double miterLimit = 3;
};
struct LineGradientStyle { std::shared_ptr<GradientSpec> gradient; };
struct BeginFill { std::uint32_t color = 0; double alpha = 1; };
struct BeginGradientFill { std::shared_ptr<GradientSpec> gradient; };
struct BeginBitmapFill {
  std::shared_ptr<BitmapData> bitmap;
  // The placement apart from the record (none: the identity), so that bitmap fills, which
  // are rare, do not set the size of every drawing command.
  std::shared_ptr<const Matrix> placement;
  bool repeat = true;
  bool smooth = false;
  const Matrix& matrix() const {
    static const Matrix identity;
    return placement ? *placement : identity;
  }
};
struct EndFill {};
struct MoveTo { double x, y; };
struct LineTo { double x, y; };
struct CurveTo { double cx, cy, x, y; };  // quadratic
struct CubicCurveTo { double c1x, c1y, c2x, c2y, x, y; };
struct Rect { double x, y, w, h; };
struct RoundRect { double x, y, w, h, ellipseW, ellipseH; };  // ellipseH < 0: ellipseW
struct Ellipse { double x, y, w, h; };
struct Circle { double x, y, r; };
}  // namespace draw

using GraphicsCommand =
    std::variant<draw::LineStyle, draw::LineGradientStyle, draw::BeginFill, draw::BeginGradientFill,
                 draw::BeginBitmapFill, draw::EndFill, draw::MoveTo, draw::LineTo, draw::CurveTo, draw::CubicCurveTo,
                 draw::Rect, draw::RoundRect, draw::Ellipse, draw::Circle>;

// The recorded commands of a drawing, packed (a page keeps many drawings): each command is
// its kind and where its data start; path commands, colour fills, fill ends and line styles
// keep only their numbers, the few commands that hold shared data (gradients, bitmaps) are
// kept whole beside them. Commands read back as GraphicsCommand values, equal to those pushed.
class GraphicsCommands {
public:
  GraphicsCommands() = default;
  GraphicsCommands(const GraphicsCommands& o);
  GraphicsCommands& operator=(const GraphicsCommands& o);
  GraphicsCommands(GraphicsCommands&&) noexcept = default;
  GraphicsCommands& operator=(GraphicsCommands&&) noexcept = default;
  ~GraphicsCommands();

  // The alternative of GraphicsCommand that T is (its index()).
  template <class T>
  static constexpr std::size_t kindOf() {
    return kindIn<T>(static_cast<GraphicsCommand*>(nullptr));
  }

  std::size_t size() const { return m_index.size(); }
  bool empty() const { return m_index.empty(); }
  std::size_t kind(std::size_t i) const { return m_index[i] & kKindMask; }
  template <class T>
  bool holds(std::size_t i) const {
    return kind(i) == kindOf<T>();
  }
  GraphicsCommand operator[](std::size_t i) const;
  // False (and nothing kept) when the drawing cannot take more data.
  bool push(const GraphicsCommand& c);
  void append(const GraphicsCommands& o);
  void clear();
  void shrink_to_fit();

  class const_iterator {
  public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = GraphicsCommand;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = GraphicsCommand;
    const_iterator(const GraphicsCommands* list, std::size_t at) : m_list(list), m_at(at) {}
    GraphicsCommand operator*() const { return (*m_list)[m_at]; }
    const_iterator& operator++() {
      ++m_at;
      return *this;
    }
    bool operator==(const const_iterator& o) const { return m_at == o.m_at; }

  private:
    const GraphicsCommands* m_list;
    std::size_t m_at;
  };
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

  // The commands as variants, decoded anew on each call (for readers that want them whole:
  // tests and tools; the display tree reads the packed list).
  std::vector<GraphicsCommand> decoded() const;

private:
  template <class T, class... Ts>
  static constexpr std::size_t kindIn(std::variant<Ts...>*) {
    constexpr bool same[] = {std::is_same_v<T, Ts>...};
    for (std::size_t i = 0; i < sizeof...(Ts); ++i)
      if (same[i]) return i;
    return sizeof...(Ts);
  }
  static constexpr std::uint32_t kKindBits = 4, kKindMask = (1u << kKindBits) - 1;
  static_assert(std::variant_size_v<GraphicsCommand> <= (1u << kKindBits));
  // Low bits: the kind; the rest: where its numbers (or its whole command) start.
  std::vector<std::uint32_t> m_index;
  std::vector<double> m_numbers;
  struct Rare {
    std::vector<GraphicsCommand> held;  // gradient and bitmap commands
  };
  std::unique_ptr<Rare> m_rare;
};

class Graphics {
public:
  explicit Graphics(const class DisplayObject* owner = nullptr) : m_owner(owner) {}

  // thickness NaN or < 0 means no line.
  void lineStyle(double thickness, std::uint32_t color = 0, double alpha = 1, bool pixelHinting = false,
                 LineScaleMode scaleMode = LineScaleMode::Normal, CapsStyle caps = CapsStyle::Round,
                 JointStyle joints = JointStyle::Round, double miterLimit = 3);
  void lineStyle(const draw::LineStyle& o) {
    lineStyle(o.thickness, o.color, o.alpha, o.pixelHinting, o.scaleMode, o.caps, o.joints, o.miterLimit);
  }
  void noLine();
  void lineGradientStyle(const GradientSpec& g);
  void beginFill(std::uint32_t color, double alpha = 1);
  void beginGradientFill(GradientType type, std::vector<std::uint32_t> colors, std::vector<double> alphas,
                         std::vector<double> ratios, const Matrix& matrix = Matrix(),
                         SpreadMethod spread = SpreadMethod::Pad, double focalPointRatio = 0);
  void beginBitmapFill(std::shared_ptr<BitmapData> bitmap, const Matrix& matrix = Matrix(), bool repeat = true,
                       bool smooth = false);
  void endFill();
  void moveTo(double x, double y);
  void lineTo(double x, double y);
  void curveTo(double cx, double cy, double x, double y);
  void cubicCurveTo(double c1x, double c1y, double c2x, double c2y, double x, double y);
  void drawRect(double x, double y, double w, double h);
  void drawRoundRect(double x, double y, double w, double h, double ellipseW, double ellipseH = -1);
  void drawEllipse(double x, double y, double w, double h);
  void drawCircle(double x, double y, double r);
  void clear();
  // Appends the other's commands (the original's copyFrom replaces: clear() first).
  void copyFrom(const Graphics& other);

  // The commands as variants (decoded on each call: for tests and tools).
  std::vector<GraphicsCommand> commands() const { return m_commands.decoded(); }
  // The packed commands, as the display tree reads them.
  const GraphicsCommands& recorded() const { return m_commands; }
  bool empty() const { return m_commands.empty(); }

  // False when the drawing shows a bitmap, whose pixels may change without notice.
  bool cacheable() const;
  // Local bounds of what is drawn; withStrokes adds half the line thickness.
  Rectangle bounds(bool withStrokes) const;
  // True when the point lies in a fill (alpha 0 fills count) or on a stroke.
  bool hitTest(const Point& p) const;

  // The recorded drawing resolved into fills and strokes in painting order (built on demand).
  struct Item;
  struct Plan;
  const Plan& plan() const;

private:
  void push(GraphicsCommand c);
  const class DisplayObject* m_owner;
  // Mutable for its capacity only: the room grown for appending is given back when the
  // drawing is planned.
  mutable GraphicsCommands m_commands;
  mutable std::shared_ptr<const Plan> m_plan;
};

}  // namespace rt
