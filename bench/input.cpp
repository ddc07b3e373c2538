// Input polling and the touch registry update, next to an empty 60 Hz frame budget: the whole
// step-1 work of a frame (the shipped map, a gamepad and held keys, the registry rolled over)
// against a baseline loop that only clears the input state.

#include "platform/input.h"

#include <benchmark/benchmark.h>

#include <filesystem>

#include "engine/input/input_system.h"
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

}  // namespace

BENCHMARK_MAIN();
