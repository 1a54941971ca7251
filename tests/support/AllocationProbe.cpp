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

#ifndef PARLO_ALLOC_HOOKS
#include <dlfcn.h>
#include <malloc.h>
#include <new>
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

// A block of `size` bytes asked for, holding `held` bytes of the heap.
[[maybe_unused]] void onMalloc(const volatile void*, std::size_t size, std::size_t held) {
  if (g_probes.load(std::memory_order_relaxed) == 0) return;
  if (size >= AllocationProbe::LARGE) g_largeTotal.fetch_add(size, std::memory_order_relaxed);
  raisePeak(g_live.fetch_add(static_cast<long long>(held), std::memory_order_relaxed) + static_cast<long long>(held));
  std::size_t seen = g_largest.load(std::memory_order_relaxed);
  while (size > seen && !g_largest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
  }
}
[[maybe_unused]] void onMalloc(const volatile void* p, std::size_t size) { onMalloc(p, size, size); }
[[maybe_unused]] void onFree(const volatile void* p) {
  if (g_probes.load(std::memory_order_relaxed) == 0 || !p) return;
#ifdef PARLO_ALLOC_HOOKS
  g_live.fetch_sub(static_cast<long long>(__sanitizer_get_allocated_size(p)), std::memory_order_relaxed);
#else
  g_live.fetch_sub(static_cast<long long>(malloc_usable_size(const_cast<void*>(p))), std::memory_order_relaxed);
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

bool AllocationProbe::available() { return true; }

std::size_t AllocationProbe::largest() const { return g_largest.load(); }

std::size_t AllocationProbe::largeTotal() const { return g_largeTotal.load(); }

std::size_t AllocationProbe::peakGrowth() const { return static_cast<std::size_t>(std::max(0LL, g_peak.load())); }

}  // namespace parlo::test

#ifndef PARLO_ALLOC_HOOKS
// Outside the sanitizers the program's own allocation functions see every block: they count
// it and hand it to the next allocator in line (a preloaded profiler's, else the C library's).
// The heap held counts blocks at their usable size, on allocation and on release alike; the
// largest and large blocks are the sizes asked for.
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);
}

namespace {

using parlo::test::g_live;
using parlo::test::g_probes;
using parlo::test::onFree;
using parlo::test::onMalloc;

struct NextAllocator {
  void* (*malloc)(std::size_t) = nullptr;
  void* (*calloc)(std::size_t, std::size_t) = nullptr;
  void* (*realloc)(void*, std::size_t) = nullptr;
  void* (*memalign)(std::size_t, std::size_t) = nullptr;
  void (*free)(void*) = nullptr;
};

// The C library's own entry points until the next allocator is known (looking it up allocates).
NextAllocator g_next{__libc_malloc, __libc_calloc, __libc_realloc, __libc_memalign, __libc_free};
std::atomic<int> g_resolved{0};

void resolveNext() {
  int expected = 0;
  if (!g_resolved.compare_exchange_strong(expected, 1)) return;
  NextAllocator n;
  n.malloc = reinterpret_cast<void* (*)(std::size_t)>(dlsym(RTLD_NEXT, "malloc"));
  n.calloc = reinterpret_cast<void* (*)(std::size_t, std::size_t)>(dlsym(RTLD_NEXT, "calloc"));
  n.realloc = reinterpret_cast<void* (*)(void*, std::size_t)>(dlsym(RTLD_NEXT, "realloc"));
  n.memalign = reinterpret_cast<void* (*)(std::size_t, std::size_t)>(dlsym(RTLD_NEXT, "memalign"));
  n.free = reinterpret_cast<void (*)(void*)>(dlsym(RTLD_NEXT, "free"));
  // A profiler that interposes some and not others would mix heaps: all of them or none.
  if (n.malloc && n.calloc && n.realloc && n.memalign && n.free &&
      (n.malloc != __libc_malloc || n.free != __libc_free))
    g_next = n;
  g_resolved = 2;
}

inline const NextAllocator& next() {
  if (g_resolved.load(std::memory_order_acquire) == 0) resolveNext();
  return g_next;
}

inline void* counted(void* p, std::size_t size) {
  if (p && g_probes.load(std::memory_order_relaxed) != 0) onMalloc(p, size, malloc_usable_size(p));
  return p;
}

}  // namespace

extern "C" {

void* malloc(std::size_t n) noexcept { return counted(next().malloc(n), n); }
void* calloc(std::size_t n, std::size_t size) noexcept { return counted(next().calloc(n, size), n * size); }
void* realloc(void* p, std::size_t n) noexcept {
  const long long before = p ? static_cast<long long>(malloc_usable_size(p)) : 0;
  void* q = next().realloc(p, n);
  if ((q || n == 0) && g_probes.load(std::memory_order_relaxed) != 0) {
    g_live.fetch_sub(before, std::memory_order_relaxed);
    counted(q, n);
  }
  return q;
}
void free(void* p) noexcept {
  onFree(p);
  next().free(p);
}
void* memalign(std::size_t alignment, std::size_t n) noexcept { return counted(next().memalign(alignment, n), n); }
void* aligned_alloc(std::size_t alignment, std::size_t n) noexcept { return memalign(alignment, n); }
int posix_memalign(void** out, std::size_t alignment, std::size_t n) noexcept {
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return 22;  // EINVAL
  void* p = memalign(alignment, n);
  if (!p) return 12;  // ENOMEM
  *out = p;
  return 0;
}
void* valloc(std::size_t n) noexcept { return memalign(4096, n); }
void* pvalloc(std::size_t n) noexcept { return memalign(4096, (n + 4095) & ~std::size_t(4095)); }

}  // extern "C"
#endif
