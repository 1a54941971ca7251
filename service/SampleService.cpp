/*
 * Answers HTTP requests for fixed paths and for static files under a root folder, and spoils the
 * answers on request. A GET enters handle() directly; a POST passes through receive(), which first
 * collects the body within a limit. handle() counts the hit, applies the path's fault, runs the
 * route and may then damage the finished body. Worker threads share the faults, hit counts and
 * stopping flag under m_mutex, and m_stopCv wakes those waiting on a fault. baseUrl() has a usable
 * port only after start() has succeeded.
 */
#include "service/SampleService.h"

#include <httplib.h>
#include <openssl/evp.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <random>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

#include "service/ServiceServer.h"

namespace parlo::service {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Form fields ("a=1&b=x%20y") in the order given, decoded by the HTTP library; a field
// without "=" has an empty value.
std::vector<std::pair<std::string, std::string>> parsePairs(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> out;
  httplib::detail::split(text.data(), text.data() + text.size(), '&', [&](const char* b, const char* e) {
    std::string item(b, e);
    // The split at "&" and "=" comes before decoding, so an encoded "%26" or "%3D" stays part of
    // its value. Only the first "=" divides: "a=b=c" gives the value "b=c".
    std::size_t eq = item.find('=');
    std::string name = item.substr(0, eq), value = eq == std::string::npos ? "" : item.substr(eq + 1);
    out.emplace_back(httplib::detail::decode_url(name, true), httplib::detail::decode_url(value, true));
  });
  return out;
}

// Bytes that are no text, image or document (a fixed sequence, so that a failure repeats).
std::string garbage(std::size_t n, std::uint32_t seed = 7) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = char(gen() & 0xFF);
  return s;
}

constexpr std::size_t kHugeLength = std::size_t(1) << 62;

std::optional<std::string> readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string contentTypeOf(const fs::path& p) {
  std::string ext = p.extension().string();
  for (auto& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  static const std::map<std::string, std::string> types = {
      {".html", "text/html; charset=utf-8"}, {".htm", "text/html; charset=utf-8"},
      {".asp", "text/html; charset=utf-8"},  {".xml", "text/xml; charset=utf-8"},
      {".json", "application/json"},        {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},   {".txt", "text/plain; charset=utf-8"},
      {".png", "image/png"},                 {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},               {".gif", "image/gif"},
      {".svg", "image/svg+xml"},             {".mp3", "audio/mpeg"},
      {".wav", "audio/wav"},                 {".mp4", "video/mp4"},
      {".m4a", "audio/mp4"},                 {".ttf", "font/ttf"},
      {".otf", "font/otf"}};
  auto it = types.find(ext);
  return it == types.end() ? "application/octet-stream" : it->second;
}

json reply(const std::string& code, const std::string& msg) { return json{{"returnCode", code}, {"returnMsg", msg}}; }

void sendJson(httplib::Response& res, const json& j) {
  // Invalid UTF-8 would make dump() throw; replace writes U+FFFD instead, which matters for
  // request bytes sent back by echo().
  res.set_content(j.dump(-1, ' ', false, json::error_handler_t::replace), "application/json; charset=utf-8");
}

// The folder path of a request inside root, or none when it would leave it.
std::optional<fs::path> insideRoot(const fs::path& root, const std::string& requestPath) {
  if (requestPath.find('\0') != std::string::npos || requestPath.find('\\') != std::string::npos)
    return std::nullopt;
  fs::path rel;
  std::size_t pos = 0;
  // Rebuilds the path from its segments: "/a//./b" becomes "a/b". Leaving out empty segments also
  // keeps rel relative, as an absolute path would replace base in base / rel. A ".." is refused
  // even where it would stay inside the folder.
  while (pos <= requestPath.size()) {
    std::size_t slash = requestPath.find('/', pos);
    std::string seg = requestPath.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
    if (seg == "..") return std::nullopt;
    if (!seg.empty() && seg != ".") rel /= seg;
    if (slash == std::string::npos) break;
    pos = slash + 1;
  }
  std::error_code ec;
  fs::path base = fs::canonical(root, ec);
  if (ec) return std::nullopt;
  fs::path full = base / rel;
  if (fs::is_directory(full, ec)) full /= "index.html";
  // A missing .asp page is looked for under .html, so "/list.asp" can be answered from list.html.
  if (!fs::exists(full, ec) && full.extension() == ".asp") full.replace_extension(".html");
  fs::path real = fs::canonical(full, ec);
  if (ec) return std::nullopt;
  // A link inside the folder must not lead outside it.
  auto b = base.string(), r = real.string();
  // The character after the prefix has to be a slash: with the base "/srv/www", the path
  // "/srv/www2/a" shares the prefix but has "2" there. The length test comes first so that this
  // index exists.
  if (r.size() <= b.size() || r.compare(0, b.size(), b) != 0 || r[b.size()] != '/') return std::nullopt;
  if (!fs::is_regular_file(real, ec)) return std::nullopt;
  return real;
}

// The MD5 digest of a text as 32 lower-case hexadecimal digits.
std::string md5Hex(const std::string& text) {
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(text.data(), text.size(), d, &n, EVP_md5(), nullptr);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < n; ++i) out += {hex[d[i] >> 4], hex[d[i] & 15]};
  return out;
}

