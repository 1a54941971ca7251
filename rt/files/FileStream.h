#pragma once
// An open file with a position: sequential and 64-bit positioned reads, writes, size and
// truncation. Move-only; closes itself. Failures return false / nullopt, never throw.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rt {

class FileStream {
public:
  enum class Mode {
    Read,    // existing file, read only
    Write,   // created or emptied, write only
    Append,  // created if missing, writes go to the end
    Update,  // created if missing, read and write, content kept
  };

  FileStream() = default;
  ~FileStream();
  FileStream(FileStream&& o) noexcept;
  FileStream& operator=(FileStream&& o) noexcept;
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;

  bool open(const std::string& path, Mode mode, std::string* error = nullptr);
  void close();
  bool isOpen() const { return m_fd >= 0; }
  const std::string& path() const { return m_path; }

  std::int64_t size() const;  // -1 when closed
  std::int64_t position() const { return m_pos; }
  void setPosition(std::int64_t pos) { m_pos = pos < 0 ? 0 : pos; }
  std::int64_t bytesAvailable() const;

  // Up to n bytes from the position, which moves past them.
  std::optional<std::string> read(std::size_t n);
  // Up to n bytes from offset; the position does not move.
  std::optional<std::string> readAt(std::int64_t offset, std::size_t n) const;
  // Writes at the position (at the end in Append mode) and moves past the bytes.
  bool write(std::string_view data);
  bool truncate(std::int64_t size);
  bool sync();  // to the disk

private:
  int m_fd = -1;
  Mode m_mode = Mode::Read;
  std::int64_t m_pos = 0;
  std::string m_path;
};

}  // namespace rt
