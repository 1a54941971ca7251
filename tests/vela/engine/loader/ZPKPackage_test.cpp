/*
 * Exercises the package format and its users from both ends: packages are written by zpk::Writer,
 * by packFolder(), by the packing tool or byte by byte, then opened through VLZPKManager and read
 * back. A package is its data area, a stored directory of "name:length" items joined by "|", and
 * an eight-digit hexadecimal trailer giving the stored directory's length. Entries have no offsets
 * of their own; each starts where the lengths before it end. The manager holds one open package
 * shared by the process, and its temporary files copy an entry to disk chunk by chunk as frames
 * are stepped, so the fixture closes the package after each test.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "rt/core/Event.h"
#include "rt/files/FileStream.h"
#include "rt/display/Stage.h"
#include "rt/files/FileSystem.h"
#include "tests/support/TestSupport.h"
#include "vela/common/pool/DelayPool.h"
#include "vela/engine/LoadState.h"
#include "vela/engine/loader/VLZPKManager.h"
#include "vela/engine/loader/ZPKFormat.h"

using vela::LoadState;
using vela::VLZPKManager;
using vela::VLZPKTempFile;
namespace zpk = vela::zpk;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Repeatable filler from a linear congruential generator. The state wraps at 32 bits and bits 16
// to 23 become the byte, so the same length and seed give the same text, and a test can rebuild
// the expected data instead of storing it. Different seeds keep entries apart.
std::string pattern(std::size_t n, unsigned seed = 7) {
  std::string s(n, '\0');
  std::uint32_t x = seed;
  for (auto& c : s) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 16);
  }
  return s;
}

// Raw package bytes: data, then a directory stored as the format stores it, then the trailer.
std::string rawPackage(const std::string& data, const std::string& directory) {
  // The trailer counts the stored form of the directory, not its plain text, since that is what
  // lies in the file.
  const std::string stored = zpk::storeDirectory(directory);
  return data + stored + zpk::trailer(stored.size());
}

// A package file of claim + 8 bytes that is all hole but its trailer, which claims a directory
// of claim bytes: huge on the file system's books, nothing on the disk.
void writeHollowPackage(const std::string& path, std::uint64_t claim) {
  // The claim fits the file exactly, leaving an empty data area, so a reader that compares it with
  // the file size alone accepts it and just the directory limit can refuse it. A failed ASSERT
  // leaves this helper, not the test that called it.
  rt::FileStream f;
  ASSERT_TRUE(f.open(path, rt::FileStream::Mode::Write));
  ASSERT_TRUE(f.truncate(static_cast<std::int64_t>(claim)));
  f.setPosition(static_cast<std::int64_t>(claim));
  ASSERT_TRUE(f.write(zpk::trailer(claim)));
}

// Sets the directory limit for one scope.
struct DirectoryLimit {
  // The limit is a global of the format, so both reading and writing see it. The old value is
  // saved before the new one is set and comes back even when an ASSERT leaves the test early.
  explicit DirectoryLimit(std::uint64_t bytes) : saved(zpk::maxDirectoryBytes) { zpk::maxDirectoryBytes = bytes; }
  ~DirectoryLimit() { zpk::maxDirectoryBytes = saved; }
  std::uint64_t saved;
};

// Temporary folders go to a folder of the test's own for one scope.
struct PrivateTmp {
  explicit PrivateTmp(std::string folder) : path(std::move(folder)) {
    std::filesystem::create_directories(path);
    // The value is copied because setenv() may invalidate the pointer getenv() returned. The
    // optional keeps "was not set" apart from "was set to an empty text", so the destructor can
    // restore either.
    if (const char* t = std::getenv("TMPDIR")) saved = t;
    setenv("TMPDIR", path.c_str(), 1);
  }
  ~PrivateTmp() {
    if (saved) setenv("TMPDIR", saved->c_str(), 1);
    else unsetenv("TMPDIR");
  }
  bool empty() const { return std::filesystem::is_empty(path); }
  std::string path;
  std::optional<std::string> saved;
};

class PackageTest : public parlo::test::RuntimeTest {
protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    vela::DelayPool::allocateDelay(&rt().stage(), 30, 10);
    dir = parlo::test::tempDir("zpk");
  }
  void TearDown() override {
    // The package goes before the delay pool and the runtime, so its temporary files are unloaded
    // while those still exist. It would otherwise stay open into the next test.
    VLZPKManager::cleanUp();
    vela::DelayPool::deallocateDelay();
    RuntimeTest::TearDown();
  }
  // Entries keep the order of the list, which fixes both their place in the data area and the
  // numbers of their temporary files. EXPECT is used because ASSERT cannot leave a function that
  // returns a value.
  std::string write(const std::vector<std::pair<std::string, std::string>>& entries, const std::string& name = "book.zpk") {
    const std::string path = dir + "/" + name;
    zpk::Writer w;
    std::string error;
    EXPECT_TRUE(w.open(path, &error)) << error;
    for (const auto& [n, data] : entries) EXPECT_TRUE(w.addBytes(n, data, &error)) << error;
    EXPECT_TRUE(w.finish(&error)) << error;
    return path;
  }
  std::string writeRaw(const std::string& bytes, const std::string& name = "raw.zpk") {
    const std::string path = dir + "/" + name;
    EXPECT_TRUE(rt::FileSystem::writeFile(path, bytes));
    return path;
  }
  bool open(const std::string& path) {
    std::string error;
    const bool ok = VLZPKManager::instance().parse(path, &error);
    EXPECT_TRUE(ok) << error;
    return ok;
  }
  std::string dir;
};

TEST_F(PackageTest, WrittenPackageReadsBackEntryByEntry) {
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  const std::vector<std::pair<std::string, std::string>> entries = {
      {"/book.xml", "<book>ten</book>"}, {"/pages/p1.xml", "12345"}, {"/empty.txt", ""},
      {"/img/한글 이름.png", all}, {"/media/v.mp4", pattern(70000)}};
  open(write(entries));
  EXPECT_TRUE(VLZPKManager::iszpk());
  EXPECT_EQ(VLZPKManager::instance().entryCount(), entries.size());
  for (const auto& [name, data] : entries) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(VLZPKManager::check(name));
    EXPECT_EQ(VLZPKManager::length(name), data.size());
    // load() returns an optional, so "/empty.txt" has to yield a present but empty value; an
    // absent one would not compare equal.
    EXPECT_EQ(VLZPKManager::load(name), bytesOf(data));
  }
  // Names match exactly: another case or folder is not packaged.
  for (const char* other : {"/BOOK.xml", "/x/book.xml", "book.xml", "/pages/p1.xml "}) {
    EXPECT_FALSE(VLZPKManager::check(other)) << other;
    EXPECT_EQ(VLZPKManager::length(other), 0u);
    EXPECT_EQ(VLZPKManager::load(other), Bytes{}) << other;
  }
}

TEST_F(PackageTest, PartialReadsAreCutToTheEntry) {
  open(write({{"/a", "0123456789"}, {"/b", "abcde"}}));
  struct Case {
    std::uint64_t offset, length;
    std::string want;
  };
  // A length of 0 means "to the end of the entry": {9, 0} gives "9". A longer length is cut, so
  // {7, 100} gives the 3 bytes left of 10. An offset at or past the end gives nothing, even ~0ull,
  // where offset plus length would wrap to 0 and look in range.
  for (const Case& c : std::vector<Case>{{0, 0, "0123456789"}, {3, 4, "3456"}, {7, 100, "789"}, {9, 0, "9"},
                                         {10, 0, ""}, {11, 5, ""}, {~0ull, 1, ""}}) {
    SCOPED_TRACE(std::to_string(c.offset) + "+" + std::to_string(c.length));
    EXPECT_EQ(VLZPKManager::load("/a", c.offset, c.length), bytesOf(c.want));
  }
  EXPECT_EQ(VLZPKManager::load("/b", 1, 100), bytesOf("bcde"));  // never into a neighbour
}

// The nine data bytes are shared out as 3, 2 and 4: "/b" starts at 3 and "/c" at 5, which holds
// only if the malformed items between them add nothing to the running offset. "-0" still counts as
// a decimal length, of zero.
TEST_F(PackageTest, DirectoryItemsOfAnotherShapeAreSkipped) {
  // Only "name:decimal" items are entries; the rest take no room.
  open(writeRaw(rawPackage("AAABBCCCC", "junk|/a:3|/x:abc|/y:1:2|/z:|/w:1.5|/b:2|/a2:-0|/c:4")));
  EXPECT_EQ(VLZPKManager::load("/a"), bytesOf("AAA"));
  EXPECT_EQ(VLZPKManager::load("/b"), bytesOf("BB"));
  EXPECT_EQ(VLZPKManager::load("/c"), bytesOf("CCCC"));
  for (const char* skipped : {"junk", "/x", "/y", "/z", "/w"}) EXPECT_FALSE(VLZPKManager::check(skipped)) << skipped;
  EXPECT_TRUE(VLZPKManager::check("/a2"));
  EXPECT_EQ(VLZPKManager::length("/a2"), 0u);
}

TEST_F(PackageTest, ARepeatedNameTakesRoomAndTheLaterOneWins) {
  // The first "/a" covers bytes 0 to 2 and the second 3 to 5. If the repeated item did not advance
  // the offset, "old" would come back.
  open(writeRaw(rawPackage("oldnew", "/a:3|/a:3")));
  EXPECT_EQ(VLZPKManager::load("/a"), bytesOf("new"));
}

TEST_F(PackageTest, FaultyPackagesAreRefusedWithAnError) {
  const std::string good = rawPackage("0123456789", "/a:10");
  const std::string stored = zpk::storeDirectory("/a:10");
  struct Case {
    const char* what;
    std::string bytes;
    int errorID;
  };
  // Each row breaks one thing. Dropping 4 data bytes leaves 6 where the directory wants 10. The
  // lengths 5, -3 and 2 would sum to a fitting 4 if signs were accepted, and 18446744073709551615
  // plus 2 wraps to 1 in 64 bits, so the checks have to look at each item and not at the final
  // sum. The cut Base64 row has a trailer for the shortened text, so the directory itself is at
  // fault.
  const std::vector<Case> cases = {
      {"empty file", "", zpk::ZPKError::TOO_SHORT},
      {"shorter than the trailer", "0000", zpk::ZPKError::TOO_SHORT},
      {"truncated at the end", good.substr(0, good.size() - 3), zpk::ZPKError::BAD_TRAILER},
      {"truncated data area", good.substr(4), zpk::ZPKError::BAD_LENGTH},
      {"trailer not hexadecimal", "0123456789" + stored + "0000000G", zpk::ZPKError::BAD_TRAILER},
      {"trailer with a sign", "0123456789" + stored + "-0000001", zpk::ZPKError::BAD_TRAILER},
      {"directory longer than the file", "0123456789" + stored + "FFFFFFFF", zpk::ZPKError::BAD_TRAILER},
      {"directory not Base64", "0123456789" + std::string("!!!!") + zpk::trailer(4), zpk::ZPKError::BAD_DIRECTORY},
      {"directory Base64 cut", "0123456789" + stored.substr(1) + zpk::trailer(stored.size() - 1),
       zpk::ZPKError::BAD_DIRECTORY},
      {"negative length", rawPackage("0123456789", "/a:5|/b:-3|/c:2"), zpk::ZPKError::BAD_LENGTH},
      {"lengths pass the data area", rawPackage("0123456789", "/a:6|/b:5"), zpk::ZPKError::BAD_LENGTH},
      {"length too large to count", rawPackage("0123456789", "/a:99999999999999999999999"), zpk::ZPKError::BAD_LENGTH},
      {"lengths whose sum overflows", rawPackage("0123456789", "/a:18446744073709551615|/b:2"),
       zpk::ZPKError::BAD_LENGTH},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    open(write({{"/open", "x"}}, "open.zpk"));  // a refused package also closes the open one
    std::string error;
    int id = 0;
    EXPECT_FALSE(VLZPKManager::instance().parse(writeRaw(c.bytes), &error, &id));
    EXPECT_EQ(id, c.errorID) << error;
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(VLZPKManager::iszpk());
    EXPECT_FALSE(VLZPKManager::check("/a"));
    EXPECT_FALSE(VLZPKManager::check("/open"));
    EXPECT_EQ(VLZPKManager::load("/a"), std::nullopt);
    EXPECT_TRUE(VLZPKManager::instance().tempDir().empty());
    // The same bytes go through readDirectory() directly, with a callback in place of the file.
    // substr() throws when the start lies past the end, so such a read is answered with nullopt; a
    // read that runs over the end comes back short.
    const zpk::Directory d = zpk::readDirectory(c.bytes.size(), [&](std::uint64_t at, std::size_t n) {
      return at > c.bytes.size() ? std::nullopt : std::optional<std::string>(c.bytes.substr(at, n));
    });
    EXPECT_FALSE(d.ok());
    EXPECT_TRUE(d.entries.empty());  // nothing of a refused directory is used
  }
  std::string error;
  int id = 0;
  EXPECT_FALSE(VLZPKManager::instance().parse(dir + "/missing.zpk", &error, &id));
  EXPECT_EQ(id, zpk::ZPKError::OPEN_FAILED);
}

TEST_F(PackageTest, ADirectoryClaimOverTheLimitIsRefusedBeforeItIsRead) {
  struct Case {
    const char* what;
    std::uint64_t claim;
  };
  for (const Case& c : std::vector<Case>{{"1 GiB", 1ull << 30},
                                         {"4 GiB", 0xFFFFFFFFull},
                                         {"one byte over the limit", zpk::maxDirectoryBytes + 1}}) {
    SCOPED_TRACE(c.what);
    std::size_t largestRead = 0;
    // The file size is made large enough for the claim. Otherwise the claim would be longer than
    // the file and be reported as BAD_TRAILER, which is tested before the limit.
    const std::uint64_t fileSize = 10 + c.claim + zpk::TRAILER;
    const zpk::Directory d = zpk::readDirectory(fileSize, [&](std::uint64_t at, std::size_t n) -> std::optional<std::string> {
      largestRead = std::max(largestRead, n);
      if (at == fileSize - zpk::TRAILER && n == zpk::TRAILER) return zpk::trailer(c.claim);
      // Any read but the trailer fails here, so the test needs no gigabyte buffer, and the
      // recorded size shows whether a larger read was tried.
      return std::nullopt;
    });
    EXPECT_FALSE(d.ok());
    EXPECT_EQ(d.errorID, zpk::ZPKError::DIRECTORY_TOO_LARGE) << d.error;
    EXPECT_EQ(largestRead, zpk::TRAILER);  // only the trailer was asked for
  }

  // The limit is a setting: a directory of exactly the limit opens, one byte less refuses it.
  const std::string stored = zpk::storeDirectory("/a:10");
  const std::string path = writeRaw(rawPackage("0123456789", "/a:10"));
  {
    // The limit is compared with the stored size. Each block has its own limit object, so the
    // first has been undone before the second is set.
    DirectoryLimit limit(stored.size());
    open(path);
    EXPECT_EQ(VLZPKManager::load("/a"), bytesOf("0123456789"));
  }
  {
    DirectoryLimit limit(stored.size() - 1);
    std::string error;
    int id = 0;
    EXPECT_FALSE(VLZPKManager::instance().parse(path, &error, &id));
    EXPECT_EQ(id, zpk::ZPKError::DIRECTORY_TOO_LARGE) << error;
    EXPECT_FALSE(VLZPKManager::iszpk());
  }
}

TEST_F(PackageTest, AHollowPackageClaimingAHugeDirectoryIsRefusedInBoundedMemory) {
  const std::string path = dir + "/hollow.zpk";
  writeHollowPackage(path, 1ull << 30);
  // This has to come before the package is opened, since the temporary folder is placed according
  // to TMPDIR at that time.
  PrivateTmp tmp(dir + "/tmp");
  open(write({{"/open", "x"}}, "open.zpk"));
  ASSERT_FALSE(tmp.empty());  // the open package has its folder there
  const std::int64_t before = parlo::test::peakMemory();
  std::string error;
  int id = 0;
  EXPECT_FALSE(VLZPKManager::instance().parse(path, &error, &id));
  EXPECT_EQ(id, zpk::ZPKError::DIRECTORY_TOO_LARGE) << error;
  EXPECT_NE(error.find("hollow.zpk"), std::string::npos) << error;
  // 64 << 20 is 67,108,864 bytes against a claim of 1,073,741,824, so a reader that took the
  // claimed directory into memory would break the bound many times over.
  EXPECT_LT(parlo::test::peakMemory() - before, 64 << 20);
  EXPECT_FALSE(VLZPKManager::check("/open"));
  EXPECT_TRUE(tmp.empty());  // neither the closed package's folder nor one for the refused file
}

TEST_F(PackageTest, WriterRefusesADirectoryOverTheLimitAndLeavesNothing) {
  DirectoryLimit limit(40);
  zpk::Writer w;
  const std::string path = dir + "/long.zpk";
  ASSERT_TRUE(w.open(path));
  // Five items such as "/entry0:4" take 9 characters each, with 4 separators 49, which is over 40
  // before the directory is even stored. Adding them still succeeds, as the limit is applied in
  // finish().
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(w.addBytes("/entry" + std::to_string(i), "data"));
  std::string error;
  EXPECT_FALSE(w.finish(&error));
  EXPECT_NE(error.find("limit"), std::string::npos) << error;
  EXPECT_FALSE(rt::FileSystem::exists(path));
  EXPECT_FALSE(rt::FileSystem::exists(path + ".part"));
}

TEST_F(PackageTest, ADirectoryWithoutEntriesOpensEmpty) {
  // A directory with no items is valid, unlike a file of no bytes, which lacks even the trailer
  // and is refused as too short.
  open(writeRaw(rawPackage("", "")));
  EXPECT_TRUE(VLZPKManager::iszpk());
  EXPECT_EQ(VLZPKManager::instance().entryCount(), 0u);
  EXPECT_EQ(VLZPKManager::load("/a"), Bytes{});  // open, but not packaged: empty, not none
}

TEST_F(PackageTest, ScrambleRoundTripsAtEveryLength) {
  // Lengths 0 to 39 meet each remainder modulo 3 many times, so the stored text ends with no, one
  // and two padding characters.
  for (std::size_t n = 0; n < 40; ++n) {
    const std::string text = pattern(n, static_cast<unsigned>(n));
    EXPECT_EQ(zpk::unstoreDirectory(zpk::storeDirectory(text)), text) << n;
  }
  // The directory is scrambled as well as encoded. A round trip alone would also pass if the
  // scrambling were left out on both sides.
  EXPECT_NE(zpk::storeDirectory("/book.xml:120|/p1.xml:33"), zpk::encodeBase64("/book.xml:120|/p1.xml:33"));
}

TEST(Base64, KnownTextsAndEveryByteRoundTrip) {
  // The prefixes of "foobar" step through the padding: 1 byte over a group of three gives "==", 2
  // give "=", 0 give none. The last text brings in "/" from the end of the alphabet.
  const std::pair<const char*, const char*> known[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"}, {"\xED\x95\x9C", "7ZWc"}, {"\xFF\xFE\xFD?>", "//79Pz4="}};
  for (const auto& [text, b64] : known) {
    EXPECT_EQ(zpk::encodeBase64(text), b64) << text;
    EXPECT_EQ(zpk::decodeBase64(b64), text) << b64;
  }
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  // 255 is 85 whole groups and needs no padding; 256 leaves one byte over. The long texts also
  // contain NUL and bytes above 127, which the C strings in the table above cannot all hold.
  for (std::size_t n : {0u, 1u, 2u, 3u, 255u, 256u})
    EXPECT_EQ(zpk::decodeBase64(zpk::encodeBase64(all.substr(0, n))), all.substr(0, n)) << n;
}

TEST(Base64, DecodingRefusesAllButPaddedStandardBase64) {
  // The explicit length 4 keeps the NUL inside the text; without it the literal would end at "Zm"
  // and be refused for its length instead. The last literal is split so that the "A" is not read
  // as part of the hexadecimal escape, leaving two whole quads whose fault is the bytes beyond
  // ASCII.
  const std::string refused[] = {
      "Zg",         "Zm9", "Zm9vY",          // not whole quads
      "Zm 9v",      "Zm9v\n",  " Zm9v",      // white space
      "Zm-v",       "Zm_v",     "Zm9v!!!!",   // URL-safe alphabet, punctuation
      "Z===",       "====",     "=Zm9",       // padding beyond two, or in front
      "Zg==Zm9v",   "Zm=v",     "Z=g=",       // data after padding
      std::string("Zm\0v", 4), "Zm9v\xC3\xA9" "A=",  // a NUL, bytes beyond ASCII
  };
  for (const auto& text : refused) EXPECT_EQ(zpk::decodeBase64(text), std::nullopt) << text;
}

TEST_F(PackageTest, NoPackageOpenAnswersNotPackaged) {
  VLZPKManager::cleanUp();
  EXPECT_FALSE(VLZPKManager::iszpk());
  EXPECT_FALSE(VLZPKManager::check("/a"));
  EXPECT_EQ(VLZPKManager::length("/a"), 0u);
  // With no package open the answer is "none", so a caller can tell it from an open package that
  // lacks the name.
  EXPECT_EQ(VLZPKManager::load("/a"), std::nullopt);
  EXPECT_EQ(VLZPKManager::tempFile("/a"), nullptr);
}

TEST_F(PackageTest, WriterRefusesNamesTheDirectoryCannotHold) {
  zpk::Writer w;
  ASSERT_TRUE(w.open(dir + "/names.zpk"));
  // "|" and ":" separate items and lengths in the directory, so a name holding one could not be
  // read back. A refused name leaves the writer usable: the next entry is added and finish()
  // succeeds.
  for (const char* bad : {"", "a|b", "a:b"}) EXPECT_FALSE(w.addBytes(bad, "x")) << bad;
  EXPECT_TRUE(w.addBytes("/ok", "x"));
  ASSERT_TRUE(w.finish());
  open(dir + "/names.zpk");
  EXPECT_EQ(VLZPKManager::instance().entryCount(), 1u);
}

TEST_F(PackageTest, PackFolderNamesFilesByTheirPaths) {
  const std::string src = dir + "/book";
  std::filesystem::create_directories(src + "/pages/img");
  rt::FileSystem::writeFile(src + "/book.xml", "<book/>");
  rt::FileSystem::writeFile(src + "/pages/p1.xml", "<page/>");
  rt::FileSystem::writeFile(src + "/pages/img/a.png", pattern(3000));
  std::string error;
  auto names = zpk::packFolder(src, dir + "/folder.zpk", "/c", &error);
  ASSERT_TRUE(names) << error;
  // The names come back sorted, not in the order the files were made: "/c/pages/img/a.png"
  // precedes "/c/pages/p1.xml" because "i" sorts before "p".
  EXPECT_EQ(*names, (std::vector<std::string>{"/c/book.xml", "/c/pages/img/a.png", "/c/pages/p1.xml"}));
  open(dir + "/folder.zpk");
  EXPECT_EQ(VLZPKManager::load("/c/pages/img/a.png"), bytesOf(pattern(3000)));
  EXPECT_EQ(VLZPKManager::load("/c/book.xml"), bytesOf("<book/>"));

  // Without a prefix the folder is the package's root: a page there has the base "/", so its
  // pictures are asked for as "//assets/..."; a sub-folder's assets keep one slash.
  std::filesystem::create_directories(src + "/assets");
  std::filesystem::create_directories(src + "/pages/assets");
  rt::FileSystem::writeFile(src + "/assets/p.png", "root picture");
  rt::FileSystem::writeFile(src + "/pages/assets/q.png", "page picture");
  names = zpk::packFolder(src, dir + "/root.zpk", "", &error);
  ASSERT_TRUE(names) << error;
  // The files of the first half are still in the folder, hence five names. The double slash sorts
  // first because "/" comes before the letters.
  EXPECT_EQ(*names, (std::vector<std::string>{"//assets/p.png", "/book.xml", "/pages/assets/q.png", "/pages/img/a.png",
                                              "/pages/p1.xml"}));
  open(dir + "/root.zpk");
  EXPECT_EQ(VLZPKManager::load("//assets/p.png"), bytesOf("root picture"));
  EXPECT_EQ(VLZPKManager::load("/pages/assets/q.png"), bytesOf("page picture"));
}

// --- temporary files

class TempFileTest : public PackageTest {
protected:
  struct Seen {
    int complete = 0;
    int errors = 0;
  };
  std::shared_ptr<Seen> watch(const std::shared_ptr<VLZPKTempFile>& f) {
    // The listeners share ownership of the counters, so they stay valid for events that arrive
    // after the test body has ended. Call this before _load(), which can dispatch COMPLETE or an
    // error before it returns.
    auto seen = std::make_shared<Seen>();
    f->addEventListener(rt::Event::COMPLETE, [seen](rt::Event&) { ++seen->complete; }).release();
    f->addEventListener(rt::ErrorEvent::IO_ERROR, [seen](rt::Event&) { ++seen->errors; }).release();
    return seen;
  }
};

TEST_F(TempFileTest, FilesAreNamedByTheEngineOnePerEntryInAPrivateFolder) {
  open(write({{"/a/v.mp4", "one"}, {"/b/v.mp4", "two"}, {"/../../x/..", "dots"}, {"/c/clip.M4A", "m"},
              {"/d/evil.mp4;rm -rf", "e"}, {"/e/", "slash"}}));
  const std::string folder = VLZPKManager::instance().tempDir();
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  struct Case {
    const char* url;
    const char* file;
  };
  // The file name is the entry's number plus the extension in lower case, if it is a plain one:
  // "clip.M4A" becomes "3.m4a", while ".mp4;rm -rf" is dropped and leaves "4". Nothing else of the
  // entry name reaches the disk, so "/../../x/.." cannot lead out of the folder, and the two
  // "v.mp4" do not collide.
  for (const Case& c : std::vector<Case>{{"/a/v.mp4", "0.mp4"}, {"/b/v.mp4", "1.mp4"}, {"/../../x/..", "2"},
                                         {"/c/clip.M4A", "3.m4a"}, {"/d/evil.mp4;rm -rf", "4"}, {"/e/", "5"}}) {
    SCOPED_TRACE(c.url);
    auto f = VLZPKManager::tempFile(c.url);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->path(), folder + "/" + c.file);
    EXPECT_EQ(f->_url(), rt::FileSystem::pathToFileUrl(folder + "/" + c.file));
    EXPECT_EQ(VLZPKManager::tempFile(c.url), f);  // one per entry
  }
  EXPECT_EQ(VLZPKManager::tempFile("/missing.mp4"), nullptr);
}

TEST_F(TempFileTest, CopiesOneChunkAFrame) {
  constexpr std::uint64_t M = VLZPKTempFile::MAX_BUFFER;
  const std::string exact = pattern(M, 1), over = pattern(M + 1, 2), twice = pattern(2 * M, 3);
  open(write({{"/exact.mp4", exact}, {"/over.mp4", over}, {"/twice.mp4", twice}}));
  struct Case {
    const char* url;
    const std::string& data;
    int frames;  // frames after _load until the file is whole
  };
  // _load() copies the first chunk itself and each frame copies one more, so the frames needed are
  // the size divided by M, rounded up, less one: M gives 0, M + 1 and 2 * M both give 1. COMPLETE
  // comes along with the last chunk, with no extra frame after it.
  for (const Case& c : std::vector<Case>{{"/exact.mp4", exact, 0}, {"/over.mp4", over, 1}, {"/twice.mp4", twice, 1}}) {
    SCOPED_TRACE(c.url);
    auto f = VLZPKManager::tempFile(c.url);
    auto seen = watch(f);
    f->_load();
    EXPECT_EQ(f->copied(), std::min<std::uint64_t>(M, c.data.size()));
    for (int i = 0; i < c.frames; ++i) {
      EXPECT_EQ(seen->complete, 0);
      rt().stepFrame();
    }
    EXPECT_EQ(seen->complete, 1);
    EXPECT_EQ(f->state(), LoadState::LOADED);
    EXPECT_EQ(rt::FileSystem::readFile(f->path()), c.data);
    f->_load();  // a whole file answers at once again
    EXPECT_EQ(seen->complete, 2);
  }
}

TEST_F(TempFileTest, PauseStopsAfterTheChunkAndResumeGoesOnAtOnce) {
  constexpr std::uint64_t M = VLZPKTempFile::MAX_BUFFER;
  // Five chunks, the last a single byte, leave room to watch pausing in the middle without the
  // copy running out.
  const std::string data = pattern(4 * M + 1, 4);
  open(write({{"/v.mp4", data}}));
  auto f = VLZPKManager::tempFile("/v.mp4");
  auto seen = watch(f);
  f->_load();
  f->_pause();
  rt().stepFrames(3);
  EXPECT_EQ(f->copied(), M);
  f->_resume();
  EXPECT_EQ(f->copied(), 2 * M);  // at once
  f->_pause();
  f->_resume();  // paused and resumed within one frame: still one chunk a frame
  EXPECT_EQ(f->copied(), 3 * M);
  // Two resumes came before this frame, yet it may add one chunk. If the step left from the first
  // resume were still waiting, the frame would copy the last byte too and COMPLETE would already
  // be counted below.
  rt().stepFrame();
  EXPECT_EQ(f->copied(), 4 * M);
  EXPECT_EQ(seen->complete, 0);
  rt().stepFrame();
  EXPECT_EQ(seen->complete, 1);
  EXPECT_EQ(rt::FileSystem::readFile(f->path()), data);
}

TEST_F(TempFileTest, ZeroLengthEntryHasItsEmptyFileBeforeComplete) {
  open(write({{"/empty.mp4", ""}}));
  auto f = VLZPKManager::tempFile("/empty.mp4");
  bool fileThere = false;
  // The size is read inside the listener, because a check after _load() could not tell whether the
  // file was there at the moment of the event.
  f->addEventListener(rt::Event::COMPLETE, [&](rt::Event&) { fileThere = rt::FileSystem::fileSize(f->path()) == 0; }).release();
  f->_load();
  EXPECT_TRUE(fileThere);
  EXPECT_EQ(f->state(), LoadState::LOADED);
}

TEST_F(TempFileTest, CopyFailuresStopWithAnErrorAndNeverComplete) {
  constexpr std::uint64_t M = VLZPKTempFile::MAX_BUFFER;
  struct Case {
    const char* what;
    std::uint64_t size;
    // Breaks the copy: before _load (true) or after its first chunk.
    bool before;
    std::function<void(const std::string& package, const VLZPKTempFile& f)> breakIt;
  };
  // A folder at the target path makes opening it for writing fail, and the zero-size row shows
  // that this is noticed with no bytes to copy. The shrinking package needs M + 10 bytes: the
  // first chunk is copied while the package is whole, and the remaining 10 bytes are gone when the
  // second is read.
  const std::vector<Case> cases = {
      {"target cannot be made", 10, true,
       [](const std::string&, const VLZPKTempFile& f) { std::filesystem::create_directory(f.path()); }},
      {"package shrinks while copying", M + 10, false,
       [](const std::string& package, const VLZPKTempFile&) { ::truncate(package.c_str(), 100); }},
      {"empty entry whose file cannot be made", 0, true,
       [](const std::string&, const VLZPKTempFile& f) { std::filesystem::create_directory(f.path()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string package = write({{"/v.mp4", pattern(c.size)}}, "fail.zpk");
    open(package);
    auto f = VLZPKManager::tempFile("/v.mp4");
    auto seen = watch(f);
    if (c.before) c.breakIt(package, *f);
    f->_load();
    if (!c.before) {
      EXPECT_EQ(seen->errors, 0);
      c.breakIt(package, *f);
      rt().stepFrames(2);
    }
    EXPECT_EQ(seen->errors, 1);
    EXPECT_EQ(seen->complete, 0);
    EXPECT_EQ(f->state(), LoadState::ERROR);
    // The frames show that a failed copy is not tried again by itself: the count of 2 below leaves
    // room for the first error and the one from this _load(), and for no other.
    rt().stepFrames(2);
    f->_load();  // asked again: the error again, never COMPLETE
    EXPECT_EQ(seen->errors, 2);
    EXPECT_EQ(seen->complete, 0);
    // The next round writes to the same package name and needs a new temporary folder, without the
    // blocking directory this round may have put there.
    VLZPKManager::cleanUp();
  }
}

TEST_F(TempFileTest, CleanUpRemovesTheFolderAndFollowsNoLinks) {
  open(write({{"/v.mp4", "video"}}));
  auto f = VLZPKManager::tempFile("/v.mp4");
  f->_load();
  const std::string folder = VLZPKManager::instance().tempDir();
  const std::string outside = dir + "/outside";
  std::filesystem::create_directory(outside);
  rt::FileSystem::writeFile(outside + "/keep.txt", "learner data");
  // Recursive removal has to delete the link itself. Following it would empty a folder that does
  // not belong to the package.
  std::filesystem::create_directory_symlink(outside, folder + "/link");
  VLZPKManager::cleanUp();
  EXPECT_FALSE(rt::FileSystem::exists(folder));
  EXPECT_EQ(rt::FileSystem::readFile(outside + "/keep.txt"), "learner data");
  EXPECT_EQ(f->state(), LoadState::UNLOAD);
  EXPECT_FALSE(VLZPKManager::check("/v.mp4"));
  // The test's own pointer keeps the object alive after the manager has let it go, so it can still
  // be called; its path then names a file in a folder that is gone.
  f->_load();  // an unloaded file never copies again
  EXPECT_FALSE(rt::FileSystem::exists(f->path()));
}

}  // namespace

namespace {

// Runs a command line; its exit status, and its standard output in *out.
int run(const std::string& command, std::string* out) {
  // Output is appended to *out, so callers clear the text between runs. The result is -1 if the
  // command could not be started or did not exit normally, which differs from any exit status.
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return -1;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out->append(buf, n);
  // The pipe has been read to its end by now, so the child is not stuck on a full pipe while
  // pclose() waits for it.
  const int status = ::pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(PackageTest, PackToolWritesWhatTheReaderReads) {
  const std::string tool = std::string(PARLO_BINARY_DIR) + "/tools/parlo-pack";
  const std::string src = dir + "/tool book";
  std::filesystem::create_directories(src + "/pages");
  rt::FileSystem::writeFile(src + "/book.xml", "<book/>");
  rt::FileSystem::writeFile(src + "/pages/p1.xml", pattern(5000));
  std::string out;
  // The quotes are needed for the space in "tool book". The prefix ends in a slash here and the
  // names still have a single one. Since the error stream is merged into the output, the exact
  // comparison also shows that nothing was reported there.
  ASSERT_EQ(run("'" + tool + "' --prefix /b/ '" + src + "' '" + dir + "/tool.zpk' 2>&1", &out), 0) << out;
  EXPECT_EQ(out, "/b/book.xml\n/b/pages/p1.xml\n");
  open(dir + "/tool.zpk");
  EXPECT_EQ(VLZPKManager::load("/b/pages/p1.xml"), bytesOf(pattern(5000)));

  // Without a prefix: the root's pictures under the names a page on the root asks for.
  std::filesystem::create_directories(src + "/assets");
  rt::FileSystem::writeFile(src + "/assets/p.png", "picture");
  out.clear();
  ASSERT_EQ(run("'" + tool + "' '" + src + "' '" + dir + "/toolroot.zpk' 2>&1", &out), 0) << out;
  EXPECT_EQ(out, "//assets/p.png\n/book.xml\n/pages/p1.xml\n");
  open(dir + "/toolroot.zpk");
  EXPECT_EQ(VLZPKManager::load("//assets/p.png"), bytesOf("picture"));

  // A file name the directory cannot hold: refused, and no package is left behind.
  rt::FileSystem::writeFile(src + "/a:b.png", "x");
  out.clear();
  // The colon would end the name in the directory, so the tool has to fail as a whole with status
  // 1 and say which file was the cause, not leave the file out.
  EXPECT_EQ(run("'" + tool + "' '" + src + "' '" + dir + "/bad.zpk' 2>&1", &out), 1);
  EXPECT_NE(out.find("a:b.png"), std::string::npos) << out;
  EXPECT_FALSE(rt::FileSystem::exists(dir + "/bad.zpk"));
  EXPECT_FALSE(rt::FileSystem::exists(dir + "/bad.zpk.part"));
}

}  // namespace
