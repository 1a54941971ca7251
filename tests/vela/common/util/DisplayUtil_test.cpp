/*
 * Checks how DisplayUtil::unloadAll takes a display tree apart: children are handled from last to
 * first, containers are emptied, drawings, bitmap data and texts are cleared, and clips are
 * stopped. Content loaders are treated apart, through their own unload methods. FakeLoader stands
 * in for one and writes its calls to a log that the test owns, so the order of the log shows the
 * order of the walk. The fixture supplies the runtime, whose stage and waiting the tests use.
 */
#include "vela/common/util/DisplayUtil.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "rt/clip/AnimationClip.h"
#include "rt/display/Bitmap.h"
#include "rt/display/BitmapData.h"
#include "rt/display/Shape.h"
#include "rt/display/Stage.h"
#include "rt/text/TextField.h"
#include "tests/support/TestSupport.h"

using vela::DisplayUtil;

namespace {

// A content loader that records its unloads and may fail the first kind.
class FakeLoader : public rt::Sprite, public vela::IContentLoader {
public:
  FakeLoader(std::string name, std::vector<std::string>* log, bool failStop = false)
      : m_name(std::move(name)), m_log(log), m_failStop(failStop) {}
  // Logs before it throws, so a failed stop is still visible and must be followed by the plain
  // unload in the log.
  void unloadAndStop() override {
    m_log->push_back(m_name + ":stop");
    if (m_failStop) throw std::runtime_error("unload failed");
  }
  void unload() override { m_log->push_back(m_name + ":unload"); }

private:
  std::string m_name;
  // Not owned: the log must outlive the loader. The tests declare it before the objects that use
  // it.
  std::vector<std::string>* m_log;
  bool m_failStop;
};

class DisplayUtilTest : public parlo::test::RuntimeTest {};

TEST_F(DisplayUtilTest, EmptiesNestedContainersLastChildFirst) {
  std::vector<std::string> log;
  auto root = rt::make<rt::Sprite>();
  root->graphics().beginFill(0xFF0000);
  root->graphics().drawRect(0, 0, 10, 10);
  auto inner = rt::make<rt::Sprite>();
  auto shape = rt::make<rt::Shape>();
  shape->graphics().lineStyle(2, 0);
  shape->graphics().lineTo(10, 10);
  auto data = std::make_shared<rt::BitmapData>(4, 4);
  auto bitmap = rt::make<rt::Bitmap>(data);
  auto field = rt::make<rt::TextField>();
  field->setText("hello");
  auto a = rt::make<FakeLoader>("a", &log);
  auto b = rt::make<FakeLoader>("b", &log, true);  // its stop fails: plainly unloaded, walk goes on
  auto c = rt::make<FakeLoader>("c", &log);
  inner->addChild(shape);
  inner->addChild(a);
  inner->addChild(b);
  root->addChild(inner);
  root->addChild(bitmap);
  root->addChild(field);
  root->addChild(c);
  runtime->stage().addChild(root);

  DisplayUtil::unloadAll(root);

  // c is root's last child and comes first; inner is root's first child and comes last, with b
  // before a inside it. Only b, whose stop throws, gets the second call, and a is still reached
  // after it.
  EXPECT_EQ(log, (std::vector<std::string>{"c:stop", "b:stop", "b:unload", "a:stop"}));
  EXPECT_EQ(root->numChildren(), 0);
  EXPECT_EQ(inner->numChildren(), 0);
  EXPECT_TRUE(root->graphics().empty());
  EXPECT_TRUE(shape->graphics().empty());
  EXPECT_TRUE(data->disposed());
  EXPECT_EQ(field->text(), "");
  EXPECT_EQ(root->parent(), static_cast<rt::DisplayObjectContainer*>(&runtime->stage()));  // the object itself stays where it is

  // The cast gives the null pointer a display object type.
  DisplayUtil::unloadAll(static_cast<rt::DisplayObject*>(nullptr));  // nothing
}

TEST_F(DisplayUtilTest, StopsClipsAndLeavesLoadersContentAlone) {
  std::vector<std::string> log;
  auto root = rt::make<rt::Sprite>();
  auto clip = rt::make<rt::AnimationClip>();
  clip->load(parlo::test::sourcePath("assets/clips/test_clip.json"));
  // Loading finishes later than the load call, so the test waits for it before it plays the clip.
  ASSERT_TRUE(runtime->waitFor([&] { return clip->isLoaded(); }));
  clip->play();
  auto holder = rt::make<rt::Sprite>();
  // The clip sits one level down, so stopping it requires the walk to enter holder.
  holder->addChild(clip);
  auto loader = rt::make<FakeLoader>("l", &log);
  auto loaded = rt::make<rt::Shape>();
  loaded->graphics().beginFill(0);
  loaded->graphics().drawRect(0, 0, 5, 5);
  loader->addChild(loaded);
  root->addChild(holder);
  root->addChild(loader);

  DisplayUtil::unloadAll(root);

  EXPECT_FALSE(clip->isPlaying());
  EXPECT_EQ(holder->numChildren(), 0);
  EXPECT_EQ(log, std::vector<std::string>{"l:stop"});
  EXPECT_EQ(loader->numChildren(), 1);  // a loader's own unload looks after its content
  EXPECT_FALSE(loaded->graphics().empty());
}

}  // namespace
