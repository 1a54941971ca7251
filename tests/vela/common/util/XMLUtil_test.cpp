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
  EXPECT_EQ(XMLUtil::getNodeName(page.child("p").first_child()), "urn:x::img");
  EXPECT_EQ(XMLUtil::findXMLByNodeName(page, "img"), page.first_child());
}

TEST(XMLUtil, EmptyElementsByName) {
  auto z = XMLUtil::getXMLByNodeName("zeto:button:extra");
  pugi::xml_node e = z->first_child();
  EXPECT_STREQ(e.name(), "zeto:button");
  EXPECT_STREQ(e.attribute("xmlns:zeto").value(), XMLUtil::ZETO_URI);
  auto img = XMLUtil::getXMLByNodeName("img");
  EXPECT_STREQ(img->first_child().name(), "img");
  EXPECT_FALSE(img->first_child().first_child());
}

TEST(XMLUtil, EncodeWritesWellFormedEntities) {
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
