// The background layer: what it reads from the style and what it paints, on rendered
// snapshots at chosen pixels; images through a faked loader.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "rt/display/Stage.h"
#include "tests/support/TestSupport.h"
#include "vela/engine/VLConfig.h"
#include "vela/engine/VLStyle.h"
#include "vela/engine/format/model/VLBackground.h"

namespace vela {
namespace {

// Stands in for the element that owns the layer. Its answers are plain fields, so a test changes a
// field and then redraws; a change that leaves size and focus alone needs resetBG first, or the
// draw is skipped.
class BgElement : public rt::Sprite, public IBackgroundHost {
public:
  rt::Graphics* hostGraphics() override { return &graphics(); }
  rt::Matrix hostMatrix() const override { return matrix(); }
  // Filters are set on the real sprite, so snapshots show the shadow, and the calls are counted to
  // catch repeated setting.
  void setFillters(const std::vector<rt::BitmapFilter>& f) override {
    setFilters(f);
    ++filterCalls;
  }
  rt::Point viewScale() const override { return scale; }
  bool isDrawBGOrBorder() const override { return drawsBG; }
  int focusBrdThick() const override { return focusThick; }
  int focusBrdColor() const override { return focusColor; }
  bool isMask() const override { return mask; }
  bool isTableCell() const override { return cell; }
  // Null until a test sets the table, which is how a cell that has no table layer yet is played.
  rt::Graphics* tableGraphics() override { return table ? &table->graphics() : nullptr; }
  // The fixed prefix is part of the key under which FakeImages looks a picture up, so its table
  // must hold the full form.
  std::string bgAbsUrl(const std::string& url) const override { return "http://content/" + url; }

  rt::Point scale{1, 1};
  bool drawsBG = true, mask = false, cell = false;
  // Not owned: the table sprite has to live as long as the layer may paint into it.
  rt::Sprite* table = nullptr;
  std::int32_t focusThick = 0, focusColor = 0;
  int filterCalls = 0;
};

// A loader that answers from a table of URLs, at once or when the test says so.
struct FakeImages {
  // The handle that the loader returns. Its destruction is what counts as a release, and it also
  // drops the pending answer, so a finish() after the release calls nothing.
  struct Req : VLImageSource::Request {
    explicit Req(FakeImages* o) : owner(o) {}
    ~Req() override { ++owner->released; owner->pending = nullptr; }
    FakeImages* owner;
  };
  // Keyed by the absolute URL. A URL that is not in the table is answered with a null bitmap,
  // which is how a failed load is played.
  std::map<std::string, rt::BitmapDataPtr> images;
  std::vector<std::string> asked;
  bool deferred = false;
  // Holds one deferred answer; a second deferred request would replace the first.
  VLImageSource::Done pending;
  int released = 0;

