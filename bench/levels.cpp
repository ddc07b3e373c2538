// The city levels headless, played by the autopilot's recorded inputs:
//
//   BM_LevelLoad/level:L     loading scenes/LevelL to the end of its first frame (a fresh runtime each
//                            time; the fade-in plays later and is not timed)
//   BM_MapRead/level:L       reading its Tiled map into scene objects alone: the map's share of the load
//   BM_Busiest/level:L       one 1/60 s frame in the busiest two seconds of the bot's run (the window
//                            with the most living enemies near the hero), replayed from the start
//                            untimed before each timed stretch; reports realTimeFactor (frames of
//                            simulated play per frame of wall time: 16.7 ms / frame time)
//   BM_Standing/level:L      a frame while the opening dialogue holds the hero, nothing spawned:
//                            allocsPerFrame must be 0
//   BM_WholeRun/level:L      the whole recorded run to its win screen; rssGrowthKb is the resident
//                            memory at the end against the memory 10 s into the run
//
// The records are made once per run of the benchmark by the game itself (bench/level_replay.h).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>

#include "bench/level_replay.h"
#include "engine/content/content_loader.h"
#include "engine/content/tiled_map.h"
#include "tests/alloc_counter/allocation_counter.h"

namespace {

using namespace tarvok;
using namespace tarvok::bench;
constexpr long kWindow = kBusyWindow;

long residentKb() {
  std::ifstream in("/proc/self/statm");
  long size = 0, resident = 0;
  in >> size >> resident;
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

void BM_LevelLoad(benchmark::State& state) {
  const int level = static_cast<int>(state.range(0));
  long last = 0;
  record(level, last);  // made before the timing
  for (auto _ : state) {
    state.PauseTiming();
    auto l = std::make_unique<Level>(1);  // a warm runtime with the content read once
    state.ResumeTiming();
    if (auto error = l->runtime->loadSceneNow("Level" + std::to_string(level))) state.SkipWithError(error->c_str());
    l->runtime->input().beginFrame();
    l->runtime->frame(kFrame);
    state.PauseTiming();
    l.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LevelLoad)->ArgName("level")->DenseRange(1, 3)->Unit(benchmark::kMillisecond);

void BM_MapRead(benchmark::State& state) {
  const int level = static_cast<int>(state.range(0));
  Level l(1);
  const fs::path map = fs::path(TARVOK_BENCH_CONTENT) / "maps" / ("Level" + std::to_string(level) + ".tmj");
  std::size_t objects = 0;
  for (auto _ : state) {
    engine::MapObjects m = engine::readTiledMap(map, l.runtime->content());
    objects = m.objects.size();
    benchmark::DoNotOptimize(m);
  }
  state.counters["objects"] = static_cast<double>(objects);
}
BENCHMARK(BM_MapRead)->ArgName("level")->DenseRange(1, 3)->Unit(benchmark::kMillisecond);

void BM_Busiest(benchmark::State& state) {
  const int level = static_cast<int>(state.range(0));
  const long start = busiestStart(level);
  std::unique_ptr<Level> l;
  int busy = 0;
  for (auto _ : state) {
    if (!l || l->frame >= start + kWindow) {
      state.PauseTiming();
      l.reset();
      l = std::make_unique<Level>(level);
      while (l->frame < start) l->step();
      busy = l->busy();
      state.ResumeTiming();
    }
    l->step();
  }
  state.counters["fromFrame"] = static_cast<double>(start);
  state.counters["enemiesNear"] = busy;
  state.counters["realTimeFactor"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kFrame, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Busiest)->ArgName("level")->DenseRange(1, 3)->Unit(benchmark::kMicrosecond);

void BM_Standing(benchmark::State& state) {
  Level l(static_cast<int>(state.range(0)));
  for (int i = 0; i < 120; ++i) {  // the fade-in; the dialogue types its first line
    l.runtime->input().beginFrame();
    l.runtime->frame(kFrame);
  }
  const std::uint64_t allocations0 = testing::allocationCount();
  for (auto _ : state) {
    l.runtime->input().beginFrame();
    l.runtime->frame(kFrame);
  }
  state.counters["allocsPerFrame"] =
      static_cast<double>(testing::allocationCount() - allocations0) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Standing)->ArgName("level")->DenseRange(1, 3)->Unit(benchmark::kMicrosecond);

void BM_WholeRun(benchmark::State& state) {
  const int level = static_cast<int>(state.range(0));
  long growth = 0, frames = 0;
  for (auto _ : state) {
    Level l(level);
    long early = 0;
    while (l.frame < l.last) {
      l.step();
      if (l.frame == 600) early = residentKb();
    }
    growth = residentKb() - early;
    frames = l.frame;
  }
  state.counters["frames"] = static_cast<double>(frames);
  state.counters["rssGrowthKb"] = static_cast<double>(growth);
}
BENCHMARK(BM_WholeRun)->ArgName("level")->DenseRange(1, 3)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
