// The boss fight's headless costs, on the shipped boss scene (scenes/TestBoss):
//
//   BM_BossFight   one 1/60 s frame of the fight at its busiest: the boss attacking without end
//                  (charges, blasts, chains; made unbeatable), the arena's spawners bringing their
//                  walkers in, the hero shooting at the boss every 10 frames (made unhurtable)
//   BM_BossArena   one frame of the same arena before the fight: the hero standing in front of
//                  the waiting boss; BM_BossFight / BM_BossArena is what the fight adds
//
// BM_BossFight reports allocs_per_frame (heap allocations of every frame, spawns included) and
// allocs_quiet_frame (those of the frames in which no object was made or removed).

#include "enemies/boss.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "bench/headless_game.h"
#include "gameplay_ui/narrative_handler.h"
#include "player/player_controller.h"
#include "tests/alloc_counter/allocation_counter.h"

namespace {

using namespace tarvok;

using bench::kFrame;

struct World : bench::HeadlessGame {
  PlayerController* hero = nullptr;
  Boss* boss = nullptr;

  explicit World(bool fight) : HeadlessGame("boss") {
    loadScene(std::filesystem::path(TARVOK_BENCH_CONTENT) / "scenes/TestBoss.json");
    hero = findObject("Hero")->getComponent<PlayerController>();
    boss = findObject("Boss")->getComponent<Boss>();
    hero->haveGun = true;
    hero->transform().setPosition({8.5f, -1.8f, 0});
    for (int i = 0; i < 120; ++i) runtime->frame(kFrame);  // the camera catches up with him
    if (fight) {
      // Into the zone, through the intro (cancelled) and the banner's shake.
      for (int i = 0; i < 600 && !boss->active; ++i) {
        engine::InputState& in = runtime->input();
        in.beginFrame();
        in.actionAxes["Move Horizontal"] = hero->paused ? 0.f : 1.f;
        const bool cancel = hero->narrativeHandler && hero->narrativeHandler->started && i % 2 == 0;
        engine::InputState::press(in.actionButtons["UICancel"], cancel);
        runtime->frame(kFrame);
      }
      if (!boss->active) {
        std::fprintf(stderr, "bench_boss: the fight did not start\n");
        std::exit(1);
      }
      boss->lives = 1 << 30;
    }
    for (int i = 0; i < 300; ++i) frame();
  }
  // The hero stands at the arena's left side and shoots right every 10 frames; nothing hurts him.
  void frame() {
    hero->immune = true;
    engine::InputState& in = runtime->input();
    in.beginFrame();
    engine::InputState::press(in.touchButtons["TouchSubmit"], boss->active && frames % 10 == 0);
    runtime->frame(kFrame);
    ++frames;
  }
};

std::size_t componentCount() {
  return findComponents([](const Component&) { return true; }).size();
}

void BM_BossFight(benchmark::State& state) {
  World w(true);
  long allocs = 0, quietAllocs = 0, quietFrames = 0;
  std::size_t components = componentCount();
  for (auto _ : state) {
    const auto before = testing::allocationCount();
    w.frame();
    const auto made = static_cast<long>(testing::allocationCount() - before);
    state.PauseTiming();
    allocs += made;
    const std::size_t now = componentCount();
    if (now == components) {
      quietAllocs += made;
      ++quietFrames;
    }
    components = now;
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["allocs_per_frame"] = static_cast<double>(allocs) / static_cast<double>(state.iterations());
  state.counters["allocs_quiet_frame"] =
      quietFrames ? static_cast<double>(quietAllocs) / static_cast<double>(quietFrames) : -1;
  state.counters["quiet_frames"] = static_cast<double>(quietFrames);
  state.counters["boss_attacks"] = static_cast<double>(w.boss->pointer - 1);
}
BENCHMARK(BM_BossFight)->Unit(benchmark::kMicrosecond);

void BM_BossArena(benchmark::State& state) {
  World w(false);
  for (auto _ : state) w.frame();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BossArena)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
