#pragma once
// UtteranceEvaluationExtension: the native side of the speech-evaluation extension
// "com.vocu.lib.UtteranceEvaluation". It scores a learner's utterance against a synthetic
// reference of the sentence (ReferenceSynthesiser, UtteranceScorer); it is no recogniser.
//
// Calls (arguments in order; a wrong kind or count of arguments, an index out of range or an
// unknown call raises ExtensionError):
//   "Init" (data folder, maximum input in samples): a version text, or nothing when the folder
//       is missing, the limit is not positive or the reference voice cannot be set up. It makes
//       "kb_embedded" in the folder. The limit is capped at 10 minutes.
//   "SetScriptText" (sentence): 0, or -1 when refused (not set up, no words, longer than
//       kMaxSentenceBytes or than twice the input limit when spoken). It starts a new
//       evaluation, also of the same sentence, whose reference is then kept.
//   "SetConfig" (key, value): "EPD_LEN_TRAILINGSILENCE" (trailing silence that ends speech, in
//       10 ms frames, 1..2000) and "FRONTEND_OPTION_DOEPDAFTERWF" ("1": end-point only when
//       the evaluation stops, "0": signal the end of speech while streaming); 0, or -1 for an
//       unknown key or value. They apply from the next evaluation on.
//   "ProcessInputBuffer" (bytes of 16-bit little-endian mono 16 kHz, byte count): 0 go on,
//       1 end of speech, 2 clipped, 3 too quiet, 4 over the input limit (EndPointer); -1
//       without a sentence. An odd byte waits for the next chunk.
//   "StopProcess": 0 when the utterance was evaluated (and "kb_embedded/input_epd.pcm" written
//       in the data folder), -1 when there is nothing to evaluate (no speech, an error code).
//   "Finalize": 0; the engine must be set up again.
//   Getters of the last evaluation: "GetNoWords", "GetWordName"/"GetWordScore"/
//       "GetWordStress" (index), "GetUttScore", "GetHolisticScore" (0..100), "GetAsrStartTime",
//       "GetAsrEndTime" (ms from the first sample of the try), "GetSilenceCount",
//       "GetSilenceRate", "GetSpeakingRate", "GetIntonationDataRate" (range in semitones),
//       "GetIntonationLen"/"GetIntonation" (index; Hz per 10 ms frame), "GetIntonationTiltLen"/
//       "GetIntonationTilt" (index; one a word), "GetEpdPcmArrayLen", "GetInputPcmArrayLen"
//       (bytes). Without an evaluation: counts 0, scores and times -1, reals -1.
//   "SetRefInfoBase"/"SetRefInfoFluent"/"SetRefInfoWord"/"SetRefInfoPhone"/"SetRefIntonation":
//       a reference speaker's result, kept beside the evaluation; 0.
//   "GetFrameEnergy": the last frame's level, 0..100 (dB above -100 dBFS).
//   "SetInputTestPcmFile" (file, relative to the data folder unless absolute): its samples are
//       fed like "ProcessInputBuffer" and that call's code answered; -1 when it cannot be read.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "rt/ext/ExtensionContext.h"
#include "rt/speech/EndPointer.h"
#include "rt/speech/ReferenceSynthesiser.h"
#include "rt/speech/UtteranceScorer.h"

namespace rt::speech {

class UtteranceEvaluationExtension : public Extension {
public:
  static constexpr const char* ID = "com.vocu.lib.UtteranceEvaluation";
  static constexpr std::size_t kMaxSentenceBytes = 4096;
  static constexpr std::int64_t kMaxInputSamples = 16000LL * 600;

  ExtensionValue call(const std::string& name, const std::vector<ExtensionValue>& args) override;
  void dispose() override;

  // The reference speaker's result given by the SetRefInfo calls.
  struct ReferenceInfo {
    std::int64_t evaluated = 0;
    std::int64_t silenceCount = 0;
    double silenceRate = 0, speakingRate = 0, intonationRange = 0;
    std::vector<std::string> words, phones;
    std::vector<std::int64_t> wordScores, wordStress, phoneTilts, intonation;
  };
  const ReferenceInfo& referenceInfo() const { return m_refInfo; }

private:
  ExtensionValue init(const std::vector<ExtensionValue>& args);
  std::int64_t setScript(const std::string& sentence);
  std::int64_t setConfig(const std::string& key, const std::string& value);
  std::int64_t process(const std::uint8_t* bytes, std::size_t count);
  std::int64_t stop();
  std::int64_t setRefInfo(const std::string& name, const std::vector<ExtensionValue>& args);
  std::int64_t testFile(const std::string& name);
  void startEvaluation();

  bool m_ready = false;
  std::filesystem::path m_dataDir;
  std::size_t m_maxSamples = 0;
  int m_trailingSilence = 50;
  bool m_endpointAfterStream = false;
  std::string m_sentence;
  std::optional<ReferenceSynthesiser::Reference> m_reference;
  UtteranceScorer::PreparedReference m_prepared;
  UtteranceScorer m_scorer;
  EndPointer m_pointer;
  std::optional<std::uint8_t> m_oddByte;
  bool m_stopped = false;
  std::int64_t m_stopAnswer = -1;
  std::optional<UtteranceScorer::Evaluation> m_evaluation;
  ReferenceInfo m_refInfo;
};

// Registers the speech-evaluation extension under its identifier.
void registerSpeechEvaluation();

}  // namespace rt::speech

namespace rt {
using speech::registerSpeechEvaluation;
}
