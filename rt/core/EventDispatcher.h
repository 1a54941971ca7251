#pragma once
// EventDispatcher: listeners by type and phase, with priorities, capture, bubbling and
// stable identities so that adding one handler twice registers it once.
#include <concepts>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "rt/core/Connection.h"
#include "rt/core/Event.h"

namespace rt {

// Identity of a listener: an owner pointer and a tag. Member handlers get a key made of
// (object, member function); lambdas get a fresh key unless the caller supplies one.
struct ListenerKey {
  const void* owner = nullptr;
  std::uint64_t tag = 0;
  bool operator==(const ListenerKey& o) const { return owner == o.owner && tag == o.tag; }
  bool valid() const { return owner != nullptr || tag != 0; }
};

template <class T, class M>
ListenerKey memberKey(const T* obj, M member) {
  static_assert(sizeof(M) <= 32, "member pointer too large");
  unsigned char bytes[sizeof(M)];
  std::memcpy(bytes, &member, sizeof(M));
  std::uint64_t h = 1469598103934665603ull;  // FNV-1a over the member pointer's bytes
  for (unsigned char b : bytes) { h ^= b; h *= 1099511628211ull; }
  return ListenerKey{obj, h | 1};
}

using Listener = std::function<void(Event&)>;

// A listener that holds no state: a free function or a lambda that captures nothing. Nothing
// of it can go away before the dispatcher, so it needs no connection.
template <class F>
concept FreeListener = std::convertible_to<F, void (*)(Event&)>;

// How a listener is registered, by name: the capture phase, the priority, and removal before
// it runs for the first event it sees.
struct ListenerOptions {
  bool useCapture = false;
  int priority = 0;
  bool once = false;
};

class EventDispatcher : public std::enable_shared_from_this<EventDispatcher> {
public:
  EventDispatcher() = default;
  EventDispatcher(const EventDispatcher&) = delete;
  EventDispatcher& operator=(const EventDispatcher&) = delete;
  virtual ~EventDispatcher();

  // Each add returns the connection that removes the listener when it is destroyed (or does
  // nothing when this dispatcher has gone first). Objects keep the connections of listeners
  // that call them as members, so that none is called after the object is released.

  // Registers fn under key; a second add with the same key, type and phase is ignored and
  // hands back a connection to the listener already there.
  [[nodiscard]] Connection addEventListener(const std::string& type, ListenerKey key, Listener fn,
                                            bool useCapture = false, int priority = 0, bool once = false);
  [[nodiscard]] Connection addEventListener(const std::string& type, ListenerKey key, Listener fn,
                                            const ListenerOptions& options) {
    return addEventListener(type, key, std::move(fn), options.useCapture, options.priority, options.once);
  }
  // Registers a lambda under a fresh key.
  [[nodiscard]] Connection addEventListener(const std::string& type, Listener fn, bool useCapture = false,
                                            int priority = 0);
  [[nodiscard]] Connection addEventListener(const std::string& type, Listener fn, const ListenerOptions& options) {
    return options.once ? addOnceListener(type, std::move(fn), options.useCapture, options.priority)
                        : addEventListener(type, std::move(fn), options.useCapture, options.priority);
  }
  // The listener is removed before it runs for the first event it sees.
  [[nodiscard]] Connection addOnceListener(const std::string& type, Listener fn, bool useCapture = false,
                                           int priority = 0);

  // Free listeners stay for the dispatcher's lifetime (or until removed by key).
  template <FreeListener F>
  ListenerKey addEventListener(const std::string& type, F fn, bool useCapture = false, int priority = 0) {
    ListenerKey key = freshKey();
    add(type, key, Listener(static_cast<void (*)(Event&)>(fn)), useCapture, priority, false);
    return key;
  }
  template <FreeListener F>
  ListenerKey addEventListener(const std::string& type, F fn, const ListenerOptions& options) {
    ListenerKey key = freshKey();
    add(type, key, Listener(static_cast<void (*)(Event&)>(fn)), options.useCapture, options.priority, options.once);
    return key;
  }
  template <FreeListener F>
  void addEventListener(const std::string& type, ListenerKey key, F fn, bool useCapture = false, int priority = 0,
                        bool once = false) {
    add(type, key, Listener(static_cast<void (*)(Event&)>(fn)), useCapture, priority, once);
  }
  template <FreeListener F>
  void addEventListener(const std::string& type, ListenerKey key, F fn, const ListenerOptions& options) {
    add(type, key, Listener(static_cast<void (*)(Event&)>(fn)), options.useCapture, options.priority, options.once);
  }

