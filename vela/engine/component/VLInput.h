#pragma once
// VLInput: the field in which a learner types an answer, either inside a short-answer blank
// of a question text (an answer box) or as the typed-answer element. It draws its own box,
// the typed text, a faint hint and the correct answer, and takes its keystrokes through a
// hidden native field (VLStageInput); the page orders the fields and evaluates them.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "rt/display/Sprite.h"
#include "rt/text/CompositionArea.h"
#include "rt/text/TextFlow.h"
#include "vela/engine/VLStyle.h"
#include "vela/engine/component/IAnswerPage.h"
#include "vela/engine/component/VLStageInput.h"
#include "vela/engine/element/base/IPageParts.h"
#include "rt/core/Connection.h"

namespace vela {

class VLElement;

class VLInput : public rt::Sprite, public IPageInput {
public:
  static constexpr const char* TYPE_TYPING = "ty";
  static constexpr std::uint32_t CORRECT_COLOR = 0xFF0000;

  // answerBox: the field of a blank inside text (enlarged composition, centred text);
  // otherwise the typed-answer element's field.
  VLInput(IAnswerPage* page, bool answerBox);
  ~VLInput() override;

  // A field for an element's page: the page itself when it speaks to fields directly (a
  // test page), else the field's own link to the page's answer flow (none without a page).
  // host: the text that holds the field's blank, if any.
  static std::shared_ptr<VLInput> forPage(VLElement* page, bool answerBox, IAnswerFieldHost* host = nullptr);

  bool isAutoCorrect = false;
  // The field's place in the page's order.
  int myTabIndex() const override { return static_cast<int>(m_tabIndex); }
  void setMyTabIndex(unsigned index) { m_tabIndex = index; }
  // The text that holds the field's blank (an answer box's question text); none otherwise.
  IAnswerFieldHost* host() const { return m_host; }

  void setup(const std::string& expected, const VLStylePtr& style,
             const std::optional<std::vector<std::string>>& sentences = std::nullopt, int repeatCnt = 1);
  void draw(double width, double height);
  void setFocus(bool focus, bool exclusive) override;
  // Typing: checks the text against the current sentence; true once the last one is done.
  bool gotoNext(const std::string& text);
  void textChange(const std::string& text);
  void textChangeHandler();
  void viewOrHideHint(bool show) override;
  void viewCorrect() override;
  void inputAnswer(const std::string& text) override;
  void initText(const std::string& text) override;
  void clear();
  void unload();

  // --- the page's view of the field
  std::string correctText() const override { return correct(); }
  void clearText() override { clear(); }
  bool hasFocus() const override { return m_focused; }
  bool onDisplay() const override { return stage() != nullptr; }
  void unloadInput() override { unload(); }
  // The caret index for a stage point on the typed text's first line; -1 without one.
  int getCarrotIdx(double stageX, double stageY) const;
  void drawCursor(rt::Shape& caret, int index) const;

  std::string correct() const;
  const std::string& correct_max() const { return m_correct_max; }
  const std::optional<std::vector<std::string>>& arrTY() const { return m_arrTY; }
  const VLStylePtr& style() const { return m_style; }
  IAnswerPage* page() const { return m_page; }
  bool focused() const { return m_focused; }
  std::string inputText() const override;
  int typingIndex() const { return m_ty_idx; }
  int typedCount() const { return m_cnt; }

  // Parts for hosts and tests.
  VLStageInput& stageInput() const { return *m_tf_stg; }
  const std::shared_ptr<rt::Sprite>& textLayer() const { return m_textBox; }
  const rt::TextFlowPtr& flow() const { return m_flow; }
  const std::shared_ptr<rt::Sprite>& hintLayer() const { return m_textBox_hint; }
  const std::shared_ptr<rt::Sprite>& correctLayer() const { return m_textBox_c; }
  double fieldWidth() const { return m_width; }
  double fieldHeight() const { return m_height; }

  // Called by the native field's proxy.
  void _textChanged(const std::string& nativeText);
  void _enterHandler();
  void _nativeFocusLost();

private:
  bool vertical() const;
  bool typing() const;
  rt::TextFormat _getFormat() const;
  void _setController(const rt::TextFlowPtr& flow, const std::shared_ptr<rt::Sprite>& layer,
                      std::shared_ptr<rt::CompositionArea>& area);
  void drawLook();
  void fillFlow(const rt::TextFlowPtr& flow, const std::string& text, const rt::TextFormat& f);
  Json value(const char* key) const;
  int indexInPage() const;
  void onTypedComposed();
  void restoreGrowth();

  IAnswerPage* m_page;
  std::unique_ptr<IAnswerPage> m_ownPage;  // the link to a real page, made by forPage
  IAnswerFieldHost* m_host = nullptr;
  unsigned m_tabIndex = 0;
  bool m_answerBox;
  std::string m_correct;
  double m_width = 0, m_height = 0;
  VLStylePtr m_style;
  bool m_focused = false;
  std::shared_ptr<rt::Sprite> m_textBox;
  rt::TextFlowPtr m_flow;
  std::shared_ptr<rt::CompositionArea> m_area;
  std::optional<std::vector<std::string>> m_arrTY;
  int m_ty_idx = 0, m_cnt = 0, m_repeatCnt = 1;
  std::string m_correct_max;
  std::shared_ptr<VLStageInput> m_tf_stg;
  std::shared_ptr<rt::Sprite> m_textBox_hint, m_textBox_c;
  rt::TextFlowPtr m_flow_hint, m_flow_c;
  std::shared_ptr<rt::CompositionArea> m_area_hint, m_area_c;
  std::optional<std::uint32_t> m_correctColor;
  // A minimised answer box grows with the typed text: the width and blank text before the
  // first growth, and the text last given to the blank.
  bool m_grows = false;
  double m_width_sa = -1;
  std::optional<std::string> m_sa_org, m_sa_last;

protected:
  // Listeners registered on other objects (and on this one) that call this object.
  rt::Connections m_conns;
};

}  // namespace vela
