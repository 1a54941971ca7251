/*
 * Holds a picture's bytes and makes them readable at once or in steps. The three factories set the
 * mode; open() then either completes immediately or starts streamNext(), which posts one task per
 * chunk until the readable count reaches the total. The bytes are in memory from the start, so
 * streaming moves a limit and copies nothing.
 */
#include "rt/photos/MediaPromise.h"

#include <algorithm>

#include "rt/core/Event.h"
#include "rt/core/Runtime.h"

namespace rt {

std::shared_ptr<MediaPromise> MediaPromise::withBytes(std::string bytes, std::string file) {
  std::shared_ptr<MediaPromise> p(new MediaPromise());
  p->m_bytes = std::move(bytes);
  p->m_file = std::move(file);
  // All bytes count as available now, though the accessors show none until open().
  p->m_available = p->m_bytes.size();
  return p;
}

std::shared_ptr<MediaPromise> MediaPromise::streaming(std::string bytes, std::string file, std::size_t chunkSize) {
  std::shared_ptr<MediaPromise> p(new MediaPromise());
  p->m_async = true;
  p->m_bytes = std::move(bytes);
  p->m_file = std::move(file);
  // A chunk of zero would never advance, and the stream would repost itself forever.
  p->m_chunk = std::max<std::size_t>(1, chunkSize);
  return p;
}

std::shared_ptr<MediaPromise> MediaPromise::failing(std::string errorText, std::string file) {
  std::shared_ptr<MediaPromise> p(new MediaPromise());
  p->m_async = true;
  p->m_failed = true;  // reported once opened
  p->m_error = std::move(errorText);
  p->m_file = std::move(file);
  return p;
}

void MediaPromise::open() {
  if (m_open) return;
  m_open = true;
  if (!m_async) {
    m_complete = true;
    return;
  }
  streamNext();
}

void MediaPromise::streamNext() {
  Runtime* rt = Runtime::currentOrNull();
  if (!rt) return;
  std::weak_ptr<EventDispatcher> weak = weak_from_this();
  rt->post([weak] {
    auto self = std::static_pointer_cast<MediaPromise>(weak.lock());
    if (!self) return;
    if (self->m_failed) {
      ErrorEvent e(ErrorEvent::IO_ERROR, self->m_error, 1);
      self->dispatchEvent(e);
      return;
    }
    // With 150000 bytes and chunks of 65536, the count goes 65536, 131072, 150000. An empty stream
    // reports 0 of 0 once and then completes.
    self->m_available = std::min(self->m_bytes.size(), self->m_available + self->m_chunk);
    ProgressEvent progress(ProgressEvent::PROGRESS, double(self->m_available), double(self->m_bytes.size()));
    self->dispatchEvent(progress);
    if (self->m_available < self->m_bytes.size()) {
      // The next chunk is a new task, so other posted work can run in between.
      self->streamNext();
    } else {
      // Set before the event, so a listener already sees isComplete() as true.
      self->m_complete = true;
      Event done(Event::COMPLETE);
      self->dispatchEvent(done);
    }
  });
}

}  // namespace rt
