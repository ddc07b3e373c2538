// The input map (content/input_map.json) as the game reads it at start-up, then driven for two
// frames with every key, button and axis it names.

#include "engine/input/input_map.h"

#include "fuzz/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarvok;
  const auto file = fuzz::writeScratch("input_map.json", fuzz::text(data, size));
  fuzz::driveInputMap(engine::loadInputMap(file, std::nullopt));
  return 0;
}
