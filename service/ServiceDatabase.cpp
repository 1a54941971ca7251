/*
 * Keeps received requests and clipping marks in one SQLite connection, opened and given its tables
 * by the constructor. Recording a request writes one row for it, then rows for its fields and
 * files that point back to its id, all in one transaction; reading puts the three tables together
 * again. The methods that run queries hold one mutex for their whole run, since they share the
 * connection and its last-error and last-change state. When opening or table creation fails the
 * handle stays null, and those methods then return an empty or failed result.
 */
#include "service/ServiceDatabase.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <map>

namespace parlo::service {

namespace {
// A prepared statement that finalises itself.
class Statement {
public:
  // A failed prepare leaves the statement null. SQLite then answers a step with a misuse code,
  // neither SQLITE_DONE nor SQLITE_ROW, so callers that check the step see it as a failure or as
  // no rows.
  Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr); }
  ~Statement() { sqlite3_finalize(m_stmt); }
  explicit operator bool() const { return m_stmt != nullptr; }
  Statement& bind(int i, const std::string& s) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so a temporary string may be bound and
    // be gone before step(). Parameters count from 1, while the result columns read below count
    // from 0.
    sqlite3_bind_text(m_stmt, i, s.data(), int(s.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Statement& bindBlob(int i, const std::string& s) {
    sqlite3_bind_blob(m_stmt, i, s.data(), int(s.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Statement& bind(int i, std::int64_t v) {
    sqlite3_bind_int64(m_stmt, i, v);
    return *this;
  }
  int step() { return sqlite3_step(m_stmt); }
  std::int64_t integer(int col) const { return sqlite3_column_int64(m_stmt, col); }
  std::string text(int col) const {
    // The pointer is fetched before the length, the order SQLite advises, and the length keeps
    // embedded zero bytes. NULL and zero-length values both come back as an empty string.
    const void* p = sqlite3_column_blob(m_stmt, col);
    int n = sqlite3_column_bytes(m_stmt, col);
    return p ? std::string(static_cast<const char*>(p), std::size_t(n)) : std::string();
  }
private:
  sqlite3_stmt* m_stmt = nullptr;
};

std::int64_t nowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}
}  // namespace

// A form value wins over a query value of the same name, and the first of several duplicates is
// taken. An absent field gives the same empty string as an empty one; hasField() tells them apart.
std::string StoredRequest::field(const std::string& name) const {
  for (auto& [n, v] : form)
    if (n == name) return v;
  for (auto& [n, v] : query)
    if (n == name) return v;
  return {};
}

bool StoredRequest::hasField(const std::string& name) const {
  for (auto& p : form)
    if (p.first == name) return true;
  for (auto& p : query)
    if (p.first == name) return true;
  return false;
}

// The pointer refers into this request's own list, so it lasts only as long as the request and its
// files stay unchanged.
const StoredFile* StoredRequest::file(const std::string& f) const {
  for (auto& x : files)
    if (x.field == f) return &x;
  return nullptr;
}

ServiceDatabase::ServiceDatabase(const std::string& path) {
  if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    // SQLite usually hands out a handle even when opening fails; its message must be read before
    // the close, which is still needed to free it.
    m_error = m_db ? sqlite3_errmsg(m_db) : "cannot open database";
    sqlite3_close(m_db);
    m_db = nullptr;
    return;
  }
  sqlite3_busy_timeout(m_db, 2000);
  // SQLite enforces foreign keys only when a connection asks for it. With this on, a field or file
  // row cannot name a request that does not exist, so record() must insert the request first.
  bool ok = exec("PRAGMA foreign_keys=ON") &&
            exec("CREATE TABLE IF NOT EXISTS requests(id INTEGER PRIMARY KEY, received_ms INTEGER, method TEXT,"
                 " path TEXT)") &&
            exec("CREATE TABLE IF NOT EXISTS fields(request_id INTEGER REFERENCES requests(id), seq INTEGER,"
                 " source TEXT, name TEXT, value TEXT)") &&
            exec("CREATE TABLE IF NOT EXISTS files(request_id INTEGER REFERENCES requests(id), seq INTEGER,"
                 " field TEXT, filename TEXT, content_type TEXT, size INTEGER, data BLOB)") &&
            exec("CREATE TABLE IF NOT EXISTS clippings(idx TEXT, page INTEGER, PRIMARY KEY(idx, page))");
  if (!ok) {
    sqlite3_close(m_db);
    m_db = nullptr;
  }
}

ServiceDatabase::~ServiceDatabase() {
  if (m_db) sqlite3_close(m_db);
}

bool ServiceDatabase::exec(const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(m_db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    m_error = err ? err : "sqlite error";
    sqlite3_free(err);
    return false;
  }
  return true;
}

// Returns the new row's id, or 0 for failure, which is no id SQLite assigns here as automatic ids
// start at 1. Any failed insert rolls back the whole request, so none is left half stored.
std::int64_t ServiceDatabase::record(const StoredRequest& r) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_db || !exec("BEGIN IMMEDIATE")) return 0;
  auto fail = [&] {
    // The message is taken before the rollback, as a later call on the connection replaces it.
    m_error = sqlite3_errmsg(m_db);
    exec("ROLLBACK");
    return std::int64_t(0);
  };
  Statement ins(m_db, "INSERT INTO requests(received_ms, method, path) VALUES(?, ?, ?)");
  ins.bind(1, r.receivedMs ? r.receivedMs : nowMs()).bind(2, r.method).bind(3, r.path);
  if (ins.step() != SQLITE_DONE) return fail();
  std::int64_t id = sqlite3_last_insert_rowid(m_db);
  // One counter runs through query fields, form fields and files: two query fields, one form field
  // and one file get 0, 1, 2 and 3. Reading sorts by it to restore the order received.
  std::int64_t seq = 0;
  auto addFields = [&](const char* source, const std::vector<std::pair<std::string, std::string>>& list) {
    for (auto& [name, value] : list) {
      Statement f(m_db, "INSERT INTO fields(request_id, seq, source, name, value) VALUES(?, ?, ?, ?, ?)");
      f.bind(1, id).bind(2, seq++).bind(3, std::string(source)).bind(4, name).bind(5, value);
      if (f.step() != SQLITE_DONE) return false;
    }
    return true;
  };
  if (!addFields("query", r.query) || !addFields("form", r.form)) return fail();
  for (auto& file : r.files) {
    Statement f(m_db,
                "INSERT INTO files(request_id, seq, field, filename, content_type, size, data) VALUES(?, ?, ?, ?, ?, ?, ?)");
    f.bind(1, id).bind(2, seq++).bind(3, file.field).bind(4, file.fileName).bind(5, file.contentType);
    f.bind(6, std::int64_t(file.data.size())).bindBlob(7, file.data);
    if (f.step() != SQLITE_DONE) return fail();
  }
  if (!exec("COMMIT")) return fail();
  return id;
}

