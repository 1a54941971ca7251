/*
 * Copies a folder on a worker thread into a staging folder beside the destination, then renames it
 * into place. FolderCopy::start hands copies of its inputs to copyReplacing, which lets TreeCopier
 * walk the source and then swaps the folders. The result goes back through LoopGate as a closure
 * for the loop thread, where m_running is reset and the event dispatched. Worker and owner share
 * just the atomic cancel flag and the gate; the other members belong to the loop thread.
 */
#include "rt/files/FolderCopy.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "rt/core/Runtime.h"
#include "rt/core/Trace.h"
#include "rt/files/FileSystem.h"

namespace rt {

namespace {

// An empty text means success; err then has no meaning.
struct CopyFailure {
  std::string text;
  int err = 0;
};

// Copies one tree into a folder that already exists. It stops at the first failure and leaves the
// partial result for the caller to delete. The flag and the hook are held by reference, so both
// must outlive the copier.
class TreeCopier {
public:
  TreeCopier(const std::atomic<bool>& cancel, const std::function<bool(const std::string&)>& inject)
      : m_cancel(cancel), m_inject(inject) {}

  bool copyTree(const std::string& from, const std::string& to, const std::string& rel) {
    DIR* dir = ::opendir(from.c_str());
    if (!dir) return failed("cannot read " + from);
    // The names are gathered and the handle closed before any recursion, so a deep tree does not
    // hold one open descriptor per level.
    std::vector<std::string> names;
    while (dirent* e = ::readdir(dir))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
    ::closedir(dir);
    for (const auto& name : names) {
      if (m_cancel) return failed("copy cancelled", ECANCELED);
      std::string src = from + "/" + name, dst = to + "/" + name, r = rel.empty() ? name : rel + "/" + name;
      struct stat st;
      if (::lstat(src.c_str(), &st) != 0) return failed("cannot read " + src);
      if (S_ISDIR(st.st_mode)) {
        // Owner access is forced on, because the copy must write into the new folder: a source
        // mode of 0555 is requested as 0755.
        if (::mkdir(dst.c_str(), (st.st_mode & 07777) | 0700) != 0) return failed("cannot create " + dst);
        if (!copyTree(src, dst, r)) return false;
      } else if (S_ISLNK(st.st_mode)) {
        // A link's size is the length of its target, but some file systems report 0, hence the
        // 255. readlink adds no terminator, so one byte is kept back: a 12-byte target gets 13
        // bytes and the NUL goes to index 12.
        std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        ssize_t n = ::readlink(src.c_str(), target.data(), target.size() - 1);
        if (n < 0) return failed("cannot read " + src);
        target[static_cast<std::size_t>(n)] = '\0';
        if (::symlink(target.data(), dst.c_str()) != 0) return failed("cannot create " + dst);
      } else if (S_ISREG(st.st_mode)) {
        if (m_inject && m_inject(r)) return failed("cannot copy " + src + " (injected failure)", EIO);
        if (!copyFile(src, dst, st.st_mode & 0777)) return false;
      }  // sockets, devices and pipes are not copied
    }
    return true;
  }

  // Worth reading only after copyTree has returned false.
  CopyFailure failure;

private:
  // Returns false so that callers can return or assign the result directly. The default for err is
  // evaluated at each call, so it picks up the errno of that moment.
  bool failed(const std::string& text, int err = errno) {
    failure.text = text + ": " + std::strerror(err);
    failure.err = err;
    return false;
  }

