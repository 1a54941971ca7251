#pragma once
// A real activity page for the activity elements' tests: the engine's tag factory, a view box
// that records the page's events, pages built from an activity JSON and children's markup,
// on the stage at 800 x 600, loaded and resized as a page slot does.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "rt/core/Connection.h"
#include "rt/core/EventDispatcher.h"
#include "rt/display/Stage.h"
#include "tests/support/TestSupport.h"
#include "tests/vela/engine/tfl/TextTestFonts.h"
#include "vela/common/pool/DelayPool.h"
#include "vela/engine/element/VLContentElements.h"
#include "vela/engine/element/base/VLPage.h"
#include "vela/engine/element/base/VLPageHost.h"

namespace parlo::test {

class ActivityPageTest : public RuntimeTest {
protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    registerEngineTextFonts();
    vela::DelayPool::allocateDelay(&runtime->stage(), 30, 10);
    vela::VLContentElements::install();
    vela::VLPageHost::viewBox = [this] { return &viewBox; };
    for (const char* type : {"user_input", "user_input_start"})
      keys.push_back(viewBox.addEventListener(type, [this](rt::Event& e) { events.push_back(e.type()); }));
  }
  void TearDown() override {
    release();
    vela::VLPageHost::reset();
    vela::DelayPool::deallocateDelay();
    RuntimeTest::TearDown();
  }
  void release() {
    m_beside.push_back({std::move(m_page), nullptr});
    for (auto& kept : m_beside)
      if (kept.page) {
        kept.page->removeFromParent();
        kept.page->returnMe();
      }
    m_beside.clear();
  }
  // Another page, built while the current one stays on the stage until the next release.
  vela::VLPage* buildBeside(const std::string& activity, const std::string& children) {
    m_beside.push_back({std::move(m_page), std::move(doc)});
    return build(activity, children);
  }
  // The page, or null when its set-up failed (error then holds why).
  vela::VLPage* build(const std::string& activity, const std::string& children, bool onStage = true) {
    if (m_page) {
      m_page->removeFromParent();
      m_page->returnMe();
      m_page.reset();
    }
    doc = std::make_unique<pugi::xml_document>();
    std::string quoted;  // the activity JSON in a single-quoted attribute
    for (char c : activity) quoted += c == '\'' ? std::string("&apos;") : std::string(1, c);
    const std::string xml = "<zeto:page style=\"width:800px;height:600px\" data-activity='" + quoted + "'>" +
                            children + "</zeto:page>";
    EXPECT_TRUE(doc->load_string(xml.c_str())) << xml;
    auto m = vela::VLElement::parse(doc->first_child(), nullptr);
    error = m.error;
    m_page = std::dynamic_pointer_cast<vela::VLPage>(m.element);
    if (!m_page) return nullptr;
    if (onStage) runtime->stage().addChild(m_page);
    m_page->load();
    m_page->resized();
    runtime->stepFrames(2);
    return m_page.get();
  }
  template <class T>
  T& child(const std::string& id) {
    auto* e = m_page ? dynamic_cast<T*>(m_page->getChildByID(id, true)) : nullptr;
    EXPECT_TRUE(e) << id;
    if (!e) throw std::runtime_error("no element " + id);
    return *e;
  }

  rt::EventDispatcher viewBox;
  std::vector<std::string> events;
  std::vector<rt::Connection> keys;
  std::unique_ptr<pugi::xml_document> doc;
  std::shared_ptr<vela::VLPage> m_page;
  std::string error;
  DefaultFont font{"DejaVu Sans"};

private:
  struct Kept {
    std::shared_ptr<vela::VLPage> page;
    std::unique_ptr<pugi::xml_document> doc;
  };
  std::vector<Kept> m_beside;
};

}  // namespace parlo::test
