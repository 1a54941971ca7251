/*
 * Decodes the whole file to mono floats at the requested rate, then hands out slices from a
 * self-renewing task. Each tick compares the clock with the samples already delivered, so a late
 * tick sends a longer chunk and no time is lost. The decoded samples are kept across stop, and a
 * restart at the same rate plays them again from the beginning.
 */
#include "rt/mic/WavFileMicSource.h"

#include <algorithm>
#include <cmath>

#include "rt/core/Trace.h"
#include "rt/sound/MediaDecoder.h"

namespace rt {

WavFileMicSource::WavFileMicSource(std::string path, double chunkMs)
    : m_path(std::move(path)), m_chunkMs(chunkMs > 0 ? chunkMs : 50) {}

WavFileMicSource::~WavFileMicSource() { stop(); }

bool WavFileMicSource::start(int rate, Sink sink) {
  stop();
  if (rate <= 0) return false;
  if (m_rate != rate || m_samples.empty()) {
    m_samples.clear();
    MediaDecoder dec;
    if (!dec.openFile(m_path) || !dec.decodeAudio(rate, 1, m_samples)) {
      m_error = dec.error();
      trace("WavFileMicSource: cannot read ", m_path, ": ", m_error);
      m_samples.clear();
      return false;
    }
    m_rate = rate;
  }
  m_runtime = &Runtime::current();
  m_sink = std::move(sink);
  m_running = true;
  m_startMs = m_runtime->now();
  m_delivered = 0;
  m_task = m_runtime->schedule(m_chunkMs, [this] { tick(); });
  return true;
}

void WavFileMicSource::stop() {
  if (!m_running) return;
  m_running = false;
  if (m_runtime && m_task) m_runtime->cancel(m_task);
  m_task = 0;
  m_sink = nullptr;
}

void WavFileMicSource::tick() {
  m_task = 0;
  if (!m_running) return;
  // At 16000 Hz, 50 ms make 800 samples; the 1e-6 keeps a product such as 799.9999999 from being
  // floored to 799.
  const auto due = static_cast<std::int64_t>(std::floor((m_runtime->now() - m_startMs) * m_rate / 1000.0 + 1e-6));
  if (due > m_delivered) {
    const auto n = static_cast<std::size_t>(due - m_delivered);
    // Zeros fill what the file cannot supply.
    m_chunk.assign(n, 0.0f);
    const auto total = static_cast<std::int64_t>(m_samples.size());
    if (m_delivered < total) {
      const auto have = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(n), total - m_delivered));
      std::copy_n(m_samples.begin() + m_delivered, have, m_chunk.begin());
    }
    m_delivered = due;
    // Booked before the sink call, so stop() there can cancel it.
    m_task = m_runtime->schedule(m_chunkMs, [this] { tick(); });
    Sink sink = m_sink;  // the sink may stop this source
    if (sink) sink(m_chunk.data(), m_chunk.size());
    return;
  }
  m_task = m_runtime->schedule(m_chunkMs, [this] { tick(); });
}

}  // namespace rt
