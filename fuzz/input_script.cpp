// Input scripts (--input): read as the executable reads them, then played into the input state
// frame by frame through the game's input map.

#include "app/input_script.h"

#include "engine/backend/headless/headless_backend.h"
#include "engine/input/input_map.h"
#include "engine/input/input_system.h"
#include "fuzz/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarvok;
  static const engine::InputMap map = engine::loadInputMap(fuzz::gameContent() / "input_map.json", std::nullopt);
  const auto file = fuzz::writeScratch("script.txt", fuzz::text(data, size));
  fuzz::scratch();
  engine::LogCapture log;
  std::string error;
  auto script = runner::InputScript::load(file, error);
  if (!script) return 0;
  engine::InputSystem input(map);
  engine::InputState state;
  // Only the frames that hold events matter; a script may name frame 10^18.
  std::vector<long> frames;
  for (const auto& e : script->events()) {
    if (frames.empty() || frames.back() != e.frame) frames.push_back(e.frame);
  }
  if (frames.size() > 256) frames.resize(256);
  (void)script->checkNames(nullptr, "", error);
  engine::HeadlessBackend backend;
  for (long frame : frames) {
    state.beginFrame();
    script->deliverFingers(frame, backend);
    backend.poll(state);
    const bool quit = script->apply(frame, state);
    input.update(state, 1.0f / 60.0f);
    if (quit) break;
  }
  (void)input.dump();
  return 0;
}
