// The application's drawn assets: which clips have the named parts a control needs, and one
// look of an asset, sized at once and showing only its part once the clip is in.
#include "vela/common/loader/ClipAsset.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "rt/clip/ClipPart.h"
#include "rt/files/FileSystem.h"
#include "tests/support/TestSupport.h"

namespace {

using vela::ClipAsset;

class ClipAssets : public parlo::test::RuntimeTest {
protected:
  void TearDown() override {
    rt::FileSystem::setApplicationDirectory("");
    RuntimeTest::TearDown();
  }
};

TEST_F(ClipAssets, PartsAreFoundByLayerName) {
  const std::string dir = parlo::test::tempDir("clips");
  rt::FileSystem::createDirectories(dir + "/clips");
  rt::FileSystem::writeFile(dir + "/clips/half.json",
                            R"({"v":"5.5.2","fr":30,"ip":0,"op":1,"w":10,"h":10,"layers":[{"ty":4,"nm":"icon_off","shapes":[]}]})");
  rt::FileSystem::writeFile(dir + "/clips/broken.json", "{ not json");
  rt::FileSystem::setApplicationDirectory(dir);
  EXPECT_TRUE(ClipAsset::hasParts("half", {"icon_off"}));
  EXPECT_FALSE(ClipAsset::hasParts("half", {"icon_off", "icon_on"}));
  EXPECT_FALSE(ClipAsset::hasParts("broken", {"icon_off"}));
  EXPECT_FALSE(ClipAsset::hasParts("missing", {}));
  // The application's own icons have both looks.
  rt::FileSystem::setApplicationDirectory(parlo::test::sourcePath("assets"));
  for (const char* name : {"MC_SPEAK", "MC_SPEAK_BTN", "MC_SPEAK_1", "MC_SPEAK_9"})
    EXPECT_TRUE(ClipAsset::hasParts(name, {"icon_off", "icon_on"})) << name;
  EXPECT_TRUE(ClipAsset::hasParts("BTN_PLAYSTOP_SPLIT", {"btn_play_off", "btn_play_on", "btn_play_disable",
                                                         "btn_stop_off", "btn_stop_on", "btn_stop_disable"}));
}

TEST_F(ClipAssets, EachFileAnswersWithWhatItHoldsNowWhenAskedInTurns) {
  const std::string dir = parlo::test::tempDir("clipturns");
  rt::FileSystem::createDirectories(dir + "/clips");
  auto clip = [](const std::string& layers) {
    return R"({"v":"5.5.2","fr":30,"ip":0,"op":1,"w":10,"h":10,"layers":[)" + layers + "]}";
  };
  rt::FileSystem::writeFile(dir + "/clips/a.json", clip(R"({"ty":4,"nm":"a1","shapes":[]})"));
  rt::FileSystem::writeFile(dir + "/clips/b.json", clip(R"({"ty":4,"nm":"b1","shapes":[]})"));
  rt::FileSystem::setApplicationDirectory(dir);
  using Names = std::vector<std::string>;
  // Asked in turns, as a skin asks for its parts and its buttons' files.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(ClipAsset::layerNames("a"), Names{"a1"});
    EXPECT_EQ(ClipAsset::layerNames("b"), Names{"b1"});
  }
  // A file written again (another size, then the same size) answers with its new layers; one
  // taken away or broken answers with none.
  rt::FileSystem::writeFile(dir + "/clips/a.json", clip(R"({"ty":4,"nm":"a2","shapes":[]},{"ty":4,"nm":"a3","shapes":[]})"));
  EXPECT_EQ(ClipAsset::layerNames("a"), (Names{"a2", "a3"}));
  rt::FileSystem::writeFile(dir + "/clips/a.json", clip(R"({"ty":4,"nm":"a4","shapes":[]},{"ty":4,"nm":"a5","shapes":[]})"));
  std::filesystem::last_write_time(dir + "/clips/a.json",
                                   std::filesystem::last_write_time(dir + "/clips/a.json") + std::chrono::seconds(2));
  EXPECT_EQ(ClipAsset::layerNames("a"), (Names{"a4", "a5"}));
  std::filesystem::remove(dir + "/clips/a.json");
  EXPECT_TRUE(ClipAsset::layerNames("a").empty());
  rt::FileSystem::writeFile(dir + "/clips/b.json", "{ not json");
  EXPECT_TRUE(ClipAsset::layerNames("b").empty());
}

