/*
 * Puts a single talk line on a real stage and lets its pixels be read. The fixture writes two
 * icons, serves them locally and waits until both role looks have settled; make() then creates the
 * line against the box. The box answers the line from plain fields that a test sets beforehand,
 * and notes what the line reports back instead of acting on it.
 */
#pragma once
// A talk box as far as its lines see it, and a fixture with two role looks (icons served by a
// local sample service) that makes one line on the stage.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "rt/display/Stage.h"
#include "rt/files/FileSystem.h"
#include "rt/image/ImageCodec.h"
#include "tests/support/SampleServiceFixture.h"
#include "tests/support/TestSupport.h"
#include "vela/engine/VLStyle.h"
#include "vela/engine/element/activity/ITalkScriptBox.h"
#include "vela/engine/element/activity/VLTalkConfig.h"
#include "vela/engine/element/activity/VLTalkScript.h"
#include "vela/engine/loader/VLImgLoader.h"

namespace vela::talktest {

// A talk box as far as its lines see it.
class Box : public ITalkScriptBox {
public:
  const VLTalkConfig& cfgA() const override { return a; }
  const VLTalkConfig& cfgB() const override { return b; }
  const VLTalkConfig* cfgHint() const override { return withHint ? &h : nullptr; }
  rt::BitmapDataPtr myIconData() const override { return my; }
  double paddingLR() const override { return pLR; }
  double paddingTB() const override { return pTB; }
  double gapIcon() const override { return gap; }
  double roundR() const override { return 8; }
  TalkMargins scriptMargins() const override { return margins; }
  // Counts the requests only; nothing is laid out again.
  void updateScript() override { ++restacks; }
  std::shared_ptr<VLStyle> talkStyle(TalkStyle which) const override {
    // A style the test has not set comes back as null, and the lookup adds no entry to the map.
    auto it = styles.find(which);
    return it == styles.end() ? nullptr : it->second;
  }
  void scriptPlayComplete(VLTalkScript& line) override { completed.push_back(&line); }
  void setFocusByScript(VLTalkScript& line) override { focusedBy.push_back(&line); }
  bool isPlaying() const override { return playing; }
  int playIdx() const override { return idx; }
  std::string playType() const override { return type; }
  const std::vector<std::shared_ptr<VLTalkScript>>& scripts() const override { return lines; }
  int ballonClick() const override { return click; }
  VLPage* scriptPage() const override { return page; }
  // The base is joined without a separator, so "b/" and "a.mp3" give "b/a.mp3". An empty address
  // stays empty, whatever the base.
  std::string getABSUrl(const std::string& url) const override { return url.empty() ? url : base + url; }
  VLTalkConfig a, b, h;
  bool withHint = false;
  std::map<TalkStyle, std::shared_ptr<VLStyle>> styles;
  std::vector<VLTalkScript*> completed, focusedBy;
  bool playing = false;
  int idx = 0;
  std::string type;
  // make() does not add its line here, so scripts() is empty unless the test fills it.
  std::vector<std::shared_ptr<VLTalkScript>> lines;
  int click = ITalkScriptBox::PLAY_ORG;
  VLPage* page = nullptr;
  std::string base;
  rt::BitmapDataPtr my;
  double pLR = 10, pTB = 5, gap = 30;
  TalkMargins margins;
  int restacks = 0;
};

class TalkScript : public parlo::test::RuntimeTest {
protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    root = parlo::test::tempDir("talkscript");
    // Role icons 40 x 60: A green, B blue.
    put("/a.png", 40, 60, 0x00FF00);
    put("/b.png", 40, 60, 0x0000FF);
    parlo::service::ServiceOptions o;
    o.root = root;
    server = std::make_unique<parlo::test::SampleServer>(o);
    // The service must already run, as the icon addresses come from it. All four background
    // colours differ, so one pixel tells both the role and which of its two colours is shown.
    box.a.setup(Json{{"icon", server->url("/a.png")}, {"bgColor_N", "#FF0000"}, {"bgColor_F", "#FFFF00"}});
    box.b.setup(Json{{"icon", server->url("/b.png")}, {"bgColor_N", "#00FFFF"}, {"bgColor_F", "#FF00FF"}});
    box.a.load(nullptr, nullptr);
    box.b.load(nullptr, nullptr);
    // Settling is checked apart from the bitmaps, so an icon that did not arrive stops the test
    // here and not at a later pixel check.
    ASSERT_TRUE(rt().waitFor([&] { return box.a.settled() && box.b.settled(); }, 10000));
    ASSERT_TRUE(box.a.iconData() && box.b.iconData());
  }
  void TearDown() override {
    // The line goes back first, while the box it points to still has its looks loaded. A test that
    // made no line skips this.
    if (line) VLTalkScript::returnInstance(line);
    line.reset();
    box.a.unload();
    box.b.unload();
    VLImgLoader::clearChahe();
    server.reset();
    RuntimeTest::TearDown();
  }
  void put(const std::string& path, int w, int h, std::uint32_t rgb) {
    // The alpha bits are added here, so 0x00FF00 is written as the opaque 0xFF00FF00.
    ASSERT_TRUE(rt::FileSystem::writeFile(root + path, rt::ImageCodec::encodePng(rt::BitmapData(w, h, true, 0xFF000000u | rgb))));
  }
  void make(const std::string& speaker, const std::string& script, double width) {
    // The fixture holds one line, and tear-down returns only that one, so a test calls this once.
    line = VLTalkScript::getInstance(&box);
    line->setup(Json{{"speaker", speaker}, {"script", script}, {"mp3", "a.mp3"}});
    rt().stage().addChild(line);
    line->load(width);
  }
  // Takes a fresh snapshot at each call and drops the alpha, so results compare directly with
  // values such as 0xFF0000.
  std::uint32_t px(int x, int y) { return rt().stage().snapshot()->getPixel(x, y) & 0xFFFFFF; }
  std::string root;
  std::unique_ptr<parlo::test::SampleServer> server;
  // Declared before the line, so it is destroyed after it; the line was given a plain pointer to
  // this box.
  Box box;
  VLTalkScriptPtr line;
};

}  // namespace vela::talktest
