#pragma once
// Pictures served by the sample service from a private folder, the content elements
// installed, and elements built from markup and put on the stage for snapshots.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "rt/display/BitmapData.h"
#include "rt/display/Stage.h"
#include "rt/files/FileSystem.h"
#include "rt/image/ImageCodec.h"
#include "tests/support/SampleServiceFixture.h"
#include "tests/support/TestSupport.h"
#include "vela/common/pool/DelayPool.h"
#include "vela/engine/element/VLContentElements.h"
#include "vela/engine/element/base/VLElement.h"
#include "vela/engine/format/model/VLImageSource.h"
#include "vela/engine/loader/VLImgLoader.h"

namespace parlo::test {

// Solid colours of the test pictures.
constexpr std::uint32_t RED = 0xFF0000, GREEN = 0x00FF00, BLUE = 0x0000FF, GREY = 0x808080, YELLOW = 0xFFFF00,
                        CYAN = 0x00FFFF, MAGENTA = 0xFF00FF, BLACK = 0x000000, WHITE = 0xFFFFFF;

class ImageServerTest : public RuntimeTest {
protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    vela::DelayPool::allocateDelay(&rt().stage(), 30, 10);
    root = tempDir("pictures");
    parlo::service::ServiceOptions o;
    o.root = root;
    server = std::make_unique<SampleServer>(o);
    vela::VLContentElements::install();
  }
  void TearDown() override {
    for (auto it = made.rbegin(); it != made.rend(); ++it) (*it)->returnMe();
    made.clear();
    vela::VLImgLoader::clearChahe();
    rt::ImageCodec::setLimits({});
    vela::VLImageSource::setLoader(nullptr);
    server.reset();
    vela::DelayPool::deallocateDelay();
    RuntimeTest::TearDown();
  }
  // A picture of one colour (the top half another when given) at a path of the service.
  std::string picture(const std::string& path, int w, int h, std::uint32_t rgb, std::int64_t bottom = -1) {
    rt::BitmapData b(w, h, true, 0xFF000000u | rgb);
    if (bottom >= 0) b.fillRect(rt::Rectangle(0, h / 2, w, h - h / 2), 0xFF000000u | std::uint32_t(bottom));
    put(path, rt::ImageCodec::encodePng(b));
    return server->url(path);
  }
  void put(const std::string& path, const std::string& data) {
    std::filesystem::create_directories(std::filesystem::path(root + path).parent_path());
    ASSERT_TRUE(rt::FileSystem::writeFile(root + path, data));
  }
  std::string url(const std::string& path) const { return server->url(path); }
  std::shared_ptr<vela::VLElement> build(const std::string& xml, vela::VLContainer* owner = nullptr) {
    docs.push_back(std::make_unique<pugi::xml_document>());
    EXPECT_TRUE(docs.back()->load_string(xml.c_str())) << xml;
    auto m = vela::VLElement::parse(docs.back()->first_child(), owner);
    EXPECT_TRUE(m.error.empty()) << m.error;
    if (m.element) made.push_back(m.element);
    return m.element;
  }
  // Loads the element on the stage, lays it out as its page would and waits for its COMPLETE.
  bool loadOnStage(const std::shared_ptr<vela::VLElement>& e) {
    rt().stage().addChild(e);
    auto done = std::make_shared<bool>(false);
    e->addEventListener(rt::Event::COMPLETE, [done](rt::Event&) { *done = true; }).release();
    e->load();
    e->resized();
    return wait([&] { return *done; });
  }
  bool wait(const std::function<bool()>& pred) { return rt().waitFor(pred, 10000); }
  std::uint32_t pixel(int x, int y) { return rt().stage().snapshot()->getPixel(x, y); }

  std::string root;
  std::unique_ptr<SampleServer> server;
  std::vector<std::unique_ptr<pugi::xml_document>> docs;
  std::vector<std::shared_ptr<vela::VLElement>> made;
};

}  // namespace parlo::test
