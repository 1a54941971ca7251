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

std::uint32_t lookUp(std::string_view type, bool add) {
  TypeTable& t = table();
  std::lock_guard<std::mutex> guard(t.lock);
  if (auto it = t.ids.find(type); it != t.ids.end()) return it->second;
  if (!add) return 0;
  const auto id = static_cast<std::uint32_t>(t.ids.size() + 1);
  t.ids.emplace(std::string(type), id);
  return id;
}

}  // namespace

std::uint32_t internEventType(std::string_view type) { return lookUp(type, true); }

std::uint32_t findEventType(std::string_view type) { return lookUp(type, false); }

}  // namespace rt
