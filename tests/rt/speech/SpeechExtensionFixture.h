#pragma once
// A speech-evaluation context over a fresh data folder, with helpers that stream samples to it
// in chunks and read its result back, as the engine-side wrapper does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rt/ext/ExtensionContext.h"
#include "rt/speech/UtteranceEvaluationExtension.h"
#include "tests/rt/speech/SpeechCorpus.h"
#include "tests/support/TestSupport.h"

namespace parlo::test::speech {

struct Result {
  std::int64_t stop = -1;
  std::int64_t utt = -1, holistic = -1, start = -1, end = -1;
  std::vector<std::string> words;
  std::vector<std::int64_t> wordScores;
  bool operator==(const Result&) const = default;
};

class SpeechExtensionTest : public ::testing::Test {
protected:
  void SetUp() override {
    rt::registerSpeechEvaluation();
    dataDir = parlo::test::tempDir("speech");
    ctx = rt::ExtensionContext::createExtensionContext(rt::speech::UtteranceEvaluationExtension::ID);
    ASSERT_NE(ctx, nullptr);
  }
  rt::ExtensionValue call(const std::string& name, std::vector<rt::ExtensionValue> args = {}) {
    return ctx->call(name, args);
  }
  std::int64_t num(const std::string& name, std::vector<rt::ExtensionValue> args = {}) {
    return rt::extensionInt(call(name, std::move(args)));
  }
  bool init(std::int64_t maxSamples = 30 * 16000) {
    return rt::extensionText(call("Init", {dataDir, maxSamples})).has_value();
  }
  // Streams the samples in chunks of chunkBytes bytes until a code other than 0; the codes.
  std::vector<std::int64_t> feed(const std::vector<std::int16_t>& samples, std::size_t chunkBytes = 3200) {
    const auto bytes = bytesOf(samples);
    std::vector<std::int64_t> codes;
    for (std::size_t at = 0; at < bytes.size(); at += chunkBytes) {
      const std::size_t n = std::min(chunkBytes, bytes.size() - at);
      rt::ExtensionBytes chunk(bytes.begin() + long(at), bytes.begin() + long(at + n));
      codes.push_back(num("ProcessInputBuffer", {chunk, std::int64_t(n)}));
      if (codes.back() != 0) break;
    }
    return codes;
  }
  Result result() {
    Result r;
    r.stop = num("StopProcess");
    r.utt = num("GetUttScore");
    r.holistic = num("GetHolisticScore");
    r.start = num("GetAsrStartTime");
    r.end = num("GetAsrEndTime");
    for (std::int64_t i = 0, n = num("GetNoWords"); i < n; ++i) {
      r.words.push_back(rt::extensionText(call("GetWordName", {i})).value_or("?"));
      r.wordScores.push_back(num("GetWordScore", {i}));
    }
    return r;
  }
  // One try of a sentence: the last processing code and the result.
  std::pair<std::int64_t, Result> evaluate(const std::string& sentence, const std::vector<std::int16_t>& samples,
                                           std::size_t chunkBytes = 3200) {
    EXPECT_EQ(num("SetScriptText", {sentence}), 0) << sentence;
    const auto codes = feed(samples, chunkBytes);
    return {codes.empty() ? 0 : codes.back(), result()};
  }
  std::string dataDir;
  std::shared_ptr<rt::ExtensionContext> ctx;
};

}  // namespace parlo::test::speech
