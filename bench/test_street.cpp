// The test street (scenes/TestStreet) headless, as shipped and with its street pieces copied 10x
// and 100x out of sight (each copy 60 units higher than the last): what stands still off screen
// must not make a frame dearer.
//
//   BM_TestStreet/copies:C/running:R   one whole frame of 1/60 s; R = 0 the hero stands, R = 1 he
//                                      runs right and left on the first ground (no jumps, so
//                                      nothing is created or destroyed)
//
// Counters: objects in the scene, and heap allocations per frame (operator new, counted over the
// timed frames after a warm-up of two back-and-forth runs). Read the growth as
// BM_TestStreet/copies:100 / BM_TestStreet/copies:1 of the same running value.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "bench/headless_game.h"
#include "tests/alloc_counter/allocation_counter.h"

namespace {

using namespace tarvok;
namespace fs = std::filesystem;

using bench::kFrame;
constexpr float kCopySpacing = 60.0f;  // far above the street: never on screen, never reached

void dropIds(nlohmann::json& o) {
  o.erase("id");
  if (o.contains("children"))
    for (auto& c : o["children"]) dropIds(c);
}

// The shipped street with its "Street" pieces `copies` times in all.
std::string scaledStreet(int copies) {
  std::ifstream in(fs::path(TARVOK_BENCH_CONTENT) / "scenes" / "TestStreet.json");
  nlohmann::json scene = nlohmann::json::parse(in);
  for (auto& root : scene["objects"]) {
    if (root.value("name", "") != "Street") continue;
    const nlohmann::json pieces = root["children"];
    for (int k = 1; k < copies; ++k) {
      for (nlohmann::json piece : pieces) {
        dropIds(piece);
        piece["name"] = piece.value("name", "") + "Copy" + std::to_string(k);
        auto& p = piece["position"];
        p[1] = p[1].get<float>() + kCopySpacing * static_cast<float>(k);
        root["children"].push_back(std::move(piece));
      }
    }
  }
  return scene.dump(1);
}

struct TestStreet : bench::HeadlessGame {
  bool running = false;

  TestStreet(int copies, bool run) : HeadlessGame("test_street", std::to_string(copies)), running(run) {
    loadSceneText(scaledStreet(copies));
    // The opening dialogue (closed with the cancel key, as a player would), the drop-in landing
    // and two laps, so that every list has reached its size.
    for (int i = 0; i < 600; ++i) frame();
  }
  // Running: right for 1.5 s, then left for 1.5 s, on the first ground.
  void frame() {
    engine::InputState& in = runtime->input();
    in.beginFrame();
    engine::InputState::press(in.keys["escape"], frames == 50 || frames == 80);  // the dialogue and its popup
    in.actionAxes["Move Horizontal"] = running ? (frames % 180 < 90 ? 1.0f : -1.0f) : 0.0f;
    runtime->frame(kFrame);
    ++frames;
  }
};

void BM_TestStreet(benchmark::State& state) {
  TestStreet street(static_cast<int>(state.range(0)), state.range(1) != 0);
  const std::uint64_t allocations0 = testing::allocationCount();
  for (auto _ : state) street.frame();
  const std::uint64_t allocations = testing::allocationCount() - allocations0;
  state.SetItemsProcessed(state.iterations());
  state.counters["objects"] = static_cast<double>(street.runtime->activeScene().objectCount());
  state.counters["allocsPerFrame"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TestStreet)->ArgNames({"copies", "running"})->ArgsProduct({{1, 10, 100}, {0, 1}});

}  // namespace

BENCHMARK_MAIN();
