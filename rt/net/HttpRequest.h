#pragma once
// HttpRequest: one request at a time, as an event source (URL-loader style) and with
// optional callbacks. Hold it by std::shared_ptr: reports reach it through a weak_ptr, so
// a request whose owner has dropped it reports nothing; close() cancels and silences it.
//
// Events, on the loop thread: ProgressEvent::PROGRESS (download for load(), upload for
// upload()), then StatusEvent::HTTP_STATUS when a status arrived, then COMPLETE (and, for
// an upload, DataEvent::UPLOAD_COMPLETE_DATA with the reply) on a 2xx reply, or
// ErrorEvent::IO_ERROR / SECURITY_ERROR. A status outside 2xx is an IO_ERROR whose
// errorID is NetError::HTTP_STATUS; status() and data() still hold the reply.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "rt/core/EventDispatcher.h"
#include "rt/net/HttpResponse.h"
#include "rt/net/NetworkService.h"
#include "rt/net/URLRequest.h"

namespace rt {

class HttpRequest : public EventDispatcher {
public:
  // service: the transfers' runner; the current runtime's when null.
  explicit HttpRequest(NetworkService* service = nullptr);
  ~HttpRequest() override;
  static std::shared_ptr<HttpRequest> create(NetworkService* service = nullptr) {
    return std::make_shared<HttpRequest>(service);
  }

  // Starts a request; one still running is closed first.
  void load(const URLRequest& request);
  // Multipart upload of a file or bytes under fieldName, with extra fields. With GET the
  // request's variables go to the query string, with POST they become form fields.
  void upload(const URLRequest& request, UploadSource source, const std::string& fieldName = "Filedata",
              std::vector<std::pair<std::string, std::string>> fields = {});
  // Cancels the running request; nothing is reported for it afterwards.
  void close();

  bool busy() const { return m_transfer != 0; }
  const std::string& data() const { return m_response.body; }
  int status() const { return m_response.status; }
  const HttpResponse& response() const { return m_response; }
  // Hands the body over to a caller that keeps it (a large download is then held once):
  // data() and the response's body read empty afterwards.
  std::string takeBody() { return std::move(m_response.body); }
  const std::string& url() const { return m_url; }
  double bytesLoaded() const { return m_loaded; }
  double bytesTotal() const { return m_total; }

  // Optional callbacks, run after the matching events.
  std::function<void(double loaded, double total)> onProgress;
  std::function<void(const HttpResponse&)> onComplete;  // every ending: success or error

private:
  void begin(const URLRequest& request, std::optional<MultipartUpload> upload);
  void progress(double loaded, double total);
  void finished(const HttpResponse& r);

  NetworkService* m_service;
  std::weak_ptr<const void> m_serviceAlive;
  NetworkService::TransferId m_transfer = 0;
  std::uint64_t m_generation = 0;  // moves on with every begin and close
  bool m_isUpload = false;
  std::string m_url;
  HttpResponse m_response;
  double m_loaded = 0, m_total = 0;
};

using HttpRequestPtr = std::shared_ptr<HttpRequest>;

}  // namespace rt