  // The loader is global and captures this object, so the destructor has to clear it before the
  // object goes away.
  void install() {
    VLImageSource::setLoader([this](const std::string& url, VLImageSource::Done done) {
      asked.push_back(url);
      auto it = images.find(url);
      rt::BitmapDataPtr bmp = it == images.end() ? nullptr : it->second;
      auto req = std::make_unique<Req>(this);
      // The bitmap is fixed when the request is made. The stored call ignores its own argument, so
      // finish() can pass null and still deliver the picture found here.
      if (deferred) pending = [done, bmp](rt::BitmapDataPtr) { done(bmp); };
      else done(bmp);
      return req;
    });
  }
  void finish() {
    // Moved out before the call because the callback may release the request, whose destructor
    // clears pending; the function being run must not be destroyed under itself.
    auto p = std::move(pending);
    pending = nullptr;
    if (p) p(nullptr);
  }
  ~FakeImages() { VLImageSource::setLoader(nullptr); }
};

// The bitmap has an alpha channel, so argb needs 0xFF in its top byte to be opaque.
rt::BitmapDataPtr solid(int w, int h, std::uint32_t argb) { return std::make_shared<rt::BitmapData>(w, h, true, argb); }

class Background : public parlo::test::RuntimeTest {
protected:
  FakeImages images;  // outlives the layers that hold its requests
  // An element at (x, y) on the stage with its layer at child index 0, painted for w x h.
  BgElement& paint(const std::string& styleText, double w, double h, double x = 20, double y = 20,
                   bool focused = false) {
    // Replaces el but does not take the former element off the stage. Tests that paint several
    // times and read pixels call removeChild in between, or the old box would stay in the
    // snapshot.
    el = rt::make<BgElement>();
    el->setX(x);
    el->setY(y);
    rt().stage().addChild(el);
    bg = rt::make<VLBackground>(el.get());
    el->addChildAt(bg, 0);
    // The listener is in place before the draw, because COMPLETE can be sent from inside it.
    bg->addEventListener(rt::Event::COMPLETE, [this](rt::Event&) { ++completes; }).release();
    style = VLStyle::parseString(styleText);
    bg->setup(style.get());
    // Parsed without an owner element, so the border has no siblings to link to.
    borderL = VLBorder::parseByStyle(nullptr, style.get(), VLBorder::TYPE_ALL);
    redraw(w, h, focused);
    return *el;
  }
  void redraw(double w, double h, bool focused = false) {
    // The box starts at 0,0 in the element's own space. The four borders stand for left, right,
    // top and bottom, and the null is the table's collector, which a plain box does not use.
    bg->draw({0, 0, w, h}, borderL, borderL->clone(), borderL->clone(), borderL->clone(), nullptr, focused);
  }
  // Takes a new snapshot of the whole stage, in stage coordinates. With the element at its usual
  // 20,20, the pixel 70,50 is the point 50,30 of the box.
  std::uint32_t at(int x, int y) { return rt().stage().snapshot()->getPixel(x, y); }

