#pragma once
// Media elements on their pages, on the manual clock: the sample book's media (made by
// tools/make_sample_media.sh) served by the sample service from a private folder, page slots
// built from markup and put on the stage, and the view box's part played by the test: its
// events, its current slot, the slot before a slot and its page turns.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "rt/display/Sprite.h"
#include "rt/display/Stage.h"
#include "rt/files/FileSystem.h"
#include "tests/support/SampleServiceFixture.h"
#include "tests/support/TestSupport.h"
#include "vela/common/pool/DelayPool.h"
#include "vela/engine/LoadState.h"
#include "vela/engine/VLConfig.h"
#include "vela/engine/element/VLAudio.h"
#include "vela/engine/element/VLContentElements.h"
#include "vela/engine/element/VLVideo.h"
#include "vela/engine/element/base/VLBody.h"
#include "vela/engine/element/base/VLPage.h"
#include "vela/engine/element/base/VLPageHost.h"
#include "vela/widgets/mplayer/event/MPREvents.h"

namespace parlo::test {

class MediaPageTest : public RuntimeTest {
protected:
  rt::RuntimeOptions options() const override {
    rt::RuntimeOptions o;
    o.stageWidth = 800;
    o.stageHeight = 600;
    return o;
  }

  void SetUp() override {
    RuntimeTest::SetUp();
    vela::DelayPool::allocateDelay(&rt().stage(), 30, 10);
    vela::VLContentElements::install();
    root = tempDir("media-site");
    const std::string media = sampleMedia();
    ASSERT_FALSE(media.empty()) << "tools/make_sample_media.sh failed";
    std::filesystem::create_directories(root + "/m");
    for (const char* f : {"hello.mp3", "pattern.mp4"})
      std::filesystem::copy_file(media + "/" + f, root + "/m/" + f, std::filesystem::copy_options::overwrite_existing);
    parlo::service::ServiceOptions o;
    o.root = root;
    server = std::make_unique<SampleServer>(o);
    vbox = rt::make<rt::Sprite>();
    vela::VLPageHost::viewBox = [this]() -> rt::EventDispatcher* { return vbox.get(); };
    vela::VLPageHost::currentBody = [this] { return current; };
    vela::VLPageHost::previousBody = [this](const vela::VLBody& b) -> vela::VLBody* {
      for (std::size_t i = 1; i < slots.size(); ++i)
        if (slots[i].get() == &b) return slots[i - 1].get();
      return nullptr;
    };
    vela::VLPageHost::flip = [this](bool forward) { flips.push_back(forward); };
  }

  void TearDown() override {
    for (auto it = slots.rbegin(); it != slots.rend(); ++it) (*it)->returnMe();
    slots.clear();
    current = nullptr;
    vela::VLPageHost::reset();
    vela::VLConfig::hostURL.clear();
    vela::VLConfig::mediaServer.clear();
    vela::VLConfig::bModifyMediaURL = false;
    vela::VLConfig::isZPKFormat = false;
    vela::VLConfig::typeOfPosByMouse = -1;
    vela::VLConfig::bPlayEndFlip = false;
    server.reset();
    vela::DelayPool::deallocateDelay();
    RuntimeTest::TearDown();
  }

  // The sample media, made once per build tree by the sample's own script.
  static std::string sampleMedia() {
    static const std::string dir = std::string(PARLO_BINARY_DIR) + "/sample-media";
    static const bool made = std::system(("'" + std::string(PARLO_SOURCE_DIR) + "/tools/make_sample_media.sh' '" + dir +
                                          "' >/dev/null").c_str()) == 0;
    return made ? dir : "";
  }

  std::string url(const std::string& path) const { return server->url(path); }

  // A slot whose base page holds this markup (not loaded yet).
  vela::VLBody* build(const std::string& inner, const std::string& activity = R"({"activity_type":"rd"})") {
    auto body = vela::VLBody::getInstance();
    docs.push_back(std::make_unique<pugi::xml_document>());
    const std::string xml = "<zeto:page xmlns:zeto='http://parlo.local/vela/' style='width:800px;height:600px' "
                            "data-activity='" + activity + "'>" + inner + "</zeto:page>";
    EXPECT_TRUE(docs.back()->load_string(xml.c_str())) << xml;
    auto made = vela::VLElement::parse(docs.back()->first_child(), body.get());
    EXPECT_TRUE(made.error.empty()) << made.error;
    if (auto* page = dynamic_cast<vela::VLPage*>(made.element.get())) body->addPage(page);
    body->setBaseBody(body.get());
    slots.push_back(body);
    return body.get();
  }
  // Puts the slot on the stage and loads it.
  void load(vela::VLBody* body) {
    rt().stage().addChild(body->shared());
    body->load();
    body->resized();
    EXPECT_TRUE(until([&] { return body->loadState() >= vela::LoadState::LOADED; }));
  }
  vela::VLBody* slot(const std::string& inner, const std::string& activity = R"({"activity_type":"rd"})") {
    vela::VLBody* b = build(inner, activity);
    load(b);
    return b;
  }
  // The slot becomes the current one and its base page plays.
  void play(vela::VLBody* body) {
    current = body;
    body->playBasePage();
  }
  template <class T = vela::VLPlayElement>
  T* element(vela::VLBody* body, const std::string& id) {
    return dynamic_cast<T*>(body->basePage()->getChildByID(id, true));
  }

  // Runs posted work (transfers, decoding) and frames of the manual clock until pred holds.
  bool until(const std::function<bool()>& pred, int maxFrames = 600) {
    for (int i = 0; i < maxFrames; ++i) {
      if (rt().waitFor(pred, 50)) return true;
      rt().stepFrame();
    }
    return pred();
  }
  // The states a player reports, from now on.
  std::shared_ptr<std::vector<std::string>> states(vela::MediaPlayer& p) {
    auto log = std::make_shared<std::vector<std::string>>();
    keep.push_back(p.addEventListener(vela::MPRStageChangeEvent::MPR_STATE_CHANGE, [log](rt::Event& e) {
      log->push_back(static_cast<vela::MPRStageChangeEvent&>(e).state());
    }));
    keep.push_back(p.addEventListener(vela::MPRTimeEvent::MPR_COMPLETED_ONE, [log](rt::Event&) { log->push_back("end"); }));
    return log;
  }
  std::uint32_t pixel(int x, int y) { return rt().stage().snapshot()->getPixel(x, y) & 0xFFFFFF; }

  std::string root;
  std::unique_ptr<SampleServer> server;
  std::shared_ptr<rt::Sprite> vbox;
  vela::VLBody* current = nullptr;
  std::vector<std::shared_ptr<vela::VLBody>> slots;
  std::vector<bool> flips;
  std::vector<std::unique_ptr<pugi::xml_document>> docs;
  std::vector<rt::Connection> keep;
};

}  // namespace parlo::test