// Escapes values that stand between double quotes, so an apostrophe can stay as it is.
std::string xmlAttr(const std::string& v) {
  std::string out;
  for (char c : v) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}
}  // namespace

SampleService::SampleService(ServiceOptions options) : m_options(std::move(options)) {
  m_db = std::make_unique<ServiceDatabase>(m_options.dbPath);
}

SampleService::~SampleService() { stop(); }

std::string SampleService::baseUrl() const { return "http://" + m_options.host + ":" + std::to_string(m_port); }

bool SampleService::start() {
  if (m_running) return true;
  if (!m_db->ok()) {
    m_error = "database: " + m_db->error();
    return false;
  }
  ServerLimits limits;
  limits.requestTimeoutMs = m_options.requestTimeoutMs;
  limits.maxPayloadBytes = m_options.maxBodyBytes;
  m_server = std::make_unique<ServiceServer>(limits);
  // Only posts carry a body here: any other method sent with one is refused before it is read.
  m_server->set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
    const bool body = req.has_header("Transfer-Encoding") ||
                      (req.has_header("Content-Length") && req.get_header_value("Content-Length") != "0");
    if (!body || req.method == "POST") return httplib::Server::HandlerResponse::Unhandled;
    res.status = 405;
    // The refused body may still be on its way; on a connection kept open its bytes would be read
    // as the next request.
    res.set_header("Connection", "close");
    ServiceServer::closeAfterAnswer();
    return httplib::Server::HandlerResponse::Handled;
  });
  auto h = [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); };
  m_server->Get(".*", h);
  // The reader form of the handler leaves the body unread until receive() asks for it, so the
  // limit is applied while the bytes come in.
  m_server->Post(".*", [this](const httplib::Request& req, httplib::Response& res,
                              const httplib::ContentReader& reader) { receive(req, res, reader); });
  m_server->set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
    res.status = 500;
    res.set_content("internal error", "text/plain");
  });
  {
    // An earlier stop() left the flag set, and with it the waits on faults would end at once.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopping = false;
  }
  m_port = m_server->bindListening(m_options.host, m_options.port);
  if (m_port <= 0) {
    m_error = "cannot bind " + m_options.host +
              (m_options.port > 0 ? ":" + std::to_string(m_options.port) + " (in use?)" : std::string());
    m_port = 0;
    m_server.reset();
    return false;
  }
  m_thread = std::thread([this] { m_server->listen_after_bind(); });
  // stop() only reaches a server that is already listening.
  for (int i = 0; i < 2000 && !m_server->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  m_running = true;
  return true;
}

