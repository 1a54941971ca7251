#pragma once
// MicExtension: the native side of the microphone extension "com.zeto.ext.mic.MicExt", on the
// runtime's default microphone (SDL2 capture on the desktop, a WAV file headless).
//   "start" (rate in Hz, 1..192000): starts capture; 0. Raises ExtensionError when there is no
//       microphone or it cannot start.
//   "stop": stops capture; 0 (also when nothing runs).
// While capturing, every chunk goes out as a status notice with the code "record_data" and the
// chunk's 16-bit samples as comma-separated decimal integers in the level text.
#include <memory>
#include <optional>
#include <string>

#include "rt/core/Connection.h"
#include "rt/ext/ExtensionContext.h"

namespace rt {

class Microphone;
class MicSampleEvent;

class MicExtension : public Extension {
public:
  static constexpr const char* ID = "com.zeto.ext.mic.MicExt";
  static constexpr const char* RECORD_DATA = "record_data";

  ~MicExtension() override;
  ExtensionValue call(const std::string& name, const std::vector<ExtensionValue>& args) override;
  void dispose() override { stop(); }

  // The level text of a chunk: its samples joined by commas.
  static std::string levelText(const MicSampleEvent& chunk);

private:
  void start(int rate);
  void stop();
  std::shared_ptr<Microphone> m_mic;
  std::optional<Connection> m_listener;
};

// Registers the microphone extension under its identifier.
void registerMicExtension();

}  // namespace rt
