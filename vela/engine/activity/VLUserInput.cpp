/*
 * Stores a user's answer twice, live and cached, and turns either into a JSON record.
 * userInputAnswer sets the live answer and decides whether the cache follows; gotoBegin empties
 * the live one only. Both reports go through makeRecord with the same types, indexes and correct
 * answer, so they differ just in the answer part.
 */
#include "vela/engine/activity/VLUserInput.h"

#include <cmath>
#include <limits>

#include "vela/engine/VLAttr.h"
#include "vela/engine/VLConfig.h"
#include "vela/engine/activity/VLActivity.h"

namespace vela {

VLUserInput::VLUserInput(std::string unic, std::string type, std::string subType, std::string correctAnswer)
    : m_unic(std::move(unic)), m_type(std::move(type)), m_subType(std::move(subType)),
      m_correctAnswer(std::move(correctAnswer)) {}

std::uint32_t VLUserInput::toPoint(double v) {
  // Checked before the cast, because converting a double that does not fit is undefined in C++.
  // 7.9 gives 7; 2147483648 and NaN give 0.
  if (!std::isfinite(v) || v < 0 || v >= 2147483648.0) return 0;
  return static_cast<std::uint32_t>(std::trunc(v));
}

std::uint32_t VLUserInput::toPoint(const Json& value) { return toPoint(StrUtil::nteFloat(value, 0)); }

Json& VLUserInput::setIsAll(const std::string& type, const std::string& subType, Json& record) {
  // Flags are only ever raised here; for types not named the record keeps what the answer said.
  if (type == VLActivity::TYPE_MULTIMEDIA || type == VLActivity::TYPE_ETC || type == VLActivity::TYPE_RESULT ||
      type == VLActivity::TYPE_TITLE_PAGE || type == VLActivity::TYPE_DICTIONARY) {
    record[VLAttr::USER_IS_ALL] = true;
    record[VLAttr::USER_IS_CORRECT] = true;
  } else if (type == VLActivity::TYPE_RECORD) {
    record[VLAttr::USER_IS_CORRECT] = true;
    // A recognition keeps the answer's own completion flag.
    if (subType != VLActivity::SUB_TYPE_RECOGNIZE) record[VLAttr::USER_IS_ALL] = true;
  }
  return record;
}

Json VLUserInput::makeRecord(const std::string& type, const std::string& subType, std::int32_t activityIdx,
                             std::int32_t scriptSeq, std::uint32_t activityPoint, const std::string& correctAnswer,
                             const VLAnswer& answer) {
  Json r = Json::object();
  r[VLAttr::ACTIVITY_TYPE] = type;
  r[VLAttr::ACTIVITY_IDX] = activityIdx;
  r[VLAttr::SCRIPT_SEQ] = scriptSeq;
  r[VLAttr::ACTIVITY_POINT] = activityPoint;
  r[VLAttr::CORRECT_ANSWER] = correctAnswer;
  r[VLAttr::USER_INPUTS] = answer.text;
  r[VLAttr::USER_IS_CORRECT] = answer.isCorrect;
  r[VLAttr::USER_POINT] = answer.point;
  r[VLAttr::USER_IS_ALL] = answer.isAll;
  r[VLAttr::USER_ISUNKNOWN] = answer.isUnknown;
  // Must come last, as it overrides the two flags copied from the answer.
  return setIsAll(type, subType, r);
}

void VLUserInput::gotoBegin() {
  // The point goes with the answer: a retried, unanswered use reports none.
  m_answer = VLAnswer{};
}

void VLUserInput::userInputAnswer(const std::string& text, bool isCorrect, bool isAll, double point,
                                  const std::string& correctAnswer, std::int32_t activityIdx, std::int32_t scriptSeq,
                                  bool isUnknown) {
  m_answer = VLAnswer{text, isCorrect, isAll, toPoint(point), isUnknown};
  m_correctAnswer = correctAnswer;
  m_activityIdx = activityIdx;
  m_scriptSeq = scriptSeq;
  // With the setting off the cache follows each answer. With it on, the first complete answer
  // stays: after "a" (incomplete), "b" and "c" (both complete) the cache holds "b" and the live
  // answer "c".
  if (!VLConfig::bSaveFirstUserInput) {
    m_cache = m_answer;
  } else if (!m_firstTaken && isAll) {
    m_cache = m_answer;
    // Not cleared by gotoBegin, so a retry cannot replace the first answer.
    m_firstTaken = true;
  }
}

Json VLUserInput::lastUserInput() const {
  return makeRecord(m_type, m_subType, m_activityIdx, m_scriptSeq, m_activityPoint, m_correctAnswer, m_answer);
}

// Until an answer has been cached this reports an empty one, though the correct answer and indexes
// are already the latest.
Json VLUserInput::userInputCache() const {
  return makeRecord(m_type, m_subType, m_activityIdx, m_scriptSeq, m_activityPoint, m_correctAnswer, m_cache);
}

}  // namespace vela
