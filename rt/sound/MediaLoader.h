#pragma once
// MediaLoader: fetches the bytes of a media URL for sounds and clips. A local URL (file:,
// percent escapes decoded, or a plain path) is read on the MediaWorker; any other goes through
// the NetworkService. Handlers run on the loop thread; a cancelled transfer reports nothing.
#include <cstdint>
#include <functional>
#include <string>

#include "rt/net/URLRequest.h"

namespace rt {

// The outcome of a load. On failure, errorText and errorID are the network's (empty and 0
// when it gave none, and always for a local file that could not be read); the caller words
// its own fallback from `path` (local) or `url` (the response's URL).
struct MediaBytes {
  bool ok = false;
  std::string bytes;
  bool local = false;
  std::string path;  // the local path read, when local
  std::string url;   // the response's URL, when not local
  std::string errorText;
  int errorID = 0;
};

// progress: bytes received and expected (a local file reports its size once, before done);
// done: exactly once, unless cancelled.
struct MediaLoadHandlers {
  std::function<void(double loaded, double total)> progress;
  std::function<void(const MediaBytes&)> done;
};

class MediaLoader {
public:
  // Starts a load (loop thread). Returns the network transfer, to cancel with
  // NetworkService::cancel, or 0 for a local file.
  static std::uint64_t load(const URLRequest& request, MediaLoadHandlers handlers);

  // The local path of a file: URL or plain path; "" when the URL is not local.
  static std::string localPath(const std::string& url);
};

}  // namespace rt
