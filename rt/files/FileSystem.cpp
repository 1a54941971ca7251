/*
 * Path-based file operations over POSIX calls, plus the application's data and storage folders.
 * The two folders are worked out on first use, kept in globals under one mutex and replaced by
 * their setters. Whole-file reads and writes share helpers that retry interrupted calls and close
 * the descriptor on each way out. Tree deletion works downwards through directory descriptors
 * without following links, and safeJoin() checks each existing part of a name against the resolved
 * folder. Failures come back as false, nullopt or -1, with a message where the caller passed an
 * error string.
 */
#include "rt/files/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

#include "rt/net/UrlCodec.h"

namespace rt {

namespace {

// Guards the two strings below. Empty means not decided yet, so the getter fills in the default
// and keeps it.
std::mutex g_settingsMutex;
std::string g_appDir;
std::string g_storageDir;

// The default argument reads errno at the point of the call, so fail() has to come before any
// cleanup such as ::close, which may overwrite it.
void fail(std::string* error, const std::string& what, int err = errno) {
  if (error) *error = what + ": " + std::strerror(err);
}

// Works on the text alone: "/a/b" gives "/a", "/a" gives "/", and a name without a slash gives
// ".".
std::string dirOf(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string programDirectory() {
  char buf[PATH_MAX];
  // readlink does not end its result with a null byte, so the string is built from the returned
  // length.
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  return dirOf(std::string(buf, static_cast<std::size_t>(n)));
}

// The packaged data: $PARLO_APP_DIR; else beside the program (a bundle: "assets" next to it
// or one up); else an installation's share folder, found from the program (prefix/bin ->
// prefix/share/parlo) so that a moved installation still finds it; else the source tree the
// program was built from (a build tree's programs under build/); else the installation
// prefix it was configured for.
std::string defaultAppDir() {
  if (const char* env = std::getenv("PARLO_APP_DIR"); env && *env) return env;
  std::string exe = programDirectory();
  // For a program in /opt/x/bin these are /opt/x/bin/assets, /opt/x/assets and a folder under
  // /opt/x/share. The first that is a directory wins; if none is, the program's own folder is the
  // answer.
  std::vector<std::string> candidates = {exe + "/assets", dirOf(exe) + "/assets", dirOf(exe) + "/share/parlo"};
#ifdef PARLO_SOURCE_DATA_DIR
  candidates.push_back(PARLO_SOURCE_DATA_DIR);
#endif
#ifdef PARLO_INSTALL_DATA_DIR
  candidates.push_back(PARLO_INSTALL_DATA_DIR);
#endif
  for (const std::string& candidate : candidates)
    if (FileSystem::isDirectory(candidate)) return candidate;
  return exe;
}

std::string defaultStorageDir() {
  // A relative XDG_DATA_HOME is passed over, as the XDG rules ask for an absolute path. HOME comes
  // next, and /tmp stands in when HOME is unset or empty.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') return std::string(xdg) + "/parlo";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.local/share/parlo";
}

bool writeWithFlags(const std::string& path, std::string_view data, int flags, std::string* error) {
  int fd = ::open(path.c_str(), flags | O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    fail(error, "cannot open " + path);
    return false;
  }
  const char* p = data.data();
  std::size_t left = data.size();
  // write may take fewer bytes than offered, so p and left advance by what was accepted until
  // nothing remains.
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(error, "cannot write " + path);
      ::close(fd);
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  // Some file systems report a failed write only at close, so its result counts too.
  if (::close(fd) != 0) {
    fail(error, "cannot write " + path);
    return false;
  }
  return true;
}

// Removes the entries of the open directory dfd, then nothing else; never follows links.
bool clearDirectory(int dfd, const std::string& where, std::string* error) {
  // On success the DIR owns dfd and closedir releases it; only the failure path closes dfd
  // directly. Either way the caller must not close it again.
  DIR* dir = ::fdopendir(dfd);
  if (!dir) {
    fail(error, "cannot read " + where);
    ::close(dfd);
    return false;
  }
  bool ok = true;
  // The names are gathered before anything is deleted, so that removals do not disturb the readdir
  // walk.
  std::vector<std::string> names;
  while (dirent* e = ::readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    names.emplace_back(e->d_name);
  }
  for (const auto& name : names) {
    struct stat st;
    // A failure clears ok and the loop goes on, so as much as possible is removed and error ends
    // up with the last failure. ENOENT is no failure: the entry is already gone.
    if (::fstatat(dfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;
      fail(error, "cannot read " + where + "/" + name);
      ok = false;
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      // O_NOFOLLOW makes this fail if the name has become a link since the stat. Opening relative
      // to dfd keeps the descent in this directory even if a folder above it is renamed.
      int sub = ::openat(dfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub < 0) {
        fail(error, "cannot open " + where + "/" + name);
        ok = false;
        continue;
      }
      if (!clearDirectory(sub, where + "/" + name, error)) ok = false;
      if (::unlinkat(dfd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
        fail(error, "cannot delete " + where + "/" + name);
        ok = false;
      }
    } else if (::unlinkat(dfd, name.c_str(), 0) != 0 && errno != ENOENT) {
      fail(error, "cannot delete " + where + "/" + name);
      ok = false;
    }
  }
  ::closedir(dir);  // closes dfd
  return ok;
}

// Splits a relative path at "/" (empty parts and "." dropped).
std::vector<std::string> parts(std::string_view path) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // "a//./b/" gives "a" and "b". A ".." is kept as a part, so callers that must not climb have to
  // check for it.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    if (!part.empty() && part != ".") out.emplace_back(part);
    start = end + 1;
  }
  return out;
}

std::optional<std::string> realPath(const std::string& path) {
  // Given a null buffer, realpath allocates the result with malloc, hence the free below. It fails
  // when a part of the path does not exist or a link dangles.
  char* r = ::realpath(path.c_str(), nullptr);
  if (!r) return std::nullopt;
  std::string s(r);
  std::free(r);
  return s;
}

bool within(const std::string& inner, const std::string& outer) {
  if (inner == outer) return true;
  // The added slash keeps siblings apart: "/a/bc" is not within "/a/b", but "/a/b/c" is. The root
  // already ends in a slash, and "//" would match nothing. The comparison is textual, so both
  // paths must be resolved beforehand.
  std::string prefix = outer == "/" ? "/" : outer + "/";
  return inner.compare(0, prefix.size(), prefix) == 0;
}

// Reads from fd until EOF or `length` bytes in all, appending to out (at `offset` and on
// with pread when it is 0 or more, else from the current position), then closes fd.
std::optional<std::string> readAndClose(int fd, const std::string& path, std::string out, std::size_t length,
                                        std::int64_t offset, std::string* error) {
  char buf[65536];
  while (out.size() < length) {
    // length limits the whole of out: for 100000 bytes, a full first read of 65536 leaves 34464 to
    // ask for. Reaching the end sooner gives a shorter string, not a failure.
    std::size_t want = std::min(sizeof buf, length - out.size());
    ssize_t n = offset < 0 ? ::read(fd, buf, want)
                           : ::pread(fd, buf, want, static_cast<off_t>(offset + static_cast<std::int64_t>(out.size())));
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(error, "cannot read " + path);
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

}  // namespace

std::string FileSystem::applicationDirectory() {
  std::lock_guard<std::mutex> lock(g_settingsMutex);
  if (g_appDir.empty()) g_appDir = defaultAppDir();
  return g_appDir;
}

void FileSystem::setApplicationDirectory(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_settingsMutex);
  // An empty path drops the setting, so the next applicationDirectory() works out the default
  // afresh.
  g_appDir = path;
}

std::string FileSystem::applicationStorageDirectory() {
  std::string dir;
  {
    std::lock_guard<std::mutex> lock(g_settingsMutex);
    if (g_storageDir.empty()) g_storageDir = defaultStorageDir();
    dir = g_storageDir;
  }
  // Done on each call and outside the lock, so a folder removed in the meantime is made again. The
  // path is returned whether or not this succeeds.
  createDirectories(dir);
  return dir;
}

void FileSystem::setApplicationStorageDirectory(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_settingsMutex);
  g_storageDir = path;
}

std::optional<std::string> FileSystem::createTempDirectory(const std::string& tag, std::string* error) {
  const char* tmp = std::getenv("TMPDIR");
  std::string base = tmp && *tmp == '/' ? tmp : "/tmp";
  std::string safeTag;
  // The tag becomes part of one folder name, so a slash must not survive: "a b/c" turns into
  // "a_b_c". The cast is needed because isalnum is undefined for negative char values.
  for (char c : tag) safeTag += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') ? c : '_';
  std::string pattern = base + "/parlo-" + (safeTag.empty() ? "tmp" : safeTag) + "-XXXXXX";
  // mkdtemp writes the chosen name over the X characters, so it needs a writable, null-terminated
  // buffer.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!::mkdtemp(buf.data())) {  // mkdtemp makes the folder with mode 0700
    fail(error, "cannot create a temporary folder in " + base);
    return std::nullopt;
  }
  return std::string(buf.data());
}

bool FileSystem::exists(const std::string& path) {
  struct stat st;
  // lstat looks at the link itself, so a dangling link exists here, while isDirectory() follows
  // links and says false for it.
  return ::lstat(path.c_str(), &st) == 0;
}

bool FileSystem::isDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileSystem::isSymlink(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool FileSystem::createDirectories(const std::string& path, std::string* error) {
  if (path.empty()) return false;
  if (isDirectory(path)) return true;
  // "/a/b" tries "/a" and then "/a/b"; "a/b" tries "./a" and then "./a/b".
  std::string sofar = path[0] == '/' ? "" : ".";
  for (const auto& part : parts(path)) {
    sofar += "/" + part;
    if (::mkdir(sofar.c_str(), 0700) != 0 && errno != EEXIST) {
      fail(error, "cannot create " + sofar);
      return false;
    }
  }
  // mkdir also answers EEXIST when the name is a plain file, which the loop lets through, so the
  // end result is checked here.
  if (!isDirectory(path)) {
    fail(error, "cannot create " + path, ENOTDIR);
    return false;
  }
  return true;
}

std::optional<std::string> FileSystem::readFile(const std::string& path, std::string* error) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    fail(error, "cannot open " + path);
    return std::nullopt;
  }
  struct stat st {};
  // A directory opens for reading without an error, leaving errno with nothing to say about it, so
  // EISDIR is supplied for that case.
  bool statOk = ::fstat(fd, &st) == 0;
  if (!statOk || S_ISDIR(st.st_mode)) {
    fail(error, "cannot read " + path, statOk ? EISDIR : errno);
    ::close(fd);
    return std::nullopt;
  }
  std::string out;
  // The size is only a hint for the allocation. Files under /proc report 0 and still have content,
  // so reading goes on to the end of file.
  if (st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
  return readAndClose(fd, path, std::move(out), std::numeric_limits<std::size_t>::max(), -1, error);
}

bool FileSystem::writeFile(const std::string& path, std::string_view data, std::string* error) {
  return writeWithFlags(path, data, O_TRUNC, error);
}

bool FileSystem::appendFile(const std::string& path, std::string_view data, std::string* error) {
  return writeWithFlags(path, data, O_APPEND, error);
}

bool FileSystem::truncateFile(const std::string& path, std::int64_t size, std::string* error) {
  if (size < 0 || ::truncate(path.c_str(), static_cast<off_t>(size)) != 0) {
    fail(error, "cannot truncate " + path, size < 0 ? EINVAL : errno);
    return false;
  }
  return true;
}

std::optional<std::string> FileSystem::readAt(const std::string& path, std::int64_t offset, std::size_t length,
                                              std::string* error) {
  if (offset < 0) {
    fail(error, "cannot read " + path, EINVAL);
    return std::nullopt;
  }
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    fail(error, "cannot open " + path);
    return std::nullopt;
  }
  return readAndClose(fd, path, {}, length, offset, error);
}

