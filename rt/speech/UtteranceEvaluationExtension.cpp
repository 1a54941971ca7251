/*
 * Answers named calls that score a spoken sentence against a synthesised reference. Init checks
 * the data folder and readies the session, SetScriptText builds the reference, ProcessInputBuffer
 * feeds PCM bytes to the end-pointer, and StopProcess scores the input and stores the evaluation
 * that the getters read. Calls out of this order answer -1, 0 or throw, depending on the call. The
 * SetRefInfo calls fill a separate record that takes no part in the scoring here.
 */
#include "rt/speech/UtteranceEvaluationExtension.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <system_error>

#include "rt/core/Trace.h"
#include "rt/speech/SpeechAudio.h"

namespace rt::speech {

namespace {

const ExtensionValue& arg(const std::vector<ExtensionValue>& args, std::size_t i, const std::string& call) {
  if (i >= args.size()) throw ExtensionError(call + ": missing argument " + std::to_string(i + 1));
  return args[i];
}
// Takes a double too when it holds a whole number: 3.0 passes and 3.5 throws. The bound 9e15 lies
// just under 2^53, where doubles still hold each integer exactly, and keeps the cast in range.
std::int64_t intArg(const std::vector<ExtensionValue>& args, std::size_t i, const std::string& call) {
  const ExtensionValue& v = arg(args, i, call);
  if (const auto* n = std::get_if<std::int64_t>(&v)) return *n;
  if (const auto* d = std::get_if<double>(&v); d && std::isfinite(*d) && *d == std::trunc(*d) && std::fabs(*d) < 9e15)
    return static_cast<std::int64_t>(*d);
  throw ExtensionError(call + ": argument " + std::to_string(i + 1) + " is not a whole number");
}
double realArg(const std::vector<ExtensionValue>& args, std::size_t i, const std::string& call) {
  const ExtensionValue& v = arg(args, i, call);
  if (std::holds_alternative<std::int64_t>(v) || std::holds_alternative<double>(v)) return extensionReal(v);
  throw ExtensionError(call + ": argument " + std::to_string(i + 1) + " is not a number");
}
const std::string& textArg(const std::vector<ExtensionValue>& args, std::size_t i, const std::string& call) {
  const ExtensionValue& v = arg(args, i, call);
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  throw ExtensionError(call + ": argument " + std::to_string(i + 1) + " is not a text");
}
// The index is always the call's first argument. The sign is tested before the unsigned
// comparison, and an empty list refuses every index.
std::size_t indexArg(const std::vector<ExtensionValue>& args, std::size_t size, const std::string& call) {
  const std::int64_t i = intArg(args, 0, call);
  if (i < 0 || std::uint64_t(i) >= size) throw ExtensionError(call + ": index " + std::to_string(i) + " out of range");
  return std::size_t(i);
}
// These two fix which alternative of ExtensionValue an answer uses, so an int result goes out as a
// whole number and the -1 of a real getter as a double.
ExtensionValue whole(std::int64_t v) { return v; }
ExtensionValue real(double v) { return v; }

}  // namespace

// Ends the session but leaves the settings from SetConfig, the data folder and the SetRefInfo
// record in place. The old sentence text may stay as well, because setScript() looks at
// m_reference before comparing it.
void UtteranceEvaluationExtension::dispose() {
  m_ready = false;
  m_reference.reset();
  m_prepared = {};
  m_evaluation.reset();
}

// Dispatches by name. Without an evaluation, lengths answer 0, single values -1, and item getters
// throw. The pointer ev refers into m_evaluation, which dispose() resets, so the Finalize branch
// must not use it afterwards.
ExtensionValue UtteranceEvaluationExtension::call(const std::string& name, const std::vector<ExtensionValue>& args) {
  const auto* ev = m_evaluation ? &*m_evaluation : nullptr;
  if (name == "Init") return init(args);
  if (name == "SetScriptText") return whole(setScript(textArg(args, 0, name)));
  if (name == "SetConfig") return whole(setConfig(textArg(args, 0, name), textArg(args, 1, name)));
  if (name == "ProcessInputBuffer") {
    const ExtensionValue& v = arg(args, 0, name);
    const auto* bytes = std::get_if<ExtensionBytes>(&v);
    if (!bytes) throw ExtensionError(name + ": argument 1 is not bytes");
    const std::int64_t count = intArg(args, 1, name);
    // The count may be smaller than the buffer, in which case only that many leading bytes are
    // read.
    if (count < 0 || std::uint64_t(count) > bytes->size()) throw ExtensionError(name + ": byte count out of range");
    return whole(process(bytes->data(), std::size_t(count)));
  }
  if (name == "StopProcess") return whole(stop());
  if (name == "Finalize") {
    dispose();
    return whole(0);
  }
  if (name == "GetNoWords") return whole(ev ? std::int64_t(ev->words.size()) : 0);
  if (name == "GetWordName") {
    if (!ev) throw ExtensionError(name + ": no evaluation");
    return ev->words[indexArg(args, ev->words.size(), name)];
  }
  if (name == "GetWordScore") {
    if (!ev) throw ExtensionError(name + ": no evaluation");
    return whole(ev->wordScores[indexArg(args, ev->wordScores.size(), name)]);
  }
  if (name == "GetWordStress") {
    if (!ev) throw ExtensionError(name + ": no evaluation");
    return whole(ev->wordStress[indexArg(args, ev->wordStress.size(), name)]);
  }
  if (name == "GetUttScore") return whole(ev ? ev->uttScore : -1);
  if (name == "GetHolisticScore") return whole(ev ? ev->holisticScore : -1);
  if (name == "GetAsrStartTime") return whole(ev ? ev->startMs : -1);
  if (name == "GetAsrEndTime") return whole(ev ? ev->endMs : -1);
  if (name == "GetSilenceCount") return whole(ev ? ev->silenceCount : -1);
  if (name == "GetSilenceRate") return real(ev ? ev->silenceRate : -1);
  if (name == "GetSpeakingRate") return real(ev ? ev->speakingRate : -1);
  if (name == "GetIntonationDataRate") return real(ev ? ev->intonationRange : -1);
  if (name == "GetIntonationLen") return whole(ev ? std::int64_t(ev->intonation.size()) : 0);
  if (name == "GetIntonation") {
    if (!ev) throw ExtensionError(name + ": no evaluation");
    return whole(ev->intonation[indexArg(args, ev->intonation.size(), name)]);
  }
  if (name == "GetIntonationTiltLen") return whole(ev ? std::int64_t(ev->tilts.size()) : 0);
  if (name == "GetIntonationTilt") {
    if (!ev) throw ExtensionError(name + ": no evaluation");
    return whole(ev->tilts[indexArg(args, ev->tilts.size(), name)]);
  }
  // The lengths are in bytes, two for each 16-bit sample.
  if (name == "GetEpdPcmArrayLen") return whole(ev ? std::int64_t(ev->epd.size() * 2) : 0);
  if (name == "GetInputPcmArrayLen") return whole(ev ? std::int64_t(m_pointer.samples().size() * 2) : 0);
  // A prefix test: an unknown name that starts with SetRefInfo also goes to setRefInfo(), which
  // throws for it.
  if (name.rfind("SetRefInfo", 0) == 0 || name == "SetRefIntonation") return whole(setRefInfo(name, args));
  // Shifts the level from -100..0 dB to 0..100: -37.6 dB gives 62.4, rounded to 62.
  if (name == "GetFrameEnergy")
    return whole(std::int64_t(std::lround(std::clamp(m_pointer.lastLevelDb() + 100.0, 0.0, 100.0))));
  if (name == "SetInputTestPcmFile") return whole(testFile(textArg(args, 0, name)));
  throw ExtensionError("no call " + name);
}

// Both arguments are read before dispose(), so a wrong type throws and leaves the running session
// as it was. After that point each failure returns a default value with the session not ready.
ExtensionValue UtteranceEvaluationExtension::init(const std::vector<ExtensionValue>& args) {
  const std::string& folder = textArg(args, 0, "Init");
  const std::int64_t limit = intArg(args, 1, "Init");
  dispose();
  std::error_code ec;
  const std::filesystem::path dir(folder);
  if (folder.empty() || !std::filesystem::is_directory(dir, ec)) {
    rt::trace("speech: Init: no data folder '", folder, "'");
    return {};
  }
  if (limit <= 0) {
    rt::trace("speech: Init: the input limit must be positive (", limit, ")");
    return {};
  }
  std::filesystem::create_directories(dir / "kb_embedded", ec);
  if (!std::filesystem::is_directory(dir / "kb_embedded", ec)) {
    rt::trace("speech: Init: cannot make ", (dir / "kb_embedded").string());
    return {};
  }
  if (!ReferenceSynthesiser::available()) {
    rt::trace("speech: Init: the reference voice cannot be set up");
    return {};
  }
  m_dataDir = dir;
  // The limit is known to be positive here, so the cast to an unsigned size cannot wrap; larger
  // requests are cut to kMaxInputSamples.
  m_maxSamples = std::size_t(std::min(limit, kMaxInputSamples));
  m_ready = true;
  m_sentence.clear();
  // Must come after m_maxSamples is set, since the end-pointer receives its limit there.
  startEvaluation();
  return std::string("parlo-speech 1; espeak-ng ") + ReferenceSynthesiser::version();
}

// Clears the input and the result for a new attempt and keeps the reference. The SetConfig values
// reach the end-pointer only here, so a change made in the middle of a stream waits for the next
// SetScriptText or Init.
void UtteranceEvaluationExtension::startEvaluation() {
  EndPointer::Settings s;
  s.trailingSilenceFrames = m_trailingSilence;
  s.signalEnd = !m_endpointAfterStream;
  s.maxSamples = m_maxSamples;
  m_pointer.reset(s);
  m_oddByte.reset();
  m_stopped = false;
  m_stopAnswer = -1;
  m_evaluation.reset();
}

// Giving the same sentence again reuses the reference, which saves a synthesis, and only restarts
// the input. A refused sentence leaves no reference, so process() and stop() answer -1 until one
// is accepted.
std::int64_t UtteranceEvaluationExtension::setScript(const std::string& sentence) {
  if (!m_ready) return -1;
  if (!m_reference || sentence != m_sentence) {
    m_reference.reset();
    m_prepared = {};
    m_sentence.clear();
    if (sentence.size() > kMaxSentenceBytes) {
      rt::trace("speech: sentence refused: ", sentence.size(), " bytes (at most ", kMaxSentenceBytes, ")");
      startEvaluation();
      return -1;
    }
    std::string why;
    // The reference may be about twice as long as the input limit, so a slower reference voice
    // does not by itself rule a sentence out.
    m_reference = ReferenceSynthesiser::synthesise(sentence, m_maxSamples * 2, &why);
    if (!m_reference) {
      rt::trace("speech: sentence refused: ", why);
      startEvaluation();
      return -1;
    }
    // Stored only after a successful synthesis, so that m_sentence matches the reference in use.
    m_sentence = sentence;
    m_prepared = m_scorer.prepare(*m_reference);
  }
  startEvaluation();
  return 0;
}

std::int64_t UtteranceEvaluationExtension::setConfig(const std::string& key, const std::string& value) {
  auto number = [&](long lo, long hi) -> std::optional<long> {
    // Digits only, so signs and spaces are refused; with at most nine of them std::stol cannot
    // overflow a long.
    if (value.empty() || value.size() > 9 || value.find_first_not_of("0123456789") != std::string::npos)
      return std::nullopt;
    const long v = std::stol(value);
    if (v < lo || v > hi) return std::nullopt;
    return v;
  };
  if (key == "EPD_LEN_TRAILINGSILENCE") {
    const auto v = number(1, 2000);
    if (!v) return -1;
    m_trailingSilence = int(*v);
    return 0;
  }
  if (key == "FRONTEND_OPTION_DOEPDAFTERWF") {
    const auto v = number(0, 1);
    if (!v) return -1;
    // A value of 1 switches the end-pointer's signalEnd off when the next evaluation starts.
    m_endpointAfterStream = *v == 1;
    return 0;
  }
  return -1;
}

// Joins bytes into little-endian samples across calls. The bytes 34 12 78 (hex) give 0x1234 and
// hold back 78; a next call starting with 56 completes 0x5678. Without the held byte, one
// odd-sized buffer would shift each later sample by a byte.
std::int64_t UtteranceEvaluationExtension::process(const std::uint8_t* bytes, std::size_t count) {
  if (!m_ready || !m_reference) return -1;
  // Input after StopProcess is dropped, so the samples that were scored stay unchanged; the caller
  // still gets the end-pointer's code.
  if (m_stopped) return m_pointer.code();
  std::vector<std::int16_t> samples;
  samples.reserve(count / 2 + 1);
  std::size_t i = 0;
  if (m_oddByte && count > 0) {
    samples.push_back(std::int16_t(std::uint16_t(*m_oddByte) | std::uint16_t(bytes[0]) << 8));
    m_oddByte.reset();
    i = 1;
  }
  for (; i + 1 < count; i += 2) samples.push_back(std::int16_t(std::uint16_t(bytes[i]) | std::uint16_t(bytes[i + 1]) << 8));
  if (i < count) m_oddByte = bytes[i];
  return m_pointer.feed(samples.data(), samples.size());
}

// Scores once for each evaluation: a second call repeats the stored answer instead of scoring
// again and rewriting the file. m_stopAnswer holds -1 from startEvaluation() until a score
// succeeds.
std::int64_t UtteranceEvaluationExtension::stop() {
  if (!m_ready || !m_reference) return -1;
  if (m_stopped) return m_stopAnswer;
  m_stopped = true;
  m_pointer.close();
  const int code = m_pointer.code();
  // Both a stream that was still open and one whose end was found are scored; any other code ends
  // without an evaluation, so the getters keep their empty answers.
  if (code != EndPointer::CONTINUE && code != EndPointer::END) {
    rt::trace("speech: not evaluated: input code ", code);
    return m_stopAnswer = -1;
  }
  UtteranceScorer::Evaluation ev;
  if (!m_scorer.score(m_pointer, m_prepared, ev)) {
    rt::trace("speech: not evaluated: no speech");
    return m_stopAnswer = -1;
  }
  // The end-pointed utterance for the recorder.
  const auto path = m_dataDir / "kb_embedded" / "input_epd.pcm";
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  // Written low byte first, the order process() reads, whatever the byte order of the machine.
  for (std::int16_t s : ev.epd) {
    const auto u = std::uint16_t(s);
    out.put(char(u & 0xFF));
    out.put(char(u >> 8));
  }
  out.close();
  // A failed write is only traced: the scores do not depend on the file, so the evaluation is
  // still kept.
  if (!out) rt::trace("speech: cannot write ", path.string());
  m_evaluation = std::move(ev);
  return m_stopAnswer = 0;
}

// SetRefInfoBase has to come first, because it sizes the lists that the word, phone and intonation
// calls index into; before it they are empty and each index throws. A repeated Base call clears
// all earlier values.
std::int64_t UtteranceEvaluationExtension::setRefInfo(const std::string& name, const std::vector<ExtensionValue>& args) {
  constexpr std::int64_t kMaxItems = 100000;
  ReferenceInfo& r = m_refInfo;
  if (name == "SetRefInfoBase") {
    const std::int64_t evaluated = intArg(args, 0, name), words = intArg(args, 1, name), phones = intArg(args, 2, name),
                       intonation = intArg(args, 3, name);
    // The counts are checked before the record is replaced, so a refused call leaves the previous
    // one whole, and kMaxItems bounds the memory a call can claim.
    for (std::int64_t n : {words, phones, intonation})
      if (n < 0 || n > kMaxItems) throw ExtensionError(name + ": count out of range");
    r = ReferenceInfo{};
    r.evaluated = evaluated;
    r.words.assign(std::size_t(words), {});
    r.wordScores.assign(std::size_t(words), 0);
    r.wordStress.assign(std::size_t(words), 0);
    r.phones.assign(std::size_t(phones), {});
    r.phoneTilts.assign(std::size_t(phones), 0);
    r.intonation.assign(std::size_t(intonation), 0);
    return 0;
  }
  if (name == "SetRefInfoFluent") {
    r.silenceCount = intArg(args, 0, name);
    r.silenceRate = realArg(args, 1, name);
    r.speakingRate = realArg(args, 2, name);
    r.intonationRange = realArg(args, 3, name);
    return 0;
  }
  if (name == "SetRefInfoWord") {
    const std::size_t i = indexArg(args, r.words.size(), name);
    r.words[i] = textArg(args, 1, name);
    r.wordScores[i] = intArg(args, 2, name);
    r.wordStress[i] = intArg(args, 3, name);
    return 0;
  }
  if (name == "SetRefInfoPhone") {
    const std::size_t i = indexArg(args, r.phones.size(), name);
    r.phones[i] = textArg(args, 1, name);
    r.phoneTilts[i] = intArg(args, 2, name);
    return 0;
  }
  if (name == "SetRefIntonation") {
    const std::size_t i = indexArg(args, r.intonation.size(), name);
    r.intonation[i] = intArg(args, 1, name);
    return 0;
  }
  throw ExtensionError("no call " + name);
}

// Feeds a raw PCM file through process() as if it had been streamed, so SetScriptText must have
// succeeded first and StopProcess is still needed for the scores. Relative names are looked up in
// the data folder; an empty file answers 0.
std::int64_t UtteranceEvaluationExtension::testFile(const std::string& name) {
  if (!m_ready) return -1;
  std::filesystem::path p(name);
  if (p.is_relative()) p = m_dataDir / p;
  std::ifstream in(p, std::ios::binary);
  if (!in) return -1;
  // Read in blocks, so that a file of any size costs no more than the input limit.
  std::vector<std::uint8_t> block(64 * 1024);
  std::int64_t code = 0;
  while (in) {
    in.read(reinterpret_cast<char*>(block.data()), std::streamsize(block.size()));
    // The last read usually comes up short and fails the stream, yet its bytes count, so gcount()
    // decides and not the stream state.
    const auto got = std::size_t(in.gcount());
    if (!got) break;
    code = process(block.data(), got);
    // Any non-zero code, an error or a signal from the end-pointer, ends the reading early and
    // becomes the answer.
    if (code != 0) break;
  }
  return code;
}

// The factory makes a new object at each call, so evaluations do not share input or results; the
// reference synthesiser behind them is shared by the process.
void registerSpeechEvaluation() {
  ExtensionContext::registerExtension(UtteranceEvaluationExtension::ID, [](const std::string&) {
    return std::make_unique<UtteranceEvaluationExtension>();
  });
}

}  // namespace rt::speech