  bool copyFile(const std::string& src, const std::string& dst, mode_t mode) {
    // O_NOFOLLOW makes the open fail if a symbolic link has taken the file's place since lstat
    // looked at it.
    int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0) return failed("cannot open " + src);
    // O_EXCL refuses a name that already exists, so nothing in the staging folder is overwritten.
    // A source mode of 0444 is requested as 0644.
    int out = ::open(dst.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode | 0600);
    if (out < 0) {
      ::close(in);
      return failed("cannot create " + dst);
    }
    // Cancelling is noticed between blocks of 1 MiB, so a huge file does not delay it until its
    // end.
    std::vector<char> buf(1 << 20);
    bool ok = true;
    for (;;) {
      if (m_cancel) {
        ok = failed("copy cancelled", ECANCELED);
        break;
      }
      ssize_t n = ::read(in, buf.data(), buf.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        ok = failed("cannot read " + src);
        break;
      }
      if (n == 0) break;
      // write may take less than it was given. If 1048576 bytes were read and the first call takes
      // 400000, the next one offers the remaining 648576.
      for (ssize_t done = 0; done < n;) {
        ssize_t w = ::write(out, buf.data() + done, static_cast<std::size_t>(n - done));
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) {
          ok = failed("cannot write " + dst);
          break;
        }
        done += w;
      }
      if (!ok) break;
    }
    // Forces the data out now, so that a late disk error shows while the old destination is still
    // in place.
    if (ok && ::fsync(out) != 0) ok = failed("cannot write " + dst);
    // close can report a write error too; an earlier failure keeps its own text.
    if (::close(out) != 0 && ok) ok = failed("cannot write " + dst);
    ::close(in);
    return ok;
  }

  const std::atomic<bool>& m_cancel;
  const std::function<bool(const std::string&)>& m_inject;
};

// "a" gives ".", "/a" gives "/", "/a/b" gives "/a".
std::string parentOf(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A trailing slash would give an empty name, which is why copyReplacing strips those first.
std::string baseOf(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Copies source over destination; empty failure text on success.
CopyFailure copyReplacing(const std::string& source, std::string destination, const std::atomic<bool>& cancel,
                          const std::function<bool(const std::string&)>& inject) {
  while (destination.size() > 1 && destination.back() == '/') destination.pop_back();
  const std::string parent = parentOf(destination);
  std::string err;
  // createDirectories reports a text but no error number, so EIO stands in for it.
  if (!FileSystem::createDirectories(parent, &err)) return {err, EIO};
  // Staging in the same parent normally keeps both folders on one file system, which rename needs.
  // "/data/app" is staged as "/data/.app.copy-" plus six characters that mkdtemp writes into the
  // buffer.
  std::string pattern = parent + "/." + baseOf(destination) + ".copy-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!::mkdtemp(buf.data())) return {"cannot create a folder beside " + destination + ": " + std::strerror(errno), errno};
  const std::string staging(buf.data());
  struct stat srcStat;
  // mkdtemp creates the folder with mode 0700, and this folder becomes the destination, so it
  // takes over the source's mode. If that fails, it stays at 0700.
  if (::stat(source.c_str(), &srcStat) == 0) ::chmod(staging.c_str(), (srcStat.st_mode & 07777) | 0700);

  TreeCopier copier(cancel, inject);
  if (!copier.copyTree(source, staging, "")) {
    FileSystem::deleteTree(staging);
    return copier.failure;
  }
  // An empty source never reaches the check inside copyTree's loop, and a cancel can also come
  // after the last file.
  if (cancel) {
    FileSystem::deleteTree(staging);
    return {"copy cancelled", ECANCELED};
  }
  // The staging folder takes the destination's place: swapped in one step when the
  // destination exists, else renamed onto the free name.
  if (FileSystem::exists(destination)) {
    if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, destination.c_str(), RENAME_EXCHANGE) == 0) {
      FileSystem::deleteTree(staging);  // now holds the old destination
      return {};
    }
    // No exchange on this file system: move the old one aside, then the new one in.
    std::string aside = staging + ".old";
    if (::rename(destination.c_str(), aside.c_str()) != 0) {
      // Saved first, because deleteTree makes system calls that can change errno.
      int e = errno;
      FileSystem::deleteTree(staging);
      return {"cannot replace " + destination + ": " + std::strerror(e), e};
    }
    // If the new folder cannot move in, the old one is given its name back before the staging
    // folder is deleted.
    if (::rename(staging.c_str(), destination.c_str()) != 0) {
      int e = errno;
      ::rename(aside.c_str(), destination.c_str());
      FileSystem::deleteTree(staging);
      return {"cannot replace " + destination + ": " + std::strerror(e), e};
    }
    FileSystem::deleteTree(aside);
    return {};
  }
  if (::rename(staging.c_str(), destination.c_str()) != 0) {
    int e = errno;
    FileSystem::deleteTree(staging);
    return {"cannot create " + destination + ": " + std::strerror(e), e};
  }
  return {};
}

