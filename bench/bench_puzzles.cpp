// The puzzles with 200 pieces: the engine's work per pointer move of a drag, per release (the
// drop test over 200 blanks or targets, the capacity rules, the report, the glide's start), per
// frame with 200 pieces gliding, and that frame drawn (damage-only redraw, as the window does).
// Word bank: 200 words, a question text of 200 blanks. Object puzzle: 200 pieces, 200 targets.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "rt/core/Runtime.h"
#include "rt/display/Stage.h"
#include "rt/fonts/FontRegistry.h"
#include "vela/engine/VLConfig.h"
#include "vela/engine/VLFont.h"
#include "vela/common/pool/DelayPool.h"
#include "vela/engine/element/VLContentElements.h"
#include "vela/engine/element/activity/VLPuzzleSrc.h"
#include "vela/engine/element/activity/VLPuzzleSrcBox.h"
#include "vela/engine/element/activity/VLPuzzleSrcText.h"
#include "vela/engine/element/activity/VLPuzzleTgt.h"
#include "vela/engine/element/activity/VLActivityText.h"
#include "vela/engine/element/base/VLPage.h"
#include "vela/engine/element/base/VLPageHost.h"

namespace {

// Both page builders make this many pieces, and the release benchmarks wrap their piece and target
// indices with it, so pages and loops must share the one value. It should stay even: the reversed
// answers below then match no position.
constexpr int N = 200;
using Clock = std::chrono::steady_clock;

// The static's initialiser runs on the first call only, so every Engine can call this and the font
// is registered once per process.
void registerFonts() {
  static bool done = [] {
    auto& reg = rt::FontRegistry::instance();
    reg.registerFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    vela::VLFont::resetList();
    vela::VLConfig::defaultFormat()->fontFamily = "DejaVu Sans";
    return true;
  }();
  (void)done;
}

// Builds the page as XML with its JSON settings in a single-quoted attribute, so the JSON's double
// quotes need no escaping. Words w0 to w199 go into the bank, and the same words in braces form
// the question text. With drag false the page is the one the glide benchmarks tap.
std::string wordBankPage(bool drag) {
  std::string words, src;
  for (int i = 0; i < N; ++i) {
    words += std::string(i ? "," : "") + "\"w" + std::to_string(i) + "\"";
    src += "{w" + std::to_string(i) + "} ";
  }
  // Reversed: the pieces the taps put in order are wrong, so input stays open round after round.
  std::string correct;
  // Gives 200,199,...,1. Position i + 1 would equal N - i only if 2i were 199, so no piece tapped
  // in order lands on its own answer.
  for (int i = 0; i < N; ++i) correct += std::string(i ? "," : "") + std::to_string(N - i);
  return R"(<zeto:page style="width:1024px;height:768px" data-activity='{"activity_type":"pz","pz-src-data":[)" + words +
         R"(],"correct-answer":"[)" + correct + R"(]","gap-of-puzzle":2,"puzzle-same-bound":{"w":40,"h":16},"is_drag_drop":)" +
         (drag ? "true" : "false") +
         R"(}'><zeto:activitytext id="q" data-quiz-question-text="true" src=")" + src +
         R"(" style="width:1000px;height:420px;font-size:12px" data-activity-style="-zeto-box-type:border"/>)"
         R"(<zeto:puzzlesrcbox id="bank" style="-zeto-vertical-position:440px;width:1000px;height:320px;background-color:#FFCC00"/></zeto:page>)";
}

std::string objectPuzzlePage(bool drag) {
  std::string body, correct;
  // Both grids have 25 columns and 8 rows at a 40 px pitch. The last target (i = 199, column 24,
  // row 7) sits at 970,290 and ends at y = 320; the last piece sits at 970,680 and ends at y =
  // 704. The grids therefore neither overlap nor leave the 1024x768 page, and each centre hits one
  // element.
  for (int i = 0; i < N; ++i) {
    const int n = i + 1;
    body += "<zeto:puzzletgt data-line-group-cid=\"" + std::to_string(n) + "\" style=\"-zeto-horizontal-position:" +
            std::to_string(10 + (i % 25) * 40) + "px;-zeto-vertical-position:" + std::to_string(10 + (i / 25) * 40) +
            "px;width:30px;height:30px;background-color:#00FF00\"/>";
    body += "<zeto:puzzlesrc data-line-group-cid=\"" + std::to_string(n) + "\" style=\"-zeto-horizontal-position:" +
            std::to_string(10 + (i % 25) * 40) + "px;-zeto-vertical-position:" + std::to_string(400 + (i / 25) * 40) +
            "px;width:24px;height:24px;background-color:#FF0000\"/>";
    correct += std::string(i ? "," : "") + std::to_string(N - i);  // reversed, as for the bank
  }
  return R"(<zeto:page style="width:1024px;height:768px" data-activity='{"activity_type":"pz","activity-sub-type":"etc","correct-answer":"[)" +
         correct + R"(]","is_drag_drop":)" + (drag ? "true" : "false") + "}'>" + body + "</zeto:page>";
}

