#pragma once
// Recordings for the speech scorer's tests, made at test time: sentences spoken by espeak-ng
// (several voices, rates and pitches) and flite (English), converted by sox to 16-bit mono
// 16 kHz, padded with room silence, with white noise mixed in at a given SNR (a fixed seed, so
// every run hears the same noise). The sentences are split in two halves: one to calibrate
// the scorer on, one held out to report its rates on.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace parlo::test::speech {

struct Sentence {
  std::string text;
  bool korean;
};

// Calibration half first, held-out half second, each with Korean and English items.
inline const std::vector<Sentence>& calibrationSentences() {
  static const std::vector<Sentence> s = {
      {"안녕하세요 만나서 반갑습니다", true},      {"오늘 날씨가 정말 좋네요", true},
      {"화장실이 어디에 있어요", true},            {"주말에 친구와 영화를 봤어요", true},
      {"커피 한 잔 주세요", true},                 {"내일 다시 전화할게요", true},
      {"Good morning, how are you today?", false}, {"I would like a cup of coffee, please.", false},
      {"Where is the nearest subway station?", false}, {"My brother plays the guitar every weekend.", false},
      {"Could you speak a little more slowly?", false}, {"Thank you very much for your help.", false},
  };
  return s;
}
inline const std::vector<Sentence>& heldOutSentences() {
  static const std::vector<Sentence> s = {
      {"저는 한국어를 공부하고 있어요", true},     {"이것은 얼마예요", true},
      {"지하철역까지 어떻게 가요", true},          {"저는 김치찌개를 좋아해요", true},
      {"생일 축하합니다", true},                   {"우리 같이 점심 먹을까요", true},
      {"The weather is very nice today.", false},  {"I am studying Korean at school.", false},
      {"What time does the movie start?", false},  {"She has lived in Seoul for three years.", false},
      {"Please open the window.", false},          {"We are going to the beach tomorrow.", false},
  };
  return s;
}

struct Voice {
  std::string engine;  // "espeak" or "flite"
  std::string name;    // espeak-ng variant ("ko+f2") or flite voice ("slt")
  int rate = 175;      // espeak-ng words per minute
  int pitch = 50;      // espeak-ng pitch 0..99
  std::string label() const {
    return engine == "flite" ? "flite:" + name : name + "/s" + std::to_string(rate) + "/p" + std::to_string(pitch);
  }
};

// The learners' voices: espeak-ng variants other than the reference's own settings for both
// halves (the held-out half uses different variants), and for the held-out English items flite's.
inline std::vector<Voice> voicesFor(bool korean, bool heldOut) {
  const std::string l = korean ? "ko" : "en";
  std::vector<Voice> v;
  if (!heldOut) {
    v = {{"espeak", l + "+m3", 150, 40}, {"espeak", l + "+f2", 190, 65}, {"espeak", l + "+m1", 210, 50},
         {"espeak", l + "+f4", 160, 75}};
  } else {
    v = {{"espeak", l + "+m2", 165, 35}, {"espeak", l + "+f3", 200, 70}, {"espeak", l + "+m4", 140, 55},
         {"espeak", l + "+f1", 180, 60}};
  }
  // flite is the held-out synthesiser: its voices never enter the calibration half.
  if (!korean && heldOut) v.insert(v.end(), {{"flite", "rms"}, {"flite", "kal16"}});
  return v;
}

inline bool haveTools() {
  return std::system("command -v espeak-ng >/dev/null && command -v sox >/dev/null && command -v flite >/dev/null") == 0;
}

