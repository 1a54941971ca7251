#include "vela/common/util/SharedName.h"

#include <array>
#include <deque>
#include <functional>
#include <mutex>
#include <unordered_map>

namespace vela {

const std::string& SharedName::intern(std::string_view name) {
  // The copies stay where they were put (a deque moves none when it grows); the index is
  // keyed by views of them.
  struct Names {
    std::deque<std::string> copies;
    std::unordered_map<std::string_view, const std::string*> byName;
  };
  static auto* names = new Names;  // never freed: see the header
  static std::mutex lock;
  // Each thread remembers the copies it was given lately, by the name's hash: the names asked
  // for again and again (style words, kinds) are then found without the lock.
  thread_local std::array<const std::string*, 64> recent{};
  const std::string*& seen = recent[std::hash<std::string_view>()(name) & 63];
  if (seen && *seen == name) return *seen;
  std::lock_guard<std::mutex> hold(lock);
  if (auto it = names->byName.find(name); it != names->byName.end()) return *(seen = it->second);
  const std::string& copy = names->copies.emplace_back(name);
  names->byName.emplace(std::string_view(copy), &copy);
  return *(seen = &copy);
}

const std::string& SharedName::emptyName() {
  static const std::string& name = intern({});
  return name;
}

}  // namespace vela
