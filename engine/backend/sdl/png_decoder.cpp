#include "engine/backend/sdl/png_decoder.h"

#ifndef __EMSCRIPTEN__
#include <libdeflate.h>
#endif

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace tarvok::engine {

#ifdef __EMSCRIPTEN__
// The browser build has no libdeflate: SDL_image reads every image there.
bool decodeRgbaPng(std::string_view, const std::function<PngTarget(int, int)>&) { return false; }
#else
namespace {

constexpr std::uint32_t kMaxSide = 16384;  // the largest texture any driver takes

std::uint32_t bigEndian(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return (std::uint32_t(u[0]) << 24) | (std::uint32_t(u[1]) << 16) | (std::uint32_t(u[2]) << 8) | u[3];
}

int paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Undoes one row's filter in place; `prior` is the row above, unfiltered (zeros for the first).
bool unfilter(std::uint8_t filter, std::uint8_t* row, const std::uint8_t* prior, std::size_t bytes, std::size_t bpp) {
  switch (filter) {
    case 0:
      return true;
    case 1:
      for (std::size_t i = bpp; i < bytes; ++i) row[i] = std::uint8_t(row[i] + row[i - bpp]);
      return true;
    case 2:
      for (std::size_t i = 0; i < bytes; ++i) row[i] = std::uint8_t(row[i] + prior[i]);
      return true;
    case 3:
      for (std::size_t i = 0; i < bytes; ++i)
        row[i] = std::uint8_t(row[i] + ((i >= bpp ? row[i - bpp] : 0) + prior[i]) / 2);
      return true;
    case 4:
      for (std::size_t i = 0; i < bytes; ++i)
        row[i] = std::uint8_t(row[i] + paeth(i >= bpp ? row[i - bpp] : 0, prior[i], i >= bpp ? prior[i - bpp] : 0));
      return true;
    default:
      return false;
  }
}

}  // namespace

bool decodeRgbaPng(std::string_view file, const std::function<PngTarget(int, int)>& target) {
  if (file.size() < 8 || file.substr(0, 8) != std::string_view("\x89PNG\r\n\x1a\n", 8)) return false;
  std::size_t at = 8;
  std::uint32_t width = 0, height = 0;
  std::size_t bpp = 0;
  std::string compressed;
  bool header = false, ended = false;
  while (!ended) {
    if (file.size() - at < 12) return false;
    const std::uint32_t length = bigEndian(file.data() + at);
    const std::string_view type = file.substr(at + 4, 4);
    if (length > file.size() - at - 12) return false;
    const std::string_view body = file.substr(at + 8, length);
    at += 12 + std::size_t(length);
    if (!header) {
      // IHDR comes first: width, height, bit depth 8, colour RGB (2) or RGBA (6), the standard
      // compression and filters, no interlacing.
      if (type != "IHDR" || length != 13) return false;
      width = bigEndian(body.data());
      height = bigEndian(body.data() + 4);
      const auto depth = std::uint8_t(body[8]), colour = std::uint8_t(body[9]);
      if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide || depth != 8 ||
          (colour != 2 && colour != 6) || body[10] != 0 || body[11] != 0 || body[12] != 0)
        return false;
      bpp = colour == 6 ? 4 : 3;
      header = true;
    } else if (type == "IDAT") {
      compressed.append(body);
    } else if (type == "IEND") {
      ended = true;
    } else if (type == "tRNS" || type == "PLTE") {
      return false;  // transparency by colour key: SDL_image knows it
    } else if ((std::uint8_t(type[0]) & 0x20) == 0) {
      return false;  // a critical chunk this reader does not know
    }
  }
  if (compressed.empty()) return false;
  const std::size_t rowBytes = std::size_t(width) * bpp;
  // Deflate packs at most 1032 bytes into one: a header that promises more than the stream
  // can hold is refused before anything is allocated for it.
  const std::size_t rawBytes = (rowBytes + 1) * height;
  if (rawBytes / 1032 > compressed.size()) return false;
  std::vector<std::uint8_t> raw(rawBytes);
  std::unique_ptr<libdeflate_decompressor, decltype(&libdeflate_free_decompressor)> inflater(
      libdeflate_alloc_decompressor(), &libdeflate_free_decompressor);
  // The exact size or nothing: a stream that gives fewer or more bytes is broken.
  if (!inflater || libdeflate_zlib_decompress(inflater.get(), compressed.data(), compressed.size(), raw.data(),
                                              raw.size(), nullptr) != LIBDEFLATE_SUCCESS)
    return false;
  const PngTarget out = target(int(width), int(height));
  if (!out.pixels || out.pitch < std::size_t(width) * 4) return false;
  std::vector<std::uint8_t> zeros(rowBytes, 0);
  const std::uint8_t* prior = zeros.data();
  for (std::uint32_t y = 0; y < height; ++y) {
    std::uint8_t* row = raw.data() + std::size_t(y) * (rowBytes + 1);
    if (!unfilter(row[0], row + 1, prior, rowBytes, bpp)) return false;
    prior = row + 1;
    std::uint8_t* dest = out.pixels + std::size_t(y) * out.pitch;
    if (bpp == 4) {
      std::memcpy(dest, row + 1, rowBytes);
    } else {
      for (std::uint32_t x = 0; x < width; ++x) {
        std::memcpy(dest + 4 * x, row + 1 + 3 * x, 3);
        dest[4 * x + 3] = 255;
      }
    }
  }
  return true;
}
#endif

}  // namespace tarvok::engine