std::vector<StoredRequest> ServiceDatabase::requests(const std::string& path) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<StoredRequest> out;
  if (!m_db) return out;
  // Maps a request id to its position in the result, so the rows of the other two tables find
  // their request. Those tables are read whole; rows of requests left out by the path filter have
  // no entry and are skipped.
  std::map<std::int64_t, std::size_t> index;
  {
    Statement q(m_db, path.empty() ? "SELECT id, received_ms, method, path FROM requests ORDER BY id"
                                   : "SELECT id, received_ms, method, path FROM requests WHERE path = ? ORDER BY id");
    if (!path.empty()) q.bind(1, path);
    while (q.step() == SQLITE_ROW) {
      StoredRequest r;
      r.id = q.integer(0);
      r.receivedMs = q.integer(1);
      r.method = q.text(2);
      r.path = q.text(3);
      index[r.id] = out.size();
      out.push_back(std::move(r));
    }
  }
  {
    Statement q(m_db, "SELECT request_id, source, name, value FROM fields ORDER BY request_id, seq");
    while (q.step() == SQLITE_ROW) {
      auto it = index.find(q.integer(0));
      if (it == index.end()) continue;
      auto& r = out[it->second];
      (q.text(1) == "query" ? r.query : r.form).emplace_back(q.text(2), q.text(3));
    }
  }
  {
    Statement q(m_db, "SELECT request_id, field, filename, content_type, data FROM files ORDER BY request_id, seq");
    while (q.step() == SQLITE_ROW) {
      auto it = index.find(q.integer(0));
      if (it == index.end()) continue;
      out[it->second].files.push_back({q.text(1), q.text(2), q.text(3), q.text(4)});
    }
  }
  return out;
}

