#pragma once
// Runtime: the single loop thread, its clock, the frame pulse, timers and posted work.
//
// One step of the loop, always in this order:
//   1. posted work (from any thread, in posting order),
//   2. timers that are due, in time order (equal times: in order of scheduling),
//   3. the frame, when a frame time has come: frame hooks (runtime internals such as clips),
//      then ENTER_FRAME to every listener in the order they first registered,
//   4. rendering through the presenter, when something on the stage changed.
// With the manual clock, advance(ms) runs every step that falls due, so tests are exact.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <vector>

#include "rt/core/Connection.h"

namespace rt {

class EventDispatcher;
class Stage;

struct RuntimeOptions {
  bool manualClock = true;   // tests and the headless host; false: real time
  double frameRate = 60.0;   // frames per second of the frame pulse
  int stageWidth = 1024;
  int stageHeight = 768;
};

class Runtime {
public:
  explicit Runtime(RuntimeOptions options = {});
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // The runtime of this process (one at a time); current() aborts when there is none.
  static Runtime& current();
  static Runtime* currentOrNull();

  // --- clocks
  int getTimer() const;                 // whole milliseconds since start
  double now() const { return m_now; }  // milliseconds since start, exact
  static std::int64_t wallClockMs();    // milliseconds since the Unix epoch
  bool isManualClock() const { return m_options.manualClock; }
  double frameRate() const { return m_options.frameRate; }
  void setFrameRate(double fps);
  double frameInterval() const { return 1000.0 / m_options.frameRate; }
  std::uint64_t frameCount() const { return m_frameCount; }
  // A number no other runtime of the process has had or will have (an address can be reused).
  std::uint64_t id() const { return m_id; }

  // Manual clock: moves time forward by ms, running every step that falls due on the way.
  void advance(double ms);
  // Manual clock: moves to the next frame time and runs that step.
  void stepFrame();
  void stepFrames(int n) { for (int i = 0; i < n; ++i) stepFrame(); }

  // Real clock: runs the loop until quit() (callable from the loop or any thread).
  void run();
  void quit();

  // --- posted work
  void post(std::function<void()> fn);  // any thread
  std::size_t runPosted();              // loop thread: runs what is queued now
  // Loop thread: runs posted work as it arrives until pred() holds or timeoutMs of real
  // time pass, looking again at each arrival and each wake(). The manual clock does not move.
  // Returns pred().
  bool waitFor(const std::function<bool()>& pred, int timeoutMs = 5000);
  // Loop thread: blocks until work is posted or wake() is called (since posted work last
  // ran; at most timeoutMs of real time), then runs what was posted. True when something
  // arrived. The manual clock does not move.
  bool waitForArrival(int timeoutMs);
  // Any thread: work off the loop changed without posting anything (a job ended with no
  // result to deliver): a waiting loop looks again.
  void wake();

  // --- scheduling (Timer and callLater build on this)
  using TaskId = std::uint64_t;
  TaskId schedule(double delayMs, std::function<void()> fn);  // runs once at now()+delay
  void cancel(TaskId id);
  bool isScheduled(TaskId id) const { return m_tasks.count(id) != 0; }
  // When a scheduled task runs on the clock; none once it has run or was cancelled.
  std::optional<double> dueTime(TaskId id) const {
    auto it = m_tasks.find(id);
    return it == m_tasks.end() ? std::nullopt : std::optional<double>(it->second.due);
  }

  // --- the frame pulse
  void addFrameTarget(EventDispatcher* d);
  void removeFrameTarget(EventDispatcher* d);
  // Runs fn at the start of every frame until the returned connection is undone (or
  // destroyed). Hooks run in the order they were added; one added during a frame waits for
  // the next.
  [[nodiscard]] Connection addFrameHook(std::function<void()> fn);

  // --- stage and presentation
  // The stage is the display layer's (rt/display/Stage.h): it is made on first use by the
  // caller, which includes that header, and the runtime only keeps it. The parameter only
  // defers the making to that caller, so the runtime's own code never needs the display code.
  template <class S = Stage>
  S& stage() { return *stagePtr<S>(); }
  template <class S = Stage>
  std::shared_ptr<S> stagePtr() {
    static_assert(std::is_same_v<S, Stage>, "the runtime's stage is an rt::Stage");
    if (!m_stage) {
      auto made = std::make_shared<S>(m_options.stageWidth, m_options.stageHeight);
      heldForLife(*made, true);
      m_heldStage = made.get();
      m_stage = std::move(made);
    }
    return m_stage;
  }
  int stageWidth() const { return m_options.stageWidth; }
  int stageHeight() const { return m_options.stageHeight; }
  // Marks the display as changed; the presenter runs at the end of the step.
  void invalidate() { m_renderNeeded = true; }
  bool renderNeeded() const { return m_renderNeeded; }
  void setPresenter(std::function<void()> presenter) { m_presenter = std::move(presenter); }

  // Services registered by hosts (network, files, sound ...), looked up by type.
  template <class T>
  void setService(std::shared_ptr<T> s) { m_services[&typeid(T)] = std::static_pointer_cast<void>(std::move(s)); }
  template <class T>
  T* service() const {
    auto it = m_services.find(&typeid(T));
    return it == m_services.end() ? nullptr : static_cast<T*>(it->second.get());
  }

private:
  // Marks the stage as living as long as the runtime (dispatches take no reference on it), or,
  // when the runtime goes while others still hold the stage, as held like any object again.
  static void heldForLife(EventDispatcher& stage, bool held);
  void stepAt(double t);
  // Blocks until work is posted, or wake() was called since posted work last ran, or the
  // deadline passes; false then.
  bool waitUntil(std::chrono::steady_clock::time_point deadline);
  void runDueTasks(double t);
  void runFrame();
  double nextDue() const;

  RuntimeOptions m_options;
  std::uint64_t m_id;
  double m_now = 0;
  std::uint64_t m_frameCount = 0;
  double m_nextFrame = 0;
  double m_frameBase = 0;          // time of frame 0 after the last rate change
  std::uint64_t m_framesSinceBase = 0;
  std::atomic<bool> m_quit{false};
  bool m_renderNeeded = false;

  mutable std::mutex m_postMutex;
  std::condition_variable m_postCv;
  std::deque<std::function<void()>> m_posted;
  std::uint64_t m_wakeups = 0;      // wake() calls so far (under m_postMutex)
  std::uint64_t m_seenWakeups = 0;  // m_wakeups when posted work last ran

  struct Task { double due; std::uint64_t seq; std::function<void()> fn; };
  std::map<TaskId, Task> m_tasks;
  std::multimap<std::pair<double, std::uint64_t>, TaskId> m_queue;
  std::uint64_t m_nextTaskId = 1;

  std::vector<EventDispatcher*> m_frameTargets;  // in order of first registration
  struct FrameHook {
    std::function<void()> fn;
    std::shared_ptr<const void> life;  // the connection's token: reset when the hook goes
  };
  std::map<std::uint64_t, FrameHook> m_frameHooks;
  std::uint64_t m_nextHook = 1;

  std::shared_ptr<Stage> m_stage;
  EventDispatcher* m_heldStage = nullptr;  // m_stage, as the dispatcher it is
  std::function<void()> m_presenter;
  std::map<const std::type_info*, std::shared_ptr<void>> m_services;
  Runtime* m_previous = nullptr;
};

// Free helpers in the spirit of the original runtime.
inline int getTimer() { return Runtime::current().getTimer(); }

}  // namespace rt