// One engine on the manual clock with a page on its stage.
struct Engine {
  // Declared first so that it is destroyed last, after the page and the document.
  rt::Runtime runtime;
  pugi::xml_document doc;
  std::shared_ptr<vela::VLPage> page;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1024, 768);
  // Fonts, delay pool and element types are set up before the page is parsed, and the page is on
  // the stage before it loads.
  explicit Engine(const std::string& xml) {
    registerFonts();
    vela::DelayPool::allocateDelay(&runtime.stage(), 30, 10);
    vela::VLContentElements::install();
    // A constant in place of random numbers keeps the page the same from run to run.
    vela::VLPageHost::random = [] { return 0.5; };
    doc.load_string(xml.c_str());
    page = std::dynamic_pointer_cast<vela::VLPage>(vela::VLElement::parse(doc.first_child(), nullptr).element);
    runtime.stage().addChild(page);
    page->load();
    page->resized();
    runtime.stepFrames(4);
    // The first draw has the whole page to paint; doing it here keeps that cost out of the timed
    // frames.
    draw();
  }
  // The body runs before the members are destroyed, so the runtime and its stage are still alive
  // while the page leaves them. The delay pool goes only after the page has been returned.
  ~Engine() {
    page->removeFromParent();
    page->returnMe();
    vela::VLPageHost::reset();
    vela::DelayPool::deallocateDelay();
    cairo_surface_destroy(surface);
  }
  // Each call makes a new context on the same surface. The pixels of the last frame must survive
  // there, because a damage-only redraw paints just what changed.
  void draw() {
    cairo_t* cr = cairo_create(surface);
    runtime.stage().renderFrame(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
  }
  template <class F>
  static double timed(F f) {
    // The result is in seconds, the unit SetIterationTime takes.
    const auto t0 = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - t0).count();
  }
};

rt::Point centre(const vela::VLElement& e) {
  auto r = *e.getGlobalRect();
  return {r.x + r.width / 2, r.y + r.height / 2};
}

// --- word bank

void BM_WordBank_DragMove(benchmark::State& state) {
  Engine e(wordBankPage(true));
  auto& bank = dynamic_cast<vela::VLPuzzleSrcBox&>(*e.page->getChildByID("bank", true));
  // Taken before the press, so the moves are measured from a fixed point and do not drift with the
  // dragged piece.
  const rt::Point p = centre(*bank.puzzles().back());
  e.runtime.stage().pointerDown(p.x, p.y);
  int i = 0;
  for (auto _ : state) {
    ++i;
    // Odd passes go 5 px left and even ones 5 px right, so each move after the first shifts the
    // pointer by 10 px and none repeats the position before it.
    e.runtime.stage().pointerMove(p.x + (i % 2 ? -5 : 5), p.y - 100);
  }
  e.runtime.stage().pointerUp(p.x, p.y);
}
BENCHMARK(BM_WordBank_DragMove)->Unit(benchmark::kMicrosecond);

void BM_WordBank_Release(benchmark::State& state) {
  Engine e(wordBankPage(true));
  auto& bank = dynamic_cast<vela::VLPuzzleSrcBox&>(*e.page->getChildByID("bank", true));
  auto& q = dynamic_cast<vela::VLActivityText&>(*e.page->getChildByID("q", true));
  auto blanks = q.getVLBoxs();
  auto& st = e.runtime.stage();
  std::size_t k = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto& piece = *bank.puzzles()[k % N];
    const rt::Point from = centre(piece);
    // 7 and 200 share no factor, so 200 rounds visit each blank once, in scattered order: round 1
    // takes blank 7, round 30 takes 210 % 200 = 10.
    const auto b = *blanks[(k * 7) % N]->getGlobalRect();
    st.pointerDown(from.x, from.y);
    st.pointerMove(b.x + b.width / 2, b.y + b.height / 2);
    state.ResumeTiming();
    st.pointerUp(b.x + b.width / 2, b.y + b.height / 2);
    state.PauseTiming();
    // The glide started by the release runs on untimed before the bank is reset for the next
    // round.
    e.runtime.stepFrames(30);
    bank.initElement();
    ++k;
    // The next pass opens with PauseTiming, which needs a running timer.
    state.ResumeTiming();
  }
}
BENCHMARK(BM_WordBank_Release)->Unit(benchmark::kMicrosecond);

