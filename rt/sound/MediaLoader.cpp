/*
 * Sorts loads by URL: one that resolves to a local path is read whole in a worker job, the rest
 * become network transfers. Both branches pack their outcome into a MediaBytes for the done
 * handler. The return value tells them apart, since 0 stands for a local read.
 */
#include "rt/sound/MediaLoader.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <utility>

#include "rt/core/Runtime.h"
#include "rt/files/FileSystem.h"
#include "rt/net/NetworkService.h"
#include "rt/net/UrlCodec.h"
#include "rt/sound/MediaWorker.h"

namespace rt {

std::string MediaLoader::localPath(const std::string& url) {
  // The scheme test catches file URLs without a double slash: file:/a%20b.wav has no "://" yet
  // must be decoded, while a/b.wav is returned unchanged.
  if (url.find("://") == std::string::npos && url::scheme(url) != "file") return url;
  return FileSystem::fileUrlToPath(url).value_or(std::string());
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
  // The handlers sit behind a shared_ptr because the job passes them on to its continuation, which
  // alone calls them.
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
      // A 500-byte file reports (500, 500); an unreadable one skips progress and reaches done with
      // ok false.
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
