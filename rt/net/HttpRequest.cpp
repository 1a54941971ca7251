/*
 * Turns one NetworkService transfer at a time into events and callbacks. begin closes the old
 * transfer, resets the reply and starts the new one with handlers that reach this object through a
 * weak_ptr; progress and finished then run on the loop thread. m_generation ties the steps
 * together: begin and close move it, and the reporting methods compare it after running a listener
 * to learn whether their request is still the current one.
 */
#include "rt/net/HttpRequest.h"

#include "rt/core/Trace.h"
#include "rt/net/DataEvent.h"

namespace rt {

HttpRequest::HttpRequest(NetworkService* service)
    : m_service(service ? service : &NetworkService::get()), m_serviceAlive(m_service->lifetime()) {}

HttpRequest::~HttpRequest() { close(); }

void HttpRequest::load(const URLRequest& request) { begin(request, std::nullopt); }

void HttpRequest::upload(const URLRequest& request, UploadSource source, const std::string& fieldName,
                         std::vector<std::pair<std::string, std::string>> fields) {
  MultipartUpload up;
  up.fieldName = fieldName.empty() ? "Filedata" : fieldName;
  up.source = std::move(source);
  up.fields = std::move(fields);
  begin(request, std::move(up));
}

void HttpRequest::close() {
  ++m_generation;
  if (!m_transfer) return;
  // The service may be destroyed before this request; the expired token then prevents a call
  // through a dangling pointer.
  if (!m_serviceAlive.expired()) m_service->cancel(m_transfer);
  m_transfer = 0;
}

void HttpRequest::begin(const URLRequest& request, std::optional<MultipartUpload> upload) {
  close();
  ++m_generation;
  m_isUpload = upload.has_value();
  m_url = request.url;
  m_response = HttpResponse{};
  m_loaded = m_total = 0;
  std::weak_ptr<EventDispatcher> weak = weak_from_this();
  if (weak.expired()) trace("HttpRequest: not held by a shared_ptr, nothing will be reported (", request.url, ")");
  TransferHandlers h;
  auto onProgressFn = [weak](double loaded, double total) {
    if (auto self = std::static_pointer_cast<HttpRequest>(weak.lock())) self->progress(loaded, total);
  };
  // An upload reports the bytes sent, not those of the reply.
  if (m_isUpload) h.uploadProgress = onProgressFn;
  else h.progress = onProgressFn;
  h.done = [weak](const HttpResponse& r) {
    if (auto self = std::static_pointer_cast<HttpRequest>(weak.lock())) self->finished(r);
  };
  if (m_serviceAlive.expired()) {
    trace("HttpRequest: the network service has gone (", request.url, ")");
    return;
  }
  m_transfer = m_service->start(request, std::move(upload), std::move(h));
}

void HttpRequest::progress(double loaded, double total) {
  m_loaded = loaded;
  m_total = total;
  const std::uint64_t generation = m_generation;
  ProgressEvent e(ProgressEvent::PROGRESS, loaded, total);
  dispatchEvent(e);
  // Skipped when a listener of the event closed this request or began another.
  if (onProgress && m_transfer && m_generation == generation) {
    auto fn = onProgress;
    fn(loaded, total);
  }
}

void HttpRequest::finished(const HttpResponse& r) {
  // Cleared first, so busy() is false in the listeners and a close() there has no transfer to
  // cancel.
  m_transfer = 0;
  m_response = r;
  if (!m_isUpload && r.ok()) {
    m_loaded = double(r.body.size());
    // With no announced total, a 1200-byte body ends as 1200 of 1200.
    if (m_total < m_loaded) m_total = m_loaded;
  }
  // A listener may start a new request; reports of this one end there.
  const std::uint64_t generation = m_generation;
  auto stillThis = [&] { return m_generation == generation; };
  if (r.status > 0) {
    StatusEvent s(StatusEvent::HTTP_STATUS, {}, {}, r.status);
    dispatchEvent(s);
    if (!stillThis()) return;
  }
  if (r.ok()) {
    Event c(Event::COMPLETE);
    dispatchEvent(c);
    if (!stillThis()) return;
    if (m_isUpload) {
      DataEvent d(DataEvent::UPLOAD_COMPLETE_DATA, r.body);
      dispatchEvent(d);
      if (!stillThis()) return;
    }
  } else {
    ErrorEvent e(r.error == NetErrorKind::Security ? ErrorEvent::SECURITY_ERROR : ErrorEvent::IO_ERROR, r.errorText,
                 r.errorID);
    dispatchEvent(e);
    if (!stillThis()) return;
  }
  if (onComplete) {
    // Run from a copy, since the callback may replace onComplete.
    auto fn = onComplete;
    fn(m_response);
  }
}

}  // namespace rt