// The order matters. A worker may be waiting on a held or stalled fault without a time limit, so
// the flag is set and the waiters are woken before the server is stopped and its workers joined;
// the other way round the join could wait forever. Setting the flag under the mutex keeps a thread
// from missing the wake-up between its check and its sleep.
void SampleService::stop() {
  if (!m_running) return;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopping = true;
  }
  m_stopCv.notify_all();
  m_server->stop();
  if (m_thread.joinable()) m_thread.join();
  m_server.reset();  // closes the connections and joins the workers
  m_running = false;
}

// Replaces the path's whole fault instead of merging into it. The wake-up lets held and stalled
// requests look at the new entry: one without hold frees the requests held before. A request that
// has already copied its fault keeps the old delay, status and body.
void SampleService::setFault(const std::string& path, Fault f) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults[path] = f;
  }
  m_stopCv.notify_all();
}

void SampleService::clearFault(const std::string& path) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults.erase(path);
  }
  m_stopCv.notify_all();
}

void SampleService::clearFaults() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults.clear();
  }
  m_stopCv.notify_all();
}

// Ends holds and stalls but keeps the rest of each fault, so that a path with hold and status=503
// goes on answering 503.
void SampleService::releaseHeld() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& [path, f] : m_faults) {
      f.hold = false;
      if (f.body == FaultBody::Stalled) f.body = FaultBody::Normal;
    }
  }
  m_stopCv.notify_all();
}

// Reads a comma-separated list such as "hold,status=503". out is written only when the whole text
// is valid, so on failure the caller's fault stays as it was.
bool SampleService::parseFault(const std::string& text, Fault& out) {
  static const std::map<std::string, FaultBody> bodies = {{"truncated", FaultBody::Truncated},
                                                          {"garbage", FaultBody::Garbage},
                                                          {"endless", FaultBody::Endless},
                                                          {"huge-length", FaultBody::HugeLength},
                                                          {"cut", FaultBody::Cut},
                                                          {"stalled", FaultBody::Stalled}};
  auto isScheme = [](const std::string& v) {
    if (v.empty() || !std::isalpha(static_cast<unsigned char>(v[0])) || v == "http") return false;
    for (char c : v)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
    return true;
  };
  Fault f;
  std::stringstream ss(text);
  std::string item;
  bool any = false;
  while (std::getline(ss, item, ',')) {
    if (item.empty()) continue;
    std::size_t eq = item.find('=');
    std::string key = item.substr(0, eq), value = eq == std::string::npos ? "" : item.substr(eq + 1);
    try {
      // used holds how far std::stoi read. For "503x" it is 3 of 4 characters and the item is
      // refused; "drop" and "hold" have no value, so 0 equals 0.
      std::size_t used = 0;
      if (key == "drop" && eq == std::string::npos) f.drop = true;
      else if (key == "hold" && eq == std::string::npos) f.hold = true;
      else if (key == "status") f.status = std::stoi(value, &used);
      else if (key == "delay") f.delayMs = std::stoi(value, &used);
      else if (key == "body" && bodies.count(value)) f.body = bodies.at(value), used = value.size();
      else if (key == "redirect" && (value == "loop" || isScheme(value))) f.redirect = value, used = value.size();
      else return false;
      if (used != value.size()) return false;
    } catch (...) {
      return false;
    }
    any = true;
  }
  bool body = f.body != FaultBody::Normal, redirect = !f.redirect.empty();
  if (!any || f.delayMs < 0 || (f.status != 0 && (f.status < 100 || f.status > 599))) return false;
  // drop, a body fault and a redirect each shape the answer in their own way, so at most one is
  // allowed; hold, delay and status can be added.
  if (int(f.drop) + int(body) + int(redirect) > 1) return false;
  // A redirect takes only a 3xx status: "status=307,redirect=loop" passes,
  // "status=503,redirect=loop" does not.
  if (redirect && f.status != 0 && (f.status < 300 || f.status > 399)) return false;
  out = f;
  return true;
}

// True when the full time has passed, false when the service stops first. A change of faults also
// wakes the wait, but the predicate sends it back to sleep for the rest of the time.
bool SampleService::waitOrStop(int ms) {
  std::unique_lock<std::mutex> lock(m_mutex);
  return !m_stopCv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stopping; });
}

