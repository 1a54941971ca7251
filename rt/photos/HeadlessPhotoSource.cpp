/*
 * Stands in for the photo library and the camera by playing a script set per mode. A request
 * shares the source's state, copies the script for its mode when started, and posts a task that
 * reports a picture, an error or a cancel as an event on the request itself. The caller must keep
 * the request alive until then, since the task holds it only weakly.
 */
#include "rt/photos/HeadlessPhotoSource.h"

#include <fstream>
#include <sstream>

namespace rt {

namespace {

bool readFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  // An empty file still succeeds: inserting nothing sets the fail bit on ss, not on in, and out
  // becomes an empty string.
  if (in.bad()) return false;
  out = ss.str();
  return true;
}

}  // namespace

// One step; it reads the script when it starts, so a later change of the script does not
// change a step already running.
class HeadlessPhotoSource::Request : public PhotoRequest {
public:
  Request(std::shared_ptr<State> state, PhotoMode mode) : PhotoRequest(mode), m_state(std::move(state)) {}

  bool start() override {
    if (m_started) return false;
    auto& slot = m_state->modes[index(mode())];
    const Script s = slot.script;
    // Returns before m_started is set, so the same request can be started later if the script
    // changes, and this attempt is not counted.
    if (s.outcome == Outcome::Unsupported) return false;
    m_started = true;
    ++slot.starts;
    Runtime* rt = Runtime::currentOrNull();
    if (!rt) return true;
    std::weak_ptr<EventDispatcher> weak = weak_from_this();
    // The script is captured by value, which keeps the outcome fixed between start() and the
    // report.
    rt->post([weak, s] {
      auto self = weak.lock();
      if (!self) return;
      switch (s.outcome) {
        case Outcome::Image: {
          std::string bytes;
          if (!readFile(s.imageFile, bytes)) {
            ErrorEvent e(ErrorEvent::ERROR, "PhotoSource: cannot read the picture: " + s.imageFile, 1);
            self->dispatchEvent(e);
            return;
          }
          // Both kinds carry the whole file already; they differ in whether the receiver must wait
          // for chunks after opening.
          auto promise = s.asyncStream ? MediaPromise::streaming(std::move(bytes), s.imageFile)
                                       : MediaPromise::withBytes(std::move(bytes), s.imageFile);
          PhotoEvent e(Event::COMPLETE, promise);
          self->dispatchEvent(e);
          return;
        }
        case Outcome::Error: {
          ErrorEvent e(ErrorEvent::ERROR, s.errorText, 1);
          self->dispatchEvent(e);
          return;
        }
        case Outcome::Cancel:
        // start() has already returned for Unsupported, so this label just completes the switch.
        case Outcome::Unsupported: {
          Event e(Event::CANCEL);
          self->dispatchEvent(e);
          return;
        }
      }
    });
    return true;
  }

private:
  std::shared_ptr<State> m_state;
};

std::shared_ptr<HeadlessPhotoSource> HeadlessPhotoSource::install(Runtime& runtime) {
  auto p = std::make_shared<HeadlessPhotoSource>();
  runtime.setService<PhotoSource>(p);
  runtime.setService<HeadlessPhotoSource>(p);
  return p;
}

// Makes a new request without starting it, which gives the caller time to add listeners.
PhotoRequestPtr HeadlessPhotoSource::request(PhotoMode mode) {
  return std::make_shared<Request>(m_state, mode);
}

}  // namespace rt
