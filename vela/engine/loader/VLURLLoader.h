#pragma once
// VLURLLoader: a text or byte download answered from the open content package first and from
// the network otherwise. A packaged entry is answered inside loadByUrl (COMPLETE before it
// returns), so callers listen before they call; network downloads complete later with
// COMPLETE, ErrorEvent::IO_ERROR or ErrorEvent::SECURITY_ERROR, after ProgressEvents.
//
// Every download is capped at maxBytes (packaged entries too) and keeps the network
// service's time-outs.
#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>

#include "rt/core/EventDispatcher.h"
#include "rt/net/HttpRequest.h"
#include "rt/net/URLRequest.h"

namespace vela {

class VLURLLoader : public rt::EventDispatcher {
public:
  enum class DataFormat { TEXT, BINARY };
  // The largest body a download may have (the network service's own cap applies too).
  static inline std::size_t maxBytes = 64u * 1024u * 1024u;
  // The limits of a download: the service's time-outs and redirects, the body capped.
  static rt::NetworkLimits limits();

  explicit VLURLLoader(DataFormat format = DataFormat::TEXT) : dataFormat(format) {}
  static std::shared_ptr<VLURLLoader> create(DataFormat format = DataFormat::TEXT) {
    return std::make_shared<VLURLLoader>(format);
  }
  ~VLURLLoader() override;

  void loadByUrl(const std::string& url);
  // Stops a download; nothing is reported for it afterwards.
  void close();

  DataFormat dataFormat;
  // This download's own cap on the body when it is smaller than maxBytes (0: maxBytes alone).
  std::size_t maxBody = 0;
  // The text (UTF-8) or the bytes.
  const std::string& data() const { return m_data; }
  // Hands the text or bytes over to a caller that keeps them: data() reads empty afterwards.
  std::string takeData() { return std::move(m_data); }
  double bytesLoaded() const { return m_loaded; }
  double bytesTotal() const { return m_total; }
  // Whether the last answer came from the package.
  bool fromPackage() const { return m_fromPackage; }

private:
  void finish(const rt::HttpResponse& r);
  std::size_t cap() const { return maxBody == 0 ? maxBytes : std::min(maxBody, maxBytes); }
  rt::HttpRequestPtr m_request;
  std::string m_data;
  double m_loaded = 0, m_total = 0;
  bool m_fromPackage = false;
};

using VLURLLoaderPtr = std::shared_ptr<VLURLLoader>;

}  // namespace vela
