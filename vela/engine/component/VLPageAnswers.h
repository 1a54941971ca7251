#pragma once
// VLPageAnswers: an answer field's link to the page that holds it. It hands the field's
// reports to the page's answer flow (the page's ordered list of fields, short answers, the
// typing drill's records, hints and sounds), reads the page's activity for the field, and
// sends the typing drill's next sentence to the page's question text.
#include <memory>
#include <string>
#include <vector>

#include "rt/display/DisplayObject.h"
#include "vela/engine/component/IAnswerPage.h"

namespace vela {

class VLElement;
class VLPage;

class VLPageAnswers final : public IAnswerPage {
public:
  // page: the element that owns the field's page (held weakly: a field may outlive its page).
  explicit VLPageAnswers(VLElement& page);

  std::vector<std::shared_ptr<VLInput>> inputs_sa() const override;
  void addSAInput(const std::shared_ptr<VLInput>& field) override;
  void removeSAInput(const VLInput& field) override;
  void setAnswerSA(bool final, bool runActions, bool evenWithConfirm) override;
  void userInputs(const std::string& text, bool correct, bool complete, int point, bool runActions) override;
  bool isShowHint() const override;
  void startCorrectSound() override;
  void startWrongSound() override;
  void showNextSentence(const std::string& sentence) override;
  void scrollIntoView(VLInput& field) override;
  std::string blankText(VLInput& field) override;
  void setBlankText(VLInput& field, const std::string& text) override;

  bool hasActivity() const override;
  Json activityValue(const std::string& key) const override;
  std::string activityType() const override;
  int lineThick() const override;
  int lineColor() const override;
  bool canUserInput() const override;
  bool userIsAll() const override;
  std::string toSAMaxChar(const std::string& text) const override;
  bool isCorrectSA(const std::string& typed, const std::string& expected) const override;

  // The question text of a page shows a sentence: its activity item takes it as source, and a
  // text that has begun to load is built again.
  static void showSentence(VLPage& page, const std::string& sentence);

private:
  VLPage* page() const;
  bool caseSensitive() const;

  std::weak_ptr<rt::DisplayObject> m_page;
};

}  // namespace vela
