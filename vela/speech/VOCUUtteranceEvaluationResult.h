#pragma once
// VOCUUtteranceEvaluationResult: one evaluation result of the speech engine: the learner's try,
// or a reference speaker's result read from a reference description (an XML document).
// Lists of a learner result hold numbers (words: texts); lists read from a description hold
// texts, exactly the document's items.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <pugixml.hpp>

namespace vela {

class VOCUUtteranceEvaluationResult {
public:
  using Json = nlohmann::ordered_json;
  static constexpr const char* VERSION = "20150401";

  VOCUUtteranceEvaluationResult() { Reset(); }

  std::string currentText;
  std::string url;
  int successEval = 0;
  int uttScore = -1;
  int uttHolisticScore = -1;
  int uttStartTime = -1;
  int uttEndTime = -1;
  int silenceCount = -1;
  double silenceRate = -1;
  double speakingRate = -1;
  double intonationDataRange = -1;
  // The last description read; Reset keeps it.
  std::shared_ptr<pugi::xml_document> xml;
  Json wordArray = Json::array();
  Json wordScore = Json::array();
  Json wordStress = Json::array();
  Json phoneArray = Json::array();
  Json intonation = Json::array();
  Json intonationTilt = Json::array();
  // Sized to the engine's answers; nothing fills them.
  std::vector<std::uint8_t> epdArray;
  std::vector<std::uint8_t> inputPCMArray;

  int frameCnt() const { return m_frameCnt; }
  void setFrameCnt(int n) { m_frameCnt = n; }

  void Reset();
  // Reads a description into the fields (nothing is reset first) and keeps the document.
  void putReferenceXML(std::shared_ptr<pugi::xml_document> doc);
  // The description of the fields: the root with its version, sixteen children in order.
  std::string getReferenceXML() const;
  // A multi-line summary for diagnostics.
  std::string ReturnString(bool reference) const;
  // The host's record of the result: 17 fields under their own names.
  Json toRecord() const;

private:
  int m_frameCnt = 0;
};

using VOCUUtteranceEvaluationResultPtr = std::shared_ptr<VOCUUtteranceEvaluationResult>;

}  // namespace vela
