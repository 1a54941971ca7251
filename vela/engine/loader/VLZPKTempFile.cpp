/*
 * Copies a byte range of a shared source stream into a target file, taking m_state from INITED
 * through LOADING to LOADED or ERROR. _load opens the target and runs the first step itself; while
 * bytes remain, each step queues the next through DelayPool. An entry of at most MAX_BUFFER bytes
 * is therefore finished before _load returns, so listeners must be added first.
 */
#include "vela/engine/loader/VLZPKTempFile.h"

#include <algorithm>

#include "rt/core/Event.h"
#include "rt/core/Trace.h"
#include "rt/files/FileSystem.h"
#include "rt/net/HttpResponse.h"
#include "vela/common/pool/DelayPool.h"
#include "vela/engine/LoadState.h"

namespace vela {

VLZPKTempFile::VLZPKTempFile(std::shared_ptr<rt::FileStream> src, std::string target, std::uint64_t start,
                             std::uint64_t size)
    : m_src(std::move(src)), m_target(std::move(target)), m_start(start), m_size(size), m_state(LoadState::INITED) {}

VLZPKTempFile::~VLZPKTempFile() = default;

std::string VLZPKTempFile::_url() const { return rt::FileSystem::pathToFileUrl(m_target); }

void VLZPKTempFile::_load() {
  if (m_state == LoadState::ERROR) {  // a caller asking again still gets an answer
    rt::ErrorEvent e(rt::ErrorEvent::IO_ERROR, m_error, rt::NetError::READ_FAILED);
    dispatchEvent(e);
    return;
  }
  if (m_state >= LoadState::LOADED) {
    rt::Event e(rt::Event::COMPLETE);
    dispatchEvent(e);
    return;
  }
  if (m_state != LoadState::INITED) return;
  m_state = LoadState::LOADING;
  m_cur = 0;
  m_isRunning = true;
  std::string error;
  if (!m_file.open(m_target, rt::FileStream::Mode::Write, &error)) {
    fail("cannot create " + m_target + ": " + error);
    return;
  }
  step();
}

void VLZPKTempFile::step() {
  if (!m_isRunning || m_state != LoadState::LOADING) return;
  // An entry of 10,000,000 bytes goes in chunks of 4,194,304, 4,194,304 and 1,611,392. An empty
  // entry gives chunk 0, skips the read and completes with an empty file.
  const std::uint64_t chunk = std::min<std::uint64_t>(MAX_BUFFER, m_size - m_cur);
  if (chunk > 0) {
    auto bytes = m_src && m_src->isOpen() ? m_src->readAt(static_cast<std::int64_t>(m_start + m_cur), chunk)
                                          : std::nullopt;
    if (!bytes || bytes->size() != chunk) {
      fail("cannot read the package entry for " + m_target);
      return;
    }
    if (!m_file.write(*bytes)) {
      fail("cannot write " + m_target);
      return;
    }
    m_cur += chunk;
  }
  if (m_cur >= m_size) {
    m_state = LoadState::LOADED;
    m_isRunning = false;
    m_file.close();
    rt::Event e(rt::Event::COMPLETE);
    dispatchEvent(e);
    return;
  }
  schedule();
}

void VLZPKTempFile::schedule() {
  // A queued step runs only while its token is the latest. After a quick pause and resume the old
  // callback may still be waiting; without the token it would start a second chain of steps beside
  // the new one.
  const std::uint64_t token = ++m_token;
  std::weak_ptr<EventDispatcher> weak = weak_from_this();
  DelayPool::addDelay([weak, token] {
    auto self = std::static_pointer_cast<VLZPKTempFile>(weak.lock());
    if (self && self->m_token == token) self->step();
  }, 0);
}

void VLZPKTempFile::fail(const std::string& text) {
  rt::trace("VLZPKTempFile: ", text);
  m_state = LoadState::ERROR;
  m_isRunning = false;
  ++m_token;
  m_error = text;
  m_file.close();
  rt::ErrorEvent e(rt::ErrorEvent::IO_ERROR, text, rt::NetError::READ_FAILED);
  dispatchEvent(e);
}

void VLZPKTempFile::_pause() {
  m_isRunning = false;
  ++m_token;
}

void VLZPKTempFile::_resume() {
  if (m_isRunning || m_state != LoadState::LOADING) return;
  m_isRunning = true;
  step();
}

// Closes the target but leaves it on disk; VLZPKManager::close unloads its files first and then
// deletes the folder that holds them.
void VLZPKTempFile::_unload() {
  m_isRunning = false;
  ++m_token;
  m_state = LoadState::UNLOAD;
  m_file.close();
}

}  // namespace vela
