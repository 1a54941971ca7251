#pragma once
// MediaPromise: a picture delivered by the photo library or the camera, and its data source.
//
// A synchronous promise holds all its bytes at once. An asynchronous one delivers them after
// open(): chunks on the loop thread (ProgressEvent::PROGRESS with the bytes so far and the
// total), then Event::COMPLETE when the data is whole, or ErrorEvent::IO_ERROR when reading
// failed. Bytes are kept in a std::string, as the network layer keeps them.
#include <cstddef>
#include <memory>
#include <string>

#include "rt/core/EventDispatcher.h"

namespace rt {

class MediaPromise : public EventDispatcher {
public:
  static constexpr const char* MEDIA_TYPE_IMAGE = "image";

  // A synchronous promise of these bytes.
  static std::shared_ptr<MediaPromise> withBytes(std::string bytes, std::string file = {});
  // An asynchronous promise that streams these bytes in chunks once opened.
  static std::shared_ptr<MediaPromise> streaming(std::string bytes, std::string file = {},
                                                 std::size_t chunkSize = 64 * 1024);
  // An asynchronous promise whose stream fails after open().
  static std::shared_ptr<MediaPromise> failing(std::string errorText, std::string file = {});

  bool isAsync() const { return m_async; }
  const std::string& file() const { return m_file; }          // where the picture is kept, if known
  const std::string& mediaType() const { return m_mediaType; }

  // Opens the data source. Synchronous: the bytes are readable at once. Asynchronous: the
  // stream starts; calling open() again does nothing.
  void open();
  bool isOpen() const { return m_open; }
  bool isComplete() const { return m_complete; }
  bool failed() const { return m_failed; }
  std::size_t bytesAvailable() const { return m_open ? m_available : 0; }
  std::size_t bytesTotal() const { return m_bytes.size(); }
  // The bytes readable so far (all of them once complete).
  std::string readAll() const { return m_open ? m_bytes.substr(0, m_available) : std::string(); }

private:
  MediaPromise() = default;
  void streamNext();

  bool m_async = false;
  bool m_open = false;
  bool m_complete = false;
  bool m_failed = false;
  std::string m_file;
  std::string m_mediaType = MEDIA_TYPE_IMAGE;
  std::string m_bytes;
  std::size_t m_available = 0;
  std::size_t m_chunk = 64 * 1024;
  std::string m_error;
};

using MediaPromisePtr = std::shared_ptr<MediaPromise>;

}  // namespace rt
