#include "rt/core/Event.h"

#include <cstring>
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
// neither the table's lock nor a full hash. A text of up to 16 bytes is known by its length and
// two words that together hold all its bytes (the first eight and the last eight, overlapping
// for shorter texts), compared without a call; longer texts by their text. Every event of a
// dispatch looks its type up here.
struct ShortText {
  std::uint64_t head = 0, tail = 0;
  std::uint32_t size = 0;
  // False for an empty text or one over 16 bytes.
  bool read(std::string_view s) {
    const std::size_t n = s.size();
    const char* p = s.data();
    if (n == 0 || n > 16) return false;
    if (n >= 8) {
      std::memcpy(&head, p, 8);
      std::memcpy(&tail, p + n - 8, 8);
    } else if (n >= 4) {
      std::uint32_t a, b;
      std::memcpy(&a, p, 4);
      std::memcpy(&b, p + n - 4, 4);
      head = a;
      tail = b;
    } else {
      head = static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[n / 2]) << 8 |
             static_cast<unsigned char>(p[n - 1]) << 16;
      tail = 0;
    }
    size = static_cast<std::uint32_t>(n);
    return true;
  }
  std::size_t index(std::size_t slots) const {
    const std::uint64_t h = (head * 0x9E3779B97F4A7C15ull) ^ (tail * 0xC2B2AE3D27D4EB4Full) ^ size;
    return static_cast<std::size_t>(h >> 40) % slots;
  }
};

// Plain data, so that the thread's table needs no guard on first use.
struct RecentShortTypes {
  static constexpr std::size_t kSlots = 64;
  struct Slot {
    std::uint64_t head, tail;
    std::uint32_t size, id;
  };
  Slot slots[kSlots];
};

struct RecentLongTypes {
  static constexpr std::size_t kSlots = 16;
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
  ShortText key;
  if (key.read(type)) {
    thread_local RecentShortTypes recent;
    RecentShortTypes::Slot& slot = recent.slots[key.index(RecentShortTypes::kSlots)];
    if (slot.id && slot.size == key.size && slot.head == key.head && slot.tail == key.tail) return slot.id;
    const std::uint32_t id = lookUpShared(type, add);
    if (id) slot = {key.head, key.tail, key.size, id};
    return id;
  }
  if (type.empty()) return lookUpShared(type, add);
  thread_local RecentLongTypes recent;
  RecentLongTypes::Slot& slot = recent.slots[RecentLongTypes::index(type)];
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