std::optional<bool> ServiceDatabase::toggleClipping(const std::string& idx, int page) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_db) return std::nullopt;
  // Deleting first doubles as the test for presence. For item "7", page 3 on an empty table, no
  // row goes, so one is inserted and the result is true; a second call removes that row and
  // returns false. No value means a database error.
  Statement del(m_db, "DELETE FROM clippings WHERE idx = ? AND page = ?");
  del.bind(1, idx).bind(2, std::int64_t(page));
  if (del.step() != SQLITE_DONE) return std::nullopt;
  if (sqlite3_changes(m_db) > 0) return false;
  Statement ins(m_db, "INSERT INTO clippings(idx, page) VALUES(?, ?)");
  ins.bind(1, idx).bind(2, std::int64_t(page));
  if (ins.step() != SQLITE_DONE) return std::nullopt;
  return true;
}

std::vector<int> ServiceDatabase::clippings(const std::string& idx) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<int> out;
  if (!m_db) return out;
  Statement q(m_db, "SELECT page FROM clippings WHERE idx = ? ORDER BY page");
  q.bind(1, idx);
  while (q.step() == SQLITE_ROW) out.push_back(int(q.integer(0)));
  return out;
}

std::vector<std::pair<std::string, int>> ServiceDatabase::allClippings() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<std::pair<std::string, int>> out;
  if (!m_db) return out;
  Statement q(m_db, "SELECT idx, page FROM clippings ORDER BY idx, page");
  while (q.step() == SQLITE_ROW) out.emplace_back(q.text(0), int(q.integer(1)));
  return out;
}

namespace {
// Shows a value on one line: printable ASCII and UTF-8 as they are, other bytes escaped.
std::string printable(const std::string& s, std::size_t max = 200) {
  std::string out;
  for (std::size_t i = 0; i < s.size() && i < max; ++i) {
    // Unsigned, so that UTF-8 bytes from 0x80 up do not compare as negative and get escaped as
    // control characters. A tab becomes \x09, and a backslash is doubled to keep it distinct from
    // these escapes.
    unsigned char c = s[i];
    if (c == '\n') out += "\\n";
    else if (c == '\\') out += "\\\\";
    else if (c < 0x20 || c == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else out += char(c);
  }
  if (s.size() > max) out += "...";
  return out;
}
}  // namespace

// Takes no lock itself: requests() and allClippings() each lock the mutex, which is not recursive,
// so holding it here would deadlock. The two parts can therefore reflect slightly different
// moments.
void ServiceDatabase::dump(std::ostream& out) const {
  for (auto& r : requests()) {
    out << "#" << r.id << " " << r.method << " " << r.path << " at " << r.receivedMs << "\n";
    for (auto& [n, v] : r.query) out << "  query " << printable(n) << " = " << printable(v) << "\n";
    for (auto& [n, v] : r.form) out << "  form  " << printable(n) << " = " << printable(v) << "\n";
    for (auto& f : r.files)
      out << "  file  " << printable(f.field) << ": " << printable(f.fileName) << " (" << f.contentType << ", "
          << f.data.size() << " bytes)\n";
  }
  auto clips = allClippings();
  if (!clips.empty()) {
    out << "clippings:\n";
    for (auto& [idx, page] : clips) out << "  item " << printable(idx) << " page " << page << "\n";
  }
}

}  // namespace parlo::service
