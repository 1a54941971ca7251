// The URL rules of a book document: base, common library and recording URL from the book URL
// and the root's attributes, in network and package mode.
#include "vela/engine/loader/VLBookURL.h"

#include <gtest/gtest.h>

using vela::VLBookURL;

namespace {

TEST(VLBookURL, HostsArePrefixesParsedAtTheAuthority) {
  struct Case {
    const char* url;
    const char* host;
  } cases[] = {
      {"http://a.b/x/y.xml", "http://a.b"},          // a host shorter than ten characters
      {"https://h:8080/c/book.xml", "https://h:8080"},
      {"HTTP://Host.example/p", "HTTP://Host.example"},
      {"http://127.0.0.1:9/?q=1", "http://127.0.0.1:9"},
      {"http://h", "http://h"},
      {"ftp://h/x", ""},
      {"content/http://x/y", ""},  // merely contains the word
      {"/book/http/x", ""},
      {"http://", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(VLBookURL::hostOf(c.url), c.host);
    EXPECT_EQ(VLBookURL::isAbsolute(c.url), *c.host != 0);
  }
}

TEST(VLBookURL, JoinPutsOneSlashBetween) {
  EXPECT_EQ(VLBookURL::join("http://h/a/", "/p.xml"), "http://h/a/p.xml");
  EXPECT_EQ(VLBookURL::join("http://h/a", "p.xml"), "http://h/a/p.xml");
  EXPECT_EQ(VLBookURL::join("", "p/1.xml"), "/p/1.xml");
  EXPECT_EQ(VLBookURL::join("http://h/a", ""), "http://h/a/");
  EXPECT_EQ(VLBookURL::packageName("http://h/x/y/book.xml"), "/book.xml");
  EXPECT_EQ(VLBookURL::packageName("book.xml"), "book.xml");
  EXPECT_EQ(VLBookURL::folderOf("http://h/x/book.xml"), "http://h/x");
}

TEST(VLBookURL, ResolvesTheBooksUrlsByTheTable) {
  struct Case {
    const char* name;
    const char* book;
    // Filled in the order base, common library, recording URL.
    VLBookURL::Attrs attrs;
    bool useXMLBase, package;
    const char* hostURL;
    const char* base;
    const char* common;
    const char* record;
    const char* host;  // the new application host, when one is set
  } cases[] = {
      {"relative base, absolute book", "http://s:81/c/i/book.xml", {"c/i", "lib", "rec.asp"}, true, false, "http://old",
       "http://s:81/c/i", "http://s:81/c/i/lib", "http://s:81/c/i/rec.asp", "http://s:81"},
      {"host-relative base", "http://s:81/c/i/book.xml", {"/c/i", "", ""}, true, false, "", "http://s:81/c/i",
       "http://s:81/c/i/", "", "http://s:81"},
      {"absolute base keeps the application host", "http://s/b.xml", {"https://cdn.x/b", "/common", "/rec"}, true,
       false, "http://old", "https://cdn.x/b", "https://cdn.x/common", "https://cdn.x/rec", ""},
      {"common and record with '/' on the book's host", "http://s:81/c/b.xml", {"c", "/lib/common", "/up/rec.asp"},
       true, false, "", "http://s:81/c", "http://s:81/lib/common", "http://s:81/up/rec.asp", "http://s:81"},
      {"relative book: the application host", "c/i/book.xml", {"c/i", "/lib", ""}, true, false, "http://app:5/",
       "http://app:5/c/i", "http://app:5/lib", "", ""},
      {"relative book without a host", "c/book.xml", {"c/i", "/lib", ""}, true, false, "", "c/i", "/lib", "", ""},
      {"base from the book URL", "http://s/x/y/book.xml", {"ignored", "", ""}, false, false, "", "http://s/x/y",
       "http://s/x/y/", "", ""},
      {"absolute common stays", "http://s/b.xml", {"b", "https://lib.x/c", "https://r.x/u"}, true, false, "",
       "http://s/b", "https://lib.x/c", "https://r.x/u", "http://s"},
      {"package mode", "/book.xml", {"http://s/b", "/common", "/rec"}, true, true, "http://app", "", "/common", "/rec",
       ""},
      {"package mode, relative common", "/book.xml", {"b", "lib", "rec"}, true, true, "", "", "/lib", "/rec", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VLBookURL::Resolved r = VLBookURL::resolve(c.book, c.attrs, c.useXMLBase, c.package, c.hostURL);
    EXPECT_EQ(r.base, c.base);
    EXPECT_EQ(r.common, c.common);
    EXPECT_EQ(r.record, c.record);
    EXPECT_EQ(r.host, c.host);
    // With the empty base of package mode this gives "/p1.xml".
    EXPECT_EQ(VLBookURL::pageURL(r.base, "p1.xml"), std::string(c.base) + "/p1.xml");
  }
}

}  // namespace
