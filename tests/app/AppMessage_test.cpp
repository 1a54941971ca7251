/*
 * Checks that a configuration document turns into localised messages and a table of service URLs.
 * The tests that read values parse one shared document into a fresh AppMessage, so a language set
 * in one test cannot leak into another. URLTable is filled from an AppMessage, so parsing has to
 * succeed first.
 */
#include "app/AppMessage.h"

#include <gtest/gtest.h>

#include <string>

#include "app/URLTable.h"

namespace app {
namespace {

// The expectations depend on its irregularities: padding around the host and "A", an empty
// GET_VIEW_INFO, a blank Korean "b" and no login entry.
const char* kDoc = R"(<?xml version="1.0" encoding="utf-8"?>
<Msgs ver="1">
  <URL>
    <HOST> http://h:1 </HOST>
    <INDEX>/parlo/index.asp</INDEX>
    <GET_VIEW_INFO></GET_VIEW_INFO>
    <MEDIA_SERVER>http://media/x.asp</MEDIA_SERVER>
  </URL>
  <Msg lang="en" langname="영어" langfont="Roboto"><a> A </a><b>B</b></Msg>
  <Msg lang="ko" langname="한국어" langfont="Noto Sans KR"><a>가</a><b>  </b></Msg>
  <Msg lang="zh-Hans" langname="중" langfont="Noto Sans SC"><a>甲</a></Msg>
</Msgs>)";

TEST(AppMessage, MessagesFallBackToEnglish) {
  auto m = AppMessage::create();
  ASSERT_TRUE(m->parse(kDoc));
  // English applies before setLang is called, and " A " comes back trimmed.
  EXPECT_EQ(m->getMsg("a"), "A");
  m->setLang("kr");
  EXPECT_EQ(m->lang(), "ko");
  EXPECT_EQ(m->getMsg("a"), "가");
  EXPECT_EQ(m->getMsg("b"), "B");  // blank in Korean
  EXPECT_EQ(m->getMsg("zzz"), "");
  m->setLang("cn");
  EXPECT_EQ(m->getMsg("a"), "甲");
  EXPECT_EQ(m->getLangFont("ko")->langfont, "Noto Sans KR");
  EXPECT_FALSE(m->getLangFont("de"));
}

TEST(AppMessage, LanguageCodes) {
  struct Case { const char* in; const char* out; } cases[] = {
      {"kr", "ko"}, {"jp", "ja"}, {"cn", "zh-Hans"}, {"ch", "zh-Hans"}, {"zh-CN", "zh-Hans"},
      {"zh-TW", "zh-Hant"}, {"vi", "vi"}, {"de", "de"}};
  // Codes without an alias, such as "vi" and "de", pass through unchanged.
  for (auto& c : cases) EXPECT_EQ(AppMessage::mapLang(c.in), c.out);
}

TEST(AppMessage, MalformedDocumentIsRefused) {
  auto m = AppMessage::create();
  EXPECT_FALSE(m->parse("<Msgs><URL>"));
  EXPECT_FALSE(m->loaded());
}

// A configuration document nested past the XML limit is refused as a whole, as any outside
// document is; the same document within the limit is read.
TEST(AppMessage, OverDeepDocumentIsRefused) {
  auto withNesting = [](int levels) {
    std::string doc = kDoc;
    std::string deep;
    for (int i = 0; i < levels; ++i) deep += "<d>";
    for (int i = 0; i < levels; ++i) deep += "</d>";
    // Inserting before the last closing tag keeps the nesting inside the root, so the document
    // stays well formed and only depth can refuse it.
    return doc.insert(doc.rfind("</Msgs>"), deep);
  };
  auto m = AppMessage::create();
  std::string error;
  EXPECT_FALSE(m->parse(withNesting(20000), &error));
  EXPECT_NE(error.find("nested deeper"), std::string::npos) << error;
  EXPECT_FALSE(m->loaded());
  // The same object is reused: a refused parse must not block a later good one.
  EXPECT_TRUE(m->parse(withNesting(500), &error)) << error;
  EXPECT_EQ(m->getMsg("a"), "A");
}

TEST(URLTable, PathKeysArePrefixedAndMissingKeysStayEmpty) {
  auto m = AppMessage::create();
  ASSERT_TRUE(m->parse(kDoc));
  URLTable t = URLTable::fromMessage(*m);
  EXPECT_EQ(t.host, "http://h:1");
  // Trimmed host plus path; the media server, already absolute, gets no prefix.
  EXPECT_EQ(t.index, "http://h:1/parlo/index.asp");
  EXPECT_EQ(t.getViewInfo, "");  // empty: absent, never "http://h:1null"
  EXPECT_EQ(t.login, "");
  EXPECT_EQ(t.mediaServer, "http://media/x.asp");
  EXPECT_NE(std::find(t.missing.begin(), t.missing.end(), "GET_VIEW_INFO"), t.missing.end());
}

}  // namespace
}  // namespace app
