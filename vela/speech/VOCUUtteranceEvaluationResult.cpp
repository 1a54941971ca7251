/*
 * Holds the outcome of one evaluation and converts it between forms. A reference comes in from
 * XML, where list items stay texts; the same fields can be written back as XML, printed as a
 * readable report or exported as a JSON record. The small helpers fix how unreadable, empty and
 * non-finite numbers are treated, so the conversions depend on them agreeing with each other.
 */
#include "vela/speech/VOCUUtteranceEvaluationResult.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <sstream>

#include "rt/core/Strings.h"

namespace vela {

namespace {

// A text as a number, or none: surrounding white space is allowed, the empty text is 0.
std::optional<double> number(const std::string& text) {
  std::size_t b = text.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return 0.0;
  std::size_t e = text.find_last_not_of(" \t\r\n");
  std::string t = text.substr(b, e - b + 1);
  char* end = nullptr;
  double v = std::strtod(t.c_str(), &end);
  // The whole trimmed text must be consumed: " 7 " gives 7, but "7 8" gives none because strtod
  // stops at the inner space.
  if (end != t.c_str() + t.size()) return std::nullopt;
  return v;
}

// Unreadable, non-finite and too large values all become 0, so 0 does not prove that a number was
// there. The range is checked before the cast, which is undefined outside it. "12.9" gives 12.
int intOf(const std::string& text) {
  auto v = number(text);
  if (!v || !std::isfinite(*v) || std::fabs(*v) > 2147483647.0) return 0;
  return static_cast<int>(std::trunc(*v));
}

// Unlike intOf(), an unreadable text stays recognisable as NaN, which numberText() writes as "NaN"
// and toRecord() as null. An empty text is still 0.
double realOf(const std::string& text) {
  auto v = number(text);
  return v ? *v : std::numeric_limits<double>::quiet_NaN();
}

// The items of a list element, split at single spaces; an absent or empty element holds none.
nlohmann::ordered_json listOf(const std::string& text) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  if (text.empty()) return out;
  // Items are kept as texts even where they look like numbers; whoever needs a number converts it.
  for (std::string_view item : rt::splitView(text, ' ')) out.push_back(std::string(item));
  return out;
}

std::string numberText(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
  // Whole values are written without a fraction or exponent: 3.0 gives "3", 0.25 falls through to
  // the stream and gives "0.25". The bound also keeps the cast within long long.
  if (v == std::trunc(v) && std::fabs(v) < 1e15) return std::to_string(static_cast<long long>(v));
  std::ostringstream os;
  os.precision(15);
  os << v;
  return os.str();
}

// Accepts both kinds of list: texts read from XML and numbers fetched from the engine. A text is
// returned without the quotes that dump() would add.
std::string resultItemText(const nlohmann::ordered_json& item) {
  if (item.is_string()) return item.get<std::string>();
  if (item.is_number()) return numberText(item.get<double>());
  if (item.is_null()) return "null";
  return item.dump();
}

}  // namespace

// Returns to the state before any evaluation: -1 marks a score, time or rate as not known, and
// successEval 0 means not evaluated. Lists become empty arrays rather than null, so their sizes
// and loops keep working.
void VOCUUtteranceEvaluationResult::Reset() {
  currentText.clear();
  url.clear();
  m_frameCnt = 0;
  successEval = 0;
  uttScore = uttHolisticScore = uttStartTime = uttEndTime = -1;
  silenceCount = -1;
  silenceRate = speakingRate = intonationDataRange = -1;
  for (Json* l : {&wordArray, &wordScore, &wordStress, &phoneArray, &intonation, &intonationTilt}) *l = Json::array();
  epdArray.clear();
  inputPCMArray.clear();
}

void VOCUUtteranceEvaluationResult::putReferenceXML(std::shared_ptr<pugi::xml_document> doc) {
  xml = std::move(doc);
  // With no document the fields keep their earlier values; nothing is reset here.
  if (!xml) return;
  pugi::xml_node root = xml->document_element();
  // pugixml gives an empty text for a missing element, even when the root itself is missing. Such
  // a field therefore ends up as 0, an empty text or an empty list, not as the -1 of Reset().
  auto text = [&](const char* name) { return std::string(root.child(name).text().get()); };
  currentText = text("text");
  url = text("url");
  m_frameCnt = intOf(text("frameCnt"));
  successEval = intOf(text("successEval"));
  silenceCount = intOf(text("silenceCount"));
  silenceRate = realOf(text("silenceRate"));
  speakingRate = realOf(text("speakingRate"));
  intonationDataRange = realOf(text("intonationDataRange"));
  uttStartTime = intOf(text("uttStartTime"));
  uttEndTime = intOf(text("uttEndTime"));
  intonation = listOf(text("intonation"));
  intonationTilt = listOf(text("intonationTilt"));
  wordStress = listOf(text("wordStress"));
  wordArray = listOf(text("wordArray"));
  wordScore = listOf(text("wordScore"));
  phoneArray = listOf(text("phoneArray"));
}

