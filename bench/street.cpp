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
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/game_types.h"
#include "engine/host/log_sink.h"
#include "engine/host/runtime.h"
#include "engine/physics/physics_system.h"
#include "engine/setup.h"
#include "platform/registry.h"

namespace {

using namespace tarvok;

constexpr int kFloorPieces = 50;
constexpr float kFrame = 1.0f / 60.0f;

std::string streetScene() {
  std::string objects = R"([
    {"name": "Audio", "components": [{"type": "AudioManager", "fields": {"music": "music", "sfx": "sfx"}}],
     "children": [{"id": "music", "name": "Music", "components": [{"type": "AudioSource"}]},
                  {"id": "sfx", "name": "Sfx", "components": [{"type": "AudioSource"}]}]},
    {"name": "Main Camera", "tag": "MainCamera", "position": [2, 0, -10],
     "components": [{"type": "Camera", "fields": {"orthographicSize": 2.8125}},
                    {"type": "CameraController", "fields": {"playerTransform": "hero", "xDistance": 2, "lerpSpeed": 4}}]},
    {"template": "templates/hero", "id": "hero", "position": [0, 0]})";
  for (int i = 0; i < kFloorPieces; ++i) {
    // Pieces of 4 units, every fifth one a step higher, so the run has ledges and seams.
    const float x = -20.0f + 4.0f * static_cast<float>(i);
    const float top = i % 5 == 4 ? 0.4f : 0.0f;
    objects += R"(, {"name": "Floor", "layer": "Floor", "position": [)" + std::to_string(x) + ", " +
               std::to_string(top) + R"(],
      "components": [{"type": "BoxCollider", "fields": {"size": [4, 2], "offset": [0, -1]}}],
      "children": [{"name": "Top", "components": [{"type": "SpriteRenderer", "fields":
        {"sprite": "city_downtown/ground", "drawMode": "Tiled", "size": [4, 1]}}]}]})";
  }
  return R"({"objects": )" + objects + "]}";
}

struct Street {
  std::filesystem::path file;
  std::unique_ptr<engine::Runtime> runtime;
  long frames = 0;

  Street() {
    engine::setStderrLogLevel(LogLevel::Error);
    file = std::filesystem::temp_directory_path() / ("tarvok-bench-street-" + std::to_string(::getpid()) + ".json");
    std::ofstream(file) << streetScene();
    registerGameTypes(types());
    engine::RuntimeConfig config;
    config.contentRoot = TARVOK_BENCH_CONTENT;
    config.extraContentFolders.push_back(TARVOK_BENCH_GENERATED);
    config.dataDir =
        std::filesystem::temp_directory_path() / ("tarvok-bench-street-data-" + std::to_string(::getpid()));
    runtime = std::make_unique<engine::Runtime>(config);
    engine::installEngine(*runtime);
    if (auto error = runtime->loadSceneFileNow(file)) {
      std::fprintf(stderr, "bench_street: %s\n", error->c_str());
      std::exit(1);
    }
    for (int i = 0; i < 120; ++i) frame();  // settle on the floor
  }
  ~Street() {
    runtime.reset();
    std::error_code ec;
    std::filesystem::remove(file, ec);
  }

  // Runs right for four seconds, then left, with a jump every second.
  void frame() {
    engine::InputState& in = runtime->input();
    in.beginFrame();
    const long t = frames % 480;
    in.actionAxes["Move Horizontal"] = t < 240 ? 1.0f : -1.0f;
    engine::InputState::press(in.actionButtons["Jump"], frames % 60 == 0);
    runtime->frame(kFrame);
    ++frames;
  }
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
