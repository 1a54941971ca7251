/*
 * Wraps a POSIX descriptor with a position of its own: reads and non-append writes use pread and
 * pwrite at m_pos, so the kernel's file offset plays no part in them. open() closes what was held
 * before and sets the mode, which later decides what reads, writes and truncation are allowed.
 * read() is readAt() plus a move of the position by the bytes got.
 */
#include "rt/files/FileStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace rt {

FileStream::~FileStream() { close(); }

FileStream::FileStream(FileStream&& o) noexcept
    : m_fd(std::exchange(o.m_fd, -1)), m_mode(o.m_mode), m_pos(o.m_pos), m_path(std::move(o.m_path)) {}

FileStream& FileStream::operator=(FileStream&& o) noexcept {
  if (this != &o) {
    close();
    m_fd = std::exchange(o.m_fd, -1);
    m_mode = o.m_mode;
    m_pos = o.m_pos;
    m_path = std::move(o.m_path);
  }
  return *this;
}

bool FileStream::open(const std::string& path, Mode mode, std::string* error) {
  close();
  int flags = O_CLOEXEC;
  switch (mode) {
    case Mode::Read: flags |= O_RDONLY; break;
    case Mode::Write: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
    case Mode::Append: flags |= O_WRONLY | O_CREAT | O_APPEND; break;
    case Mode::Update: flags |= O_RDWR | O_CREAT; break;
  }
  int fd = ::open(path.c_str(), flags, 0644);
  if (fd >= 0) {
    // A directory can be opened for reading, so it is turned down here. errno is set after
    // ::close, which may change it, for the message below.
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
      ::close(fd);
      fd = -1;
      errno = EISDIR;
    }
  }
  if (fd < 0) {
    if (error) *error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  m_fd = fd;
  m_mode = mode;
  m_pos = 0;
  m_path = path;
  return true;
}

void FileStream::close() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  m_pos = 0;
}

std::int64_t FileStream::size() const {
  struct stat st;
  if (m_fd < 0 || ::fstat(m_fd, &st) != 0) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

std::int64_t FileStream::bytesAvailable() const {
  std::int64_t s = size();
  // The position may lie past the end: with 10 bytes, position 4 leaves 6 and position 12 leaves
  // 0.
  return s < 0 || m_pos >= s ? 0 : s - m_pos;
}

std::optional<std::string> FileStream::readAt(std::int64_t offset, std::size_t n) const {
  if (m_fd < 0 || offset < 0 || m_mode == Mode::Write || m_mode == Mode::Append) return std::nullopt;
  // A length from content may be far beyond the file: room only for what is there.
  struct stat st;
  if (::fstat(m_fd, &st) == 0 && S_ISREG(st.st_mode)) {
    const std::int64_t fileSize = st.st_size;
    // In a file of 100 bytes, offset 90 with n = 50 makes room for 10; offset 100 or more gives an
    // empty string, not nullopt.
    n = offset >= fileSize ? 0 : std::min<std::size_t>(n, std::size_t(fileSize - offset));
  }
  std::string out(n, '\0');
  std::size_t got = 0;
  while (got < n) {
    ssize_t r = ::pread(m_fd, out.data() + got, n - got, static_cast<off_t>(offset + static_cast<std::int64_t>(got)));
    if (r < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  out.resize(got);
  return out;
}

std::optional<std::string> FileStream::read(std::size_t n) {
  auto data = readAt(m_pos, n);
  if (data) m_pos += static_cast<std::int64_t>(data->size());
  return data;
}

bool FileStream::write(std::string_view data) {
  if (m_fd < 0 || m_mode == Mode::Read) return false;
  // m_pos moves only after the whole of data is written, so a failure leaves it unchanged although
  // some bytes may already be in the file.
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t r = m_mode == Mode::Append
                    ? ::write(m_fd, data.data() + done, data.size() - done)
                    : ::pwrite(m_fd, data.data() + done, data.size() - done,
                               static_cast<off_t>(m_pos + static_cast<std::int64_t>(done)));
    if (r < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(r);
  }
  // With O_APPEND the kernel chooses where the bytes go, so the position is read back from the
  // file's size.
  m_pos = m_mode == Mode::Append ? size() : m_pos + static_cast<std::int64_t>(done);
  return true;
}

bool FileStream::truncate(std::int64_t size) {
  if (m_fd < 0 || m_mode == Mode::Read || size < 0) return false;
  if (::ftruncate(m_fd, static_cast<off_t>(size)) != 0) return false;
  // Left past the new end, the position would make the next write leave a gap of zeros.
  if (m_pos > size) m_pos = size;
  return true;
}

bool FileStream::sync() { return m_fd >= 0 && ::fsync(m_fd) == 0; }

}  // namespace rt
