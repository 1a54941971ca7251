// The recorder clip: every named piece of its drawing is a child of its own, stacked as the
// drawing stacks its layers, and draws exactly what the drawing draws for it, in both layouts.
#include "vela/engine/recorder/ZETORECORD.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "rt/clip/AnimationClip.h"
#include "rt/clip/ClipPart.h"
#include "rt/display/BitmapData.h"
#include "rt/files/FileSystem.h"
#include "tests/support/TestSupport.h"
#include "vela/common/loader/ClipAsset.h"

namespace {

using vela::ZETORECORD;

class RecorderClip : public parlo::test::RuntimeTest {
protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    rt::FileSystem::setApplicationDirectory(parlo::test::sourcePath("assets"));
  }
  void TearDown() override {
    rt::FileSystem::setApplicationDirectory("");
    RuntimeTest::TearDown();
  }
  static int indexOf(const ZETORECORD& clip, const std::string& name) {
    auto c = clip.child(name);
    return c && c->parent() == &clip ? clip.getChildIndex(c.get()) : -1;
  }
  struct Layout {
    ZETORECORD::Layout layout;
    const char* name;
    // Where the drawing is shown in the clip.
    double x, y, scale, width, height;
  };
  static constexpr Layout kLayouts[] = {
      {ZETORECORD::Layout::Compact, "compact", 0, (120 - 200 * 0.375) / 2, 0.375, 120, 120},
      {ZETORECORD::Layout::Wide, "wide", 240, 0, 1, 560, 200},
  };
};

TEST_F(RecorderClip, EachPieceIsAChildOfItsOwnStackedAsTheDrawingStacksItsLayers) {
  // The drawing's layers, top first.
  const std::vector<std::string> layers = vela::ClipAsset::layerNames("zetorecord");
  ASSERT_FALSE(layers.empty());
  for (const Layout& l : kLayouts) {
    auto clip = ZETORECORD::make(l.layout);
    // Bottom to top: every part, each text field just over its part, the canvas just over
    // its backdrop; the buttons and the animations over all of them. All but the (empty)
    // canvas start hidden.
    const std::vector<std::string> expected = {
        "speach_box",    "graph_bg",     "graph_canvas",      "mc_complete",  "line_info",
        "title_intonation", "title_recording", "icon_alert", "error_msg",   "msg_error",
        "msg_tryagain",  "msg_recg_complete", "msg_goodjob", "msg_excellent", "msg_playing",
        "msg_complete",  "msg_text",     "msg_rocrding",      "msg_ready"};
    std::vector<std::string> stacked;
    for (int i = 0; i < clip->numChildren(); ++i) stacked.push_back(clip->getChildAt(i)->name());
    ASSERT_GE(stacked.size(), expected.size()) << l.name;
    EXPECT_EQ(std::vector<std::string>(stacked.begin(), stacked.begin() + long(expected.size())), expected) << l.name;
    for (const std::string& n : expected) {
      EXPECT_GE(indexOf(*clip, n), 0) << l.name << " " << n << " is a child of the clip";
      if (n != "graph_canvas") {
        EXPECT_FALSE(clip->child(n)->visible()) << l.name << " " << n;
      }
    }
    const int lastPiece = indexOf(*clip, "msg_ready");
    for (const std::string& n : ZETORECORD::buttonNames()) EXPECT_GT(indexOf(*clip, n), lastPiece) << n;
    for (const std::string& n : ZETORECORD::animationNames()) EXPECT_GT(indexOf(*clip, n), lastPiece) << n;
    // Each part of the drawing is a clip of its own (a part of the file's, once loaded).
    for (const std::string& n : ZETORECORD::partNames())
      EXPECT_NE(std::dynamic_pointer_cast<rt::AnimationClip>(clip->child(n)), nullptr) << l.name << " " << n;
  }
}

TEST_F(RecorderClip, EachPartDrawsWhatTheWholeDrawingDrawsForIt) {
  for (const Layout& l : kLayouts) {
    auto clip = ZETORECORD::make(l.layout);
    // The whole drawing, shown where the clip shows it, as the reference.
    auto whole = vela::ClipAsset::make("zetorecord", "whole");
    ASSERT_TRUE(parlo::test::settleMedia(rt()));
    ASSERT_TRUE(whole->isLoaded());
    const int W = int(l.width), H = int(l.height);
    for (const std::string& n : ZETORECORD::partNames()) {
      auto part = clip->child(n);
      ASSERT_NE(part, nullptr) << n;
      part->setVisible(true);
      rt::BitmapData mine(W, H, true, 0);
      mine.draw(*clip);
      part->setVisible(false);
      for (const std::string& other : whole->partNames()) whole->part(other)->setVisible(other == n);
      rt::BitmapData ref(W, H, true, 0);
      ref.draw(*whole, rt::Matrix(l.scale, 0, 0, l.scale, l.x, l.y));
      int drawn = 0, differ = 0;
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
          drawn += (ref.getPixel32(x, y) >> 24) ? 1 : 0;
          differ += mine.getPixel32(x, y) != ref.getPixel32(x, y) ? 1 : 0;
        }
      EXPECT_GT(drawn, 0) << l.name << " " << n << " draws something";
      EXPECT_EQ(differ, 0) << l.name << " " << n;
    }
  }
}

TEST_F(RecorderClip, WithoutItsDrawingTheClipHasNoPartsButKeepsItsFieldsAndCanvas) {
  rt::FileSystem::setApplicationDirectory(parlo::test::tempDir("nodrawing"));
  auto clip = ZETORECORD::make(ZETORECORD::Layout::Wide);
  for (const std::string& n : ZETORECORD::partNames()) EXPECT_EQ(clip->child(n), nullptr) << n;
  for (const char* n : {"msg_text", "error_msg", "graph_canvas"}) EXPECT_NE(clip->child(n), nullptr) << n;
  EXPECT_TRUE(parlo::test::settleMedia(rt()));
}

}  // namespace
