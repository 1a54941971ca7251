/*
 * Runs transfers on one worker thread that drives a curl multi handle, and reports progress, body
 * bytes and endings on the loop thread through Runtime::post. start builds a Transfer, enters its
 * Control in the loop thread's live table and queues the Transfer for the worker, which owns it
 * from then on. curl's callbacks leave figures and bytes in the Control under its mutex and post a
 * delivery; finish turns curl's result into an HttpResponse and posts the ending. cancel marks a
 * live Control finished, so posts already queued do nothing, and asks the worker to drop the
 * transfer.
 */
#include "rt/net/NetworkService.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <strings.h>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "rt/core/Runtime.h"
#include "rt/core/Trace.h"
#include "rt/net/Url.h"
#include "rt/net/UrlCodec.h"

namespace rt {

UploadSource UploadSource::file(std::string path, std::string fileName) {
  UploadSource s;
  s.isFile = true;
  // Worked out before path is moved from below. A path ending in photo.png gives photo.png as the
  // name sent.
  if (fileName.empty()) fileName = std::filesystem::path(path).filename().string();
  s.path = std::move(path);
  s.fileName = std::move(fileName);
  return s;
}

UploadSource UploadSource::data(std::string bytes, std::string fileName) {
  UploadSource s;
  s.bytes = std::move(bytes);
  s.fileName = std::move(fileName);
  return s;
}

bool NetworkService::isAllowedScheme(const std::string& scheme) {
  return scheme == "http" || scheme == "https" || scheme == "file";
}

namespace {

// Shared between the loop thread and the worker for one transfer.
struct Control {
  NetworkService::TransferId id = 0;
  TransferHandlers handlers;        // loop thread only
  bool finished = false;            // loop thread only: cancelled or reported
  std::atomic<bool> abort{false};   // set by cancel, read by the worker
  std::mutex mutex;                 // guards the figures below
  double dl = 0, dlTotal = 0, ul = 0, ulTotal = 0;
  // True from the posting of a progress report until it is delivered. Figures that change
  // meanwhile overwrite the ones above instead of queueing another post.
  bool progressPosted = false;
  std::string pendingData;  // body bytes not yet handed to handlers.data
  bool dataPosted = false;
  // The figures last reported. They start at -1, which no real figure equals, so the first report
  // counts as a change.
  double shownDl = -1, shownDlTotal = -1, shownUl = -1, shownUlTotal = -1;  // loop thread only
};

// The transfers the loop thread still expects reports for. Posted work holds it, so a
// report that arrives after the service has gone finds it and does nothing.
struct LoopState {
  std::unordered_map<NetworkService::TransferId, std::shared_ptr<Control>> live;
};

// What curl needs for one transfer, held on the heap because the handle keeps raw pointers to this
// object, its error buffer and its POST body. The loop thread fills it in; once queued it belongs
// to the worker.
struct Transfer {
  std::shared_ptr<Control> ctl;
  void* owner = nullptr;  // the service's Impl
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  curl_mime* mime = nullptr;
  std::optional<Url> parsed;  // the URL fetched: the handle is curl's (CURLOPT_CURLU)
  std::string url;
  std::string postBody;
  std::size_t cap = 0;
  std::size_t received = 0;  // body bytes of the reply, kept or handed over
  bool streamBody = false;   // handlers.data takes the body of a successful reply
  bool tooLarge = false;
  bool malformed = false;     // the reply broke HTTP's framing
  std::string contentLength;  // of the current reply, as first sent
  bool isHttp = true;
  HttpResponse response;
  char errorBuffer[CURL_ERROR_SIZE] = {0};

  ~Transfer() {
    // The handle goes first, as it still refers to the form, the header list and, through
    // CURLOPT_CURLU, to parsed, which is destroyed after this body.
    if (easy) curl_easy_cleanup(easy);
    if (mime) curl_mime_free(mime);
    if (headers) curl_slist_free_all(headers);
  }
};

bool hasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

struct CurlGlobal {
  CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

}  // namespace

struct NetworkService::Impl {
  Runtime* runtime;
  std::shared_ptr<LoopState> loop = std::make_shared<LoopState>();
  TransferId nextId = 1;

