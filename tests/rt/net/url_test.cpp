/*
 * Checks URL text handling and the openers that decide whether a URL may leave the program. The
 * codec and variable tests compare whole strings from fixed inputs, and the headless opener keeps
 * its requests in memory for inspection. The desktop opener test really starts a program: it
 * writes a shell script, marks it executable and polls for its output, so it needs a POSIX system
 * with /bin/sh.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <thread>

#include "rt/net/URLVariables.h"
#include "rt/net/UrlCodec.h"
#include "rt/net/UrlOpener.h"
#include "tests/support/TestSupport.h"

using namespace rt;

TEST(UrlCodec, ResolvesReferencesAgainstABase) {
  // The last segment here is "d;p". "g" replaces it and drops the query, "?y" keeps it, and "#s"
  // keeps the query as well. Surplus ".." steps stop at the root, so "../../../g" ends at /g.
  const std::string base = "http://a/b/c/d;p?q";
  const std::pair<const char*, const char*> cases[] = {
      {"g", "http://a/b/c/g"},          {"./g", "http://a/b/c/g"},       {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},             {"//g", "http://g/"},             {"?y", "http://a/b/c/d;p?y"},
      {"g?y", "http://a/b/c/g?y"},      {"#s", "http://a/b/c/d;p?q#s"},  {"", "http://a/b/c/d;p?q"},
      {"..", "http://a/b/"},            {"../g", "http://a/b/g"},        {"../../../g", "http://a/g"},
      {"g;x=1/../y", "http://a/b/c/y"}, {"https://x/y/../z", "https://x/z"},
  };
  for (auto [ref, expected] : cases) EXPECT_EQ(url::resolve(base, ref), expected) << ref;
  EXPECT_EQ(url::resolve("http://h:8080", "p.html"), "http://h:8080/p.html");
}

TEST(UrlCodec, EncodesAndDecodesComponents) {
  // The Korean syllable is three UTF-8 bytes and so becomes three escapes. A space becomes %20,
  // not a plus sign.
  EXPECT_EQ(url::encodeComponent("가 a&=/~"), "%EA%B0%80%20a%26%3D%2F~");
  EXPECT_EQ(url::decodeComponent("%EA%B0%80%20a%26%3D%2F"), "가 a&=/");
  EXPECT_EQ(url::decodeComponent("%"), std::nullopt);
  EXPECT_EQ(url::decodeComponent("%G1"), std::nullopt);
  EXPECT_EQ(url::decodeComponent("ab%2"), std::nullopt);
  // decodeURI keeps the escapes of reserved characters.
  EXPECT_EQ(url::decodeURI("%7B%22a%22%3A%22%2F%25%22%7D"), "{\"a\"%3A\"%2F%\"}");
  // Form decoding turns "+" into a space and keeps a malformed escape as text, where
  // decodeComponent gives nullopt.
  EXPECT_EQ(url::decodeForm("a+b%20c%zz"), "a b c%zz");
  EXPECT_EQ(url::scheme(" JavaScript:f()"), "javascript");
  EXPECT_EQ(url::scheme("/a:b"), "");
  EXPECT_EQ(url::appendQuery("http://h/p#f", "a=1"), "http://h/p?a=1#f");
  EXPECT_EQ(url::appendQuery("http://h/p?x=1", "a=1"), "http://h/p?x=1&a=1");
  EXPECT_EQ(url::appendQuery("http://h/p?", "a=1"), "http://h/p?a=1");
}

TEST(URLVariables, RoundTripsOrderedPairs) {
  URLVariables v("b=2&a=%ED%95%9C+x&flag&=e&a=3");
  ASSERT_EQ(v.size(), 5u);
  // The name "a" occurs twice, and get() returns the first value.
  EXPECT_EQ(v.get("a"), "한 x");
  EXPECT_TRUE(v.has("flag"));
  EXPECT_EQ(v.get("flag", "none"), "");
  // set() changes the first "a" where it stands and leaves the later a=3 alone.
  v.set("a", "z");
  v.remove("b");
  EXPECT_EQ(v.toString(), "a=z&flag=&=e&a=3");
}

TEST(UrlOpener, HeadlessRecordsAndRefusesAllButWebMailAndTelephone) {
  HeadlessUrlOpener opener;
  const std::pair<const char*, bool> cases[] = {
      {"https://example.org/a?b=c", true}, {"HTTP://example.org/", true},  {"market://details?id=x", false},
      {"javascript:alert(1)", false},      {"file:///etc/passwd", false}, {"http://a/\nb", false},
      {"", false},                         {"mailto:a@parlo.kr", true},   {"tel:+82-2-123", true},
      {"mailto:a@b\r\nBcc:c", false},        {"intent://x#Intent;end", false},
  };
  for (auto [u, ok] : cases) EXPECT_EQ(opener.open(u, "w"), ok) << u;
  // Refused URLs are recorded too, so indexes match the case table.
  ASSERT_EQ(opener.requests().size(), std::size(cases));
  EXPECT_EQ(opener.requests()[0].url, "https://example.org/a?b=c");
  EXPECT_EQ(opener.requests()[0].windowName, "w");
  EXPECT_FALSE(opener.requests()[2].opened);
}

TEST(UrlOpener, DesktopPassesTheUrlAsOneArgumentWithoutAShell) {
  // A stand-in for xdg-open that writes its arguments, one per line.
  std::string dir = parlo::test::tempDir("open");
  std::string program = dir + "/fake-open";
  std::string out = dir + "/args";
  {
    std::ofstream s(program);
    // The script writes to a temporary name and then renames it, so the polled file appears only
    // once it is complete.
    s << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << out << ".tmp'\nmv '" << out
      << ".tmp' '" << out << "'\n";
  }
  chmod(program.c_str(), 0700);
  XdgUrlOpener opener(program);
  const std::string target = "https://example.org/?q=a;touch${IFS}" + dir + "/pwned&x=`id`";
  ASSERT_TRUE(opener.open(target));
  // Waits at most 200 x 10 ms, or 2 seconds, for the started program.
  for (int i = 0; i < 200 && !std::filesystem::exists(out); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::ifstream in(out);
  std::string line, all;
  int lines = 0;
  while (std::getline(in, line)) {
    // Only the last line is kept, so the comparison covers the whole output only together with the
    // count of one.
    all = line;
    ++lines;
  }
  EXPECT_EQ(lines, 1);
  EXPECT_EQ(all, target);
  EXPECT_FALSE(std::filesystem::exists(dir + "/pwned"));
  EXPECT_FALSE(opener.open("file:///etc/passwd"));
}
