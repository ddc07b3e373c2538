// Drawing cost in a real window: sprites of one texture bouncing around the picture (as SDL's
// own sprite test does), and the time from nothing to the first frame on screen against a bare
// SDL + GL window. Needs a display; bench/render_vs_testsprite.sh runs it under Xvfb.

#include <SDL.h>
#include <SDL_image.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "engine/backend/sdl/sdl_backend.h"
#include "engine/host/runtime.h"
#include "engine/render/render_system.h"
#include "engine/setup.h"
#include "platform/log.h"

namespace fs = std::filesystem;
using namespace tarvok;

namespace {

// Ties three numbers together: the sprite sheet's 64 pixels per unit, the scene's camera and the
// bounce limits. A half height of 5.625 units is 5.625 * 64 = 360 pixels, so the 720-pixel window
// shows the art at one texel per pixel. Change one and the others must follow.
constexpr float kPixel = 1.f / 64;  // world units per picture pixel

// Moves its object by a fixed number of pixels a frame and bounces off the picture's edges.
class Bouncer : public Component {
 public:
  Vec2 velocity{1, 1};  // pixels per frame
  static void describe(TypeBuilder<Bouncer>& t) { t.field("velocity", &Bouncer::velocity); }

 protected:
  // Steps by whole frames and ignores elapsed time, so the sprites follow the same paths however
  // fast the frames come.
  void frameTick() override {
    Vec3 p = transform().localPosition();
    p.x += velocity.x * kPixel;
    p.y += velocity.y * kPixel;
    // Half the picture less half a 32-pixel sprite: x stays within 10 - 0.25 = 9.75 and y within
    // 5.625 - 0.25 = 5.375. A larger picture would overlap the edge before turning.
    const float halfW = 10 - 16 * kPixel, halfH = 5.625f - 16 * kPixel;
    // The position is not clamped: a sprite may pass the limit by up to one step, and the reversed
    // step brings it back inside on the next frame. This relies on objects starting within the
    // limits, which writeScene's ranges (9.5 and 5.2) ensure.
    if (p.x < -halfW || p.x > halfW) velocity.x = -velocity.x;
    if (p.y < -halfH || p.y > halfH) velocity.y = -velocity.y;
    transform().setLocalPosition(p);
  }
};

// The first call builds the whole content folder and later calls only return its path. The process
// id in the name keeps concurrent runs apart.
fs::path contentDir() {
  static const fs::path dir =
      [] {
        fs::path d = fs::temp_directory_path() / ("tarvok-bench-" + std::to_string(getpid()));
        fs::create_directories(d / "art");
        fs::create_directories(d / "scenes");
        // The same picture as SDL's sprite test: its icon, with the top-left colour made clear.
        const char* env = std::getenv("TARVOK_SPRITE_IMAGE");
        const std::string bmp = env && *env ? env : "/usr/libexec/installed-tests/SDL2/icon.bmp";
        SDL_Surface* s = SDL_LoadBMP(bmp.c_str());
        int w = 32, h = 32;
        if (s) {
          // Four bytes per pixel lets each pixel be compared as one 32-bit value, and leaves no
          // padding at row ends, so the loop below can run straight through w * h pixels.
          SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ABGR8888, 0);
          SDL_FreeSurface(s);
          auto* px = static_cast<std::uint32_t*>(rgba->pixels);
          // Copied out first, because the loop clears pixel 0 itself on its first pass.
          const std::uint32_t key = px[0];
          for (int i = 0; i < rgba->w * rgba->h; ++i)
            if (px[i] == key) px[i] = 0;
          w = rgba->w;
          h = rgba->h;
          IMG_SavePNG(rgba, (d / "art/sprite.png").string().c_str());
          SDL_FreeSurface(rgba);
        } else {
          std::fprintf(stderr, "cannot read %s (%s); using a plain square\n", bmp.c_str(), SDL_GetError());
          SDL_Surface* sq = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ABGR8888);
          SDL_FillRect(sq, nullptr, 0xff00ffffu);
          IMG_SavePNG(sq, (d / "art/sprite.png").string().c_str());
          SDL_FreeSurface(sq);
        }
        // The rect takes the size of the picture actually saved, and the scenes refer to this
        // entry as "sprite/icon". Each temporary stream closes at the end of its statement, so the
        // files are complete before a runtime reads them.
        std::ofstream(d / "art/sprite.json")
            << R"({"image": "sprite.png", "pixelsPerUnit": 64, "sprites": {"icon": {"rect": [0, 0, )" << w << ", " << h
            << "]}}}";
        std::ofstream(d / "build.json") << R"({"scenes": []})";
        std::ofstream(d / "layers.json") << R"({"layers": ["Default"]})";
        return d;
      }();
  return dir;
}

