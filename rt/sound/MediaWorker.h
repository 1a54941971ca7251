#pragma once
// MediaWorker: one background thread for media work (reading files, decoding). A job runs on
// the worker and returns a continuation, which runs on the loop thread through Runtime::post.
// The worker is a runtime service: it stops (and drops pending jobs) with its runtime.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace rt {

class Runtime;

class MediaWorker {
public:
  using Job = std::function<std::function<void()>(const std::atomic<bool>& cancelled)>;

  explicit MediaWorker(Runtime& runtime);
  ~MediaWorker();
  MediaWorker(const MediaWorker&) = delete;
  MediaWorker& operator=(const MediaWorker&) = delete;

  // The worker of a runtime, made on first use.
  static MediaWorker& of(Runtime& runtime);

  void submit(Job job);
  // True when no job is queued or running; a finished job's continuation is posted
  // before the job stops counting.
  bool idle() const { return m_pending.load() == 0; }

private:
  void loop();
  Runtime& m_runtime;
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::deque<Job> m_jobs;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_pending{0};
  std::thread m_thread;
};

}  // namespace rt
