#include "vela/common/util/SharedName.h"

#include <deque>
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
  std::lock_guard<std::mutex> hold(lock);
  if (auto it = names->byName.find(name); it != names->byName.end()) return *it->second;
  const std::string& copy = names->copies.emplace_back(name);
  names->byName.emplace(std::string_view(copy), &copy);
  return copy;
}

const std::string& SharedName::emptyName() {
  static const std::string& name = intern({});
  return name;
}

}  // namespace vela
