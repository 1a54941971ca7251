#pragma once
// StreamBuffer: the bytes of a video source as they arrive (a download, appended data), read
// by the demuxer on the stream's worker. A read past what has arrived waits for more bytes,
// the end, a failure or cancel(); the size is known once the source has ended.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "rt/sound/MediaDecoder.h"

namespace rt {

class StreamBuffer {
public:
  // Any thread.
  void append(const std::uint8_t* data, std::size_t size);
  void finish();  // no more bytes: reads past the end see the end
  void fail();    // the source broke: reads past what arrived fail
  void cancel();  // wakes and fails every read, now and later
  bool complete() const;
  std::size_t received() const;

  // A reader over the bytes for the demuxer, with its own position.
  MediaReader reader();

private:
  int read(std::int64_t& pos, std::uint8_t* buf, int size);
  std::int64_t seek(std::int64_t& pos, std::int64_t offset, int whence);

  mutable std::mutex m_mutex;
  std::condition_variable m_cv;
  std::vector<std::uint8_t> m_bytes;
  bool m_finished = false;
  bool m_failed = false;
  bool m_cancelled = false;
};

}  // namespace rt
