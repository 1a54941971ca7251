#pragma once
// VLInputBox: the typed-answer element ("input"). It hosts one answer field at its content
// rectangle, registered in its page's answer order by its tab index. On a typing page the
// field runs the typing drill over the activity's sentences, which the page's question text
// shows one after the other; on other pages it expects its entry of the activity's answers.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vela/engine/component/VLInput.h"
#include "vela/engine/element/base/VLPooled.h"

namespace vela {

class VLInputBox : public VLPooled<VLInputBox, VLElement> {
public:
  static constexpr const char* TAG = "input";
  static constexpr const char* TAB_INDEX_ERROR = "VLInputBox tabIndex 에 문제가 발생";

  SetupResult init(const pugi::xml_node& node, VLContainer* owner) override;
  bool load() override;
  void initElement() override;
  void changedFocus(bool focus) override;
  void returnMe() override;

  const std::shared_ptr<VLInput>& input() const { return m_input; }

  // The expected answer of the field at a place (from 1) in the activity's answer list:
  // an entry holding two or more items gives its first one; empty when there is none.
  static std::string expectedAt(const Json& corrects, int tabIndex);

protected:
  void myDrawBG() override;

private:
  void showFirstSentence();

  std::shared_ptr<VLInput> m_input;
};

}  // namespace vela