// 16-bit samples of a WAV file written by sox (the data chunk found by name).
inline std::vector<std::int16_t> readWav16(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::int16_t> out;
  std::size_t p = 12;
  while (p + 8 <= b.size()) {
    const std::uint32_t len = std::uint32_t(std::uint8_t(b[p + 4])) | std::uint32_t(std::uint8_t(b[p + 5])) << 8 |
                              std::uint32_t(std::uint8_t(b[p + 6])) << 16 | std::uint32_t(std::uint8_t(b[p + 7])) << 24;
    if (std::string(&b[p], 4) == "data") {
      for (std::size_t i = p + 8; i + 1 < b.size() && i < p + 8 + len; i += 2)
        out.push_back(std::int16_t(std::uint16_t(std::uint8_t(b[i])) | std::uint16_t(std::uint8_t(b[i + 1])) << 8));
      return out;
    }
    p += 8 + len + (len & 1);
  }
  return out;
}

inline std::string shellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The sentence spoken by the voice, 16 kHz, with 300 ms of silence before and 1 s after
// (so the end-pointer's trailing silence falls inside); empty when a tool failed.
inline std::vector<std::int16_t> speak(const std::string& text, const Voice& v, const std::string& dir, int index) {
  const std::string raw = dir + "/raw" + std::to_string(index) + ".wav";
  const std::string wav = dir + "/utt" + std::to_string(index) + ".wav";
  std::string cmd;
  if (v.engine == "flite") cmd = "flite -voice " + v.name + " -t " + shellQuote(text) + " -o " + raw;
  else
    cmd = "espeak-ng -v " + v.name + " -s " + std::to_string(v.rate) + " -p " + std::to_string(v.pitch) + " -w " + raw +
          " " + shellQuote(text);
  cmd += " >/dev/null 2>&1 && sox " + raw + " -r 16000 -c 1 -b 16 " + wav + " pad 0.3 1.0 >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) return {};
  auto s = readWav16(wav);
  std::remove(raw.c_str());
  std::remove(wav.c_str());
  return s;
}

// White noise mixed in at snrDb against the speech's level (its frames within 30 dB of the
// loudest), from a fixed seed; noise runs through the silences too, as in a room.
inline std::vector<std::int16_t> withNoise(const std::vector<std::int16_t>& s, double snrDb, unsigned seed = 7) {
  double loud = 0;
  std::vector<double> frameEnergy;
  for (std::size_t f = 0; f + 160 <= s.size(); f += 160) {
    double e = 0;
    for (std::size_t i = f; i < f + 160; ++i) e += double(s[i]) * s[i];
    frameEnergy.push_back(e / 160);
    loud = std::max(loud, e / 160);
  }
  double sum = 0;
  int n = 0;
  for (double e : frameEnergy)
    if (e > loud * 1e-3) { sum += e; ++n; }
  const double speechRms = n ? std::sqrt(sum / n) : 0;
  const double noiseRms = speechRms / std::pow(10.0, snrDb / 20.0);
  std::mt19937 rng(seed);
  std::normal_distribution<double> g(0.0, noiseRms);
  std::vector<std::int16_t> out(s.size());
  for (std::size_t i = 0; i < s.size(); ++i)
    out[i] = std::int16_t(std::clamp(std::lround(s[i] + g(rng)), -32768L, 32767L));
  return out;
}

// Noise alone (or digital silence at amplitude 0), `ms` long.
inline std::vector<std::int16_t> noiseOnly(double rms, int ms, unsigned seed = 11) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> g(0.0, rms);
  std::vector<std::int16_t> out(std::size_t(ms) * 16);
  for (auto& v : out) v = rms > 0 ? std::int16_t(std::clamp(std::lround(g(rng)), -32768L, 32767L)) : 0;
  return out;
}

inline std::vector<std::uint8_t> bytesOf(const std::vector<std::int16_t>& s) {
  std::vector<std::uint8_t> b;
  b.reserve(s.size() * 2);
  for (std::int16_t v : s) {
    b.push_back(std::uint8_t(std::uint16_t(v) & 0xFF));
    b.push_back(std::uint8_t(std::uint16_t(v) >> 8));
  }
  return b;
}

}  // namespace parlo::test::speech
