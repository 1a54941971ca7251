/*
 * Keeps one copy of each distinct name in a mutex-guarded set, so that equal names share one
 * address and compare by pointer.
 */
#include "vela/common/util/SharedName.h"

#include <functional>
#include <mutex>
#include <set>

namespace vela {

const std::string& SharedName::intern(std::string_view name) {
  static auto* names = new std::set<std::string, std::less<>>;  // never freed: see the header
  static std::mutex lock;
  std::lock_guard<std::mutex> hold(lock);
  auto it = names->find(name);
  if (it == names->end()) it = names->emplace(name).first;
  return *it;
}

}  // namespace vela
