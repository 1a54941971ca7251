#include "tests/support/TestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

namespace parlo::test {

std::string sourcePath(const std::string& relative) {
  const char* env = std::getenv("PARLO_SOURCE_DIR");
  std::string base = env && *env ? env : PARLO_SOURCE_DIR;
  return base + "/" + relative;
}

namespace {
struct TempDirs {
  std::mutex mutex;
  std::vector<std::string> dirs;
  ~TempDirs() {
    std::error_code ec;
    for (auto& d : dirs) std::filesystem::remove_all(d, ec);
  }
};
TempDirs& tempDirs() {
  static TempDirs t;
  return t;
}
}  // namespace

std::string tempDir(const std::string& tag) {
  std::string pattern = (std::filesystem::temp_directory_path() / ("parlo-" + tag + "-XXXXXX")).string();
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  char* made = mkdtemp(buf.data());
  std::string dir = made ? made : pattern;
  std::lock_guard<std::mutex> lock(tempDirs().mutex);
  tempDirs().dirs.push_back(dir);
  return dir;
}

}  // namespace parlo::test