  std::shared_ptr<BgElement> el;
  VLBackgroundPtr bg;
  VLStylePtr style;
  VLBorderPtr borderL;
  int completes = 0;
};

// Compares channel by channel, since a difference of one step in red would count as 65536 if the
// colours were compared as whole numbers. The tolerance takes up rounding in blended colours.
void expectNear(std::uint32_t got, std::uint32_t want, int tol, const std::string& what) {
  for (int s : {16, 8, 0}) {
    int g = (got >> s) & 0xFF, w = (want >> s) & 0xFF;
    EXPECT_NEAR(g, w, tol) << what << std::hex << " got 0x" << got << " want 0x" << want;
  }
}

// The colour's own alpha and the layer alpha multiply. Blue at 0.5 times 0.5 covers a quarter, so
// over the white stage red and green read 255 * 0.75 = 191, which is 0xBF. A layer alpha of 1.5 or
// abc gives a fully opaque fill.
TEST_F(Background, ColourFillTakesItsOwnAlphaTimesTheLayerAlpha) {
  struct { const char* style; std::uint32_t inside; } cases[] = {
      {"background-color:#FF0000", 0xFF0000},
      {"background-color:rgba(255,0,0,0.5)", 0xFF8080},            // the rgba alpha counts
      {"background-color:#FF0000;-zeto-background-alpha:0.5", 0xFF8080},
      {"background-color:rgba(0,0,255,0.5);-zeto-background-alpha:0.5", 0xBFBFFF},
      {"background-color:transparent", 0xFFFFFF},                   // never black
      {"background-color:#00FF00;-zeto-background-alpha:1.5", 0x00FF00},
      {"background-color:#00FF00;-zeto-background-alpha:abc", 0x00FF00},
  };
  for (auto c : cases) {
    paint(c.style, 100, 60);
    expectNear(at(70, 50), c.inside, 2, c.style);
    // The box ends at x = 120, so this pixel must be plain stage.
    expectNear(at(130, 50), 0xFFFFFF, 0, std::string("outside ") + c.style);
    rt().stage().removeChild(el.get());
  }
}

// An alpha of 0 is still a colour fill: it shows nothing, but the shape is drawn and takes hits
// within the box. The points are in the layer's own space, so 150,30 lies right of the 100 px
// width.
TEST_F(Background, TransparentFillStillTakesPointerInput) {
  paint("background-color:transparent", 100, 60);
  EXPECT_EQ(bg->fillType(), "color");
  EXPECT_EQ(bg->colorAlpha(), 0);
  EXPECT_TRUE(bg->graphics().hitTest({50, 30}));
  EXPECT_FALSE(bg->graphics().hitTest({150, 30}));
}

// The 4 px stroke covers 20 to 24 on screen. Blue at 0.5 over white reads 0x8080FF; if the red
// fill showed through the stroke, the band would read about 0x8040BF instead.
TEST_F(Background, BorderStrokeLiesInsideTheOuterBoxAndSharesTheLayerAlpha) {
  paint("background-color:#FF0000;-zeto-background-alpha:0.5;border:4px solid #0000FF", 100, 60);
  expectNear(at(21, 50), 0x8080FF, 2, "left band");
  expectNear(at(23, 50), 0x8080FF, 2, "left band inner edge");
  expectNear(at(25, 50), 0xFF8080, 2, "fill");
  expectNear(at(19, 50), 0xFFFFFF, 0, "outside");
  expectNear(at(118, 78), 0x8080FF, 2, "bottom-right band");
  EXPECT_EQ(completes, 1);
}

// With a radius of 20 the corner's centre is at 40,40, and the pixel 22,22 is about 25 away from
// it, so it is cut off. For the ellipse, with half axes of 100 and 50 around 120,70, the pixel
// 30,30 gives 0.81 + 0.64, more than 1, and lies outside.
TEST_F(Background, OutlinesRoundedEllipticAndBubble) {
  paint("background-color:#0000FF;border-radius:20px", 200, 100);
  expectNear(at(22, 22), 0xFFFFFF, 0, "cut corner");
  expectNear(at(40, 22), 0x0000FF, 0, "top edge past the corner");

  rt().stage().removeChild(el.get());
  paint("background-color:#0000FF;-zeto-border-shape:ellipse", 200, 100);
  expectNear(at(30, 30), 0xFFFFFF, 0, "ellipse corner");
  expectNear(at(120, 70), 0x0000FF, 0, "ellipse centre");
  expectNear(at(22, 70), 0x0000FF, 0, "ellipse left end");

  // A bubble whose tip (in the parent's space) lies below the box.
  rt().stage().removeChild(el.get());
  paint("background-color:#0000FF;border:2px solid #000000;-zeto-border-connection-type:bubble;"
        "-zeto-border-connection-point:120 170;border-radius:10px",
        200, 100);
  // The box ends at y = 120 and the tip is at 120,170. The tail comes down from the right, so at y
  // = 150 it covers x = 130 but not x = 118.
  expectNear(at(130, 150), 0x0000FF, 0, "tail");
  expectNear(at(118, 150), 0xFFFFFF, 0, "beside the tail");
  expectNear(at(124, 160), 0x0000FF, 0, "near the tip");
  expectNear(at(120, 60), 0x0000FF, 0, "body");
}

// The connection point is given in the parent's space, so the layer has to map it through the
// host's matrix at each paint.
TEST_F(Background, BubbleTipIsMappedIntoTheMovedElement) {
  paint("background-color:#0000FF;border:2px solid #000000;-zeto-border-connection-type:bubble;"
        "-zeto-border-connection-point:120 170",
        200, 100);
  el->setX(60);  // the element moved; the tip stays where it is in the parent's space
  // The size has not changed, so without this the redraw would be skipped and the tail would keep
  // its old shape.
  bg->resetBG();
  redraw(200, 100);
  expectNear(at(130, 150), 0x0000FF, 0, "tail still reaches down to the same point");
  // Had the tip moved 40 px along with the box, it would now be at x = 160.
  expectNear(at(160, 150), 0xFFFFFF, 0, "and not where the moved box would put it");
  EXPECT_EQ(completes, 2);
}

TEST_F(Background, DashedBorderDashesAreFourWidthsAndGapsTwo) {
  paint("border:2px dashed #000000", 200, 100, 20, 20);
  // Top side on y = 21: dashes of 8 with square caps of 1 at both ends, so 10 dark and 2 light
  // in every 12.
  auto snap = rt().stage().snapshot();
  int dark = 0, light = 0, runs = 0;
  // The scan starts as if on a dash, so a start inside a gap counts as one more change; the
  // tolerance of 2 covers that.
  bool prevDark = true;
  // Stays clear of both ends of the top side, where the corners would disturb the pattern.
  for (int x = 40; x < 160; ++x) {
    bool d = snap->getPixel(x, 21) == 0;
    (d ? dark : light)++;
    // Counts each change between dark and light, so one gap adds two.
    runs += d != prevDark;
    prevDark = d;
  }
  EXPECT_NEAR(light, 20, 2);
  EXPECT_NEAR(runs, 20, 2);  // ten gaps in 120 px
  EXPECT_EQ(snap->getPixel(120, 70), 0xFFFFFFu);  // no fill
}

// The gradient is used although a colour is set as well. A mask element without a fill paints
// white at 0.3, and over a black stage that is 255 * 0.3, about 77 or 0x4D.
TEST_F(Background, GradientWinsOverColourAndMaskWithoutFillShowsWhite) {
  paint("background:linear-gradient(0deg,rgba(255,0,0,1) 0%,rgba(0,0,255,1) 100%);background-color:#00FF00", 200,
        100);
  EXPECT_EQ(bg->fillType(), "gradient");
  EXPECT_GT((at(22, 70) >> 16) & 0xFF, 240u);
  EXPECT_GT(at(218, 70) & 0xFF, 240u);

  rt().stage().removeChild(el.get());
  // On the white stage a white fill could not be told from no fill at all.
  rt().stage().setColor(0x000000);
  auto& m = paint("", 100, 60);
  (void)m;
  el->mask = true;
  // The first paint was made with mask still off and at the same size, so the layer must be told
  // to paint again.
  bg->resetBG();
  redraw(100, 60);
  expectNear(at(70, 50), 0x4D4D4D, 2, "white at 0.3 over black");
}

// Configured entries replace the default colours at their own index. The entries "x" and -1 are
// refused but still take up their places, so 16711680, which is 0xFF0000, lands in the third slot.
// A longer list extends the palette beyond five, and text that is no list leaves the defaults.
TEST_F(Background, RandomPaletteReplacesConfiguredColoursByPosition) {
  struct { const char* value; std::vector<std::uint32_t> palette; } cases[] = {
      {"[255]", {0x0000FF, 0x57A5C4, 0x3C698A, 0x00AEEF, 0x006890}},
      {"y", {0x118ACB, 0x57A5C4, 0x3C698A, 0x00AEEF, 0x006890}},
      {"[1,2,3,4,5,6]", {1, 2, 3, 4, 5, 6}},
      {"[\"x\",-1,16711680]", {0x118ACB, 0x57A5C4, 0xFF0000, 0x00AEEF, 0x006890}},
  };
  for (auto c : cases) {
    paint(std::string("-zeto-background-random:") + c.value, 50, 50);
    SCOPED_TRACE(c.value);
    EXPECT_EQ(bg->fillType(), "random");
    EXPECT_EQ(bg->palette(), c.palette);
    std::uint32_t shown = at(40, 40);
    // The colour is picked at random, so the test can ask only that it belongs to the palette.
    EXPECT_NE(std::find(c.palette.begin(), c.palette.end(), shown), c.palette.end());
    // The pick holds for repaints until unload.
    for (int i = 0; i < 3; ++i) {
      bg->resetBG();
      redraw(50, 50);
      EXPECT_EQ(at(40, 40), shown);
    }
    rt().stage().removeChild(el.get());
  }
}

// The layer remembers the size and focus it last painted and skips a draw that repeats them. A
// draw that is not skipped reports COMPLETE once, even when there is nothing to paint, so that an
// element waiting for its background does not hang.
TEST_F(Background, PaintsOnceForASizeAndSendsCompleteEachTime) {
  paint("background-color:#FF0000", 100, 60);
  EXPECT_EQ(completes, 1);
  redraw(100, 60);
  EXPECT_EQ(completes, 1);  // same size and focus: nothing
  bg->draw({5, 5, 100, 60}, borderL, borderL, borderL, borderL);
  EXPECT_EQ(completes, 1);  // the position alone does not count
  redraw(100, 0);
  EXPECT_EQ(completes, 2);  // a zero side paints nothing, yet its element need not wait
  bg->resetBG();
  redraw(100, 60);
  EXPECT_EQ(completes, 3);
  redraw(120, 60);
  EXPECT_EQ(completes, 4);
  el->drawsBG = false;  // page slots and lines paint nothing but still report
  redraw(130, 60);
  EXPECT_EQ(completes, 5);
  EXPECT_TRUE(bg->graphics().empty());
}

// The focus stroke takes the place of the border and grows outwards, so the fill keeps its area.
TEST_F(Background, FocusStrokeSitsOnTheBordersInnerEdge) {
  BgElement host;
  (void)host;
  auto& e = paint("border:1px solid #000000;background-color:#FFFF00", 100, 60);
  e.focusThick = 3;
  e.focusColor = 0xFF0000;
  redraw(100, 60, true);
  // The box grows by 0.5: the 3 px red stroke covers 18..21, its inner edge where the 1 px
  // border's was.
  expectNear(at(18, 50), 0xFF0000, 0, "focus stroke outer part");
  expectNear(at(20, 50), 0xFF0000, 0, "focus stroke");
  expectNear(at(21, 50), 0xFFFF00, 0, "fill");
  expectNear(at(17, 50), 0xFFFFFF, 0, "outside");
  // A change of focus alone brings a repaint; no resetBG is needed here.
  redraw(100, 60, false);  // unfocused: the black border again
  expectNear(at(20, 50), 0x000000, 0, "border");
  expectNear(at(18, 50), 0xFFFFFF, 0, "no focus stroke");
}

// The shadow is a filter on the host, not part of the layer's drawing. The box covers 20 to 80 by
// 20 to 60 and its shadow 30 to 90 by 24 to 64, so 85,50 is shadow while 25,62 is still stage.
TEST_F(Background, ShadowGoesOnTheElementForItsViewScale) {
  auto& e = paint("background-color:#00FF00;box-shadow:10px 4px 0px #000000;-zeto-box-shadow-alpha:1", 60, 40);
  ASSERT_EQ(e.filters().size(), 1u);
  EXPECT_NEAR(e.filters()[0].distance, std::hypot(10, 4), 1e-9);
  expectNear(at(85, 50), 0x000000, 0, "shadow right of the box");
  expectNear(at(75, 62), 0x000000, 0, "shadow below it");
  expectNear(at(75, 50), 0x00FF00, 0, "box");
  expectNear(at(25, 62), 0xFFFFFF, 0, "shadow starts 10 to the right");
  // The offset is scaled per axis: 10,4 at a scale of 2,1 becomes 20,4, and the filter's distance
  // follows.
  bg->chgViewScale(2, 1);
  EXPECT_NEAR(e.filters()[0].distance, std::hypot(20, 4), 1e-9);
  paint("background-color:#00FF00", 60, 40);
  EXPECT_TRUE(el->filters().empty());
  // A style without a shadow still sets an empty filter list, once for setup and draw together.
  EXPECT_EQ(el->filterCalls, 1);
}

// One background-image value, with the expected answer of isBitmapFill and the expected URL.
struct UrlCase {
  const char* value;
  bool flag;
  const char* url;
};

// The url() wrapper is removed only when the address is in quotes, and blanks within the quotes
// are trimmed. Without quotes the whole text is kept, bracket included. Empty quotes leave a URL
// that is set but empty, and no image fill.
TEST_F(Background, ImageUrlFromBackgroundImage) {
  const UrlCase cases[] = {
      {"url('photo.png')", true, "photo.png"},
      {"url( \" a/b.jpg \" )", true, "a/b.jpg"},
      {"url(photo.png)", true, "url(photo.png)"},
      {"url('')", false, ""},
      {"plain.gif", true, "plain.gif"},
  };
  for (auto c : cases) {
    BgElement host;
    VLBackground b(&host);
    b.setup(VLStyle::parseString(std::string("background-image:") + c.value).get());
    SCOPED_TRACE(c.value);
    EXPECT_EQ(b.isBitmapFill(), c.flag);
    // The URL is optional, so the test stops here rather than read through a missing one.
    ASSERT_TRUE(b.url());
    EXPECT_EQ(*b.url(), c.url);
  }
}

// The extension decides whether a load is started, regardless of case: PNG is asked for, while svg
// and the text ending in ")" are not. A failed or unstarted load falls back to the colour and
// still reports COMPLETE once.
TEST_F(Background, ImagesLoadByExtensionAndAFailureStillCompletes) {
  images.install();
  images.images["http://content/photo.PNG"] = solid(10, 10, 0xFF00FF00);
  struct { const char* style; size_t asked; std::uint32_t inside; } cases[] = {
      {"background-image:url('photo.PNG');background-color:#FF0000", 1, 0x00FF00},
      {"background-image:url('shape.svg');background-color:#FF0000", 0, 0xFF0000},
      {"background-image:url(photo.png);background-color:#FF0000", 0, 0xFF0000},  // keeps ")"
      {"background-image:url('missing.jpg');background-color:#FF0000", 1, 0xFF0000},
  };
  for (auto c : cases) {
    images.asked.clear();
    completes = 0;
    paint(c.style, 100, 60);
    SCOPED_TRACE(c.style);
    EXPECT_EQ(images.asked.size(), c.asked);
    EXPECT_EQ(completes, 1);
    expectNear(at(70, 50), c.inside, 0, c.style);
    rt().stage().removeChild(el.get());
  }
}

// COMPLETE waits for the answer of the loader. The table of pictures is empty here, so the answer
// is a failure and the colour fill is what remains.
TEST_F(Background, ImageLoadedLaterPaintsThenCompletes) {
  images.deferred = true;
  images.install();
  paint("background-image:url('late.png');background-color:#FF0000", 100, 60);
  EXPECT_EQ(completes, 0);
  // Repainting while a load is pending must neither drop the request nor start a second one.
  bg->resetBG();
  redraw(100, 60);
  EXPECT_EQ(images.asked.size(), 1u);  // the load under way continues
  images.finish();                     // it fails
  EXPECT_EQ(completes, 1);
  expectNear(at(70, 50), 0xFF0000, 0, "fill without image");
  // By the time the layer is unloaded, its one request must have been given back exactly once.
  bg->unloadBG();
  EXPECT_EQ(images.released, 1);
}

// With no loader set there is no answer to wait for, so the layer paints its colour and reports at
// once. This relies on FakeImages clearing the global loader after earlier tests.
TEST_F(Background, WithoutLoaderTheLayerStillCompletes) {
  paint("background-image:url('a.png');background-color:#0000FF", 100, 60);
  EXPECT_EQ(completes, 1);
  expectNear(at(70, 50), 0x0000FF, 0, "fill");
}

// The picture is 20 x 10. At right bottom it covers 96 to 116 by 66 to 76, so 110,70 hits it while
// 90,70 and 110,60 miss. With contain it grows by 4.6 to 92 x 46 and ends at y = 70, and with
// cover it grows by 5.2 to 104 x 52 and fills the inner box.
TEST_F(Background, ImagePlacementSizesAndRepeats) {
  images.install();
  images.images["http://content/i.png"] = solid(20, 10, 0xFF00AA00);
  struct { const char* style; int x, y; std::uint32_t c; } cases[] = {
      // no-repeat at right bottom inside a 4 px border (inner box 24..116 x 24..76 on screen)
      {"background-repeat:no-repeat;background-position:right bottom", 110, 70, 0x00AA00},
      {"background-repeat:no-repeat;background-position:right bottom", 90, 70, 0xFFFFFF},
      {"background-repeat:no-repeat;background-position:right bottom", 110, 60, 0xFFFFFF},
      {"background-repeat:no-repeat", 30, 30, 0x00AA00},
      {"background-repeat:no-repeat", 50, 30, 0xFFFFFF},
      {"background-repeat:no-repeat;background-position:center", 30, 30, 0x00AA00},  // one word: left top
      {"background-repeat:repeat-x", 100, 30, 0x00AA00},
      {"background-repeat:repeat-x", 100, 40, 0xFFFFFF},
      {"background-repeat:repeat-y", 30, 70, 0x00AA00},
      {"background-repeat:repeat-y", 60, 70, 0xFFFFFF},
      {"", 100, 70, 0x00AA00},
      {"background-size:100% 100%;background-repeat:no-repeat", 110, 70, 0x00AA00},
      {"background-size:contain;background-repeat:no-repeat", 100, 70, 0xFFFFFF},  // 92 x 46 from the top
      {"background-size:contain;background-repeat:no-repeat", 100, 65, 0x00AA00},
      {"background-size:cover;background-repeat:no-repeat", 110, 75, 0x00AA00},
  };
  for (auto c : cases) {
    paint(std::string("background-image:url('i.png');border:4px solid #000000;") + c.style, 100, 60);
    expectNear(at(c.x, c.y), c.c, 0, std::string(c.style) + " at " + std::to_string(c.x) + "," + std::to_string(c.y));
    rt().stage().removeChild(el.get());
  }
}

// Two 40 px sides leave a 60 px box an inner width of 60 - 80 = -20. Each of the three sizing
// modes has to cope with that and still report COMPLETE, with the border covering the centre.
TEST_F(Background, ABorderWiderThanTheBoxLeavesNoImageButStillPaints) {
  images.install();
  images.images["http://content/i.png"] = solid(20, 20, 0xFF00AA00);
  for (const char* size : {"100% 100%", "cover", "contain"}) {
    completes = 0;
    paint(std::string("background-image:url('i.png');background-color:#FF0000;border:40px solid #000000;"
                      "background-size:") + size,
          60, 60);
    EXPECT_EQ(completes, 1) << size;
    expectNear(at(50, 50), 0x000000, 0, size);
    rt().stage().removeChild(el.get());
  }
}

// The image is stretched to the box inside the border. The pixel 21,21 is about 12.7 from the
// corner's centre at 30,30, more than the radius of 10, so the stage shows there.
TEST_F(Background, RoundedBoxClipsACutImageToItsOuterCorner) {
  images.install();
  images.images["http://content/i.png"] = solid(200, 200, 0xFF00AA00);
  paint("background-image:url('i.png');border:4px solid #000000;border-radius:10px;"
        "background-repeat:no-repeat;background-size:100% 100%",
        100, 60);
  expectNear(at(70, 50), 0x00AA00, 0, "image");
  expectNear(at(21, 21), 0xFFFFFF, 0, "outside the rounded corner");
  expectNear(at(22, 50), 0x000000, 0, "border band");
}

TEST_F(Background, ContentMaskShapeFollowsTheOutline) {
  paint("border:4px solid #000000;border-radius:10px", 100, 60);
  rt::Graphics mask;
  bg->drawContentMask(&mask, {4, 4, 92, 52});
  ASSERT_FALSE(mask.empty());
  EXPECT_TRUE(mask.hitTest({50, 30}));
  EXPECT_FALSE(mask.hitTest({4.5, 4.5}));  // the corner is rounded by 10 - 2
  paint("-zeto-border-shape:ellipse", 100, 60);
  bg->drawContentMask(&mask, {0, 0, 100, 60});
  EXPECT_FALSE(mask.hitTest({5, 5}));
  EXPECT_TRUE(mask.hitTest({50, 5}));
}

// The copy gets the colour, the alpha and the image setting, but not the loaded bitmap. The shadow
// is put on the copy's own host at once, without a draw. Copying from null returns null, otherwise
// the copy returns itself.
TEST_F(Background, CopyTakesTheDecorationAndLoadsTheImageAgain) {
  images.install();
  images.images["http://content/i.png"] = solid(10, 10, 0xFF00AA00);
  paint("background-color:#FF0000;background-image:url('i.png');-zeto-background-alpha:0.4;box-shadow:3px 3px",
        100, 60);
  auto other = rt::make<BgElement>();
  VLBackground copy(other.get());
  EXPECT_EQ(copy.copy(bg.get()), &copy);
  EXPECT_EQ(copy.fillType(), "color");
  EXPECT_EQ(copy.color(), 0xFF0000u);
  EXPECT_TRUE(copy.isBitmapFill());
  EXPECT_FALSE(copy.bitmap());
  EXPECT_DOUBLE_EQ(copy.alpha(), 0.4);
  EXPECT_EQ(other->filters().size(), 1u);
  EXPECT_EQ(copy.copy(nullptr), nullptr);
}


// Collects the table's border lines as text, width first and then both end points, cut to whole
// numbers.
struct Segments : ITableBorderSink {
  void add(const VLBorderPtr& b, const rt::Point& from, const rt::Point& to) override {
    got.push_back(std::to_string(b->width()) + " " + std::to_string(int(from.x)) + "," + std::to_string(int(from.y)) +
                  "-" + std::to_string(int(to.x)) + "," + std::to_string(int(to.y)));
  }
  std::vector<std::string> got;
};

// The table is at 50,50, so the cell's box covers 60 to 160 by 60 to 100 on screen. The cell reads
// its four sides from the side longhands; the 9 px border for all sides and the radius have no
// effect on it.
TEST_F(Background, TableCellsPaintTheirSidesIntoTheTablesLayer) {
  auto table = rt::make<rt::Sprite>();
  table->setX(50);
  table->setY(50);
  rt().stage().addChild(table);
  auto cell = rt::make<BgElement>();
  cell->cell = true;
  table->addChild(cell);
  VLBackground layer(cell.get());
  int done = 0;
  layer.addEventListener(rt::Event::COMPLETE, [&](rt::Event&) { ++done; }).release();
  auto st = VLStyle::parseString("background-color:#FFFF00;border-left:4px solid #FF0000;"
                                 "border-bottom:2px dashed #0000FF;border:9px solid #00FF00;border-radius:8px");
  layer.setup(st.get());
  auto side = [&](const char* t) { return VLBorder::parseByStyle(nullptr, st.get(), t); };
  auto L = side("left"), R = side("right"), T = side("top"), B = side("bottom");

  layer.draw({10, 10, 100, 40}, L, R, T, B);  // no table yet: nothing, no report
  EXPECT_EQ(done, 0);
  cell->table = table.get();
  // Makes sure that the second draw, with the same box, is not passed over as already done.
  layer.resetBG();
  layer.draw({10, 10, 100, 40}, L, R, T, B);
  EXPECT_EQ(done, 1);
  EXPECT_TRUE(layer.graphics().empty());  // painted into the table, not the layer
  EXPECT_TRUE(cell->graphics().hitTest({50, 20}));  // the cell's own hit area
  auto snap = rt().stage().snapshot();
  expectNear(snap->getPixel(61, 70), 0xFF0000, 0, "left side on the box edge");
  expectNear(snap->getPixel(80, 70), 0xFFFF00, 0, "square fill, no radius for a cell");
  expectNear(snap->getPixel(61, 61), 0xFF0000, 0, "corner");
  expectNear(snap->getPixel(159, 70), 0xFFFF00, 0, "no right side");

  // With the table's collector the sides go to the table instead.
  Segments sink;
  // Empties the table's layer, so the lines of the draw before do not remain under this one.
  table->graphics().clear();
  layer.resetBG();
  layer.draw({10, 10, 100, 40}, L, R, T, B, &sink);
  // The lines run along the box edges in the table's space. Right and top have a width of 0 and
  // are not handed over.
  EXPECT_EQ(sink.got, (std::vector<std::string>{"4 10,10-10,50", "2 10,50-110,50"}));
}

// Without a fill the inside shows the stage, yet it must take hits, or a click would pass through
// an outlined box.
TEST_F(Background, BorderOnlyBoxTakesPointerInputInside) {
  paint("border:2px solid #000000", 100, 60);
  EXPECT_TRUE(bg->graphics().hitTest({50, 30}));
  expectNear(at(70, 50), 0xFFFFFF, 0, "inside stays clear");
}

}  // namespace
}  // namespace vela
