#pragma once
// Files: the application's directories and whole-file operations.
//
// - Application directory: read-only resources shipped with the program. A setting; by
//   default $PARLO_APP_DIR, else an "assets" folder beside the program or one level up
//   (a build folder inside the source tree), else the program's own folder.
// - Application storage: the program's writable data, by default $XDG_DATA_HOME/parlo or
//   ~/.local/share/parlo; a setting. Made (mode 0700) on first use.
// - Private temporary directories: fresh, mode 0700, under $TMPDIR or /tmp.
//
// Failures are returned (false, nullopt or -1) with a text in *error; nothing throws.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rt {

class FileSystem {
public:
  static std::string applicationDirectory();
  static void setApplicationDirectory(const std::string& path);  // empty: back to the default
  static std::string applicationStorageDirectory();
  static void setApplicationStorageDirectory(const std::string& path);  // empty: back to the default
  static std::optional<std::string> createTempDirectory(const std::string& tag = "tmp", std::string* error = nullptr);

  static bool exists(const std::string& path);  // without following a final symbolic link
  static bool isDirectory(const std::string& path);
  static bool isSymlink(const std::string& path);
  static bool createDirectories(const std::string& path, std::string* error = nullptr);  // mode 0700 for new ones

  // Whole files.
  static std::optional<std::string> readFile(const std::string& path, std::string* error = nullptr);
  static bool writeFile(const std::string& path, std::string_view data, std::string* error = nullptr);
  static bool appendFile(const std::string& path, std::string_view data, std::string* error = nullptr);
  static bool truncateFile(const std::string& path, std::int64_t size, std::string* error = nullptr);
  // Up to length bytes from a 64-bit offset (fewer at the end of the file).
  static std::optional<std::string> readAt(const std::string& path, std::int64_t offset, std::size_t length,
                                           std::string* error = nullptr);
  static std::int64_t fileSize(const std::string& path);  // -1 when missing or not a file
  static bool deleteFile(const std::string& path, std::string* error = nullptr);
  // Deletes a folder and everything in it. Symbolic links are removed, never followed.
  // A missing path counts as deleted.
  static bool deleteTree(const std::string& path, std::string* error = nullptr);

  // "file:///a%20b" -> "/a b"; nullopt for other schemes, remote hosts or an encoded NUL.
  static std::optional<std::string> fileUrlToPath(std::string_view url);
  // "/a b" -> "file:///a%20b" (an absolute path; a relative one is made absolute first).
  static std::string pathToFileUrl(const std::string& path);

  // Joins a name that comes from outside (content, a server, a page) onto folder. Refused
  // (nullopt): an empty name, an absolute name, any ".." part, a NUL, and a path that runs
  // through a symbolic link leading out of folder. Links that stay inside are followed.
  static std::optional<std::string> safeJoin(const std::string& folder, std::string_view name);
};

}  // namespace rt