  // Member handlers: obj->method(E&). An event that is not an E is not delivered.
  template <class T, class E>
  [[nodiscard]] Connection addEventListener(const std::string& type, T* obj, void (T::*method)(E&),
                                            bool useCapture = false, int priority = 0) {
    return addEventListener(type, memberKey(obj, method), [obj, method](Event& e) {
      if (auto* typed = dynamic_cast<E*>(&e)) (obj->*method)(*typed);
    }, useCapture, priority);
  }
  template <class T, class E>
  [[nodiscard]] Connection addEventListener(const std::string& type, T* obj, void (T::*method)(E&),
                                            const ListenerOptions& options) {
    return addEventListener(type, memberKey(obj, method), [obj, method](Event& e) {
      if (auto* typed = dynamic_cast<E*>(&e)) (obj->*method)(*typed);
    }, options);
  }
  template <class T, class E>
  void removeEventListener(const std::string& type, T* obj, void (T::*method)(E&), bool useCapture = false) {
    removeEventListener(type, memberKey(obj, method), useCapture);
  }

  void removeEventListener(const std::string& type, ListenerKey key, bool useCapture = false);
  // Removes every listener whose key has this owner (for an object going away).
  void removeListenersOf(const void* owner);
  void removeAllEventListeners();

  bool hasEventListener(const std::string& type) const;
  // True when this object or an ancestor has a listener for the type.
  bool willTrigger(const std::string& type) const;

  // Dispatches through capture, target and bubble phases (the latter when the event bubbles).
  // Returns false when a listener prevented the default.
  bool dispatchEvent(Event& event);
  // Delivers to this object's own listeners only, with no capture or bubble path
  // (broadcast events such as ENTER_FRAME).
  bool dispatchToSelf(Event& event);

  // The next object up the propagation path (a display object's or flow element's parent).
  EventDispatcher* eventParent() const { return m_eventParent; }

protected:
  // Kinds with parents (display objects, flow elements) keep the propagation path here.
  void setEventParent(EventDispatcher* parent) {
    m_eventParent = parent;
    pathsChanged();
  }
  // For trees whose parents hold their children (display objects, text flows): a dispatch
  // keeps such an object alive through its parent, and holds a reference only to the target
  // and the top of the path. Such a tree calls leftParent() whenever a child leaves its parent.
  void setHeldByParent() {
    m_heldByParent = true;
    pathsChanged();
  }
  // A child taken from its parent while a dispatch is under way on this thread is kept until
  // the dispatches have ended: when it was on a path, its descendants there stay alive.
  template <class T>
  static void leftParent(const std::shared_ptr<T>& child) {
    if (child && dispatching()) keepUntilDispatchesEnd(child);
  }

private:
  struct Entry {
    // What a dispatch looks at before the call, in one byte: a listener that just runs has none.
    enum Mark : std::uint8_t { ONCE = 1, REMOVED = 2 };
    ListenerKey key;
    Listener fn;
    int priority;
    std::uint8_t marks;  // ONCE: taken off before its first run; REMOVED: seen by a dispatch that still holds it
    std::shared_ptr<const void> life;  // the connections' token: reset when the entry is removed
    bool removed() const { return marks & REMOVED; }
  };
  struct KeyHash {
    std::size_t operator()(const ListenerKey& k) const noexcept {
      const auto h = reinterpret_cast<std::uintptr_t>(k.owner) * 0x9E3779B97F4A7C15ull;
      return static_cast<std::size_t>(h ^ (k.tag + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2)));
    }
  };
  // The live entries by key: a short list scanned in place (most objects have one or two
  // listeners of a type), a hash table once it grows past kSmall.
  class LiveIndex {
  public:
    static constexpr std::size_t kSmall = 16;
    using Item = std::pair<ListenerKey, Entry*>;
    LiveIndex() = default;
    LiveIndex(const LiveIndex& o) : m_small(o.m_small), m_big(o.m_big ? std::make_unique<Map>(*o.m_big) : nullptr) {}
    LiveIndex& operator=(const LiveIndex&) = delete;
    std::size_t size() const { return m_big ? m_big->size() : m_small.size(); }
    bool empty() const { return size() == 0; }
    Entry* find(const ListenerKey& key) const;
    void insert(const ListenerKey& key, Entry* e);
    void erase(const ListenerKey& key);
    // Removes the items the predicate takes; f(key, entry) sees every item.
    template <class F>
    void eraseIf(F pred) {
      if (m_big) std::erase_if(*m_big, [&](const auto& kv) { return pred(kv.first, kv.second); });
      else std::erase_if(m_small, [&](const Item& kv) { return pred(kv.first, kv.second); });
    }
    template <class F>
    bool any(F pred) const {
      if (m_big) {
        for (const auto& kv : *m_big)
          if (pred(kv.first, kv.second)) return true;
      } else {
        for (const auto& kv : m_small)
          if (pred(kv.first, kv.second)) return true;
      }
      return false;
    }
    template <class F>
    void forEach(F f) const {
      any([&](const ListenerKey& k, Entry* e) { f(k, e); return false; });
    }
  private:
    using Map = std::unordered_map<ListenerKey, Entry*, KeyHash>;
    std::vector<Item> m_small;
    std::unique_ptr<Map> m_big;
  };
  // When and on which thread a list was made: the number of the thread, and the count of
  // dispatches begun on it by then. A dispatch under way reads only lists made before it began.
  struct ListStamp {
    std::uint32_t thread;
    std::uint64_t serial;
  };
  static ListStamp stampNow();
  static bool readByDispatch(const ListStamp& made);
  // One phase's listeners of one type: one flat array in the order of delivery (highest
  // priority first, equal priorities in the order of adding), and the live entries by key so
  // that adding and removing cost no scan of the list. A removed entry is marked and left in
  // the array until the removed ones outnumber the live ones. The dispatches under way read
  // the lists of their path as they were when they started: a list made before a dispatch
  // under way began is copied before a change, and one let go meanwhile is kept until the
  // dispatches end, so listeners added meanwhile wait for the next event. Dispatch runs on
  // one thread, so the count of holders is a plain number.
  struct Entries {
    std::vector<std::shared_ptr<Entry>> items;
    LiveIndex live;
    std::size_t dead = 0;  // removed entries still in the array
    unsigned holders = 1;
    ListStamp made = stampNow();  // when and where it was made: a dispatch begun later may read it
    void add(std::shared_ptr<Entry> entry);
    void dropRemoved();
  };
  class EntriesRef {
  public:
    EntriesRef() = default;
    EntriesRef(const EntriesRef& o) : m_p(o.m_p) { if (m_p) ++m_p->holders; }
    EntriesRef(EntriesRef&& o) noexcept : m_p(o.m_p) { o.m_p = nullptr; }
    EntriesRef& operator=(EntriesRef o) noexcept { std::swap(m_p, o.m_p); return *this; }
    ~EntriesRef() {
      if (m_p && --m_p->holders == 0) destroy(m_p);
    }
    // A list is dropped when its last live entry goes: one that is there has listeners.
    bool empty() const { return !m_p; }
    Entries* get() const { return m_p; }
    static EntriesRef adopt(Entries* p) {
      EntriesRef r;
      r.m_p = p;
      return r;
    }
    Entries* take() { return std::exchange(m_p, nullptr); }
    static void release(Entries* p) {
      if (p && --p->holders == 0) destroy(p);
    }
    Entry* find(const ListenerKey& key) const;
  private:
    static void destroy(Entries* p);  // out of line: a dispatch's release stays small
    Entries* m_p = nullptr;
  };
  // The listeners of one type: capture ones, and target-and-bubble ones.
  struct Slot {
    std::uint32_t type;
    EntriesRef capture;
    EntriesRef bubble;
    bool empty() const { return capture.empty() && bubble.empty(); }
  };
  struct Step;
  struct CachedPath;
  class Kept;