// Looks the path up anew at each wake-up, because the entry can be replaced or erased while the
// wait has released the mutex. Returns false only when the service is stopping.
bool SampleService::waitWhileStalled(const std::string& path) {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_stopCv.wait(lock, [&] {
    auto it = m_faults.find(path);
    return m_stopping || it == m_faults.end() || it->second.body != FaultBody::Stalled;
  });
  return !m_stopping;
}

bool SampleService::waitWhileHeld(const std::string& path) {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_stopCv.wait(lock, [&] {
    auto it = m_faults.find(path);
    return m_stopping || it == m_faults.end() || !it->second.hold;
  });
  return !m_stopping;
}

// Returns a copy, so that a request can work with its fault after the mutex is released.
std::optional<Fault> SampleService::faultOf(const std::string& path) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_faults.find(path);
  if (it == m_faults.end()) return std::nullopt;
  return it->second;
}

// Returns true when the answer is complete and the route must not run. hold comes before delay, so
// the delay starts only once the hold has ended.
bool SampleService::applyFault(const Fault& f, const httplib::Request& req, httplib::Response& res) {
  bool stopped = (f.hold && !waitWhileHeld(req.path)) || (f.delayMs > 0 && !waitOrStop(f.delayMs));
  if (f.drop || stopped) {
    // The headers go out, then the connection closes before the promised body.
    res.status = 200;
    res.set_content_provider(
        64, "text/plain", [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
    return true;
  }
  if (!f.redirect.empty()) {
    std::string location = f.redirect == "loop"   ? url(req.target)
                           : f.redirect == "file" ? "file://" + req.target
                                                  : f.redirect + "://" + m_options.host + ":" + std::to_string(m_port) +
                                                        req.target;
    res.status = f.status ? f.status : 302;
    res.set_header("Location", location);
    res.set_content("redirect to " + location, "text/plain");
    return true;
  }
  // A status replaces the route, so nothing is stored. The body fault is applied to the status
  // text here, since handle() returns right after.
  if (f.status) {
    res.status = f.status;
    res.set_content("status " + std::to_string(f.status), "text/plain");
    applyBodyFault(f.body, req.path, res);
    return true;
  }
  return false;
}

// Works on an answer that is already filled in. One that streams from a provider, such as the
// chunked one of echo(), has no body to take and is left alone.
void SampleService::applyBodyFault(FaultBody kind, const std::string& path, httplib::Response& res) {
  if (kind == FaultBody::Normal || res.content_provider_) return;
  // The providers run after this function and the handler have returned, so they share ownership
  // of the body.
  auto body = std::make_shared<std::string>(std::move(res.body));
  res.body.clear();
  std::string type = res.get_header_value("Content-Type");
  if (type.empty()) type = "application/octet-stream";
  res.headers.erase("Content-Type");
  res.headers.erase("Content-Length");
  switch (kind) {
    case FaultBody::Garbage:
      res.set_content(garbage(std::max<std::size_t>(body->size(), 256)), type.c_str());
      break;
    case FaultBody::Truncated:
    case FaultBody::HugeLength: {
      // The body as it is, then no more although more was promised: the connection closes.
      std::size_t promised = kind == FaultBody::HugeLength ? kHugeLength : body->size() * 2 + 64;
      res.set_content_provider(promised, type.c_str(), [body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
        // The first call sends the whole body; the next one finds the offset at its end, and
        // returning false closes the connection.
        if (offset >= body->size()) return false;
        sink.write(body->data() + offset, body->size() - offset);
        return true;
      });
      break;
    }
    case FaultBody::Cut:
    case FaultBody::Stalled: {
      // The whole length is promised; the first half goes out at once.
      const bool stall = kind == FaultBody::Stalled;
      res.set_content_provider(body->size(), type.c_str(),
                               [this, body, path, stall](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 // A body of 5 bytes sends 2 first. Cut then ends the connection,
                                 // while Stalled sends the other 3 once the path's fault is no
                                 // longer Stalled, or gives up when the service stops.
                                 const std::size_t half = body->size() / 2;
                                 if (offset < half) return sink.write(body->data() + offset, half - offset);
                                 if (!stall || !waitWhileStalled(path)) return false;
                                 return sink.write(body->data() + offset, body->size() - offset);
                               });
      break;
    }
    case FaultBody::Endless: {
      auto filler = std::make_shared<std::string>(garbage(16 * 1024));
      ServiceServer* server = m_server.get();
      res.set_chunked_content_provider(type.c_str(), [body, filler, server](std::size_t offset, httplib::DataSink& sink) {
        // Without this check a client that keeps reading would keep the worker busy and stop()
        // could not finish. The raw pointer holds because the server joins its workers before it
        // is gone.
        if (server->stopping()) return false;
        if (offset < body->size()) return sink.write(body->data() + offset, body->size() - offset);
        return sink.write(filler->data(), filler->size());
      });
      break;
    }
    case FaultBody::Normal:
      break;
  }
}

void SampleService::receive(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
  httplib::Request full = req;
  // The library bounds only bodies of a given length: chunked ones are counted here.
  std::size_t received = 0;
  bool tooLarge = false;
  auto within = [&](std::size_t n) {
    // The count runs over all parts of a form together; exactly maxBodyBytes is still accepted.
    received += n;
    tooLarge = received > m_options.maxBodyBytes;
    return !tooLarge;
  };
  bool ok;
  if (req.is_multipart_form_data()) {
    // The header callback opens a part and the content callback then appends to it, perhaps in
    // several pieces. A name used twice gets two entries.
    httplib::MultipartFormDataMap::iterator part;
    ok = reader(
        [&](const httplib::MultipartFormData& header) {
          part = full.files.emplace(header.name, header);
          return true;
        },
        [&](const char* data, std::size_t n) {
          if (!within(n)) return false;
          part->second.content.append(data, n);
          return true;
        });
  } else {
    ok = reader([&](const char* data, std::size_t n) {
      if (!within(n)) return false;
      full.body.append(data, n);
      return true;
    });
  }
  // A request that fails here never reaches handle(), so it is neither counted nor given a fault.
  if (!ok) {
    if (tooLarge) {
      res.status = 413;
      res.set_header("Connection", "close");
      ServiceServer::closeAfterAnswer();
    } else if (res.status < 400) res.status = 400;  // the library has set the status of a bad or too large body
    return;
  }
  handle(full, res);
}

void SampleService::handle(const httplib::Request& req, httplib::Response& res) {
  const std::string& path = req.path;
  // Control requests come before the count and the faults, so a fault set on this path cannot get
  // in the way of its own removal.
  if (path == CONTROL) {
    control(req, res);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_hits[path];
  }
  std::optional<Fault> fault = faultOf(path);
  if (fault && applyFault(*fault, req, res)) return;
  if (path == INFO) serveInfo(res);
  else if (path == GET_VIEW_INFO) itemList(req, res);
  else if (path == SET_CLIPPING) clipping(req, res);
  else if (path == LMS) learningRecord(req, res);
  else if (path == IMG_UPLOAD) photoUpload(req, res);
  else if (path == REC_DATA) recordingUpload(req, res);
  else if (path == ECHO) echo(req, res);
  else if (path == MEDIA_URL) streamingUrl(req, res);
  else serveStatic(req, res);
  if (fault) applyBodyFault(fault->body, path, res);
}

// Two requests: the time request (isTime=y) answers the service's minute since the epoch;
// the signed one answers the media's streaming address when its digest, over the two words,
// the minute and the user id, is right and its minute is the current one (one either side).
void SampleService::streamingUrl(const httplib::Request& req, httplib::Response& res) {
  std::optional<StoredRequest> stored = store(req, res);
  if (!stored) return;
  // Whole minutes, rounded down and then shifted by clockSkewMinutes: 1700000000 seconds give
  // 28333333 before the shift.
  const std::int64_t minute =
      std::chrono::duration_cast<std::chrono::minutes>(std::chrono::system_clock::now().time_since_epoch()).count() +
      m_options.clockSkewMinutes;
  // Hides the JSON reply() inside this method. errID is 0 for success, 1 for a wrong digest, 2 for
  // a bad or expired time key and 3 for a missing media path.
  auto reply = [&](int err, const std::string& msg, const std::string& extra) {
    res.set_content("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<result errID=\"" + std::to_string(err) +
                         "\" errMsg=\"" + xmlAttr(msg) + "\"" + extra + "/>\n",
                     "text/xml; charset=utf-8");
  };
  const std::string url = stored->field("url"), uid = stored->field("uid");
  if (stored->field("isTime") == "y") {
    reply(0, "", " serverTime=\"" + std::to_string(minute) + "\"");
    return;
  }
  const std::string key = stored->field("key");
  if (url.empty()) return reply(3, "no media path", "");
  // 18 digits always fit a 64-bit integer, so std::stoll below cannot throw.
  if (key.empty() || key.size() > 18 || key.find_first_not_of("0123456789") != std::string::npos)
    return reply(2, "bad time key", "");
  const std::int64_t k = std::stoll(key);
  // At minute 100 the keys 99, 100 and 101 pass.
  if (k < minute - 1 || k > minute + 1) return reply(2, "time key expired", "");
  if (stored->field("enc") != md5Hex(m_options.mediaSignHead + key + m_options.mediaSignTail + uid))
    return reply(1, "bad signature", "");
  // An entry in streams wins over streamFromSelf, and that over streamBase. With no address the
  // answer is still a success, only without rtmpURL.
  auto own = m_options.streams.find(url);
  const std::string address = own != m_options.streams.end() ? own->second
                              : m_options.streamFromSelf      ? baseUrl() + url
                                                              : m_options.streamBase + url;
  reply(0, "", address.empty() ? std::string() : " rtmpURL=\"" + xmlAttr(address) + "\"");
}

std::size_t SampleService::hits(const std::string& path) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_hits.find(path);
  return it == m_hits.end() ? 0 : it->second;
}

std::string SampleService::expand(const std::string& text) const {
  std::string media = m_options.mediaServer.empty() ? baseUrl() + MEDIA_URL : m_options.mediaServer;
  std::string out = text;
  for (auto [key, value] : {std::pair<std::string, std::string>{"${HOST}", baseUrl()}, {"${MEDIA_SERVER}", media}}) {
    // The search goes on behind the inserted value, so a value that contains its own placeholder
    // is not expanded forever.
    for (std::size_t pos = out.find(key); pos != std::string::npos; pos = out.find(key, pos + value.size()))
      out.replace(pos, key.size(), value);
  }
  return out;
}

// A missing file, a path outside the root and an unreadable file all give the same 404. The file
// goes out as it is: placeholders are expanded only in the info file and the item list.
void SampleService::serveStatic(const httplib::Request& req, httplib::Response& res) {
  auto file = insideRoot(m_options.root, req.path);
  std::optional<std::string> body;
  if (file) body = readFile(*file);
  if (!body) {
    res.status = 404;
    res.set_content("not found", "text/plain");
    return;
  }
  res.set_content(*body, contentTypeOf(*file));
}

void SampleService::serveInfo(httplib::Response& res) {
  auto file = insideRoot(m_options.root, INFO);
  std::optional<std::string> body;
  if (file) body = readFile(*file);
  if (!body) {
    res.status = 404;
    res.set_content("not found", "text/plain");
    return;
  }
  res.set_content(expand(*body), "text/xml; charset=utf-8");
}

// Records the request and returns it, or answers 500 and returns none. Callers store before they
// check the fields, so refused requests are recorded too.
std::optional<StoredRequest> SampleService::store(const httplib::Request& req, httplib::Response& res) {
  StoredRequest r;
  r.method = req.method;
  r.path = req.path;
  std::size_t q = req.target.find('?');
  if (q != std::string::npos) r.query = parsePairs(req.target.substr(q + 1));
  if (req.is_multipart_form_data()) {
    for (auto& [name, part] : req.files) {
      if (part.filename.empty()) r.form.emplace_back(name, part.content);
      else r.files.push_back({name, part.filename, part.content_type, part.content});
    }
  } else if (req.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0) {
    r.form = parsePairs(req.body);
  }
  r.id = m_db->record(r);
  if (r.id == 0) {
    res.status = 500;
    res.set_content("the request could not be stored", "text/plain");
    return std::nullopt;
  }
  return r;
}

void SampleService::itemList(const httplib::Request& req, httplib::Response& res) {
  std::optional<StoredRequest> stored = store(req, res);
  if (!stored) return;
  const StoredRequest& r = *stored;
  json catalog = json::object();
  auto file = insideRoot(m_options.root, std::string("/") + ITEMS_FILE);
  if (file)
    if (auto text = readFile(*file)) catalog = json::parse(expand(*text), nullptr, false);
  // With exceptions off, broken JSON gives a value that is no object, so a missing or broken
  // catalog ends as an empty list.
  json items = catalog.is_object() && catalog.contains("items") && catalog["items"].is_array() ? catalog["items"]
                                                                                              : json::array();
  // The idx may be a number or text in the catalog; 3 and "3" both give "3" and so match the form
  // field.
  auto idxOf = [](const json& item) {
    if (!item.contains("idx")) return std::string();
    return item["idx"].is_string() ? item["idx"].get<std::string>() : item["idx"].dump();
  };
  auto clipText = [&](const std::string& idx) {
    std::string s;
    for (int p : m_db->clippings(idx)) s += (s.empty() ? "" : ",") + std::to_string(p);
    return s;
  };
  // Takes the item by value, so that the edits leave items unchanged for the next match.
  auto entry = [&](json item) {
    item.erase("must");
    item["clipings"] = clipText(idxOf(item));
    return item;
  };
  json list = json::array();
  const std::string type = r.field("type");
  if (r.hasField("type") && type == "p") {
    // One entry per clipped page, in the database's order: an item clipped on pages 4 and 9
    // appears twice, with startpage "4" and "9" and the same clipings.
    for (auto& [idx, page] : m_db->allClippings())
      for (auto& item : items)
        if (item.is_object() && idxOf(item) == idx) {
          json e = entry(item);
          e["startpage"] = std::to_string(page);
          list.push_back(e);
        }
  } else if (r.hasField("type") && type == "m") {
    for (auto& item : items)
      if (item.is_object() && item.value("must", "") == "y") list.push_back(entry(item));
  } else {
    for (auto& item : items)
      if (item.is_object() && idxOf(item) == r.field("idx")) list.push_back(entry(item));
  }
  sendJson(res, json{{"list", list}});
}

void SampleService::clipping(const httplib::Request& req, httplib::Response& res) {
  std::optional<StoredRequest> stored = store(req, res);
  if (!stored) return;
  const StoredRequest& r = *stored;
  if (m_options.requireSession && r.field("sessionid").empty()) {
    sendJson(res, reply("02", "Please log in."));
    return;
  }
  const std::string idx = r.field("idx");
  // 0 stands for an unusable page: "12a" stops after 2 of 3 characters, and text without a number
  // or out of range throws.
  int page = 0;
  try {
    std::size_t used = 0;
    page = std::stoi(r.field("page"), &used);
    if (used != r.field("page").size()) page = 0;
  } catch (...) {
    page = 0;
  }
  if (idx.empty() || page < 1) {
    sendJson(res, reply("01", "idx and page are required"));
    return;
  }
  std::optional<bool> clipped = m_db->toggleClipping(idx, page);
  if (!clipped) {
    res.status = 500;
    res.set_content("the clipping could not be stored", "text/plain");
    return;
  }
  json j = reply("00", "");
  j["clip"] = *clipped ? "y" : "n";
  sendJson(res, j);
}

void SampleService::learningRecord(const httplib::Request& req, httplib::Response& res) {
  std::optional<StoredRequest> r = store(req, res);
  if (!r) return;
  sendJson(res, r->field("idx").empty() ? reply("01", "idx is required") : reply("00", ""));
}

void SampleService::photoUpload(const httplib::Request& req, httplib::Response& res) {
  std::optional<StoredRequest> r = store(req, res);
  if (!r) return;
  const StoredFile* f = r->file("Filedata");
  sendJson(res, f && !f->data.empty() ? reply("00", "") : reply("01", "Filedata is required"));
}

void SampleService::recordingUpload(const httplib::Request& req, httplib::Response& res) {
  std::optional<StoredRequest> r = store(req, res);
  if (!r) return;
  // Either the recording itself or both counters are enough; for pcmFile only the part's presence
  // is tested, not its size.
  bool ok = r->file("pcmFile") || (r->hasField("curcnt") && r->hasField("totalcnt"));
  sendJson(res, ok ? reply("00", "") : reply("01", "pcmFile is required"));
}

void SampleService::echo(const httplib::Request& req, httplib::Response& res) {
  if (req.has_param("raw")) {
    // The body back as it came; with "chunked", without a length up front.
    std::string type = req.get_header_value("Content-Type");
    if (type.empty()) type = "application/octet-stream";
    if (!req.has_param("chunked")) {
      res.set_content(req.body, type.c_str());
      return;
    }
    auto body = std::make_shared<std::string>(req.body);
    res.set_chunked_content_provider(type, [body](std::size_t offset, httplib::DataSink& sink) {
      if (offset >= body->size()) {
        sink.done();
        return true;
      }
      // 10000 bytes leave as chunks of 4096, 4096 and 1808; the call after that finds nothing left
      // and ends the answer with done().
      std::size_t n = std::min<std::size_t>(4096, body->size() - offset);
      sink.write(body->data() + offset, n);
      return true;
    });
    return;
  }
  json j;
  j["method"] = req.method;
  j["path"] = req.path;
  j["target"] = req.target;
  j["contentType"] = req.get_header_value("Content-Type");
  j["body"] = req.body;
  json headers = json::object();
  // An object holds one value per name, so of a repeated header the last one stays; the query is
  // an array of pairs and keeps order and repeats.
  for (auto& [n, v] : req.headers) headers[n] = v;
  j["headers"] = headers;
  json query = json::array();
  std::size_t q = req.target.find('?');
  if (q != std::string::npos)
    for (auto& [n, v] : parsePairs(req.target.substr(q + 1))) query.push_back({n, v});
  j["query"] = query;
  sendJson(res, j);
}

void SampleService::control(const httplib::Request& req, httplib::Response& res) {
  if (!m_options.controlEndpoint) {
    res.status = 404;
    res.set_content("not found", "text/plain");
    return;
  }
  // The query is split at the first "=" of each pair, so that a fault reads as written
  // ("fault=status=503"), not only percent-encoded.
  std::map<std::string, std::string> params;
  const std::size_t q = req.target.find('?');
  if (q != std::string::npos)
    for (auto& [n, v] : parsePairs(req.target.substr(q + 1))) params.emplace(n, v);
  auto param = [&](const char* name) {
    auto it = params.find(name);
    return it == params.end() ? std::string() : it->second;
  };
  if (params.count("reset")) {
    clearFaults();
    res.set_content("ok", "text/plain");
    return;
  }
  std::string path = param("path");
  if (path.empty() || path[0] != '/') {
    res.status = 400;
    res.set_content("path required", "text/plain");
    return;
  }
  if (params.count("clear")) {
    clearFault(path);
    res.set_content("ok", "text/plain");
    return;
  }
  Fault f;
  // A fault that does not parse leaves the one already set in place, as setFault() comes after.
  if (!parseFault(param("fault"), f)) {
    res.status = 400;
    res.set_content("fault: status=N,delay=MS,drop,body=truncated|garbage|endless|huge-length|cut|stalled,redirect=loop|SCHEME",
                    "text/plain");
    return;
  }
  setFault(path, f);
  res.set_content("ok", "text/plain");
}

}  // namespace parlo::service
