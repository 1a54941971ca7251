#pragma once
// ComposedLines: the display object that shows a composition area's lines in its container
// (at the bottom, below any children added later), each line at its place. It draws, hit
// tests and bounds them as one object and sends the pointer input on them to the links in
// their text, as if each line were an object of its own.
#include <memory>
#include <vector>

#include "rt/core/Connection.h"
#include "rt/display/DisplayObject.h"

namespace rt {

class TextFlow;
class TextLine;

class ComposedLines : public DisplayObject {
public:
  ComposedLines();
  ~ComposedLines() override;

  // The lines in flow order. A line that another drawer has shown since (its paragraph went
  // to another flow) shows only there, as a display object joins one parent at a time.
  const std::vector<std::shared_ptr<TextLine>>& lines() const { return m_lines; }
  // Composer use: shows these lines (those it showed before and does not now show nowhere).
  // changed: a line came, went or moved.
  void show(std::vector<std::shared_ptr<TextLine>> lines, std::weak_ptr<TextFlow> flow, bool changed);
  // The line shows here (not in another drawer since).
  bool shows(const TextLine& line) const;
  // The line whose box holds a point of this object's space (the topmost: the last in flow
  // order), or null.
  std::shared_ptr<TextLine> lineAt(const Point& local) const;

  void content(ContentSink& out) const override;
  Rectangle contentBounds(bool withStrokes) const override;
  bool hitContent(const Point& local) const override;

private:
  void onPointer(Event& e);
  // What a line did when the pointer event of this type came to it.
  void pointerOn(const TextLine& line, const char* type, const MouseEvent& me);

  std::vector<std::shared_ptr<TextLine>> m_lines;
  // Pointer input, taken while a line's paragraph holds a link (most text has none).
  struct Pointer {
    std::weak_ptr<TextFlow> flow;
    Connections listening;
    std::weak_ptr<TextLine> under;  // the line the pointer was last on
  };
  std::unique_ptr<Pointer> m_pointer;
};

}  // namespace rt
