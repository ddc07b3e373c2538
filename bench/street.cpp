// The test street's headless frame: the hero (from the shipped template) running back and forth
// and jumping, the following camera and 50 floor pieces with their tiled sprites.
//
//   BM_StreetFrame        one whole frame of 1/60 s; items per second = frames of simulated play
//   BM_StreetPhysicsStep  one physics step of the same world (Box2D, contacts, the hero's
//                         floor contacts); a frame runs 50/60 of these on average
//
// The physics share of a frame is (steps per frame x step time) / frame time; the frame reports
// its steps per frame as a counter.

#include <benchmark/benchmark.h>

#include <string>

#include "bench/headless_game.h"
#include "engine/physics/physics_system.h"

namespace {

using namespace tarvok;

constexpr int kFloorPieces = 50;

std::string streetScene() {
  return R"({"objects": [)" + bench::audioAndCamera("hero") +
         R"(, {"template": "templates/hero", "id": "hero", "position": [0, 0]})" + bench::streetFloor(kFloorPieces) +
         "]}";
}

struct Street : bench::HeadlessGame {
  Street() : HeadlessGame("street") {
    loadSceneText(streetScene());
    for (int i = 0; i < 120; ++i) frame();  // settle on the floor
  }
  void frame() { runAndJumpFrame(); }
};

void BM_StreetFrame(benchmark::State& state) {
  Street street;
  const auto steps0 = street.runtime->physicsStepsTaken();
  const long frames0 = street.frames;
  for (auto _ : state) street.frame();
  state.SetItemsProcessed(state.iterations());
  state.counters["physicsStepsPerFrame"] =
      static_cast<double>(street.runtime->physicsStepsTaken() - steps0) / static_cast<double>(street.frames - frames0);
}
BENCHMARK(BM_StreetFrame);

void BM_StreetPhysicsStep(benchmark::State& state) {
  Street street;
  auto* physics = street.runtime->system<engine::PhysicsSystem>();
  for (auto _ : state) physics->physicsStep(Application::kFixedStep);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StreetPhysicsStep);

}  // namespace

BENCHMARK_MAIN();
