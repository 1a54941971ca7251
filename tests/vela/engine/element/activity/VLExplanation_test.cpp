// The explanation panel over a page (hidden at first, shown and hidden by the page, hidden by
// every reset), the explanation text read as XHTML in a "div" (bad XML, DTDs, entities and
// oversized or deep sources leave the previous content), and the option box's children.
#include "vela/engine/element/activity/VLExplanation.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/vela/engine/element/activity/ActivityPageKit.h"
#include "vela/engine/element/activity/VLExplanationText.h"
#include "vela/engine/element/activity/VLOptionBox.h"

using namespace vela;

namespace {

class ExplanationTest : public parlo::test::ActivityPageTest {
protected:
  // A page whose explanation text "e" takes its source from the activity item of its id.
  VLExplanationText& explanation(const std::string& src, const std::string& children = "<p>from the page</p>",
                                 const std::string& attrs = "") {
    Json act = {{"activity_type", "sa"},
                {"groups", Json::array({{{"id", "g"}, {"data", Json::array({{{"id", "e"}, {"type", "text"}, {"src", src}}})}}})}};
    std::string a = act.dump();
    std::string escaped;
    for (char c : a)
      escaped += c == '\'' ? std::string("&apos;") : c == '&' ? std::string("&amp;") : c == '<' ? std::string("&lt;") : std::string(1, c);
    EXPECT_TRUE(build(escaped, "<zeto:explanationtext id=\"e\" style=\"width:500px;height:100px;font-size:20px;font-family:DejaVu Sans\" " + attrs +
                                   ">" + children + "</zeto:explanationtext>"));
    return child<VLExplanationText>("e");
  }
  static std::string flowText(VLExplanationText& e) { return e.textFlow() ? e.textFlow()->getText() : ""; }
};

TEST_F(ExplanationTest, TheSourceIsReadAsTheContentOfADiv) {
  struct Case {
    std::string src, attrs, text;
  } cases[] = {
      {"<p>one <span style=\"font-weight:bold\">two</span></p><p>three</p>", "", "one two\nthree"},
      {"", "", ""},  // an empty source empties the text, child nodes or not
      {"middle", "data-prefix=\"&lt;p&gt;[\" data-sufix=\"]&lt;/p&gt;\"", "[middle]"},
      {"a &lt; b &amp; c &#x41;&#66;", "", "a < b & c AB"},
      {"<p>&x;</p>", "", "&x;"},  // an undeclared entity stays as written
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.src);
    VLExplanationText& e = explanation(c.src, "<p>from the page</p>", c.attrs);
    EXPECT_EQ(flowText(e), c.text);
    EXPECT_STREQ(e.xml().first_child().name(), "div");
  }
  // The span stays a span of its own, in its own style.
  VLExplanationText& e = explanation(cases[0].src);
  pugi::xml_node span = e.xml().first_child().first_child().child("span");
  EXPECT_STREQ(span.attribute("style").value(), "font-weight:bold");
  EXPECT_STREQ(span.child_value(), "two");
}

// A source that cannot be read keeps what the element showed: at first its own child nodes
// from the page document; no entity of a document type is ever expanded.
TEST_F(ExplanationTest, AnUnreadableSourceKeepsThePreviousContent) {
  std::string deep;
  for (int i = 0; i < 200; ++i) deep += "<span>";
  deep += "deep";
  for (int i = 0; i < 200; ++i) deep += "</span>";
  const std::string cases[] = {
      "<p>unclosed",
      "</div><div>escaped",
      "<!DOCTYPE d [<!ENTITY x \"boom\">]><p>&x;</p>",
      "<p>" + std::string(VLExplanationText::MAX_SOURCE_BYTES, 'z') + "</p>",
      deep,
  };
  for (const auto& src : cases) {
    SCOPED_TRACE(src.substr(0, 40));
    VLExplanationText& e = explanation(src);
    EXPECT_EQ(flowText(e), "from the page");
    EXPECT_EQ(flowText(e).find("boom"), std::string::npos);
    // Later, a good explanation shows and a bad one keeps it.
    e.etcInfo()->activity_data()->setSrc("<p>good</p>");
    e.reloadMe();
    EXPECT_EQ(flowText(e), "good");
    e.etcInfo()->activity_data()->setSrc(src);
    e.reloadMe();
    EXPECT_EQ(flowText(e), "good");
  }
}

TEST_F(ExplanationTest, ThePanelStartsHiddenAndThePageShowsAndHidesIt) {
  ASSERT_TRUE(build(R"({"activity_type":"sa"})",
                    "<zeto:explanation id=\"x\" style=\"-zeto-horizontal-position:100px;-zeto-vertical-position:100px;"
                    "width:200px;height:100px;background-color:#FF0000;opacity:1\"><div id=\"in\" style=\"width:100px;"
                    "height:30px\">why</div></zeto:explanation>"
                    "<div id=\"c\" style=\"width:800px;height:600px;background-color:#0000FF\">content</div>"));
  auto& panel = child<VLExplanation>("x");
  EXPECT_EQ(m_page->explanation(), &panel);
  EXPECT_FALSE(panel.display());
  EXPECT_FALSE(m_page->isViewExplanation());
  auto px = [&] { return runtime->stage().snapshot()->getPixel(200, 150); };
  EXPECT_EQ(px(), 0x0000FFu);  // the content shows through where the panel would be
  m_page->toggleExplanation();
  runtime->stepFrames(2);
  EXPECT_TRUE(m_page->isViewExplanation());
  EXPECT_EQ(px(), 0xFF0000u);  // over the content
  m_page->initElement();  // a reset hides it
  EXPECT_FALSE(m_page->isViewExplanation());
  EXPECT_EQ(px(), 0x0000FFu);
  m_page->toggleExplanation();
  runtime->stepFrames(2);
  EXPECT_EQ(px(), 0xFF0000u);
  m_page->toggleExplanation();
  EXPECT_EQ(px(), 0x0000FFu);
  // A second panel fails the page.
  EXPECT_FALSE(build(R"({"activity_type":"sa"})", "<zeto:explanation id=\"a\"/><zeto:explanation id=\"b\"/>"));
}

TEST_F(ExplanationTest, AnOptionBoxsChildrenShowTheQuestionGroupsItems) {
  ASSERT_TRUE(build(R"({"activity_type":"mc","groups":[)"
                    R"({"id":"activity_question","data":[{"id":"qt","type":"translation","src":"Hello"},)"
                    R"({"id":"qx","type":"text","src":"안녕"}]},)"
                    R"({"id":"g2","data":[{"id":"own","type":"translation","src":"Mine"}]}]})",
                    "<zeto:optionbox id=\"box\" style=\"width:300px;height:100px\">"
                    "<zeto:activitytext id=\"own\" style=\"width:200px;height:40px\"/></zeto:optionbox>"
                    "<zeto:activitytext id=\"own\" style=\"width:200px;height:40px\"/>"));
  auto* inBox = dynamic_cast<VLActivityText*>(child<VLOptionBox>("box").getChildByID("own", false));
  ASSERT_TRUE(inBox);
  EXPECT_EQ(inBox->getDataSrc(), "Hello");
  EXPECT_EQ(inBox->textFlow()->getText(), "Hello");
  EXPECT_EQ(child<VLOptionBox>("box").loadState(), LoadState::LOADED);
  // The same id outside the box keeps its own item.
  auto kids = m_page->childElements();
  ASSERT_EQ(kids.size(), 2u);
  EXPECT_EQ(kids[1]->getDataSrc(), "Mine");
}

}  // namespace
