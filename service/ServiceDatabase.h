#pragma once
// ServiceDatabase: what the sample service receives (each request's fields and uploaded
// files) and the learners' clipped pages, in one SQLite file. Every statement is
// parameterised. Safe to use from the server's threads.
#include <cstdint>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;

namespace parlo::service {

struct StoredFile {
  std::string field;
  std::string fileName;
  std::string contentType;
  std::string data;
};

struct StoredRequest {
  std::int64_t id = 0;
  std::int64_t receivedMs = 0;
  std::string method;
  std::string path;
  std::vector<std::pair<std::string, std::string>> query;  // from the URL
  std::vector<std::pair<std::string, std::string>> form;   // from the body
  std::vector<StoredFile> files;

  // The first value of a field, from the body or else the query; empty when absent.
  std::string field(const std::string& name) const;
  bool hasField(const std::string& name) const;
  const StoredFile* file(const std::string& field) const;
};

class ServiceDatabase {
public:
  explicit ServiceDatabase(const std::string& path);  // ":memory:" for a private one
  ~ServiceDatabase();
  ServiceDatabase(const ServiceDatabase&) = delete;
  ServiceDatabase& operator=(const ServiceDatabase&) = delete;

  bool ok() const { return m_db != nullptr; }
  const std::string& error() const { return m_error; }

  // Stores a request with its fields and files in one transaction; returns its id once
  // committed, 0 when any part failed (then nothing of it is stored).
  std::int64_t record(const StoredRequest& r);
  // Requests in the order received; only those of one path when path is not empty.
  std::vector<StoredRequest> requests(const std::string& path = {}) const;

  // Toggles a clipped page of an item; returns whether the page is clipped now, none when
  // the change could not be stored.
  std::optional<bool> toggleClipping(const std::string& idx, int page);
  std::vector<int> clippings(const std::string& idx) const;         // pages in order
  std::vector<std::pair<std::string, int>> allClippings() const;     // (idx, page) in order

  // A readable listing of everything stored.
  void dump(std::ostream& out) const;

private:
  bool exec(const char* sql);
  sqlite3* m_db = nullptr;
  std::string m_error;
  mutable std::mutex m_mutex;
};

}  // namespace parlo::service
