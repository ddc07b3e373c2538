// The player's own input map, read over the game's defaults, then driven for two frames with
// every key, button and axis the merged map names.

#include "engine/input/input_map.h"
#include "fuzz/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarvok;
  const auto file = fuzz::writeScratch("config/input_map.json", fuzz::text(data, size));
  fuzz::driveInputMap(engine::loadInputMap(fuzz::gameContent() / "input_map.json", file));
  return 0;
}