// Writes the element names that putReferenceXML() reads, so a name changed in one must change in
// the other. Non-finite rates survive the trip, since strtod accepts "NaN" and "Infinity". The
// utterance scores are not part of this form.
std::string VOCUUtteranceEvaluationResult::getReferenceXML() const {
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("VOCUUtteranceEvaluationResult");
  root.append_attribute("version") = VERSION;
  auto field = [&](const char* name, const std::string& value) {
    pugi::xml_node n = root.append_child(name);
    if (!value.empty()) n.text().set(value.c_str());
  };
  auto list = [&](const char* name, const Json& items) {
    std::string joined;
    // The space goes before each item except the first, matching the split in listOf(): the scores
    // 80 and 75 become "80 75" with length 2.
    for (std::size_t i = 0; i < items.size(); ++i) joined += (i ? " " : "") + resultItemText(items[i]);
    pugi::xml_node n = root.append_child(name);
    n.append_attribute("length") = static_cast<unsigned long long>(items.size());
    if (!joined.empty()) n.text().set(joined.c_str());
  };
  field("text", currentText);
  field("url", url);
  field("frameCnt", numberText(m_frameCnt));
  field("successEval", numberText(successEval));
  field("silenceCount", numberText(silenceCount));
  field("silenceRate", numberText(silenceRate));
  field("speakingRate", numberText(speakingRate));
  field("intonationDataRange", numberText(intonationDataRange));
  field("uttStartTime", numberText(uttStartTime));
  field("uttEndTime", numberText(uttEndTime));
  list("intonation", intonation);
  list("intonationTilt", intonationTilt);
  list("wordStress", wordStress);
  list("wordArray", wordArray);
  list("wordScore", wordScore);
  list("phoneArray", phoneArray);
  std::ostringstream os;
  // Saved without indentation, line breaks or an XML declaration, so the text can be embedded as
  // it is.
  doc.save(os, "", pugi::format_raw | pugi::format_no_declaration);
  return os.str();
}

// A report for people to read, not meant to be parsed back. Only the number of intonation values
// is shown, while the other lists are printed in full.
std::string VOCUUtteranceEvaluationResult::ReturnString(bool reference) const {
  std::ostringstream os;
  os << (reference ? "reference" : "learner") << " result\n"
     << "text: " << currentText << "\nurl: " << url << "\nsuccessEval: " << successEval
     << "\nuttScore: " << uttScore << "\nuttHolisticScore: " << uttHolisticScore << "\nuttStartTime: " << uttStartTime
     << "\nuttEndTime: " << uttEndTime << "\nsilenceCount: " << silenceCount
     << "\nsilenceRate: " << numberText(silenceRate) << "\nspeakingRate: " << numberText(speakingRate)
     << "\nintonationDataRange: " << numberText(intonationDataRange) << "\nwords: " << wordArray.dump()
     << "\nwordScore: " << wordScore.dump() << "\nwordStress: " << wordStress.dump()
     << "\nphones: " << phoneArray.dump() << "\nintonation: " << intonation.size() << " values"
     << "\nintonationTilt: " << intonationTilt.dump() << "\n";
  return os.str();
}

nlohmann::ordered_json VOCUUtteranceEvaluationResult::toRecord() const {
  // JSON has no NaN or infinity, so a non-finite rate is recorded as null.
  auto real = [](double v) { return std::isfinite(v) ? Json(v) : Json(); };
  Json r = Json::object();
  r["currentText"] = currentText;
  r["intonation"] = intonation;
  r["intonationDataRange"] = real(intonationDataRange);
  r["intonationTilt"] = intonationTilt;
  r["phoneArray"] = phoneArray;
  r["silenceCount"] = silenceCount;
  r["silenceRate"] = real(silenceRate);
  r["speakingRate"] = real(speakingRate);
  r["successEval"] = successEval;
  r["url"] = url;
  r["uttEndTime"] = uttEndTime;
  r["uttHolisticScore"] = uttHolisticScore;
  r["uttScore"] = uttScore;
  r["uttStartTime"] = uttStartTime;
  r["wordArray"] = wordArray;
  r["wordScore"] = wordScore;
  r["wordStress"] = wordStress;
  return r;
}

}  // namespace vela
