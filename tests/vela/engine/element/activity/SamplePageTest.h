#pragma once
// Pages of the sample book built as they stand, on the same stage and view box as the
// activity page tests' own pages.
#include <string>

#include "tests/support/TestSupport.h"
#include "tests/vela/engine/element/activity/ActivityPageKit.h"

namespace parlo::test {

class SamplePageTest : public ActivityPageTest {
protected:
  // The first page of a page document of the sample book's activities, loaded on the stage.
  vela::VLPage* samplePage(const std::string& file) {
    release();
    doc = std::make_unique<pugi::xml_document>();
    const std::string path = sourcePath("sample/content/activities/pages/" + file);
    EXPECT_TRUE(doc->load_file(path.c_str())) << path;
    pugi::xml_node node = doc->first_element_by_path("pages/zeto:page");
    auto m = vela::VLElement::parse(node, nullptr);
    error = m.error;
    m_page = std::dynamic_pointer_cast<vela::VLPage>(m.element);
    if (!m_page) return nullptr;
    runtime->stage().addChild(m_page);
    m_page->load();
    m_page->resized();
    runtime->stepFrames(2);
    return m_page.get();
  }
};

}  // namespace parlo::test
