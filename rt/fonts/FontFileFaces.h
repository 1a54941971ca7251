#pragma once
// The faces of one font file as fontconfig describes them (family, style, character set...).
// Reading a large collection's character sets costs tens of milliseconds, so the faces come
// from fontconfig's own cache of the file's folder when that cache is valid, lists the file and
// is not older than it; otherwise the file is read.
#include <fontconfig/fontconfig.h>

#include <string>

namespace rt {

class FontFileFaces {
public:
  // `config` names the cache folders to look in.
  FontFileFaces(const std::string& path, FcConfig* config);
  ~FontFileFaces();
  FontFileFaces(const FontFileFaces&) = delete;
  FontFileFaces& operator=(const FontFileFaces&) = delete;

  // The file's faces (empty when it is no font); owned by this object.
  const FcFontSet& faces() const { return *m_faces; }
  // True when they came from fontconfig's cache rather than from reading the file.
  bool cached() const { return m_cached; }

  // True when fontconfig's cache of the file's folder describes the file as it is now, so
  // that fontconfig can add the folder's faces without reading the file.
  static bool isCached(const std::string& path, FcConfig* config);

private:
  FcFontSet* m_faces = nullptr;
  bool m_cached = false;
};

}  // namespace rt
