#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "rt/fonts/FontFileFaces.h"
#include "rt/fonts/FontRegistry.h"
#include "tests/support/TestSupport.h"

using namespace rt;
namespace fs = std::filesystem;

namespace {

const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/";

std::string familyOf(const FcFontSet& set) {
  FcChar8* family = nullptr;
  if (set.nfont == 0 || FcPatternGetString(set.fonts[0], FC_FAMILY, 0, &family) != FcResultMatch) return "";
  return reinterpret_cast<const char*>(family);
}

// A folder of two font files with a fontconfig cache of its own, written to a private cache
// folder (XDG_CACHE_HOME for the test's duration).
class CachedFontFolder : public ::testing::Test {
protected:
  void SetUp() override {
    if (const char* old = std::getenv("XDG_CACHE_HOME")) m_oldCache = old;
    ::setenv("XDG_CACHE_HOME", parlo::test::tempDir("fc-cache").c_str(), 1);
    m_dir = parlo::test::tempDir("cached-fonts");
    fs::copy_file(kDejaVu + "DejaVuSerif.ttf", serif());
    fs::copy_file(kDejaVu + "DejaVuSansMono.ttf", mono());
    m_config = FcInitLoadConfig();
    FcCache* cache = FcDirCacheRead(reinterpret_cast<const FcChar8*>(m_dir.c_str()), FcTrue, m_config);
    ASSERT_NE(cache, nullptr);
    FcDirCacheUnload(cache);
    FcChar8* file = nullptr;
    cache = FcDirCacheLoad(reinterpret_cast<const FcChar8*>(m_dir.c_str()), m_config, &file);
    ASSERT_NE(cache, nullptr) << "fontconfig wrote no cache for the folder";
    FcDirCacheUnload(cache);
    struct stat st {};
    ASSERT_EQ(::stat(reinterpret_cast<const char*>(file), &st), 0);
    m_cacheTime = st.st_mtim;
    FcStrFree(file);
  }
  void TearDown() override {
    if (m_config) FcConfigDestroy(m_config);
    if (m_oldCache) ::setenv("XDG_CACHE_HOME", m_oldCache->c_str(), 1);
    else ::unsetenv("XDG_CACHE_HOME");
  }
  // Neither family is one of the device's default faces, which the layout always sees.
  std::string serif() const { return m_dir + "/a.ttf"; }
  std::string mono() const { return m_dir + "/b.ttf"; }

  // Rewrites a file in place (the folder's time stays) with another font's bytes, and dates
  // it after the cache.
  void rewriteInPlace(const std::string& path, const std::string& from) {
    fs::copy_file(from, path, fs::copy_options::overwrite_existing);
    timespec times[2] = {{0, UTIME_OMIT}, m_cacheTime};
    times[1].tv_sec += 10;
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }

  std::string m_dir;
  FcConfig* m_config = nullptr;
  timespec m_cacheTime{};
  std::optional<std::string> m_oldCache;
};

}  // namespace

TEST_F(CachedFontFolder, FacesComeFromTheCacheUnlessTheFileChangedSince) {
  {
    FontFileFaces faces(serif(), m_config);
    EXPECT_TRUE(faces.cached());
    EXPECT_EQ(familyOf(faces.faces()), "DejaVu Serif");
    EXPECT_TRUE(FontFileFaces::isCached(serif(), m_config));
  }
  // fontconfig's cache still passes (the folder's time is unchanged) but describes the old file.
  rewriteInPlace(serif(), kDejaVu + "DejaVuSerif-Bold.ttf");
  FontFileFaces faces(serif(), m_config);
  EXPECT_FALSE(faces.cached());
  EXPECT_FALSE(FontFileFaces::isCached(serif(), m_config));
  ASSERT_EQ(faces.faces().nfont, 1);
  int weight = 0;
  FcPatternGetInteger(faces.faces().fonts[0], FC_WEIGHT, 0, &weight);
  EXPECT_EQ(weight, FC_WEIGHT_BOLD);

  // A file in a folder without a cache, and one that is no font, are read.
  const std::string other = parlo::test::tempDir("uncached-fonts") + "/c.ttf";
  fs::copy_file(kDejaVu + "DejaVuSans.ttf", other);
  FontFileFaces read(other, m_config);
  EXPECT_FALSE(read.cached());
  EXPECT_EQ(familyOf(read.faces()), "DejaVu Sans");
  const std::string junk = m_dir + "/junk.ttf";
  std::ofstream(junk) << "not a font";
  FontFileFaces none(junk, m_config);
  EXPECT_EQ(none.faces().nfont, 0);
}

TEST_F(CachedFontFolder, TheLayoutSeesOnlyTheRegisteredFilesOfACachedFolder) {
  FontRegistry reg;
  ASSERT_TRUE(reg.registerFont(serif()));
  EXPECT_TRUE(reg.hasFamily("DejaVu Serif"));
  EXPECT_EQ(reg.resolveFamily("DejaVu Serif"), "DejaVu Serif");
  // The other file of the folder is in the same cache but not registered.
  EXPECT_EQ(reg.resolveFamily("DejaVu Sans Mono"), "sans-serif");
  ASSERT_TRUE(reg.registerFont(mono()));
  EXPECT_EQ(reg.resolveFamily("DejaVu Sans Mono"), "DejaVu Sans Mono");

  // A file rewritten after the cache is read again: the layout sees what it holds now.
  FontRegistry fresh;
  rewriteInPlace(mono(), kDejaVu + "DejaVuMathTeXGyre.ttf");
  ASSERT_TRUE(fresh.registerFont(mono()));
  EXPECT_TRUE(fresh.hasFamily("DejaVu Math TeX Gyre"));
  EXPECT_EQ(fresh.resolveFamily("DejaVu Math TeX Gyre"), "DejaVu Math TeX Gyre");
  EXPECT_EQ(fresh.resolveFamily("DejaVu Sans Mono"), "sans-serif");
}
