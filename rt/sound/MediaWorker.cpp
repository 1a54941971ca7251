/*
 * Runs queued jobs one at a time in order of submission and posts what each returns to the
 * runtime, with m_mutex guarding the queue and m_stop ending the loop.
 */
#include "rt/sound/MediaWorker.h"

#include "rt/core/Runtime.h"

namespace rt {

MediaWorker::MediaWorker(Runtime& runtime) : m_runtime(runtime), m_thread([this] { loop(); }) {}

MediaWorker::~MediaWorker() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Set under the lock, so the thread cannot test the wait condition, miss the notify and then
    // sleep for good.
    m_stop = true;
    m_jobs.clear();
  }
  m_cv.notify_all();
  if (m_thread.joinable()) m_thread.join();
}

MediaWorker& MediaWorker::of(Runtime& runtime) {
  if (auto* w = runtime.service<MediaWorker>()) return *w;
  auto w = std::make_shared<MediaWorker>(runtime);
  runtime.setService<MediaWorker>(w);
  return *w;
}

void MediaWorker::submit(Job job) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_pending;
    m_jobs.push_back(std::move(job));
  }
  m_cv.notify_one();
}

void MediaWorker::loop() {
  for (;;) {
    Job job;
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_cv.wait(lock, [&] { return m_stop || !m_jobs.empty(); });
      if (m_stop) return;
      job = std::move(m_jobs.front());
      m_jobs.pop_front();
    }
    // Runs without the lock, so submit() need not wait for a long job. The job can poll m_stop as
    // its cancelled flag.
    std::function<void()> then = job(m_stop);
    if (then && !m_stop) m_runtime.post(std::move(then));
    --m_pending;
    // A loop waiting for the worker to go idle looks again (the job may have posted nothing).
    m_runtime.wake();
  }
}

}  // namespace rt
