/*
 * Lets one thread append bytes while another reads them by position, blocking the reader until
 * data or an ending shows up. append(), finish(), fail() and cancel() change the state under one
 * mutex and then wake the waiters; the functions handed out by reader() go through read() and
 * seek(). Bytes are kept from the first one on, so seeking back works.
 */
#include "rt/video/StreamBuffer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace rt {

namespace {
constexpr int kSeekSize = 0x10000;  // the demuxer's "what is the size" request
}

void StreamBuffer::append(const std::uint8_t* data, std::size_t size) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Once an ending is set the byte count is frozen, so a size that seek() has reported stays
    // true.
    if (m_finished || m_failed || m_cancelled) return;
    m_bytes.insert(m_bytes.end(), data, data + size);
  }
  m_cv.notify_all();
}

void StreamBuffer::finish() {
  { std::lock_guard<std::mutex> lock(m_mutex); m_finished = true; }
  m_cv.notify_all();
}

void StreamBuffer::fail() {
  { std::lock_guard<std::mutex> lock(m_mutex); m_failed = true; }
  m_cv.notify_all();
}

void StreamBuffer::cancel() {
  { std::lock_guard<std::mutex> lock(m_mutex); m_cancelled = true; }
  m_cv.notify_all();
}

bool StreamBuffer::complete() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_finished || m_failed || m_cancelled;
}

std::size_t StreamBuffer::received() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_bytes.size();
}

int StreamBuffer::read(std::int64_t& pos, std::uint8_t* buf, int size) {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_cv.wait(lock, [&] {
    return m_cancelled || m_finished || m_failed || pos < static_cast<std::int64_t>(m_bytes.size());
  });
  if (m_cancelled) return -1;
  const std::int64_t have = static_cast<std::int64_t>(m_bytes.size()) - pos;
  // Bytes that arrived before a failure are still delivered; the ending shows only past them.
  if (have <= 0) return m_failed ? -1 : 0;
  // With 100 bytes held and pos at 90, a request for 32 returns 10 and moves pos to 100.
  const int n = static_cast<int>(std::min<std::int64_t>(have, size));
  std::memcpy(buf, m_bytes.data() + pos, static_cast<std::size_t>(n));
  pos += n;
  return n;
}

std::int64_t StreamBuffer::seek(std::int64_t& pos, std::int64_t offset, int whence) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto size = static_cast<std::int64_t>(m_bytes.size());
  if (whence == kSeekSize) return m_finished ? size : -1;
  std::int64_t target = offset;
  if (whence == SEEK_CUR) target = pos + offset;
  else if (whence == SEEK_END) {
    if (!m_finished) return -1;
    target = size + offset;
  } else if (whence != SEEK_SET) return -1;
  // A position not yet received is allowed: the next read waits for it.
  if (target < 0 || (m_finished && target > size)) return -1;
  pos = target;
  return target;
}

MediaReader StreamBuffer::reader() {
  // Both functions share this one position and hold a plain pointer to the buffer, which must
  // outlive them.
  auto pos = std::make_shared<std::int64_t>(0);
  MediaReader r;
  r.read = [this, pos](std::uint8_t* buf, int size) { return read(*pos, buf, size); };
  r.seek = [this, pos](std::int64_t offset, int whence) { return seek(*pos, offset, whence); };
  return r;
}

}  // namespace rt
