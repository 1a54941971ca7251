// Animation clips: loading, labels, frame pulse, named parts, shown on a stage snapshot.
#include <gtest/gtest.h>

#include <filesystem>

#include "rt/clip/AnimationClip.h"
#include "rt/clip/ClipPart.h"
#include "rt/core/Trace.h"
#include "rt/display/BitmapData.h"
#include "rt/display/Sprite.h"
#include "rt/display/Stage.h"
#include "rt/net/HttpResponse.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/SampleServiceFixture.h"
#include "tests/support/TestSupport.h"

namespace {

// Loads Lottie-style JSON clips from files, over HTTP and from bytes in memory, then checks their
// labels, playback, drawing, hit testing and bounds. Most drawing and playback tests share
// test_clip.json: 120 by 80, 60 frames, with a blue "bg", a red "ball" that moves with the frame
// and a green "badge". They set a frame or change a part, then read stage pixels, hit objects or
// boxes. Later tests build small clips as strings to reach the limits of the loader. A load ends
// in COMPLETE or IO_ERROR, and clip state is checked after that.
constexpr std::uint32_t kBlue = 0x0000FF, kRed = 0xFF0000, kGreen = 0x00CC00;

// Each test makes its own clips through the helpers below. They use non-fatal checks, so a clip
// comes back even when its load failed, and a test that depends on it should assert isLoaded()
// first.
class AnimationClipTest : public parlo::test::MediaServerTest {
protected:
  // Both flags false means that neither event came before the wait ran out; id stays 0 unless an
  // error was reported.
  struct Outcome { bool complete = false, error = false; int id = 0; };
  // Returns the clip once its load has ended one way or the other. The listeners hold the outcome
  // by shared pointer because the clip, with its listeners, goes on living after this call; a
  // reference to a local would dangle if a later event came.
  std::shared_ptr<rt::AnimationClip> loadClip(const std::string& url, Outcome* out = nullptr) {
    auto clip = rt::make<rt::AnimationClip>();
    auto o = std::make_shared<Outcome>();
    // Both listeners are in place before load() is called, so an outcome reported early cannot be
    // missed.
    clip->addEventListener(rt::Event::COMPLETE, [o](rt::Event&) { o->complete = true; }).release();
    clip->addEventListener(rt::ErrorEvent::IO_ERROR, [o](rt::Event& e) {
      o->error = true;
      o->id = static_cast<rt::ErrorEvent&>(e).errorID;
    }).release();
    clip->load(url);
    EXPECT_TRUE(rt().waitFor([&] { return o->complete || o->error; }, 10000));
    // The caller gets a copy as of now; events that arrive later change the shared outcome but not
    // this one.
    if (out) *out = *o;
    return clip;
  }
  // Each call loads the file anew into a separate clip object, which the tests with several clips
  // of one file rely on.
  std::shared_ptr<rt::AnimationClip> testClip() {
    Outcome o;
    auto clip = loadClip("file://" + parlo::test::sourcePath("assets/clips/test_clip.json"), &o);
    EXPECT_TRUE(o.complete);
    return clip;
  }
  // Takes a new snapshot for each call, so a change made on the line before is already in it.
  // Coordinates are those of the stage, so a clip's own position has to be added. The result
  // compares directly with the colour constants, which have no alpha byte.
  std::uint32_t pixel(int x, int y) { return rt().stage().snapshot()->getPixel(x, y); }
};

// Frames count from 1, so 0 from frameOfLabel can stand for an unknown label without meeting a
// real frame. A clip that has loaded nothing has NaN as its width, not 0.
TEST_F(AnimationClipTest, ReadsSizeFramesLabelsAndParts) {
  auto clip = testClip();
  ASSERT_TRUE(clip->isLoaded());
  EXPECT_EQ(clip->widthOrg(), 120);
  EXPECT_EQ(clip->heightOrg(), 80);
  EXPECT_EQ(clip->totalFrames(), 60);
  EXPECT_EQ(clip->frameRate(), 30);
  EXPECT_EQ(clip->currentFrame(), 1);
  EXPECT_EQ(clip->frameOfLabel("intro"), 1);
  EXPECT_EQ(clip->frameOfLabel("middle"), 21);
  EXPECT_EQ(clip->frameOfLabel("outro"), 41);
  EXPECT_EQ(clip->frameOfLabel("nope"), 0);
  EXPECT_EQ(clip->partNames(), (std::vector<std::string>{"bg", "ball", "badge"}));
  EXPECT_EQ(clip->getChildByName("badge"), clip->part("badge"));
  EXPECT_TRUE(std::isnan(rt::make<rt::AnimationClip>()->widthOrg()));
}

// The clip sits at (10, 10), hence the "10 +" in each pixel position: the first number is the
// stage offset, the second the place inside the clip.
TEST_F(AnimationClipTest, GoesToALabelPlaysToTheNextStopsAndHidesAPart) {
  auto clip = testClip();
  rt().stage().addChild(clip);
  clip->setPosition(10, 10);
  int frameEnds = 0;
  // Runs after the clip has moved on, so stop() here holds it at the frame just reached. "outro"
  // is 41, so the clip stops at 40; from 21 that makes 19 calls.
  clip->setFrameEndCallback([&] {
    ++frameEnds;
    if (clip->currentFrame() >= clip->frameOfLabel("outro") - 1) clip->stop();
  });
  ASSERT_TRUE(clip->gotoAndPlay("middle"));
  EXPECT_EQ(clip->currentFrame(), 21);
  EXPECT_EQ(clip->currentLabel(), "middle");
  rt().stepFrames(38);  // 19 clip frames at 30 per second on a 60 Hz pulse
  EXPECT_EQ(clip->currentFrame(), 40);
  EXPECT_FALSE(clip->isPlaying());
  EXPECT_EQ(frameEnds, 19);
  // Ten pulses would be five more clip frames if the clip were still playing.
  rt().stepFrames(10);
  EXPECT_EQ(clip->currentFrame(), 40) << "stopped clips stay";

  // Frame 40: the ball has moved from x 20 to 20 + 59 * 39 / 59 = 59.
  EXPECT_EQ(pixel(10 + 59, 10 + 50), kRed);
  // The ball started at x 20 and is 20 wide; at frame 40 it covers 49 to 69, so its old place
  // shows the background again.
  EXPECT_EQ(pixel(10 + 20, 10 + 50), kBlue);
  EXPECT_EQ(pixel(10 + 105, 10 + 15), kGreen);

  clip->part("badge")->setVisible(false);
  EXPECT_EQ(pixel(10 + 105, 10 + 15), kBlue) << "the hidden layer no longer shows";
  EXPECT_EQ(pixel(10 + 59, 10 + 50), kRed);

  // Half of the badge's green 0xCC over blue gives 0x66 green, and half of the background's 0xFF
  // shows through as about 0x80 blue. The tolerance of 3 leaves room for rounding.
  clip->part("badge")->setVisible(true);
  clip->part("badge")->setAlpha(0.5);
  const std::uint32_t half = pixel(10 + 105, 10 + 15);
  EXPECT_NEAR(int((half >> 8) & 0xFF), 0x66, 3) << std::hex << half;
  EXPECT_NEAR(int(half & 0xFF), 0x80, 3) << std::hex << half;
}

// The clip is not put on the stage here, and still the frame pulse moves it: playing does not
// depend on being shown.
TEST_F(AnimationClipTest, LoopsAtTheEndAndStopsByFrame) {
  auto clip = testClip();
  clip->gotoAndPlay(59);
  rt().stepFrames(4);
  EXPECT_EQ(clip->currentFrame(), 1) << "59, 60, then back to 1";
  clip->gotoAndStop("outro");
  EXPECT_EQ(clip->currentFrame(), 41);
  EXPECT_FALSE(clip->isPlaying());
  // Frame numbers outside the clip are brought to the nearest end, 1 or 60. An unknown label is
  // different: the call returns false and the clip stays stopped.
  clip->gotoAndStop(1000);
  EXPECT_EQ(clip->currentFrame(), 60);
  clip->gotoAndStop(-3);
  EXPECT_EQ(clip->currentFrame(), 1);
  EXPECT_FALSE(clip->gotoAndPlay("missing"));
  EXPECT_FALSE(clip->isPlaying());
}

// The clip stands at the stage origin, so stage and clip coordinates agree. A hidden part lets the
// pointer through to the layer beneath it, and a part with the mouse disabled is no longer the one
// hit. Its bounds are unaffected by that: 20 wide and centred at 20, it still begins at 10.
TEST_F(AnimationClipTest, PartsTakePointerInputWhereTheirLayerIs) {
  auto clip = testClip();
  rt().stage().addChild(clip);
  clip->gotoAndStop(1);  // ball at x 20
  EXPECT_EQ(rt().stage().hitObjectAt(20, 50).get(), clip->part("ball").get());
  EXPECT_EQ(rt().stage().hitObjectAt(105, 15).get(), clip->part("badge").get());
  EXPECT_EQ(rt().stage().hitObjectAt(60, 70).get(), clip->part("bg").get());
  clip->part("badge")->setVisible(false);
  EXPECT_EQ(rt().stage().hitObjectAt(105, 15).get(), clip->part("bg").get());
  clip->part("ball")->setMouseEnabled(false);
  EXPECT_NE(rt().stage().hitObjectAt(20, 50).get(), clip->part("ball").get());
  rt::Rectangle b = clip->partBounds("ball");
  EXPECT_EQ(b.x, 10);
  EXPECT_EQ(b.width, 20);
}

// Bounds asked again and again (every frame a page is measured) follow the frame and the
// part's state, never a box found earlier.
TEST_F(AnimationClipTest, PartBoundsAskedAgainFollowTheFrameAndThePart) {
  auto clip = testClip();
  clip->gotoAndStop(1);  // the ball centred at x 20, 20 wide
  for (int again = 0; again < 2; ++again) {
    EXPECT_EQ(clip->partBounds("ball").x, 10);
    EXPECT_EQ(clip->partBounds("ball").width, 20);
  }
  clip->gotoAndStop(40);  // centred at x 59
  EXPECT_EQ(clip->partBounds("ball").x, 49);
  // A part's x is an offset on top of the animated position, so the left edge goes from 49 to 54.
  // The offset outlasts a change of frame: back at frame 1 the edge is 10 + 5 = 15.
  clip->part("ball")->setX(5);
  EXPECT_EQ(clip->partBounds("ball").x, 54);
  clip->part("ball")->setVisible(false);
  EXPECT_EQ(clip->partBounds("ball").width, 0) << "a hidden part draws nothing";
  clip->part("ball")->setVisible(true);
  EXPECT_EQ(clip->partBounds("ball").width, 20);
  clip->gotoAndStop(1);
  EXPECT_EQ(clip->partBounds("ball").x, 15);
}

TEST_F(AnimationClipTest, AMovedPartMovesItsLayer) {
  auto clip = testClip();
  rt().stage().addChild(clip);
  clip->gotoAndStop(1);  // ball centred at (20, 50), badge at (105, 15)
  // Positions are offsets from the authored place: the badge goes from x 105 to 55, the ball from
  // y 50 to 20. One layer has a fixed position and the other a keyframed one, and the offset must
  // work on both.
  clip->part("badge")->setPosition(-50, 0);   // a static position
  clip->part("ball")->setY(-30);              // a keyframed one
  EXPECT_EQ(pixel(55, 15), kGreen);
  EXPECT_EQ(pixel(105, 15), kBlue) << "nothing left where the badge was";
  EXPECT_EQ(pixel(20, 20), kRed);
  EXPECT_EQ(pixel(20, 50), kBlue);
  EXPECT_EQ(rt().stage().hitObjectAt(55, 15).get(), clip->part("badge").get());
  EXPECT_EQ(rt().stage().hitObjectAt(105, 15).get(), clip->part("bg").get());
  EXPECT_EQ(rt().stage().hitObjectAt(20, 20).get(), clip->part("ball").get());
  rt::Rectangle b = clip->partBounds("badge");
  EXPECT_EQ(b.x, 45);
  EXPECT_EQ(b.width, 20);
  // Measured in the clip's own space, despite the variable's name, so it must agree with
  // partBounds. Setting the offset back to zero puts the badge where it was authored.
  rt::Rectangle onStage = clip->part("badge")->getBounds(clip.get());
  EXPECT_EQ(onStage.x, 45);
  clip->part("badge")->setPosition(0, 0);
  EXPECT_EQ(pixel(105, 15), kGreen);
}

// A clip measures as its frame while its parts stand where they were authored; a part moved or
// scaled counts where it then lies, beyond the frame too.
TEST_F(AnimationClipTest, AClipsBoundsHoldItsPartsWhereverTheyStand) {
  auto clip = testClip();
  clip->gotoAndStop(1);
  auto badge = clip->part("badge");
  // The badge's box before any change, from which the expected boxes are worked out; if it were
  // empty, the cases would say nothing about parts outside the frame.
  const rt::Rectangle authored = clip->partBounds("badge"), frame(0, 0, 120, 80);
  ASSERT_FALSE(authored.isEmpty());
  struct Case {
    const char* what;
    double x, y, scale;
  } cases[] = {
      {"as authored", 0, 0, 1}, {"past the right edge", 50, 0, 1}, {"above and to the left", -120, -30, 1},
      {"scaled", 0, 0, 2},      {"hidden", 50, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The case is recognised by its text, so renaming it would leave the badge visible.
    const bool hidden = std::string(c.what) == "hidden";
    badge->setPosition(c.x, c.y);
    badge->setScaleX(c.scale);
    badge->setVisible(!hidden);
    // Scaling works from the clip's origin, not from the badge's centre, so x is multiplied too.
    // The badge lies at 95 to 115: moved by 50 it ends at 165, and at double scale it covers 190
    // to 230, which makes the clip 230 wide. A hidden part adds nothing, even when moved outside.
    const rt::Rectangle lies = hidden ? rt::Rectangle()
                                      : rt::Rectangle(c.x + authored.x * c.scale, c.y + authored.y,
                                                      authored.width * c.scale, authored.height);
    const rt::Rectangle want = frame.unite(lies), got = clip->getBounds(clip.get());
    EXPECT_EQ(got.x, want.x);
    EXPECT_EQ(got.y, want.y);
    EXPECT_EQ(got.width, want.width);
    EXPECT_EQ(got.height, want.height);
    EXPECT_EQ(clip->width(), want.width);
  }
}

// A clip of a file another clip has read draws its first frame in the state it is in then.
TEST_F(AnimationClipTest, AClipOfAKnownFileDrawsItsOwnStateFirst) {
  // Both clips are loaded before either is drawn, and the second is changed before its first
  // drawing. Its ball, moved by -10, covers 0 to 20, so x 25 is blue there but red in the
  // untouched first clip. That one is set at x 200, clear of the other's 120 pixels.
  auto first = testClip(), second = testClip();
  second->part("badge")->setVisible(false);
  second->part("ball")->setX(-10);
  rt().stage().addChild(second);
  second->gotoAndStop(1);  // the ball centred at (20, 50), the badge at (105, 15)
  EXPECT_EQ(pixel(105, 15), kBlue);
  EXPECT_EQ(pixel(10, 50), kRed);
  EXPECT_EQ(pixel(25, 50), kBlue);
  rt().stage().addChild(first);
  first->setX(200);
  EXPECT_EQ(pixel(200 + 105, 15), kGreen);
  EXPECT_EQ(pixel(200 + 25, 50), kRed);
}

// Clips of one file share what was read and measured of it: each still shows and measures its
// own frame and its parts' own states.
TEST_F(AnimationClipTest, ClipsOfOneFileMeasureTheirOwnFramesAndParts) {
  // Two clips on the same frame and one on another: b and c would show a part's state leaking
  // between clips, a and b a frame's measurements doing so.
  auto a = testClip(), b = testClip(), c = testClip();
  a->gotoAndStop(1);   // ball at x 20
  b->gotoAndStop(40);  // ball at x 59
  c->gotoAndStop(40);
  EXPECT_EQ(a->partBounds("ball").x, 10);
  EXPECT_EQ(b->partBounds("ball").x, 49);
  EXPECT_EQ(a->partBounds("ball").x, 10) << "b's frame measured after a's leaves a's as it was";
  c->part("ball")->setVisible(false);
  EXPECT_TRUE(c->partBounds("ball").isEmpty()) << "a hidden part has no bounds";
  EXPECT_EQ(b->partBounds("ball").x, 49) << "another clip's hidden part is not this one's";
  c->part("ball")->setVisible(true);
  // Alpha 0 counts as hidden for bounds, while 0.5 gives the full box: transparency does not
  // shrink it.
  c->part("ball")->setAlpha(0);
  EXPECT_TRUE(c->partBounds("ball").isEmpty()) << "nor has a transparent one";
  c->part("ball")->setAlpha(0.5);
  EXPECT_EQ(c->partBounds("ball").x, 49);
  EXPECT_EQ(c->partBounds("ball").width, 20);
  rt().stage().addChild(b);
  b->setPosition(10, 10);
  EXPECT_EQ(pixel(10 + 59, 10 + 50), kRed);
  EXPECT_EQ(rt().stage().hitObjectAt(10 + 59, 10 + 50).get(), b->part("ball").get());
  b->part("ball")->setVisible(false);
  EXPECT_NE(rt().stage().hitObjectAt(10 + 59, 10 + 50).get(), b->part("ball").get());
}

// A state's animation is made once: a clip going back to a state it showed, a clip of the same
// file in that state and a clip made ahead draw without making it again, each with the pixels
// the state was first drawn with.
TEST_F(AnimationClipTest, AStateShownOnceIsDrawnAgainWithoutMakingItsAnimation) {
  rt::AnimationClip::forgetBuilt();
  auto clip = testClip(), other = testClip(), ahead = testClip();
  rt().stage().addChild(clip);
  clip->gotoAndStop(1);
  auto shot = [&] {
    auto s = rt().stage().snapshot();
    std::vector<std::uint32_t> px;
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 120; ++x) px.push_back(s->getPixel32(x, y));
    return px;
  };
  // The file's own state, then one with every kind of change: hidden, faded and moved.
  auto changed = [](rt::AnimationClip& c, bool on) {
    c.part("badge")->setVisible(!on);
    c.part("ball")->setAlpha(on ? 0.5 : 1);
    c.part("bg")->setX(on ? 7 : 0);
  };
  const std::vector<std::uint32_t> plain = shot();
  changed(*clip, true);
  const std::uint64_t before = rt::AnimationClip::animationsBuilt();
  const std::vector<std::uint32_t> faded = shot();
  const std::uint64_t first = rt::AnimationClip::animationsBuilt();
  EXPECT_GT(first, before) << "a new state is made";
  ASSERT_NE(faded, plain);
  for (int round = 0; round < 2; ++round) {
    changed(*clip, false);
    EXPECT_EQ(shot(), plain) << round;
    changed(*clip, true);
    EXPECT_EQ(shot(), faded) << round;
  }
  EXPECT_EQ(rt::AnimationClip::animationsBuilt(), first) << "going back makes none";

  clip->removeFromParent();
  rt().stage().addChild(other);
  other->gotoAndStop(1);
  changed(*other, true);
  EXPECT_EQ(shot(), faded);
  EXPECT_EQ(rt::AnimationClip::animationsBuilt(), first) << "another clip of the file makes none";

  // Made ahead, one clip for each unit of budget (a state that only hides parts: the bounds of
  // a moved or faded part are measured on an animation of its own).
  other->removeFromParent();
  ahead->gotoAndStop(1);
  ahead->part("bg")->setVisible(false);
  ahead->part("badge")->setVisible(false);
  auto holder = rt::make<rt::Sprite>();
  holder->addChild(ahead);
  holder->addChild(testClip());  // in the file's own state: nothing to make
  int budget = 0;
  EXPECT_FALSE(rt::AnimationClip::prepareWithin(*holder, budget));
  EXPECT_EQ(rt::AnimationClip::animationsBuilt(), first);
  budget = 1;
  EXPECT_TRUE(rt::AnimationClip::prepareWithin(*holder, budget)) << "the other clip's state was made before";
  EXPECT_EQ(budget, 0);
  EXPECT_FALSE(ahead->prepare()) << "made already";
  const std::uint64_t made = rt::AnimationClip::animationsBuilt();
  EXPECT_EQ(made, first + 1);
  rt().stage().addChild(holder);
  holder->getChildAt(1)->setVisible(false);
  const std::vector<std::uint32_t> drawn = shot();
  EXPECT_EQ(rt::AnimationClip::animationsBuilt(), made) << "drawn with what was made ahead";
  rt::AnimationClip::forgetBuilt();
  auto fresh = testClip();
  fresh->gotoAndStop(1);
  fresh->part("bg")->setVisible(false);
  fresh->part("badge")->setVisible(false);
  holder->removeFromParent();
  rt().stage().addChild(fresh);
  EXPECT_EQ(shot(), drawn) << "the same pixels as a drawing that made its own";
}

TEST_F(AnimationClipTest, LoadsOverHttpFromTheSampleService) {
  const std::string root = parlo::test::tempDir("clipsrv");
  auto bytes = parlo::test::readFileBytes(parlo::test::sourcePath("assets/clips/test_clip.json"));
  ASSERT_FALSE(bytes.empty());
  std::filesystem::create_directories(root + "/clips");
  ASSERT_TRUE(parlo::test::writeFileBytes(root + "/clips/test_clip.json", bytes));
  // A document cut off inside its first key, so the transfer succeeds and the parsing fails.
  ASSERT_TRUE(parlo::test::writeFileBytes(root + "/clips/broken.json", {'{', '"', 'w'}));
  parlo::test::SampleServer& server = startServer(root);
  Outcome o;
  auto clip = loadClip(server.url("/clips/test_clip.json"), &o);
  EXPECT_TRUE(o.complete);
  EXPECT_EQ(clip->totalFrames(), 60);
  EXPECT_EQ(clip->frameOfLabel("middle"), 21);
  struct Case { const char* path; int id; };
  // Both failures arrive as IO_ERROR; the errorID alone tells a refused request from a body that
  // is not a clip.
  for (const Case& c : {Case{"/clips/none.json", rt::NetError::HTTP_STATUS}, Case{"/clips/broken.json", rt::AnimationClip::ERROR_FORMAT}}) {
    SCOPED_TRACE(c.path);
    Outcome bad;
    auto failed = loadClip(server.url(c.path), &bad);
    EXPECT_TRUE(bad.error);
    EXPECT_FALSE(bad.complete);
    EXPECT_EQ(bad.id, c.id);
    EXPECT_FALSE(failed->isLoaded());
  }
}

TEST_F(AnimationClipTest, AClipClaimingAHugeSizeStaysCheapToHitTest) {
  // 16,000 px square with one 2,000 px box centred at (8,000, 8,000): hit tests and bounds
  // work on a reduced raster instead of a gigabyte of pixels.
  const std::string json = R"({"v":"5.5.2","fr":30,"ip":0,"op":10,"w":16000,"h":16000,"layers":[)"
                           R"({"ty":4,"nm":"box","ind":1,"ip":0,"op":10,"st":0,"ks":{"o":{"a":0,"k":100},)"
                           R"("p":{"a":0,"k":[8000,8000,0]},"a":{"a":0,"k":[0,0,0]},"s":{"a":0,"k":[100,100,100]}},)"
                           R"("shapes":[{"ty":"gr","it":[{"ty":"rc","d":1,"s":{"a":0,"k":[2000,2000]},"p":{"a":0,"k":[0,0]},)"
                           R"("r":{"a":0,"k":0}},{"ty":"fl","c":{"a":0,"k":[1,0,0,1]},"o":{"a":0,"k":100}},)"
                           R"({"ty":"tr","p":{"a":0,"k":[0,0]},"a":{"a":0,"k":[0,0]},"s":{"a":0,"k":[100,100]},)"
                           R"("r":{"a":0,"k":0},"o":{"a":0,"k":100}}]}]}]})";
  auto clip = rt::make<rt::AnimationClip>();
  bool done = false;
  clip->addEventListener(rt::Event::COMPLETE, [&](rt::Event&) { done = true; }).release();
  clip->loadBytes(json);
  // The result is read after the clock has moved, since the event need not come during loadBytes
  // itself.
  rt().advance(1);
  ASSERT_TRUE(done);
  // The box runs from 8,000 - 1,000 = 7,000 to 9,000. The tolerances allow for the edges landing
  // on coarser steps in the reduced raster.
  rt::Rectangle b = clip->partBounds("box");
  EXPECT_NEAR(b.x, 7000, 10);
  EXPECT_NEAR(b.width, 2000, 20);
  EXPECT_TRUE(clip->hitContent({8000, 8000}));
  EXPECT_FALSE(clip->hitContent({100, 100}));
}

TEST_F(AnimationClipTest, BadFilesReportErrors) {
  const std::string dir = parlo::test::tempDir("clip");
  struct Case { const char* name; const char* body; };
  // The second case has sound size and timing but no layers key; the third has layers, but ip
  // equals op, which leaves zero frames.
  const Case cases[] = {{"not json", "{{{"}, {"no layers", R"({"w":10,"h":10,"fr":30,"ip":0,"op":10})"},
                        {"no frames", R"({"w":10,"h":10,"fr":30,"ip":5,"op":5,"layers":[]})"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto clip = rt::make<rt::AnimationClip>();
    bool err = false, done = false;
    int id = 0;
    clip->addEventListener(rt::ErrorEvent::IO_ERROR, [&](rt::Event& e) { err = true; id = static_cast<rt::ErrorEvent&>(e).errorID; }).release();
    clip->addEventListener(rt::Event::COMPLETE, [&](rt::Event&) { done = true; }).release();
    clip->loadBytes(c.body);
    rt().advance(1);
    EXPECT_TRUE(err);
    EXPECT_FALSE(done);
    EXPECT_EQ(id, rt::AnimationClip::ERROR_FORMAT);
    EXPECT_FALSE(clip->isLoaded());
  }
  Outcome o;
  // An unreadable file has its own id, apart from the format error given for content that was read
  // but cannot be used.
  loadClip("file://" + dir + "/missing.json", &o);
  EXPECT_TRUE(o.error);
  EXPECT_EQ(o.id, rt::AnimationClip::ERROR_STREAM);
  // File URLs carry escapes: "%20" is a blank in the file's name.
  ASSERT_TRUE(parlo::test::writeFileBytes(dir + "/a clip.json",
                                          parlo::test::readFileBytes(parlo::test::sourcePath("assets/clips/test_clip.json"))));
  Outcome escaped;
  loadClip("file://" + dir + "/a%20clip.json", &escaped);
  EXPECT_TRUE(escaped.complete);
}

// A one-layer clip of 10 frames at 30 fps; head and layer extras are spliced in.
std::string smallClip(const std::string& head, const std::string& layerExtra = "") {
  // The head must supply fr, ip and op, without a comma at either end, because the commas around
  // it are already here. layerExtra is different: it follows the shapes array inside the layer
  // object and has to begin with its own comma.
  return R"({"v":"5.5.2","w":40,"h":40,)" + head + R"(,"layers":[{"ty":4,"nm":"box","ind":1,"ip":0,"op":10,"st":0,)"
         R"("ks":{"o":{"a":0,"k":100},"p":{"a":0,"k":[20,20,0]},"a":{"a":0,"k":[0,0,0]},"s":{"a":0,"k":[100,100,100]}},)"
         R"("shapes":[{"ty":"rc","d":1,"s":{"a":0,"k":[10,10]},"p":{"a":0,"k":[0,0]},"r":{"a":0,"k":0}},)"
         R"({"ty":"fl","c":{"a":0,"k":[1,0,0,1]},"o":{"a":0,"k":100}}])" + layerExtra + "}]}";
}

struct LoadResult { bool complete = false, error = false; int id = 0; };
// Meant for one call per clip, since each call adds two more listeners. A result with neither flag
// set means nothing was reported within the single clock step.
LoadResult loadFromBytes(rt::Runtime& runtime, const std::shared_ptr<rt::AnimationClip>& clip,
                         const std::string& bytes) {
  auto r = std::make_shared<LoadResult>();
  clip->addEventListener(rt::Event::COMPLETE, [r](rt::Event&) { r->complete = true; }).release();
  clip->addEventListener(rt::ErrorEvent::IO_ERROR, [r](rt::Event& e) {
    r->error = true;
    r->id = static_cast<rt::ErrorEvent&>(e).errorID;
  }).release();
  clip->loadBytes(bytes);
  runtime.advance(1);
  return *r;
}

TEST_F(AnimationClipTest, DeeplyNestedDataIsNotAClip) {
  // 10,000 levels inside a layer otherwise fit to draw: refused before anything walks it.
  const std::string deep = std::string(10000, '[') + std::string(10000, ']');
  auto clip = rt::make<rt::AnimationClip>();
  LoadResult r = loadFromBytes(rt(), clip, smallClip(R"("fr":30,"ip":0,"op":10)", R"(,"extra":)" + deep));
  EXPECT_TRUE(r.error);
  EXPECT_EQ(r.id, rt::AnimationClip::ERROR_FORMAT);
  EXPECT_FALSE(clip->isLoaded());
  // The same clip without it loads.
  auto fine = rt::make<rt::AnimationClip>();
  // Small nesting under the same unknown key is accepted, so the refusal above comes from the
  // depth and not from the key.
  EXPECT_TRUE(loadFromBytes(rt(), fine, smallClip(R"("fr":30,"ip":0,"op":10)", R"(,"extra":[[1]])")).complete);
}

TEST_F(AnimationClipTest, MarkersAndTimelineValuesOutOfRange) {
  // The expected frame is tm - ip + 1, held within 1 and the frame count: 4 - 0 + 1 = 5. With ip
  // at the lowest int and tm at the highest, the difference no longer fits an int; that clip has 8
  // frames, so the label must land on 8.
  struct Case { const char* what; std::string head; bool loads; int frame; };
  const Case cases[] = {
      {"marker past int", R"("fr":30,"ip":0,"op":10,"markers":[{"cm":"m","tm":2147483647}])", true, 10},
      {"marker far past", R"("fr":30,"ip":0,"op":10,"markers":[{"cm":"m","tm":1e300}])", true, 10},
      {"marker far before", R"("fr":30,"ip":0,"op":10,"markers":[{"cm":"m","tm":-1e300}])", true, 1},
      {"marker beyond ip", R"("fr":30,"ip":-2147483648,"op":-2147483640,"markers":[{"cm":"m","tm":2147483647}])", true, 8},
      {"marker in range", R"("fr":30,"ip":0,"op":10,"markers":[{"cm":"m","tm":4}])", true, 5},
      {"frame rate too high", R"("fr":1e12,"ip":0,"op":10)", false, 0},
      {"frames too many", R"("fr":30,"ip":0,"op":1e300)", false, 0},
      {"frames from far before", R"("fr":30,"ip":-1e300,"op":10)", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto clip = rt::make<rt::AnimationClip>();
    LoadResult r = loadFromBytes(rt(), clip, smallClip(c.head));
    ASSERT_EQ(r.complete, c.loads);
    if (!c.loads) {
      EXPECT_EQ(r.id, rt::AnimationClip::ERROR_FORMAT);
      continue;
    }
    EXPECT_EQ(clip->frameOfLabel("m"), c.frame);
    // Several of these labels sit on the last frame, where a further step must not lead past the
    // end.
    clip->gotoAndStop("m");
    clip->nextFrame();
    EXPECT_LE(clip->currentFrame(), clip->totalFrames());
  }
}

TEST_F(AnimationClipTest, HugeFilesManyLayersAndAbsurdFrameCountsAreRefusedWithATrace) {
  std::string layers;
  // One layer more than the limit. They are empty objects, so the count is what gets the file
  // refused, as the trace text checked below confirms.
  for (int i = 0; i < 10001; ++i) layers += std::string(i ? "," : "") + "{}";
  // The texts tell apart refusals that share one error id. The padding is 33 MiB of a single
  // string, and 4294967296 is 2 to the 32nd, which would become 0 if cut to 32 bits.
  struct Case {
    const char* what;
    std::string bytes;
    const char* traced;
  } cases[] = {
      {"over 32 MB", smallClip(R"("fr":30,"ip":0,"op":10)", R"(,"pad":")" + std::string(33u << 20, 'x') + "\""),
       "bytes, more than"},
      {"too many layers", R"({"v":"5.5.2","w":40,"h":40,"fr":30,"ip":0,"op":10,"layers":[)" + layers + "]}",
       "more than 10000 layers"},
      {"a million frames and one", smallClip(R"("fr":30,"ip":0,"op":1000001)"), "missing size, frame rate, frames"},
      {"frames past int", smallClip(R"("fr":30,"ip":0,"op":4294967296)"), "missing size, frame rate, frames"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Created before the load so that it catches the message, and anew for each case so that an
    // earlier case's text cannot satisfy this one.
    rt::TraceCapture traced;
    auto clip = rt::make<rt::AnimationClip>();
    LoadResult r = loadFromBytes(rt(), clip, c.bytes);
    EXPECT_TRUE(r.error);
    EXPECT_FALSE(r.complete);
    EXPECT_EQ(r.id, rt::AnimationClip::ERROR_FORMAT);
    EXPECT_FALSE(clip->isLoaded());
    EXPECT_TRUE(traced.contains("AnimationClip: Error #2124")) << traced.text();
    EXPECT_TRUE(traced.contains(c.traced)) << traced.text();
  }
  // Just within: a million frames load.
  auto fine = rt::make<rt::AnimationClip>();
  EXPECT_TRUE(loadFromBytes(rt(), fine, smallClip(R"("fr":30,"ip":0,"op":1000000)")).complete);
  // The one layer ends at 10, so the count comes from the clip's own ip and op, not from its
  // layers.
  EXPECT_EQ(fine->totalFrames(), 1000000);
}

}  // namespace

