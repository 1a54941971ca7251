#pragma once
// Label: a line or a paragraph of text. Without a width it is as wide as its text on one
// line; with a width (explicit or given by a layout) the text wraps. Styles: "fontFamily",
// "fontSize", "color", "fontWeight" ("bold") and "textAlign" ("left", "center", "right").
#include <string>

#include "app/components/UIComponent.h"
#include "rt/text/TextField.h"

namespace app {

class Label : public UIComponent {
public:
  Label();
  const std::string& text() const { return m_text; }
  void setText(const std::string& t);
  // The text field that shows the text.
  const rt::TextFieldPtr& textField() const { return m_field; }

protected:
  void measure(double& w, double& h) override;
  void updateDisplayList(double w, double h) override;

private:
  void applyFormat();
  std::string m_text;
  rt::TextFieldPtr m_field;
};

using LabelPtr = std::shared_ptr<Label>;

}  // namespace app
