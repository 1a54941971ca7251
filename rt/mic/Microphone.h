#pragma once
// Microphone: captures mono sound at a requested rate from its source (an SDL2 capture
// device, or a file played as if spoken) and dispatches MicSampleEvent chunks on the loop
// thread, with gain, mute and an activity level. Capture needs permission, decided by:
//  - a permission requester set with setPermissionRequester: asked once, its answer kept;
//  - otherwise the runtime's permission service (rt::Permissions), when one is registered:
//    its microphone status is the microphone's permission, and a start without it granted
//    asks the service (again after a denial; the service decides whether to ask the user);
//    a request the service refuses at once counts as not granted for that start;
//  - otherwise nothing: the host grants capture.
// A denial mutes the microphone.
//
// Status events (StatusEvent::STATUS): "Microphone.Unmuted" when permission is granted,
// "Microphone.Muted" when it is denied.
#include <functional>
#include <memory>
#include <string>

#include "rt/core/EventDispatcher.h"
#include "rt/mic/MicrophoneSource.h"

namespace rt {

class Permissions;
class Runtime;

class Microphone : public EventDispatcher {
public:
  // Asks for permission and calls `answer` (on the loop thread) with the decision.
  using PermissionRequester = std::function<void(std::function<void(bool granted)> answer)>;
  enum class Permission { Unknown, Granted, Denied };

  explicit Microphone(std::unique_ptr<MicrophoneSource> source);
  ~Microphone() override;

  // The runtime's default microphone, set by the host; null when the device has none.
  static std::shared_ptr<Microphone> getMicrophone();
  static void setDefault(Runtime& runtime, std::shared_ptr<Microphone> mic);
  static bool isSupported() { return getMicrophone() != nullptr; }

  const std::string& name() const { return m_name; }
  int rate() const { return m_rate; }  // Hz
  void setRate(int hz);                // applies at the next start
  int gain() const { return m_gain; }  // 0..100; 50 leaves samples as they are
  void setGain(int g);
  double silenceLevel() const { return m_silenceLevel; }
  int silenceTimeout() const { return m_silenceTimeout; }
  void setSilenceLevel(double level, int timeoutMs = -1) { m_silenceLevel = level; m_silenceTimeout = timeoutMs; }
  // 0..100: the loudest sample of the last chunk after gain; 0 when not capturing.
  int activityLevel() const { return m_running ? m_activity : 0; }
  // True when permission was denied.
  bool muted() const { return permission() == Permission::Denied; }

  // Replaces the permission service for this microphone (empty: back to the service).
  void setPermissionRequester(PermissionRequester r) { m_requester = std::move(r); }
  Permission permission() const;
  // Asks for permission; `done` (may be empty) gets the answer, at once when it is known.
  // With a requester, asks once and later answers from the stored decision.
  void requestPermission(std::function<void(bool granted)> done = {});

  // Starts capture (after permission, which is asked for first when unknown). False when
  // permission is denied or the source cannot start.
  bool start();
  void stop();
  bool isCapturing() const { return m_running; }

private:
  Permissions* permissionService() const;  // null when a requester is set or none is registered
  void beginCapture();
  void deliver(const float* samples, std::size_t count);

  std::unique_ptr<MicrophoneSource> m_source;
  std::string m_name;
  int m_rate = 16000;
  int m_gain = 50;
  double m_silenceLevel = 10;
  int m_silenceTimeout = 2000;
  int m_activity = 0;
  bool m_running = false;
  bool m_wantStart = false;
  bool m_asking = false;
  double m_position = 0;
  Permission m_permission = Permission::Unknown;
  PermissionRequester m_requester;
  std::vector<std::function<void(bool)>> m_waiting;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace rt
