#pragma once
// SampleService: the project's own small web host for tests and the demo. It binds
// 127.0.0.1 (a free port unless one is given), serves a folder of static files (never
// outside it) and answers the endpoints the shell calls: the configuration document, the
// item list, the learning record, the clipping toggle, the photo and recording uploads.
// What the endpoints receive is stored in a ServiceDatabase; a request is answered as
// received only once it is stored (500 otherwise). For tests, any path can be delayed,
// dropped, answered with a chosen status, redirected in a loop or to another scheme, or
// answered with a faulty body.
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "service/ServiceDatabase.h"

namespace httplib {
class ContentReader;
struct Request;
struct Response;
}  // namespace httplib

namespace parlo::service {

class ServiceServer;

// What a faulty answer's body is like; the answer is otherwise the path's own.
enum class FaultBody {
  Normal,
  Truncated,   // Content-Length promises more than is sent, then the connection closes
  Garbage,     // random bytes in place of the body, with its type and a correct length
  Endless,     // the body, then random bytes without end (chunked)
  HugeLength,  // a Content-Length of 2^62; the body is sent, then the connection closes
  Cut,         // the first half of the body with its whole length promised, then the connection closes
  Stalled,     // the first half of the body, the rest once releaseHeld() (or the fault cleared)
};

struct Fault {
  int delayMs = 0;    // wait before answering
  bool drop = false;  // close the connection instead of answering
  int status = 0;     // answer with this status (and a short text) when not 0
  FaultBody body = FaultBody::Normal;
  // "loop": a redirect to the same URL; a scheme ("https", "ftp", "file"): a redirect to this
  // URL in that scheme. The status is 302 unless a 3xx status is given.
  std::string redirect = {};
  // Answer only once the path's fault no longer holds (releaseHeld(), or the fault cleared), so
  // that a test decides when the answer comes; the service stopping drops a held request.
  bool hold = false;
};

struct ServiceOptions {
  std::string root;                 // static folder
  std::string dbPath = ":memory:";  // SQLite file
  std::string host = "127.0.0.1";
  int port = 0;                     // 0: any free port
  bool controlEndpoint = false;     // accept fault settings over HTTP (CONTROL path)
  bool requireSession = false;      // clipping without a sessionid answers "02" (log in)
  int requestTimeoutMs = 10000;     // a request must arrive whole within this (else 408)
  std::size_t maxBodyBytes = 256u * 1024u * 1024u;  // a larger request body is refused (413), however sent
  std::string mediaServer;          // MEDIA_SERVER of the document; a path on this host when empty
  // The streaming-URL endpoint: the two words around the minute in the request's digest (the
  // engine's settings of the same name and defaults), the base of the addresses it answers,
  // media paths with an address of their own (an empty one: answered with none), and a shift
  // of its clock against the host's, in minutes.
  std::string mediaSignHead = "parloMed";
  std::string mediaSignTail = "streamKey";
  std::string streamBase = "rtmp://127.0.0.1/vod";
  // Answer this host's own plain HTTP address of the media instead (no streaming server runs).
  bool streamFromSelf = false;
  std::map<std::string, std::string> streams;
  int clockSkewMinutes = 0;
};

class SampleService {
public:
  // The served paths (the configuration document names the same ones).
  static constexpr const char* INFO = "/parlo/info.xml";
  static constexpr const char* GET_VIEW_INFO = "/parlo/api/getActivityData.asp";
  static constexpr const char* SET_CLIPPING = "/parlo/api/setClipping.asp";
  static constexpr const char* IMG_UPLOAD = "/parlo/api/imageupload.asp";
  static constexpr const char* REC_DATA = "/parlo/api/study_record_prc.asp";
  static constexpr const char* LMS = "/parlo/api/lmssave.asp";
  static constexpr const char* MEDIA_URL = "/activity/zeto_rtmp_url.asp";  // the streaming-URL service
  static constexpr const char* ITEMS_FILE = "parlo/data/items.json";  // under the root
  static constexpr const char* ECHO = "/test/echo";                  // the request, as JSON
  static constexpr const char* CONTROL = "/test/control";            // fault settings

  explicit SampleService(ServiceOptions options);
  ~SampleService();
  SampleService(const SampleService&) = delete;
  SampleService& operator=(const SampleService&) = delete;

  // Binds and starts serving on a thread of its own; false (see error()) on failure.
  bool start();
  void stop();
  bool running() const { return m_running; }
  int port() const { return m_port; }
  std::string baseUrl() const;  // "http://127.0.0.1:<port>"
  std::string url(const std::string& path) const { return baseUrl() + path; }
  const std::string& error() const { return m_error; }

  // Faults by exact path; they apply to static files and endpoints alike.
  void setFault(const std::string& path, Fault f);
  void clearFault(const std::string& path);
  void clearFaults();
  // Lets every held request answer (with the rest of its fault) and holds no new ones; stalled
  // bodies go on and no new ones stall.
  void releaseHeld();
  // Parses "status=500,delay=200,hold,drop,body=truncated|garbage|endless|huge-length|cut|stalled,
  // redirect=loop|SCHEME" (any of them; drop, body and redirect exclude each other); false
  // when malformed.
  static bool parseFault(const std::string& text, Fault& out);

  // Requests that reached a path (any method, faulted ones included), for tests counting tries.
  std::size_t hits(const std::string& path);

  ServiceDatabase& database() { return *m_db; }
  const ServiceOptions& options() const { return m_options; }

private:
  void handle(const httplib::Request& req, httplib::Response& res);
  // A POST: its body is read here (the library's own form reading stops at 8 KB), then handled.
  void receive(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader);
  std::optional<Fault> faultOf(const std::string& path);
  bool applyFault(const Fault& f, const httplib::Request& req, httplib::Response& res);  // true: answered
  void applyBodyFault(FaultBody body, const std::string& path, httplib::Response& res);
  // Waits while the path's body stalls; false when the service stops.
  bool waitWhileStalled(const std::string& path);
  bool waitOrStop(int ms);
  bool waitWhileHeld(const std::string& path);  // false: the service stopped
  void serveStatic(const httplib::Request& req, httplib::Response& res);
  void serveInfo(httplib::Response& res);
  void itemList(const httplib::Request& req, httplib::Response& res);
  void clipping(const httplib::Request& req, httplib::Response& res);
  void learningRecord(const httplib::Request& req, httplib::Response& res);
  void photoUpload(const httplib::Request& req, httplib::Response& res);
  void recordingUpload(const httplib::Request& req, httplib::Response& res);
  void echo(const httplib::Request& req, httplib::Response& res);
  void streamingUrl(const httplib::Request& req, httplib::Response& res);
  void control(const httplib::Request& req, httplib::Response& res);
  // The request as stored; none (and a 500 answer) when it could not be stored.
  std::optional<StoredRequest> store(const httplib::Request& req, httplib::Response& res);
  std::string expand(const std::string& text) const;  // ${HOST}, ${MEDIA_SERVER}

  ServiceOptions m_options;
  std::unique_ptr<ServiceDatabase> m_db;
  std::unique_ptr<ServiceServer> m_server;
  std::thread m_thread;
  int m_port = 0;
  bool m_running = false;
  std::string m_error;

  std::mutex m_mutex;  // faults and stopping
  std::condition_variable m_stopCv;  // stopping, or a fault changed
  bool m_stopping = false;
  std::map<std::string, Fault> m_faults;
  std::map<std::string, std::size_t> m_hits;
};

}  // namespace parlo::service
