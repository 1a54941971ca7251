/*
 * Keeps text items in an SQLite table keyed by store and key, using five statements prepared once
 * per connection. open() fixes the file modes before SQLite touches the files, then connects and
 * lets prepare() create the table and statements; the constructor is private, so a store is
 * obtained through open() or shared(). Writes go through run(), while get() and keys() step their
 * own statements. Each call binds, steps and resets a statement held by the object, so two calls
 * must not overlap on one store.
 */
#include "rt/store/KeyValueStore.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "rt/core/Trace.h"
#include "rt/files/FileSystem.h"

namespace rt {

namespace {

// Guards the g_shared pointer alone; calls on the store it points to are not covered by this lock.
std::mutex g_sharedMutex;
std::shared_ptr<KeyValueStore> g_shared;

// Makes a file of the store private (mode 0600): the database, made here when missing so that
// SQLite does not create it world-readable, and any log or journal file an earlier run left
// (SQLite keeps the mode of one it finds, and gives new ones the database's). A symbolic link
// or anything but a regular file is refused. A file system without modes is tolerated.
bool makePrivate(const std::string& path, bool create, std::string* error) {
  // O_NONBLOCK keeps the open from waiting on a special file before the check below can refuse it.
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | (create ? O_CREAT : 0), 0600);
  if (fd < 0) {
    // A missing log or journal file is normal and counts as success.
    if (!create && errno == ENOENT) return true;
    if (error) *error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  // Type and mode are checked and changed through the descriptor, so they concern the very file
  // that was opened, even if the path is replaced meanwhile.
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (!ok) {
    if (error) *error = "cannot open " + path + ": not a regular file";
  } else if ((st.st_mode & 0777) != 0600 && ::fchmod(fd, 0600) != 0) {
    trace("KeyValueStore: cannot make ", path, " private: ", std::strerror(errno));
  }
  ::close(fd);
  return ok;
}

// The database file is created when missing, whereas the side files are merely corrected. The
// first refusal stops the opening.
bool prepareFiles(const std::string& path, std::string* error) {
  if (!makePrivate(path, true, error)) return false;
  for (const char* suffix : {"-wal", "-shm", "-journal"})
    if (!makePrivate(path + suffix, false, error)) return false;
  return true;
}

}  // namespace

std::shared_ptr<KeyValueStore> KeyValueStore::open(const std::string& path, std::string* error) {
  if (!prepareFiles(path, error)) return nullptr;
  // The object exists before the connection is opened, so each failure return below lets the
  // destructor release the handle and whatever statements were prepared.
  std::shared_ptr<KeyValueStore> kv(new KeyValueStore());
  kv->m_path = path;
  int rc = sqlite3_open_v2(path.c_str(), &kv->m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW,
                           nullptr);
  if (rc != SQLITE_OK || !kv->prepare(error)) {
    // prepare() has written its own message when it fails, so this one is set just for a failed
    // open.
    if (rc != SQLITE_OK && error) *error = "cannot open " + path + ": " + sqlite3_errstr(rc);
    return nullptr;
  }
  return kv;
}

std::shared_ptr<KeyValueStore> KeyValueStore::shared(std::string* error) {
  std::string path = FileSystem::applicationStorageDirectory() + "/" + FILE_NAME;
  std::lock_guard<std::mutex> lock(g_sharedMutex);
  // A changed path replaces the shared store, while holders of the old pointer keep the old
  // database open until they let go. After a failed open the pointer is null, so the next call
  // tries again.
  if (!g_shared || g_shared->path() != path) {
    std::string err;
    g_shared = open(path, &err);
    if (!g_shared) {
      trace("KeyValueStore: ", err);
      if (error) *error = err;
    }
  }
  return g_shared;
}

bool KeyValueStore::prepare(std::string* error) {
  // IF NOT EXISTS lets the same script run on each open. The primary key is what the upsert's ON
  // CONFLICT relies on.
  const char* setup =
      "PRAGMA journal_mode=WAL;"
      "PRAGMA synchronous=FULL;"
      "CREATE TABLE IF NOT EXISTS items ("
      "  store TEXT NOT NULL, key TEXT NOT NULL, value BLOB NOT NULL,"
      "  PRIMARY KEY (store, key)) WITHOUT ROWID;";
  // Set before the script runs, so that switching the journal mode and creating the table also
  // wait up to two seconds for another connection's lock.
  sqlite3_busy_timeout(m_db, 2000);
  char* msg = nullptr;
  if (sqlite3_exec(m_db, setup, nullptr, nullptr, &msg) != SQLITE_OK) {
    if (error) *error = "cannot set up " + m_path + ": " + (msg ? msg : sqlite3_errmsg(m_db));
    sqlite3_free(msg);
    return false;
  }
  struct Stmt { sqlite3_stmt** out; const char* sql; };
  const Stmt stmts[] = {
      {&m_get, "SELECT value FROM items WHERE store = ?1 AND key = ?2"},
      {&m_set, "INSERT INTO items (store, key, value) VALUES (?1, ?2, ?3) "
               "ON CONFLICT (store, key) DO UPDATE SET value = excluded.value"},
      {&m_remove, "DELETE FROM items WHERE store = ?1 AND key = ?2"},
      {&m_clear, "DELETE FROM items WHERE store = ?1"},
      {&m_keys, "SELECT key FROM items WHERE store = ?1 ORDER BY key"},
  };
  // A failure midway leaves the remaining pointers null, which sqlite3_finalize accepts.
  for (const auto& s : stmts)
    if (sqlite3_prepare_v3(m_db, s.sql, -1, SQLITE_PREPARE_PERSISTENT, s.out, nullptr) != SQLITE_OK) {
      if (error) *error = std::string("cannot prepare a statement: ") + sqlite3_errmsg(m_db);
      return false;
    }
  return true;
}

KeyValueStore::~KeyValueStore() {
  // Statements are finalised before the connection, since sqlite3_close_v2 would otherwise defer
  // the actual closing.
  for (sqlite3_stmt* s : {m_get, m_set, m_remove, m_clear, m_keys}) sqlite3_finalize(s);
  if (m_db) sqlite3_close_v2(m_db);
}

namespace {
// Stores and keys are bound as blobs too, although their columns are TEXT. SQLite does not convert
// blobs to text and treats the two as unequal, so a query binding text would miss these rows.
void bind(sqlite3_stmt* stmt, int index, std::string_view v) {
  // A null pointer would bind NULL; an empty value is an empty blob.
  sqlite3_bind_blob64(stmt, index, v.empty() ? "" : v.data(), v.size(), SQLITE_TRANSIENT);
}
// SQLite returns a null pointer for an empty blob, which becomes an empty string. The bytes are
// copied because the pointer dies when the statement moves on.
std::string column(sqlite3_stmt* stmt, int i) {
  const void* p = sqlite3_column_blob(stmt, i);
  int n = sqlite3_column_bytes(stmt, i);
  return p ? std::string(static_cast<const char*>(p), static_cast<std::size_t>(n)) : std::string();
}
}  // namespace

// binds says how many of a, b and c the statement takes, counted from the first; the others are
// ignored. The statement must return no rows, since anything but SQLITE_DONE is a failure.
bool KeyValueStore::run(sqlite3_stmt* stmt, std::string_view a, std::string_view b, std::string_view c, int binds) {
  if (binds >= 1) bind(stmt, 1, a);
  if (binds >= 2) bind(stmt, 2, b);
  if (binds >= 3) bind(stmt, 3, c);
  int rc = sqlite3_step(stmt);
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  if (rc != SQLITE_DONE) {
    m_error = sqlite3_errmsg(m_db);
    trace("KeyValueStore: ", m_error);
    return false;
  }
  return true;
}

// An empty result means either a missing item or a failed read; a failure also sets m_error, which
// is mutable for this reason. A stored empty value comes back as an empty string instead.
std::optional<std::string> KeyValueStore::get(std::string_view store, std::string_view key) const {
  bind(m_get, 1, store);
  bind(m_get, 2, key);
  std::optional<std::string> out;
  int rc = sqlite3_step(m_get);
  if (rc == SQLITE_ROW) out = column(m_get, 0);
  else if (rc != SQLITE_DONE) m_error = sqlite3_errmsg(m_db);
  // Until the reset the statement holds its read transaction open, which would keep a checkpoint
  // from completing.
  sqlite3_reset(m_get);
  sqlite3_clear_bindings(m_get);
  return out;
}

bool KeyValueStore::set(std::string_view store, std::string_view key, std::string_view value) {
  return run(m_set, store, key, value, 3);
}

// Removing an absent key succeeds as well, since a DELETE that matches nothing still ends in
// SQLITE_DONE.
bool KeyValueStore::remove(std::string_view store, std::string_view key) { return run(m_remove, store, key, {}, 2); }

bool KeyValueStore::clear(std::string_view store) { return run(m_clear, store, {}, {}, 1); }

std::vector<std::string> KeyValueStore::keys(std::string_view store) const {
  std::vector<std::string> out;
  bind(m_keys, 1, store);
  while (sqlite3_step(m_keys) == SQLITE_ROW) out.push_back(column(m_keys, 0));
  sqlite3_reset(m_keys);
  sqlite3_clear_bindings(m_keys);
  return out;
}

bool KeyValueStore::flush() {
  // A passive checkpoint does not wait for readers or writers, so true does not promise an empty
  // log. Whatever stays in the log is still committed.
  int rc = sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    m_error = sqlite3_errmsg(m_db);
    return false;
  }
  return true;
}

}  // namespace rt