// Lets the workers post to their runtime's loop only while that runtime lives: the gate
// is held by the runtime as a service and closes when the runtime lets its services go,
// so a copy that outlives its runtime reports nothing instead of posting to a dead loop.
struct LoopGate {
  std::mutex mutex;
  Runtime* runtime = nullptr;
  // The call into the runtime is made under the lock, so the gate cannot close halfway through it.
  // After closing, fn is dropped.
  void post(std::function<void()> fn) {
    std::lock_guard<std::mutex> lock(mutex);
    if (runtime) runtime->post(std::move(fn));
  }
};

// The runtime owns this holder while workers share the inner gate, so the mutex stays valid for a
// worker after the holder is destroyed.
struct FolderCopyGate {
  std::shared_ptr<LoopGate> gate = std::make_shared<LoopGate>();
  ~FolderCopyGate() {
    std::lock_guard<std::mutex> lock(gate->mutex);
    gate->runtime = nullptr;
  }
};

// One gate per runtime, made on the first copy and found again as a service afterwards.
std::shared_ptr<LoopGate> gateOf(Runtime& runtime) {
  auto* holder = runtime.service<FolderCopyGate>();
  if (!holder) {
    auto made = std::make_shared<FolderCopyGate>();
    made->gate->runtime = &runtime;
    holder = made.get();
    runtime.setService<FolderCopyGate>(std::move(made));
  }
  return holder->gate;
}

}  // namespace

// The flag must be set before joining, or the destructor would wait for the whole copy.
FolderCopy::~FolderCopy() {
  cancel();
  join();
}

void FolderCopy::join() {
  if (m_worker.joinable()) m_worker.join();
}

// Does not wait for the worker: running() is false at once, while the thread may still be cleaning
// up. The next start or the destructor joins it.
void FolderCopy::cancel() {
  if (m_cancel) *m_cancel = true;
  m_running = false;
}

bool FolderCopy::start(const std::string& source, const std::string& destination) {
  Runtime* runtime = Runtime::currentOrNull();
  if (!runtime || m_running || !FileSystem::isDirectory(source) || destination.empty()) return false;
  // Assigning to a std::thread that is still joinable ends the process, so the old worker is
  // joined first. After a cancel this waits until it has seen the flag and deleted its staging
  // folder.
  join();  // a finished or cancelled worker
  // A new flag for each run keeps an earlier cancelled run silent even if its closure is still
  // queued.
  m_cancel = std::make_shared<std::atomic<bool>>(false);
  m_running = true;
  auto cancelFlag = m_cancel;
  std::weak_ptr<bool> alive = m_alive;
  auto inject = m_inject;
  auto gate = gateOf(*runtime);
  // The worker only passes this on to the posted closure and never uses it itself; the paths, flag
  // and hook are its own copies.
  m_worker = std::thread([=, this] {
    CopyFailure result = copyReplacing(source, destination, *cancelFlag, inject);
    gate->post([this, alive, cancelFlag, result] {
      if (alive.expired() || *cancelFlag) return;  // owner gone or copy cancelled: nothing to say
      // Reset before dispatching, so that a listener can call start again from its handler.
      m_running = false;
      if (result.text.empty()) {
        Event done(Event::COMPLETE);
        dispatchEvent(done);
        return;
      }
      trace("FolderCopy: ", result.text);
      // A full disk, for example, gives ENOSPC and is reported as IO_ERROR.
      bool denied = result.err == EACCES || result.err == EPERM;
      ErrorEvent failed(denied ? ErrorEvent::SECURITY_ERROR : ErrorEvent::IO_ERROR, result.text, result.err);
      dispatchEvent(failed);
    });
  });
  return true;
}

}  // namespace rt
