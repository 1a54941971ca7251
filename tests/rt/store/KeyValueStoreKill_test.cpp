// The key-value store killed at any moment while it writes: a writer child sets items (some
// large, spanning many pages; now and then a flush moves the log into the database) and reports
// each set that returned true; the parent kills it with SIGKILL after a random number of
// reports, while it is in the middle of further writes. Afterwards every reported item is there
// with its exact value, and the database passes SQLite's integrity check.
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "rt/store/KeyValueStore.h"
#include "tests/support/TestSupport.h"

namespace {

// The value of item i of a round: its size varies from a few bytes to 48 KB.
std::string valueOf(int round, int i) {
  const std::size_t size = (static_cast<std::size_t>(i) * 7919u + static_cast<std::size_t>(round) * 104729u) % 49152u;
  std::string v = "r" + std::to_string(round) + "i" + std::to_string(i) + ":";
  v.resize(v.size() + size, static_cast<char>('a' + (i + round) % 26));
  return v;
}
std::string keyOf(int round, int i) { return "r" + std::to_string(round) + "/k" + std::to_string(i); }

// The child: writes until killed. Each returned set is reported as "<i>\n" on fd.
[[noreturn]] void writer(const std::string& path, int round, int fd) {
  auto kv = rt::KeyValueStore::open(path);
  if (!kv) ::_exit(3);
  for (int i = 0;; ++i) {
    if (!kv->set("learner", keyOf(round, i), valueOf(round, i))) ::_exit(4);
    const std::string line = std::to_string(i) + "\n";
    if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) ::_exit(5);
    if (i % 5 == 4 && !kv->flush()) ::_exit(6);
  }
}

std::string integrityCheck(const std::string& path) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return "cannot open";
  }
  std::string result;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr) == SQLITE_OK) {
    while (sqlite3_step(stmt) == SQLITE_ROW) result += reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
  } else {
    result = sqlite3_errmsg(db);
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return result;
}

TEST(StoreKilledWhileWriting, EveryReturnedWriteSurvivesAndTheDatabaseIsIntact) {
  const std::string path = parlo::test::tempDir("kvkill") + "/store.db";
  std::mt19937 rng(20261227);
  std::uniform_int_distribution<int> killAfter(0, 24);
  std::vector<std::pair<int, int>> all;  // (round, item) of every write whose call returned
  for (int round = 0; round < 16; ++round) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(fds[0]);
      writer(path, round, fds[1]);
    }
    ::close(fds[1]);
    // Reads reports until the chosen count, then kills the child in its next writes.
    std::set<int> returned;
    const int target = killAfter(rng);
    std::string pending;
    bool killed = false;
    char buf[256];
    for (;;) {
      const ssize_t n = ::read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      pending.append(buf, static_cast<std::size_t>(n));
      for (std::size_t nl; (nl = pending.find('\n')) != std::string::npos; pending.erase(0, nl + 1))
        returned.insert(std::stoi(pending.substr(0, nl)));
      if (!killed && static_cast<int>(returned.size()) > target) {
        ::kill(pid, SIGKILL);
        killed = true;  // what is still in the pipe was reported before the kill
      }
    }
    ::close(fds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "round " << round << ": the writer ended by itself (status " << status << ")";

    ASSERT_EQ(integrityCheck(path), "ok") << "round " << round;
    auto kv = rt::KeyValueStore::open(path);
    ASSERT_TRUE(kv) << "round " << round;
    // This round's returned writes, and every earlier round's: none is lost by a later kill.
    for (int i : returned) all.emplace_back(round, i);
    for (const auto& [r, i] : all) {
      auto v = kv->get("learner", keyOf(r, i));
      ASSERT_TRUE(v) << "after round " << round << ": item " << keyOf(r, i) << " was set but is gone";
      ASSERT_EQ(*v, valueOf(r, i)) << "after round " << round << ": item " << keyOf(r, i);
    }
  }
  EXPECT_GT(all.size(), 16u);
}

}  // namespace
