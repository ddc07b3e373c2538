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
// The records are made once per run of the benchmark by the game itself
// (`tarvok --headless --autopilot --record`, found beside the benchmark's folder).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/game_types.h"
#include "enemies/enemy1_controller.h"
#include "engine/content/content_loader.h"
#include "engine/content/tiled_map.h"
#include "engine/host/log_sink.h"
#include "engine/host/runtime.h"
#include "engine/setup.h"
#include "platform/host.h"
#include "platform/registry.h"
#include "tests/alloc_counter/allocation_counter.h"

namespace {

using namespace tarvok;
namespace fs = std::filesystem;

constexpr float kFrame = 1.0f / 60.0f;
constexpr long kWindow = 120;

struct Input {
  enum Kind { Axis, Button, TouchButton } kind;
  std::string name;
  float value = 0;
  bool down = false;
};
using Record = std::map<long, std::vector<Input>>;

fs::path scratch(const std::string& what) {
  return fs::temp_directory_path() / ("tarvok-bench-levels-" + std::to_string(::getpid()) + "-" + what);
}

// The bot's inputs for one level, recorded by the game.
const Record& record(int level, long& lastFrame) {
  static std::map<int, std::pair<Record, long>> records;
  auto it = records.find(level);
  if (it == records.end()) {
    const fs::path exe = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "tarvok";
    const fs::path file = scratch("record-" + std::to_string(level) + ".txt");
    const std::string cmd = "'" + exe.string() + "' --headless --autopilot --scene Level" + std::to_string(level) +
                            " --frames 20000 --record '" + file.string() + "' --data-dir '" +
                            scratch("data-record").string() + "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) {
      std::fprintf(stderr, "bench_levels: cannot record Level%d with %s\n", level, exe.c_str());
      std::exit(1);
    }
    Record r;
    long last = 0;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      std::istringstream words(line);
      long frame = 0;
      std::string kind;
      words >> frame >> kind;
      last = std::max(last, frame);
      if (kind == "quit") continue;
      std::string name, rest;
      words >> std::ws;
      if (words.peek() == '"') {
        words.get();
        std::getline(words, name, '"');
      } else {
        words >> name;
      }
      words >> rest;
      Input i{kind == "axis" ? Input::Axis : (kind == "button" ? Input::Button : Input::TouchButton), name};
      if (i.kind == Input::Axis)
        i.value = std::stof(rest);
      else
        i.down = rest == "down";
      r[frame].push_back(i);
    }
    fs::remove(file);
    fs::remove_all(scratch("data-record"));
    it = records.emplace(level, std::make_pair(std::move(r), last)).first;
  }
  lastFrame = it->second.second;
  return it->second.first;
}

struct Level {
  std::unique_ptr<engine::Runtime> runtime;
  const Record* inputs = nullptr;
  long frame = 0, last = 0;

  explicit Level(int level) {
    engine::setStderrLogLevel(LogLevel::Error);
    inputs = &record(level, last);
    registerGameTypes(types());
    engine::RuntimeConfig config;
    config.contentRoot = TARVOK_BENCH_CONTENT;
    config.extraContentFolders.push_back(TARVOK_BENCH_GENERATED);
    config.dataDir = scratch("data");
    runtime = std::make_unique<engine::Runtime>(config);
    engine::installEngine(*runtime);
    if (auto error = runtime->loadSceneNow("Level" + std::to_string(level))) {
      std::fprintf(stderr, "bench_levels: %s\n", error->c_str());
      std::exit(1);
    }
  }
  ~Level() {
    runtime.reset();
    std::error_code ec;
    fs::remove_all(scratch("data"), ec);
  }
  void step() {
    engine::InputState& in = runtime->input();
    in.beginFrame();
    ++frame;
    if (auto it = inputs->find(frame); it != inputs->end()) {
      for (const Input& i : it->second) {
        if (i.kind == Input::Axis) in.actionAxes[i.name] = i.value;
        if (i.kind == Input::Button) engine::InputState::press(in.actionButtons[i.name], i.down);
        if (i.kind == Input::TouchButton) engine::InputState::press(in.touchButtons[i.name], i.down);
      }
    }
    runtime->frame(kFrame);
  }
  // Living enemies within 8 units of the hero.
  int busy() const {
    SceneObject* hero = findWithTag("Player");
    if (!hero) return 0;
    int n = 0;
    for (Enemy1Controller* e : findAllComponents<Enemy1Controller>())
      if (!e->die && std::fabs(e->transform().position().x - hero->transform().position().x) < 8) ++n;
    return n;
  }
};

// The first frame of the busiest window of a level's run.
long busiestStart(int level) {
  static std::map<int, long> starts;
  if (auto it = starts.find(level); it != starts.end()) return it->second;
  Level l(level);
  std::vector<int> busy;
  while (l.frame < l.last) {
    l.step();
    busy.push_back(l.busy());
  }
  long best = 0, sum = 0, bestSum = -1;
  for (std::size_t i = 0; i < busy.size(); ++i) {
    sum += busy[i];
    if (i >= static_cast<std::size_t>(kWindow)) sum -= busy[i - kWindow];
    if (sum > bestSum) bestSum = sum, best = static_cast<long>(i) - kWindow + 2;
  }
  return starts[level] = std::max(1L, best);
}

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
