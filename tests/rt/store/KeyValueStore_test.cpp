// The key-value store: named stores, exact values, and durability across restarts and crashes.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "rt/files/FileSystem.h"
#include "rt/store/KeyValueStore.h"
#include "tests/support/TestSupport.h"

namespace {

// Exercises the store on real files: the fixture picks a database path before each test, and the
// tests write, reopen and inspect what lies there. Data is reached either through KeyValueStore,
// which takes the store name with each call, or through LocalStore, which is bound to one name.
// Some tests fork a child or change modes and links, because durability and privacy show only in
// the files themselves.
class StoreTest : public ::testing::Test {
protected:
  void SetUp() override { path = parlo::test::tempDir("kv") + "/store.db"; }
  // ASSERT_TRUE cannot be used in a function that returns a value, so a failed open is recorded
  // here and the null pointer goes back. Callers must assert on the result before using it.
  std::shared_ptr<rt::KeyValueStore> openStore() {
    std::string err;
    auto kv = rt::KeyValueStore::open(path, &err);
    EXPECT_TRUE(kv) << err;
    return kv;
  }
  std::string path;
};

TEST_F(StoreTest, NamedStoresKeepExactValuesApart) {
  auto kv = openStore();
  ASSERT_TRUE(kv);
  rt::LocalStore user(kv, "userinfodata"), perm(kv, "permissionAlertWin");
  // The explicit length 4 keeps the bytes after the NUL, which a plain literal would drop. The
  // empty value must come back as an empty string, since get() reports a missing key as nullopt.
  const std::pair<std::string, std::string> items[] = {
      {"userinfo", "id=kim&lang=ko"},
      {"'; DROP TABLE items; --", "x' OR '1'='1"},
      {"empty", ""},
      {"binary", std::string("a\0b\xff", 4)},
      {"\xED\x95\x9C", "\xEA\xB8\x80"},
  };
  for (const auto& [k, v] : items) ASSERT_TRUE(user.set(k, v)) << kv->lastError();
  ASSERT_TRUE(perm.set("opened", "y"));
  ASSERT_TRUE(perm.set("opened", "n"));  // replaces
  for (const auto& [k, v] : items) EXPECT_EQ(user.get(k), v) << k;
  EXPECT_EQ(perm.get("opened"), "n");
  EXPECT_EQ(perm.get("userinfo"), std::nullopt);
  EXPECT_EQ(user.get("opened"), std::nullopt);
  EXPECT_EQ(user.keys().size(), 5u);
  EXPECT_TRUE(user.remove("userinfo"));
  EXPECT_EQ(user.get("userinfo"), std::nullopt);
  EXPECT_EQ(user.getOr("userinfo", "none"), "none");
  EXPECT_TRUE(user.clear());
  EXPECT_TRUE(user.keys().empty());
  // Clearing one named store leaves the other alone, and setting "opened" twice left a single key.
  EXPECT_EQ(perm.keys(), (std::vector<std::string>{"opened"}));
}

TEST_F(StoreTest, ValuesSurviveReopeningAndACrash) {
  {
    auto kv = openStore();
    ASSERT_TRUE(kv);
    rt::LocalStore s(kv, "userinfodata");
    s.set("a", "1");
    s.set("b", "2");
    s.remove("b");
    EXPECT_TRUE(s.flush());
  }
  {
    // Both handles of the block above are gone by now, so these values come from the file. The
    // removed key must stay removed.
    auto kv = openStore();
    ASSERT_TRUE(kv);
    EXPECT_EQ(kv->get("userinfodata", "a"), "1");
    EXPECT_EQ(kv->get("userinfodata", "b"), std::nullopt);
  }
  // A child process that sets and flushes, then dies without closing anything.
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  // A failed assertion in the child would not reach the parent, so the result travels as the exit
  // status: 0 when every step succeeded, 3 otherwise. _exit skips destructors and exit handlers,
  // which leaves the store unclosed. "a" changes from "1" to "crash", so the old value cannot pass
  // the later check.
  if (pid == 0) {
    auto kv = rt::KeyValueStore::open(path);
    bool ok = kv && kv->set("permissionAlertWin", "opened", "y") && kv->set("userinfodata", "a", "crash") && kv->flush();
    ::_exit(ok ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  auto kv = openStore();
  ASSERT_TRUE(kv);
  EXPECT_EQ(kv->get("permissionAlertWin", "opened"), "y");
  EXPECT_EQ(kv->get("userinfodata", "a"), "crash");
}

// Under umask 022 a file created with mode 0666 ends up 0644, so finding 0600 means the mode was
// narrowed on purpose.
TEST_F(StoreTest, FilesArePrivate) {
  ::umask(022);
  auto kv = openStore();
  ASSERT_TRUE(kv);
  // The write, with the store still open, makes sure there is a -wal file to look at; SQLite
  // normally deletes it when the last connection closes.
  kv->set("s", "k", "v");
  for (const std::string& f : {path, path + "-wal"}) {
    struct stat st;
    ASSERT_EQ(::stat(f.c_str(), &st), 0) << f;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << f;
  }
}

TEST_F(StoreTest, LogFilesLeftReadableAreMadePrivateOnOpen) {
  ::umask(022);
  auto first = openStore();
  ASSERT_TRUE(first);
  ASSERT_TRUE(first->set("userinfodata", "userinfo", "id=kim"));
  // The log and shared-memory files of a store still open, as an earlier version left them.
  const std::string files[] = {path, path + "-wal", path + "-shm"};
  for (const std::string& f : files) ASSERT_EQ(::chmod(f.c_str(), 0644), 0) << f;
  // The first store stays open, so its log files still exist and are in use while the second open
  // corrects their modes.
  auto second = openStore();
  ASSERT_TRUE(second);
  for (const std::string& f : files) {
    struct stat st;
    ASSERT_EQ(::stat(f.c_str(), &st), 0) << f;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << f;
  }
  EXPECT_EQ(second->get("userinfodata", "userinfo"), "id=kim");
}

TEST_F(StoreTest, ALogFileThatIsALinkIsRefused) {
  const std::string elsewhere = parlo::test::tempDir("kvother") + "/target";
  ASSERT_TRUE(rt::FileSystem::writeFile(elsewhere, ""));
  ASSERT_EQ(::chmod(elsewhere.c_str(), 0644), 0);
  // The link is in place before the store is first opened. The target starts empty with mode 0644,
  // so a write or a chmod that followed the link would show in the checks below.
  ASSERT_EQ(::symlink(elsewhere.c_str(), (path + "-wal").c_str()), 0);
  std::string err;
  EXPECT_FALSE(rt::KeyValueStore::open(path, &err));
  EXPECT_NE(err.find("-wal"), std::string::npos) << err;
  struct stat st;
  ASSERT_EQ(::stat(elsewhere.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(StoreTest, AFileThatIsNotADatabaseIsAnErrorNotACrash) {
  ASSERT_TRUE(rt::FileSystem::writeFile(path, std::string(4096, 'x')));
  std::string err;
  EXPECT_FALSE(rt::KeyValueStore::open(path, &err));
  EXPECT_FALSE(err.empty());
  EXPECT_FALSE(rt::KeyValueStore::open(parlo::test::tempDir("kv") + "/no/such/dir/x.db", &err));
  // A LocalStore made without a store behind it answers with failure and nullopt, so callers need
  // no separate check.
  rt::LocalStore inert;
  EXPECT_FALSE(inert.set("k", "v"));
  EXPECT_EQ(inert.get("k"), std::nullopt);
}

TEST_F(StoreTest, TheSharedStoreLivesInApplicationStorage) {
  // A storage folder that does not exist yet, made under a permissive umask: the page data
  // store must still be the user's alone (a 0600 file in a 0700 folder).
  std::string storage = parlo::test::tempDir("kvstorage") + "/data/parlo";
  const mode_t oldMask = ::umask(022);
  rt::FileSystem::setApplicationStorageDirectory(storage);
  {
    rt::LocalStore s = rt::LocalStore::named("userinfodata");
    ASSERT_TRUE(s.valid());
    ASSERT_TRUE(s.set("userinfo", "q=1"));
    // A second lookup by name sees the value at once, while the first handle is still alive.
    EXPECT_EQ(rt::LocalStore::named("userinfodata").get("userinfo"), "q=1");
  }
  const std::string file = storage + "/" + rt::KeyValueStore::FILE_NAME;
  EXPECT_TRUE(rt::FileSystem::exists(file));
  struct stat st;
  ASSERT_EQ(::stat(storage.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // The -wal and -shm files may have gone once the store was closed, so modes are checked only for
  // files that exist.
  for (const std::string& f : {file, file + "-wal", file + "-shm"})
    if (::stat(f.c_str(), &st) == 0) {
      EXPECT_EQ(st.st_mode & 0777, 0600u) << f;
    }
  ::umask(oldMask);
  rt::FileSystem::setApplicationStorageDirectory("");
}

}  // namespace
