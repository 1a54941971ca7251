#pragma once
// Connection: a registration (an event listener, a callback, a hook) that is undone when the
// object holding it is destroyed or reset. It never outlives its source: the source hands out
// a weak token with each connection, and a connection whose source has gone does nothing.
#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace rt {

class Connection {
public:
  Connection() = default;
  // undo runs at most once, and only while token is alive; identity tells two connections to
  // the same registration apart from others (assigning one over the other keeps it).
  Connection(std::weak_ptr<const void> token, std::function<void()> undo, const void* identity = nullptr)
      : m_token(std::move(token)), m_undo(std::move(undo)), m_identity(identity) {}
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  Connection(Connection&& o) noexcept
      : m_token(std::move(o.m_token)), m_undo(std::move(o.m_undo)), m_identity(o.m_identity) {
    o.m_identity = nullptr;
  }
  Connection& operator=(Connection&& o) noexcept {
    if (this == &o) return *this;
    // Registering the same thing again hands back the same registration: keep it.
    if (m_identity && m_identity == o.m_identity && m_token.lock() == o.m_token.lock()) {
      o.forget();
      return *this;
    }
    disconnect();
    m_token = std::move(o.m_token);
    m_undo = std::move(o.m_undo);
    m_identity = o.m_identity;
    o.m_identity = nullptr;
    return *this;
  }
  ~Connection() { disconnect(); }

  // Undoes the registration now (nothing when it is gone already).
  void disconnect() {
    auto undo = std::move(m_undo);
    m_undo = nullptr;
    m_identity = nullptr;
    if (undo && !m_token.expired()) undo();
    m_token.reset();
  }
  // Leaves the registration in place for as long as its source lives. For listeners that hold
  // nothing that can go away before the source (a free function, a weak reference).
  void release() { forget(); }
  // True while the source is alive and this connection has not been undone or released. A
  // registration removed at the source by other means still reads as connected.
  bool connected() const { return m_undo && !m_token.expired(); }
  explicit operator bool() const { return connected(); }
  const void* identity() const { return m_identity; }

private:
  void forget() {
    m_undo = nullptr;
    m_identity = nullptr;
    m_token.reset();
  }
  std::weak_ptr<const void> m_token;
  std::function<void()> m_undo;
  const void* m_identity = nullptr;
};

// The connections an object holds: undone together when it is released, reset or destroyed.
class Connections {
public:
  Connections() = default;
  Connections(const Connections&) = delete;
  Connections& operator=(const Connections&) = delete;
  Connections(Connections&&) = default;
  Connections& operator=(Connections&&) = default;
  ~Connections() { clear(); }

  void add(Connection c) {
    if (!c.connected()) return;
    if (!m_items) m_items = std::make_unique<Items>();
    // Connections whose source went away are dropped now and then, so that registering and
    // removing again and again does not grow the list.
    std::vector<Connection>& list = m_items->list;
    if (list.size() >= m_items->pruneAt) {
      std::erase_if(list, [](const Connection& x) { return !x.connected(); });
      m_items->pruneAt = std::max<std::size_t>(8, list.size() * 2);
    }
    list.push_back(std::move(c));
  }
  Connections& operator+=(Connection c) {
    add(std::move(c));
    return *this;
  }
  // Undoes every registration, the latest first.
  void clear() {
    if (!m_items) return;
    auto items = std::move(m_items->list);
    m_items->list.clear();
    while (!items.empty()) items.pop_back();
    m_items->pruneAt = 8;
  }
  std::size_t size() const { return m_items ? m_items->list.size() : 0; }
  bool empty() const { return size() == 0; }

private:
  // Made with the first connection: most objects hold none.
  struct Items {
    std::vector<Connection> list;
    std::size_t pruneAt = 8;
  };
  std::unique_ptr<Items> m_items;
};

}  // namespace rt
