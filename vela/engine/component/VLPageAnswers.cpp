/*
 * Passes a field's calls on to its page, to the page's activity or to the text that hosts the
 * field. The page is looked up afresh on each call through a weak reference; once it is gone,
 * reports do nothing and queries give empty, zero or false. Calls about the blank's text and
 * scrolling go through the field's host and need no page.
 */
#include "vela/engine/component/VLPageAnswers.h"

#include "vela/engine/LoadState.h"
#include "vela/engine/VLAttr.h"
#include "vela/engine/activity/VLActivity.h"
#include "vela/engine/activity/VLActivityData.h"
#include "vela/engine/activity/VLUtil.h"
#include "vela/engine/component/VLInput.h"
#include "vela/engine/element/base/VLPage.h"

namespace vela {

VLPageAnswers::VLPageAnswers(VLElement& page) : m_page(page.shared()) {}

VLPage* VLPageAnswers::page() const {
  auto p = m_page.lock();
  // The strong reference ends on return, so callers use the raw pointer at once and do not keep
  // it. An element that is not a VLPage also gives null.
  return p ? dynamic_cast<VLPage*>(p.get()) : nullptr;
}

std::vector<std::shared_ptr<VLInput>> VLPageAnswers::inputs_sa() const {
  std::vector<std::shared_ptr<VLInput>> out;
  VLPage* p = page();
  const auto* list = p ? p->inputs_sa() : nullptr;
  if (!list) return out;
  for (IPageInput* in : *list)
    if (auto* f = dynamic_cast<VLInput*>(in)) out.push_back(std::static_pointer_cast<VLInput>(f->shared()));
  return out;
}

void VLPageAnswers::addSAInput(const std::shared_ptr<VLInput>& field) {
  if (VLPage* p = page(); p && field) p->addSAInput(field.get());
}

void VLPageAnswers::removeSAInput(const VLInput& field) {
  if (VLPage* p = page()) p->removeSAInput(const_cast<VLInput*>(&field));
}

void VLPageAnswers::setAnswerSA(bool final, bool runActions, bool evenWithConfirm) {
  if (VLPage* p = page()) p->setAnswerSA(final, runActions, evenWithConfirm);
}

void VLPageAnswers::userInputs(const std::string& text, bool correct, bool complete, int point, bool runActions) {
  if (VLPage* p = page()) p->userInputs(text, correct, complete, point, runActions);
}

bool VLPageAnswers::isShowHint() const {
  VLPage* p = page();
  return p && p->isShowHint();
}

void VLPageAnswers::startCorrectSound() {
  if (VLPage* p = page()) p->startCorrectSound();
}

void VLPageAnswers::startWrongSound() {
  if (VLPage* p = page()) p->startWrongSound();
}

void VLPageAnswers::showSentence(VLPage& page, const std::string& sentence) {
  auto* text = dynamic_cast<VLElement*>(page.question_text());
  if (!text || !text->etcInfo()) return;
  const auto& item = text->etcInfo()->activity_data();
  if (!item) return;
  // The source is set before the reload so that the rebuilt text reads the new sentence. A text
  // that has not begun to load needs no reload.
  item->setSrc(sentence);
  if (text->loadState() >= LoadState::LOADING) text->reloadMe();
}

void VLPageAnswers::showNextSentence(const std::string& sentence) {
  if (VLPage* p = page()) showSentence(*p, sentence);
}

void VLPageAnswers::scrollIntoView(VLInput& field) {
  if (auto* h = field.host()) h->focusedInput(field);
}

std::string VLPageAnswers::blankText(VLInput& field) {
  auto* h = field.host();
  // A field without a host gives the same empty string as a blank with no text.
  return h ? h->blankText(field) : "";
}

void VLPageAnswers::setBlankText(VLInput& field, const std::string& text) {
  if (auto* h = field.host()) h->setBlankText(field, text);
}

// The activity getters below use page() and activity() without testing them again, so each has to
// pass this check first.
bool VLPageAnswers::hasActivity() const {
  VLPage* p = page();
  return p && p->activity();
}

Json VLPageAnswers::activityValue(const std::string& key) const {
  return hasActivity() ? page()->activity()->getValue(key) : Json();
}

std::string VLPageAnswers::activityType() const { return hasActivity() ? page()->activity()->typeCode() : ""; }

int VLPageAnswers::lineThick() const { return hasActivity() ? page()->activity()->lineThick() : 0; }

int VLPageAnswers::lineColor() const { return hasActivity() ? page()->activity()->lineColor() : 0; }

bool VLPageAnswers::canUserInput() const { return hasActivity() && page()->activity()->canUserInput(); }

bool VLPageAnswers::userIsAll() const { return hasActivity() && page()->activity()->user_isAll(); }

bool VLPageAnswers::caseSensitive() const {
  // Only an exact "y" gives true; "Y" or other text gives false.
  return StrUtil::nteString(activityValue(VLAttr::ACTIVITY_UPPERLOWERCASE), "") == "y";
}

std::string VLPageAnswers::toSAMaxChar(const std::string& text) const {
  if (!hasActivity()) return text;
  // The text goes through toSAString first, and its result is then handled with the activity's
  // contractions and case rule. Without an activity it comes back unchanged.
  return VLUtil::toSAMaxChar(VLUtil::toSAString(text), page()->activity()->contractions(), caseSensitive());
}

bool VLPageAnswers::isCorrectSA(const std::string& typed, const std::string& expected) const {
  // An empty string on either side is never correct, so an empty answer does not match an empty
  // expectation.
  if (!hasActivity() || typed.empty() || expected.empty()) return false;
  return VLUtil::isCorrectSA(typed, expected, page()->activity()->contractions(), caseSensitive());
}

}  // namespace vela
