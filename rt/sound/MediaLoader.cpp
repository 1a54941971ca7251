#include "rt/sound/MediaLoader.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <utility>

#include "rt/core/Runtime.h"
#include "rt/net/NetworkService.h"
#include "rt/sound/MediaWorker.h"

namespace rt {

namespace {

bool startsWith(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string MediaLoader::localPath(const std::string& url) {
  if (!startsWith(url, "file://")) return url.find("://") == std::string::npos ? url : std::string();
  std::string rest = url.substr(7);
  if (startsWith(rest, "localhost/")) rest = rest.substr(9);
  std::string out;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '%' && i + 2 < rest.size() && hexValue(rest[i + 1]) >= 0 && hexValue(rest[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hexValue(rest[i + 1]) * 16 + hexValue(rest[i + 2])));
      i += 2;
    } else {
      out.push_back(rest[i]);
    }
  }
  return out;
}

std::uint64_t MediaLoader::load(const URLRequest& request, MediaLoadHandlers handlers) {
  std::string path = localPath(request.url);
  if (path.empty()) {
    TransferHandlers h;
    h.progress = std::move(handlers.progress);
    h.done = [done = std::move(handlers.done)](const HttpResponse& r) {
      MediaBytes m;
      m.ok = r.ok();
      m.url = r.url;
      if (m.ok) m.bytes = r.body;
      m.errorText = r.errorText;
      m.errorID = r.errorID;
      if (done) done(m);
    };
    return NetworkService::get().start(request, std::nullopt, std::move(h));
  }
  auto shared = std::make_shared<MediaLoadHandlers>(std::move(handlers));
  MediaWorker::of(Runtime::current()).submit([shared, path](const std::atomic<bool>&) -> std::function<void()> {
    auto m = std::make_shared<MediaBytes>();
    m->local = true;
    m->path = path;
    std::ifstream in(path, std::ios::binary);
    if (in) {
      m->ok = true;
      m->bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return [shared, m] {
      if (m->ok && shared->progress) {
        const double n = static_cast<double>(m->bytes.size());
        shared->progress(n, n);
      }
      if (shared->done) shared->done(*m);
    };
  });
  return 0;
}

}  // namespace rt
