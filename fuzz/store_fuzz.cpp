// Stored data items: what a page stores (setdata) comes back exactly (getdata), whatever its
// bytes, and the store's lists stay consistent. Input: the key, then (after a newline) the value.
#include <algorithm>
#include <filesystem>
#include <unistd.h>

#include "fuzz/FuzzTarget.h"
#include "rt/store/KeyValueStore.h"

namespace {

// A store in a folder of its own, removed at exit.
struct ScratchStore {
  std::string dir = (std::filesystem::temp_directory_path() / ("parlo-store-fuzz-" + std::to_string(::getpid()))).string();
  std::shared_ptr<rt::KeyValueStore> kv;
  ScratchStore() {
    std::filesystem::create_directories(dir);
    kv = rt::KeyValueStore::open(dir + "/store.db");
  }
  ~ScratchStore() {
    kv.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static ScratchStore scratch;
  const auto& kv = scratch.kv;
  if (!kv) __builtin_trap();
  const auto [key, value] = parlo::fuzz::split(parlo::fuzz::text(data, size));
  rt::LocalStore store(kv, "userinfodata");
  if (!store.set(key, value)) return 0;
  const auto back = store.get(key);
  if (!back || *back != value) __builtin_trap();  // a stored item reads back exactly
  const auto keys = store.keys();
  if (std::find(keys.begin(), keys.end(), key) == keys.end()) __builtin_trap();
  if (rt::LocalStore(kv, "other").get(key)) __builtin_trap();  // named stores stay apart
  if (!store.remove(key) || store.get(key)) __builtin_trap();
  return 0;
}
