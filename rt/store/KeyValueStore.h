#pragma once
// The local key-value store: named stores of text items in one SQLite database.
//
// Every set and remove is its own committed transaction in WAL mode with synchronous
// commits, so an item that was set survives a crash of the program as well as a restart;
// flush() additionally moves the log into the database file. Every file of the store is
// private (mode 0600): the database is created so, and an existing database, log or journal
// file has its mode repaired on open. SQL is always parameterised.
//
// Not thread-safe: use it from the loop thread.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace rt {

class KeyValueStore {
public:
  // Opens or creates the database at path; null and *error when it cannot be opened.
  static std::shared_ptr<KeyValueStore> open(const std::string& path, std::string* error = nullptr);
  // The process's store, in application storage ("localstore.db"), opened on first use and
  // kept; opened anew when the storage directory setting changed. Null when it cannot be opened.
  static std::shared_ptr<KeyValueStore> shared(std::string* error = nullptr);
  static constexpr const char* FILE_NAME = "localstore.db";

  ~KeyValueStore();
  KeyValueStore(const KeyValueStore&) = delete;
  KeyValueStore& operator=(const KeyValueStore&) = delete;

  std::optional<std::string> get(std::string_view store, std::string_view key) const;
  bool set(std::string_view store, std::string_view key, std::string_view value);
  bool remove(std::string_view store, std::string_view key);
  bool clear(std::string_view store);
  std::vector<std::string> keys(std::string_view store) const;  // in key order
  bool flush();

  const std::string& path() const { return m_path; }
  const std::string& lastError() const { return m_error; }

private:
  KeyValueStore() = default;
  bool prepare(std::string* error);
  bool run(sqlite3_stmt* stmt, std::string_view a, std::string_view b, std::string_view c, int binds);
  sqlite3* m_db = nullptr;
  sqlite3_stmt* m_get = nullptr;
  sqlite3_stmt* m_set = nullptr;
  sqlite3_stmt* m_remove = nullptr;
  sqlite3_stmt* m_clear = nullptr;
  sqlite3_stmt* m_keys = nullptr;
  std::string m_path;
  mutable std::string m_error;
};

// One named store of a KeyValueStore ("userinfodata", "permissionAlertWin").
class LocalStore {
public:
  LocalStore() = default;
  LocalStore(std::shared_ptr<KeyValueStore> db, std::string name) : m_db(std::move(db)), m_name(std::move(name)) {}
  // The named store in the process's shared database (an inert store if that cannot open).
  static LocalStore named(const std::string& name) { return LocalStore(KeyValueStore::shared(), name); }

  bool valid() const { return m_db != nullptr; }
  const std::string& name() const { return m_name; }
  std::optional<std::string> get(std::string_view key) const { return m_db ? m_db->get(m_name, key) : std::nullopt; }
  std::string getOr(std::string_view key, const std::string& fallback = {}) const { return get(key).value_or(fallback); }
  bool set(std::string_view key, std::string_view value) { return m_db && m_db->set(m_name, key, value); }
  bool remove(std::string_view key) { return m_db && m_db->remove(m_name, key); }
  bool clear() { return m_db && m_db->clear(m_name); }
  std::vector<std::string> keys() const { return m_db ? m_db->keys(m_name) : std::vector<std::string>{}; }
  bool flush() { return m_db && m_db->flush(); }

private:
  std::shared_ptr<KeyValueStore> m_db;
  std::string m_name;
};

}  // namespace rt