std::int64_t FileSystem::fileSize(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

bool FileSystem::deleteFile(const std::string& path, std::string* error) {
  struct stat st;
  // lstat, so that a link to a directory is not taken for one: the link itself is unlinked.
  if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    fail(error, "cannot delete " + path, EISDIR);
    return false;
  }
  if (::unlink(path.c_str()) != 0) {
    fail(error, "cannot delete " + path);
    return false;
  }
  return true;
}

bool FileSystem::deleteTree(const std::string& path, std::string* error) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) {
    // A path that is already gone counts as deleted, whereas deleteFile() reports it as a failure.
    if (errno == ENOENT) return true;
    fail(error, "cannot delete " + path);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) return deleteFile(path, error);  // a file or a link itself
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    fail(error, "cannot open " + path);
    return false;
  }
  bool ok = clearDirectory(fd, path, error);
  if (::rmdir(path.c_str()) != 0 && errno != ENOENT) {
    // If clearing failed, the folder is probably not empty and rmdir fails as a consequence; the
    // earlier message names the cause and is kept.
    if (ok) fail(error, "cannot delete " + path);
    return false;
  }
  return ok;
}

std::optional<std::string> FileSystem::fileUrlToPath(std::string_view url) {
  return url::filePath(std::string(url));
}

std::string FileSystem::pathToFileUrl(const std::string& path) {
  std::string abs = path;
  if (abs.empty() || abs[0] != '/') {
    char cwd[PATH_MAX];
    // A relative path is taken from the working directory at the time of the call.
    abs = std::string(::getcwd(cwd, sizeof cwd) ? cwd : "") + "/" + path;
  }
  return url::fileUrl(abs);
}

