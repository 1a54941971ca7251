#include "rt/core/EventDispatcher.h"

#include <algorithm>
#include <atomic>
#include <new>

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
  Entries* cur = list.get();
  if (!cur) {
    list = EntriesRef::adopt(new Entries);
    return *list.get();
  }
  if (cur->holders == 1 && !(cur->seen && m_onPath)) return *cur;
  EntriesRef copy = EntriesRef::adopt(new Entries{cur->items, cur->live, cur->dead, 1, false});
  retire(list);
  list = std::move(copy);
  return *list.get();
}

void EventDispatcher::retire(EntriesRef& list) {
  Entries* p = list.take();
  if (!p) return;
  if (p->seen && m_onPath)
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

// A level of a dispatch: an object of the path and its lists as they were when the dispatch
// started (null for none), which stay while the object is on the path.
struct EventDispatcher::Level {
  EventDispatcher* d;
  Entries* capture;
  Entries* bubble;
};

// The levels of one dispatch, on the stack (left uninitialised until used) unless the tree is
// deeper than the buffer. The dispatch fills them through a pointer of its own, so that it
// stays in a register, and then tells the path where they end (commit). Nothing between
// can fail: the path's objects are counted as they are added.
class EventDispatcher::Path {
public:
  static constexpr int kInline = 24;
  Path() = default;
  Path(const Path&) = delete;
  Path& operator=(const Path&) = delete;
  // Every object of the path is still alive here: it leaves the path before the references
  // that keep it are dropped.
  ~Path() {
    for (Level* l = m_levels; l != m_end; ++l) --l->d->m_onPath;
  }
  Level* begin() const { return m_levels; }
  Level* end() const { return m_end; }
  Level* limit() const { return m_levels + m_capacity; }
  // Moves the levels up to end to a buffer twice as large; returns where the next one goes.
  [[gnu::noinline]] Level* grow(Level* end) noexcept {
    const std::size_t n = std::size_t(end - m_levels);
    std::vector<Level> larger(n * 2);
    std::copy(m_levels, end, larger.begin());
    m_more.swap(larger);
    m_levels = m_more.data();
    m_capacity = int(m_more.size());
    return m_levels + n;
  }
  // The levels end here.
  void commit(Level* end) { m_end = end; }
  // Adds d with the lists it reads, at at.
  static void add(Level*& at, EventDispatcher* d, Entries* capture, Entries* bubble) {
    *at++ = Level{d, capture, bubble};
    ++d->m_onPath;
    if (capture) capture->seen = true;
    if (bubble) bubble->seen = true;
  }

private:
  Level m_inline[kInline];
  Level* m_levels = m_inline;
  Level* m_end = m_inline;
  int m_capacity = kInline;
  std::vector<Level> m_more;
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
// Dispatches under way on this thread, and the children that left their parents meanwhile
// while on a path: released when the outermost dispatch ends.
thread_local int t_dispatchDepth = 0;
thread_local std::vector<std::shared_ptr<const void>>* t_kept = nullptr;

struct DispatchScope {
  DispatchScope() { ++t_dispatchDepth; }
  ~DispatchScope() {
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
}  // namespace

void EventDispatcher::keepUntilDispatchesEnd(std::shared_ptr<const void> o) {
  static thread_local std::vector<std::shared_ptr<const void>> kept;
  t_kept = &kept;
  kept.push_back(std::move(o));
}

EventDispatcher::~EventDispatcher() {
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
bool EventDispatcher::dispatchEvent(Event& event) {
  event.m_stopped = event.m_stoppedImmediate = false;
  event.m_target = this;
  const std::uint32_t type = event.typeId();
  const bool bubbles = event.bubbles();
  DispatchScope scope;  // ends after the path: what left its parent meanwhile goes last
  Kept kept;            // dropped after the path
  Path path;            // the target, then ancestors nearest first
  {
    // An object its parent holds lives as long as that parent, or (taken out of it) until the
    // dispatch ends: it takes a place on the path even without listeners, and so does the
    // object above it, which is kept by its own reference as every other object with
    // listeners. The target too, when the path goes up.
    EventDispatcher* first = bubbles || mayHaveCapture(type) ? m_eventParent : nullptr;
    bool parentNeeded = first && m_heldByParent;
    Level* at = path.begin();
    Level* limit = path.limit();
    const Slot* own = slot(type);
    Path::add(at, this, nullptr, own ? own->bubble.get() : nullptr);
    if (!parentNeeded) kept.keep(*this);
    for (EventDispatcher* p = first; p; p = p->m_eventParent) {
      const Slot* s = p->slot(type);
      Entries* capture = s ? s->capture.get() : nullptr;
      Entries* bubble = s && bubbles ? s->bubble.get() : nullptr;
      const bool viaParent = p->m_heldByParent && p->m_eventParent;
      if (!capture && !bubble && !viaParent && !parentNeeded) continue;
      if (at == limit) [[unlikely]] {
        at = path.grow(at);
        limit = path.limit();
      }
      Path::add(at, p, capture, bubble);
      if (!viaParent) kept.keep(*p);
      parentNeeded = viaParent;
    }
    path.commit(at);
  }
  // Levels on the path only to keep the ones below alive have no lists: no call for them.
  const Level* const target = path.begin();
  const Level* const top = path.end();
  for (const Level* l = top - 1; l != target && !event.m_stopped; --l)
    if (l->capture) l->d->deliver(event, EventPhase::Capturing, *l->capture);
  if (!event.m_stopped && target->bubble) deliver(event, EventPhase::AtTarget, *target->bubble);
  for (const Level* l = target + 1; l != top && !event.m_stopped; ++l)
    if (l->bubble) l->d->deliver(event, EventPhase::Bubbling, *l->bubble);
  event.m_currentTarget = nullptr;
  event.m_phase = EventPhase::None;
  return !event.m_defaultPrevented;
}

}  // namespace rt
