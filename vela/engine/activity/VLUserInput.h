#pragma once
// VLUserInput: the user-input record, the answer report of one activity (ten fields), its
// completion rules by activity type, and the stored record of one linked use of an embedded
// page with its live answer and its first-answer cache.
#include <cstdint>
#include <string>

#include "vela/common/util/StrUtil.h"

namespace vela {

// The answer part of a record: text, flags and point.
struct VLAnswer {
  std::string text;
  bool isCorrect = false;
  bool isAll = false;
  std::uint32_t point = 0;
  bool isUnknown = false;
};

class VLUserInput {
public:
  VLUserInput(std::string unic, std::string type, std::string subType, std::string correctAnswer);

  // A new record of the ten fields, in report order, passed through the completion rules.
  static Json makeRecord(const std::string& type, const std::string& subType, std::int32_t activityIdx,
                         std::int32_t scriptSeq, std::uint32_t activityPoint, const std::string& correctAnswer,
                         const VLAnswer& answer);
  // Pages that only show content are done and correct; recording pages are correct, and
  // complete unless they are recognitions.
  static Json& setIsAll(const std::string& type, const std::string& subType, Json& record);
  // A point as reported: cut toward zero; negative, non-numeric or beyond 32-bit signed: 0.
  static std::uint32_t toPoint(const Json& value);
  static std::uint32_t toPoint(double value);

  const std::string& unic() const { return m_unic; }
  bool isOk() const { return m_isOk; }
  void setIsOk(bool ok) { m_isOk = ok; }

  // A new attempt: the live answer is emptied; the cache, correct answer, activity index
  // and script sequence stay.
  void gotoBegin();
  void userInputAnswer(const std::string& text, bool isCorrect, bool isAll, double point,
                       const std::string& correctAnswer, std::int32_t activityIdx, std::int32_t scriptSeq,
                       bool isUnknown);
  Json lastUserInput() const;
  Json userInputCache() const;

private:
  std::string m_unic, m_type, m_subType, m_correctAnswer;
  std::uint32_t m_activityPoint = 0;
  VLAnswer m_answer, m_cache;
  std::int32_t m_activityIdx = -1;
  std::int32_t m_scriptSeq = -1;
  bool m_isOk = true;
  bool m_firstTaken = false;
};

}  // namespace vela
