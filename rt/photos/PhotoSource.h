#pragma once
// PhotoSource: one picture from the photo library or from the system camera application.
//
// request() makes a PhotoRequest; the caller subscribes to it and calls start(). Exactly one
// report follows, later, on the loop thread:
//   PhotoEvent COMPLETE  a picture (its MediaPromise: synchronous bytes or an asynchronous stream),
//   Event CANCEL         the user closed the picker or the camera without a picture,
//   ErrorEvent ERROR     the step failed (the text says why).
// start() returns false, and nothing is reported, when the source is not supported here or the
// request was started before. A request that is dropped reports nothing.
#include <memory>
#include <string>

#include "rt/core/EventDispatcher.h"
#include "rt/photos/MediaPromise.h"

namespace rt {

enum class PhotoMode { Library, Camera };

class PhotoEvent : public Event {
public:
  explicit PhotoEvent(std::string type, MediaPromisePtr promise = nullptr)
      : Event(std::move(type)), promise(std::move(promise)) {}
  RT_EVENT_CLONE(PhotoEvent)
  MediaPromisePtr promise;
};

class PhotoRequest : public EventDispatcher {
public:
  explicit PhotoRequest(PhotoMode mode) : m_mode(mode) {}
  PhotoMode mode() const { return m_mode; }
  virtual bool start() = 0;
  bool started() const { return m_started; }

protected:
  bool m_started = false;

private:
  PhotoMode m_mode;
};

using PhotoRequestPtr = std::shared_ptr<PhotoRequest>;

class PhotoSource {
public:
  virtual ~PhotoSource() = default;
  virtual bool isSupported(PhotoMode mode) const = 0;
  virtual PhotoRequestPtr request(PhotoMode mode) = 0;
};

}  // namespace rt