  CURLM* multi = nullptr;
  std::thread worker;
  std::mutex mutex;  // guards the queues below
  std::deque<std::unique_ptr<Transfer>> adds;
  std::vector<TransferId> cancels;
  bool stop = false;
  std::map<TransferId, std::unique_ptr<Transfer>> running;  // worker only

  explicit Impl(Runtime& rt) : runtime(&rt) {
    static CurlGlobal global;
    multi = curl_multi_init();
    // Started last, since run uses the multi handle and the queues straight away.
    worker = std::thread([this] { run(); });
  }

  ~Impl() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      stop = true;
    }
    curl_multi_wakeup(multi);
    // The worker must be out of run before the multi handle it uses is freed. The wakeup above
    // cuts short its wait in curl_multi_poll.
    worker.join();
    curl_multi_cleanup(multi);
  }

  void wake() { curl_multi_wakeup(multi); }

  // --- worker thread
  void run() {
    // Each round takes the queued work, lets curl advance the transfers, reports those that ended,
    // then sleeps. The mutex is held just for the swap, so start and cancel on the loop thread do
    // not wait for network work.
    for (;;) {
      std::deque<std::unique_ptr<Transfer>> toAdd;
      std::vector<TransferId> toCancel;
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (stop) break;
        toAdd.swap(adds);
        toCancel.swap(cancels);
      }
      for (auto& t : toAdd) {
        // Cancelled before it was added: the Transfer is freed with toAdd and nothing is posted.
        // Its id in toCancel then matches no running entry and is skipped.
        if (t->ctl->abort) continue;
        if (curl_multi_add_handle(multi, t->easy) != CURLM_OK) {
          finish(*t, CURLE_FAILED_INIT);
          continue;
        }
        TransferId id = t->ctl->id;
        running.emplace(id, std::move(t));
      }
      for (TransferId id : toCancel) {
        auto it = running.find(id);
        if (it == running.end()) continue;
        curl_multi_remove_handle(multi, it->second->easy);
        running.erase(it);
      }
      int stillRunning = 0;
      curl_multi_perform(multi, &stillRunning);
      int queued = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
        if (msg->msg != CURLMSG_DONE) continue;
        Transfer* found = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &found);
        // Read before the handle is removed, since the message behind msg does not survive
        // curl_multi_remove_handle.
        CURLcode code = msg->data.result;
        curl_multi_remove_handle(multi, msg->easy_handle);
        if (!found) continue;
        TransferId id = found->ctl->id;
        finish(*found, code);
        running.erase(id);
      }
      // Sleeps for up to 200 ms, less when a socket is ready or when start, cancel or the
      // destructor calls curl_multi_wakeup.
      curl_multi_poll(multi, nullptr, 0, 200, nullptr);
    }
    // Transfers still running at shutdown are detached and freed without a report.
    for (auto& [id, t] : running) curl_multi_remove_handle(multi, t->easy);
    running.clear();
  }

  static size_t onWrite(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    // A cap of 0 means no limit. With a cap of 1000 and 900 bytes received, a block of 100 still
    // fits and one of 101 fails the transfer; finish reads tooLarge, because curl itself sees just
    // a failed write.
    if (t->cap && t->received + n > t->cap) {
      t->tooLarge = true;
      return 0;  // aborts the transfer
    }
    t->received += n;
    if (t->streamBody) {
      long status = 0;
      curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
      // Only a successful reply is streamed. The body of, say, a 404 goes to response.body
      // instead, so an error page is not mixed into the caller's data. A file URL has no status
      // and is streamed as it is.
      if (!t->isHttp || (status >= 200 && status <= 299)) {
        auto& ctl = *t->ctl;
        bool post = false;
        {
          std::lock_guard<std::mutex> lock(ctl.mutex);
          ctl.pendingData.append(data, n);
          if (!ctl.dataPosted) post = ctl.dataPosted = true;
        }
        if (post) {
          // The post owns the Control, since the Transfer may be freed before it runs.
          auto keep = t->ctl;
          static_cast<Impl*>(t->owner)->runtime->post([keep] { deliverData(*keep); });
        }
        return n;
      }
    }
    t->response.body.append(data, n);
    return n;
  }

  // Hands the body bytes that arrived since the last call to handlers.data (loop thread).
  static void deliverData(Control& ctl) {
    std::string chunk;
    {
      // Flag and bytes change under one lock: bytes that arrive after it find dataPosted false and
      // cause a new post, so none are left behind.
      std::lock_guard<std::mutex> lock(ctl.mutex);
      ctl.dataPosted = false;
      chunk.swap(ctl.pendingData);
    }
    if (ctl.finished || chunk.empty() || !ctl.handlers.data) return;
    // Called through a copy, because a cancel() inside the handler resets ctl.handlers and would
    // destroy the function while it runs.
    auto fn = ctl.handlers.data;
    fn(chunk.data(), chunk.size());
  }

  static size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    std::string line(data, n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.rfind("HTTP/", 0) == 0) {
      t->response.headers.clear();  // a new response (after a redirect or 100 Continue)
      t->contentLength.clear();
    } else if (auto colon = line.find(':'); colon != std::string::npos) {
      std::string name = line.substr(0, colon);
      std::string value = line.substr(colon + 1);
      std::size_t start = value.find_first_not_of(" \t");
      value = start == std::string::npos ? "" : value.substr(start);
      if (!sameLength(name, value, t->contentLength)) {
        t->malformed = true;
        return 0;  // aborts the transfer
      }
      t->response.headers.emplace_back(std::move(name), std::move(value));
    }
    return n;
  }

  // False when a Content-Length header disagrees with one before it in the same reply,
  // or lists different values: the body's end would be ambiguous.
  static bool sameLength(const std::string& name, const std::string& value, std::string& seen) {
    if (name.size() != 14 || strncasecmp(name.c_str(), "Content-Length", 14) != 0) return true;
    std::size_t start = 0;
    for (;;) {
      std::size_t comma = value.find(',', start);
      std::string item = value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
      std::size_t a = item.find_first_not_of(" \t"), b = item.find_last_not_of(" \t");
      item = a == std::string::npos ? std::string() : item.substr(a, b - a + 1);
      // The first value becomes the reference and later ones must match it as text. The value "10,
      // 10" passes; "10, 12" fails at the second item, and so does a second header with 12 after
      // one with 10.
      if (seen.empty()) seen = item;
      else if (item != seen) return false;
      if (comma == std::string::npos) return true;
      start = comma + 1;
    }
  }

  static int onProgress(void* user, curl_off_t dlTotal, curl_off_t dl, curl_off_t ulTotal, curl_off_t ul) {
    auto* t = static_cast<Transfer*>(user);
    auto& ctl = *t->ctl;
    // A non-zero return makes curl end the transfer, so a cancelled one can stop even before the
    // worker reads the cancel queue.
    if (ctl.abort) return 1;
    bool post = false;
    {
      std::lock_guard<std::mutex> lock(ctl.mutex);
      bool changed = ctl.dl != double(dl) || ctl.dlTotal != double(dlTotal) || ctl.ul != double(ul) ||
                     ctl.ulTotal != double(ulTotal);
      ctl.dl = double(dl);
      ctl.dlTotal = double(dlTotal);
      ctl.ul = double(ul);
      ctl.ulTotal = double(ulTotal);
      if (changed && !ctl.progressPosted) post = ctl.progressPosted = true;
    }
    if (post) static_cast<Impl*>(t->owner)->postProgress(t->ctl);
    return 0;
  }

  // Delivers the latest figures of a transfer on the loop thread (one post at a time).
  void postProgress(const std::shared_ptr<Control>& ctl) {
    runtime->post([ctl] { deliverProgress(*ctl); });
  }

  static void deliverProgress(Control& ctl) {
    double dl, dlTotal, ul, ulTotal;
    {
      std::lock_guard<std::mutex> lock(ctl.mutex);
      ctl.progressPosted = false;
      dl = ctl.dl, dlTotal = ctl.dlTotal, ul = ctl.ul, ulTotal = ctl.ulTotal;
    }
    if (ctl.finished) return;
    // Each direction is reported when it differs from what was last shown and is not 0 of 0. A
    // download at 0 of 500 is reported; an idle upload side is not.
    if ((ul != ctl.shownUl || ulTotal != ctl.shownUlTotal) && (ul > 0 || ulTotal > 0)) {
      ctl.shownUl = ul;
      ctl.shownUlTotal = ulTotal;
      if (ctl.handlers.uploadProgress) {
        auto fn = ctl.handlers.uploadProgress;
        fn(ul, ulTotal);
      }
    }
    if (ctl.finished) return;
    if ((dl != ctl.shownDl || dlTotal != ctl.shownDlTotal) && (dl > 0 || dlTotal > 0)) {
      ctl.shownDl = dl;
      ctl.shownDlTotal = dlTotal;
      if (ctl.handlers.progress) {
        auto fn = ctl.handlers.progress;
        fn(dl, dlTotal);
      }
    }
  }

  static void describe(HttpResponse& r, NetErrorKind kind, int id, const std::string& text) {
    r.error = kind;
    r.errorID = id;
    r.errorText = text;
  }

  // Worker: turns the curl result into a response and posts it to the loop thread.
  void finish(Transfer& t, CURLcode code) {
    HttpResponse& r = t.response;
    long status = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    r.status = t.isHttp ? int(status) : 0;
    char* effective = nullptr;
    curl_easy_getinfo(t.easy, CURLINFO_EFFECTIVE_URL, &effective);
    r.url = effective ? effective : t.url;
    std::string detail = t.errorBuffer[0] ? t.errorBuffer : curl_easy_strerror(code);
    const std::string where = " (" + t.url + ")";
    // Tested before the code itself: onHeader's refusal reaches curl as a write error and would be
    // filed under OTHER. An unsupported protocol with status 302 is a redirect to a forbidden
    // scheme and falls through to BAD_URL; with status 0 it is a malformed reply.
    if (t.malformed || (t.isHttp && (code == CURLE_WEIRD_SERVER_REPLY ||
                                     (code == CURLE_UNSUPPORTED_PROTOCOL && (status < 300 || status > 399))))) {
      // A reply that is not HTTP, or whose framing is ambiguous (the URL itself was read
      // before the transfer started; an unsupported scheme here is curl refusing the reply).
      describe(r, NetErrorKind::IO, NetError::MALFORMED_REPLY, "malformed reply" + where);
      // Here and in the other failed transfers below, a partial body is dropped so that data cut
      // short is not taken for the reply.
      r.body.clear();
    } else if (t.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
      // tooLarge comes from onWrite counting bytes, CURLE_FILESIZE_EXCEEDED from curl's own check
      // against CURLOPT_MAXFILESIZE_LARGE.
      describe(r, NetErrorKind::IO, NetError::BODY_TOO_LARGE,
               "response body larger than " + std::to_string(t.cap) + " bytes" + where);
      r.body.clear();
    } else if (code != CURLE_OK) {
      switch (code) {
        case CURLE_COULDNT_CONNECT:
          describe(r, NetErrorKind::IO, NetError::CONNECTION_REFUSED, "connection failed: " + detail + where);
          break;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
          describe(r, NetErrorKind::IO, NetError::HOST_NOT_FOUND, "host not found: " + detail + where);
          break;
        case CURLE_OPERATION_TIMEDOUT:
          describe(r, NetErrorKind::IO, NetError::TIMEOUT, "timed out: " + detail + where);
          break;
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
          describe(r, NetErrorKind::IO, NetError::CONNECTION_RESET, "connection closed: " + detail + where);
          break;
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL:  // a redirect to a scheme not allowed
          describe(r, NetErrorKind::IO, NetError::BAD_URL, "bad URL: " + detail + where);
          break;
        case CURLE_FILE_COULDNT_READ_FILE:
          describe(r, NetErrorKind::IO, NetError::FILE_NOT_FOUND, "file not found: " + detail + where);
          break;
        case CURLE_READ_ERROR:
        // onProgress ends cancelled transfers with this code too, but their Control is already
        // finished, so the post below drops the report.
        case CURLE_ABORTED_BY_CALLBACK:
          describe(r, NetErrorKind::IO, NetError::READ_FAILED, "could not read the upload: " + detail + where);
          break;
        case CURLE_TOO_MANY_REDIRECTS:
          describe(r, NetErrorKind::IO, NetError::TOO_MANY_REDIRECTS, "too many redirects" + where);
          break;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_SHUTDOWN_FAILED:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_USE_SSL_FAILED:
#if LIBCURL_VERSION_NUM >= 0x074d00
        case CURLE_SSL_CLIENTCERT:
#endif
          describe(r, NetErrorKind::Security, NetError::TLS, "secure connection failed: " + detail + where);
          break;
        default:
          describe(r, NetErrorKind::IO, NetError::OTHER, detail + where);
      }
      r.body.clear();
    } else if (t.isHttp && (status < 200 || status > 299)) {
      // The transfer itself worked, so the body stays for the caller to read.
      describe(r, NetErrorKind::IO, NetError::HTTP_STATUS, "HTTP status " + std::to_string(status) + where);
    }
    double dl = double(t.received), dlTotal = 0, ul = 0, ulTotal = 0;
    curl_off_t v = 0;
    if (curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &v) == CURLE_OK && v > 0) dlTotal = double(v);
    if (curl_easy_getinfo(t.easy, CURLINFO_SIZE_UPLOAD_T, &v) == CURLE_OK) ul = double(v);
    {
      std::lock_guard<std::mutex> lock(t.ctl->mutex);
      ulTotal = t.ctl->ulTotal;
      if (r.ok()) {
        t.ctl->dl = dl;
        // A reply without a length, such as a chunked one of 1200 bytes, closes as 1200 of 1200.
        // Final figures are set just for a success, because the post delivers them only then.
        t.ctl->dlTotal = dlTotal > 0 ? dlTotal : dl;
        t.ctl->ul = ul;
        t.ctl->ulTotal = ulTotal > 0 ? ulTotal : ul;
      }
    }
    auto ctl = t.ctl;
    auto loopState = loop;
    // Captures the Control and the LoopState rather than this, so it can still run after the Impl
    // is destroyed.
    runtime->post([ctl, loopState, response = std::move(r)]() mutable {
      if (ctl->finished) return;
      loopState->live.erase(ctl->id);
      deliverData(*ctl);  // every body byte before the completion
      if (ctl->finished) return;
      if (response.ok()) deliverProgress(*ctl);  // the last figures before the completion
      if (ctl->finished) return;
      ctl->finished = true;
      auto done = std::move(ctl->handlers.done);
      ctl->handlers = {};
      if (done) done(response);
    });
  }
};

