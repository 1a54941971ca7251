#pragma once
// VLFontLoader: makes the content's fonts ready before a book opens. embeded: the shell has
// registered the fonts the content names, so load() completes at once. Otherwise the font
// library at setURL's address (a font file or collection, packaged or on the network) is
// downloaded once per URL and its faces are registered for text; a failure calls the error
// callback and the next load tries again.
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "vela/engine/loader/VLURLLoader.h"

namespace vela {

class VLFontLoader {
public:
  using Complete = std::function<void()>;
  using Progress = std::function<void(double loaded, double total)>;
  using Error = std::function<void(int code, const std::string& text)>;

  static inline bool embeded = false;

  // A load while the library downloads is ignored, with its callbacks.
  static void load(Complete complete, Progress progress = nullptr, Error error = nullptr);
  static void setURL(const std::string& url);
  // Stops a download and returns to INITED; registered faces stay with the text layout.
  static void destroy();
  static std::uint32_t loadState();

private:
  VLFontLoader() = default;
  static VLFontLoader& instance();
  void finish();
  void fail(int code, const std::string& text);

  std::uint32_t m_loadState;
  std::string m_url;
  VLURLLoaderPtr m_loader;
  Complete m_complete;
  Progress m_progress;
  Error m_error;
  std::set<std::string> m_loadedUrls;
  std::string m_folder;
  unsigned m_files = 0;
};

}  // namespace vela
