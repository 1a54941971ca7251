#pragma once
// VLActivityText: the text element of activity markup ("zeto:activitytext"). Its source is a
// plain text in which "{...}" marks a blank; before every composition it builds XHTML
// paragraphs from it (text nodes and blank spans, never spliced markup), which the text box
// composes and covers with a box or underline per blank, or, in a short-answer question,
// with an answer field. One activity text per page can be the page's question text.
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "vela/engine/element/IBreakText.h"
#include "vela/engine/element/VLTextBox.h"
#include "vela/engine/element/base/IPageParts.h"

namespace vela {

class VLBody;
class VLPage;
class VLPlayElement;
class VLPuzzleCorrect;
class VLTextPlay;

class VLActivityText : public VLPooled<VLActivityText, VLTextBox>, public IPageQuestionText, public IBreakText {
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
  void playElement(bool force) override;
  void pauseElement() override;
  std::string getDataSrc() const override;
  // With question numbering on, the question-number text numbers the slot whose base page
  // holds it.
  void setBaseBody(VLElement* body) override;
  IEtcElement::Kind etcKind() const override { return IEtcElement::Kind::ActivityText; }

  // --- as the page's question text
  // Find-the-word solution: unpicked answers take the picked look, wrong picks are struck
  // through at half alpha. Nothing else shows a solution here.
  void viewCorrect(bool fire) override;
  void resetText() override { initElement(); }

  // --- find-the-word (the question text of an "fw" activity)
  // The ids of answer links (made from blanks) start with this; word links have a bare id.
  static constexpr const char* ANSWER_PREFIX = "answer_";
  enum class WordState { Off, On, Correct };
  // A tap on one of this text's find-the-word links: picks or unpicks it and reports.
  void findWordClick(rt::LinkElement& link);
  // The find-the-word links of the built flow, in text order.
  std::vector<std::shared_ptr<rt::LinkElement>> findWordLinks() const;
  WordState wordState(const rt::LinkElement& link) const;
  static bool isAnswerLink(const rt::LinkElement& link);
  // The first find-the-word link whose text is word; null when none.
  std::shared_ptr<rt::LinkElement> findWordLink(const std::string& word) const;
  // Where a link's glyphs are on the stage (their first line); none while not composed.
  std::optional<rt::Rectangle> linkBounds(const rt::LinkElement& link) const;

  bool isQuestionText() const { return m_isQuestionText; }

  // --- chunked reading ("data-break-word"): a bound media element reveals one more chunk at
  // each of its ends; "auto" shows the chunks one by one in the word player instead.
  static constexpr const char* BREAK_NONE = "none";
  static constexpr const char* BREAK_AUTO = "auto";
  // Frames between a media end and the next chunk.
  static constexpr int BREAK_DELAY_FRAMES = 12;
  static constexpr double MIN_VIEW_TIME = 100;
  // Whether the text plays in chunks now: "auto", the page's question audio or video, or an
  // id naming a media element among the owner's direct children (looked up when asked).
  bool isBreakPlay() const override;
  // The bound media element has played to its end: true when another chunk follows.
  bool breakNext() override;
  const std::vector<std::string>& chunks() const { return m_arrSrc; }
  std::size_t breakIdx() const { return m_breakIdx; }
  VLPlayElement* breakPlayElement() const;
  const std::shared_ptr<VLTextPlay>& textPlay() const { return m_textPlay; }
  double viewTime() const { return m_viewTime; }
  // Markup shown while the element has no source of its own (the word bank's); a text with a
  // source keeps it.
  void setTempSrc(const std::string& text);
  const std::string& tempSrc() const { return m_tempSrc; }
  // A correction label shown over the text, below the icon; given back at reset and unload.
  void addPzCorrect(const std::shared_ptr<VLPuzzleCorrect>& label);
  const std::vector<std::shared_ptr<VLPuzzleCorrect>>& pzCorrects() const { return m_arrPzCorrect; }

protected:
  void unload() override;
  rt::Point myResizeHandler(bool withChildren = false, double naturalW = NAN, double naturalH = NAN) override;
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
  void numberQuestion(VLBody& body);
  void returnPzCorrects();
  // Find-the-word: the mode, the links' look, building the links, the restyle, the reset.
  bool findWordMode() const;
  VLStylePtr _setFindWordStyle();
  void _focusWord(rt::LinkElement& link, WordState state);
  void _execFW(const std::vector<std::string>& lines, const std::vector<pugi::xml_node>& paras);
  void resetFindWords();
  // Chunked reading: the break word, the bound media element, the chunks, the word player.
  std::string breakWord() const;
  VLPlayElement* resolveBreakPlayer() const;
  void makeChunks();
  void breakNextDelay(std::uint64_t generation);
  void showTextLayers(bool on);
  void prepareTextPlay();
  void dropTextPlay();
  void _textPlayComplete();

  bool m_isQuestionText = false;
  std::string m_src;      // the "src" attribute
  std::string m_tempSrc;  // belongs to one use of the pooled object
  std::vector<std::shared_ptr<VLPuzzleCorrect>> m_arrPzCorrect;
  // The state of each find-the-word link by id; the links are made anew with every build.
  std::unordered_map<std::string, WordState> m_wordStates;
  // Chunked reading.
  std::string m_breakAttr = BREAK_NONE;  // "data-break-word" (used without a bound item)
  std::string m_splitWord = "/";
  double m_viewTime = MIN_VIEW_TIME;
  bool m_viewAll = false, m_autoPlay = true, m_isPlaying = false;
  std::vector<std::string> m_arrSrc;
  std::size_t m_breakIdx = 0;
  std::weak_ptr<VLElement> m_breakPlayElement;
  std::shared_ptr<VLTextPlay> m_textPlay;
  std::uint64_t m_breakGeneration = 0;  // a scheduled step of an older load or reset does nothing
};

}  // namespace vela
