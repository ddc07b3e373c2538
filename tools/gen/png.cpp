/*
 * Turns images into PNG bytes and back. Encoding filters the rows into one buffer, deflates it
 * with zlib and wraps the result in checksummed chunks. Decoding walks the chunks, gathers the
 * compressed data, inflates it and undoes the filter row by row, each row relying on the one
 * before. The encoder reports failure by exception, while the decoder returns nullopt with an
 * optional reason.
 */
#include "png.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace tarvok::gen {

namespace {

void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

uint32_t get32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// The checksum covers the type and the data but not the length, so start is taken after the length
// has been written.
void chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  put32(out, uint32_t(data.size()));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  const uLong crc = crc32(0L, out.data() + start, uInt(out.size() - start));
  put32(out, uint32_t(crc));
}

// Picks whichever of left (a), above (b) and upper left (c) lies closest to a + b - c. Ties must
// go to a, then b, or files from other encoders would decode wrongly. For a = 10, b = 20, c = 12
// the estimate is 18, so b wins.
int paeth(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

}  // namespace

std::vector<uint8_t> encodePng(const Image& image) {
  const int w = image.width(), h = image.height();
  // Each row uses the "sub" filter: pixel art compresses well with it and it is cheap.
  std::vector<uint8_t> raw;
  raw.reserve(size_t(h) * (size_t(w) * 4 + 1));
  for (int y = 0; y < h; ++y) {
    raw.push_back(1);
    // The reference restarts at zero on each row, so a row's first pixel is stored as it is.
    Rgba prev{};
    for (int x = 0; x < w; ++x) {
      const Rgba c = image.get(x, y);
      // Differences wrap modulo 256: going from 250 to 10 stores 16, and the decoder's 250 + 16
      // wraps back to 10.
      raw.push_back(uint8_t(c.r - prev.r));
      raw.push_back(uint8_t(c.g - prev.g));
      raw.push_back(uint8_t(c.b - prev.b));
      raw.push_back(uint8_t(c.a - prev.a));
      prev = c;
    }
  }
  // Room for the worst case; compress2 then replaces packedSize with the length really used, and
  // the buffer is cut to it.
  uLongf packedSize = compressBound(uLong(raw.size()));
  std::vector<uint8_t> packed(packedSize);
  if (compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 6) != Z_OK)
    throw std::runtime_error("PNG compression failed");
  packed.resize(packedSize);

  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::vector<uint8_t> ihdr;
  put32(ihdr, uint32_t(w));
  put32(ihdr, uint32_t(h));
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, deflate, no interlace
  chunk(out, "IHDR", ihdr);
  chunk(out, "IDAT", packed);
  chunk(out, "IEND", {});
  return out;
}

void writePng(const std::filesystem::path& path, const Image& image) {
  const auto bytes = encodePng(image);
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  // A failed open leaves the stream in a failed state, so this test catches that as well.
  if (!f) throw std::runtime_error("cannot write " + path.string());
}

std::optional<Image> decodePng(const std::vector<uint8_t>& bytes, std::string* error) {
  auto fail = [&](const char* why) -> std::optional<Image> {
    if (error) *error = why;
    return std::nullopt;
  };
  static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (bytes.size() < 8 || std::memcmp(bytes.data(), sig, 8) != 0) return fail("not a PNG file");
  size_t pos = 8;
  uint32_t w = 0, h = 0;
  int channels = 0;
  std::vector<uint8_t> idat;
  bool ended = false;
  // Twelve bytes are the length, type and checksum that even an empty chunk has. This condition
  // also keeps the subtraction in the length check below from wrapping.
  while (pos + 12 <= bytes.size()) {
    const uint32_t len = get32(&bytes[pos]);
    if (len > bytes.size() - pos - 12) return fail("chunk runs past the end of the file");
    const uint8_t* type = &bytes[pos + 4];
    const uint8_t* data = &bytes[pos + 8];
    if (uint32_t(crc32(0L, type, len + 4)) != get32(data + len)) return fail("chunk checksum mismatch");
    if (std::memcmp(type, "IHDR", 4) == 0) {
      if (len < 13) return fail("short header");
      w = get32(data);
      h = get32(data + 4);
      if (data[8] != 8 || data[12] != 0 || (data[9] != 6 && data[9] != 2)) return fail("unsupported PNG kind");
      channels = data[9] == 6 ? 4 : 3;
      // Bounds the buffers allocated from these sizes and keeps both within int.
      if (w == 0 || h == 0 || w > 16384 || h > 16384) return fail("bad image size");
    } else if (std::memcmp(type, "IDAT", 4) == 0) {
      // Image data may be split over several chunks; together they form a single zlib stream, so
      // it is inflated only after the walk.
      idat.insert(idat.end(), data, data + len);
    } else if (std::memcmp(type, "IEND", 4) == 0) {
      ended = true;
      break;
    }
    pos += 12 + len;
  }
  // channels stays 0 until a header has been accepted, so it doubles as the header-seen flag.
  if (!ended || channels == 0) return fail("missing header or end chunk");
  const size_t stride = size_t(w) * size_t(channels);
  std::vector<uint8_t> raw(size_t(h) * (stride + 1));
  uLongf rawSize = uLongf(raw.size());
  // The inflated size must match exactly, one filter byte plus stride bytes per row, because the
  // loops below index raw without further checks.
  if (uncompress(raw.data(), &rawSize, idat.data(), uLong(idat.size())) != Z_OK || rawSize != raw.size())
    return fail("corrupt image data");
  // The row above the first one counts as all zeros.
  std::vector<uint8_t> prev(stride, 0), cur(stride);
  Image img{int(w), int(h)};
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t filter = raw[y * (stride + 1)];
    const uint8_t* src = &raw[y * (stride + 1) + 1];
    for (size_t i = 0; i < stride; ++i) {
      // Neighbours are taken one whole pixel back, from bytes already decoded, and count as zero
      // at the left edge.
      const int a = i >= size_t(channels) ? cur[i - size_t(channels)] : 0;
      const int b = prev[i];
      const int c = i >= size_t(channels) ? prev[i - size_t(channels)] : 0;
      int p = 0;
      switch (filter) {
        case 0:
          p = 0;
          break;
        case 1:
          p = a;
          break;
        case 2:
          p = b;
          break;
        case 3:
          p = (a + b) / 2;
          break;
        case 4:
          p = paeth(a, b, c);
          break;
        default:
          return fail("unknown row filter");
      }
      cur[i] = uint8_t(src[i] + p);
    }
    for (uint32_t x = 0; x < w; ++x) {
      const uint8_t* q = &cur[x * size_t(channels)];
      img.set(int(x), int(y), Rgba{q[0], q[1], q[2], channels == 4 ? q[3] : uint8_t(255)});
    }
    // The finished row becomes the reference for the next; the old one is fully overwritten.
    std::swap(prev, cur);
  }
  return img;
}

}  // namespace tarvok::gen
