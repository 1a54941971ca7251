#include "rt/core/EventDispatcher.h"

#include <algorithm>
#include <atomic>

#include "rt/core/Runtime.h"

namespace rt {

namespace {
std::atomic<std::uint64_t> g_seq{1};
std::atomic<std::uint64_t> g_freshTag{1};
}  // namespace

EventDispatcher::~EventDispatcher() {
  if (m_listeners.count(Event::ENTER_FRAME))
    if (auto* r = Runtime::currentOrNull()) r->removeFrameTarget(this);
}

void EventDispatcher::addEventListener(const std::string& type, ListenerKey key, Listener fn, bool useCapture,
                                       int priority, bool once) {
  if (!fn) return;
  EntryList& list = m_listeners[type];
  for (auto& e : list)
    if (!e->removed && e->key == key && e->capture == useCapture) return;
  auto entry = std::make_shared<Entry>(Entry{key, std::move(fn), useCapture, priority, g_seq++, once});
  // Higher priority first; equal priorities keep the order of adding.
  auto pos = std::find_if(list.begin(), list.end(), [&](auto& e) { return e->priority < priority; });
  list.insert(pos, std::move(entry));
  listenersChanged(type);
}

ListenerKey EventDispatcher::addEventListener(const std::string& type, Listener fn, bool useCapture, int priority) {
  ListenerKey key{nullptr, (g_freshTag++ << 1)};
  addEventListener(type, key, std::move(fn), useCapture, priority);
  return key;
}

ListenerKey EventDispatcher::addOnceListener(const std::string& type, Listener fn, bool useCapture, int priority) {
  ListenerKey key{nullptr, (g_freshTag++ << 1)};
  addEventListener(type, key, std::move(fn), useCapture, priority, true);
  return key;
}

void EventDispatcher::removeEventListener(const std::string& type, ListenerKey key, bool useCapture) {
  auto it = m_listeners.find(type);
  if (it == m_listeners.end()) return;
  EntryList& list = it->second;
  for (auto e = list.begin(); e != list.end(); ++e) {
    if ((*e)->key == key && (*e)->capture == useCapture) {
      (*e)->removed = true;  // a dispatch in progress skips it from now on
      list.erase(e);
      break;
    }
  }
  if (list.empty()) m_listeners.erase(it);
  listenersChanged(type);
}

void EventDispatcher::removeListenersOf(const void* owner) {
  if (!owner) return;
  std::vector<std::string> changed;
  for (auto it = m_listeners.begin(); it != m_listeners.end();) {
    auto& list = it->second;
    for (auto& e : list)
      if (e->key.owner == owner) e->removed = true;
    list.erase(std::remove_if(list.begin(), list.end(), [](auto& e) { return e->removed; }), list.end());
    changed.push_back(it->first);
    it = list.empty() ? m_listeners.erase(it) : std::next(it);
  }
  for (auto& t : changed) listenersChanged(t);
}

void EventDispatcher::removeAllEventListeners() {
  std::vector<std::string> types;
  for (auto& [t, list] : m_listeners) {
    for (auto& e : list) e->removed = true;
    types.push_back(t);
  }
  m_listeners.clear();
  for (auto& t : types) listenersChanged(t);
}

bool EventDispatcher::hasEventListener(const std::string& type) const {
  auto it = m_listeners.find(type);
  return it != m_listeners.end() && !it->second.empty();
}

bool EventDispatcher::willTrigger(const std::string& type) const {
  for (const EventDispatcher* d = this; d; d = d->eventParent())
    if (d->hasEventListener(type)) return true;
  return false;
}

void EventDispatcher::listenersChanged(const std::string& type) {
  if (type != Event::ENTER_FRAME) return;
  auto* r = Runtime::currentOrNull();
  if (!r) return;
  if (hasEventListener(type)) r->addFrameTarget(this);
  else r->removeFrameTarget(this);
}

void EventDispatcher::deliver(Event& event, EventPhase phase) {
  auto it = m_listeners.find(event.type());
  if (it == m_listeners.end()) return;
  const bool wantCapture = phase == EventPhase::Capturing;
  EntryList snapshot = it->second;  // listeners added now wait for the next dispatch
  event.m_currentTarget = this;
  event.m_phase = phase;
  for (auto& e : snapshot) {
    if (e->removed || e->capture != wantCapture) continue;
    if (e->once) removeEventListener(event.type(), e->key, e->capture);
    Listener fn = e->fn;  // the entry may be dropped while it runs
    fn(event);
    if (event.m_stoppedImmediate) return;
  }
}

bool EventDispatcher::dispatchToSelf(Event& event) {
  event.m_stopped = event.m_stoppedImmediate = false;
  event.m_target = this;
  std::shared_ptr<EventDispatcher> keep = weak_from_this().lock();
  deliver(event, EventPhase::AtTarget);
  event.m_currentTarget = nullptr;
  event.m_phase = EventPhase::None;
  return !event.m_defaultPrevented;
}

bool EventDispatcher::dispatchEvent(Event& event) {
  event.m_stopped = event.m_stoppedImmediate = false;
  event.m_target = this;
  // Keep every object on the path alive while listeners run.
  std::vector<std::shared_ptr<EventDispatcher>> keep;
  std::vector<EventDispatcher*> path;  // ancestors, nearest first
  if (auto self = weak_from_this().lock()) keep.push_back(self);
  for (EventDispatcher* p = eventParent(); p; p = p->eventParent()) {
    path.push_back(p);
    if (auto s = p->weak_from_this().lock()) keep.push_back(std::move(s));
  }
  for (auto it = path.rbegin(); it != path.rend() && !event.m_stopped; ++it)
    (*it)->deliver(event, EventPhase::Capturing);
  if (!event.m_stopped) deliver(event, EventPhase::AtTarget);
  if (event.bubbles())
    for (auto* p : path) {
      if (event.m_stopped) break;
      p->deliver(event, EventPhase::Bubbling);
    }
  event.m_currentTarget = nullptr;
  event.m_phase = EventPhase::None;
  return !event.m_defaultPrevented;
}

}  // namespace rt
