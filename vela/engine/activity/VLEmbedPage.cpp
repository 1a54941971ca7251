/*
 * Keeps the input records of one embedded page: setBlankUserInput adds or mutes them, getInput
 * hands one out by its key, and the two list methods append those still flagged ok. Records are
 * shared, so an answer entered through getInput shows in the next report.
 */
#include "vela/engine/activity/VLEmbedPage.h"

#include "vela/engine/VLAttr.h"
#include "vela/engine/activity/VLActivity.h"

namespace vela {

void VLEmbedPage::setBlankUserInput(const std::string& unic, bool add, const std::string& correctAnswer) {
  if (!add) {
    for (auto& in : m_inputs)
      if (in->unic() == unic) in->setIsOk(false);
    return;
  }
  std::string type, subType;
  // Without a page, as after unload, or without a model, the record is still added, with empty
  // types.
  if (auto model = m_page ? m_page->activityModel() : nullptr) {
    type = StrUtil::nteString(model->type(), "");
    subType = StrUtil::nteString(model->getValue(VLAttr::ACTIVITY_SUB_TYPE), "");
  }
  m_inputs.push_back(std::make_shared<VLUserInput>(unic, type, subType, correctAnswer));
}

std::shared_ptr<VLUserInput> VLEmbedPage::getInput(const std::string& unic) const {
  for (auto& in : m_inputs)
    if (in->unic() == unic) return in;
  return nullptr;
}

void VLEmbedPage::setLastUserInputs(Json& list) const {
  // A null list becomes an array at the first push_back and stays null if nothing is reported.
  if (!list.is_array() && !list.is_null()) return;
  for (auto& in : m_inputs)
    if (in->isOk()) list.push_back(in->lastUserInput());
}

void VLEmbedPage::setUserInputs(Json& list) const {
  if (!list.is_array() && !list.is_null()) return;
  for (auto& in : m_inputs)
    if (in->isOk()) list.push_back(in->userInputCache());
}

void VLEmbedPage::gotoBegin() {
  for (auto& in : m_inputs) in->gotoBegin();
}

void VLEmbedPage::unload() {
  m_page.reset();
  m_inputs.clear();
}

}  // namespace vela
