/*
 * Turns a media path into a playable address by asking the URL service, or hands the path back
 * when bModifyMediaURL is off. The first load asks for the service's minute, and onTimeReply
 * stores the clock offset in the static s_diff and goes on to the signed request; later loads
 * start with the signed request. Both replies are parsed by readReply, and a load ends in complete
 * or fail. Listeners must be added before load, because COMPLETE can be sent before it returns.
 */
#include "vela/engine/loader/VLRtmpURL.h"

#include <pugixml.hpp>

#include <cctype>
#include <charconv>
#include <optional>

#include "rt/core/Event.h"
#include "rt/core/Runtime.h"
#include "rt/core/Strings.h"
#include "rt/core/Trace.h"
#include "rt/data/XmlNode.h"
#include "rt/net/HttpResponse.h"
#include "rt/net/NetworkService.h"
#include "rt/net/URLRequest.h"
#include "vela/common/encoder/MD5.h"
#include "vela/common/util/StrUtil.h"
#include "vela/engine/VLConfig.h"

namespace vela {

namespace {
// The whole trimmed text has to be one integer that fits 64 bits: " 12 " gives 12, while "12a", an
// empty text and a null pointer give nothing.
std::optional<std::int64_t> readInt(const char* text) {
  if (!text) return std::nullopt;
  const std::string_view v = rt::trimView(text);
  std::int64_t n = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  if (ec != std::errc() || end != v.data() + v.size() || v.empty()) return std::nullopt;
  return n;
}

// The reply's root element, or the error it gives (text, id).
struct Reply {
  // Kept beside root because a pugixml node is just a handle into its document and would dangle
  // without it.
  std::shared_ptr<pugi::xml_document> doc;
  pugi::xml_node root;
  std::string errText;
  int errId = 0;
  bool ok() const { return errId == 0 && root; }
};

// Success needs an errID of exactly 0. A missing one, "abc" or 5000000000, which is beyond 32
// bits, is an error with id -1, while "7" is error 7.
Reply readReply(const std::string& body) {
  Reply r;
  rt::XmlError err;
  r.doc = rt::parseXmlDocument(body, &err);
  if (!r.doc) {
    if (err.code == rt::XmlErrorCode::None || err.code == rt::XmlErrorCode::NoElement) {
      r.errText = VLRtmpURL::ERR_XML_NULL;
      r.errId = -1;
    } else {
      r.errText = err.message;
      r.errId = err.codeValue();
    }
    return r;
  }
  r.root = r.doc->document_element();
  if (!r.root) {
    r.errText = VLRtmpURL::ERR_XML_NULL;
    r.errId = -1;
    return r;
  }
  const pugi::xml_attribute e = r.root.attribute("errID");
  const std::optional<std::int64_t> id = e ? readInt(e.value()) : std::nullopt;
  if (!id || *id != 0) {
    r.errText = r.root.attribute("errMsg").value();
    // An id that is no integer, or none that fits, reads as the absent one.
    r.errId = id && *id >= INT32_MIN && *id <= INT32_MAX && *id != 0 ? static_cast<int>(*id) : -1;
  }
  return r;
}
}  // namespace

VLRtmpURL::VLRtmpURL() = default;
VLRtmpURL::~VLRtmpURL() = default;

std::int64_t VLRtmpURL::deviceMinute() { return rt::Runtime::wallClockMs() / 60000; }

bool VLRtmpURL::isAllowedAddress(const std::string& address) {
  const std::size_t colon = address.find(':');
  if (colon == std::string::npos || colon == 0) return false;
  const std::string scheme = rt::lower(address.substr(0, colon));
  return scheme == "rtmp" || scheme == "rtmps" || scheme == "http" || scheme == "https";
}

bool VLRtmpURL::isStreamingAddress(const std::string& address) {
  return address.rfind("rtmp:", 0) == 0 || address.rfind("rtmps:", 0) == 0;
}

void VLRtmpURL::load(const std::string& path) {
  // m_url starts as the path, so url() still gives the path after a failure.
  m_path = m_url = path;
  if (!VLConfig::bModifyMediaURL) {
    complete();
    return;
  }
  if (s_diff == DIFF_UNKNOWN) sendTimeRequest();
  else sendSignedRequest();
}

void VLRtmpURL::sendTimeRequest() {
  rt::URLRequest req(VLConfig::mediaServer);
  req.variables.set("isTime", "y");
  req.variables.set("url", m_path);
  req.variables.set("uid", VLConfig::userID);
  req.variables.set("unic", StrUtil::getUnic());
  rt::NetworkService::get().fetch(req, m_alive, [this](const rt::HttpResponse& r) { onTimeReply(r); });
}

void VLRtmpURL::sendSignedRequest() {
  // The service's present minute: if the device read 1005 when the service said 1000, s_diff is 5,
  // and at device minute 1008 the key is 1003. It is worked out once, so the key field and the
  // digest agree even if the minute turns in between.
  const std::string key = std::to_string(deviceMinute() - s_diff);
  rt::URLRequest req(VLConfig::mediaServer);
  req.variables.set("url", m_path);
  req.variables.set("key", key);
  req.variables.set("uid", VLConfig::userID);
  req.variables.set("enc", MD5::encode(VLConfig::mediaSignHead + key + VLConfig::mediaSignTail + VLConfig::userID));
  req.variables.set("unic", StrUtil::getUnic());
  rt::NetworkService::get().fetch(req, m_alive, [this](const rt::HttpResponse& r) { onSignedReply(r); });
}

void VLRtmpURL::onTimeReply(const rt::HttpResponse& r) {
  if (!r.ok()) return fail(r.errorText, r.errorID);
  const Reply reply = readReply(r.body);
  if (!reply.ok()) return fail(reply.errText, reply.errId);
  const std::string address = reply.root.attribute("rtmpURL").value();
  // A streaming address here settles the load without teaching an offset, so s_diff stays unknown
  // and the next load asks for the time again.
  if (isStreamingAddress(address)) {
    m_url = address;
    complete();
    return;
  }
  const std::optional<std::int64_t> server = readInt(reply.root.attribute("serverTime").value());
  const std::int64_t d = server ? deviceMinute() - *server : 0;
  // A minute that does not give an offset of the run's range is no server time either.
  if (!server || d <= DIFF_UNKNOWN || d > INT32_MAX) return fail(ERR_SERVER_TIME, -1);
  s_diff = static_cast<std::int32_t>(d);
  sendSignedRequest();
}

void VLRtmpURL::onSignedReply(const rt::HttpResponse& r) {
  if (!r.ok()) return fail(r.errorText, r.errorID);
  const Reply reply = readReply(r.body);
  if (!reply.ok()) return fail(reply.errText, reply.errId);
  const std::string address = reply.root.attribute("rtmpURL").value();
  if (address.empty()) return fail(ERR_NO_ADDRESS, -1);
  // m_url is assigned after this test, so a refused address does not show in url().
  if (!isAllowedAddress(address)) {
    rt::trace("media URL service: a streaming address of an unknown scheme is refused");
    return fail(ERR_SCHEME, -1);
  }
  m_url = address;
  complete();
}

void VLRtmpURL::complete() {
  rt::Event e(rt::Event::COMPLETE);
  dispatchEvent(e);
}

void VLRtmpURL::fail(const std::string& text, int id) {
  rt::ErrorEvent e(rt::ErrorEvent::ERROR, text, id);
  dispatchEvent(e);
}

}  // namespace vela