std::optional<std::string> FileSystem::safeJoin(const std::string& folder, std::string_view name) {
  // A null byte would end the path early in the system calls, which would then see a different
  // name from the one checked here.
  if (folder.empty() || name.empty() || name[0] == '/' || name.find('\0') != std::string_view::npos)
    return std::nullopt;
  auto pieces = parts(name);
  if (pieces.empty()) return std::nullopt;
  // Any ".." is refused, even in "a/../b", which would stay inside the folder.
  for (const auto& p : pieces)
    if (p == "..") return std::nullopt;
  // The folder may itself be reached through a link, so it is resolved too; otherwise the resolved
  // parts below would not match its prefix.
  auto root = realPath(folder);
  if (!root) return std::nullopt;
  std::string joined = folder;
  while (joined.size() > 1 && joined.back() == '/') joined.pop_back();
  // Every part that exists must, once links are resolved, still lie inside the folder; a
  // dangling link is refused, since writing through it would create its target.
  for (const auto& p : pieces) {
    joined += "/" + p;
    struct stat st;
    if (::lstat(joined.c_str(), &st) != 0) {
      if (errno == ENOENT) break;  // the rest does not exist yet: no links in it
      return std::nullopt;
    }
    auto real = realPath(joined);
    if (!real || !within(*real, *root)) return std::nullopt;
  }
  // The result keeps the caller's spelling of the folder, not the resolved one: "/data/" with
  // "a//./b" gives "/data/a/b".
  std::string result = folder;
  while (result.size() > 1 && result.back() == '/') result.pop_back();
  for (const auto& p : pieces) result += "/" + p;
  return result;
}

}  // namespace rt
