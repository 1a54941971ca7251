#pragma once
// VLTextBox: the rich-text element of a page ("div"). It turns its XHTML content into a text
// flow, composes it into its content rectangle (or, when the element scrolls, into a touch
// scroller), grows to fit its text where its geometry allows, and keeps one span box over
// every boxed span of the text. Answer boxes among them hold answer fields, which it numbers
// and registers with its page and scrolls into view when they take the focus.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "rt/text/CompositionArea.h"
#include "rt/text/TextFlow.h"
#include "vela/engine/component/IAnswerPage.h"
#include "vela/engine/component/VLScrollButtons.h"
#include "vela/engine/component/VLScroller.h"
#include "vela/engine/component/IStateButton.h"
#include "vela/engine/element/base/VLPooled.h"
#include "vela/engine/tfl/VLBox.h"
#include "vela/engine/tfl/VLXhtmlParser.h"

namespace vela {

class VLTextBox : public VLPooled<VLTextBox, VLElement>, public IAnswerFieldHost {
public:
  static constexpr const char* TAG = "div";
  // The flow's padding on every side; a composition area is never smaller than 20 plus both.
  static constexpr double BOX_PADDING = 4;
  static constexpr double MIN_COMPOSE_SIZE = 20 + 2 * BOX_PADDING;

  explicit VLTextBox(std::string type = TAG);
  ~VLTextBox() override;

  // --- element contract
  SetupResult init(const pugi::xml_node& node, VLContainer* owner) override;
  bool load() override;
  void returnMe() override;
  void initElement() override;
  void resetComplete() override { m_scrollButtons.changedScroll(); }
  std::string getDataSrc() const override;

  // --- own operations
  const rt::TextFlowPtr& textFlow() const { return m_textFlow; }
  // How many times this element has built its text flow (a new flow each time).
  std::uint64_t textBuilds() const { return m_textBuilds; }
  const std::shared_ptr<rt::Sprite>& textBox() const { return m_textBox; }
  const std::shared_ptr<rt::Sprite>& textSubBox() const { return m_textSubBox; }
  const std::shared_ptr<VLScroller>& scroller() const { return m_scroller; }
  // Every box of the box layer, in layer order.
  std::vector<std::shared_ptr<VLBox>> getVLBoxs() const;
  // A focused answer field of this text is brought into view (scrolling text only).
  void focusedInput(VLInput& field) override;
  std::string blankText(VLInput& field) override;
  void setBlankText(VLInput& field, const std::string& text) override;
  // A colour (0xRRGGBB) for the whole text; negative removes it. A new value rebuilds the text.
  void setTempColor(std::int64_t color);
  std::int64_t tempColor() const { return m_tempColor; }
  // The source node of the text (the element's own copy).
  pugi::xml_node xml() const { return m_xml; }
  // The bounds of the composed text in the text layer; empty without text.
  virtual rt::Rectangle getTextRect() const;
  bool vertical() const { return m_vertical; }
  // The sibling buttons that scroll the text while held ("data-scroll-up-btn" and
  // "data-scroll-down-btn"); none when absent or not buttons.
  VLElement* scrollUpButton() const { return m_scrollButtons.up(); }
  VLElement* scrollDownButton() const { return m_scrollButtons.down(); }

protected:
  void unload() override;
  rt::Point myResizeHandler(bool withChildren = false, double naturalW = NAN, double naturalH = NAN) override;

  // Hooks of the texts built on this one.
  virtual rt::TextFlowPtr getTextFlow();
  virtual std::string getBoxType() const;
  virtual std::shared_ptr<VLBox> newVLBox(const std::string& text, const std::shared_ptr<rt::FlowLeafElement>& span);
  virtual void flowUpdateComplete();
  virtual void clearText();
  virtual void loadText();
  // Activity texts keep their style's text background; plain text has none.
  virtual bool keepsTextBackground() const { return false; }
  // The flow of the element's node in the element style (with the temporary colour);
  // find-the-word links tap into findWord.
  rt::TextFlowPtr parseText(VLXhtmlParser::FindWordHandler findWord = nullptr);
  // Lays the current flow out again (after its formats changed).
  void compose();

public:
  // Off stage, shapes up to `budget` paragraphs of the text ahead (counted off it), so that
  // composing it once on stage finds them shaped; nothing shown or sent changes. True when
  // none is left to shape (or the text is on stage, composed there).
  bool layOutAhead(int& budget) const;

private:
  void placeBoxes();
  void initScroll();
  void listenStage(bool on);
  void onAddedToStage(rt::Event& e);
  void onFlowUpdated(rt::Event& e);
  // The box whose answer field this is; none when the field is not one of this text's.
  std::shared_ptr<VLBox> boxOf(const VLInput& field) const;
  // Lets go of the copy of the source node.
  void dropXml();
  // Moves both text layers to (x, y) in the box.
  void placeTextLayers(double x, double y);

  // The copy of the source node, kept in a document shared by all text boxes.
  pugi::xml_node m_xml;
  rt::TextFlowPtr m_textFlow;
  std::uint64_t m_textBuilds = 0;
  std::shared_ptr<rt::CompositionArea> m_area;
  std::shared_ptr<rt::Sprite> m_textBox, m_textSubBox;
  // Where placeTextLayers last put both layers (none yet: NaN).
  rt::Point m_textAt{NAN, NAN};
  std::shared_ptr<VLScroller> m_scroller;
  bool m_scrollerInitedByResize = false;
  std::int64_t m_tempColor = -1;
  bool m_vertical = false;
  bool m_scrollMode = false;
  bool m_openRecomposed = false;  // the one recomposition of a text with no measurable size
  bool m_stageListening = false;
  VLScrollButtons m_scrollButtons;
};

}  // namespace vela
