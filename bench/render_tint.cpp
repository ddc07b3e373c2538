// The full-screen tint's cost in a real window: the test street (opening dialogue closed, the hero
// standing) drawn frame after frame with the main camera's tint off, and on at "_Alpha" 0.5 with
// each of its four materials. Needs a display; run it under Xvfb with the software rasterizer:
//
//   bench/render_tint.sh [build-folder]
//
//   BM_TintFrame/tint:0        no tint (the pass is off: the world is drawn straight to the screen)
//   BM_TintFrame/tint:1..4     Dialog, Die, Win, NewLevelUnlocked at "_Alpha" 0.5
//
// Read the cost as BM_TintFrame/tint:T / BM_TintFrame/tint:0 of one run.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "core/game_types.h"
#include "engine/backend/sdl/sdl_backend.h"
#include "engine/backend/sdl/sdl_fonts.h"
#include "engine/host/log_sink.h"
#include "engine/host/runtime.h"
#include "engine/render/render_system.h"
#include "engine/setup.h"
#include "gameplay_ui/tint_image_effect_script.h"
#include "platform/host.h"
#include "platform/registry.h"

namespace {

using namespace tarvok;
namespace fs = std::filesystem;

constexpr float kFrame = 1.0f / 60.0f;

struct Street {
  fs::path dataDir;
  std::unique_ptr<engine::Backend> backend;
  std::unique_ptr<engine::Runtime> runtime;
  TintImageEffectScript* tint = nullptr;
  long frames = 0;

  bool open(std::string& error) {
    engine::setStderrLogLevel(LogLevel::Error);
    dataDir = fs::temp_directory_path() / ("tarvok-bench-tint-" + std::to_string(::getpid()));
    engine::SdlOptions options;
    options.vsync = false;
    options.capFrameRate = false;
    options.dataDir = dataDir;
    backend = engine::makeSdlBackend(options, error);
    if (!backend) return false;
    registerGameTypes(types());
    engine::RuntimeConfig config;
    config.contentRoot = TARVOK_BENCH_CONTENT;
    config.extraContentFolders.push_back(TARVOK_BENCH_GENERATED);
    config.dataDir = dataDir;
    runtime = std::make_unique<engine::Runtime>(config);
    engine::installEngine(*runtime);
    engine::useSdlFonts();
    backend->attach(*runtime);
    if (auto e = runtime->loadSceneNow("TestStreet")) {
      error = *e;
      return false;
    }
    // The opening dialogue and its popup closed with the cancel key, the hero landed, and the
    // dialogue's tint faded off.
    for (int i = 0; i < 400; ++i) frame();
    tint = findComponent<TintImageEffectScript>();
    if (!tint) {
      error = "the test street has no TintImageEffectScript";
      return false;
    }
    if (tint->enabled()) {
      error = "the tint is still on after the opening dialogue";
      return false;
    }
    if (!tint->canRun) {
      error = "the tint cannot run on this device";
      return false;
    }
    return true;
  }

  bool frame() {
    engine::InputState& in = runtime->input();
    in.beginFrame();
    if (!backend->poll(in)) return false;
    engine::InputState::press(in.keys["escape"], frames == 50 || frames == 80);
    runtime->frame(kFrame);
    backend->present();
    ++frames;
    return true;
  }

  // 0: off; 1..4: the tint types at half strength.
  void setTint(int which) {
    if (which == 0) {
      tint->setEnabled(false);
      return;
    }
    tint->type = static_cast<TintImageEffectScript::Type>(which - 1);
    Material* m = const_cast<Material*>(tint->passMaterial());
    m->setFloat("_Alpha", 0.5f);
    tint->setEnabled(true);
  }

  ~Street() {
    if (runtime) runtime->shutdown();
    runtime.reset();
    backend.reset();
    std::error_code ec;
    fs::remove_all(dataDir, ec);
  }
};

// One window and street for every entry (opened on first use, closed before the program ends):
// the entries differ only in the tint.
std::unique_ptr<Street> theStreet;
std::string openError;

Street* street(std::string& error) {
  if (!theStreet && openError.empty()) {
    theStreet = std::make_unique<Street>();
    if (!theStreet->open(openError)) theStreet.reset();
  }
  error = openError;
  return theStreet.get();
}

void BM_TintFrame(benchmark::State& state) {
  std::string error;
  Street* s = street(error);
  if (!s) {
    state.SkipWithError(error.c_str());
    return;
  }
  Street& street = *s;
  street.setTint(static_cast<int>(state.range(0)));
  for (int i = 0; i < 20; ++i) street.frame();  // the offscreen picture made and warm
  for (auto _ : state)
    if (!street.frame()) {
      state.SkipWithError("the window closed");
      return;
    }
  const auto* rs = street.runtime->system<engine::RenderSystem>();
  state.counters["draw_calls"] = static_cast<double>(rs->lastDrawList().drawCalls());
  state.counters["tint_on"] = street.tint->enabled() ? 1 : 0;
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TintFrame)
    ->ArgName("tint")
    ->DenseRange(0, 4)
    ->Iterations(150)
    ->MeasureProcessCPUTime()  // the rasterizer's threads too: the work done, less moved by a busy machine
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  theStreet.reset();
  benchmark::Shutdown();
  return 0;
}
