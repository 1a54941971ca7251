/*
 * Runs an event loop on a millisecond clock, m_now, that drives posted functions, timed tasks and
 * frames. stepAt() is the single step that moves the clock and runs what is due; advance() calls
 * it with simulated times and run() with times from the steady clock. m_postMutex guards the
 * posted queue and the wake-up count, while tasks, hooks and frame targets have no lock and belong
 * to the thread that runs the loop.
 */
#include "rt/core/Runtime.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "rt/core/EventDispatcher.h"

namespace rt {

namespace {
Runtime* g_current = nullptr;
// Live runtimes, newest last: a runtime destroyed out of order (a replacement made before
// the old one goes) must not leave current() pointing at a dead one or at none.
std::vector<Runtime*>& liveRuntimes() {
  static std::vector<Runtime*> live;
  return live;
}
using SteadyClock = std::chrono::steady_clock;
}  // namespace

Runtime::Runtime(RuntimeOptions options) : m_options(options) {
  static std::atomic<std::uint64_t> ids{0};
  m_id = ++ids;
  if (m_options.frameRate <= 0) m_options.frameRate = 60;
  m_previous = g_current;
  g_current = this;
  liveRuntimes().push_back(this);
  m_nextFrame = frameInterval();
  m_framesSinceBase = 0;
}

// g_current changes last, so code run by the teardown that asks for current() still finds a
// runtime.
Runtime::~Runtime() {
  m_tasks.clear();
  m_queue.clear();
  m_frameHooks.clear();
  m_frameTargets.clear();
  // The mark tells dispatches that they need no reference on the stage, so it must go before the
  // runtime lets its own reference go.
  if (m_heldStage) heldForLife(*m_heldStage, false);
  m_stage.reset();
  m_services.clear();
  auto& live = liveRuntimes();
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
  g_current = live.empty() ? nullptr : live.back();
}

void Runtime::heldForLife(EventDispatcher& stage, bool held) { stage.m_heldByRuntime = held; }

Runtime& Runtime::current() {
  if (!g_current) {
    std::fprintf(stderr, "rt::Runtime::current(): no runtime\n");
    std::abort();
  }
  return *g_current;
}

Runtime* Runtime::currentOrNull() { return g_current; }

int Runtime::getTimer() const { return static_cast<int>(m_now); }

std::int64_t Runtime::wallClockMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Frame times are computed from a base and a count, so both restart together; keeping the old
// count would multiply the new interval by frames run at the old rate.
void Runtime::setFrameRate(double fps) {
  if (fps <= 0) return;
  m_options.frameRate = fps;
  m_frameBase = m_now;
  m_framesSinceBase = 0;
  m_nextFrame = m_now + frameInterval();
}

void Runtime::post(std::function<void()> fn) {
  if (!fn) return;
  {
    std::lock_guard<std::mutex> lock(m_postMutex);
    m_posted.push_back(std::move(fn));
  }
  m_postCv.notify_all();
}

std::size_t Runtime::runPosted() {
  std::unique_lock<std::mutex> lock(m_postMutex);
  m_seenWakeups = m_wakeups;  // a wake from here on makes the next wait look again
  if (m_posted.empty()) return 0;  // the common case while waiting: no queue to make
  std::deque<std::function<void()>> batch;
  // The batch is swapped out and run unlocked, so a function may itself call post(); what it posts
  // waits for the next call.
  batch.swap(m_posted);
  lock.unlock();
  for (auto& fn : batch) fn();
  return batch.size();
}

// Runs posted functions while it waits, but does not itself move the clock or run tasks and
// frames. runPosted() must come before pred(): a wake() after its snapshot, even during pred(),
// ends the next wait at once.
bool Runtime::waitFor(const std::function<bool()>& pred, int timeoutMs) {
  auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    runPosted();
    if (pred()) return true;
    if (!waitUntil(deadline)) break;
  }
  // One last round, so work that arrived right at the deadline still counts.
  runPosted();
  return pred();
}

bool Runtime::waitForArrival(int timeoutMs) {
  bool arrived = waitUntil(SteadyClock::now() + std::chrono::milliseconds(std::max(0, timeoutMs)));
  runPosted();
  return arrived;
}

bool Runtime::waitUntil(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock<std::mutex> lock(m_postMutex);
  return m_postCv.wait_until(lock, deadline, [&] { return !m_posted.empty() || m_wakeups != m_seenWakeups; });
}

void Runtime::wake() {
  {
    std::lock_guard<std::mutex> lock(m_postMutex);
    ++m_wakeups;
  }
  m_postCv.notify_all();
}

Runtime::TaskId Runtime::schedule(double delayMs, std::function<void()> fn) {
  // Waits below one millisecond run on the next millisecond, so a zero-delay repeating
  // timer cannot stall the clock.
  double due = m_now + std::max(1.0, delayMs);
  TaskId id = m_nextTaskId++;
  m_tasks.emplace(id, Task{due, id, std::move(fn)});
  // The queue is ordered by due time and then by id, so ties run in the order of scheduling: at
  // m_now=100, delays of 0 and 1 are both due at 101.
  m_queue.emplace(std::make_pair(due, id), id);
  return id;
}

void Runtime::cancel(TaskId id) {
  auto it = m_tasks.find(id);
  if (it == m_tasks.end()) return;
  // Each queued id has a task and the reverse, as both are added and removed together, so this
  // find succeeds.
  m_queue.erase(m_queue.find(std::make_pair(it->second.due, it->second.seq)));
  m_tasks.erase(it);
}

