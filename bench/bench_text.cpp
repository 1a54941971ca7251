// Rich-text composition: a 2,000-character Korean and English flow of 100 spans in a
// 600 px column, composed from scratch, and one span restyled then recomposed.
#include <benchmark/benchmark.h>

#include "rt/core/Runtime.h"
#include "rt/display/Stage.h"
#include "rt/fonts/FontRegistry.h"
#include "rt/text/CompositionArea.h"
#include "rt/text/TextFlow.h"
#include "rt/text/Utf8.h"

namespace {

void registerFonts() {
  static bool done = [] {
    auto& reg = rt::FontRegistry::instance();
    reg.registerFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    reg.registerFont("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");
    reg.registerFont("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc");
    return true;
  }();
  (void)done;
}

// 100 spans of 20 characters each (2,000 in all), alternating Korean and English, in 10
// paragraphs of 10 spans, like the lines of a script panel.
struct Fixture {
  std::unique_ptr<rt::Runtime> runtime = std::make_unique<rt::Runtime>();
  std::shared_ptr<rt::DisplayObjectContainer> container = rt::make<rt::DisplayObjectContainer>();
  std::shared_ptr<rt::TextFlow> flow = rt::makeElement<rt::TextFlow>();
  std::vector<std::shared_ptr<rt::SpanElement>> spans;
  Fixture() {
    registerFonts();
    runtime->stage().addChild(container);
    rt::TextFormat f;
    f.fontFamily = "DejaVu Sans";
    f.fontSize = 16;
    f.locale = "ko";
    flow->setFormat(f);
    const std::string korean = "오늘은 학교에서 한국어를 배워요 ";   // 19 characters + 1
    const std::string english = "Learners read along ";             // 20 characters
    for (int p = 0; p < 10; ++p) {
      auto para = rt::makeElement<rt::ParagraphElement>();
      for (int s = 0; s < 10; ++s) {
        std::string t = (s % 2 == 0) ? rt::utf8::substr(korean + korean, 0, 20) : english;
        auto span = rt::makeElement<rt::SpanElement>(t);
        para->addChild(span);
        spans.push_back(span);
      }
      flow->addChild(para);
    }
    flow->setArea(std::make_shared<rt::CompositionArea>(container, 600, rt::CompositionArea::UNLIMITED));
  }
};

void BM_ComposeFlow(benchmark::State& state) {
  Fixture fx;
  for (auto _ : state) {
    // Every paragraph laid out afresh, as on the first composition.
    fx.flow->area()->setCompositionSize(600, rt::CompositionArea::UNLIMITED);
    fx.flow->noteAllDamaged();
    fx.flow->compose();
    benchmark::DoNotOptimize(fx.flow->numLines());
  }
  state.counters["lines"] = fx.flow->numLines();
  state.counters["chars"] = fx.flow->textLength() - 10;
}
BENCHMARK(BM_ComposeFlow)->Unit(benchmark::kMillisecond);

void BM_RestyleSpanAndRecompose(benchmark::State& state) {
  Fixture fx;
  fx.flow->compose();
  rt::TextFormat normal, focused;
  focused.color = 0xCC0000;
  focused.fontWeight = rt::FontWeight::Bold;
  bool on = false;
  for (auto _ : state) {
    on = !on;
    fx.spans[55]->setFormat(on ? focused : normal);  // a span in the sixth paragraph
    fx.flow->compose();
  }
}
BENCHMARK(BM_RestyleSpanAndRecompose)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
