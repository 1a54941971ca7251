// A talk page whose dialogue has 500 lines (two roles with served icons, the learner's icon,
// Korean and Latin sentences): the time from the page's `load` until every line of the dialogue
// is laid out with real text layout (the box ready to play), and that time per line.
#include <benchmark/benchmark.h>

#include "bench/PageBench.h"
#include "rt/image/ImageCodec.h"
#include "vela/engine/element/activity/VLTalkBox.h"
#include "vela/engine/element/base/VLContainer.h"

namespace {

using parlo::bench::Clock;
using parlo::bench::msSince;
using parlo::bench::PageBench;

// Builds one page document holding a talk box and its 500-line script, then loads a fresh page
// from it on each iteration against icons served by the shared bench instance. Only the stretch
// from load to the box reporting ready is timed, by hand, so building and closing the page stay
// out of the figure. A missing box, a timeout or a wrong line count ends the run with an error
// instead of a time.
constexpr int kLines = 500;

// OR-ing in the top byte makes the fill opaque: 0x66BB6A becomes 0xFF66BB6A.
std::string png(int w, int h, std::uint32_t rgb) {
  const auto bytes = rt::ImageCodec::encodePng(rt::BitmapData(w, h, true, 0xFF000000u | rgb));
  return std::string(bytes.begin(), bytes.end());
}

std::string talkPage(PageBench& b) {
  vela::Json groups = vela::Json::array();
  for (int i = 0; i < kLines; ++i) {
    // Role follows i % 2 and language i % 3, so the mix repeats every six lines: 0 is A in
    // English, 1 is B in Korean, 3 is B in English. The number at the end keeps every sentence
    // different.
    const std::string text = std::string(i % 2 ? "B: " : "A: ") +
                             (i % 3 ? "오늘은 날씨가 정말 좋네요. 공원에 {산책}하러 갈까요? " + std::to_string(i)
                                    : "Shall we take a {walk} in the park today, line " + std::to_string(i) + "?");
    groups.push_back({{"id", "id_talk_script_" + std::to_string(i)},
                      {"data", vela::Json::array({vela::Json{{"type", "text"}, {"src", text}},
                                                  vela::Json{{"type", "audio"}, {"src", "m/" + std::to_string(i) + ".mp3"}},
                                                  vela::Json{{"type", "translation"}, {"src", {{"en", "line"}}}}})}});
  }
  vela::Json activity = {{"activity_type", "tk"}, {"talk_script_cnt", kLines}, {"groups", groups}};
  vela::Json data = {{"viewTipe", 1},
                     {"myIconURL", b.url("/talk/me.png?v=2")},
                     {"A", {{"icon", b.url("/talk/a.png")}, {"bgColor_N", "#FFE0D6"}}},
                     {"B", {{"icon", b.url("/talk/b.png")}, {"bgColor_N", "#D6F1FC"}}}};
  auto attr = [](const std::string& s) {
    std::string q;
    // Both JSON texts sit in single-quoted attributes, so an apostrophe would end the value early
    // and a bare ampersand would start an entity. The double quotes of the JSON can stay as they
    // are.
    for (char c : s) q += c == '\'' ? std::string("&apos;") : c == '&' ? std::string("&amp;") : std::string(1, c);
    return q;
  };
  return "<pages xmlns:zeto='http://parlo.local/vela/'><zeto:page style='width:800px;height:600px' data-activity='" +
         attr(activity.dump()) +
         "'><zeto:talkbox id='talk' style='width:760px;height:500px;font-size:20px;margin-left:8px;margin-right:8px;"
         "margin-top:4px;margin-bottom:4px' data='" +
         attr(data.dump()) + "'/></zeto:page></pages>";
}

void BM_TalkBoxLoadsItsLines(benchmark::State& state) {
  auto& b = PageBench::instance();
  b.put("/talk/a.png", png(48, 48, 0xFF8A65));
  b.put("/talk/b.png", png(48, 48, 0x4FC3F7));
  b.put("/talk/me.png", png(32, 32, 0x66BB6A));
  const std::string doc = talkPage(b);
  double total = 0;
  int runs = 0;
  for (auto _ : state) {
    std::string error;
    auto page = b.make(doc, &error);
    auto* box = page ? dynamic_cast<vela::VLTalkBox*>(
                           dynamic_cast<vela::VLContainer*>(page.get())->getChildByID("talk", false))
                     : nullptr;
    if (!box) {
      state.SkipWithError(("no dialogue: " + error).c_str());
      break;
    }
    b.stage().addChild(page);
    // The clock starts once the page is built and on the stage, which leaves parsing of the
    // document out.
    const auto t0 = Clock::now();
    page->load();
    page->resized();
    const bool ready = b.rt().waitFor([box] { return box->isReady(); }, 20000);
    const double ms = msSince(t0);
    // Being ready is not enough: a box holding fewer scripts would give a flatteringly short time.
    if (!ready || box->scripts().size() != kLines) {
      state.SkipWithError("the dialogue did not lay out its lines");
      b.close(page);
      break;
    }
    // Manual time is given in seconds, hence the division.
    state.SetIterationTime(ms / 1000.0);
    total += ms;
    ++runs;
    b.close(page);
  }
  if (runs) {
    // Mean per run, then per line: 5 runs totalling 1000 ms give 200 ms a run and 0.4 ms a line.
    state.counters["ms_per_line"] = total / runs / kLines;
    state.counters["lines"] = kLines;
  }
}
BENCHMARK(BM_TalkBoxLoadsItsLines)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
