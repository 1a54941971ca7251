#pragma once
// VLRtmpURL: asks the media-URL service (VLConfig::mediaServer) for the streaming address of a
// video's host-relative path. The first request of a run asks for the service's minute and
// learns the offset of the device's clock from it; every request then carries the service's
// current minute and an MD5 digest over it and the user id. One object serves one load; the
// answer is COMPLETE (url() is the address) or an ErrorEvent (ERROR) with a text and an id.
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "rt/core/EventDispatcher.h"

namespace rt {
struct HttpResponse;
}

namespace vela {

class VLRtmpURL : public rt::EventDispatcher {
public:
  static constexpr std::int32_t DIFF_UNKNOWN = std::numeric_limits<std::int32_t>::min();
  static constexpr const char* ERR_XML_NULL = "xml is null";
  static constexpr const char* ERR_SERVER_TIME = "서버 시간 정보 오류";
  static constexpr const char* ERR_NO_ADDRESS = "no streaming address";
  static constexpr const char* ERR_SCHEME = "streaming address refused";

  VLRtmpURL();
  ~VLRtmpURL() override;

  void load(const std::string& path);
  // The streaming address after COMPLETE (the path itself when the service is not asked).
  const std::string& url() const { return m_url; }

  // The learned offset (device minute minus service minute), kept for the whole run.
  static std::int32_t diff() { return s_diff; }
  static void resetDiff() { s_diff = DIFF_UNKNOWN; }
  // Addresses handed on: the streaming schemes (rtmp, rtmps), or http and https.
  static bool isAllowedAddress(const std::string& address);
  // A streaming address in a time reply, which ends the request at once ("rtmp:", "rtmps:").
  static bool isStreamingAddress(const std::string& address);

private:
  void sendTimeRequest();
  void sendSignedRequest();
  void onTimeReply(const rt::HttpResponse& r);
  void onSignedReply(const rt::HttpResponse& r);
  void complete();
  void fail(const std::string& text, int id);
  static std::int64_t deviceMinute();

  static inline std::int32_t s_diff = DIFF_UNKNOWN;
  std::string m_path;
  std::string m_url;
  std::shared_ptr<const int> m_alive = std::make_shared<const int>(0);
};

}  // namespace vela
