#pragma once
// RGBA images for the asset generators. Pixel (0, 0) is the top-left corner.
#include <cstdint>
#include <string>
#include <vector>

namespace tarvok::gen {

struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 0;
  bool operator==(const Rgba&) const = default;
};

// 0xRRGGBB with an optional alpha.
constexpr Rgba hex(uint32_t rgb, uint8_t a = 255) {
  return Rgba{uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), a};
}
// Scales the colour channels (k < 1 darkens, k > 1 lightens), keeping alpha.
Rgba shade(Rgba c, float k);
// Linear mix of two colours, t in 0..1.
Rgba mix(Rgba a, Rgba b, float t);
Rgba withAlpha(Rgba c, uint8_t a);

class Image {
 public:
  Image() = default;
  Image(int width, int height, Rgba fill = {});

  int width() const { return w_; }
  int height() const { return h_; }
  bool empty() const { return w_ == 0 || h_ == 0; }
  bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < w_ && y < h_; }

  // Reads outside the image give transparent black; writes outside are dropped.
  Rgba get(int x, int y) const { return inside(x, y) ? px_[size_t(y) * size_t(w_) + size_t(x)] : Rgba{}; }
  void set(int x, int y, Rgba c) {
    if (inside(x, y)) px_[size_t(y) * size_t(w_) + size_t(x)] = c;
  }
  // Source-over blend.
  void blend(int x, int y, Rgba c);
  bool opaque(int x, int y) const { return get(x, y).a > 0; }

  const std::vector<Rgba>& pixels() const { return px_; }

  // Draws src with its top-left at (dx, dy), alpha-blended or copied as is.
  void blit(const Image& src, int dx, int dy);
  void copy(const Image& src, int dx, int dy);
  Image flippedX() const;
  Image cropped(int x, int y, int w, int h) const;
  // Nearest-neighbour enlargement by a whole factor.
  Image scaled(int factor) const;

 private:
  int w_ = 0, h_ = 0;
  std::vector<Rgba> px_;
};

}  // namespace tarvok::gen
