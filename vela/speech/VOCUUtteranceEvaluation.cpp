/*
 * Drives a native speech-scoring engine by operation name and gathers its answers into a result
 * object. A sentence is set first, then an evaluation is started, input is fed in chunks, and
 * stopping collects the scores into the learner's result. The reference result is filled
 * separately from XML and goes to the engine just before the stop. Engine calls pass through
 * call(), which throws when there is no context; the callers catch that together with the engine's
 * own errors and return a failure value.
 */
#include "vela/speech/VOCUUtteranceEvaluation.h"

#include <cmath>
#include <cstdlib>

#include "rt/core/Event.h"
#include "rt/core/Trace.h"

namespace vela {

namespace {

using Json = nlohmann::ordered_json;

// An engine answer as a whole number: anything but a whole number reads as 0.
std::int64_t wholeOf(const rt::ExtensionValue& v) {
  if (const auto* i = std::get_if<std::int64_t>(&v)) return *i;
  // The bound lies just under 2^53, up to which a double holds whole numbers exactly, and keeps
  // the cast in range. 3.0 gives 3, 3.5 gives 0.
  if (const auto* d = std::get_if<double>(&v))
    if (std::isfinite(*d) && *d == std::trunc(*d) && std::fabs(*d) < 9.0e15) return static_cast<std::int64_t>(*d);
  return 0;
}

// Narrows by saturating instead of wrapping: 3000000000 becomes 2147483647. The lower limit is
// written as a subtraction because 2147483648 itself does not fit in an int.
int clampInt(std::int64_t v) {
  if (v > 2147483647) return 2147483647;
  if (v < -2147483647 - 1) return -2147483647 - 1;
  return static_cast<int>(v);
}

// A list item as the integer the engine takes: a number as is (truncated), a numeric text
// converted, an item beyond the end or anything else 0.
std::int64_t itemInt(const Json& list, std::size_t i) {
  if (!list.is_array() || i >= list.size()) return 0;
  const Json& item = list[i];
  double v = 0;
  if (item.is_number()) v = item.get<double>();
  else if (item.is_string()) {
    // Items of a reference read from XML are texts, so this branch serves them: " 12.7 " gives 12,
    // while "12a" gives 0 because characters remain after the number.
    const std::string s = item.get<std::string>();
    std::size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return 0;
    char* end = nullptr;
    v = std::strtod(s.c_str() + b, &end);
    while (*end == ' ' || *end == '\t' || *end == '\r' || *end == '\n') ++end;
    if (*end != '\0') return 0;
  } else {
    return 0;
  }
  if (!std::isfinite(v) || std::fabs(v) > 9.0e15) return 0;
  return static_cast<std::int64_t>(std::trunc(v));
}

// A text item comes back without quotes and a null or missing one as the empty text; anything else
// is its JSON form, so the number 5 gives "5".
std::string itemText(const Json& list, std::size_t i) {
  if (!list.is_array() || i >= list.size()) return {};
  const Json& item = list[i];
  if (item.is_string()) return item.get<std::string>();
  if (item.is_null()) return {};
  return item.dump();
}

// Turns a failed count of -1 into 0. Without it the cast to size_t in stopProcess() would ask for
// an enormous array.
std::int64_t count(int n) { return n < 0 ? 0 : n; }

}  // namespace

VOCUUtteranceEvaluation::VOCUUtteranceEvaluation() {
  m_context = rt::ExtensionContext::createExtensionContext(EXTENSION_ID);
  if (!m_context) {
    rt::trace("VOCUUtteranceEvaluation: context is null");
    return;
  }
  // The engine's status notices carry nothing the evaluation needs.
  m_context->addEventListener(rt::StatusEvent::STATUS, [](rt::Event&) {});
}

VOCUUtteranceEvaluation::~VOCUUtteranceEvaluation() = default;

// Throws instead of returning a marker, so that a missing extension and an error raised by the
// engine end in the same catch blocks.
rt::ExtensionValue VOCUUtteranceEvaluation::call(const std::string& name, const std::vector<rt::ExtensionValue>& args) {
  if (!m_context) throw rt::ExtensionError("context is null");
  return m_context->call(name, args);
}

// onError stands only for a call that threw. An answer that is not a whole number is no failure
// here: wholeOf() makes it 0.
int VOCUUtteranceEvaluation::callInt(const std::string& name, const std::vector<rt::ExtensionValue>& args,
                                     int onError) {
  try {
    return clampInt(wholeOf(call(name, args)));
  } catch (const std::exception& e) {
    rt::trace("VOCUUtteranceEvaluation ", name, ": ", e.what());
    return onError;
  }
}

double VOCUUtteranceEvaluation::callReal(const std::string& name, const std::vector<rt::ExtensionValue>& args,
                                         double onError) {
  try {
    return rt::extensionReal(call(name, args));
  } catch (const std::exception& e) {
    rt::trace("VOCUUtteranceEvaluation ", name, ": ", e.what());
    return onError;
  }
}

int VOCUUtteranceEvaluation::Init(const std::string& dir, int timeout) {
  try {
    // The timeout in seconds becomes a number of samples: 10 gives 160000. It is widened to 64
    // bits before the multiplication, so a large timeout cannot overflow an int.
    auto answer = call("Init", {dir, std::int64_t{timeout} * SAMPLE_RATE});
    // Only the presence of a text counts, not what it says.
    return rt::extensionText(answer) ? 1 : 0;
  } catch (const std::exception& e) {
    rt::trace("VOCUUtteranceEvaluation Init: ", e.what());
    return 0;
  }
}

int VOCUUtteranceEvaluation::setScript(const std::string& script) {
  std::int64_t answer = 0;
  try {
    answer = wholeOf(call("SetScriptText", {script}));
  } catch (const std::exception& e) {
    rt::trace("VOCUUtteranceEvaluation SetScriptText: ", e.what());
    return -1;
  }
  // Reached only when the call did not throw, so an error leaves the previous sentence and results
  // in place. An answer of -1 does get here: the sentence is replaced although 0 is returned.
  m_userResult->Reset();
  m_refResult->Reset();
  m_curscript = script;
  return answer == -1 ? 0 : 1;
}

int VOCUUtteranceEvaluation::startProcess() {
  std::int64_t answer = 0;
  try {
    // Sends the stored sentence to the engine again to begin a new round. The reference result is
    // left alone, so one reference serves repeated attempts at the same sentence.
    answer = wholeOf(call("SetScriptText", {m_curscript}));
  } catch (const std::exception& e) {
    rt::trace("VOCUUtteranceEvaluation SetScriptText: ", e.what());
    return -1;
  }
  m_userResult->Reset();
  return answer == -1 ? 0 : 1;
}

int VOCUUtteranceEvaluation::setReference(const std::string& type, std::shared_ptr<pugi::xml_document> description) {
  if (type != "XML" || !description) return -1;
  // 0 means the document was taken over, not that it holds a usable reference; its successEval
  // element decides whether stopProcess() sends it.
  m_refResult->putReferenceXML(std::move(description));
  return 0;
}

void VOCUUtteranceEvaluation::sendReference() {
  // Totals go first, then the items one by one. The word list sets how many word calls are made:
  // with three words and two scores, the third word is sent with score 0.
  const VOCUUtteranceEvaluationResult& r = *m_refResult;
  // A call that fails is skipped (callInt traces it) and the sending goes on.
  callInt("SetRefInfoBase",
          {std::int64_t{r.successEval}, std::int64_t(r.wordArray.size()), std::int64_t(r.phoneArray.size()),
           std::int64_t(r.intonation.size())},
          -1);
  callInt("SetRefInfoFluent", {std::int64_t{r.silenceCount}, r.silenceRate, r.speakingRate, r.intonationDataRange},
          -1);
  for (std::size_t i = 0; i < r.wordArray.size(); ++i)
    callInt("SetRefInfoWord",
            {std::int64_t(i), itemText(r.wordArray, i), itemInt(r.wordScore, i), itemInt(r.wordStress, i)}, -1);
  // Item i goes with index i: each phone with its own tilt, each intonation value at its place.
  for (std::size_t i = 0; i < r.phoneArray.size(); ++i)
    callInt("SetRefInfoPhone", {std::int64_t(i), itemText(r.phoneArray, i), itemInt(r.intonationTilt, i)}, -1);
  for (std::size_t i = 0; i < r.intonation.size(); ++i)
    callInt("SetRefIntonation", {std::int64_t(i), itemInt(r.intonation, i)}, -1);
}

int VOCUUtteranceEvaluation::stopProcess() {
  // The reference must be with the engine before "StopProcess". setScript() resets successEval to
  // 0, so after a new sentence nothing is sent until setReference() supplies another description.
  if (m_refResult->successEval == 1) sendReference();
  VOCUUtteranceEvaluationResult& u = *m_userResult;
  // Only a negative answer means no evaluation. The other fields then keep what they held, which
  // after startProcess() are the reset values.
  if (callInt("StopProcess", {}, -1) < 0) {
    u.successEval = 0;
    return 0;
  }
  const int words = callInt("GetNoWords", {}, -1);
  u.successEval = 1;
  // From here on each value is fetched on its own: one that fails is stored as -1 and the
  // evaluation still counts as done.
  u.uttScore = callInt("GetUttScore", {}, -1);
  u.uttStartTime = callInt("GetAsrStartTime", {}, -1);
  u.uttEndTime = callInt("GetAsrEndTime", {}, -1);
  u.uttHolisticScore = callInt("GetHolisticScore", {}, -1);
  u.silenceCount = clampInt(static_cast<std::int64_t>(std::trunc(callReal("GetSilenceCount", {}, -1))));
  u.silenceRate = callReal("GetSilenceRate", {}, -1);
  u.speakingRate = callReal("GetSpeakingRate", {}, -1);
  u.intonationDataRange = callReal("GetIntonationDataRate", {}, -1);
  // A count that fails (-1) reads as none.
  const std::int64_t intonations = count(callInt("GetIntonationLen", {}, -1));
  const std::int64_t tilts = count(callInt("GetIntonationTiltLen", {}, -1));
  u.epdArray.assign(static_cast<std::size_t>(count(callInt("GetEpdPcmArrayLen", {}, -1))), 0);
  u.inputPCMArray.assign(static_cast<std::size_t>(count(callInt("GetInputPcmArrayLen", {}, -1))), 0);
  u.intonation = Json::array();
  for (std::int64_t i = 0; i < intonations; ++i) u.intonation.push_back(callInt("GetIntonation", {i}, -1));
  u.intonationTilt = Json::array();
  for (std::int64_t i = 0; i < tilts; ++i) u.intonationTilt.push_back(callInt("GetIntonationTilt", {i}, -1));
  u.wordArray = Json::array();
  u.wordScore = Json::array();
  u.wordStress = Json::array();
  for (std::int64_t i = 0; i < count(words); ++i) {
    std::optional<std::string> name;
    // Caught inside the loop so that one failing name does not end the collection of the remaining
    // words.
    try {
      name = rt::extensionText(call("GetWordName", {i}));
    } catch (const std::exception& e) {
      rt::trace("VOCUUtteranceEvaluation GetWordName: ", e.what());
    }
    // A missing name is stored as null rather than skipped. The three word lists thus keep the
    // same length, and index i means the same word in each.
    u.wordArray.push_back(name ? Json(*name) : Json());
    u.wordScore.push_back(callInt("GetWordScore", {i}, -1));
    u.wordStress.push_back(callInt("GetWordStress", {i}, -1));
  }
  return 1;
}

int VOCUUtteranceEvaluation::Finalize() { return callInt("Finalize", {}, -1); }

int VOCUUtteranceEvaluation::setConfig(const std::string& name, const std::string& value) {
  return callInt("SetConfig", {name, value}, -1);
}

int VOCUUtteranceEvaluation::ProcessInputBuffer(const std::vector<std::uint8_t>& bytes, std::size_t /*position*/,
                                                std::size_t count) {
  // Keeps the end iterator inside the buffer: 100 bytes with a count of 160 sends 100, and the
  // engine is told 100. The parameter hides the helper function of the same name.
  if (count > bytes.size()) count = bytes.size();
  rt::ExtensionBytes chunk(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
  return callInt("ProcessInputBuffer", {std::move(chunk), std::int64_t(count)}, -1);
}

int VOCUUtteranceEvaluation::GetFrameEnergy() { return callInt("GetFrameEnergy", {}, -1); }

int VOCUUtteranceEvaluation::SetInputTestPcmFile(const std::string& name) {
  return callInt("SetInputTestPcmFile", {name}, -1);
}

}  // namespace vela