TEST_F(ClipAssets, ALayersBoxIsItsRectangleMovedByItsLayerAndItsParents) {
  const std::string dir = parlo::test::tempDir("boxes");
  rt::FileSystem::createDirectories(dir + "/clips");
  // "inner" lies in "outer" (moved by 100, 50 less its anchor 10, 10); "loop" is its own parent;
  // "bare" has no rectangle; "moving" has an animated rectangle.
  auto rect = [](const char* p) {
    return std::string(R"([{"ty":"gr","it":[{"ty":"rc","p":{"a":0,"k":)") + p + R"(},"s":{"a":0,"k":[40,20]}}]}])";
  };
  rt::FileSystem::writeFile(
      dir + "/clips/boxes.json",
      std::string(R"({"w":320,"h":200,"fr":30,"ip":0,"op":1,"layers":[)") +
          R"({"ind":1,"nm":"outer","ks":{"p":{"a":0,"k":[100,50,0]},"a":{"a":0,"k":[10,10,0]}},"shapes":)" +
          rect("[30,20]") + R"(},{"ind":2,"nm":"inner","parent":1,"ks":{"p":{"a":0,"k":[5,5,0]}},"shapes":)" +
          rect("[30,20]") + R"(},{"ind":3,"nm":"loop","parent":3,"ks":{"p":{"a":0,"k":[1,0,0]}},"shapes":)" +
          rect("[20,10]") + R"(},{"ind":4,"nm":"bare","shapes":[]},{"ind":5,"nm":"moving","shapes":)" +
          R"([{"ty":"rc","p":{"a":1,"k":[{"t":0,"s":[0,0]}]},"s":{"a":0,"k":[4,4]}}]}]})");
  rt::FileSystem::setApplicationDirectory(dir);
  struct Case {
    const char* layer;
    bool found;
    rt::Rectangle box;
  } cases[] = {
      {"outer", true, {100, 50, 40, 20}},
      {"inner", true, {105, 55, 40, 20}},
      {"bare", false, {}},
      {"moving", false, {}},
      {"absent", false, {}},
  };
  for (const Case& c : cases) {
    auto box = ClipAsset::layerBox("boxes", c.layer);
    ASSERT_EQ(box.has_value(), c.found) << c.layer;
    if (!box) continue;
    EXPECT_EQ(box->x, c.box.x) << c.layer;
    EXPECT_EQ(box->y, c.box.y) << c.layer;
    EXPECT_EQ(box->width, c.box.width) << c.layer;
    EXPECT_EQ(box->height, c.box.height) << c.layer;
  }
  // A parent loop ends: the box is found, moved a bounded number of times.
  auto loop = ClipAsset::layerBox("boxes", "loop");
  ASSERT_TRUE(loop.has_value());
  EXPECT_LE(loop->x, 10 + 6);
  EXPECT_FALSE(ClipAsset::layerBox("missing", "outer").has_value());
}

// The names and boxes of a file's layers are those of the file as it stands: asked again after it
// was rewritten or removed, or between another file's, they follow it.
TEST_F(ClipAssets, LayersAreThoseOfTheFileAsItStands) {
  const std::string dir = parlo::test::tempDir("rewritten");
  rt::FileSystem::createDirectories(dir + "/clips");
  auto clip = [](const std::string& layers) {
    return R"({"w":100,"h":100,"fr":30,"ip":0,"op":1,"layers":[)" + layers + "]}";
  };
  auto layer = [](const char* name, int x) {
    return std::string(R"({"nm":")") + name + R"(","shapes":[{"ty":"rc","p":{"a":0,"k":[)" + std::to_string(x) +
           R"(,10]},"s":{"a":0,"k":[4,4]}}]})";
  };
  rt::FileSystem::writeFile(dir + "/clips/a.json", clip(layer("x", 10) + "," + layer("y", 20)));
  rt::FileSystem::writeFile(dir + "/clips/b.json", clip(layer("z", 30)));
  rt::FileSystem::setApplicationDirectory(dir);
  using Names = std::vector<std::string>;
  EXPECT_EQ(ClipAsset::layerNames("a"), (Names{"x", "y"}));
  EXPECT_EQ(ClipAsset::layerNames("b"), (Names{"z"}));
  EXPECT_EQ(ClipAsset::layerNames("a"), (Names{"x", "y"}));
  EXPECT_EQ(ClipAsset::layerBox("a", "y")->x, 18);
  rt::FileSystem::writeFile(dir + "/clips/a.json", clip(layer("y", 40)));
  EXPECT_EQ(ClipAsset::layerNames("a"), (Names{"y"}));
  EXPECT_EQ(ClipAsset::layerBox("a", "y")->x, 38);
  EXPECT_FALSE(ClipAsset::layerBox("a", "x").has_value());
  rt::FileSystem::deleteFile(dir + "/clips/a.json");
  EXPECT_TRUE(ClipAsset::layerNames("a").empty());
  EXPECT_FALSE(ClipAsset::layerBox("a", "y").has_value());
}

TEST_F(ClipAssets, ALookHasItsAuthoredSizeAtOnceAndShowsOnlyItsPart) {
  rt::FileSystem::setApplicationDirectory(parlo::test::sourcePath("assets"));
  auto look = ClipAsset::look("BTN_PLAYSTOP_SPLIT", "btn_stop_off");
  EXPECT_EQ(look->width(), 200);
  EXPECT_EQ(look->height(), 100);
  auto clip = std::dynamic_pointer_cast<rt::AnimationClip>(look->getChildAt(0));
  ASSERT_NE(clip, nullptr);
  ASSERT_TRUE(rt().waitFor([&] { return clip->isLoaded(); }, 5000));
  rt().stepFrame();
  for (const std::string& name : clip->partNames())
    EXPECT_EQ(clip->part(name)->visible(), name == "btn_stop_off") << name;
  // A missing asset gives an empty look.
  auto none = ClipAsset::look("NO_SUCH_ASSET", "icon_on");
  EXPECT_EQ(none->numChildren(), 0);
}

}  // namespace
