// Files: whole-file and positioned I/O, tree deletion, file URLs, the join helper, directories.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "rt/files/FileStream.h"
#include "rt/files/FileSystem.h"
#include "tests/support/TestSupport.h"

namespace {

using rt::FileSystem;

// Uses lstat, so a symlink would report its own mode and not its target's. The mask drops the file
// type bits, which lets callers compare with plain values such as 0700.
mode_t modeOf(const std::string& path) {
  struct stat st;
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 0777;
}

TEST(Files, WholeFileWriteAppendTruncateAndDelete) {
  std::string dir = parlo::test::tempDir("files");
  std::string f = dir + "/a.bin";
  // The explicit length keeps the zero byte and what follows it; built from the literal alone the
  // string would stop after "x". With "tail" appended the file holds 3 + 4 = 7 bytes.
  std::string data("x\0y", 3);
  ASSERT_TRUE(FileSystem::writeFile(f, data));
  ASSERT_TRUE(FileSystem::appendFile(f, "tail"));
  EXPECT_EQ(FileSystem::readFile(f), data + "tail");
  EXPECT_EQ(FileSystem::fileSize(f), 7);
  ASSERT_TRUE(FileSystem::writeFile(f, "new"));  // write replaces
  EXPECT_EQ(FileSystem::readFile(f), "new");
  ASSERT_TRUE(FileSystem::truncateFile(f, 1));
  EXPECT_EQ(FileSystem::readFile(f), "n");
  EXPECT_EQ(FileSystem::readAt(f, 5, 4), "");  // past the end: nothing
  ASSERT_TRUE(FileSystem::deleteFile(f));
  std::string err;
  EXPECT_FALSE(FileSystem::readFile(f, &err));
  EXPECT_NE(err.find("a.bin"), std::string::npos);
  // A missing file is told apart from an empty one by -1, since 0 is a valid size.
  EXPECT_EQ(FileSystem::fileSize(f), -1);
  EXPECT_FALSE(FileSystem::deleteFile(dir));  // not for folders
  EXPECT_FALSE(FileSystem::readFile(dir));
}

TEST(Files, PositionedReadsBeyondFourGigabytes) {
  std::string f = parlo::test::tempDir("files") + "/big.bin";
  // That is 5,368,709,117, well past what 32 bits can hold, so an offset narrowed anywhere on the
  // way would land in the wrong place. The three bytes written there end the file at exactly 5
  // GiB.
  const std::int64_t far = (std::int64_t{5} << 30) - 3;  // 5 GiB less 3 bytes, sparse
  rt::FileStream out;
  ASSERT_TRUE(out.open(f, rt::FileStream::Mode::Update));
  // Growing the file by truncation leaves a hole that reads as zeros, so the test need not write
  // gigabytes.
  ASSERT_TRUE(out.truncate(far));
  out.setPosition(far);
  ASSERT_TRUE(out.write("end"));
  EXPECT_EQ(out.position(), far + 3);
  EXPECT_EQ(out.size(), far + 3);
  out.close();

  rt::FileStream in;
  ASSERT_TRUE(in.open(f, rt::FileStream::Mode::Read));
  // Starts on the last byte of the hole: one zero and the three written bytes come back, 4 of the
  // 10 asked for.
  EXPECT_EQ(in.readAt(far - 1, 10), std::string("\0end", 4));  // short at the end of the file
  // The length is the largest size_t, so adding it to the offset would overflow; the read has to
  // be cut to the 3 bytes that remain.
  EXPECT_EQ(in.readAt(far, std::size_t(-1)), "end");  // a length from content beyond any file
  // Positioned reads leave the stream's own position alone, so the two kinds of read can be mixed.
  EXPECT_EQ(in.position(), 0);
  in.setPosition(far);
  EXPECT_EQ(in.read(2), "en");
  EXPECT_EQ(in.bytesAvailable(), 1);
  EXPECT_FALSE(in.write("x"));  // read only
  EXPECT_EQ(FileSystem::readAt(f, far, 3), "end");

  rt::FileStream app;
  ASSERT_TRUE(app.open(f, rt::FileStream::Mode::Append));
  app.setPosition(0);
  ASSERT_TRUE(app.write("!"));  // appends wherever the position is
  // Read through the path while app is still open, so the appended byte must have reached the file
  // without a close.
  EXPECT_EQ(FileSystem::readAt(f, far, 10), "end!");
  rt::FileStream missing;
  std::string err;
  EXPECT_FALSE(missing.open(f + ".none", rt::FileStream::Mode::Read, &err));
  EXPECT_FALSE(err.empty());
}

TEST(Files, DeleteTreeRemovesLinksNotTheirTargets) {
  std::string base = parlo::test::tempDir("files");
  std::string outside = base + "/outside", tree = base + "/tree";
  ASSERT_TRUE(FileSystem::createDirectories(outside + "/keep"));
  ASSERT_TRUE(FileSystem::writeFile(outside + "/keep/file", "precious"));
  ASSERT_TRUE(FileSystem::createDirectories(tree + "/a/b/c"));
  ASSERT_TRUE(FileSystem::writeFile(tree + "/a/b/c/f", "x"));
  // Both links lead to data outside the tree. A deletion that followed the folder link would take
  // keep/file with it, which the "precious" check below would show.
  ASSERT_EQ(::symlink(outside.c_str(), (tree + "/a/dirlink").c_str()), 0);
  ASSERT_EQ(::symlink((outside + "/keep/file").c_str(), (tree + "/a/b/filelink").c_str()), 0);
  ASSERT_TRUE(FileSystem::deleteTree(tree));
  EXPECT_FALSE(FileSystem::exists(tree));
  EXPECT_EQ(FileSystem::readFile(outside + "/keep/file"), "precious");
  // A tree that does not exist counts as deleted, so callers need no check beforehand.
  EXPECT_TRUE(FileSystem::deleteTree(tree));  // already gone
  // A link given as the tree itself is removed as a link.
  ASSERT_EQ(::symlink(outside.c_str(), (base + "/top").c_str()), 0);
  ASSERT_TRUE(FileSystem::deleteTree(base + "/top"));
  EXPECT_FALSE(FileSystem::exists(base + "/top"));
  EXPECT_TRUE(FileSystem::exists(outside + "/keep/file"));
}

TEST(Files, FileUrls) {
  // Pairs each URL with the path it must give. No path comes from another host, another scheme, an
  // encoded zero byte or a URL with nothing after the scheme. The query and fragment are dropped,
  // as /q shows.
  const std::pair<const char*, std::optional<std::string>> toPath[] = {
      {"file:///a%20b/c.txt", "/a b/c.txt"},
      {"file://localhost/x", "/x"},
      {"FILE:///x", "/x"},
      {"file:/x/y", "/x/y"},
      {"file:///%ED%95%9C.mp3", "/\xED\x95\x9C.mp3"},
      {"file:///a%2", "/a%2"},  // a broken escape stays as written
      {"file:///q?x=1#f", "/q"},
      {"file://remote/x", std::nullopt},
      {"http://x/y", std::nullopt},
      {"file:///a%00b", std::nullopt},
      {"file:", std::nullopt},
  };
  for (const auto& [url, path] : toPath) EXPECT_EQ(FileSystem::fileUrlToPath(url), path) << url;
  // These paths hold characters with a meaning in URLs. A raw # or ? would cut the path short when
  // read back, a literal percent sign must survive, and a plus must not turn into a space.
  for (std::string path : {"/plain/p.txt", "/with space/100%/#1?.txt", "/\xED\x95\x9C\xEA\xB8\x80/a+b"}) {
    std::string url = FileSystem::pathToFileUrl(path);
    EXPECT_EQ(url.find_first_of(" #?"), std::string::npos) << url;
    EXPECT_EQ(FileSystem::fileUrlToPath(url), path) << url;
  }
  EXPECT_EQ(FileSystem::pathToFileUrl("/a b"), "file:///a%20b");
}

TEST(Files, SafeJoinRefusesWhatLeavesTheFolder) {
  std::string base = parlo::test::tempDir("join");
  std::string folder = base + "/folder", outside = base + "/outside";
  ASSERT_TRUE(FileSystem::createDirectories(folder + "/sub"));
  ASSERT_TRUE(FileSystem::createDirectories(outside));
  // This link leaves the folder through an absolute target that exists, so both the link and names
  // below it have to be refused.
  ASSERT_EQ(::symlink(outside.c_str(), (folder + "/out").c_str()), 0);
  ASSERT_EQ(::symlink("sub", (folder + "/in").c_str()), 0);
  // The target does not exist, but its folder does: creating a file through this link would put it
  // outside, so a missing target is no reason to accept the name.
  ASSERT_EQ(::symlink((outside + "/nothing").c_str(), (folder + "/dangling").c_str()), 0);
  ASSERT_EQ(::symlink("../outside", (folder + "/sub/up").c_str()), 0);
  // Accepted names need not exist yet, as a.txt and sub/new/deeper.txt show. A dot part is
  // removed, while an inner link keeps its own name in the result. "sub/.." is refused although it
  // only leads back to the folder itself.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"a.txt", folder + "/a.txt"},
      {"sub/new/deeper.txt", folder + "/sub/new/deeper.txt"},
      {"sub/./c", folder + "/sub/c"},
      {"in/x", folder + "/in/x"},  // a link that stays inside
      {"..", std::nullopt},
      {"../x", std::nullopt},
      {"sub/../../x", std::nullopt},
      {"sub/..", std::nullopt},
      {"/etc/passwd", std::nullopt},
      {"", std::nullopt},
      {"out", std::nullopt},
      {"out/x", std::nullopt},
      {"sub/up/x", std::nullopt},
      {"dangling", std::nullopt},
      {std::string("a\0b", 3), std::nullopt},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(FileSystem::safeJoin(folder, name), expected) << name;
  // A trailing slash on the folder must not be doubled in the result.
  EXPECT_EQ(FileSystem::safeJoin(folder + "/", "a"), folder + "/a");
}

TEST(Files, DirectoriesAndTheirSettings) {
  auto tmp = FileSystem::createTempDirectory("a/b");
  ASSERT_TRUE(tmp);
  EXPECT_EQ(modeOf(*tmp), 0700u);
  EXPECT_EQ(tmp->find("a/b"), std::string::npos);  // the tag cannot add path parts
  auto other = FileSystem::createTempDirectory("a/b");
  ASSERT_TRUE(other);
  // The same tag twice must still give two separate folders, so one user cannot delete or
  // overwrite the other's files.
  EXPECT_NE(*tmp, *other);
  FileSystem::deleteTree(*tmp);
  FileSystem::deleteTree(*other);

  std::string base = parlo::test::tempDir("dirs");
  const char* oldXdg = std::getenv("XDG_DATA_HOME");
  // Copied before the variable is changed, because setenv may invalidate the text getenv returned.
  // Afterwards oldXdg serves only to tell whether the variable was set.
  std::string saved = oldXdg ? oldXdg : "";
  ::setenv("XDG_DATA_HOME", (base + "/xdg").c_str(), 1);
  FileSystem::setApplicationStorageDirectory("");
  // With no directory set, the path is built from XDG_DATA_HOME, and the folder must exist with
  // owner-only access once it has been asked for.
  EXPECT_EQ(FileSystem::applicationStorageDirectory(), base + "/xdg/parlo");
  EXPECT_TRUE(FileSystem::isDirectory(base + "/xdg/parlo"));
  EXPECT_EQ(modeOf(base + "/xdg/parlo"), 0700u);
  FileSystem::setApplicationStorageDirectory(base + "/set");
  EXPECT_EQ(FileSystem::applicationStorageDirectory(), base + "/set");
  // The environment belongs to the whole process, so later tests need it back; a variable that was
  // unset is removed again and not left empty.
  if (oldXdg) ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
  else ::unsetenv("XDG_DATA_HOME");
  FileSystem::setApplicationStorageDirectory("");

  FileSystem::setApplicationDirectory(base);
  EXPECT_EQ(FileSystem::applicationDirectory(), base);
  FileSystem::setApplicationDirectory("");
  EXPECT_TRUE(FileSystem::isDirectory(FileSystem::applicationDirectory()));
}

}  // namespace
