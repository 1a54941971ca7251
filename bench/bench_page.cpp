// A page document of 200 styled elements, as a content author writes one: text boxes of Korean
// and English text, images (some framed), and boxes at every anchor with pixel and percent
// sizes, paddings, borders of every shape, colour, palette and gradient fills, shadows and
// turns. Its pictures come from the sample service in-process.
//  - BM_Page200FirstFrame: the page made from its document (set-up), loaded and laid out until
//    its pictures are there (layout), and its first frame drawn to a bitmap (draw); reported
//    per phase (aim for the three together: under 20 ms); its texts' layouts kept from the
//    last open serve it, as they do a page opened again (and so do its style texts parsed and
//    its pictures decoded). BM_Page200FirstFrameCold: the same with every paragraph laid out,
//    every style text parsed and every picture decoded anew.
//  - BM_Page200Frame: once laid out, a frame in which every element has a new animated pose
//    composed and drawn: /0 every element moved by a fraction of a pixel (its kept layers
//    follow; aim: under 4 ms), /1 moved, turned and faded as well (every element drawn again).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "bench/PageBench.h"
#include "rt/display/Renderer.h"
#include "rt/image/ImageCodec.h"
#include "rt/text/TextEngine.h"
#include "vela/common/action/utils/AniData.h"
#include "vela/common/util/XMLUtil.h"
#include "vela/engine/VLStyle.h"
#include "vela/engine/format/model/VLElementGeom.h"
#include "vela/engine/loader/VLDecodedPictures.h"

