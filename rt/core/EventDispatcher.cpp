#include "rt/core/EventDispatcher.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <optional>

#include "rt/core/Runtime.h"

namespace rt {

namespace {
std::atomic<std::uint64_t> g_freshTag{1};

std::uint32_t enterFrameType() {
  static const std::uint32_t id = internEventType(Event::ENTER_FRAME);
  return id;
}
}  // namespace

// ---------------------------------------------------------------- listener lists

EventDispatcher::Entries& EventDispatcher::writable(EntriesRef& list) {
  pathsChanged();
  Entries* cur = list.get();
  if (!cur) {
    list = EntriesRef::adopt(new Entries);
    return *list.get();
  }
  if (cur->holders == 1 && !readByDispatch(cur->made)) return *cur;
  EntriesRef copy = EntriesRef::adopt(new Entries{cur->items, cur->live, cur->dead, 1});
  retire(list);
  list = std::move(copy);
  return *list.get();
}

void EventDispatcher::retire(EntriesRef& list) {
  Entries* p = list.take();
  if (!p) return;
  pathsChanged();
  if (readByDispatch(p->made))
    keepUntilDispatchesEnd(std::shared_ptr<const void>(p, [](const void* q) {
      EntriesRef::release(static_cast<Entries*>(const_cast<void*>(q)));
    }));
  else
    EntriesRef::release(p);
}

// Kept out of line so that the release a dispatch makes of every list it holds stays inline.
[[gnu::noinline]] void EventDispatcher::EntriesRef::destroy(Entries* p) { delete p; }

EventDispatcher::Entry* EventDispatcher::EntriesRef::find(const ListenerKey& key) const {
  if (!m_p) return nullptr;
  return m_p->live.find(key);
}

EventDispatcher::Entry* EventDispatcher::LiveIndex::find(const ListenerKey& key) const {
  if (m_big) {
    auto it = m_big->find(key);
    return it == m_big->end() ? nullptr : it->second;
  }
  for (const Item& kv : m_small)
    if (kv.first == key) return kv.second;
  return nullptr;
}

void EventDispatcher::LiveIndex::insert(const ListenerKey& key, Entry* e) {
  if (m_big) {
    m_big->emplace(key, e);
    return;
  }
  if (m_small.size() < kSmall) {
    m_small.emplace_back(key, e);
    return;
  }
  m_big = std::make_unique<Map>(m_small.begin(), m_small.end());
  m_big->emplace(key, e);
  std::vector<Item>().swap(m_small);
}

void EventDispatcher::LiveIndex::erase(const ListenerKey& key) {
  if (m_big) {
    m_big->erase(key);
    return;
  }
  auto it = std::find_if(m_small.begin(), m_small.end(), [&](const Item& kv) { return kv.first == key; });
  if (it == m_small.end()) return;
  *it = m_small.back();  // the order of the index is not the order of delivery
  m_small.pop_back();
}

void EventDispatcher::Entries::add(std::shared_ptr<Entry> entry) {
  // After every entry of the same or a higher priority: most lists have one priority, and the
  // new entry goes at the end.
  const int priority = entry->priority;
  auto pos = items.end();
  if (!items.empty() && items.back()->priority < priority)
    pos = std::upper_bound(items.begin(), items.end(), priority,
                           [](int p, const std::shared_ptr<Entry>& e) { return p > e->priority; });
  live.insert(entry->key, entry.get());
  items.insert(pos, std::move(entry));
}

void EventDispatcher::Entries::dropRemoved() {
  std::erase_if(items, [](const auto& e) { return e->removed(); });
  dead = 0;
}

// One listener call of a dispatch: the object that is the current target, the listener, the
// phase, and whether it is the first call for that object and phase (where a stop between
// levels takes effect).
struct EventDispatcher::Step {
  EventDispatcher* d;
  const Entry* e;
  EventPhase phase;
  bool first;
};

// A dispatch's path, kept for the next dispatch of the same type from the same object: its
// listener calls in order, and the objects it holds a reference to while it runs. It stays
// good while nothing a path depends on changes (pathsChanged counts the changes); a kept path
// is rewritten only when no dispatch is reading it.
struct EventDispatcher::CachedPath {
  const EventDispatcher* target = nullptr;
  std::uint32_t type = 0;
  bool bubbles = false;
  std::uint64_t generation = 0;  // of the changes when it was made; 0 for none
  unsigned readers = 0;          // dispatches under way that read it
  // Calls in a buffer that keeps its room from one path to the next.
  struct Steps {
    std::unique_ptr<Step[]> data;
    std::size_t count = 0, capacity = 0;
    const Step* begin() const { return data.get(); }
    const Step* end() const { return data.get() + count; }
    // The calls of a list's entries, the removed ones too (the calls pass them by, as they
    // pass by those removed later), in its order or (reversed) from its end.
    template <bool Reversed>
    void add(EventDispatcher* d, const Entries& list, EventPhase phase) {
      const std::shared_ptr<Entry>* item = list.items.data();
      const std::size_t n = list.items.size();
      if (count + n > capacity) [[unlikely]] grow(count + n);
      Step* out = data.get() + count;
      count += n;
      if (n == 0) return;
      // Most lists hold one listener.
      out[Reversed ? n - 1 : 0] = Step{d, item[0].get(), phase, true};
      for (std::size_t i = 1; i < n; ++i) out[Reversed ? n - 1 - i : i] = Step{d, item[i].get(), phase, false};
    }
    [[gnu::noinline]] void grow(std::size_t n) {
      capacity = std::max(n, 2 * capacity);
      auto larger = std::make_unique_for_overwrite<Step[]>(capacity);
      std::copy(begin(), end(), larger.get());
      data = std::move(larger);
    }
  };
  Steps capture;  // nearest object first, each object's calls from the last: run from the end
  Steps rest;     // the target's, then the bubbling ones nearest first
  std::vector<EventDispatcher*> keep;  // nearest first
};

// The references that keep a dispatch's objects alive: those of objects not held through a
// parent (most often only the path's top), on the stack unless there are many. Dropped after
// the path, the top's first.
class EventDispatcher::Kept {
public:
  static constexpr int kInline = 4;
  Kept() = default;
  Kept(const Kept&) = delete;
  Kept& operator=(const Kept&) = delete;
  ~Kept() {
    for (int i = std::min(m_n, kInline) - 1; i >= 0; --i) at(i)->~Ref();
  }
  // Keeps d alive until the dispatch ends (nothing when no shared_ptr holds it, or for the
  // runtime's stage, which outlives every dispatch).
  void keep(EventDispatcher& d) noexcept {
    if (d.m_heldByRuntime) return;
    Ref r = d.holdSelf();
    if (!r) return;
    if (m_n < kInline) new (at(m_n)) Ref(std::move(r));
    else m_more.push_back(std::move(r));
    ++m_n;
  }

private:
  using Ref = std::shared_ptr<EventDispatcher>;
  Ref* at(int i) { return reinterpret_cast<Ref*>(m_inline) + i; }
  alignas(Ref) unsigned char m_inline[kInline * sizeof(Ref)];
  int m_n = 0;
  std::vector<Ref> m_more;
};

namespace {
// Dispatches under way on this thread, and the children that left their parents meanwhile:
// released when the outermost dispatch ends.
thread_local int t_dispatchDepth = 0;
thread_local std::vector<std::shared_ptr<const void>>* t_kept = nullptr;

// The number of this thread (0 until it makes a list), the count of dispatches begun on it,
// and the count at which the innermost dispatch under way began (0 when none is).
std::atomic<std::uint32_t> g_threads{0};
thread_local std::uint32_t t_thread = 0;
thread_local std::uint64_t t_dispatchesBegun = 0;
thread_local std::uint64_t t_innermostBegan = 0;

// Changes to anything a path depends on, on any thread: a kept path made before the last
// change is made again.
std::atomic<std::uint64_t> g_pathChanges{1};

struct DispatchScope {
  std::uint64_t outer = t_innermostBegan;
  DispatchScope() {
    ++t_dispatchDepth;
    t_innermostBegan = ++t_dispatchesBegun;
  }
  ~DispatchScope() {
    t_innermostBegan = outer;
    if (--t_dispatchDepth > 0 || !t_kept) return;
    // Releasing may destroy objects whose destructors dispatch and keep more: until none is left.
    ++t_dispatchDepth;
    while (!t_kept->empty()) {
      std::vector<std::shared_ptr<const void>> gone;
      gone.swap(*t_kept);
      gone.clear();
    }
    --t_dispatchDepth;
  }
};

// Marks a kept path as read for as long as a dispatch runs.
template <class P>
struct Reading {
  P& path;
  explicit Reading(P& p) : path(p) { ++path.readers; }
  ~Reading() { --path.readers; }
  Reading(const Reading&) = delete;
  Reading& operator=(const Reading&) = delete;
};
}  // namespace

EventDispatcher::ListStamp EventDispatcher::stampNow() {
  if (!t_thread) t_thread = ++g_threads;
  return ListStamp{t_thread, t_dispatchesBegun};
}

// A list made on another thread, or on this one before the innermost dispatch under way
// began, may be on that dispatch's path.
bool EventDispatcher::readByDispatch(const ListStamp& made) {
  return t_innermostBegan && (made.thread != t_thread || made.serial < t_innermostBegan);
}

bool EventDispatcher::dispatching() { return t_dispatchDepth > 0; }

void EventDispatcher::pathsChanged() { g_pathChanges.fetch_add(1, std::memory_order_relaxed); }

EventDispatcher::CachedPath* EventDispatcher::cachedPath(const EventDispatcher* target, std::uint32_t type) {
  static constexpr int kPlaceBits = 5;
  struct Paths {
    CachedPath places[std::size_t{1} << kPlaceBits];
  };
  // Trivial thread-locals stay readable while the thread's other objects are destroyed: a
  // dispatch from a destructor at the thread's end finds no kept paths and makes its own.
  thread_local Paths* paths = nullptr;
  thread_local bool ending = false;
  if (!paths) [[unlikely]] {
    if (ending) return nullptr;
    struct Owner {
      ~Owner() {
        delete paths;
        paths = nullptr;
        ending = true;
      }
    };
    thread_local Owner owner;
    (void)owner;
    paths = new Paths;
  }
  const std::uint64_t h = (reinterpret_cast<std::uintptr_t>(target) ^ type) * 0x9E3779B97F4A7C15ull;
  return &paths->places[h >> (64 - kPlaceBits)];
}


void EventDispatcher::keepUntilDispatchesEnd(std::shared_ptr<const void> o) {
  static thread_local std::vector<std::shared_ptr<const void>> kept;
  t_kept = &kept;
  kept.push_back(std::move(o));
}

EventDispatcher::~EventDispatcher() {
  pathsChanged();  // a kept path through this object, or from it, is stale
  // Connections to listeners here have nothing left to remove.
  for (auto& s : m_listeners)
    for (const EntriesRef* list : {&s.capture, &s.bubble})
      if (const Entries* cur = list->get())
        cur->live.forEach([](const ListenerKey&, Entry* e) { e->life.reset(); });
  if (hasListeners(enterFrameType()))
    if (auto* r = Runtime::currentOrNull()) r->removeFrameTarget(this);
}

std::shared_ptr<EventDispatcher> EventDispatcher::holdSelf() {
  // shared_from_this takes the reference in one step; weak_from_this().lock() also copies and
  // drops the weak reference, two more atomic operations on every level of every dispatch.
  // An object no shared_ptr holds (or one being destroyed) makes it throw: such an object
  // takes the quiet way from then on.
  if (!m_notShared) {
    try {
      return shared_from_this();
    } catch (const std::bad_weak_ptr&) {
      m_notShared = true;
    }
  }
  return weak_from_this().lock();
}

EventDispatcher::Slot* EventDispatcher::slot(std::uint32_t type) {
  for (auto& s : m_listeners)
    if (s.type == type) return &s;
  return nullptr;
}

const EventDispatcher::Slot* EventDispatcher::slot(std::uint32_t type) const {
  for (auto& s : m_listeners)
    if (s.type == type) return &s;
  return nullptr;
}

bool EventDispatcher::hasListeners(std::uint32_t type) const {
  const Slot* s = type ? slot(type) : nullptr;
  return s && !s->empty();
}

namespace {
// Event types that have ever had a capture listener anywhere: a dispatch of any other type
// that does not bubble reaches its target only, and need not walk the ancestors. Dispatchers
// live on several threads, so the marks are atomic; types numbered past the table always walk.
constexpr std::uint32_t kCaptureMarks = 4096;
std::atomic<bool> g_captured[kCaptureMarks];

void markCaptured(std::uint32_t type) {
  if (type < kCaptureMarks) g_captured[type].store(true, std::memory_order_relaxed);
}
bool mayHaveCapture(std::uint32_t type) {
  return type >= kCaptureMarks || g_captured[type].load(std::memory_order_relaxed);
}
}  // namespace

// ---------------------------------------------------------------- adding and removing

ListenerKey EventDispatcher::freshKey() { return ListenerKey{nullptr, (g_freshTag++ << 1)}; }

EventDispatcher::Entry* EventDispatcher::add(const std::string& type, ListenerKey key, Listener fn, bool useCapture,
                                             int priority, bool once) {
  if (!fn) return nullptr;
  const std::uint32_t id = internEventType(type);
  Slot* s = slot(id);
  if (!s) s = &m_listeners.emplace_back(Slot{id, {}, {}});
  EntriesRef& list = useCapture ? s->capture : s->bubble;
  if (Entry* found = list.find(key)) return found;
  if (useCapture) markCaptured(id);
  // Higher priority first; equal priorities keep the order of adding.
  auto entry = std::make_shared<Entry>(Entry{key, std::move(fn), priority, std::uint8_t(once ? Entry::ONCE : 0), {}});
  Entry* raw = entry.get();
  writable(list).add(std::move(entry));
  listenersChanged(id);
  return raw;
}

Connection EventDispatcher::connect(Entry* entry, std::uint32_t type, bool useCapture) {
  if (!entry) return {};
  // The token lives as long as the entry is registered here: a removed entry or a destroyed
  // dispatcher leaves the connection with nothing to undo.
  if (!entry->life) entry->life = std::make_shared<char>(0);
  const ListenerKey key = entry->key;
  return Connection(entry->life, [this, type, key, useCapture] {
    if (removeEntry(type, key, useCapture)) listenersChanged(type);
  }, entry);
}

Connection EventDispatcher::addEventListener(const std::string& type, ListenerKey key, Listener fn, bool useCapture,
                                             int priority, bool once) {
  Entry* e = add(type, key, std::move(fn), useCapture, priority, once);
  return connect(e, e ? internEventType(type) : 0, useCapture);
}

Connection EventDispatcher::addEventListener(const std::string& type, Listener fn, bool useCapture, int priority) {
  return addEventListener(type, freshKey(), std::move(fn), useCapture, priority);
}

Connection EventDispatcher::addOnceListener(const std::string& type, Listener fn, bool useCapture, int priority) {
  return addEventListener(type, freshKey(), std::move(fn), useCapture, priority, true);
}

bool EventDispatcher::removeEntry(std::uint32_t type, ListenerKey key, bool useCapture) {
  Slot* s = type ? slot(type) : nullptr;
  if (!s) return false;
  EntriesRef& list = useCapture ? s->capture : s->bubble;
  Entry* found = list.find(key);
  if (!found) return false;
  markRemoved(*found);  // a dispatch in progress skips it from now on
  if (list.get()->live.size() == 1) {
    retire(list);  // the last one: the list goes
  } else {
    Entries& w = writable(list);
    w.live.erase(key);
    // Dropping the marked entries once they outnumber the live ones keeps removal O(1) amortised.
    if (++w.dead > w.live.size()) w.dropRemoved();
  }
  if (s->empty()) m_listeners.erase(m_listeners.begin() + (s - m_listeners.data()));
  return true;
}

void EventDispatcher::removeEventListener(const std::string& type, ListenerKey key, bool useCapture) {
  const std::uint32_t id = findEventType(type);
  if (removeEntry(id, key, useCapture)) listenersChanged(id);
}

void EventDispatcher::removeListenersOf(const void* owner) {
  if (!owner) return;
  std::vector<std::uint32_t> changed;
  for (auto& s : m_listeners) {
    bool any = false;
    for (EntriesRef* list : {&s.capture, &s.bubble}) {
      const Entries* cur = list->get();
      if (!cur || !cur->live.any([&](const ListenerKey& k, Entry*) { return k.owner == owner; }))
        continue;
      Entries& w = writable(*list);
      w.live.eraseIf([&](const ListenerKey& k, Entry* e) {
        if (k.owner != owner) return false;
        markRemoved(*e);
        return true;
      });
      w.dropRemoved();
      if (w.live.empty()) retire(*list);
      any = true;
    }
    if (any) changed.push_back(s.type);
  }
  std::erase_if(m_listeners, [](const Slot& s) { return s.empty(); });
  for (auto t : changed) listenersChanged(t);
}

void EventDispatcher::removeAllEventListeners() {
  std::vector<Slot> old;
  old.swap(m_listeners);
  for (auto& s : old)
    for (const EntriesRef* list : {&s.capture, &s.bubble})
      if (const Entries* cur = list->get())
        cur->live.forEach([](const ListenerKey&, Entry* e) { markRemoved(*e); });
  for (auto& s : old) listenersChanged(s.type);
  for (auto& s : old) {
    retire(s.capture);
    retire(s.bubble);
  }
}

bool EventDispatcher::hasEventListener(const std::string& type) const { return hasListeners(findEventType(type)); }

bool EventDispatcher::willTrigger(const std::string& type) const {
  const std::uint32_t id = findEventType(type);
  if (!id) return false;
  for (const EventDispatcher* d = this; d; d = d->m_eventParent)
    if (d->hasListeners(id)) return true;
  return false;
}

void EventDispatcher::listenersChanged(std::uint32_t type) {
  if (type != enterFrameType()) return;
  auto* r = Runtime::currentOrNull();
  if (!r) return;
  if (hasListeners(type)) r->addFrameTarget(this);
  else r->removeFrameTarget(this);
}

// ---------------------------------------------------------------- dispatching

[[gnu::noinline]] void EventDispatcher::dropOnce(Event& event, EventPhase phase, const Entry& e) {
  if (removeEntry(event.typeId(), e.key, phase == EventPhase::Capturing)) listenersChanged(event.typeId());
}

inline void EventDispatcher::deliver(Event& event, EventPhase phase, const Entries& list) {
  event.m_currentTarget = this;
  event.m_phase = phase;
  // The list is this dispatch's own: changes made by listeners go to a copy.
  for (const auto& item : list.items) {
    const Entry& e = *item;
    if (e.marks) [[unlikely]] {
      if (e.marks & Entry::REMOVED) continue;
      dropOnce(event, phase, e);
    }
    e.fn(event);
    if (event.m_stoppedImmediate) return;
  }
}

bool EventDispatcher::dispatchToSelf(Event& event) {
  event.m_stopped = event.m_stoppedImmediate = false;
  event.m_target = this;
  std::shared_ptr<EventDispatcher> keep = m_heldByRuntime ? nullptr : holdSelf();
  if (const Slot* s = slot(event.typeId())) {
    EntriesRef list = s->bubble;  // held: listeners may change the slots while they run
    if (list.get()) deliver(event, EventPhase::AtTarget, *list.get());
  }
  event.m_currentTarget = nullptr;
  event.m_phase = EventPhase::None;
  return !event.m_defaultPrevented;
}

// The path is fixed when the dispatch starts: the target and the ancestors that then have
// listeners for the type, each with its lists of that moment. A listener added during the
// dispatch runs from the next event on; one removed before its turn does not run.
void EventDispatcher::buildPath(CachedPath& path, std::uint32_t type, bool bubbles, std::uint64_t generation) {
  path.target = this;
  path.type = type;
  path.bubbles = bubbles;
  path.generation = generation;
  path.capture.count = path.rest.count = 0;
  path.keep.clear();
  if (const Slot* own = slot(type))
    if (const Entries* list = own->bubble.get()) path.rest.add<false>(this, *list, EventPhase::AtTarget);
  // An object its parent holds lives as long as that parent, or (taken out of it while a
  // dispatch is under way) until the dispatches end: a reference is taken only on the objects
  // of the path that no parent holds, most often its top. On the target too, when the path
  // stays on it.
  EventDispatcher* first = bubbles || mayHaveCapture(type) ? m_eventParent : nullptr;
  if (!(first && m_heldByParent)) path.keep.push_back(this);
  for (EventDispatcher* p = first; p; p = p->m_eventParent) {
    if (!(p->m_heldByParent && p->m_eventParent)) path.keep.push_back(p);
    const Slot* s = p->slot(type);
    if (!s) continue;
    if (const Entries* list = s->capture.get()) path.capture.add<true>(p, *list, EventPhase::Capturing);
    if (bubbles)
      if (const Entries* list = s->bubble.get()) path.rest.add<false>(p, *list, EventPhase::Bubbling);
  }
}

// A dispatch repeated from the same object with nothing changed meanwhile takes the kept path
// and goes straight to its calls.
bool EventDispatcher::dispatchEvent(Event& event) {
  event.m_stopped = event.m_stoppedImmediate = false;
  event.m_target = this;
  const std::uint32_t type = event.typeId();
  const bool bubbles = event.bubbles();
  // Nobody to call: the target has no listener for the type, and the event neither bubbles
  // nor has ever been listened to in the capture phase.
  if (!bubbles && !slot(type) && !mayHaveCapture(type)) {
    event.m_currentTarget = nullptr;
    event.m_phase = EventPhase::None;
    return !event.m_defaultPrevented;
  }
  DispatchScope scope;  // ends after the calls: what left its parent meanwhile goes last
  const std::uint64_t generation = g_pathChanges.load(std::memory_order_relaxed);
  CachedPath* path = cachedPath(this, type);
  std::optional<CachedPath> own;  // when the kept place is being read by a dispatch further out
  if (!path || path->generation != generation || path->target != this || path->type != type ||
      path->bubbles != bubbles) [[unlikely]] {
    if (!path || path->readers) path = &own.emplace();
    buildPath(*path, type, bubbles, generation);
  }
  Kept kept;  // dropped after the calls
  for (EventDispatcher* d : path->keep) kept.keep(*d);
  Reading<CachedPath> reading(*path);
  // A stop takes effect between objects; an immediate stop at once.
  auto call = [&event](const Step& step) {
    if (step.first) {
      if (event.m_stopped) return false;
      event.m_currentTarget = step.d;
      event.m_phase = step.phase;
    } else if (event.m_stoppedImmediate) {
      return false;
    }
    const Entry& e = *step.e;
    if (e.marks) [[unlikely]] {
      if (e.marks & Entry::REMOVED) return true;
      step.d->dropOnce(event, step.phase, e);
    }
    e.fn(event);
    return true;
  };
  bool going = true;
  for (const Step* at = path->capture.end(), *begin = path->capture.begin(); going && at != begin;) going = call(*--at);
  for (const Step* at = path->rest.begin(), *end = path->rest.end(); going && at != end; ++at) going = call(*at);
  event.m_currentTarget = nullptr;
  event.m_phase = EventPhase::None;
  return !event.m_defaultPrevented;
}

}  // namespace rt
