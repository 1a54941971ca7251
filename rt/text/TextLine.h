#pragma once
// TextLine: one composed line of a flow, placed in the area's container and drawn there by
// the area's ComposedLines (a page holds thousands of lines: a line is data, not a display
// object). Its local space has the origin at the top-left corner of the line's box;
// horizontal lines run along x with the baseline at y = ascent(), vertical lines run down
// along y with the baseline at x = descent() (the glyphs' tops to the right).
//
// Glyphs ("atoms") are the line's clusters in text order: one atom for each user-visible
// character, or for several characters a ligature joins.
#include <memory>
#include <string>
#include <vector>

#include "rt/display/DisplayObject.h"
#include "rt/display/Homography.h"

typedef struct _PangoFont PangoFont;

namespace rt {

struct ParagraphLayout;
struct ParagraphLines;
class ComposedLines;
class ParagraphElement;

class TextLine {
public:
  // Line lineIndex of the paragraph's lines (which hold the line).
  TextLine(ParagraphLines& paragraphLines, int lineIndex);
  ~TextLine();
  TextLine(const TextLine&) = delete;
  TextLine& operator=(const TextLine&) = delete;
  TextLine(TextLine&&) noexcept = default;  // while its paragraph's lines are made

  // A line stays valid until the composer replaces it (its paragraph changed, or the
  // paragraph left the flow).
  bool isValid() const { return m_valid; }
  // Absolute start in the flow and length in positions (the paragraph's last line counts
  // the terminator).
  int absoluteStart() const { return paragraphStart() + start(); }
  int textLength() const;
  int paragraphStart() const;
  int lineIndexInParagraph() const { return m_lineIndex; }
  std::shared_ptr<ParagraphElement> paragraph() const;
  bool vertical() const;

  double ascent() const;
  double descent() const;
  double lineWidth() const;   // size of the box in local space
  double lineHeight() const;

  // --- place
  // Top-left corner in the container's space.
  double x() const { return m_x; }
  double y() const { return m_y; }
  // The container showing the line and its stage; null once the line has left the
  // composition (or the container has let the area's lines go).
  DisplayObjectContainer* parent() const;
  Stage* stage() const;
  // The line's box in the given display object's space (null: the line's own space).
  Rectangle getBounds(const DisplayObject* space) const;
  // The line's box in the given display object's space (null: the container's space).
  Rectangle boundsIn(const DisplayObject* space) const;
  Point localToGlobal(const Point& p) const;
  Point globalToLocal(const Point& p) const;
  // Local to stage (2D part).
  Matrix concatenatedMatrix() const;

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

  // Lists the line's text and its underlines and line-throughs for a display object's
  // content, in the line's local space moved by (dx, dy).
  void draw(ContentSink& out, double dx, double dy) const;

  // Composer use.
  void setParagraphStart(int s);
  void invalidateLine() { m_valid = false; }
  // False when the line was there already.
  bool placeAt(double x, double y);
  // Whether pointer input on the line matters (its paragraph holds a link).
  bool linked() const;

private:
  friend class ComposedLines;

  struct Atom {
    Rectangle bounds;
    int begin, end;
    bool missing;
    PangoFont* font;  // owned by the layout
  };
  const std::vector<Atom>& atoms() const;
  void decorations(ContentSink& out, double dx, double dy) const;
  // Maps a rectangle of the line's own (unrotated) frame to local space.
  Rectangle toLocal(double u, double v, double w, double h) const;
  const Rectangle& logical() const;  // in the line's own frame
  int start() const;                 // relative to the paragraph
  // Local space to the stage (or to the topmost ancestor off stage).
  Homography localToGlobalMap() const;

  const ParagraphLayout& layout() const;

  ParagraphLines* m_lines;                   // the paragraph's lines, this one among them
  const ComposedLines* m_shownIn = nullptr;  // set while its drawer shows it
  double m_x = 0, m_y = 0;
  int m_lineIndex : 30;
  bool m_valid : 1 = true;
  // The glyphs, made when first asked for (most lines are only drawn).
  mutable std::unique_ptr<std::vector<Atom>> m_atoms;
};

using TextLinePtr = std::shared_ptr<TextLine>;

}  // namespace rt
