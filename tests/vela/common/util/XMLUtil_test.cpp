/*
 * Covers how XMLUtil names, builds, escapes, parses and searches XML on top of pugixml. Names
 * carry their namespace, and the parse is stricter than pugixml's own: malformed or ambiguous text
 * gives a null document. Searches go depth first and must cope with trees far deeper than a
 * recursive walk could. Nodes are only handles, so each test keeps the document alive while it
 * uses them.
 */
#include "vela/common/util/XMLUtil.h"

#include <gtest/gtest.h>

using vela::XMLUtil;

TEST(XMLUtil, NodeNames) {
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(
      R"(<zeto:page xmlns:zeto="http://parlo.local/vela/"><img/><p xmlns="urn:x"><img/></p></zeto:page>)"));
  pugi::xml_node page = doc.first_child();
  EXPECT_EQ(XMLUtil::getNodeName(page), "zeto:page");
  EXPECT_EQ(XMLUtil::getNodeName(page.first_child()), "img");
  // The inner img inherits the default namespace of p, so its URI is put in front with "::". The
  // outer img has none, because a prefix declaration does not apply to unprefixed names.
  EXPECT_EQ(XMLUtil::getNodeName(page.child("p").first_child()), "urn:x::img");
  EXPECT_EQ(XMLUtil::findXMLByNodeName(page, "img"), page.first_child());
}

TEST(XMLUtil, EmptyElementsByName) {
  auto z = XMLUtil::getXMLByNodeName("zeto:button:extra");
  pugi::xml_node e = z->first_child();
  // Only the first two parts of the name are used, and the prefix is declared on the element
  // itself.
  EXPECT_STREQ(e.name(), "zeto:button");
  EXPECT_STREQ(e.attribute("xmlns:zeto").value(), XMLUtil::ZETO_URI);
  auto img = XMLUtil::getXMLByNodeName("img");
  EXPECT_STREQ(img->first_child().name(), "img");
  EXPECT_FALSE(img->first_child().first_child());
}

TEST(XMLUtil, EncodeWritesWellFormedEntities) {
  // A space becomes a no-break space, so text read back holds the bytes C2 A0 where blanks were.
  EXPECT_EQ(XMLUtil::encode("a<b & c>\"'"), "a&lt;b&#160;&amp;&#160;c&gt;&quot;&apos;");
  // The result parses as XML text and as an attribute value.
  std::string enc = XMLUtil::encode("x \"y\" & <z>");
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(("<a v=\"" + enc + "\">" + enc + "</a>").c_str()));
  EXPECT_STREQ(doc.first_child().attribute("v").value(), "x\xC2\xA0\"y\"\xC2\xA0&\xC2\xA0<z>");
}

TEST(XMLUtil, ToXmlAndIds) {
  auto doc = XMLUtil::toXML("<a>\n  <b id=\"x\">\n  <c id=\"y\"/></b>  <d id=\"y\"/></a>");
  ASSERT_TRUE(doc);
  pugi::xml_node a = doc->first_child();
  EXPECT_STREQ(XMLUtil::getXMLByID(a, "y").name(), "c");  // a child's subtree before the next sibling
  EXPECT_FALSE(XMLUtil::getXMLByID(a, "none"));
  EXPECT_EQ(XMLUtil::toXML("<a><b></a>"), nullptr);
}

TEST(XMLUtil, DeepTreesAreSearchedWithoutExhaustingTheStack) {
  // 100,000 nested elements (built by pugixml's own parser, which takes any depth); the id sits
  // on the innermost one, after a decoy sibling subtree at every level.
  const int depth = 100000;
  std::string text;
  // Every level holds an empty s before the next d, so the search must finish a dead end and move
  // on to the sibling each time.
  for (int i = 0; i < depth; ++i) text += "<d><s/>";
  text += "<t id=\"deep\"/>";
  for (int i = 0; i < depth; ++i) text += "</d>";
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(text.c_str()));
  pugi::xml_node found = XMLUtil::getXMLByID(doc.first_child(), "deep");
  ASSERT_TRUE(found);
  EXPECT_STREQ(found.name(), "t");
  // A missing id forces a visit to all 200,001 elements.
  EXPECT_FALSE(XMLUtil::getXMLByID(doc.first_child(), "none"));
  EXPECT_FALSE(XMLUtil::getXMLByID(pugi::xml_node(), "deep"));
}

TEST(XMLUtil, ToXmlRefusesWhatTheGuardedParseRefuses) {
  std::string deep;
  for (int i = 0; i < 10000; ++i) deep += "<d>";
  for (int i = 0; i < 10000; ++i) deep += "</d>";
  struct Case { const char* what; std::string text; };
  // Apart from the depth, these are faults that pugixml alone lets pass, so a null here comes from
  // the added checks.
  const Case cases[] = {
      {"too deep", deep},
      {"two roots", "<a/><b/>"},
      {"unbound prefix", "<zeto:page/>"},
      {"duplicate attribute", "<a x=\"1\" x=\"2\"/>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(XMLUtil::toXML(c.text), nullptr);
  }
  // The document holds the root alone, as before.
  auto doc = XMLUtil::toXML("<!--c--><zeto:page xmlns:zeto=\"http://parlo.local/vela/\"><img/></zeto:page>");
  ASSERT_TRUE(doc);
  EXPECT_EQ(XMLUtil::getNodeName(doc->first_child()), "zeto:page");
  // The leading comment is gone and nothing follows the root.
  EXPECT_FALSE(doc->first_child().next_sibling());
}
