#pragma once
// A fast path for the PNG files the art generators write: 8-bit RGBA or RGB, not interlaced.
// libdeflate inflates a whole image about ten times faster than the zlib stream SDL_image reads
// through, and the rows come out as R, G, B, A bytes, the order the textures take, so no
// conversion follows. Every other kind of PNG (palettes, grey, 16-bit, interlaced) and every
// broken one is left to SDL_image, which reads them all and says what is wrong.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace tarvok::engine {

// Where the decoded rows go: `height` rows of `width` * 4 bytes, `pitch` bytes apart; null
// pixels refuse the image.
struct PngTarget {
  std::uint8_t* pixels = nullptr;
  std::size_t pitch = 0;
};

// Decodes `file` (the whole file's bytes) into the target that `target(width, height)` gives.
// False when this is not a PNG of that kind or it is broken; the target may have been written.
bool decodeRgbaPng(std::string_view file, const std::function<PngTarget(int width, int height)>& target);

}  // namespace tarvok::engine
