/*
 * Runs capture from a source behind a permission check and hands out the samples as events.
 * start() begins capture at once when permission is granted; otherwise it asks, and a positive
 * answer begins it unless stop() came in between. Chunks from the source then pass through
 * deliver(), which applies the gain, updates position and activity and dispatches a
 * MicSampleEvent. The callbacks given to the source and for permission answers hold m_alive
 * weakly, so they do nothing once the microphone is destroyed.
 */
#include "rt/mic/Microphone.h"

#include <algorithm>
#include <cmath>

#include "rt/core/Runtime.h"
#include "rt/core/Trace.h"
#include "rt/mic/MicSampleEvent.h"
#include "rt/permissions/Permissions.h"

namespace rt {

namespace {
// Holder of a runtime's default microphone (a runtime service).
struct DefaultMicrophone {
  std::shared_ptr<Microphone> mic;
};
}  // namespace

Microphone::Microphone(std::unique_ptr<MicrophoneSource> source) : m_source(std::move(source)) {
  m_name = m_source ? m_source->name() : std::string();
}

Microphone::~Microphone() {
  *m_alive = false;
  if (m_source) m_source->stop();
}

std::shared_ptr<Microphone> Microphone::getMicrophone() {
  Runtime* rt = Runtime::currentOrNull();
  if (!rt) return nullptr;
  auto* d = rt->service<DefaultMicrophone>();
  return d ? d->mic : nullptr;
}

void Microphone::setDefault(Runtime& runtime, std::shared_ptr<Microphone> mic) {
  auto d = std::make_shared<DefaultMicrophone>();
  d->mic = std::move(mic);
  runtime.setService<DefaultMicrophone>(d);
}

void Microphone::setRate(int hz) {
  if (hz > 0) m_rate = hz;
}

void Microphone::setGain(int g) { m_gain = std::clamp(g, 0, 100); }

Permissions* Microphone::permissionService() const {
  // A requester set on the microphone takes precedence: the service is then neither read nor
  // asked, and m_permission holds the answer.
  if (m_requester) return nullptr;
  Runtime* rt = Runtime::currentOrNull();
  return rt ? rt->service<Permissions>() : nullptr;
}

Microphone::Permission Microphone::permission() const {
  if (Permissions* svc = permissionService()) {
    switch (svc->status(PermissionType::Microphone)) {
      case PermissionStatus::Granted: return Permission::Granted;
      case PermissionStatus::Denied: return Permission::Denied;
      case PermissionStatus::Unknown: break;
    }
    return Permission::Unknown;
  }
  return m_permission;
}

void Microphone::requestPermission(std::function<void(bool)> done) {
  Permissions* svc = permissionService();
  // With a service, only a grant is answered at once, and a denial leads to a new request. Without
  // one, an earlier denial in m_permission is final and is repeated to the caller.
  if (svc ? svc->isGranted(PermissionType::Microphone) : m_permission != Permission::Unknown) {
    if (done) done(svc || m_permission == Permission::Granted);
    return;
  }
  if (done) m_waiting.push_back(std::move(done));
  if (m_asking) return;
  m_asking = true;
  std::weak_ptr<bool> alive = m_alive;
  auto answer = [this, alive](bool granted) {
    auto a = alive.lock();
    // An answer that comes while no request is open, such as a second one, is dropped.
    if (!a || !*a || !m_asking) return;
    m_asking = false;
    m_permission = granted ? Permission::Granted : Permission::Denied;
    StatusEvent e(StatusEvent::STATUS, granted ? "Microphone.Unmuted" : "Microphone.Muted", "status");
    dispatchEvent(e);
    // Emptied before the calls, since a callback may ask again and add to m_waiting while the loop
    // runs.
    auto waiting = std::move(m_waiting);
    m_waiting.clear();
    for (auto& fn : waiting) fn(granted);
  };
  if (svc) {
    const bool asked = svc->request(PermissionType::Microphone,
                                    [answer](PermissionStatus s) { answer(s == PermissionStatus::Granted); });
    if (!asked) {
      trace("Microphone: the permission service refused the request");
      answer(svc->isGranted(PermissionType::Microphone));
    }
  } else if (m_requester) {
    m_requester(answer);
  } else {
    answer(true);  // no permission service: the host grants capture
  }
}

bool Microphone::start() {
  if (m_running) return true;
  if (!m_source) return false;
  Permissions* svc = permissionService();
  if (!svc && m_permission == Permission::Denied) return false;
  m_wantStart = true;
  const bool granted = svc ? svc->isGranted(PermissionType::Microphone) : m_permission == Permission::Granted;
  if (!granted) {
    // Shared, because the answer may come after start() has returned and its locals are gone.
    auto answered = std::make_shared<bool>(false);
    requestPermission([this, answered](bool ok) {
      *answered = true;
      if (ok && m_wantStart) beginCapture();
    });
    // Answered at once: whether capture began; otherwise it begins with the answer.
    return *answered ? m_running : true;
  }
  beginCapture();
  return m_running;
}

void Microphone::beginCapture() {
  if (m_running || !m_source) return;
  m_position = 0;
  m_activity = 0;
  std::weak_ptr<bool> alive = m_alive;
  m_running = m_source->start(m_rate, [this, alive](const float* s, std::size_t n) {
    auto a = alive.lock();
    if (a && *a) deliver(s, n);
  });
  if (!m_running) trace("Microphone: the source ", m_name, " could not start");
}

void Microphone::stop() {
  m_wantStart = false;
  if (!m_running) return;
  // Cleared before the source stops, so deliver() drops a chunk that arrives during the stop.
  m_running = false;
  m_activity = 0;
  if (m_source) m_source->stop();
}

void Microphone::deliver(const float* samples, std::size_t count) {
  if (!m_running || muted()) return;
  MicSampleEvent e(m_rate, m_position);
  e.samples.resize(count);
  // Gain 50 leaves samples unchanged and 100 doubles them: 0.8 at gain 100 becomes 1.6, is clamped
  // to 1 and gives an activity of 100.
  const float factor = static_cast<float>(m_gain) / 50.0f;
  float peak = 0;
  for (std::size_t i = 0; i < count; ++i) {
    float v = std::clamp(samples[i] * factor, -1.0f, 1.0f);
    e.samples[i] = v;
    peak = std::max(peak, std::abs(v));
  }
  m_position += static_cast<double>(count);
  m_activity = static_cast<int>(std::lround(std::min(1.0f, peak) * 100.0f));
  // Holds the object through the dispatch, as a listener may release the last other reference to
  // it.
  auto keep = weak_from_this().lock();
  dispatchEvent(e);
}

}  // namespace rt
