// Lays out and decorates 200 styled element boxes on a 1024x768 stage (anchored positions,
// pixel and percent sizes, paddings, borders of every shape, colour, palette and gradient fills,
// shadows) and renders them. Reports the first layout with its first frame (aim: under 20 ms),
// and a frame once laid out in which every box has moved by a fraction of a pixel (aim: under
// 4 ms).
#include <benchmark/benchmark.h>

#include <cairo.h>

#include <memory>
#include <string>
#include <vector>

#include "rt/core/Runtime.h"
#include "rt/display/Stage.h"
#include "vela/engine/VLStyle.h"
#include "vela/engine/format/model/VLBackground.h"
#include "vela/engine/format/model/VLBorder.h"
#include "vela/engine/format/model/VLElementGeom.h"

namespace {

// A decorated box: its geometry and background layer, as an element drives them.
class Box : public rt::Sprite, public vela::IGeomElement, public vela::IBackgroundHost {
public:
  explicit Box(Box* owner) : owner(owner), geom(std::make_unique<vela::VLElementGeom>(this)) {}

  // The order counts: the geometry takes the style first, since the matrix and paint() are both
  // read from it. May be called again on the same box; the style, geometry and background are then
  // reloaded, while the background layer itself is made only once.
  void setUp(const std::string& styleText) {
    style = vela::VLStyle::parseString(styleText);
    geom->load(style.get());
    if (!bg) {
      // Put in at index 0, so the background lies behind child boxes already added or added later.
      bg = rt::make<vela::VLBackground>(this);
      addChildAt(bg, 0);
    }
    bg->setup(style.get());
    changedGeomMatrix();
    paint();
  }
  // Only the size of the rectangle is used. The box's place is already in its matrix, so the
  // background is drawn from 0,0 in the box's own coordinates. resetBG() comes first because the
  // layer is kept from one paint to the next.
  void paint() {
    rt::Rectangle r = geom->rect();
    bg->resetBG();
    bg->draw({0, 0, r.width, r.height}, geom->brdL(), geom->brdR(), geom->brdT(), geom->brdB());
  }

  rt::DisplayObject* geomDisplay() override { return this; }
  // Null for the page, the one box made without an owner.
  vela::VLElementGeom* ownerGeom() const override { return owner ? owner->geom.get() : nullptr; }
  void changedGeomMatrix() override { setMatrix(geom->getMatrix()); }
  bool displayFlag() const override { return true; }
  bool displayOrg() const override { return true; }
  void setDisplay(bool, bool) override {}
  double opacity() const override { return 1; }
  std::uint32_t elementLoadState() const override { return 10; }

  rt::Graphics* hostGraphics() override { return &graphics(); }
  rt::Matrix hostMatrix() const override { return matrix(); }
  void setFillters(const std::vector<rt::BitmapFilter>& f) override { setFilters(f); }

  // Not owned: the scene's page pointer keeps the owner alive.
  Box* owner;
  std::unique_ptr<vela::VLElementGeom> geom;
  // Holds the parsed style; the geometry and the background are handed only its raw pointer.
  vela::VLStylePtr style;
  std::shared_ptr<vela::VLBackground> bg;
};

// The style depends on the index alone, so every run lays out the same scene. Anchor and fill
// share i % 5 and so go in fixed pairs, while the border moves on every five boxes. Box 7 is
// anchored right-bottom at 259px, 71px, measures 47px by 37px with 1px padding, and has the
// palette fill, the dashed round border and a shadow.
std::string styleOf(int i) {
  static const char* anchors[] = {"left-top", "center-middle", "right-bottom", "left-bottom", "right-top"};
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
  std::string s = std::string("-zeto-position-base:") + anchors[i % 5] +
                  ";-zeto-horizontal-position:" + std::to_string(i * 37 % 400) +
                  "px;-zeto-vertical-position:" + std::to_string(i * 53 % 300) + "px;";
  // The whole concatenation after the colon belongs to the pixel case. Every fourth box is sized
  // in percent, the others from 40 to 99px wide and 30 to 69px high.
  s += i % 4 == 0 ? "width:10%;height:8%;" : "width:" + std::to_string(40 + i % 60) + "px;height:" +
                                                 std::to_string(30 + i % 40) + "px;";
  s += "padding:" + std::to_string(i % 6) + "px;";
  s += std::string(fills[i % 5]) + ";" + borders[(i / 5) % 5] + ";";
  // i % 10 == 7 implies i % 5 == 2, so a shadow comes only with the palette fill, though with each
  // of the five borders in turn.
  if (i % 10 == 7) s += "box-shadow:4px 3px 6px #000000;";
  if (i % 9 == 4) s += "transform:rotate(15deg);";
  return s;
}

// The runtime is declared first so that it is destroyed last, after the boxes and the page that
// were shown on its stage.
struct Scene {
  rt::Runtime runtime;
  std::shared_ptr<Box> page;
  std::vector<std::shared_ptr<Box>> boxes;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1024, 768);

  Scene() {
    page = rt::make<Box>(nullptr);
    runtime.stage().addChild(page);
  }
  ~Scene() { cairo_surface_destroy(surface); }
  // Meant for one call per scene: a second would append 200 more boxes. The page is set up before
  // its boxes, which have it as their owner, and each box is on the page before its style is
  // loaded.
  void layOut() {
    page->setUp("width:1024px;height:768px;background-color:#FFFFFF");
    for (int i = 0; i < 200; ++i) {
      auto b = rt::make<Box>(page.get());
      page->addChild(b);
      b->setUp(styleOf(i));
      boxes.push_back(b);
    }
  }
  void render() {
    cairo_t* cr = cairo_create(surface);
    runtime.stage().renderFrame(cr);
    cairo_destroy(cr);
    // Completes any pending drawing, so that it counts towards the frame being timed.
    cairo_surface_flush(surface);
  }
};

void BM_FirstLayoutAndFrame200(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    // A new scene for each iteration, so no box is laid out twice; the runtime, the empty page and
    // the surface are made while the clock is stopped.
    auto scene = std::make_unique<Scene>();
    state.ResumeTiming();
    scene->layOut();
    scene->render();
    benchmark::ClobberMemory();
    state.PauseTiming();
    scene.reset();  // tear-down outside the timing
    state.ResumeTiming();
  }
}

void BM_Frame200LaidOut(benchmark::State& state) {
  Scene scene;
  scene.layOut();
  // The first frame is drawn before the loop, which leaves its one-time work out of the result.
  scene.render();
  double dx = 0.25;
  for (auto _ : state) {
    // Moves the display object directly; neither the geometry nor paint() runs, so the time is
    // that of moving and rendering.
    for (auto& b : scene.boxes) b->setX(b->x() + dx);
    // Turning the step round makes the boxes swing between two places 0.25 apart instead of
    // drifting across the stage.
    dx = -dx;
    scene.render();
    benchmark::ClobberMemory();
  }
}

}  // namespace

BENCHMARK(BM_FirstLayoutAndFrame200)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Frame200LaidOut)->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
