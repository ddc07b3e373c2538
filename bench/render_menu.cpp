// The front end in a real window: the time from nothing to the first frame of the Menu scene
// against a bare SDL + GL window, and the time from an unlocked level marker's press to the
// level's first frame on screen, the black fade left out (the fade's completion step, loading
// the scene, is where the clock starts). Needs a display: bench/render_menu.sh runs it under Xvfb.
//
//   MenuFirstFrame          runtime, content, fonts, the Menu scene and one presented frame
//   BareWindowFirstFrame    SDL video, a 1280x720 GL 3.3 window and one cleared frame
//   MarkerToLevelFirstFrame the marker's scene load and the first presented frame of that level

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "core/game_types.h"
#include "core/options.h"
#include "engine/backend/sdl/sdl_backend.h"
#include "engine/backend/sdl/sdl_fonts.h"
#include "engine/content/content_loader.h"
#include "engine/host/log_sink.h"
#include "engine/host/runtime.h"
#include "engine/setup.h"
#include "frontend/world_map.h"
#include "platform/application.h"
#include "platform/registry.h"
#include "platform/tween.h"

namespace fs = std::filesystem;
using namespace tarvok;

namespace {

fs::path dataDir() {
  static const fs::path d = fs::temp_directory_path() / ("tarvok-bench-menu-" + std::to_string(getpid()));
  return d;
}

struct Game {
  std::unique_ptr<engine::Backend> backend;
  std::unique_ptr<engine::Runtime> runtime;
  bool open(std::string& error) {
    engine::SdlOptions options;
    options.vsync = false;
    backend = engine::makeSdlBackend(options, error);
    if (!backend) return false;
    registerGameTypes(types());
    engine::RuntimeConfig config;
    config.contentRoot = TARVOK_BENCH_CONTENT;
    config.extraContentFolders.push_back(TARVOK_BENCH_GENERATED);
    config.dataDir = dataDir();
    runtime = std::make_unique<engine::Runtime>(config);
    engine::installEngine(*runtime);
    engine::useSdlFonts();
    backend->attach(*runtime);
    if (auto e = runtime->loadSceneNow("Menu")) {
      error = *e;
      return false;
    }
    return true;
  }
  bool frame() {
    runtime->input().beginFrame();
    if (!backend->poll(runtime->input())) return false;
    runtime->frame(1.0f / 60.0f);
    backend->present();
    return true;
  }
  ~Game() {
    if (runtime) runtime->shutdown();
    runtime.reset();
    backend.reset();
  }
};

void MenuFirstFrame(benchmark::State& state) {
  for (auto _ : state) {
    auto game = std::make_unique<Game>();
    std::string error;
    if (!game->open(error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    game->frame();
    glFinish();
    state.PauseTiming();
    game.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(MenuFirstFrame)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);

void BareWindowFirstFrame(benchmark::State& state) {
  for (auto _ : state) {
    SDL_InitSubSystem(SDL_INIT_VIDEO);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_Window* w =
        SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1280, 720, SDL_WINDOW_OPENGL);
    SDL_GLContext c = w ? SDL_GL_CreateContext(w) : nullptr;
    if (!c) {
      state.SkipWithError(SDL_GetError());
      if (w) SDL_DestroyWindow(w);
      return;
    }
    SDL_GL_SetSwapInterval(0);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    SDL_GL_SwapWindow(w);
    glFinish();
    state.PauseTiming();
    SDL_GL_DeleteContext(c);
    SDL_DestroyWindow(w);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    state.ResumeTiming();
  }
}
BENCHMARK(BareWindowFirstFrame)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);

void MarkerToLevelFirstFrame(benchmark::State& state) {
  Game game;
  std::string error;
  if (!game.open(error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  auto* options = static_cast<Options*>(game.runtime->content().asset("assets/options"));
  std::string scene;
  for (auto _ : state) {
    state.PauseTiming();
    // Back on the world map, as after a level; the first marker is unlocked.
    options->skipToLevels = true;
    if (auto e = game.runtime->loadSceneNow("Menu")) {
      state.SkipWithError(e->c_str());
      return;
    }
    for (int i = 0; i < 90; ++i) game.frame();
    auto* marker = findComponent<ChangeLevelNameOnSelected>();
    scene = marker ? marker->sceneName : "";
    state.ResumeTiming();
    app().loadScene(scene);  // what the black fade's completion does
    game.frame();            // the load at the end of this frame
    game.frame();            // the level's first frame
    glFinish();
  }
  state.SetLabel(scene);
}
BENCHMARK(MarkerToLevelFirstFrame)->Iterations(20)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY")) {
    std::fprintf(stderr, "bench_render_menu needs a display: run bench/render_menu.sh\n");
    return 0;
  }
  engine::setStderrLogLevel(LogLevel::Error);
  setenv("TARVOK_VSYNC", "0", 1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(dataDir(), ec);
  return 0;
}
