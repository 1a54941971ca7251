#pragma once
// IPageTextArea: a free text field of a portfolio page as its speaking element uses it. The
// element finds the title ("activity_subject") and the text ("activity_textarea") among its
// page's children, reads them when it saves a recording and fills them from a stored
// portfolio. The page switches them between editable and read-only (IPageEditable).
#include <string>

#include "vela/engine/element/base/IPageParts.h"

namespace vela {

class IPageTextArea : public IPageEditable {
public:
  static constexpr const char* SUBJECT_ID = "activity_subject";
  static constexpr const char* TEXT_ID = "activity_textarea";
  // The field's text (line breaks as "\n").
  virtual std::string getInputText() const = 0;
  // Replaces the text and puts the caret before its first character.
  virtual void setText(const std::string& text) = 0;
};

}  // namespace vela
