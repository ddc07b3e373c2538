// Image files (art/*.png): the fast reader the window backend tries before SDL_image. The input
// is the whole file; what it decodes lands in memory sized by the header it read.

#include <vector>

#include "engine/backend/sdl/png_decoder.h"
#include "fuzz/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarvok;
  std::vector<std::uint8_t> pixels;
  const bool decoded = engine::decodeRgbaPng(fuzz::text(data, size), [&pixels](int width, int height) {
    pixels.assign(std::size_t(width) * std::size_t(height) * 4, 0);
    return engine::PngTarget{pixels.data(), std::size_t(width) * 4};
  });
  if (!decoded) fuzz::note("left to SDL_image");
  return 0;
}
