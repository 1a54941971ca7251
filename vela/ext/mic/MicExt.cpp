/*
 * Passes microphone audio from the native extension to a single callback. start() stores the
 * callback and asks the extension to capture; status notices then reach onStatus(), which turns
 * the level text into bytes in a shared buffer and calls the callback. stop() ends this by
 * dropping the callback before it calls the extension. Errors raised by the extension calls are
 * traced here and do not reach the caller.
 */
#include "vela/ext/mic/MicExt.h"

#include <cmath>
#include <cstdlib>

#include "rt/core/Event.h"
#include "rt/core/Strings.h"
#include "rt/core/Trace.h"
#include "vela/codexinterface/RecorderUtil.h"

namespace vela {

MicExt& MicExt::instance() {
  if (!s_instance) s_instance.reset(new MicExt());
  return *s_instance;
}

void MicExt::destroyInstance() { s_instance.reset(); }

MicExt::MicExt() {
  m_context = rt::ExtensionContext::createExtensionContext(EXTENSION_ID, "");
  if (!m_context) {
    rt::trace("MicExt: context is null");
    return;
  }
  m_status = m_context->addEventListener(rt::StatusEvent::STATUS, [this](rt::Event& e) { onStatus(e); });
}

bool MicExt::start(Callback callback, int rateCode) {
  // Stored before the call, so a notice that arrives while capture is starting already finds its
  // receiver.
  m_callback = std::move(callback);
  try {
    // Thrown inside the try so that a missing context takes the same path as a refusal: traced,
    // then false.
    if (!m_context) throw rt::ExtensionError("context is null");
    m_context->call("start", {std::int64_t{RecorderUtil::rateHz(rateCode)}});
    return true;
  } catch (const std::exception& e) {
    rt::trace("MicExt start: ", e.what());
    return false;
  }
}

void MicExt::stop() {
  // Cleared first: a notice that arrives during the stop call is then ignored by onStatus().
  m_callback = nullptr;
  try {
    if (m_context) m_context->call("stop");
  } catch (const std::exception& e) {
    rt::trace("MicExt stop: ", e.what());
  }
}

void MicExt::appendSamples(const std::string& level, std::vector<std::uint8_t>& out) {
  for (std::string_view piece : rt::splitView(level, ',')) {
    const std::string item(piece);
    // A decimal number truncated toward zero, keeping its low 16 bits; anything else is 0.
    double v = 0;
    std::size_t b = item.find_first_not_of(" \t\r\n");
    if (b != std::string::npos) {
      char* end = nullptr;
      v = std::strtod(item.c_str() + b, &end);
      while (*end == ' ' || *end == '\t' || *end == '\r' || *end == '\n') ++end;
      if (*end != '\0' || !std::isfinite(v)) v = 0;
    }
    // Wraps the value into 0..65535 before the cast, which is undefined for a double out of range:
    // -1 becomes 65535 (bytes FF FF), 70000 becomes 4464 (bytes 70 11).
    double low = std::fmod(std::trunc(v), 65536.0);
    if (low < 0) low += 65536.0;
    auto s = static_cast<std::uint16_t>(low);
    out.push_back(static_cast<std::uint8_t>(s & 0xFF));
    out.push_back(static_cast<std::uint8_t>(s >> 8));
  }
}

void MicExt::onStatus(rt::Event& e) {
  auto* s = dynamic_cast<rt::StatusEvent*>(&e);
  // Only "record_data" notices carry audio; the extension's other notices are not chunks.
  if (!s || s->code != RECORD_DATA || !m_callback) return;
  m_buffer.clear();
  appendSamples(s->level, m_buffer);
  // The copy keeps the function alive while it runs, since start() and stop() both overwrite
  // m_callback.
  Callback callback = m_callback;  // the callback may stop or restart capture
  callback(m_buffer);
  m_buffer.clear();
}

}  // namespace vela