// The fixed seed repeats the same layout from run to run. The file is named by sprite count alone,
// so a second scene with the same count replaces the first.
fs::path writeScene(int sprites, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> x(-9.5f, 9.5f), y(-5.2f, 5.2f);
  std::uniform_int_distribution<int> v(0, 1);
  std::string s =
      R"({"objects": [{"name": "Camera", "tag": "MainCamera", "components": [{"type": "Camera", "fields": {"orthographicSize": 5.625}}]})";
  for (int i = 0; i < sprites; ++i) {
    s +=
        R"(, {"name": "S", "position": [)" + std::to_string(x(rng)) + ", " + std::to_string(y(rng)) +
        R"(, 0], "components": [{"type": "SpriteRenderer", "fields": {"sprite": "sprite/icon"}}, {"type": "Bouncer", "fields": {"velocity": [)" +
        (v(rng) ? "1" : "-1") + ", " + (v(rng) ? "1" : "-1") + "]}}]}";
  }
  s += "]}";
  const fs::path file = contentDir() / "scenes" / ("bench_" + std::to_string(sprites) + ".json");
  std::ofstream(file) << s;
  return file;
}

// Owns one window and the runtime attached to it. Call open() once and frame() only if it
// succeeded; after a failed open() the destructor still cleans up whatever was made.
struct World {
  std::unique_ptr<engine::Backend> backend;
  std::unique_ptr<engine::Runtime> runtime;
  bool open(const fs::path& scene, std::string& error) {
    engine::SdlOptions options;
    options.vsync = false;
    options.capFrameRate = false;  // as fast as it goes
    backend = engine::makeSdlBackend(options, error);
    if (!backend) return false;
    // Registered before the scene loads, since the scene file names this type in its components.
    types().component<Bouncer>("Bouncer");
    engine::RuntimeConfig config;
    config.contentRoot = contentDir();
    config.dataDir = contentDir() / "data";
    runtime = std::make_unique<engine::Runtime>(config);
    engine::installEngine(*runtime);
    backend->attach(*runtime);
    if (auto e = runtime->loadSceneFileNow(scene)) {
      error = *e;
      return false;
    }
    return true;
  }
  // Returns false, with nothing run or presented, when the backend's poll reports false.
  bool frame() {
    runtime->input().beginFrame();
    if (!backend->poll(runtime->input())) return false;
    runtime->frame(backend->frameTime());
    backend->present();
    return true;
  }
  ~World() {
    // The runtime is null if the backend could not be made. It is shut down and destroyed while
    // the backend it was attached to still exists.
    if (runtime) runtime->shutdown();
    runtime.reset();
    backend.reset();
  }
};

void MovingSprites(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  World world;
  std::string error;
  if (!world.open(writeScene(n, 7), error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (int i = 0; i < 20; ++i) world.frame();  // uploads and warm caches
  for (auto _ : state) world.frame();
  const auto* rs = world.runtime->system<engine::RenderSystem>();
  // Taken from the last frame only, not averaged over the run.
  state.counters["draw_calls"] = static_cast<double>(rs->lastDrawList().drawCalls());
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(MovingSprites)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(10000)
    ->Iterations(300)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// From nothing to the first presented frame of a one-sprite scene; tearing down is not timed.
void FirstFrame(benchmark::State& state) {
  // Written outside the loop, so neither the scene file nor the content folder's first build
  // counts towards the first frame.
  const fs::path scene = writeScene(1, 1);
  for (auto _ : state) {
    // Held by pointer so that it can be destroyed while the timer is paused, instead of at the end
    // of the timed scope.
    auto world = std::make_unique<World>();
    std::string error;
    if (!world->open(scene, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    world->frame();
    state.PauseTiming();
    world.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(FirstFrame)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same for a bare SDL window with a GL context that clears and presents once.
void BareWindowFirstFrame(benchmark::State& state) {
  for (auto _ : state) {
    // Started and quit in every iteration, so each one pays for bringing video up again, as
    // FirstFrame does with a new backend.
    SDL_InitSubSystem(SDL_INIT_VIDEO);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_Window* w = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1280, 720, SDL_WINDOW_OPENGL);
    SDL_GLContext c = w ? SDL_GL_CreateContext(w) : nullptr;
    // Catches a failed window as well as a failed context, since c stays null in both cases.
    if (!c) {
      state.SkipWithError(SDL_GetError());
      if (w) SDL_DestroyWindow(w);
      return;
    }
    SDL_GL_SetSwapInterval(0);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    SDL_GL_SwapWindow(w);
    state.PauseTiming();
    SDL_GL_DeleteContext(c);
    SDL_DestroyWindow(w);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    state.ResumeTiming();
  }
}
BENCHMARK(BareWindowFirstFrame)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // An unset or empty DISPLAY ends the run with status 0, so a machine without a display skips the
  // benchmark and does not count as failing.
  if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY")) {
    std::fprintf(stderr, "bench_render_sprites needs a display: run bench/render_vs_testsprite.sh\n");
    return 0;
  }
  // Both are set before any benchmark opens a window, replacing values inherited from the shell.
  setenv("TARVOK_VSYNC", "0", 1);
  setenv("TARVOK_FRAME_CAP", "0", 1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  // Runs after the last benchmark, when each World is gone. The error code form keeps a failed
  // removal from throwing.
  fs::remove_all(contentDir(), ec);
  return 0;
}
