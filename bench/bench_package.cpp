// Opening a content package of 200 entries and 50 MB, and reading one entry from it:
//  - BM_OpenPackage: VLZPKManager::parse, from the file to the entry table (the trailer, the
//    stored directory, its Base64 and items; the temporary folder made and removed);
//  - BM_ReadDirectory: the directory alone (zpk::readDirectory over the open file);
//  - BM_ReadEntry: one 256 KB entry's bytes from the open package.
// Aim: the directory in under 5 ms.
#include <benchmark/benchmark.h>

#include <string>

#include "rt/files/FileStream.h"
#include "tests/support/TestSupport.h"
#include "vela/engine/loader/VLZPKManager.h"
#include "vela/engine/loader/ZPKFormat.h"

namespace {

constexpr int kEntries = 200;
constexpr std::size_t kEntryBytes = 50u * 1024u * 1024u / kEntries;

std::string entryName(int i) { return "/pages/media/entry-" + std::to_string(i) + ".mp4"; }

const std::string& packagePath() {
  static const std::string path = [] {
    const std::string p = parlo::test::tempDir("bench-zpk") + "/book.zpk";
    vela::zpk::Writer w;
    w.open(p);
    std::string data(kEntryBytes, '\0');
    for (int i = 0; i < kEntries; ++i) {
      for (std::size_t j = 0; j < data.size(); j += 4096) data[j] = static_cast<char>(i + j);
      w.addBytes(entryName(i), data);
    }
    w.finish();
    return p;
  }();
  return path;
}

void BM_OpenPackage(benchmark::State& state) {
  const std::string& path = packagePath();
  for (auto _ : state) {
    const bool ok = vela::VLZPKManager::instance().parse(path);
    if (!ok) state.SkipWithError("the package did not open");
    benchmark::DoNotOptimize(ok);
  }
  state.counters["entries"] = static_cast<double>(vela::VLZPKManager::instance().entryCount());
  vela::VLZPKManager::cleanUp();
}
BENCHMARK(BM_OpenPackage)->Unit(benchmark::kMillisecond);

void BM_ReadDirectory(benchmark::State& state) {
  rt::FileStream f;
  f.open(packagePath(), rt::FileStream::Mode::Read);
  const auto size = static_cast<std::uint64_t>(f.size());
  for (auto _ : state) {
    auto dir = vela::zpk::readDirectory(size, [&](std::uint64_t offset, std::size_t n) {
      return f.readAt(static_cast<std::int64_t>(offset), n);
    });
    if (dir.entries.size() != kEntries) state.SkipWithError("wrong entry count");
    benchmark::DoNotOptimize(dir);
  }
}
BENCHMARK(BM_ReadDirectory)->Unit(benchmark::kMillisecond);

void BM_ReadEntry(benchmark::State& state) {
  vela::VLZPKManager::instance().parse(packagePath());
  const std::string name = entryName(kEntries / 2);
  for (auto _ : state) {
    auto bytes = vela::VLZPKManager::load(name);
    if (!bytes || bytes->size() != kEntryBytes) state.SkipWithError("wrong entry");
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kEntryBytes));
  vela::VLZPKManager::cleanUp();
}
BENCHMARK(BM_ReadEntry)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
