#pragma once
// DelayPool: the frame-delay scheduler. addDelay(fn, n) runs fn in the (n+1)-th frame after
// the call (n = 0: the next frame). Each frame steps only the calls that were pending when the
// frame's pass began: due calls run in queue order, a call not yet due goes to the back of the
// queue. Entries are pooled; the frame pulse is listened to only while calls are pending.
//
// Deferred calls into objects that may go away should capture weak_ptrs.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <tuple>
#include <vector>

#include "vela/common/util/StrUtil.h"
#include "rt/core/Connection.h"

namespace rt {
class EventDispatcher;
class Runtime;
class Stage;
}  // namespace rt

namespace vela {

class DelayObj {
public:
  std::function<void()> m_fnc;
  std::int32_t m_delay = 0;
  void clear() { m_fnc = nullptr; m_delay = 0; }
};

class DelayPool {
public:
  // Makes the single scheduler (later calls do nothing); the engine passes 30 and 10.
  static void allocateDelay(rt::Stage* stage, std::uint32_t initSize, std::uint32_t growthSize);
  // Schedules fn after frames frames; dropped when no scheduler exists yet.
  static void addDelay(std::function<void()> fn, std::int32_t frames);
  // The same with arguments, passed to fn when it runs.
  template <class F, class... A>
  static void addDelay(F fn, std::int32_t frames, A... args) {
    addDelay(std::function<void()>([fn = std::move(fn), tup = std::make_tuple(std::move(args)...)]() mutable {
               std::apply(fn, tup);
             }),
             frames);
  }
  // The arguments as one list.
  static void addDelayArgs(std::function<void(const std::vector<Json>&)> fn, std::int32_t frames,
                           std::vector<Json> args);
  // Drops every pending call and stops listening; the scheduler stays usable.
  static void deallocateDelay();

  static bool allocated() { return m_instance != nullptr; }
  static std::size_t pendingCount();
  static std::size_t idleCount();
  static bool listening();

  ~DelayPool();

private:
  DelayPool(rt::Stage* stage, std::uint32_t initSize, std::uint32_t growthSize);
  void add(std::function<void()> fn, std::int32_t frames);
  void startListening();
  void stopListening();
  void pass();

  static inline std::unique_ptr<DelayPool> m_instance;

  rt::Stage* m_stage;
  std::deque<std::unique_ptr<DelayObj>> m_active;
  std::vector<std::unique_ptr<DelayObj>> m_deactive;
  std::uint32_t m_initSize;
  std::uint32_t m_growthSize;
  std::shared_ptr<rt::EventDispatcher> m_ticker;  // receives the frame pulse
  rt::Runtime* m_listeningOn = nullptr;

protected:
  // Listeners registered on other objects (and on this one) that call this object.
  rt::Connections m_conns;
};

}  // namespace vela
