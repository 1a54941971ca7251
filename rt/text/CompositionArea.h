#pragma once
// CompositionArea: the rectangle a flow is composed into, and the display container that
// shows the flow's lines (drawn by one ComposedLines child, kept below any children added
// later). Width and height may be unlimited. Paddings, vertical alignment and block
// progression come from the flow's format.
#include <limits>
#include <memory>
#include <vector>

#include "rt/core/Geom.h"
#include "rt/display/DisplayObject.h"

namespace rt {

class ComposedLines;
class ParagraphElement;
class TextFlow;
class TextLine;

class CompositionArea {
public:
  static constexpr double UNLIMITED = std::numeric_limits<double>::infinity();

  explicit CompositionArea(const std::shared_ptr<DisplayObjectContainer>& container, double width = 100,
                           double height = 100);
  ~CompositionArea();
  CompositionArea(const CompositionArea&) = delete;
  CompositionArea& operator=(const CompositionArea&) = delete;

  std::shared_ptr<DisplayObjectContainer> container() const { return m_container.lock(); }
  double compositionWidth() const { return m_width; }
  double compositionHeight() const { return m_height; }
  // NaN, infinity or a negative value: unlimited. A change recomposes everything.
  void setCompositionSize(double width, double height);
  TextFlow* flow() const { return m_flow; }

  // The composed lines in flow order.
  const std::vector<std::shared_ptr<TextLine>>& lines() const;
  // Bounds of the composed text in the container's space, paddings included (zero size
  // when there is no text to show).
  Rectangle contentBounds() const { return m_contentBounds; }
  // Caret position for a point in the container's space (nearest line, then the glyph
  // side); -1 when nothing is composed.
  int positionAtPoint(const Point& containerPoint) const;

  bool needsFullComposition() const { return m_geometryChanged; }

  // Shapes, as the next composition will, up to `budget` paragraphs whose layout is not kept
  // yet, counting them off `budget`; the layouts are kept, so that the composition finds
  // them made. Nothing composed or shown changes. True when every paragraph's layout is kept.
  bool layOutAhead(int& budget) const;

private:
  friend class TextFlow;
  void attach(TextFlow* flow);
  void detach();
  void compose(bool everything);
  // The flow's block progression and the paragraphs' line length (-1: unlimited).
  struct Frame {
    bool vertical;
    double inlineExtent;
  };
  Frame frame() const;
  // Whether the next composition lays out every paragraph again, whatever each one keeps: the
  // area's geometry, the fonts or the block progression changed since the last.
  bool layoutsStale(const Frame& f) const;
  // Whether p's kept layout does not serve the next composition of line length inlineExtent.
  static bool needsLayout(const ParagraphElement& p, double inlineExtent);

  std::weak_ptr<DisplayObjectContainer> m_container;
  double m_width, m_height;
  TextFlow* m_flow = nullptr;
  std::shared_ptr<ComposedLines> m_shown;  // the lines, in flow order
  Rectangle m_contentBounds;
  bool m_geometryChanged = true;
  unsigned m_fontGeneration = 0;
  bool m_vertical = false;
};

using CompositionAreaPtr = std::shared_ptr<CompositionArea>;

}  // namespace rt
