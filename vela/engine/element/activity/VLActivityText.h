#pragma once
// VLActivityText: the text element of activity markup ("zeto:activitytext"). Its source is a
// plain text in which "{...}" marks a blank; before every composition it builds XHTML
// paragraphs from it (text nodes and blank spans, never spliced markup), which the text box
// composes and covers with a box or underline per blank, or, in a short-answer question,
// with an answer field. One activity text per page can be the page's question text.
#include <memory>
#include <string>
#include <vector>

#include "vela/engine/element/VLTextBox.h"
#include "vela/engine/element/base/IPageParts.h"

namespace vela {

class VLPage;
class VLPuzzleCorrect;

class VLActivityText : public VLPooled<VLActivityText, VLTextBox>, public IPageQuestionText {
public:
  static constexpr const char* TAG = "zeto:activitytext";
  // The font size at which blanks are measured for the same-width rule.
  static constexpr double SAME_WIDTH_FONT_SIZE = 20;

  explicit VLActivityText(std::string type = TAG);
  ~VLActivityText() override;

  // --- element contract
  SetupResult init(const pugi::xml_node& node, VLContainer* owner) override;
  void returnMe() override;
  bool load() override;
  void initElement() override;
  std::string getDataSrc() const override;
  IEtcElement::Kind etcKind() const override { return IEtcElement::Kind::ActivityText; }

  // --- as the page's question text
  void viewCorrect(bool fire) override { (void)fire; }
  void resetText() override { initElement(); }

  bool isQuestionText() const { return m_isQuestionText; }
  // Markup shown while the element has no source of its own (the word bank's); a text with a
  // source keeps it.
  void setTempSrc(const std::string& text);
  const std::string& tempSrc() const { return m_tempSrc; }
  // A correction label shown over the text, below the icon; given back at reset and unload.
  void addPzCorrect(const std::shared_ptr<VLPuzzleCorrect>& label);
  const std::vector<std::shared_ptr<VLPuzzleCorrect>>& pzCorrects() const { return m_arrPzCorrect; }

protected:
  void unload() override;
  rt::TextFlowPtr getTextFlow() override;
  std::string getBoxType() const override;
  std::shared_ptr<VLBox> newVLBox(const std::string& text, const std::shared_ptr<rt::FlowLeafElement>& span) override;
  bool keepsTextBackground() const override { return true; }
  // Writes the XHTML of the current source into the element's node.
  virtual void _srcToHtml();
  // The markup to build from: the source, else the temporary source.
  std::string _getMySrc() const;
  VLPage* page() const;
  // The activity style (the element style when there is none).
  VLStylePtr activityStyle() const;

private:
  void returnPzCorrects();

  bool m_isQuestionText = false;
  std::string m_src;      // the "src" attribute
  std::string m_tempSrc;  // belongs to one use of the pooled object
  std::vector<std::shared_ptr<VLPuzzleCorrect>> m_arrPzCorrect;
};

}  // namespace vela