  // A reference that keeps this object alive while a dispatch runs its listeners; none when
  // no shared_ptr holds it.
  std::shared_ptr<EventDispatcher> holdSelf();
  static ListenerKey freshKey();
  // Registers fn and returns its entry (the one already there for a repeated key).
  Entry* add(const std::string& type, ListenerKey key, Listener fn, bool useCapture, int priority, bool once);
  Connection connect(Entry* entry, std::uint32_t type, bool useCapture);
  static void markRemoved(Entry& e) {
    e.marks |= Entry::REMOVED;
    e.life.reset();
  }
  // The list to change: a fresh one, or a copy when a dispatch may be reading the current one.
  Entries& writable(EntriesRef& list);
  // Lets the list go (at the end of the dispatches under way when one may be reading it).
  void retire(EntriesRef& list);
  Slot* slot(std::uint32_t type);
  const Slot* slot(std::uint32_t type) const;
  bool hasListeners(std::uint32_t type) const;
  bool removeEntry(std::uint32_t type, ListenerKey key, bool useCapture);
  // Runs the list's listeners (held by the caller) with this object as the current target.
  void deliver(Event& event, EventPhase phase, const Entries& list);
  // Takes a once listener off before its run (rare: out of the delivery loop).
  void dropOnce(Event& event, EventPhase phase, const Entry& e);
  void listenersChanged(std::uint32_t type);

  static void keepUntilDispatchesEnd(std::shared_ptr<const void> o);
  static bool dispatching();
  // The place of this thread's kept paths for a dispatch of type from target (none once the
  // thread is ending).
  static CachedPath* cachedPath(const EventDispatcher* target, std::uint32_t type);
  // Writes into path the steps of a dispatch of type from this object, and what it keeps alive.
  void buildPath(CachedPath& path, std::uint32_t type, bool bubbles, std::uint64_t generation);
  // Every change to a path a dispatch may take (a parent, a listener list, how an object is
  // held, an object's end) makes the paths kept for reuse stale.
  static void pathsChanged();

  // The runtime marks its stage, which it holds for its whole life: a dispatch on the stage's
  // path takes no reference on it.
  friend class Runtime;

  std::vector<Slot> m_listeners;  // types with listeners; few on any object
  EventDispatcher* m_eventParent = nullptr;
  bool m_notShared = false;       // holdSelf found no shared_ptr holding this object
  bool m_heldByParent = false;    // its parent's children hold it (see setHeldByParent)
  bool m_heldByRuntime = false;   // the runtime's stage: alive as long as any dispatch on it
};

}  // namespace rt
