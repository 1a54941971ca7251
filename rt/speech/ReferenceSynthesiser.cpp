/*
 * Turns a sentence into 16 kHz speech with a sample range for each word. The sentence is split
 * into trimmed words and rejoined with single spaces; espeak-ng speaks that text while a callback
 * gathers audio and word events; the audio is resampled and the events are matched to words by
 * character position. The callback finds its target through a global pointer, so set-up, voice
 * choice and synthesis happen under one mutex, while resampling and word placement run outside it
 * on local data.
 */
#include "rt/speech/ReferenceSynthesiser.h"

#include <espeak-ng/speak_lib.h>
extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "rt/sound/FFmpeg.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>

#include "rt/speech/SpeechAudio.h"
#include "rt/text/Utf8.h"

namespace rt::speech {

namespace {

std::mutex& espeakMutex() {
  static std::mutex m;
  return m;
}

bool isHangulSyllable(char32_t c) { return c >= 0xAC00 && c <= 0xD7A3; }
bool isHangul(char32_t c) {
  return isHangulSyllable(c) || (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3130 && c <= 0x318F);
}
bool isSpace(char32_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0x3000 || c == 0xA0; }
// Beyond ASCII, whatever is not listed as punctuation or a no-break space counts as part of a
// word, so accented letters, Hangul and ideographs pass without a table.
bool isWordChar(char32_t c) {
  if (c < 0x80) return std::isalnum(static_cast<int>(c)) != 0 || c == '\'';
  return !(c >= 0x2000 && c <= 0x206F) && !(c >= 0x3000 && c <= 0x303F) && !(c >= 0xFF01 && c <= 0xFF0F) && c != 0xA0;
}

// The code points [from, to) as UTF-8.
std::string encode(const std::vector<char32_t>& cps, std::size_t from, std::size_t to) {
  std::string s;
  for (std::size_t i = from; i < to; ++i) rt::utf8::append(s, cps[i]);
  return s;
}

struct WordSpan {
  std::size_t first, last;  // code point range [first, last)
};

// Trims only the ends of each item, so inner punctuation stays: "(well-known), - ok" gives [1, 11)
// and [16, 18), and the lone dash gives no span.
std::vector<WordSpan> spansOf(const std::vector<char32_t>& cps) {
  std::vector<WordSpan> spans;
  std::size_t i = 0;
  while (i < cps.size()) {
    while (i < cps.size() && isSpace(cps[i])) ++i;
    std::size_t j = i;
    while (j < cps.size() && !isSpace(cps[j])) ++j;
    std::size_t a = i, b = j;
    while (a < b && !isWordChar(cps[a])) ++a;
    while (b > a && !isWordChar(cps[b - 1])) --b;
    if (a < b) spans.push_back({a, b});
    i = j;
  }
  return spans;
}

int sampleRate = 0;  // espeak-ng's output rate once set up, -1 when it failed

struct Capture {
  std::vector<short> samples;
  std::vector<int> wordStartsMs, wordPositions;
  std::size_t limit = 0;
  bool overLimit = false;
};

// The capture of the synthesis under way (set while the lock is held).
Capture* current = nullptr;

// Called by espeak-ng for each chunk of audio during espeak_Synth; answering 1 aborts the
// synthesis and 0 lets it go on. Word events carry milliseconds and a character position, which
// synthesise() later maps to samples and words.
int onSynth(short* wav, int count, espeak_EVENT* events) {
  Capture* capture = current;
  if (!capture) return 1;
  for (espeak_EVENT* e = events; e && e->type != espeakEVENT_LIST_TERMINATED; ++e) {
    if (e->type == espeakEVENT_WORD) {
      capture->wordStartsMs.push_back(e->audio_position);
      capture->wordPositions.push_back(e->text_position);
    }
  }
  if (wav && count > 0) capture->samples.insert(capture->samples.end(), wav, wav + count);
  // Tested after the chunk is stored, so the buffer can exceed the limit by up to one chunk. The
  // flag lets synthesise() tell this abort from a real failure.
  if (capture->samples.size() > capture->limit) {
    capture->overLimit = true;
    return 1;
  }
  return 0;
}

// Converts mono 16-bit audio to kSampleRate. An empty result stands for empty input as well as for
// a failure, and synthesise() reports both as "no audio".
std::vector<std::int16_t> resample(const std::vector<short>& in, int fromRate) {
  std::vector<std::int16_t> out;
  if (in.empty() || !FFmpeg::load()) return out;
  SwrContext* swr = nullptr;
  AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
  if (ffmpeg().swr_alloc_set_opts2(&swr, &mono, AV_SAMPLE_FMT_S16, kSampleRate, &mono, AV_SAMPLE_FMT_S16, fromRate, 0,
                          nullptr) < 0 || ffmpeg().swr_init(swr) < 0) {
    ffmpeg().swr_free(&swr);
    return out;
  }
  out.resize(std::size_t(ffmpeg().swr_get_out_samples(swr, int(in.size()))) + 64);
  const std::uint8_t* src = reinterpret_cast<const std::uint8_t*>(in.data());
  std::uint8_t* dst = reinterpret_cast<std::uint8_t*>(out.data());
  int got = ffmpeg().swr_convert(swr, &dst, int(out.size()), &src, int(in.size()));
  std::size_t total = got > 0 ? std::size_t(got) : 0;
  if (got >= 0) {
    dst = reinterpret_cast<std::uint8_t*>(out.data() + total);
    // A null input drains the samples the resampler still holds back for its filter; without this
    // call the end of the last word would be cut off.
    const int tail = ffmpeg().swr_convert(swr, &dst, int(out.size() - total), nullptr, 0);
    if (tail > 0) total += std::size_t(tail);
  }
  ffmpeg().swr_free(&swr);
  out.resize(total);
  return out;
}

// The caller must hold espeakMutex(). A failure is remembered as -1, so set-up is tried once and
// not repeated on later calls; DONT_EXIT keeps espeak-ng from ending the process when its data
// cannot be loaded.
bool setUpLocked() {
  if (sampleRate == 0) {
    const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
    sampleRate = rate > 0 ? rate : -1;
    if (sampleRate > 0) espeak_SetSynthCallback(onSynth);
  }
  return sampleRate > 0;
}

}  // namespace

std::vector<std::string> ReferenceSynthesiser::wordsOf(const std::string& sentence) {
  const auto cps = rt::utf8::decode(sentence);
  std::vector<std::string> words;
  for (const WordSpan& s : spansOf(cps)) words.push_back(encode(cps, s.first, s.last));
  return words;
}

bool ReferenceSynthesiser::hasHangul(const std::string& text) {
  for (char32_t c : rt::utf8::decode(text))
    if (isHangul(c)) return true;
  return false;
}

// Counts runs of vowel letters when there is no Hangul syllable: "reading" has "ea" and "i", so 2.
// Spelling alone decides, so the silent e of "made" counts too, and "123" gets the minimum of 1.
int ReferenceSynthesiser::syllablesOf(const std::string& word) {
  int hangul = 0, groups = 0;
  bool inVowel = false;
  for (char32_t c : rt::utf8::decode(word)) {
    if (isHangulSyllable(c)) ++hangul;
    const char32_t l = c < 0x80 ? char32_t(std::tolower(int(c))) : c;
    const bool vowel = l == 'a' || l == 'e' || l == 'i' || l == 'o' || l == 'u' || l == 'y';
    if (vowel && !inVowel) ++groups;
    inVowel = vowel;
  }
  return std::max(1, hangul ? hangul : groups);
}

bool ReferenceSynthesiser::available() {
  std::lock_guard lock(espeakMutex());
  return setUpLocked();
}

std::string ReferenceSynthesiser::version() {
  std::lock_guard lock(espeakMutex());
  const char* v = espeak_Info(nullptr);
  return v ? v : "";
}

std::optional<ReferenceSynthesiser::Reference> ReferenceSynthesiser::synthesise(const std::string& sentence,
                                                                               std::size_t maxSamples,
                                                                               std::string* error) {
  auto fail = [&](const char* why) -> std::optional<Reference> {
    if (error) *error = why;
    return std::nullopt;
  };
  const auto cps = rt::utf8::decode(sentence);
  const auto spans = spansOf(cps);
  if (spans.empty()) return fail("no words");
  // The words joined by single spaces, so that event positions map back to them.
  std::vector<char32_t> text;
  std::vector<WordSpan> placed;
  for (const WordSpan& s : spans) {
    if (!text.empty()) text.push_back(' ');
    // These ranges index the rejoined text, not the sentence: "Hi,  you" becomes "Hi you" with [0,
    // 2) and [3, 6).
    placed.push_back({text.size(), text.size() + (s.last - s.first)});
    text.insert(text.end(), cps.begin() + long(s.first), cps.begin() + long(s.last));
  }
  const std::string utf8 = encode(text, 0, text.size());

  Reference ref;
  ref.voice = hasHangul(sentence) ? "ko" : "en";
  Capture capture;
  int rate = 0;
  {
    std::lock_guard lock(espeakMutex());
    if (!setUpLocked()) return fail("espeak-ng is not available");
    rate = sampleRate;
    // The limit is counted at espeak-ng's own rate, plus one second of margin: at 22050 Hz, 160000
    // samples allow 220500 + 22050 = 242550.
    capture.limit = std::size_t(double(maxSamples) * rate / kSampleRate) + std::size_t(rate);
    if (espeak_SetVoiceByName(ref.voice.c_str()) != EE_OK) return fail("no voice");
    // espeak-ng keeps these settings between calls, so they are set as absolute values (last
    // argument 0) before each synthesis.
    espeak_SetParameter(espeakRATE, espeakRATE_NORMAL, 0);
    espeak_SetParameter(espeakPITCH, 50, 0);
    espeak_SetParameter(espeakRANGE, 50, 0);
    espeak_SetParameter(espeakVOLUME, 100, 0);
    espeak_SetParameter(espeakWORDGAP, 0, 0);
    espeak_SetParameter(espeakPUNCTUATION, espeakPUNCT_NONE, 0);
    // In synchronous mode the callbacks run inside espeak_Synth, so the pointer to this local
    // capture is needed only until the call returns; it must be cleared before the lock is
    // released.
    current = &capture;
    const espeak_ERROR e = espeak_Synth(utf8.c_str(), utf8.size() + 1, 0, POS_CHARACTER, 0,
                                        espeakCHARS_UTF8, nullptr, nullptr);
    current = nullptr;
    if (e != EE_OK && !capture.overLimit) return fail("synthesis failed");
  }
  if (capture.overLimit) return fail("the sentence is longer than the input limit");
  ref.samples = resample(capture.samples, rate);
  if (ref.samples.empty()) return fail("no audio");

  // Each word starts at the first word event inside it. espeak-ng may give several words one
  // event: the words without one share the time up to the next event by their lengths.
  const std::size_t total = ref.samples.size();
  std::vector<long> starts(placed.size(), -1);
  for (std::size_t k = 0; k < capture.wordPositions.size(); ++k) {
    const long pos = capture.wordPositions[k] - 1;  // events count characters from 1
    for (std::size_t w = 0; w < placed.size(); ++w) {
      // The range takes in the space after the word, which belongs to no other word. Only the
      // first event of a word sets its start; later ones inside it are ignored.
      if (pos >= long(placed[w].first) && pos < long(placed[w].last) + 1 && starts[w] < 0) {
        starts[w] = std::clamp(long(double(capture.wordStartsMs[k]) * kSampleRate / 1000.0), 0L, long(total));
        break;
      }
    }
  }
  // The loop below relies on the first word of each group having a start. Later groups begin at a
  // word with an event, so only word 0 needs this default.
  if (starts[0] < 0) starts[0] = 0;
  for (std::size_t w = 0; w < placed.size();) {
    std::size_t next = w + 1;
    while (next < placed.size() && starts[next] < 0) ++next;
    // Words w to next - 1 share one event. With from 1000, to 5000 and lengths of 2 and 6
    // characters, the starts become 1000 and 1000 + 4000 * 2 / 8 = 2000.
    const long from = starts[w], to = next < placed.size() ? std::max(starts[next], from) : long(total);
    double chars = 0;
    for (std::size_t k = w; k < next; ++k) chars += double(placed[k].last - placed[k].first);
    double at = double(from);
    for (std::size_t k = w; k < next; ++k) {
      // Raising a start to the one before it keeps the starts in order even when events are not,
      // so no word ends before it begins.
      starts[k] = std::max(long(at), k > 0 ? starts[k - 1] : 0L);
      at += double(to - from) * double(placed[k].last - placed[k].first) / std::max(chars, 1.0);
    }
    w = next;
  }
  for (std::size_t w = 0; w < placed.size(); ++w) {
    Word word;
    word.text = encode(text, placed[w].first, placed[w].last);
    word.startSample = std::size_t(starts[w]);
    // A word lasts until the next one starts, so a pause counts towards the word before it, and
    // the last word runs to the end of the audio.
    word.endSample = w + 1 < placed.size() ? std::size_t(starts[w + 1]) : total;
    word.syllables = syllablesOf(word.text);
    ref.words.push_back(std::move(word));
  }
  return ref;
}

}  // namespace rt::speech
