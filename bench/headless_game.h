#pragma once
// What the headless game benchmarks share: a runtime of the game (its types registered, the
// shipped content with the generated art and sound, only errors logged, a scratch data folder of
// its own) that loads one scene, the pieces of the street scenes they write, and their main.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/game_types.h"
#include "engine/host/log_sink.h"
#include "engine/host/runtime.h"
#include "engine/setup.h"
#include "platform/registry.h"

namespace tarvok::bench {

inline constexpr float kFrame = 1.0f / 60.0f;

class HeadlessGame {
 public:
  // name: the benchmark's own ("street"), in its errors and the names of its scratch files; variant
  // tells apart the scratch files of the benchmark's several worlds.
  explicit HeadlessGame(const std::string& name, const std::string& variant = "")
      : name_(name), tag_(std::to_string(::getpid()) + (variant.empty() ? "" : "-" + variant)) {
    engine::setStderrLogLevel(LogLevel::Error);
    registerGameTypes(types());
    engine::RuntimeConfig config;
    config.contentRoot = TARVOK_BENCH_CONTENT;
    config.extraContentFolders.push_back(TARVOK_BENCH_GENERATED);
    config.dataDir = scratch("data-" + tag_);
    runtime = std::make_unique<engine::Runtime>(config);
    engine::installEngine(*runtime);
  }
  ~HeadlessGame() {
    runtime.reset();
    std::error_code ec;
    if (!sceneFile_.empty()) std::filesystem::remove(sceneFile_, ec);
    std::filesystem::remove_all(scratch("data-" + tag_), ec);
  }
  HeadlessGame(const HeadlessGame&) = delete;
  HeadlessGame& operator=(const HeadlessGame&) = delete;

  // Loads the scene file, or ends the program with the error.
  void loadScene(const std::filesystem::path& file) {
    if (auto error = runtime->loadSceneFileNow(file)) {
      std::fprintf(stderr, "bench_%s: %s\n", name_.c_str(), error->c_str());
      std::exit(1);
    }
  }
  // Writes the scene to a scratch file and loads it.
  void loadSceneText(const std::string& json) {
    sceneFile_ = scratch(tag_ + ".json");
    std::ofstream(sceneFile_) << json;
    loadScene(sceneFile_);
  }

  // One frame in which the hero runs right for four seconds, then left, with a jump every second.
  void runAndJumpFrame() {
    engine::InputState& in = runtime->input();
    in.beginFrame();
    const long t = frames % 480;
    in.actionAxes["Move Horizontal"] = t < 240 ? 1.0f : -1.0f;
    engine::InputState::press(in.actionButtons["Jump"], frames % 60 == 0);
    runtime->frame(kFrame);
    ++frames;
  }

  std::unique_ptr<engine::Runtime> runtime;
  long frames = 0;

 private:
  std::filesystem::path scratch(const std::string& what) const {
    return std::filesystem::temp_directory_path() / ("tarvok-bench-" + name_ + "-" + what);
  }

  std::string name_, tag_;
  std::filesystem::path sceneFile_;
};

// The first objects of a street scene: the audio manager with its two sources and the main camera
// following the object of that id.
inline std::string audioAndCamera(const std::string& follow) {
  return R"(
    {"name": "Audio", "components": [{"type": "AudioManager", "fields": {"music": "music", "sfx": "sfx"}}],
     "children": [{"id": "music", "name": "Music", "components": [{"type": "AudioSource"}]},
                  {"id": "sfx", "name": "Sfx", "components": [{"type": "AudioSource"}]}]},
    {"name": "Main Camera", "tag": "MainCamera", "position": [2, 0, -10],
     "components": [{"type": "Camera", "fields": {"orthographicSize": 2.8125}},
                    {"type": "CameraController", "fields": {"playerTransform": ")" +
         follow + R"(", "xDistance": 2, "lerpSpeed": 4}}]})";
}

// The floor the hero runs on in the street benchmarks, each object after a comma: pieces of 4
// units from x = -22 on, every fifth one a step higher, so the run has ledges and seams.
inline std::string streetFloor(int pieces) {
  std::string objects;
  for (int i = 0; i < pieces; ++i) {
    const float x = -20.0f + 4.0f * static_cast<float>(i);
    const float top = i % 5 == 4 ? 0.4f : 0.0f;
    objects += R"(, {"name": "Floor", "layer": "Floor", "position": [)" + std::to_string(x) + ", " +
               std::to_string(top) + R"(],
      "components": [{"type": "BoxCollider", "fields": {"size": [4, 2], "offset": [0, -1]}}],
      "children": [{"name": "Top", "components": [{"type": "SpriteRenderer", "fields":
        {"sprite": "city_downtown/ground", "drawMode": "Tiled", "size": [4, 1]}}]}]})";
  }
  return objects;
}

// What BENCHMARK_MAIN() runs, for the benchmarks whose main first takes a command of its own.
inline int runBenchmarks(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace tarvok::bench
