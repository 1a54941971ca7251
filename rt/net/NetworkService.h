#pragma once
// NetworkService: runs every HTTP transfer (and file: URL reads) on one worker thread with
// libcurl's multi interface, so transfers run in parallel. Results come back on the loop
// thread, in order, through Runtime::post. A cancelled transfer reports nothing more.
//
// Registered with the runtime (Runtime::service<NetworkService>()); get() makes one on
// first use. HttpRequest is the event-dispatching front; fetch() is the callback front.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "rt/net/HttpResponse.h"
#include "rt/net/URLRequest.h"

namespace rt {

class Runtime;

// The file part of a multipart upload: a file read while the transfer runs, or bytes.
struct UploadSource {
  bool isFile = false;
  std::string path;
  std::string bytes;
  std::string fileName;  // the name sent; for a file, its base name when empty
  std::string contentType = "application/octet-stream";

  static UploadSource file(std::string path, std::string fileName = {});
  static UploadSource data(std::string bytes, std::string fileName);
};

struct MultipartUpload {
  std::string fieldName = "Filedata";
  UploadSource source;
  std::vector<std::pair<std::string, std::string>> fields;  // extra form fields, in order
};

// Called on the loop thread. progress: bytes received and expected (0 when unknown);
// uploadProgress: bytes sent and to send; done: exactly once, unless cancelled.
// data: when set, the body of a successful (2xx, or file:) reply is handed over in order as
// it arrives, all of it before done, and done's response carries no body; the body limit
// holds all the same. Other replies keep their body in the response.
struct TransferHandlers {
  std::function<void(double loaded, double total)> progress;
  std::function<void(double sent, double total)> uploadProgress;
  std::function<void(const HttpResponse&)> done;
  std::function<void(const char* bytes, std::size_t size)> data;
};

class NetworkService {
public:
  explicit NetworkService(Runtime& runtime);
  ~NetworkService();
  NetworkService(const NetworkService&) = delete;
  NetworkService& operator=(const NetworkService&) = delete;

  // The current runtime's service, made and registered on first use (loop thread).
  static NetworkService& get();

  // Defaults for requests that carry no limits of their own.
  const NetworkLimits& limits() const { return m_limits; }
  void setLimits(const NetworkLimits& l) { m_limits = l; }
  // Schemes a transfer may use; redirects are limited to http and https.
  static bool isAllowedScheme(const std::string& scheme);

  using TransferId = std::uint64_t;
  // Starts a transfer (loop thread). With an upload, the body is multipart/form-data.
  TransferId start(const URLRequest& request, std::optional<MultipartUpload> upload, TransferHandlers handlers);
  // Stops a transfer; none of its handlers runs afterwards. Unknown ids are ignored.
  void cancel(TransferId id);
  // Transfers started and not yet reported or cancelled.
  std::size_t activeCount() const;
  // Expires when the service goes (with its runtime); holders of a raw pointer check it.
  std::weak_ptr<const void> lifetime() const { return m_lifetime; }

  // Callback front: done runs on the loop thread with the response.
  TransferId fetch(const URLRequest& request, std::function<void(const HttpResponse&)> done);
  // As above, but nothing is reported once owner has gone.
  TransferId fetch(const URLRequest& request, std::weak_ptr<const void> owner,
                   std::function<void(const HttpResponse&)> done);

private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
  NetworkLimits m_limits;
  std::shared_ptr<const int> m_lifetime = std::make_shared<const int>(0);
};

}  // namespace rt
