// The busiest moment of each city level in a real window: the autopilot's recorded run replayed
// (untimed and undrawn) to the first frame of its busiest two seconds (bench/level_replay.h), then
// those two seconds drawn and shown frame by frame. Needs a display; run it under Xvfb with the
// software rasterizer, against SDL's sprite test with as many sprites:
//
//   bench/render_levels.sh [build-folder]
//
//   BM_LevelWindow/level:L   one frame of the busiest stretch of LevelL, drawn and shown
//
// Counters, per drawn frame: draw_calls; sprites (pictures drawn, world and UI, each once however
// many quads it takes: what the sprite test is given); world_quads, ui_quads (quads drawn); fill (pixels covered by
// world quads, in screens: 1 = every pixel once); ui_fill; tint (share of frames drawn through the full-screen pass).
// TARVOK_BENCH_SHOTS=DIR saves DIR/LevelL.png, the stretch's 60th frame, to compare pictures
// between builds.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "bench/level_replay.h"
#include "engine/backend/sdl/sdl_backend.h"
#include "engine/backend/sdl/sdl_fonts.h"
#include "engine/render/render_system.h"

namespace {

using namespace tarvok;
using namespace tarvok::bench;

constexpr long kWarm = 10;  // frames drawn before the timing: textures and programs made

std::unique_ptr<engine::Backend> theWindow;
std::string openError;

engine::Backend* window(std::string& error) {
  if (!theWindow && openError.empty()) {
    engine::SdlOptions options;
    options.vsync = false;
    options.capFrameRate = false;
    options.dataDir = scratch("window");
    theWindow = engine::makeSdlBackend(options, openError);
  }
  error = openError;
  return theWindow.get();
}

// CPU seconds spent so far by the software rasterizer's threads ("llvmpipe-N"), 0 elsewhere.
double rasterizerSeconds() {
  double ticks = 0;
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    if (name.rfind("llvmpipe", 0) != 0) continue;
    std::ifstream stat(task.path() / "stat");
    std::string line;
    std::getline(stat, line);
    // Fields after the name in parentheses: state is the 3rd, utime the 14th, stime the 15th.
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::string field;
    for (int i = 3; i <= 13 && rest >> field; ++i) {
    }
    double utime = 0, stime = 0;
    rest >> utime >> stime;
    ticks += utime + stime;
  }
  return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Pixels a pass's quads cover, clipped to the picture (each quad by its bounding box in pixels).
double coveredPixels(const engine::DrawList& list, const engine::DrawPass& pass, Vec2 picture, int blend = -1) {
  double pixels = 0;
  for (const engine::DrawRun& run : pass.runs) {
    if (blend >= 0 && static_cast<int>(run.blend) != blend) continue;
    for (std::uint32_t q = run.firstQuad; q < run.firstQuad + run.quadCount; ++q) {
      Vec2 lo{1e30f, 1e30f}, hi{-1e30f, -1e30f};
      for (int k = 0; k < 4; ++k) {
        const engine::Vertex& v = list.vertices[q * 4 + static_cast<std::uint32_t>(k)];
        const glm::vec4 ndc = pass.viewProjection * glm::vec4(v.x, v.y, 0, 1);
        const Vec2 p{(ndc.x * 0.5f + 0.5f) * picture.x, (ndc.y * 0.5f + 0.5f) * picture.y};
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
      }
      lo = glm::max(lo, Vec2(0));
      hi = glm::min(hi, picture);
      if (hi.x > lo.x && hi.y > lo.y) pixels += double(hi.x - lo.x) * double(hi.y - lo.y);
    }
  }
  return pixels;
}

// What one frame of the world is made of, run by run (TARVOK_BENCH_RUNS=1, on stderr): texture,
// blend, shader, quads and the screens of pixels they cover.
void describeRuns(const engine::DrawList& list, Vec2 picture, int level) {
  const double screen = double(picture.x) * double(picture.y);
  std::fprintf(stderr, "Level%d world runs:\n", level);
  for (const engine::DrawRun& run : list.world.runs) {
    engine::DrawPass one;
    one.viewProjection = list.world.viewProjection;
    one.runs = {run};
    const char* blend = run.blend == engine::BlendMode::Opaque     ? "opaque"
                        : run.blend == engine::BlendMode::Additive ? "add"
                                                                   : "alpha";
    std::fprintf(stderr, "  texture %2d %-6s %-16s quads %4u fill %.3f\n", run.texture, blend,
                 list.materials[std::size_t(run.material)].shader.c_str(), run.quadCount,
                 coveredPixels(list, one, picture) / screen);
  }
}

void BM_LevelWindow(benchmark::State& state) {
  std::string error;
  engine::Backend* w = window(error);
  if (!w) {
    state.SkipWithError(error.c_str());
    return;
  }
  const int level = static_cast<int>(state.range(0));
  const long start = busiestStart(level);
  Level l(level, w, [](engine::Runtime&) { engine::useSdlFonts(); });
  auto* rs = l.runtime->system<engine::RenderSystem>();
  engine::RenderDevice* device = rs->device();
  // To the stretch without drawing: the run as the game plays it, at the speed of a headless one.
  rs->setDevice(nullptr);
  while (l.frame < start - kWarm) l.step();
  rs->setDevice(device);
  while (l.frame < start) l.step();
  const int busy = l.busy();
  l.frameUs = l.presentUs = 0;
  const double raster0 = rasterizerSeconds();

  double calls = 0, sprites = 0, opaqueFill = 0, worldQuads = 0, uiQuads = 0, fill = 0, uiFill = 0, tint = 0;
  long drawn = 0;
  const char* shots = std::getenv("TARVOK_BENCH_SHOTS");
  for (auto _ : state) {
    if (l.frame >= start + kBusyWindow) {
      state.SkipWithError("past the busiest stretch: ask for fewer iterations");
      return;
    }
    if (!l.step()) {
      state.SkipWithError("the window closed");
      return;
    }
    state.PauseTiming();
    const engine::DrawList& list = rs->lastDrawList();
    const Vec2 picture = device->pictureSize();
    const double screen = double(picture.x) * double(picture.y);
    calls += static_cast<double>(list.drawCalls());
    double world = 0, ui = 0;
    for (const auto& r : list.world.runs) world += r.quadCount;
    for (const auto& r : list.ui.runs) ui += r.quadCount;
    worldQuads += world;
    uiQuads += ui;
    sprites += list.images;
    fill += coveredPixels(list, list.world, picture) / screen;
    opaqueFill += coveredPixels(list, list.world, picture, static_cast<int>(engine::BlendMode::Opaque)) / screen;
    uiFill += coveredPixels(list, list.ui, picture) / screen;
    tint += list.imageEffect >= 0 ? 1 : 0;
    ++drawn;
    if (std::getenv("TARVOK_BENCH_RUNS") && l.frame == start + 60) describeRuns(list, picture, level);
    if (shots && l.frame == start + 60)
      w->screenshot((std::string(shots) + "/Level" + std::to_string(level) + ".png").c_str());
    state.ResumeTiming();
  }
  const double n = static_cast<double>(std::max(1L, drawn));
  state.counters["raster_cpu_ms"] = (rasterizerSeconds() - raster0) * 1000 / n;
  state.counters["frame_us"] = l.frameUs / n;
  state.counters["present_us"] = l.presentUs / n;
  state.counters["fromFrame"] = static_cast<double>(start);
  state.counters["enemiesNear"] = busy;
  state.counters["draw_calls"] = calls / n;
  state.counters["sprites"] = sprites / n;
  state.counters["world_quads"] = worldQuads / n;
  state.counters["ui_quads"] = uiQuads / n;
  state.counters["fill"] = fill / n;
  state.counters["ui_fill"] = uiFill / n;
  state.counters["opaque_fill"] = opaqueFill / n;
  state.counters["tint"] = tint / n;
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LevelWindow)
    ->ArgName("level")
    ->DenseRange(1, 3)
    ->Iterations(kBusyWindow)
    ->MeasureProcessCPUTime()  // the rasterizer's threads too
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  theWindow.reset();
  benchmark::Shutdown();
  // As the game does: the font faces cached for the process would be closed by static
  // destructors after the font library is shut down with the window.
  std::fflush(nullptr);
  std::_Exit(0);
}
