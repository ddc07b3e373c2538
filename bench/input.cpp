// Input polling and the touch registry update next to a frame:
//  - InputFrame: the whole step-1 work of a frame (the shipped map, a gamepad and held keys, the
//    registry rolled over);
//  - LevelFrame: one whole engine frame (input included) of a small level, 300 objects with a
//    ticking component each; InputFrame / LevelFrame is the input's share of a frame;
//  - ClearOnly: clearing the input state, the floor under InputFrame.

#include "platform/input.h"

#include <benchmark/benchmark.h>

#include <filesystem>

#include "core/game_types.h"
#include "engine/host/log_sink.h"
#include "engine/host/runtime.h"
#include "engine/input/input_system.h"
#include "engine/setup.h"
#include "platform/touch.h"

namespace {

using namespace tarvok;
using namespace tarvok::engine;

InputState busyState() {
  InputState s;
  InputState::press(s.keys["right"], true);
  InputState::press(s.keys["space"], true);
  InputState::press(s.keys["x"], true);
  GamepadInput& pad = s.gamepads[1];
  pad.name = "Bench Pad";
  pad.axes["leftx"] = 0.7f;
  pad.axes["lefty"] = -0.3f;
  InputState::press(pad.buttons["a"], true);
  return s;
}

void BM_ClearOnly(benchmark::State& state) {
  InputState s = busyState();
  for (auto _ : state) {
    s.beginFrame();
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_ClearOnly);

void BM_InputFrame(benchmark::State& state) {
  InputSystem system(loadInputMap(std::filesystem::path(TARVOK_BENCH_CONTENT) / "input_map.json", std::nullopt));
  InputState s = busyState();
  // The on-screen controls' names as a level registers them.
  touchInput().registerAxis(std::make_shared<VirtualAxis>("TouchHorizontal"));
  touchInput().registerAxis(std::make_shared<VirtualAxis>("TouchVertical"));
  touchInput().setButtonDown("TouchCancel");
  for (auto _ : state) {
    s.beginFrame();
    system.update(s, 1.0f / 60);
    benchmark::DoNotOptimize(inputPlayer(0).getAxis("Move Horizontal"));
    benchmark::DoNotOptimize(touchInput().getButtonDown("TouchSubmit"));
  }
}
BENCHMARK(BM_InputFrame);

struct Ticker : Component {
  int ticks = 0;
  static void describe(TypeBuilder<Ticker>&) {}
  void frameTick() override { ++ticks; }
};

void BM_LevelFrame(benchmark::State& state) {
  setStderrLogLevel(LogLevel::Error);
  registerGameTypes(types());
  RuntimeConfig config;
  config.contentRoot = TARVOK_BENCH_CONTENT;
  Runtime rt(config);
  installEngine(rt);
  for (int i = 0; i < 300; ++i) createObject("o").addComponent<Ticker>();
  InputState::press(rt.input().keys["right"], true);
  rt.frame(1 / 60.f);
  for (auto _ : state) {
    rt.input().beginFrame();
    rt.frame(1 / 60.f);
  }
}
BENCHMARK(BM_LevelFrame);

}  // namespace

BENCHMARK_MAIN();