namespace {
// Drops embedded NUL bytes and trims; curl would stop at them.
std::string cleanUrl(const std::string& url) {
  std::string s = url;
  s.erase(std::remove(s.begin(), s.end(), '\0'), s.end());
  std::size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
  // A URL of blanks only becomes empty, which start reports as BAD_URL.
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}
}  // namespace

NetworkService::NetworkService(Runtime& runtime) : m_impl(std::make_unique<Impl>(runtime)) {}

NetworkService::~NetworkService() {
  m_lifetime.reset();
  // Reports still queued on the loop thread find their transfers finished.
  for (auto& [id, ctl] : m_impl->loop->live) {
    ctl->finished = true;
    ctl->abort = true;
    ctl->handlers = {};
  }
  m_impl->loop->live.clear();
  m_impl.reset();
}

NetworkService& NetworkService::get() {
  Runtime& rt = Runtime::current();
  if (auto* s = rt.service<NetworkService>()) return *s;
  auto made = std::make_shared<NetworkService>(rt);
  NetworkService* raw = made.get();
  rt.setService<NetworkService>(std::move(made));
  return *raw;
}

std::size_t NetworkService::activeCount() const { return m_impl->loop->live.size(); }

NetworkService::TransferId NetworkService::start(const URLRequest& request, std::optional<MultipartUpload> upload,
                                                 TransferHandlers handlers) {
  Impl& impl = *m_impl;
  auto ctl = std::make_shared<Control>();
  // Ids start at 1, which leaves 0 free to mean no transfer, as HttpRequest uses it.
  ctl->id = impl.nextId++;
  const bool streamBody = static_cast<bool>(handlers.data);
  ctl->handlers = std::move(handlers);
  impl.loop->live.emplace(ctl->id, ctl);

  auto t = std::make_unique<Transfer>();
  t->ctl = ctl;
  t->owner = &impl;
  // A request's own limits replace the service's as a whole; they are not merged field by field.
  const NetworkLimits limits = request.limits.value_or(m_limits);
  t->cap = limits.maxBodyBytes;
  t->streamBody = streamBody;

  const bool isPost = request.method == URLRequestMethod::POST;
  std::string url = cleanUrl(request.url);
  // Variables travel in the query string unless they are the POST body itself.
  const bool varsInBody = isPost && !request.body && !upload;
  // Parsed once: the handle given to curl is the URL that was read.
  t->parsed = Url::parse(url);
  if (t->parsed) {
    if (!varsInBody && !(isPost && upload)) t->parsed->appendQuery(request.variables.toString());
    url = t->parsed->text();
  }
  t->url = url;
  // An unparsed URL still gets its scheme read from the text, so that a forbidden scheme is named
  // as such rather than called malformed.
  const std::string scheme = t->parsed ? t->parsed->scheme() : url::scheme(url);
  t->isHttp = scheme == "http" || scheme == "https";

  // Used before the transfer is queued. The entry in live stays until the post runs, so the
  // returned id can still be cancelled, and t is freed when start returns.
  auto failNow = [&](int id, const std::string& text) {
    // Reported like any other ending: on the loop thread, after start() has returned.
    HttpResponse r;
    r.url = url;
    Impl::describe(r, NetErrorKind::IO, id, text);
    auto loopState = impl.loop;
    impl.runtime->post([ctl, loopState, r] {
      if (ctl->finished) return;
      loopState->live.erase(ctl->id);
      ctl->finished = true;
      auto done = std::move(ctl->handlers.done);
      ctl->handlers = {};
      if (done) done(r);
    });
    return ctl->id;
  };
  if (url.empty()) return failNow(NetError::BAD_URL, "bad URL: empty");
  if (!isAllowedScheme(scheme)) return failNow(NetError::BAD_URL, "bad URL: scheme not allowed (" + url + ")");
  if (!t->parsed) return failNow(NetError::BAD_URL, "bad URL: malformed (" + url + ")");
  if (upload && upload->source.isFile && !std::filesystem::is_regular_file(upload->source.path))
    return failNow(NetError::FILE_NOT_FOUND, "file not found: " + upload->source.path);

  CURL* e = t->easy = curl_easy_init();
  if (!e) return failNow(NetError::OTHER, "could not start a transfer");
  curl_easy_setopt(e, CURLOPT_CURLU, t->parsed->handle());
  // run gets the Transfer back from this pointer. Moving the unique_ptr between queues does not
  // move the object, so the address holds.
  curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorBuffer);
  // curl runs on a worker thread here, and its timeouts must not rely on signals, which are
  // process-wide.
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  // Small writes (a request's headers, then its body) go out at once, not after the peer's
  // delayed acknowledgement.
  curl_easy_setopt(e, CURLOPT_TCP_NODELAY, 1L);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https,file");
  // Narrower than the line above: a file URL may be asked for directly, but a server's redirect
  // cannot lead to one.
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // With maxRedirects at 0 a 302 is not followed and ends as an HTTP_STATUS error.
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, limits.maxRedirects > 0 ? 1L : 0L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, limits.maxRedirects);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, limits.connectTimeoutMs);
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, limits.totalTimeoutMs);
  // Lets curl refuse a reply whose announced length is over the cap before its body is read;
  // onWrite covers replies without a length.
  if (limits.maxBodyBytes) curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(limits.maxBodyBytes));
  curl_easy_setopt(e, CURLOPT_USERAGENT, "Parlo/1.0");
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::onWrite);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Impl::onHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
  // Without this curl does not call onProgress, and an abort would go unnoticed there.
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Impl::onProgress);
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, t.get());

  // An entry with no value removes the header. curl would otherwise send Expect: 100-continue with
  // larger bodies and wait for the server's go-ahead.
  t->headers = curl_slist_append(t->headers, "Expect:");
  for (auto& h : request.requestHeaders) {
    // A line break would let a value add headers of its own.
    if (h.name.empty() || hasLineBreak(h.name) || hasLineBreak(h.value) || h.name.find(':') != std::string::npos) {
      trace("network: header dropped: ", h.name);
      continue;
    }
    t->headers = curl_slist_append(t->headers, (h.name + ": " + h.value).c_str());
  }

  if (upload) {
    t->mime = curl_mime_init(e);
    if (isPost)
      for (auto& [name, value] : request.variables.pairs()) {
        curl_mimepart* part = curl_mime_addpart(t->mime);
        curl_mime_name(part, name.c_str());
        curl_mime_data(part, value.data(), value.size());
      }
    for (auto& [name, value] : upload->fields) {
      curl_mimepart* part = curl_mime_addpart(t->mime);
      curl_mime_name(part, name.c_str());
      curl_mime_data(part, value.data(), value.size());
    }
    curl_mimepart* part = curl_mime_addpart(t->mime);
    curl_mime_name(part, upload->fieldName.c_str());
    if (upload->source.isFile) curl_mime_filedata(part, upload->source.path.c_str());
    else curl_mime_data(part, upload->source.bytes.data(), upload->source.bytes.size());
    // Set after curl_mime_filedata, which fills in a name from the path that this replaces.
    curl_mime_filename(part, upload->source.fileName.c_str());
    curl_mime_type(part, upload->source.contentType.empty() ? "application/octet-stream"
                                                           : upload->source.contentType.c_str());
    // A form makes curl send a POST even when the request's method is GET; the method then decides
    // just where the variables go.
    curl_easy_setopt(e, CURLOPT_MIMEPOST, t->mime);
  } else if (isPost) {
    std::string type = request.contentType;
    if (request.body) {
      t->postBody = *request.body;
      if (type.empty()) type = "text/plain; charset=utf-8";
    } else {
      t->postBody = request.variables.toString();
      if (type.empty()) type = "application/x-www-form-urlencoded";
    }
    if (!hasLineBreak(type)) t->headers = curl_slist_append(t->headers, ("Content-Type: " + type).c_str());
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    // curl keeps this pointer without copying, so the body must sit in the Transfer and stay
    // unchanged. The size below is needed because a body may contain NUL bytes.
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, t->postBody.data());
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(t->postBody.size()));
  } else if (request.method != URLRequestMethod::GET && !hasLineBreak(request.method)) {
    curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);

  TransferId id = ctl->id;
  {
    std::lock_guard<std::mutex> lock(impl.mutex);
    // From here the worker owns the Transfer, and the loop thread must not touch the handle again.
    impl.adds.push_back(std::move(t));
  }
  impl.wake();
  return id;
}

