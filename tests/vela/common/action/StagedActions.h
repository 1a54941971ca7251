#pragma once
// A fixture for actions that take pointer input: the action system on the stage, a target's
// sprite at (100, 100) over a ground that takes every other pointer event, and a page of the
// target's declared actions.
#include <memory>
#include <string>
#include <vector>

#include "rt/device/HeadlessDevice.h"
#include "tests/support/TestSupport.h"
#include "tests/vela/common/action/ActionTestKit.h"
#include "vela/common/action/ActionPageManager.h"
#include "vela/common/cursors/CustomCursor.h"

namespace parlo::test {

template <class Target = TestTarget>
class StagedActions : public RuntimeTest {
protected:
  explicit StagedActions(std::string puzzleUnic = {}) : page(std::move(puzzleUnic)) {}

  void SetUp() override {
    RuntimeTest::SetUp();
    vela::CustomCursor::reset();
    device = rt::HeadlessDevice::install(*runtime);
    vela::ActionManager::initInstance(&rt().stage());
    ground = rt::make<rt::Sprite>();
    ground->graphics().beginFill(0xEEEEEE);
    ground->graphics().drawRect(0, 0, 1024, 768);
    rt().stage().addChild(ground);
    target.sprite->setX(100);
    target.sprite->setY(100);
    rt().stage().addChild(target.sprite);
  }
  void TearDown() override {
    page.unloadMe();
    vela::ActionManager::releaseInstance();
    vela::CustomCursor::reset();
    RuntimeTest::TearDown();
  }
  // The actions of a "data-action" text on the target, armed and ticking.
  std::vector<vela::Action*> declare(const std::string& text) {
    auto list = vela::ActionManager::getActions(&target, text, &page);
    page.loadMe(list, nullptr);
    page.start();
    std::vector<vela::Action*> out;
    for (auto& a : page.actions()) out.push_back(a.get());
    return out;
  }

  Target target;
  std::shared_ptr<rt::Sprite> ground;
  std::shared_ptr<rt::HeadlessDevice> device;
  vela::ActionPageManager page;
};

}  // namespace parlo::test
