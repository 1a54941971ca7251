// Parses the inline styles of a typical content page (lengths, colours, borders, transforms,
// comments and inheritance) and reports the time per style; then each kind of style alone, as
// the kinds differ twofold (a border shorthand becomes three properties and several strings)
// and the page figure moves with the mix. The page's styles repeat, as a page's do, and a text
// parsed before is copied; each kind alone is a first parse every time. Figures are for a
// Release build without sanitizers (an ASan build is about nine times slower) and rise with the
// machine's load.
#include <benchmark/benchmark.h>

#include <iterator>
#include <string>
#include <vector>

#include "vela/engine/VLStyle.h"

namespace {

struct Sample {
  const char* kind;
  const char* text;
};

const Sample kSamples[] = {
    {"layout",
     "position:absolute; left:12px; top:40px; width:320px; height:auto; color:#333333; font-size:18px;"},
    {"box+border",
     "-zeto-horizontal-position: 50%; -zeto-vertical-position: 10%; width: 80%; border: 2px solid #FF8800;"
     " border-radius: 8px; background-color: rgba(255, 255, 255, 0.8); padding: 10px;"},
    {"transform",
     "transform: rotate(12deg) scale(1.2); -webkit-transform: rotate(12deg) scale(1.2); opacity:0.9;"},
    {"font",
     "font-family:Noto Sans CJK KR;font-weight:bold;text-align:center;line-height:150%;/* title */"},
    {"borders",
     "border-left:1px dashed #999999;border-bottom:3px solid rgba(0,0,0,0.5);margin-left:4px;margin-top:2px"},
    {"background",
     "background:url(/zeto-common_lib_url/img/bg.png) no-repeat; background-size: cover ;\n\t-zeto-box-type:underline;"},
    {"shadows",
     "text-shadow:2 2 4 #000000; -zeto-box-shadow-alpha:0.4; box-shadow:2px 2px 6px #000000; zIndex:3"},
};

std::vector<std::string> pageStyles(std::size_t n) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back(kSamples[i % std::size(kSamples)].text);
  return out;
}

void BM_ParseInlineStyles(benchmark::State& state) {
  const auto styles = pageStyles(10000);
  auto page = vela::VLStyle::parseString("color:#000000;font-size:16px;font-family:Roboto");
  for (auto _ : state) {
    for (const auto& s : styles) {
      auto st = vela::VLStyle::parseString(s, page);
      benchmark::DoNotOptimize(st->getStyle("color"));
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long long>(styles.size()));
  state.counters["ns_per_style"] = benchmark::Counter(static_cast<double>(styles.size()) * state.iterations(),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ParseInlineStyles)->Unit(benchmark::kMillisecond);

void BM_ParseOneKindOfStyle(benchmark::State& state) {
  const Sample& sample = kSamples[state.range(0)];
  const std::string text = sample.text;
  auto page = vela::VLStyle::parseString("color:#000000;font-size:16px;font-family:Roboto");
  for (auto _ : state) {
    vela::VLStyle::forgetParsedTexts();  // each a first parse, not a copy of the last (a map's clear)
    auto st = vela::VLStyle::parseString(text, page);
    benchmark::DoNotOptimize(st->getStyle("color"));
  }
  state.SetLabel(sample.kind);
}
BENCHMARK(BM_ParseOneKindOfStyle)->DenseRange(0, std::size(kSamples) - 1)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
