/*
 * Bridges extension calls to the default microphone and turns its sample events into status
 * notices. A start call attaches the listener before it starts the microphone, so the first chunk
 * is not missed; stop() undoes both and also serves the destructor and a restart.
 */
#include "rt/mic/MicExtension.h"

#include "rt/mic/MicSampleEvent.h"
#include "rt/mic/Microphone.h"

namespace rt {

MicExtension::~MicExtension() { stop(); }

ExtensionValue MicExtension::call(const std::string& name, const std::vector<ExtensionValue>& args) {
  if (name == "start") {
    const auto* rate = args.empty() ? nullptr : std::get_if<std::int64_t>(&args[0]);
    if (!rate || *rate < 1 || *rate > 192000) throw ExtensionError("start: the rate must be 1..192000 Hz");
    start(int(*rate));
    return std::int64_t{0};
  }
  if (name == "stop") {
    stop();
    return std::int64_t{0};
  }
  throw ExtensionError("no call " + name);
}

std::string MicExtension::levelText(const MicSampleEvent& chunk) {
  std::string text;
  text.reserve(chunk.samples.size() * 6);
  bool first = true;
  for (std::int16_t s : chunk.pcm16()) {
    if (!first) text += ',';
    text += std::to_string(s);
    first = false;
  }
  return text;
}

void MicExtension::start(int rate) {
  // Microphone::start() returns at once while running, so without this stop a second call with
  // another rate would not reopen the source at that rate.
  stop();
  auto mic = Microphone::getMicrophone();
  if (!mic) throw ExtensionError("start: no microphone");
  mic->setRate(rate);
  m_listener.emplace(mic->addEventListener(MicSampleEvent::SAMPLE_DATA, [this](Event& e) {
    status(RECORD_DATA, levelText(static_cast<MicSampleEvent&>(e)));
  }));
  m_mic = mic;
  // True can also mean that a permission request is still open, in which case samples follow only
  // once it is granted.
  if (!mic->start()) {
    stop();
    throw ExtensionError("start: the microphone cannot start");
  }
}

void MicExtension::stop() {
  m_listener.reset();
  if (m_mic) m_mic->stop();
  m_mic.reset();
}

void registerMicExtension() {
  ExtensionContext::registerExtension(MicExtension::ID, [](const std::string&) {
    return std::make_unique<MicExtension>();
  });
}

}  // namespace rt
