// Host benchmarks. Figures are read as ratios within one run:
//  - FrameTick/Runtime against FrameTick/PlainLoop: the runtime's frame tick dispatch over 10,000
//    objects with two components each, against a plain loop of the same virtual calls.
//    (bench/CMakeLists.txt builds this file without devirtualisation, so that the plain loop makes
//    real virtual calls as the runtime's loop does, instead of inlining the one known target.)
//  - FrameTick/RuntimeAllDisabled: the same list with every component disabled.
//  - SceneLoad/Runtime against SceneLoad/JsonParseOnly: loading a 2,000-object scene file against
//    nlohmann-json parsing the same file.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>

#include <nlohmann/json.hpp>

#include "core/game_types.h"
#include "engine/host/log_sink.h"
#include "engine/host/runtime.h"
#include "engine/setup.h"
#include "platform/registry.h"

using namespace tarvok;
namespace fs = std::filesystem;

namespace {

class Ticker : public Component {
 public:
  int ticks = 0;
  float speed = 1;
  Vec2 offset{0, 0};
  std::string label;
  static void describe(TypeBuilder<Ticker>& t) {
    t.field("ticks", &Ticker::ticks).field("speed", &Ticker::speed).field("offset", &Ticker::offset);
    t.field("label", &Ticker::label);
  }
  void frameTick() override { ++ticks; }
};

fs::path benchFolder() {
  // Removed when the program ends, so that runs do not pile up in the temporary folder.
  static const struct Folder {
    fs::path path;
    Folder() : path(fs::temp_directory_path() / ("tarvok-bench-" + std::to_string(std::random_device{}()))) {
      fs::create_directories(path / "content" / "scenes");
      std::ofstream(path / "content" / "layers.json") << R"({"layers": ["Default", "Floor"]})";
    }
    ~Folder() {
      std::error_code ec;
      fs::remove_all(path, ec);
    }
  } folder;
  return folder.path;
}

std::unique_ptr<engine::Runtime> makeRuntime() {
  engine::setStderrLogLevel(LogLevel::Error);
  registerGameTypes(types());
  types().component<Ticker>("Ticker");
  engine::RuntimeConfig config;
  config.contentRoot = benchFolder() / "content";
  auto rt = std::make_unique<engine::Runtime>(config);
  engine::installEngine(*rt);
  return rt;
}

fs::path sceneFile(int objects) {
  const fs::path file = benchFolder() / "content" / "scenes" / ("bench" + std::to_string(objects) + ".json");
  if (fs::exists(file)) return file;
  nlohmann::json scene;
  scene["objects"] = nlohmann::json::array();
  for (int i = 0; i < objects; ++i) {
    nlohmann::json o;
    o["id"] = "o" + std::to_string(i);
    o["name"] = "Object" + std::to_string(i);
    o["position"] = {i * 0.5, (i % 7) * 0.25, 0};
    o["layer"] = i % 2 ? "Floor" : "Default";
    o["components"] = nlohmann::json::array(
        {{{"type", "Ticker"}, {"fields", {{"speed", i * 0.1}, {"offset", {1, 2}}, {"label", "ticker"}}}}});
    scene["objects"].push_back(o);
  }
  std::ofstream(file) << scene.dump(1);
  return file;
}

void FrameTick_Runtime(benchmark::State& state) {
  auto rt = makeRuntime();
  for (int i = 0; i < 10000; ++i) {
    SceneObject& o = createObject("o");
    o.addComponent<Ticker>();
    o.addComponent<Ticker>();
  }
  rt->app().setTimeScale(0);  // no physics steps: only the frame's dispatch
  rt->frame(1 / 60.f);        // the starts
  for (auto _ : state) rt->frame(1 / 60.f);
  state.SetItemsProcessed(state.iterations() * 20000);
}

void FrameTick_RuntimeAllDisabled(benchmark::State& state) {
  auto rt = makeRuntime();
  for (int i = 0; i < 10000; ++i) {
    SceneObject& o = createObject("o");
    o.addComponent<Ticker>()->setEnabled(false);
    o.addComponent<Ticker>()->setEnabled(false);
  }
  rt->app().setTimeScale(0);
  rt->frame(1 / 60.f);
  for (auto _ : state) rt->frame(1 / 60.f);
}
BENCHMARK(FrameTick_RuntimeAllDisabled);

void FrameTick_PlainLoop(benchmark::State& state) {
  auto rt = makeRuntime();
  std::vector<Ticker*> list;
  for (int i = 0; i < 10000; ++i) {
    SceneObject& o = createObject("o");
    list.push_back(o.addComponent<Ticker>());
    list.push_back(o.addComponent<Ticker>());
  }
  for (auto _ : state) {
    for (Ticker* t : list) t->frameTick();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 20000);
}

void SceneLoad_Runtime(benchmark::State& state) {
  auto rt = makeRuntime();
  const fs::path file = sceneFile(2000);
  for (auto _ : state) {
    auto error = rt->loadSceneFileNow(file);
    if (error) state.SkipWithError(error->c_str());
  }
}

void SceneLoad_JsonParseOnly(benchmark::State& state) {
  const fs::path file = sceneFile(2000);
  for (auto _ : state) {
    std::ifstream in(file);
    auto doc = nlohmann::json::parse(in);
    benchmark::DoNotOptimize(doc);
  }
}

}  // namespace

BENCHMARK(FrameTick_Runtime);
BENCHMARK(FrameTick_PlainLoop);
BENCHMARK(SceneLoad_Runtime)->Unit(benchmark::kMillisecond);
BENCHMARK(SceneLoad_JsonParseOnly)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
