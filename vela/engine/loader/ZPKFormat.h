#pragma once
// ZPKFormat: the content package file. The entries' data lie back to back from offset 0; then
// the stored directory; then its length in bytes as 8 ASCII hexadecimal digits.
//
// The directory text is a "|"-separated list of "name:length" items (length in decimal bytes),
// in data order. It is stored as standard Base64, cut into PIECES pieces of one length (the
// last piece also takes what is left over) and written in the order ORDER.
//
// Reading checks what the file says against the file: a trailer that is not 8 hex digits, a
// directory length that reaches before the start of the file or passes maxDirectoryBytes (refused
// before anything is read, so a trailer cannot make the reader hold gigabytes), Base64 that does
// not decode, a
// negative length, or lengths whose sum overflows or passes the data area fail with an error.
// Items of another shape and items whose length is not a number are skipped and take no room.
// Names can hold neither "|" nor ":", so packaged URLs are paths ("/book.xml", "/pages/p1.xml").
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rt/files/FileStream.h"

namespace vela::zpk {

inline constexpr int PIECES = 7;
// Stored position i holds piece ORDER[i].
inline constexpr std::array<int, PIECES> ORDER = {4, 0, 6, 2, 5, 1, 3};
inline constexpr std::size_t TRAILER = 8;
// The largest stored directory, in bytes (a setting): readers refuse a trailer that claims
// more, and the writer refuses to write more.
inline std::uint64_t maxDirectoryBytes = 16u * 1024u * 1024u;

// Identifiers of package errors.
struct ZPKError {
  static constexpr int OPEN_FAILED = 3001;
  static constexpr int READ_FAILED = 3002;
  static constexpr int TOO_SHORT = 3003;      // shorter than its trailer
  static constexpr int BAD_TRAILER = 3004;    // not 8 hex digits, or a length past the file
  static constexpr int BAD_DIRECTORY = 3005;  // Base64 that does not decode
  static constexpr int BAD_LENGTH = 3006;     // negative, overflowing, or past the data area
  static constexpr int DIRECTORY_TOO_LARGE = 3007;  // a directory longer than maxDirectoryBytes
};

struct Entry {
  std::string name;
  std::uint64_t start = 0;
  std::uint64_t len = 0;
};

struct Directory {
  std::vector<Entry> entries;  // well-formed items in directory order (repeated names kept)
  std::string error;           // empty on success
  int errorID = 0;
  bool ok() const { return error.empty(); }
};

// Standard Base64 (RFC 4648) with padding; decoding refuses anything else.
std::string encodeBase64(std::string_view bytes);
std::optional<std::string> decodeBase64(std::string_view text);

// The stored form of a directory text, and back (none when the Base64 does not decode).
std::string storeDirectory(std::string_view text);
std::optional<std::string> unstoreDirectory(std::string_view stored);
// The 8-digit trailer of a stored directory of `length` bytes.
std::string trailer(std::uint64_t length);

// The entries of a directory text whose data area holds dataArea bytes.
Directory parseDirectory(std::string_view text, std::uint64_t dataArea);

// Reads the directory of a package of fileSize bytes through positioned reads (none: a read
// failed).
using ReadAt = std::function<std::optional<std::string>(std::uint64_t offset, std::size_t length)>;
Directory readDirectory(std::uint64_t fileSize, const ReadAt& readAt);

// Writes packages: entries in the order they are added, then the directory. The file appears
// at its path only when finish() succeeds.
class Writer {
public:
  Writer() = default;
  ~Writer();  // an unfinished package is removed
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  bool open(const std::string& path, std::string* error = nullptr);
  // Names may hold neither "|" nor ":" and may not be empty. finish() refuses a directory
  // longer than maxDirectoryBytes, which no reader would open.
  bool addBytes(const std::string& name, std::string_view data, std::string* error = nullptr);
  bool addFile(const std::string& name, const std::string& file, std::string* error = nullptr);
  bool finish(std::string* error = nullptr);

private:
  bool checkName(const std::string& name, std::string* error) const;
  bool write(std::string_view data, std::string* error);
  rt::FileStream m_out;
  std::string m_path, m_partPath, m_directory;
};

// Packs every regular file under folder (sorted by path), each named as the engine asks for
// it: prefix + "/" + its path relative to folder. With no prefix the folder is the package's
// root, whose pages have the base "/": files of its top "assets" folder are named
// "//assets/...". Returns the names written, or none (see error).
std::optional<std::vector<std::string>> packFolder(const std::string& folder, const std::string& out,
                                                   const std::string& prefix = "", std::string* error = nullptr);

}  // namespace vela::zpk
