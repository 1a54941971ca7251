/*
 * Shows text in an inner text field, passing the component's styles to it as a format before each
 * measuring and layout pass. measure() wraps at an explicit width or else takes the unwrapped
 * natural width; updateDisplayList() decides about wrapping anew from the width it is given.
 */
#include "app/components/Label.h"

#include <algorithm>

namespace app {

Label::Label() : m_field(rt::make<rt::TextField>()) {
  m_field->setMouseEnabled(false);
  addChild(m_field);
}

void Label::setText(const std::string& t) {
  m_text = t;
  m_field->setText(t);
}

void Label::applyFormat() {
  rt::TextFieldFormat f;
  f.font = getStyleString("fontFamily", "Roboto");
  f.size = getStyleNumber("fontSize", 12);
  f.color = static_cast<std::uint32_t>(getStyleNumber("color", 0)) & 0xFFFFFF;
  f.bold = getStyleString("fontWeight") == "bold";
  std::string align = getStyleString("textAlign", "left");
  f.align = align == "center" ? rt::TextFieldAlign::Center
            : align == "right" ? rt::TextFieldAlign::Right
                               : rt::TextFieldAlign::Left;
  m_field->setDefaultTextFormat(f);
}

void Label::measure(double& w, double& h) {
  applyFormat();
  if (auto ew = explicitWidth()) {
    m_field->setAutoSize(rt::TextFieldAutoSize::Left);
    m_field->setWordWrap(true);
    m_field->setMultiline(true);
    m_field->setWidth(*ew);
    w = *ew;
  } else {
    m_field->setWordWrap(false);
    m_field->setMultiline(true);
    m_field->setAutoSize(rt::TextFieldAutoSize::Left);
    w = m_field->fieldWidth();
  }
  h = m_field->fieldHeight();
}

void Label::updateDisplayList(double w, double h) {
  applyFormat();
  m_field->setMultiline(true);
  m_field->setWordWrap(false);
  m_field->setAutoSize(rt::TextFieldAutoSize::Left);
  // Read while the field sizes itself without wrapping; once auto-size is off, its width is the
  // one set on it.
  const double natural = m_field->fieldWidth();
  m_field->setAutoSize(rt::TextFieldAutoSize::None);
  // Half a pixel of slack keeps rounding from breaking a line: with natural 100.3, w = 100 stays
  // unwrapped and w = 99 wraps.
  m_field->setWordWrap(w + 0.5 < natural);
  m_field->setWidth(w);
  // A wrapped text may need more lines than the height given: the field shows them all.
  m_field->setHeight(std::max(h, m_field->textHeight() + 2 * rt::TextField::GUTTER));
}

}  // namespace app
