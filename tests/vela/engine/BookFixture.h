#pragma once
// A book on the stage for the root's tests: the engine's start-up on a fresh runtime (manual
// clock), a 600 x 800 page model, the view box on the stage, slots built from page markup and
// the view box's events in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "rt/core/Event.h"
#include "rt/display/Stage.h"
#include "tests/support/TestSupport.h"
#include "vela/common/action/ActionManager.h"
#include "vela/common/pool/DelayPool.h"
#include "vela/engine/LoadState.h"
#include "vela/engine/VLConfig.h"
#include "vela/engine/VLFlipper.h"
#include "vela/engine/VLViewBox.h"
#include "vela/engine/Vela.h"
#include "vela/engine/element/VLContentElements.h"
#include "vela/engine/element/base/VLBody.h"
#include "vela/engine/element/base/VLPage.h"
#include "vela/engine/element/base/VLPageHost.h"
#include "vela/engine/events/VelaEvent.h"

namespace parlo::test {

// The engine's start-up on the test's stage, as the shell's makes it: the frame scheduler, the
// action system with its built-in kinds, the content elements and the root's hooks.
inline void startEngine(rt::Stage& stage) {
  vela::DelayPool::allocateDelay(&stage, 30, 10);
  vela::ActionManager::initInstance(&stage);
  vela::ActionManager::attachToEngine();
  vela::VLContentElements::install();
  vela::Vela::installHooks();
}

class BookTest : public RuntimeTest {
protected:
  static constexpr const char* kEvents[] = {
      vela::VelaEvent::FLIP_STARTED, vela::VelaEvent::FLIP_RUNNING, vela::VelaEvent::FLIP_ENDED,
      vela::VelaEvent::ACTIVITY_ENDED, vela::VelaEvent::CLOSE_PAGE, vela::VelaEvent::PAGE_COMPLETE,
      vela::VLOptionEvent::OPTION_CHANGE, vela::VLViewBox::UNLOAD, rt::Event::INIT, rt::ErrorEvent::ERROR};

  rt::RuntimeOptions options() const override {
    rt::RuntimeOptions o;
    o.stageWidth = 600;
    o.stageHeight = 800;
    return o;
  }

  void SetUp() override {
    RuntimeTest::SetUp();
    startEngine(rt().stage());
    vela::Vela::instance().initVariable(
        {{"pageWidth", 600}, {"pageHeight", 800}, {"isDoublePage", false}, {"isOneImgTwoPage", false}});
    rt().stage().addChild(box().shared());
    for (const char* type : kEvents)
      keys.push_back(box().addEventListener(type, [this](rt::Event& e) { events.push_back(e.type()); }));
  }

  void TearDown() override {
    vela::Vela::instance().unload();
    keys.clear();
    if (box().parent()) box().parent()->removeChild(&box());
    vela::DelayPool::deallocateDelay();
    vela::ActionManager::releaseInstance();
    vela::VLPageHost::reset();
    vela::VLConfig::bResetFlip = false;
    vela::VLConfig::isPartialLoad = false;
    vela::VLConfig::viewRatio = -1;
    RuntimeTest::TearDown();
  }

  static vela::VLViewBox& box() { return vela::Vela::vbox(); }
  static vela::VLFlipper& flipper() { return vela::VLFlipper::instance(); }

  // A page's markup: a full-page box of one colour, with the page's own attributes.
  static std::string colouredPage(const std::string& colour, const std::string& attrs = "",
                                  const std::string& activity = R"({"activity_type":"mc"})") {
    return "<zeto:page xmlns:zeto='http://c.example/vela/' style='width:600px;height:800px' data-activity='" + activity +
           "' " + attrs +
           "><zeto:bgbox id='fill' style='width:600px;height:800px;background-color:" + colour +
           "'/></zeto:page>";
  }

  // Appends a slot holding one base page of this markup, as the book loader fills a slot
  // without partial loading.
  vela::VLBody* addSlot(const std::string& pageXml) {
    auto body = vela::VLBody::getInstance();
    docs.push_back(std::make_unique<pugi::xml_document>());
    EXPECT_TRUE(docs.back()->load_string(pageXml.c_str())) << pageXml;
    auto made = vela::VLElement::parse(docs.back()->first_child(), body.get());
    EXPECT_TRUE(made.error.empty()) << made.error;
    auto* page = dynamic_cast<vela::VLPage*>(made.element.get());
    EXPECT_NE(page, nullptr);
    if (page) body->addPage(page);
    body->setBaseBody(body.get());
    body->setQnum(static_cast<unsigned>(box().bodys().size()) + 1);
    box().bodys().push_back(body);
    return body.get();
  }

  // A book of n slots in different colours.
  void addSlots(int n) {
    static const char* colours[] = {"#ff0000", "#00ff00", "#0000ff", "#ffff00", "#00ffff"};
    for (int i = 0; i < n; ++i) addSlot(colouredPage(colours[i % 5]));
  }

  // Enough frames for slots to load their pages and start, and for pending steps to run.
  void settle(int frames = 40) { rt().stepFrames(frames); }

  // Opens the book at its first slot and lets it start.
  void open(int slots) {
    addSlots(slots);
    box().setCurBody(box().bodys()[0].get());
    settle();
  }

  // The slide of a turn asked for now: its 10 ticks, and not the end step after it.
  void slide() { rt().advance(vela::VLFlipper::TICKS * vela::VLFlipper::TICK_MS); }
  // A turn asked for now, run to its end.
  void finishTurn() {
    for (int i = 0; i < 100 && flipper().isFlip(); ++i) rt().advance(vela::VLFlipper::TICK_MS);
  }

  // Runs downloads (real time) and frames (manual clock) until pred holds, or gives up.
  bool until(const std::function<bool()>& pred) {
    for (int i = 0; i < 400 && !pred(); ++i) {
      rt().waitFor(pred, 25);
      if (!pred()) rt().stepFrame();
    }
    return pred();
  }

  int count(const std::string& type) const { return int(std::count(events.begin(), events.end(), type)); }

  std::vector<std::string> events;
  std::vector<rt::Connection> keys;
  std::vector<std::unique_ptr<pugi::xml_document>> docs;
};

}  // namespace parlo::test
