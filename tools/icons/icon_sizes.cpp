// The application icon at the sizes desktops ask for: icon_sizes GENERATED_DIR reads
// art/icon.png and writes icons/<N>.png for N = 64, 128, 256. The icon is pixel art, so larger
// sizes repeat pixels and smaller ones average blocks of them (in premultiplied colour).

#include <cstdio>
#include <fstream>
#include <iterator>

#include "gen/png.h"

using namespace tarvok::gen;

namespace {

Image resized(const Image& src, int size) {
  Image out(size, size);
  if (size >= src.width()) {
    const int k = size / src.width();
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) out.set(x, y, src.get(x / k, y / k));
    return out;
  }
  const int k = src.width() / size;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      unsigned r = 0, g = 0, b = 0, a = 0;
      for (int dy = 0; dy < k; ++dy)
        for (int dx = 0; dx < k; ++dx) {
          const Rgba c = src.get(x * k + dx, y * k + dy);
          r += c.r * c.a, g += c.g * c.a, b += c.b * c.a, a += c.a;
        }
      const unsigned n = unsigned(k * k);
      out.set(x, y, a == 0 ? Rgba{} : Rgba{uint8_t(r / a), uint8_t(g / a), uint8_t(b / a), uint8_t(a / n)});
    }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: icon_sizes GENERATED_DIR\n");
    return 2;
  }
  const std::filesystem::path root = argv[1];
  std::ifstream in(root / "art/icon.png", std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string error;
  const auto icon = decodePng(bytes, &error);
  if (!icon || icon->width() != icon->height() || 256 % icon->width() != 0) {
    std::fprintf(stderr, "icon_sizes: %s/art/icon.png is not a square icon of a size that divides 256 %s\n",
                 root.c_str(), error.c_str());
    return 1;
  }
  std::filesystem::create_directories(root / "icons");
  for (int size : {64, 128, 256}) writePng(root / "icons" / (std::to_string(size) + ".png"), resized(*icon, size));
  return 0;
}
