// The settings store's costs, to compare as ratios within one run:
//  - Read: a value read (memory only, as every read is);
//  - WriteMemory: a write to a store without a file, the floor under a disk write;
//  - WriteDisk: a write committed to disk (WAL, synchronous=FULL), what each settings change and
//    each level record costs. WriteDisk / Read says why nothing writes the store every frame.

#include "engine/store/store.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>

#include "platform/store.h"

namespace {

using namespace tarvok;
namespace fs = std::filesystem;

fs::path scratchFile() {
  const fs::path dir = fs::temp_directory_path() / ("tarvok-bench-store-" + std::to_string(std::random_device{}()));
  fs::create_directories(dir);
  return dir / "settings.db";
}

void Read(benchmark::State& state) {
  SettingsStore s;
  s.setFloat("volume", 0.5f);
  for (auto _ : state) benchmark::DoNotOptimize(s.getFloat("volume"));
}
BENCHMARK(Read);

void WriteMemory(benchmark::State& state) {
  SettingsStore s;
  int i = 0;
  for (auto _ : state) s.setInt("language", ++i & 7);
}
BENCHMARK(WriteMemory);

void WriteDisk(benchmark::State& state) {
  const fs::path file = scratchFile();
  {
    auto s = engine::openSettingsStore(file);
    int i = 0;
    for (auto _ : state) s->setInt("language", ++i & 7);
  }
  std::error_code ec;
  fs::remove_all(file.parent_path(), ec);
}
BENCHMARK(WriteDisk)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
