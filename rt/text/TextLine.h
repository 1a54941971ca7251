#pragma once
// TextLine: one composed line of a flow, shown as a display object in the area's
// container. Its local space has the origin at the top-left corner of the line's box;
// horizontal lines run along x with the baseline at y = ascent(), vertical lines run down
// along y with the baseline at x = descent() (the glyphs' tops to the right).
//
// Glyphs ("atoms") are the line's clusters in text order: one atom for each user-visible
// character, or for several characters a ligature joins.
#include <memory>
#include <string>
#include <vector>

#include "rt/display/DisplayObject.h"
#include "rt/core/Connection.h"

typedef struct _PangoFont PangoFont;

namespace rt {

struct ParagraphLayout;
class ParagraphElement;
class TextFlow;

class TextLine : public DisplayObject {
public:
  TextLine(std::shared_ptr<ParagraphLayout> layout, int lineIndex,
           const std::shared_ptr<ParagraphElement>& paragraph, std::weak_ptr<TextFlow> flow);
  ~TextLine() override;

  // A line stays valid until the composer replaces it (its paragraph changed, or the
  // paragraph left the flow).
  bool isValid() const { return m_valid; }
  // Absolute start in the flow and length in positions (the paragraph's last line counts
  // the terminator).
  int absoluteStart() const { return m_paragraphStart + m_start; }
  int textLength() const { return m_length; }
  int paragraphStart() const { return m_paragraphStart; }
  int lineIndexInParagraph() const { return m_lineIndex; }
  std::shared_ptr<ParagraphElement> paragraph() const { return m_paragraph.lock(); }
  bool vertical() const;

  double ascent() const { return m_ascent; }
  double descent() const { return m_descent; }
  double lineWidth() const { return m_boxW; }   // size of the box in local space
  double lineHeight() const { return m_boxH; }
  // The line's box in the given display object's space (null: the container's space).
  Rectangle boundsIn(const DisplayObject* space) const;

  // --- glyphs
  int atomCount() const;
  // Bounds in this line's local space.
  Rectangle getAtomBounds(int atomIndex) const;
  Rectangle getAtomBoundsIn(int atomIndex, const DisplayObject* space) const;
  // The glyph boxes of the text at absolute positions [start, start + length) joined, from
  // its first glyph on this line to its last (the line's end when it goes on); a zero-sized
  // rectangle at the line's origin when the line has no glyph.
  Rectangle rangeBoundsIn(int start, int length, const DisplayObject* space) const;
  // First and one-past-last position of the atom, relative to the paragraph.
  int getAtomTextBlockBeginIndex(int atomIndex) const;
  int getAtomTextBlockEndIndex(int atomIndex) const;
  // Atom holding a position relative to the paragraph (-1 when not on this line).
  int getAtomIndexAtCharIndex(int charIndex) const;
  // Atom under a stage point (-1 when none).
  int getAtomIndexAtPoint(double stageX, double stageY) const;
  int atomIndexAtLocalPoint(const Point& local) const;
  // Caret position (absolute) for a local point: before an atom when the point is on its
  // leading half, after it on its trailing half; line start / end outside the line.
  int caretPositionAtLocalPoint(const Point& local) const;
  // Glyphs the fonts could not supply (shown as boxes).
  int missingGlyphCount() const;
  // Family of the face that draws the atom ("" for an index outside the line).
  std::string getAtomFontFamily(int atomIndex) const;

  // --- display object hooks
  void content(ContentSink& out) const override;
  Rectangle contentBounds(bool withStrokes) const override;
  bool hitContent(const Point& local) const override;

  // Composer use.
  void setParagraphStart(int s) { m_paragraphStart = s; }
  void invalidateLine() { m_valid = false; }
  void placeAt(double x, double y);

private:
  struct Atom {
    Rectangle bounds;
    int begin, end;
    bool missing;
    PangoFont* font;  // owned by the layout
  };
  void ensureAtoms() const;
  // Underlines and line-throughs of horizontal lines.
  void decorations(ContentSink& out) const;
  // Maps a rectangle of the line's own (unrotated) frame to local space.
  Rectangle toLocal(double u, double v, double w, double h) const;
  void onPointer(Event& e);

  std::shared_ptr<ParagraphLayout> m_layout;
  int m_lineIndex;
  std::weak_ptr<ParagraphElement> m_paragraph;
  std::weak_ptr<TextFlow> m_flow;
  bool m_valid = true;
  int m_paragraphStart = 0;
  int m_start = 0, m_length = 0;
  double m_ascent = 0, m_descent = 0, m_boxW = 0, m_boxH = 0;
  double m_relX = 0, m_relY = 0, m_relW = 0, m_relH = 0;  // logical rect, line frame
  mutable bool m_atomsReady = false;
  mutable std::vector<Atom> m_atoms;
};

using TextLinePtr = std::shared_ptr<TextLine>;

}  // namespace rt
