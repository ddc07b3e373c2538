// A street lined with props, against the same street without them: the hero (the shipped
// template) runs back and forth and jumps over 50 floor pieces, as in bench/street.cpp, while the
// props stand along 160 units of street beyond his run, idle but for the moving platforms.
//
//   BM_PropsFrame/0      the bare street: one whole frame of 1/60 s
//   BM_PropsFrame/500    the same street with 500 props of every kind (boxes, glass, drums,
//                        lamps, citizens, pigeons, papers, air machines, arrow signs, doors,
//                        sunshades and a few moving platforms)
//
// An idle prop's cost per frame is (time/500 - time/0) / 500; the target is 0.5 us or less.
// Counters: props in the street, heap allocations per frame over the timed frames.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <string>

#include "bench/headless_game.h"
#include "platform/physics.h"
#include "tests/alloc_counter/allocation_counter.h"

namespace {

using namespace tarvok;

constexpr int kFloorPieces = 50;
using bench::kFrame;

// Every kind in turn; a moving platform once in 25 props, up in the air out of the hero's way.
const std::array<const char*, 12> kKinds = {"box",    "glass_ceiling", "drum",       "farola", "citizen",  "pidgeon",
                                            "papers", "air_machine",   "show_arrow", "door",   "sunshade", "citizen"};

std::string streetScene(int props, float sunshadeForce) {
  std::string objects = "[" + bench::audioAndCamera("hero") +
                        R"(, {"template": "templates/hero", "id": "hero", "position": [0, )" +
                        std::string(sunshadeForce > 0 ? "2" : "0") + "]}" + bench::streetFloor(kFloorPieces);
  if (sunshadeForce > 0) {
    // The hero falls onto a sunshade of that force.
    objects += R"(, {"template": "templates/sunshade", "position": [0, 0], "components": [{"type": "Sunshade",
      "fields": {"force": )" +
               std::to_string(sunshadeForce) + "}}]}";
  }
  for (int i = 0; i < props; ++i) {
    // Beyond the stretch the hero runs on (0 to 14): what he would meet is not idle.
    const float x = 18.0f + 160.0f * static_cast<float>(i) / static_cast<float>(props);
    const bool platform = i % 25 == 24;
    const char* kind = platform ? "moving_platform" : kKinds[static_cast<std::size_t>(i) % kKinds.size()];
    // Glass and platforms hang above the street, the rest stand on it.
    const float y = platform ? 3.0f : std::string(kind) == "glass_ceiling" ? 2.5f : 0.0f;
    objects += R"(, {"template": "templates/)" + std::string(kind) + R"(", "position": [)" + std::to_string(x) + ", " +
               std::to_string(y) + "]}";
  }
  return R"({"objects": )" + objects + "]}";
}

struct Street : bench::HeadlessGame {
  explicit Street(int props, float sunshadeForce = 0) : HeadlessGame("props") {
    loadSceneText(streetScene(props, sunshadeForce));
    // Settle.
    if (sunshadeForce == 0)
      for (int i = 0; i < 600; ++i) frame();
  }
  void frame() { runAndJumpFrame(); }
};

void BM_PropsFrame(benchmark::State& state) {
  const int props = static_cast<int>(state.range(0));
  Street street(props);
  const std::uint64_t allocations0 = testing::allocationCount();
  for (auto _ : state) street.frame();
  const std::uint64_t allocations = testing::allocationCount() - allocations0;
  state.SetItemsProcessed(state.iterations());
  state.counters["props"] = props;
  state.counters["allocsPerFrame"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PropsFrame)->Arg(0)->Arg(500);

// Not a timing: how high a sunshade of a given force throws the hero (the counter `height`, his
// apex above his take-off, in units) against what the impulse alone implies without the limit of
// 2 units a physics step that Box2D puts on a body (`implied` = v^2 / 2g, v = force / mass).
void BM_SunshadeBounce(benchmark::State& state) {
  const float force = static_cast<float>(state.range(0)) / 10;  // the argument is tenths
  double height = 0, speed = 0;
  for (auto _ : state) {
    Street street(0, force);
    Transform& hero = findObject("Hero")->transform();
    PhysicsBody* body = findObject("Hero")->getComponent<PhysicsBody>();
    float takeOff = 0, apex = -1e9f;
    bool rising = false;
    for (int i = 0; i < 60 * 60; ++i) {
      street.runtime->input().beginFrame();
      street.runtime->frame(kFrame);
      const float vy = body->velocity().y;
      if (!rising && vy > 0.5f) {
        rising = true;
        takeOff = hero.position().y;
        speed = vy;
      }
      if (rising) apex = std::max(apex, hero.position().y);
      if (rising && vy < 0) break;
    }
    height = rising ? apex - takeOff : 0;
  }
  const double g = 9.81;
  state.counters["force"] = force;
  state.counters["takeOffSpeed"] = speed;
  state.counters["height"] = height;
  state.counters["implied"] = force * force / (2 * g);
}
BENCHMARK(BM_SunshadeBounce)->Arg(75)->Arg(300)->Arg(1000)->Arg(3000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
