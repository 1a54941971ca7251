/*
 * Picks the implementation behind a new input field and holds the text and rectangle rules that
 * hosts share.
 */
#include "rt/text/TextInputField.h"

#include <algorithm>
#include <cmath>

#include "rt/text/HeadlessTextInputField.h"
#include "rt/text/Utf8.h"

namespace rt {

namespace {
TextInputField::Factory& factorySlot() {
  static TextInputField::Factory f;
  return f;
}
}  // namespace

void TextInputField::setFactory(Factory f) { factorySlot() = std::move(f); }

std::shared_ptr<TextInputField> TextInputField::create(const TextInputOptions& options) {
  // A factory may also return null to decline, which leads to the headless field.
  if (auto& f = factorySlot())
    if (auto field = f(options)) return field;
  return std::make_shared<HeadlessTextInputField>(options);
}

std::string TextInputField::oneLine(const std::string& text) {
  std::string out;
  for (char c : utf8::sanitize(text))
    if (c != '\n' && c != '\r') out += c;
  return out;
}

// A rectangle with x 10 and width -4 becomes x 6 and width 4.
Rectangle TextInputField::normalViewPort(const Rectangle& r) {
  return {std::min(r.x, r.right()), std::min(r.y, r.bottom()), std::abs(r.width), std::abs(r.height)};
}

}  // namespace rt
