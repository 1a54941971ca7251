// The script panel at a time report, on a 200-line script in a 400 x 300 panel: a report
// that changes no look, and one that moves the focus to the next line (two lines restyled,
// the flow recomposed, the new line scrolled into view).
#include <benchmark/benchmark.h>

#include "rt/core/Runtime.h"
#include "rt/display/Stage.h"
#include "rt/fonts/FontRegistry.h"
#include "tests/vela/engine/component/StandInElement.h"
#include "vela/engine/VLConfig.h"
#include "vela/engine/component/VLSyncBox.h"

namespace {

void registerFonts() {
  static bool done = [] {
    auto& reg = rt::FontRegistry::instance();
    reg.registerFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    reg.registerFont("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc");
    return true;
  }();
  (void)done;
}

// A player standing at a time the benchmark sets, playing the whole media.
class ClockPlayer : public vela::MediaPlayer {
public:
  double at = 0;
  bool playing() const override { return true; }
  double duration() const override { return 200 * 3000; }
  double currentTime() const override { return at; }
  double currentTime_real() const override { return at; }
  double starttime() const override { return 0; }
  double endtime() const override { return duration(); }
};

struct Fixture {
  std::unique_ptr<rt::Runtime> runtime = std::make_unique<rt::Runtime>();
  parlo::test::StandInElement element;
  std::shared_ptr<ClockPlayer> player = rt::make<ClockPlayer>();
  std::shared_ptr<vela::VLSyncBox> panel;
  Fixture() {
    registerFonts();
    element.m_player = player.get();
    panel = rt::make<vela::VLSyncBox>(&element);
    element.m_box = panel.get();
    runtime->stage().addChild(panel);
    auto f = [](std::uint32_t c, double size) {
      auto r = std::make_shared<vela::RichTextFormat>();
      r->color = c;
      r->fontSize = size;
      r->fontFamily = "DejaVu Sans";
      return r;
    };
    panel->setFormat("", "", f(0, 18), f(0xFF, 18), f(0xFF0000, 18), f(0x8000, 14), f(0xA0A0, 14), f(0xC000C0, 14));
    panel->resize(400, 300);
    vela::Json a = vela::Json::array();
    for (int i = 0; i < 200; ++i)
      a.push_back({{"src", "Line " + std::to_string(i) + " of the script, as the speaker says it"},
                   {"translation", {{"en", "대본의 " + std::to_string(i) + "번째 줄입니다"}}},
                   {"stime", i * 3000}, {"etime", i * 3000 + 3000}});
    vela::VLConfig::scriptLanguage = vela::VLConfig::SCRIPT_ENGKOR;
    panel->setSyncs(vela::VLSyncObj::parse(&element, a.dump(), false));
  }
  ~Fixture() { panel->uninit(); }
};

void BM_ReportWithoutChange(benchmark::State& state) {
  Fixture fx;
  fx.player->at = 100 * 3000 + 100;
  fx.panel->playTimeChanged();
  for (auto _ : state) {
    fx.player->at += 0.001;
    benchmark::DoNotOptimize(fx.panel->playTimeChanged());
  }
  if (fx.panel->focusedIdx() != 100) state.SkipWithError("focus moved");
}
BENCHMARK(BM_ReportWithoutChange)->Unit(benchmark::kMicrosecond);

void BM_ReportMovingTheFocus(benchmark::State& state) {
  Fixture fx;
  fx.player->at = 100 * 3000 + 100;
  fx.panel->playTimeChanged();
  int next = 101;
  for (auto _ : state) {
    // Forward by one line; every 40 lines back to line 100 (a move back re-marks the lines).
    fx.player->at = next * 3000 + 100;
    benchmark::DoNotOptimize(fx.panel->playTimeChanged());
    next = next >= 140 ? 100 : next + 1;
  }
}
BENCHMARK(BM_ReportMovingTheFocus)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
