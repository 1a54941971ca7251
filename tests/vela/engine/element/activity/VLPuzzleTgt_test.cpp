// Puzzle targets: the target set across sibling clips by number, the pieces they hold, and
// correct-answer snapshots stacked above them.
#include "vela/engine/element/activity/VLPuzzleTgt.h"

#include <gtest/gtest.h>

#include "tests/vela/engine/element/activity/ActivityPageKit.h"
#include "rt/display/BitmapData.h"

using namespace vela;

namespace {

// The 100 x 50 size is what the snapshot positions further down are worked out from, and n is the
// number that orders the set.
std::string tgt(int n, const std::string& id) {
  return "<zeto:puzzletgt id=\"" + id + "\" data-line-group-cid=\"" + std::to_string(n) +
         "\" style=\"width:100px;height:50px\"/>";
}

class PuzzleTargetTest : public parlo::test::ActivityPageTest {};

// Order follows each target's own number, not the markup or the clip's number: c stands in the
// clip numbered 1 yet comes second, after b (1) and before a (3). Asked through e, the set holds
// just the targets that stand beside the clips.
TEST_F(PuzzleTargetTest, SiblingClipsFormOneSetByNumberWithoutTheTargetsBeside) {
  ASSERT_TRUE(build(R"({"activity_type":"pz"})",
                    "<zeto:clip id=\"box\">"
                    "<zeto:puzzletgtclip data-line-group-cid=\"2\">" + tgt(3, "a") + tgt(1, "b") + "</zeto:puzzletgtclip>" +
                        "<zeto:puzzletgtclip data-line-group-cid=\"1\">" + tgt(2, "c") + "</zeto:puzzletgtclip>" +
                        tgt(4, "d") + tgt(5, "e") + "</zeto:clip>"))
      << error;
  std::vector<std::string> ids;
  for (auto* t : VLPuzzleTgt::getAllTgt(child<VLPuzzleTgt>("c"))) ids.push_back(t->id());
  EXPECT_EQ(ids, (std::vector<std::string>{"b", "c", "a"}));
  ids.clear();
  for (auto* t : VLPuzzleTgt::getAllTgt(child<VLPuzzleTgt>("e"))) ids.push_back(t->id());
  EXPECT_EQ(ids, (std::vector<std::string>{"d", "e"}));
  EXPECT_EQ(m_page->puzzletgt_fst(), &child<VLPuzzleTgt>("b"));
  // Loaded at once: a background box.
  EXPECT_GE(child<VLPuzzleTgt>("a").loadState(), LoadState::LOADED);
}

// Each snapshot goes 5 above the previous one, the first 5 above the target's top edge, so the
// order of the calls decides the places. x is (100 - 40) / 2 = 30; y is 0 - 20 - 5 = -25, then
// -60, then -75.
TEST_F(PuzzleTargetTest, StacksSnapshotsCentredFivePixelsApart) {
  ASSERT_TRUE(build(R"({"activity_type":"pz"})", tgt(1, "t")));
  auto& t = child<VLPuzzleTgt>("t");
  std::vector<std::shared_ptr<rt::Bitmap>> shots;
  for (int h : {20, 30, 10}) {
    shots.push_back(std::make_shared<rt::Bitmap>(std::make_shared<rt::BitmapData>(40, h)));
    t.addCorrect(shots.back());
  }
  EXPECT_DOUBLE_EQ(shots[0]->x(), 30);
  EXPECT_DOUBLE_EQ(shots[0]->y(), -25);
  EXPECT_DOUBLE_EQ(shots[1]->y(), -25 - 30 - 5);
  EXPECT_DOUBLE_EQ(shots[2]->y(), -60 - 10 - 5);
  EXPECT_EQ(t.getChildIndex(shots[2].get()), t.numChildren() - 1);
}

}  // namespace