// Frames with the pieces gliding: taps send them all into the blanks or onto the targets, then
// home again; each timed iteration is one frame while they glide. "gliding" counts the pieces
// gliding in the timed frames, on average.
void glideFrames(benchmark::State& state, Engine& e, const std::vector<vela::VLElement*>& pieces, bool render,
                 const std::function<int()>& gliding) {
  auto& st = e.runtime.stage();
  double sum = 0;
  std::int64_t frames = 0;
  int now = 0;
  for (auto _ : state) {
    // A new round starts when nothing glides any more. The centres are read again for each tap, as
    // the pieces have changed places since the last round.
    if (now == 0) {
      e.runtime.stepFrames(40);
      for (auto* p : pieces) {
        const rt::Point c = centre(*p);
        st.tap(c.x, c.y);
      }
      // Draws what the settling frames and the taps changed, so the first timed frame does not pay
      // for it.
      if (render) e.draw();
      now = gliding();
      if (now == 0) {
        state.SkipWithError("no piece glides");
        // SkipWithError does not end a range-based loop by itself.
        break;
      }
    }
    // Counts the pieces gliding as the frame begins, so the frame that ends the last glide still
    // counts them. Counts of 200, 200 and then 0 make two frames with an average of 200.
    sum += now;
    ++frames;
    state.SetIterationTime(Engine::timed([&] {
      e.runtime.stepFrame();
      if (render) e.draw();
    }));
    now = gliding();
  }
  // No frame has been timed if the first round was skipped, hence the test before dividing.
  state.counters["gliding"] = frames ? sum / double(frames) : 0;
}

void wordBankGlide(benchmark::State& state, bool render) {
  Engine e(wordBankPage(false));
  auto& bank = dynamic_cast<vela::VLPuzzleSrcBox&>(*e.page->getChildByID("bank", true));
  std::vector<vela::VLElement*> pieces;
  // Borrowed pointers: the engine's page must outlive them.
  for (auto& p : bank.puzzles()) pieces.push_back(p.get());
  glideFrames(state, e, pieces, render, [&] {
    int n = 0;
    for (auto& p : bank.puzzles()) n += p->gliding();
    return n;
  });
}
void BM_WordBank_GlideFrame(benchmark::State& state) { wordBankGlide(state, false); }
void BM_WordBank_GlideFrameRendered(benchmark::State& state) { wordBankGlide(state, true); }
// Manual time makes the library use the reported frame times; otherwise the settling frames and
// taps of each round would count too.
BENCHMARK(BM_WordBank_GlideFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WordBank_GlideFrameRendered)->UseManualTime()->Unit(benchmark::kMicrosecond);

// --- object puzzle

std::vector<vela::VLPuzzleSrc*> piecesOf(Engine& e) {
  // The page must hold at least one piece, since the list is gathered from the first one. The
  // pointers are valid only while the engine lives.
  auto* first = dynamic_cast<vela::VLPuzzleSrc*>(e.page->puzzlesrc_fst());
  return vela::VLPuzzleSrc::getAllSrc(*first);
}

void BM_ObjectPuzzle_DragMove(benchmark::State& state) {
  Engine e(objectPuzzlePage(true));
  auto pieces = piecesOf(e);
  const rt::Point p = centre(*pieces.back());
  e.runtime.stage().pointerDown(p.x, p.y);
  int i = 0;
  for (auto _ : state) {
    ++i;
    e.runtime.stage().pointerMove(p.x + (i % 2 ? -5 : 5), p.y - 100);
  }
  e.runtime.stage().pointerUp(p.x, p.y);
}
BENCHMARK(BM_ObjectPuzzle_DragMove)->Unit(benchmark::kMicrosecond);

void BM_ObjectPuzzle_Release(benchmark::State& state) {
  Engine e(objectPuzzlePage(true));
  auto pieces = piecesOf(e);
  auto targets = vela::VLPuzzleTgt::getAllTgt(*dynamic_cast<vela::VLPuzzleTgt*>(e.page->puzzletgt_fst()));
  auto& st = e.runtime.stage();
  std::size_t k = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const rt::Point from = centre(*pieces[k % N]);
    const rt::Point to = centre(*targets[(k * 7) % N]);
    st.pointerDown(from.x, from.y);
    st.pointerMove(to.x, to.y);
    state.ResumeTiming();
    st.pointerUp(to.x, to.y);
    state.PauseTiming();
    e.runtime.stepFrames(30);
    // The whole page is reset here, as this puzzle has no bank element to do it.
    e.page->resetQuiz();
    ++k;
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ObjectPuzzle_Release)->Unit(benchmark::kMicrosecond);

void objectGlide(benchmark::State& state, bool render) {
  Engine e(objectPuzzlePage(false));
  auto pieces = piecesOf(e);
  // glideFrames takes base-class pointers, while the counting below needs the derived ones for
  // gliding(), so both lists are kept.
  std::vector<vela::VLElement*> els(pieces.begin(), pieces.end());
  glideFrames(state, e, els, render, [&] {
    int n = 0;
    for (auto* p : pieces) n += p->gliding();
    return n;
  });
}
void BM_ObjectPuzzle_GlideFrame(benchmark::State& state) { objectGlide(state, false); }
void BM_ObjectPuzzle_GlideFrameRendered(benchmark::State& state) { objectGlide(state, true); }
BENCHMARK(BM_ObjectPuzzle_GlideFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ObjectPuzzle_GlideFrameRendered)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
