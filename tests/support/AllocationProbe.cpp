#include "tests/support/AllocationProbe.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__)
#define PARLO_ALLOC_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PARLO_ALLOC_HOOKS 1
#endif
#endif

#ifdef PARLO_ALLOC_HOOKS
// From the sanitizer runtime (its header is not always installed).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                                         void (*free_hook)(const volatile void*));
extern "C" std::size_t __sanitizer_get_allocated_size(const volatile void* p);
#endif

namespace parlo::test {

namespace {

std::atomic<int> g_probes{0};
std::atomic<std::size_t> g_largest{0};
std::atomic<std::size_t> g_largeTotal{0};
// Bytes allocated less bytes freed since the probe started (a block older than the probe
// freed counts too), and the most it reached.
std::atomic<long long> g_live{0};
std::atomic<long long> g_peak{0};

[[maybe_unused]] void raisePeak(long long live) {
  long long seen = g_peak.load(std::memory_order_relaxed);
  while (live > seen && !g_peak.compare_exchange_weak(seen, live, std::memory_order_relaxed)) {
  }
}

[[maybe_unused]] void onMalloc(const volatile void*, std::size_t size) {
  if (g_probes.load(std::memory_order_relaxed) == 0) return;
  if (size >= AllocationProbe::LARGE) g_largeTotal.fetch_add(size, std::memory_order_relaxed);
  raisePeak(g_live.fetch_add(static_cast<long long>(size), std::memory_order_relaxed) + static_cast<long long>(size));
  std::size_t seen = g_largest.load(std::memory_order_relaxed);
  while (size > seen && !g_largest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
  }
}
[[maybe_unused]] void onFree(const volatile void* p) {
#ifdef PARLO_ALLOC_HOOKS
  if (g_probes.load(std::memory_order_relaxed) == 0 || !p) return;
  g_live.fetch_sub(static_cast<long long>(__sanitizer_get_allocated_size(p)), std::memory_order_relaxed);
#else
  (void)p;
#endif
}

void installHooks() {
#ifdef PARLO_ALLOC_HOOKS
  static std::once_flag once;
  std::call_once(once, [] { __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree); });
#endif
}

}  // namespace

AllocationProbe::AllocationProbe() {
  installHooks();
  g_largest = 0;
  g_largeTotal = 0;
  g_live = 0;
  g_peak = 0;
  ++g_probes;
}

AllocationProbe::~AllocationProbe() { --g_probes; }

bool AllocationProbe::available() {
#ifdef PARLO_ALLOC_HOOKS
  return true;
#else
  return false;
#endif
}

std::size_t AllocationProbe::largest() const { return g_largest.load(); }

std::size_t AllocationProbe::largeTotal() const { return g_largeTotal.load(); }

std::size_t AllocationProbe::peakGrowth() const { return static_cast<std::size_t>(std::max(0LL, g_peak.load())); }

}  // namespace parlo::test
