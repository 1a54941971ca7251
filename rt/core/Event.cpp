#include "rt/core/Event.h"

#include <mutex>
#include <string>
#include <unordered_map>

namespace rt {

namespace {

struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

using TypeIds = std::unordered_map<std::string, std::uint32_t, TextHash, std::equal_to<>>;

// Every type seen so far. Types are few and kept for the life of the process.
struct TypeTable {
  std::mutex lock;
  TypeIds ids;
};

TypeTable& table() {
  static TypeTable* t = new TypeTable;  // never destroyed: events may be dispatched at exit
  return *t;
}

std::uint32_t lookUpShared(std::string_view type, bool add) {
  TypeTable& t = table();
  std::lock_guard<std::mutex> guard(t.lock);
  if (auto it = t.ids.find(type); it != t.ids.end()) return it->second;
  if (!add) return 0;
  const auto id = static_cast<std::uint32_t>(t.ids.size() + 1);
  t.ids.emplace(std::string(type), id);
  return id;
}

// Each thread remembers the types it has interned, so that the dispatch of a known type takes
// neither the table's lock nor a full hash: a slot chosen by the length and the first and last
// letters, its text compared. Every event of a dispatch looks its type up here.
struct RecentTypes {
  static constexpr std::size_t kSlots = 64;
  struct Slot {
    std::string text;
    std::uint32_t id = 0;
  };
  Slot slots[kSlots];
  static std::size_t index(std::string_view s) {
    const std::size_t n = s.size();
    const auto first = static_cast<unsigned char>(s[0]), last = static_cast<unsigned char>(s[n - 1]);
    return (n * 31 + first * 7 + last) % kSlots;
  }
};

std::uint32_t lookUp(std::string_view type, bool add) {
  if (type.empty()) return lookUpShared(type, add);
  thread_local RecentTypes recent;
  RecentTypes::Slot& slot = recent.slots[RecentTypes::index(type)];
  if (slot.id && slot.text == type) return slot.id;
  const std::uint32_t id = lookUpShared(type, add);
  if (id) {
    slot.text.assign(type);
    slot.id = id;
  }
  return id;
}

}  // namespace

std::uint32_t internEventType(std::string_view type) { return lookUp(type, true); }

std::uint32_t findEventType(std::string_view type) { return lookUp(type, false); }

}  // namespace rt
