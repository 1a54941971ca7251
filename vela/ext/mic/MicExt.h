#pragma once
// MicExt: the microphone capture extension, one object for the run. The extension delivers
// audio as status notices with the code "record_data" whose level text holds the chunk's
// samples as comma-separated decimal integers; each chunk reaches the callback as 16-bit
// little-endian samples, in one buffer that is emptied as soon as the callback returns.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rt/core/Connection.h"
#include "rt/ext/ExtensionContext.h"

namespace rt {
class Event;
}

namespace vela {

class MicExt {
public:
  static constexpr const char* EXTENSION_ID = "com.zeto.ext.mic.MicExt";
  static constexpr const char* RECORD_DATA = "record_data";
  using Callback = std::function<void(std::vector<std::uint8_t>& chunk)>;

  static MicExt& instance();
  // Drops the object and its extension context; the next instance() makes them anew.
  static void destroyInstance();

  // Stores the callback and starts capture at the rate code's sample rate (44: 44100 Hz,
  // 22: 22050 Hz, n: n x 1000 Hz). False when the extension refused or is missing.
  bool start(Callback callback, int rateCode);
  // Forgets the callback, then stops capture; never fails.
  void stop();

  // The samples of one level text, as 16-bit little-endian values appended to out.
  static void appendSamples(const std::string& level, std::vector<std::uint8_t>& out);

private:
  MicExt();
  void onStatus(rt::Event& e);

  std::shared_ptr<rt::ExtensionContext> m_context;
  rt::Connection m_status;
  Callback m_callback;
  std::vector<std::uint8_t> m_buffer;
  static inline std::unique_ptr<MicExt> s_instance;
};

}  // namespace vela
