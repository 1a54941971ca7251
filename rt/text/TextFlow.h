#pragma once
// TextFlow: the root of a rich-text tree, composed into one composition area.
//
// Composition is incremental: a change to an element marks its paragraph; compose() lays
// out again only the marked paragraphs, keeps the lines of every other paragraph (moving
// the later ones when heights changed) and then dispatches UPDATE_COMPLETE on the flow.
#include <memory>
#include <string>
#include <vector>

#include "rt/text/FlowElement.h"

namespace rt {

class CompositionArea;
class TextLine;

class TextFlow : public FlowGroupElement {
public:
  TextFlow();
  ~TextFlow() override;
  const char* kind() const override { return "flow"; }
  bool canHold(const FlowElement& child) const override;

  // --- queries
  // Elements with this style name, in flow order (groups before their children).
  std::vector<FlowElementPtr> getElementsByStyleName(const std::string& styleName) const;
  FlowElementPtr getElementByID(const std::string& id) const;
  std::vector<ParagraphElement*> paragraphs() const;

  // --- composition (one area per flow; setting a new one replaces the old)
  void setArea(const std::shared_ptr<CompositionArea>& area);
  void removeArea();
  CompositionArea* area() const { return m_area.get(); }
  std::shared_ptr<CompositionArea> areaPtr() const { return m_area; }

  // Composes what changed since the last composition into the area, updates its lines and
  // dispatches UPDATE_COMPLETE (also from inside this call). Returns false and sends
  // nothing when there is no area or nothing changed.
  bool compose();
  // Shapes ahead, as the next composition will, up to `budget` paragraphs not laid out yet
  // (counted off it), without composing or sending anything. True when none is left.
  bool layOutAhead(int& budget) const;
  bool isComposing() const { return m_composing; }
  // First position that must be composed again; textLength() when nothing has changed.
  int damageAbsoluteStart() const;
  bool isDamaged() const;

  // --- composed lines (valid after compose())
  int numLines() const;
  std::shared_ptr<TextLine> getLineAt(int index) const;
  // The line holding a position (the paragraph terminator belongs to the last line of its
  // paragraph); -1 / null when the position is not composed.
  int findLineIndexAtPosition(int position) const;
  std::shared_ptr<TextLine> findLineAtPosition(int position) const;
  FlowLeafElement* findLeafAtPosition(int position) const { return findLeaf(position); }

  // Internal: the tree reports changes here.
  void noteStructureChange(int position);
  void noteAllDamaged();
  // The link under the pointer (pointer over and out are sent when it changes).
  std::weak_ptr<FlowElement>& hoverLink() { return m_hoverLink; }

private:
  friend class CompositionArea;
  std::shared_ptr<CompositionArea> m_area;
  bool m_composing = false;
  bool m_everComposed = false;
  int m_structureDamage = -1;   // earliest position where paragraphs came or went
  bool m_allDamaged = true;
  std::weak_ptr<FlowElement> m_hoverLink;
};

using TextFlowPtr = std::shared_ptr<TextFlow>;

}  // namespace rt
