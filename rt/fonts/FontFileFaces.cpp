#include "rt/fonts/FontFileFaces.h"

#include <sys/stat.h>

#include <filesystem>

namespace rt {

namespace {

bool newer(const struct stat& a, const struct stat& b) {
  if (a.st_mtim.tv_sec != b.st_mtim.tv_sec) return a.st_mtim.tv_sec > b.st_mtim.tv_sec;
  return a.st_mtim.tv_nsec > b.st_mtim.tv_nsec;
}

// Copies into `out` (when given) the faces fontconfig's cache of the file's folder holds for
// it. False when there is no valid cache, it does not list the file, or the file changed after
// the cache was written (fontconfig checks only the folder's time, which a file rewritten in
// place leaves as it was).
bool fromCache(const std::string& path, FcConfig* config, FcFontSet* out) {
  struct stat file {};
  if (!config || ::stat(path.c_str(), &file) != 0 || !S_ISREG(file.st_mode)) return false;
  const std::string folder = std::filesystem::path(path).parent_path().string();
  if (folder.empty()) return false;
  FcChar8* cacheFile = nullptr;
  FcCache* cache = FcDirCacheLoad(reinterpret_cast<const FcChar8*>(folder.c_str()), config, &cacheFile);
  if (!cache) {
    if (cacheFile) FcStrFree(cacheFile);
    return false;
  }
  struct stat written {};
  bool fresh = cacheFile && ::stat(reinterpret_cast<const char*>(cacheFile), &written) == 0 && !newer(file, written);
  if (cacheFile) FcStrFree(cacheFile);
  bool found = false;
  if (fresh) {
    FcFontSet* set = FcCacheCopySet(cache);
    for (int i = 0; set && i < set->nfont; ++i) {
      FcChar8* name = nullptr;
      if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &name) != FcResultMatch ||
          path != reinterpret_cast<const char*>(name))
        continue;
      found = true;
      if (!out) break;
      FcFontSetAdd(out, FcPatternDuplicate(set->fonts[i]));
    }
    if (set) FcFontSetDestroy(set);
  }
  FcDirCacheUnload(cache);
  return found;
}

}  // namespace

FontFileFaces::FontFileFaces(const std::string& path, FcConfig* config) : m_faces(FcFontSetCreate()) {
  m_cached = fromCache(path, config, m_faces);
  if (!m_cached) FcFreeTypeQueryAll(reinterpret_cast<const FcChar8*>(path.c_str()), -1, nullptr, nullptr, m_faces);
}

FontFileFaces::~FontFileFaces() { FcFontSetDestroy(m_faces); }

bool FontFileFaces::isCached(const std::string& path, FcConfig* config) { return fromCache(path, config, nullptr); }

}  // namespace rt
