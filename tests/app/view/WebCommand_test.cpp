#include "app/view/WebCommand.h"

#include <gtest/gtest.h>

#include "rt/net/UrlCodec.h"

namespace app {
namespace {

TEST(WebCommand, ParsesCommandUrls) {
  struct Case {
    std::string location;
    bool isCommand, valid;
    std::string name, data;
  } cases[] = {
      {"http://h/p/2mgr/getappver/?data=%7B%22refunc%22%3A%22onVer%22%7D", true, true, "getappver",
       "%7B%22refunc%22%3A%22onVer%22%7D"},
      {"http://h/2mgr/close", true, false, "", ""},            // no "/" after the name
      {"http://h/2mgr/close/", true, true, "close", ""},       // no data marker
      {"http://h/2mgr//x?data=1", true, false, "", ""},        // empty name
      {"http://h/a?data=zz/2mgr/alert/", true, true, "alert", ""},  // data marker before the command
      {"http://h/2mgr/alert/more/things?data=x?data=y", true, true, "alert", "x?data=y"},
      {"http://h/parlo/index.asp", false, false, "", ""},
  };
  for (const auto& c : cases) {
    WebCommand w = WebCommand::parse(c.location);
    EXPECT_EQ(w.isCommand, c.isCommand) << c.location;
    EXPECT_EQ(w.valid, c.valid) << c.location;
    EXPECT_EQ(w.name, c.name) << c.location;
    EXPECT_EQ(w.dataText, c.data) << c.location;
  }
}

TEST(WebCommand, DataIsDecodedTwice) {
  // A literal percent sign must be encoded twice to arrive.
  std::string json = R"({"msg":"100% sure"})";
  std::string escaped = R"({"msg":"100%25 sure"})";
  EXPECT_EQ(WebCommand::decodeData(rt::url::encodeComponent(escaped)), json);
  EXPECT_EQ(WebCommand::decodeData("%7B%22a%22%3A1%7D"), R"({"a":1})");
  EXPECT_FALSE(WebCommand::decodeData("%zz"));
}

TEST(WebOrigin, ComparesSchemeHostAndPortParsed) {
  struct Case { std::string a, b; bool same; } cases[] = {
      {"http://127.0.0.1:8080/parlo/index.asp", "http://127.0.0.1:8080", true},
      {"HTTP://Example.ORG/x", "http://example.org:80/", true},
      {"https://example.org/", "http://example.org/", false},
      {"http://127.0.0.1:8080/", "http://127.0.0.1:8081/", false},
      {"http://127.0.0.1:8080.evil.com/", "http://127.0.0.1:8080", false},   // a look-alike host
      {"http://127.0.0.1:8080@evil.com/", "http://127.0.0.1:8080", false},   // userinfo
      {"http://127.0.0.1:80800/", "http://127.0.0.1:8080", false},
      {"javascript:alert(1)", "http://127.0.0.1:8080", false},
      {"about:blank", "about:blank", false},
      {"http://[::1]:9/a", "http://[::1]:9", true},
  };
  for (const auto& c : cases) EXPECT_EQ(WebOrigin::same(c.a, c.b), c.same) << c.a << " vs " << c.b;
}

// Spellings that read as one host to a hand-written reader and as another to the fetcher.
TEST(WebOrigin, ConfusingSpellingsAreReadAsTheFetchReadsThem) {
  const std::string svc = "http://127.0.0.1:8080";
  struct Case { std::string a, b; bool same; } cases[] = {
      // A backslash in the authority: libcurl takes what comes before "@" as user info.
      {"http://127.0.0.1:8080\\@evil.com/page", svc, false},
      {"http://evil.com\\@127.0.0.1:8080/page", svc, false},
      {"http://127.0.0.1:8080\\evil.com/", svc, false},
      {"http:\\\\127.0.0.1:8080/", svc, false},
      {"http:/\\127.0.0.1:8080/", svc, false},
      {"http://127.0.0.1:8080/a\\b", svc, true},  // in the path it names no host
      // User info of any form.
      {"http://u@127.0.0.1:8080/", svc, false},
      {"http://u:p@127.0.0.1:8080/", svc, false},
      {"http://;o@127.0.0.1:8080/", svc, false},
      {"http://127.0.0.1%2F@evil.com/", svc, false},
      // Encoded dots and slashes: the host the fetch decodes.
      {"http://ex%61mple.org/", "http://example.org/", true},
      {"http://evil%2Ecom/", "http://evil.com/", true},
      {"http://127.0.0.1%2F.evil.com:8080/", svc, false},
      {"http://127.0.0.1%3A8080/", svc, false},
      // Case, default ports, numeric hosts, missing slashes.
      {"HTTP://EXAMPLE.ORG/", "http://example.org", true},
      {"http://example.org:80/", "http://example.org", true},
      {"http://example.org:080/", "http://example.org", true},
      {"https://example.org:443/", "https://example.org/", true},
      {"http://example.org:443/", "https://example.org/", false},
      {"http://2130706433:8080/", svc, true},
      {"http://0x7f.1:8080/", svc, true},
      {"http:/127.0.0.1:8080/x", svc, true},
      {"http://127.0.0.1:0/", "http://127.0.0.1:0/", false},
      // IPv6.
      {"http://[0:0::1]:9/", "http://[::1]:9", true},
      {"http://[::FFFF:127.0.0.1]:8080/", svc, false},
      {"http://[fe80::1%25eth0]/", "http://[fe80::1]/", false},
      {"http://[::1/", "http://[::1]/", false},
      // A trailing dot is another name (it skips the resolver's search list).
      {"http://example.org./", "http://example.org/", false},
  };
  for (const auto& c : cases) EXPECT_EQ(WebOrigin::same(c.a, c.b), c.same) << c.a << " vs " << c.b;
  auto o = WebOrigin::of("HTTPS://Example.ORG/x");
  ASSERT_TRUE(o);
  EXPECT_EQ(o->scheme, "https");
  EXPECT_EQ(o->host, "example.org");
  EXPECT_EQ(o->port, 443);
}

TEST(WebScript, StringLiteralKeepsEveryCharacter) {
  EXPECT_EQ(WebScript::stringLiteral("a'b"), "'a\\u0027b'");
  EXPECT_EQ(WebScript::stringLiteral("x y\n\\%"), "'x y\\u000a\\u005c\\u0025'");
  EXPECT_EQ(WebScript::stringLiteral("한"), "'\\ud55c'");
  EXPECT_EQ(WebScript::stringLiteral("\xF0\x9F\x98\x80"), "'\\ud83d\\ude00'");  // a surrogate pair
  EXPECT_EQ(WebScript::stringLiteral("\xFF"), "'\\ufffd'");
}

TEST(WebScript, CallsOnlyPlainFunctionNames) {
  EXPECT_EQ(WebScript::call("f", {"a'b", "c"}), "javascript:f('a\\u0027b','c');");
  EXPECT_EQ(WebScript::call("f"), "javascript:f();");
  EXPECT_EQ(WebScript::call("app.cb_1.$x", {}), "javascript:app.cb_1.$x();");
  for (std::string bad : {"", "1f", "f()", "alert(1);f", "a..b", ".a", "a.", "f g", "a.1b", "f\xC3\xA9"})
    EXPECT_FALSE(WebScript::call(bad)) << bad;
}

}  // namespace
}  // namespace app
