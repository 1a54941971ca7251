#pragma once
// SampleRing: a single-producer, single-consumer ring of stereo float frames. The loop thread
// writes what a generated sound delivers; the audio device reads it, without locks.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <vector>

namespace rt {

class SampleRing {
public:
  explicit SampleRing(std::size_t capacityFrames = 32768) : m_buf(capacityFrames * 2), m_cap(capacityFrames) {}

  std::size_t capacity() const { return m_cap; }
  std::size_t available() const { return m_write.load(std::memory_order_acquire) - m_read.load(std::memory_order_acquire); }
  std::size_t space() const { return m_cap - available(); }

  // Producer: appends up to `frames` frames; returns how many fitted.
  std::size_t write(const float* interleaved, std::size_t frames) {
    std::size_t w = m_write.load(std::memory_order_relaxed);
    std::size_t r = m_read.load(std::memory_order_acquire);
    std::size_t n = std::min(frames, m_cap - (w - r));
    for (std::size_t i = 0; i < n; ++i) {
      std::size_t at = ((w + i) % m_cap) * 2;
      m_buf[at] = interleaved[i * 2];
      m_buf[at + 1] = interleaved[i * 2 + 1];
    }
    m_write.store(w + n, std::memory_order_release);
    return n;
  }

  // Consumer: takes up to `frames` frames; returns how many were there.
  std::size_t read(float* interleaved, std::size_t frames) {
    std::size_t r = m_read.load(std::memory_order_relaxed);
    std::size_t w = m_write.load(std::memory_order_acquire);
    std::size_t n = std::min(frames, w - r);
    for (std::size_t i = 0; i < n; ++i) {
      std::size_t at = ((r + i) % m_cap) * 2;
      interleaved[i * 2] = m_buf[at];
      interleaved[i * 2 + 1] = m_buf[at + 1];
    }
    m_read.store(r + n, std::memory_order_release);
    return n;
  }

private:
  std::vector<float> m_buf;
  std::size_t m_cap;
  std::atomic<std::size_t> m_write{0};
  std::atomic<std::size_t> m_read{0};
};

}  // namespace rt
