#pragma once
// Device: the application object of the platform and what the device tells about itself.
//
// - Keys: the host calls keyDown/keyUp for the device's back, menu and search keys. KEY_DOWN
//   (an rt::KeyboardEvent, cancelable) goes to this object's listeners; a listener consumes the
//   key with preventDefault(). An unconsumed back key runs the platform's default: exit().
// - Invocation: the arguments the application is opened with (deep links) arrive as INVOKE
//   (rt::InvokeEvent), also while it runs. An invocation waits until a listener exists: it is
//   delivered on the loop thread after invoke() returns, or, when nobody listens yet, on the
//   first frame (or deliverInvocations()) that finds a listener; order is kept.
// - Exit, keep-awake, orientation requests (the aspect ratio) and their answer, the
//   accelerometer (absent unless the host has one), touch, hover pointer and cursors.
// Everything runs on the loop thread; the host's platform side lives in subclasses.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "rt/core/EventDispatcher.h"
#include "rt/core/Geom.h"
#include "rt/core/Runtime.h"
#include "rt/device/DeviceEvents.h"
#include "rt/device/DeviceProfile.h"
#include "rt/display/BitmapData.h"

namespace rt {

enum class AspectRatio { Any, Portrait, Landscape };
// How touches reach the application: as plain pointer events, as gestures, or as touch points.
enum class MultitouchInputMode { None, Gesture, TouchPoint };

// A bitmap cursor (one frame, or several shown at frameRate).
struct CursorData {
  std::vector<BitmapDataPtr> frames;
  Point hotSpot;
  double frameRate = 0;
};

class Device : public EventDispatcher {
public:
  // System cursor names; registered bitmap cursors use their own names.
  static constexpr const char* CURSOR_AUTO = "auto";
  static constexpr const char* CURSOR_ARROW = "arrow";
  static constexpr const char* CURSOR_BUTTON = "button";
  static constexpr const char* CURSOR_HAND = "hand";
  static constexpr const char* CURSOR_IBEAM = "ibeam";

  explicit Device(DeviceProfile profile = {});
  ~Device() override;

  // --- what the device and the application are
  const DeviceProfile& profile() const { return m_profile; }
  std::string applicationVersion() const { return m_profile.version; }
  std::string applicationId() const { return m_profile.applicationId; }
  std::string language() const { return m_profile.effectiveLanguage(); }
  std::string os() const { return m_profile.effectiveOs(); }
  // The full screen in device pixels as the profile holds it (independent of orientation).
  int screenResolutionX() const { return m_profile.screenWidth; }
  int screenResolutionY() const { return m_profile.screenHeight; }
  double screenDPI() const { return m_profile.dpi; }
  bool touchscreen() const { return m_profile.touch; }
  bool hoverPointer() const { return m_profile.hoverPointer; }
  bool cursorsSupported() const { return m_profile.cursors; }
  // Settings (tests switch cursors off for the phone behaviour).
  void setLanguage(const std::string& code) { m_profile.language = code; }
  void setCursorsSupported(bool on);
  void setTouchscreen(bool on) { m_profile.touch = on; }
  void setHoverPointer(bool on) { m_profile.hoverPointer = on; }

  // --- device keys (Keyboard::BACK, MENU, SEARCH). Returns true when a listener consumed it.
  bool keyDown(std::uint32_t keyCode);
  void keyUp(std::uint32_t keyCode);

  // --- exit: the first call ends the application (recorded; the exit handler runs).
  void exit(int code = 0);
  bool hasExited() const { return m_exited; }
  int exitCode() const { return m_exitCode; }
  void setExitHandler(std::function<void(int code)> fn) { m_exitHandler = std::move(fn); }

  // --- keep awake: the device does not go idle while on.
  void setKeepAwake(bool on);
  bool keepAwake() const { return m_keepAwake; }

  // --- invocation (host side: the platform opened the application with these arguments)
  void invoke(std::vector<std::string> arguments, std::string reason = InvokeEvent::REASON_STANDARD);
  std::size_t pendingInvocations() const { return m_pendingInvocations.size(); }
  void deliverInvocations();

  // --- orientation
  Orientation orientation() const { return m_orientation; }
  AspectRatio aspectRatio() const { return m_aspectRatio; }
  // Asks for an orientation: Portrait or Landscape is requested from the platform when the
  // device is not in it; the answer is ORIENTATION_CHANGING and ORIENTATION_CHANGE (or none).
  void setAspectRatio(AspectRatio ratio);
  bool autoOrients() const { return m_autoOrients; }
  void setAutoOrients(bool on) { m_autoOrients = on; }
  MultitouchInputMode inputMode() const { return m_inputMode; }
  void setInputMode(MultitouchInputMode mode) { m_inputMode = mode; }
  // The host's stage follows the orientation: called with the new orientation after
  // ORIENTATION_CHANGING was not prevented and before ORIENTATION_CHANGE.
  void setOrientationHandler(std::function<void(Orientation)> fn) { m_orientationHandler = std::move(fn); }

  // --- accelerometer: AccelerometerEvent::UPDATE samples on this object when present.
  bool accelerometerSupported() const { return m_accelerometer; }

  // --- cursors (only where cursorsSupported(); elsewhere every call does nothing)
  void registerCursor(const std::string& name, CursorData data);
  bool isCursorRegistered(const std::string& name) const { return m_cursors.count(name) != 0; }
  // A system cursor name or a registered one; anything else is ignored.
  void setCursor(const std::string& name);
  const std::string& cursor() const { return m_cursor; }

protected:
  // Platform hooks.
  virtual void onExit(int /*code*/) {}
  virtual void onKeepAwake(bool /*on*/) {}
  // The platform is asked to turn the device; it answers with applyOrientation() or not at all.
  virtual void onOrientationRequest(Orientation /*wanted*/) {}
  // The device turned: ORIENTATION_CHANGING (a listener may prevent it), the handler, then
  // ORIENTATION_CHANGE. Nothing happens when it already is in that orientation.
  void applyOrientation(Orientation o);
  void setAccelerometerPresent(bool on) { m_accelerometer = on; }
  void sendAccelerometerSample(double x, double y, double z);
  // Runs fn later on the loop thread unless this device is gone by then.
  void postSelf(std::function<void()> fn);

private:
  DeviceProfile m_profile;
  Runtime* m_runtime = nullptr;
  Connection m_frameHook;
  std::shared_ptr<int> m_alive = std::make_shared<int>(0);

  bool m_exited = false;
  int m_exitCode = 0;
  std::function<void(int)> m_exitHandler;
  bool m_keepAwake = false;

  std::deque<InvokeEvent> m_pendingInvocations;
  bool m_delivering = false;

  Orientation m_orientation;
  AspectRatio m_aspectRatio = AspectRatio::Any;
  bool m_autoOrients = true;
  MultitouchInputMode m_inputMode = MultitouchInputMode::None;
  std::function<void(Orientation)> m_orientationHandler;

  bool m_accelerometer = false;

  std::map<std::string, CursorData> m_cursors;
  std::string m_cursor = CURSOR_AUTO;
};

const char* toString(Orientation o);
const char* toString(AspectRatio r);

}  // namespace rt
