#pragma once
// VLZPKManager: the open content package. While a package is open every loader asks it
// first whether a URL names a packaged entry (names match exactly) and reads the entry's
// bytes from the file in place; media the player needs as a file of its own are copied to
// temporary files (VLZPKTempFile) in a private folder made for the package.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "rt/files/FileStream.h"
#include "vela/engine/loader/VLZPKTempFile.h"

namespace vela {

class VLZPKManager {
public:
  struct Record {
    std::uint64_t start = 0;
    std::uint64_t len = 0;
    std::size_t index = 0;  // the entry's number in directory order
  };

  static VLZPKManager& instance();
  // Whether a package is open (false before the manager exists).
  static bool iszpk();
  static bool check(const std::string& url);
  // The entry's length; 0 when no package is open or it lacks the entry.
  static std::uint64_t length(const std::string& url);
  // The entry's bytes from offset (length 0: to the end), cut at the entry's end; empty for a
  // name the package lacks; none when no package is open.
  static std::optional<std::vector<std::uint8_t>> load(const std::string& url, std::uint64_t offset = 0,
                                                       std::uint64_t length = 0);
  // The entry's temporary file, one per entry, made on first request; none without the entry.
  static std::shared_ptr<VLZPKTempFile> tempFile(const std::string& url);
  // Closes the open package and removes its temporary files and folder.
  static void cleanUp();

  // Opens the package file at path (closing any open one). False, with the error's text
  // and identifier, when the file cannot be read or its directory does not fit the file.
  bool parse(const std::string& path, std::string* errorText = nullptr, int* errorID = nullptr);

  const std::string& tempDir() const { return m_tempDir; }
  std::size_t entryCount() const { return m_dic.size(); }

  ~VLZPKManager();

private:
  VLZPKManager() = default;
  static inline std::unique_ptr<VLZPKManager> s_instance;
  void close();
  const Record* find(const std::string& url) const;

  std::shared_ptr<rt::FileStream> m_stream;
  std::map<std::string, Record> m_dic;
  std::string m_tempDir;
  bool m_iszpk = false;
  std::vector<std::shared_ptr<VLZPKTempFile>> m_temps;
  std::map<std::size_t, std::shared_ptr<VLZPKTempFile>> m_tempByEntry;
};

}  // namespace vela