void NetworkService::cancel(TransferId id) {
  Impl& impl = *m_impl;
  auto it = impl.loop->live.find(id);
  if (it == impl.loop->live.end()) return;
  auto ctl = it->second;
  impl.loop->live.erase(it);
  ctl->finished = true;
  ctl->abort = true;
  ctl->handlers = {};
  {
    std::lock_guard<std::mutex> lock(impl.mutex);
    // The handle belongs to the worker, so its removal is left to it.
    impl.cancels.push_back(id);
  }
  impl.wake();
}

NetworkService::TransferId NetworkService::fetch(const URLRequest& request,
                                                 std::function<void(const HttpResponse&)> done) {
  TransferHandlers h;
  h.done = std::move(done);
  return start(request, std::nullopt, std::move(h));
}

NetworkService::TransferId NetworkService::fetch(const URLRequest& request, std::weak_ptr<const void> owner,
                                                 std::function<void(const HttpResponse&)> done) {
  TransferHandlers h;
  // The transfer runs to its end even when the owner has gone; just the report is dropped. alive
  // also keeps the owner in existence while done runs.
  h.done = [owner = std::move(owner), done = std::move(done)](const HttpResponse& r) {
    if (auto alive = owner.lock()) done(r);
  };
  return start(request, std::nullopt, std::move(h));
}

}  // namespace rt
