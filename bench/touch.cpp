// The cost of the touch controls in a frame of the test street (headless: no drawing), the hero
// running back and forth and jumping in every case:
//
//   BM_Frame/NoControls     the street without the controls; the hero is run by scripted actions
//   BM_Frame/Idle           with the controls, nobody touching them; the hero run by actions
//   BM_Frame/TwoFingers     the hero run by a thumb on the joystick that moves every frame, and a
//                           finger that taps jump once a second: a pointer event every frame
//   BM_PointerMove          one finger move on the joystick through the UI (raycast, drag, axes)
//
// The controls' per-frame cost is the difference of the frames; read it as a share of the frame.
// The machines are noisy: bench/touch_instructions.sh counts instructions per frame instead
// (`bench_touch --frames N no-controls|idle|two-fingers` runs N frames and stops).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/game_types.h"
#include "engine/backend/headless/headless_backend.h"
#include "engine/host/log_sink.h"
#include "engine/host/runtime.h"
#include "engine/setup.h"
#include "engine/ui/ui_system.h"
#include "platform/registry.h"

namespace {

using namespace tarvok;
using Kind = engine::PointerEvent::Kind;

constexpr float kFrame = 1.0f / 60.0f;
// The ring's middle and the jump button, window pixels from the top left.
constexpr float kRingX = 200, kRingY = 540, kJumpX = 1140, kJumpY = 500;

enum class Mode { NoControls, Idle, TwoFingers };

struct Street {
  std::unique_ptr<engine::Runtime> runtime;
  engine::HeadlessBackend backend;
  Mode mode;
  long frames = 0;

  explicit Street(Mode m) : mode(m) {
    engine::setStderrLogLevel(LogLevel::Error);
    registerGameTypes(types());
    engine::RuntimeConfig config;
    config.contentRoot = TARVOK_BENCH_CONTENT;
    config.extraContentFolders.push_back(TARVOK_BENCH_GENERATED);
    config.dataDir = std::filesystem::temp_directory_path() / ("tarvok-bench-touch-" + std::to_string(::getpid()));
    runtime = std::make_unique<engine::Runtime>(config);
    engine::installEngine(*runtime);
    if (auto error = runtime->loadSceneNow("TestStreet")) {
      std::fprintf(stderr, "bench_touch: %s\n", error->c_str());
      std::exit(1);
    }
    if (mode == Mode::NoControls) destroy(*findObject("TouchControls"));
    for (int i = 0; i < 300; ++i) step(false);  // the opening dialogue, the intro drop and its landing
    if (mode == Mode::TwoFingers) backend.injectFinger({Kind::Down, 0, {kRingX, kRingY}});
  }
  ~Street() {
    runtime.reset();
    std::error_code ec;
    std::filesystem::remove_all(
        std::filesystem::temp_directory_path() / ("tarvok-bench-touch-" + std::to_string(::getpid())), ec);
  }

  // Four seconds right, four left, a jump every second.
  void step(bool play = true) {
    engine::InputState& in = runtime->input();
    in.beginFrame();
    const long t = frames % 480;
    const float dir = t < 240 ? 1.0f : -1.0f;
    if (play && mode == Mode::TwoFingers) {
      // The thumb wobbles a little inside the full push, so every frame brings a move.
      const float wobble = static_cast<float>(frames % 7);
      backend.injectFinger({Kind::Move, 0, {kRingX + dir * (90 + wobble), kRingY - wobble}});
      if (frames % 60 == 0) backend.injectFinger({Kind::Down, 1, {kJumpX, kJumpY}});
      if (frames % 60 == 3) backend.injectFinger({Kind::Up, 1, {kJumpX, kJumpY}});
    }
    backend.poll(in);
    if (!play && (frames == 50 || frames == 80)) in.keys["escape"] = {true, true, false};  // close the dialogue
    if (!play && (frames == 51 || frames == 81)) in.keys["escape"] = {false, false, true};
    if (play && mode != Mode::TwoFingers) {
      in.actionAxes["Move Horizontal"] = dir;
      engine::InputState::press(in.actionButtons["Jump"], frames % 60 == 0);
    }
    runtime->frame(kFrame);
    ++frames;
  }
};

void BM_Frame(benchmark::State& state, Mode mode) {
  Street street(mode);
  for (auto _ : state) street.step();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_Frame, NoControls, Mode::NoControls);
BENCHMARK_CAPTURE(BM_Frame, Idle, Mode::Idle);
BENCHMARK_CAPTURE(BM_Frame, TwoFingers, Mode::TwoFingers);

void BM_PointerMove(benchmark::State& state) {
  Street street(Mode::Idle);
  auto* ui = street.runtime->system<engine::UiSystem>();
  ui->pointer(Kind::Down, {kRingX, kRingY}, 1);
  long i = 0;
  for (auto _ : state) {
    const float dx = static_cast<float>(i++ % 40);
    ui->pointer(Kind::Move, {kRingX + dx, kRingY}, 1);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PointerMove);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--frames") {
    const std::string mode = argv[3];
    Street street(mode == "no-controls" ? Mode::NoControls : mode == "idle" ? Mode::Idle : Mode::TwoFingers);
    for (long i = 0, n = std::stol(argv[2]); i < n; ++i) street.step();
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