double Runtime::nextDue() const {
  double next = m_nextFrame;
  if (!m_queue.empty()) next = std::min(next, m_queue.begin()->first.first);
  return next;
}

void Runtime::runDueTasks(double t) {
  while (!m_queue.empty() && m_queue.begin()->first.first <= t) {
    TaskId id = m_queue.begin()->second;
    // The task leaves both containers before it runs, so it may schedule others or cancel its own
    // id harmlessly.
    m_queue.erase(m_queue.begin());
    auto it = m_tasks.find(id);
    if (it == m_tasks.end()) continue;
    auto fn = std::move(it->second.fn);
    m_tasks.erase(it);
    fn();
  }
}

// Keeps a plain pointer without owning it, so a target must be removed before it is destroyed. A
// repeated add changes nothing.
void Runtime::addFrameTarget(EventDispatcher* d) {
  if (std::find(m_frameTargets.begin(), m_frameTargets.end(), d) == m_frameTargets.end())
    m_frameTargets.push_back(d);
}

void Runtime::removeFrameTarget(EventDispatcher* d) {
  m_frameTargets.erase(std::remove(m_frameTargets.begin(), m_frameTargets.end(), d), m_frameTargets.end());
}

Connection Runtime::addFrameHook(std::function<void()> fn) {
  if (!fn) return {};
  const std::uint64_t id = m_nextHook++;
  auto life = std::make_shared<int>(0);
  // The hook holds the lasting strong reference, so the token expires once the hook is erased or
  // the runtime clears its hooks. The callback's captured this must not be used after that.
  std::weak_ptr<const void> token = life;
  m_frameHooks.emplace(id, FrameHook{std::move(fn), std::move(life)});
  return Connection(std::move(token), [this, id] { m_frameHooks.erase(id); });
}

void Runtime::runFrame() {
  ++m_frameCount;
  // Ids are copied first because a hook may add or remove hooks; each is looked up again before
  // its call, and new ones wait for the next frame.
  std::vector<std::uint64_t> hooks;
  for (auto& [id, hook] : m_frameHooks) hooks.push_back(id);
  for (std::uint64_t id : hooks) {
    auto it = m_frameHooks.find(id);
    if (it == m_frameHooks.end()) continue;
    auto fn = it->second.fn;  // may remove itself
    fn();
  }
  // Targets registered during this frame wait for the next one; removed ones are skipped.
  std::vector<EventDispatcher*> targets = m_frameTargets;
  for (EventDispatcher* d : targets) {
    // Compares the pointer alone before using it, since a target removed by an earlier listener
    // may already be destroyed.
    if (std::find(m_frameTargets.begin(), m_frameTargets.end(), d) == m_frameTargets.end()) continue;
    // Keeps the target alive through its own listeners; this is null when no shared_ptr owns it,
    // and the event is still sent.
    std::shared_ptr<EventDispatcher> keep = d->weak_from_this().lock();
    Event e(Event::ENTER_FRAME);
    d->dispatchToSelf(e);
  }
}

void Runtime::stepAt(double t) {
  m_now = std::max(m_now, t);
  runPosted();
  runDueTasks(m_now);
  if (m_now + 1e-9 >= m_nextFrame) {
    runFrame();
    ++m_framesSinceBase;
    // Multiplying from the base avoids the rounding drift of repeated addition. With base 0 and an
    // interval of 20, the third frame runs at 60 and sets the next to 80. A late loop catches up
    // one frame per step.
    m_nextFrame = m_frameBase + static_cast<double>(m_framesSinceBase + 1) * frameInterval();
    if (m_renderNeeded && m_presenter) {
      // Cleared before the call, so a render requested while presenting is kept for a later frame.
      m_renderNeeded = false;
      m_presenter();
    }
  }
}

// Goes from one due time to the next, so callbacks see the clock at their own time: from 0 with an
// interval of 20, advance(50) steps at 20 and 40, then rests at 50. Negative amounts count as
// zero.
void Runtime::advance(double ms) {
  const double target = m_now + std::max(0.0, ms);
  for (;;) {
    runPosted();
    double next = nextDue();
    if (next > target + 1e-9) break;
    stepAt(next);
  }
  m_now = target;
  runPosted();
}

void Runtime::stepFrame() { advance(m_nextFrame - m_now); }

void Runtime::run() {
  m_quit = false;
  // The start is set back by m_now, so real time continues from where the clock already stands.
  auto start = SteadyClock::now() - std::chrono::microseconds(static_cast<long long>(m_now * 1000));
  auto elapsed = [&] { return std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count(); };
  while (!m_quit) {
    double next = nextDue();
    double t = elapsed();
    if (t + 1e-9 >= next) {
      // Within the tolerance t may fall just short of next; taking the larger makes the task truly
      // due, where otherwise the loop would spin.
      stepAt(next > m_now ? std::max(next, t) : t);
      continue;
    }
    runPosted();
    if (m_quit) break;
    std::unique_lock<std::mutex> lock(m_postMutex);
    m_postCv.wait_for(lock, std::chrono::duration<double, std::milli>(next - t),
                      [&] { return !m_posted.empty() || m_quit; });
    lock.unlock();
    m_now = std::max(m_now, elapsed());
  }
}

void Runtime::quit() {
  {
    // Set under the lock so that run() cannot miss it between testing its condition and going to
    // sleep.
    std::lock_guard<std::mutex> lock(m_postMutex);
    m_quit = true;
  }
  m_postCv.notify_all();
}

}  // namespace rt
