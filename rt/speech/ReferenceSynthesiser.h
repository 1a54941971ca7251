#pragma once
// ReferenceSynthesiser: the reference voice of a sentence, spoken by espeak-ng (voice "ko" when
// the sentence holds any Hangul, else "en") at its default rate and pitch, resampled from
// espeak-ng's rate to 16 kHz, with the sentence's words placed on it from espeak-ng's word
// events. espeak-ng keeps global state: every use goes through one lock.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace rt::speech {

class ReferenceSynthesiser {
public:
  struct Word {
    std::string text;
    std::size_t startSample = 0;  // at 16 kHz
    std::size_t endSample = 0;
    int syllables = 1;
  };
  struct Reference {
    std::string voice;
    std::vector<std::int16_t> samples;  // 16 kHz mono
    std::vector<Word> words;
  };

  // The words of a sentence: whitespace-separated items less the punctuation around them;
  // items of punctuation alone are dropped.
  static std::vector<std::string> wordsOf(const std::string& sentence);
  static bool hasHangul(const std::string& text);
  // Syllables of a word: Hangul syllables, else groups of vowels (at least one).
  static int syllablesOf(const std::string& word);

  // True when espeak-ng could be set up (once per process).
  static bool available();
  static std::string version();
  // The reference of the sentence; nothing when it has no words, when espeak-ng fails, or
  // when the speech would run past maxSamples (synthesis stops there).
  static std::optional<Reference> synthesise(const std::string& sentence, std::size_t maxSamples,
                                             std::string* error = nullptr);
};

}  // namespace rt::speech
