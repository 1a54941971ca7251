#include "rt/text/TextInputField.h"

#include "rt/text/HeadlessTextInputField.h"

namespace rt {

namespace {
TextInputField::Factory& factorySlot() {
  static TextInputField::Factory f;
  return f;
}
}  // namespace

void TextInputField::setFactory(Factory f) { factorySlot() = std::move(f); }

std::shared_ptr<TextInputField> TextInputField::create(const TextInputOptions& options) {
  if (auto& f = factorySlot())
    if (auto field = f(options)) return field;
  return std::make_shared<HeadlessTextInputField>(options);
}

}  // namespace rt
