/*
 * Turns calls from the host into events on this object and keeps the state behind them. Where an
 * event can be prevented, the result of dispatchEvent() decides whether the default follows:
 * exiting on the back key, or taking on a new orientation. Invocations wait in a queue that is
 * drained by a posted task and, while some remain, by a frame hook. Platform effects are left to
 * the virtual hooks and the handlers the host sets.
 */
#include "rt/device/Device.h"

#include "rt/core/Trace.h"

namespace rt {

const char* toString(Orientation o) { return o == Orientation::Landscape ? "landscape" : "portrait"; }

const char* toString(AspectRatio r) {
  switch (r) {
    case AspectRatio::Portrait: return "portrait";
    case AspectRatio::Landscape: return "landscape";
    case AspectRatio::Any: break;
  }
  return "any";
}

// A square screen counts as landscape, as does the default 1024 by 768.
Device::Device(DeviceProfile profile)
    : m_profile(std::move(profile)),
      m_orientation(m_profile.screenWidth >= m_profile.screenHeight ? Orientation::Landscape
                                                                    : Orientation::Portrait) {
  m_runtime = Runtime::currentOrNull();
  if (m_runtime) {
    // Invocations that found no listener are tried again on every frame.
    m_frameHook = m_runtime->addFrameHook([this] {
      if (!m_pendingInvocations.empty()) deliverInvocations();
    });
  }
}

Device::~Device() = default;

// Without a current runtime fn is dropped; an invocation then stays queued until something else
// delivers it.
void Device::postSelf(std::function<void()> fn) {
  Runtime* r = Runtime::currentOrNull();
  if (!r) return;
  std::weak_ptr<int> alive = m_alive;
  r->post([alive, fn = std::move(fn)] {
    if (!alive.expired()) fn();
  });
}

void Device::setCursorsSupported(bool on) {
  m_profile.cursors = on;
  // Registered cursors are kept and can be chosen again once support is switched back on.
  if (!on) m_cursor = CURSOR_AUTO;
}

bool Device::keyDown(std::uint32_t keyCode) {
  KeyboardEvent e(KeyboardEvent::KEY_DOWN, keyCode);
  bool consumed = !dispatchEvent(e);
  if (!consumed && keyCode == Keyboard::BACK) exit(0);
  return consumed;
}

void Device::keyUp(std::uint32_t keyCode) {
  KeyboardEvent e(KeyboardEvent::KEY_UP, keyCode);
  dispatchEvent(e);
}

void Device::exit(int code) {
  if (m_exited) return;
  // Set before the hook and handler run, so an exit() made from inside them returns at once and
  // the first code stands.
  m_exited = true;
  m_exitCode = code;
  trace("device: exit ", code);
  onExit(code);
  if (m_exitHandler) m_exitHandler(code);
}

void Device::setKeepAwake(bool on) {
  if (m_keepAwake == on) return;
  m_keepAwake = on;
  onKeepAwake(on);
}

void Device::invoke(std::vector<std::string> arguments, std::string reason) {
  m_pendingInvocations.emplace_back(std::move(arguments), std::move(reason));
  postSelf([this] { deliverInvocations(); });
}

void Device::deliverInvocations() {
  // A listener may call this again while it handles an event; the outer loop then carries on,
  // which keeps the order.
  if (m_delivering) return;
  m_delivering = true;
  // Both conditions are tested on each pass: a listener that removes itself after one invocation
  // leaves the rest queued, and one added by invoke() meanwhile is delivered in this loop.
  while (!m_pendingInvocations.empty() && hasEventListener(InvokeEvent::INVOKE)) {
    InvokeEvent e = std::move(m_pendingInvocations.front());
    m_pendingInvocations.pop_front();
    dispatchEvent(e);
  }
  m_delivering = false;
}

void Device::setAspectRatio(AspectRatio ratio) {
  m_aspectRatio = ratio;
  if (ratio == AspectRatio::Any) return;
  Orientation wanted = ratio == AspectRatio::Landscape ? Orientation::Landscape : Orientation::Portrait;
  if (wanted != m_orientation) onOrientationRequest(wanted);
}

void Device::applyOrientation(Orientation o) {
  if (o == m_orientation) return;
  Orientation before = m_orientation;
  OrientationEvent changing(OrientationEvent::ORIENTATION_CHANGING, before, o);
  // Listeners still read the old orientation() here; at ORIENTATION_CHANGE they read the new one,
  // after the handler has run.
  if (!dispatchEvent(changing)) return;
  m_orientation = o;
  if (m_orientationHandler) m_orientationHandler(o);
  OrientationEvent change(OrientationEvent::ORIENTATION_CHANGE, before, o);
  dispatchEvent(change);
}

void Device::sendAccelerometerSample(double x, double y, double z) {
  if (!m_accelerometer) return;
  Runtime* r = Runtime::currentOrNull();
  AccelerometerEvent e(x, y, z, r ? r->now() : 0);
  dispatchEvent(e);
}

void Device::registerCursor(const std::string& name, CursorData data) {
  if (!cursorsSupported() || name.empty() || data.frames.empty()) return;
  // One null frame rejects the whole cursor, and an earlier one of that name stays.
  for (auto& f : data.frames)
    if (!f) return;
  m_cursors[name] = std::move(data);
}

void Device::setCursor(const std::string& name) {
  if (!cursorsSupported()) return;
  static const char* system[] = {CURSOR_AUTO, CURSOR_ARROW, CURSOR_BUTTON, CURSOR_HAND, CURSOR_IBEAM};
  for (const char* s : system)
    if (name == s) { m_cursor = name; return; }
  if (isCursorRegistered(name)) { m_cursor = name; return; }
  trace("device: unknown cursor ", name);
}

}  // namespace rt
