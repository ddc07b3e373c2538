// The fast PNG reader gives the same bytes as SDL_image for every image the art generators make
// and for every row filter, and refuses what it does not handle, leaving it to SDL_image.

#include "engine/backend/sdl/png_decoder.h"

#include <SDL_image.h>
#include <gtest/gtest.h>
#include <libdeflate.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/rgba_image.h"

namespace tarvok::engine {
namespace {

namespace fs = std::filesystem;

// Checks the PNG reader by decoding the same bytes twice, once through decodeRgbaPng and once
// through SDL_image, and comparing the tightly packed RGBA results. The files come from the
// generated art folder or are assembled here chunk by chunk, which gives control over row filters
// and header fields. Broken or unsupported variants have to make decode return false.
struct Decoded {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
};

bool decode(std::string_view file, Decoded& out) {
  // The callback learns the size before any pixel is written, so it allocates there and hands back
  // a pointer into the vector. The vector must not be resized again until decoding is over. A
  // stride of w * 4 leaves no padding, which lets whole buffers be compared.
  return decodeRgbaPng(file, [&out](int w, int h) {
    out.width = w;
    out.height = h;
    out.rgba.assign(std::size_t(w) * std::size_t(h) * 4, 0);
    return PngTarget{out.rgba.data(), std::size_t(w) * 4};
  });
}

// SDL_image's reading of the same bytes, as R, G, B, A.
std::vector<std::uint8_t> referenceRgba(std::string_view file, int& w, int& h) {
  // The final 1 makes SDL_image close the stream itself, on failure too.
  SDL_Surface* raw = IMG_Load_RW(SDL_RWFromConstMem(file.data(), int(file.size())), 1);
  EXPECT_NE(raw, nullptr) << IMG_GetError();
  if (!raw) return {};
  // ABGR8888 names a packed 32-bit value, so on a little-endian machine the bytes lie in memory as
  // R, G, B, A.
  SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ABGR8888, 0);
  SDL_FreeSurface(raw);
  w = s->w;
  h = s->h;
  std::vector<std::uint8_t> out;
  for (int y = 0; y < h; ++y) {
    // Rows are copied one by one because pitch can be larger than w * 4, and padding would upset
    // the comparison.
    const auto* row = static_cast<const std::uint8_t*>(s->pixels) + y * s->pitch;
    out.insert(out.end(), row, row + w * 4);
  }
  SDL_FreeSurface(s);
  return out;
}

void bigEndian(std::string& out, std::uint32_t v) {
  // Highest byte first, as PNG stores its integers: 300 is 0x12c and becomes 00 00 01 2c.
  for (int shift = 24; shift >= 0; shift -= 8) out += char((v >> shift) & 0xff);
}

void chunk(std::string& png, std::string_view type, std::string_view body) {
  bigEndian(png, std::uint32_t(body.size()));
  const std::string typed = std::string(type) + std::string(body);
  png += typed;
  // The checksum covers the type and the body but not the length, hence the joined string.
  bigEndian(png, std::uint32_t(libdeflate_crc32(0, typed.data(), typed.size())));
}

// Builds the 13 bytes of an IHDR body: 4 + 4 for the size, then five single bytes. The two fixed
// zeros are the compression and filter methods.
std::string header(std::uint32_t w, std::uint32_t h, int depth, int colour, int interlace = 0) {
  std::string ihdr;
  bigEndian(ihdr, w);
  bigEndian(ihdr, h);
  ihdr += char(depth);
  ihdr += char(colour);
  ihdr += '\0';
  ihdr += '\0';
  ihdr += char(interlace);
  return ihdr;
}

std::string compress(const std::string& raw) {
  libdeflate_compressor* c = libdeflate_alloc_compressor(6);
  // The bound is the worst case, so compression cannot run out of room; the resize then cuts the
  // string to the bytes really written.
  std::string out(libdeflate_zlib_compress_bound(c, raw.size()), '\0');
  out.resize(libdeflate_zlib_compress(c, raw.data(), raw.size(), out.data(), out.size()));
  libdeflate_free_compressor(c);
  return out;
}

// Picks the neighbour nearest to a + b - c, with ties going to a, then b. For a = 10, b = 20, c =
// 15 the estimate is 15, the distances are 5, 5 and 0, and c wins.
int paethPredictor(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// A PNG of random pixels whose rows use the filters 0 to 4 in turn (the generators use one).
std::string filteredPng(int w, int h, int bpp, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::vector<std::uint8_t>> rows(std::size_t(h), std::vector<std::uint8_t>(std::size_t(w * bpp)));
  for (auto& row : rows)
    for (auto& b : row) b = std::uint8_t(random() % 4 == 0 ? 255 : random());  // runs of 255 as in art
  std::string raw;
  for (int y = 0; y < h; ++y) {
    const int filter = y % 5;
    raw += char(filter);
    for (int i = 0; i < w * bpp; ++i) {
      // Left, above and above-left neighbours, taken from the unfiltered rows; those outside the
      // image count as 0. "Left" is a whole pixel back, so bpp bytes and not one.
      const int x = rows[y][i], a = i >= bpp ? rows[y][i - bpp] : 0, b = y > 0 ? rows[y - 1][i] : 0,
                c = i >= bpp && y > 0 ? rows[y - 1][i - bpp] : 0;
      const int predicted = filter == 0   ? 0
                            : filter == 1 ? a
                            : filter == 2 ? b
                            : filter == 3 ? (a + b) / 2
                                          : paethPredictor(a, b, c);
      // The difference wraps modulo 256: x = 3 with a prediction of 10 is stored as 249, and 249 +
      // 10 = 259 gives 3 again.
      raw += char(std::uint8_t(x - predicted));
    }
  }
  std::string png("\x89PNG\r\n\x1a\n", 8);
  // Colour type 6 is RGBA and 2 is RGB, both at 8 bits a channel.
  chunk(png, "IHDR", header(std::uint32_t(w), std::uint32_t(h), 8, bpp == 4 ? 6 : 2));
  const std::string z = compress(raw);
  chunk(png, "IDAT", z.substr(0, z.size() / 2));  // split, as encoders do
  chunk(png, "IDAT", z.substr(z.size() / 2));
  chunk(png, "IEND", "");
  return png;
}

std::string fileBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(PngDecoder, EveryGeneratedImageReadsAsSdlImageReadsIt) {
  int images = 0;
  for (const auto& entry : fs::directory_iterator(fs::path(TARVOK_GENERATED_CONTENT) / "art")) {
    if (entry.path().extension() != ".png") continue;
    SCOPED_TRACE(entry.path().filename().string());
    const std::string bytes = fileBytes(entry.path());
    Decoded fast;
    ASSERT_TRUE(decode(bytes, fast));
    int w = 0, h = 0;
    const auto expected = referenceRgba(bytes, w, h);
    EXPECT_EQ(fast.width, w);
    EXPECT_EQ(fast.height, h);
    EXPECT_TRUE(fast.rgba == expected);
    ++images;
  }
  // Without this an almost empty folder would pass, as the loop would have little to compare.
  EXPECT_GE(images, 10);
}

TEST(PngDecoder, EveryRowFilterOfRgbaAndRgbReadsAsSdlImageReadsIt) {
  for (const int bpp : {4, 3}) {
    // The filter is y % 5, so 1x1 meets filter 0 alone, while 11 and 25 rows go through all five
    // at least twice.
    for (const auto& [w, h] : {std::pair{1, 1}, std::pair{7, 11}, std::pair{300, 25}}) {
      SCOPED_TRACE(::testing::Message() << bpp << " bytes a pixel, " << w << "x" << h);
      const std::string png = filteredPng(w, h, bpp, unsigned(w * 31 + h + bpp));
      Decoded fast;
      ASSERT_TRUE(decode(png, fast));
      int rw = 0, rh = 0;
      EXPECT_TRUE(fast.rgba == referenceRgba(png, rw, rh));
    }
  }
}

TEST(PngDecoder, WhatItDoesNotHandleIsLeftToSdlImage) {
  const std::string good = filteredPng(4, 3, 4, 7);
  const std::string signature("\x89PNG\r\n\x1a\n", 8);
  auto withHeader = [&](const std::string& ihdr) {
    std::string png = signature;
    chunk(png, "IHDR", ihdr);
    // 25 is the whole IHDR chunk: 4 length, 4 type, 13 body and 4 checksum bytes, after the 8 of
    // the signature.
    return png + good.substr(8 + 25);  // the good file's chunks after its header
  };
  auto withFilter = [&](char filter) {
    // One row of four RGBA pixels: the filter byte plus 16 zero bytes.
    std::string raw(1 + 4 * 4, '\0');
    raw[0] = filter;
    std::string png = signature;
    chunk(png, "IHDR", header(4, 1, 8, 6));
    chunk(png, "IDAT", compress(raw));
    chunk(png, "IEND", "");
    return png;
  };
  // A 4x3 RGBA image unpacks to 3 rows of 1 + 16 bytes, 51 in all; this stream is valid zlib but
  // holds 50.
  std::string shortStream = signature;
  chunk(shortStream, "IHDR", header(4, 3, 8, 6));
  chunk(shortStream, "IDAT", compress(std::string(3 * 17 - 1, '\0')));  // one byte short
  chunk(shortStream, "IEND", "");
  std::string palette = signature;
  chunk(palette, "IHDR", header(4, 3, 8, 3));
  // The cuts fall at chosen places: 20 bytes end just after the width, dropping the last 12
  // removes exactly the IEND chunk, and dropping 20 also takes the last IDAT's checksum and 4 of
  // its data bytes.
  const struct {
    const char* what;
    std::string file;
  } cases[] = {
      {"empty", ""},
      {"not a PNG", "GIF89a......................"},
      {"only the signature", signature},
      {"cut inside the header", good.substr(0, 20)},
      {"cut inside the image data", good.substr(0, good.size() - 20)},
      {"no end", good.substr(0, good.size() - 12)},
      {"16 bits a channel", withHeader(header(4, 3, 16, 6))},
      {"grey", withHeader(header(4, 3, 8, 0))},
      {"a palette", palette},
      {"interlaced", withHeader(header(4, 3, 8, 6, 1))},
      {"zero width", withHeader(header(0, 3, 8, 6))},
      {"wider than any texture", withHeader(header(100000, 3, 8, 6))},
      {"a stream one byte short", shortStream},
      {"an unknown row filter", withFilter(5)},
  };
  for (const auto& c : cases) {
    Decoded out;
    EXPECT_FALSE(decode(c.file, out)) << c.what;
  }
  // A target that gives no memory refuses the image.
  EXPECT_FALSE(decodeRgbaPng(good, [](int, int) { return PngTarget{}; }));
  // The same hand-built file with a known filter decodes, so filter 5 was refused for its number
  // and not for a fault in how the file is put together.
  Decoded control;
  EXPECT_TRUE(decode(withFilter(4), control));
}

}  // namespace
}  // namespace tarvok::engine