namespace {

using parlo::bench::Clock;
using parlo::bench::msSince;
using parlo::bench::PageBench;

constexpr int kElements = 200;

const char* const kTexts[] = {"안녕하세요? 저는 민수예요.", "Nice to meet you.", "반가워요. 저는 지아예요.",
                              "듣고 따라 하세요.", "이름이 뭐예요?", "Listen and repeat."};

std::string placeOf(int i) {
  static const char* anchors[] = {"left-top", "center-middle", "right-bottom", "left-bottom", "right-top"};
  std::string s = std::string("-zeto-position-base:") + anchors[i % 5] + ";-zeto-horizontal-position:" +
                  std::to_string(i * 37 % 400) + "px;-zeto-vertical-position:" + std::to_string(i * 53 % 300) + "px;";
  s += i % 8 == 0 ? "width:10%;height:8%;"
                  : "width:" + std::to_string(40 + i % 60) + "px;height:" + std::to_string(30 + i % 40) + "px;";
  return s + "padding:" + std::to_string(i % 6) + "px;";
}

std::string decorationOf(int i) {
  static const char* fills[] = {
      "background-color:#3399FF",
      "background-color:rgba(255,0,0,0.5)",
      "-zeto-background-random:[255,65280]",
      "background:linear-gradient(90deg,rgba(255,0,0,1) 0%,rgba(0,0,255,1) 100%)",
      "background:radial-gradient(30% 40%,ellipse cover,rgba(255,255,255,1) 0%,rgba(0,128,0,1) 100%)",
  };
  static const char* borders[] = {
      "border:2px solid #000000",
      "border:3px dashed #333333;border-radius:12px",
      "border:2px solid #AA0000;-zeto-border-shape:ellipse",
      "border:2px solid #004400;-zeto-border-connection-type:bubble;-zeto-border-connection-point:10 10;"
      "border-radius:8px",
      "",
  };
  std::string s = std::string(fills[i % 5]) + ";" + borders[(i / 5) % 5] + ";";
  if (i % 10 == 7) s += "box-shadow:4px 3px 6px #000000;";
  if (i % 9 == 4) s += "transform:rotate(15deg);";
  return s;
}

// The page document: a quarter text boxes, a quarter images, half decorated boxes.
std::string pageDocument() {
  std::string xml = std::string("<pages xmlns:zeto=\"") + vela::XMLUtil::ZETO_URI +
                    "\"><zeto:page id=\"p\" data-activity='{\"activity_type\":\"nm\"}' "
                    "style=\"width:1024px;height:768px;background-color:#FFFFFF\">";
  for (int i = 0; i < kElements; ++i) {
    const std::string id = " id=\"e" + std::to_string(i) + "\"";
    switch (i % 4) {
      case 0:
        xml += "<div" + id + " style=\"" + placeOf(i) + "width:" + std::to_string(120 + i % 80) +
               "px;height:60px;font-size:" + std::to_string(14 + i % 10) + "px;color:#333333;" +
               (i % 8 == 0 ? "background-color:#FFF0D0;border:1px solid #CC8800" : "") + "\"><p>" +
               kTexts[i % 6] + "</p><p><span style=\"color:#777777\">" + kTexts[(i + 1) % 6] + "</span></p></div>";
        break;
      case 1:
        xml += "<img" + id + " src=\"pic" + std::to_string(i % 3) + ".png\" style=\"" + placeOf(i) +
               (i % 3 == 0 ? "border:3px solid #FFFFFF;box-shadow:2px 2px 4px #666666" : "") + "\"/>";
        break;
      default:
        xml += "<zeto:bgbox" + id + " style=\"" + placeOf(i) + decorationOf(i) + "\"/>";
    }
  }
  return xml + "</zeto:page></pages>";
}

PageBench& bench() {
  static PageBench& b = [&]() -> PageBench& {
    PageBench& p = PageBench::instance();
    for (int k = 0; k < 3; ++k) {
      rt::BitmapData pic(80 + 40 * k, 60 + 20 * k, true, 0xFF000000u | (0x30A050u << (k * 4)));
      pic.fillRect(rt::Rectangle(0, 0, 40, 30), 0xFFFFCC00u);
      p.put("/page200/assets/pic" + std::to_string(k) + ".png", rt::ImageCodec::encodePng(pic));
    }
    p.setBaseURL(p.url("/page200"));
    return p;
  }();
  return b;
}

// cold: the paragraph layouts, parsed style texts and decoded pictures kept from the last open
// are forgotten before each open (a page never seen before), else they serve it (a page opened
// again).
void firstFrame(benchmark::State& state, bool cold) {
  PageBench& b = bench();
  const std::string doc = pageDocument();
  PageBench::OpenTimes times;
  const rt::Renderer::Work w0 = rt::Renderer::work();
  for (auto _ : state) {
    auto page = b.openTimed(doc, times);
    if (!page) {
      state.SkipWithError("the page did not load");
      return;
    }
    benchmark::ClobberMemory();
    state.PauseTiming();
    b.close(page);  // returned to the pools outside the timing
    if (cold) {
      rt::TextEngine::forgetLayouts();
      vela::VLStyle::forgetParsedTexts();
      vela::VLDecodedPictures::clear();
    }
    state.ResumeTiming();
  }
  // The frame is kept in $PARLO_BENCH_OUT when set (to look at it).
  if (const char* keep = std::getenv("PARLO_BENCH_OUT")) b.writePng(std::string(keep) + "/page200.png");
  const double n = double(state.iterations());
  state.counters["setup_ms"] = times.setUp / n;
  state.counters["layout_ms"] = times.layout / n;
  state.counters["draw_ms"] = times.draw / n;
  // The offscreen layers the first frames drew, and their pixels.
  const rt::Renderer::Work w1 = rt::Renderer::work();
  state.counters["layers"] = double(w1.layers - w0.layers) / n;
  state.counters["Mpx"] = double(w1.pixels - w0.pixels) / 1e6 / n;
}

void BM_Page200FirstFrame(benchmark::State& state) { firstFrame(state, false); }
void BM_Page200FirstFrameCold(benchmark::State& state) { firstFrame(state, true); }

void BM_Page200Frame(benchmark::State& state) {
  PageBench& b = bench();
  auto page = b.make(pageDocument());
  if (!page || !b.layOut(page)) {
    state.SkipWithError("the page did not load");
    b.close(page);
    return;
  }
  std::vector<vela::VLElement*> elements = static_cast<vela::VLContainer&>(*page).childElements();
  const bool turnAndFade = state.range(0) != 0;
  std::uint32_t t = 0;
  auto frame = [&] {
    ++t;
    const double dx = (t % 2) ? 0.25 : -0.25;
    for (auto* e : elements) {
      auto* g = e->geom();
      g->aniPush(vela::AniData::getInstance(vela::AniData::MOVE, rt::Point(dx, 0), std::nullopt, 0, t, -1));
      if (turnAndFade) {
        g->aniPush(vela::AniData::getInstance(vela::AniData::ROTATE, double(t % 4), rt::Point(20, 20), 0, t, -1));
        g->aniPush(vela::AniData::getInstance(vela::AniData::ALPHA, 0.75 + (t % 2) * 0.25, std::nullopt, 0, t, -1));
      }
      g->aniApply();
    }
    b.draw();
  };
  // Untimed: the first frames make the elements' kept layers.
  b.draw();
  for (int i = 0; i < 5; ++i) frame();
  const rt::Renderer::Work w0 = rt::Renderer::work();
  for (auto _ : state) {
    frame();
    benchmark::ClobberMemory();
  }
  // What a frame drew beyond compositing kept layers.
  const rt::Renderer::Work w1 = rt::Renderer::work();
  state.counters["layers"] = double(w1.layers - w0.layers) / double(state.iterations());
  state.counters["Mpx"] = double(w1.pixels - w0.pixels) / 1e6 / double(state.iterations());
  b.close(page);
}

}  // namespace

BENCHMARK(BM_Page200FirstFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Page200FirstFrameCold)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Page200Frame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
