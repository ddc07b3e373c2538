/*
 * Does the colour arithmetic and the whole-image operations on pixels kept row by row in one
 * vector. The loops go through get, set or blend, whose bounds tests do the clipping, so none of
 * them checks coordinates itself. The transforms build a new image and leave their source
 * unchanged.
 */
#include "image.h"

#include <algorithm>
#include <cmath>

namespace tarvok::gen {

namespace {
uint8_t clamp8(float v) { return uint8_t(std::clamp(std::lround(v), 0L, 255L)); }
}  // namespace

Rgba shade(Rgba c, float k) { return Rgba{clamp8(c.r * k), clamp8(c.g * k), clamp8(c.b * k), c.a}; }

Rgba mix(Rgba a, Rgba b, float t) {
  return Rgba{clamp8(a.r + (b.r - a.r) * t), clamp8(a.g + (b.g - a.g) * t), clamp8(a.b + (b.b - a.b) * t),
              clamp8(a.a + (b.a - a.a) * t)};
}

Rgba withAlpha(Rgba c, uint8_t a) { return Rgba{c.r, c.g, c.b, a}; }

Image::Image(int width, int height, Rgba fill)
    : w_(std::max(0, width)), h_(std::max(0, height)), px_(size_t(w_) * size_t(h_), fill) {}

void Image::blend(int x, int y, Rgba c) {
  if (!inside(x, y) || c.a == 0) return;
  Rgba& d = px_[size_t(y) * size_t(w_) + size_t(x)];
  // A transparent target takes the source whole, alpha included, since its own colour carries no
  // weight. Past this test both alphas are above zero, so the divisor oa is too.
  if (c.a == 255 || d.a == 0) {
    d = c;
    return;
  }
  // Integer source-over so that results never depend on float rounding modes.
  const int sa = c.a, da = d.a * (255 - sa) / 255, oa = sa + da;
  // Adding oa / 2 rounds to nearest: 200 at alpha 128 over an opaque 100 gives 38427 / 255 = 150.
  auto ch = [&](int s, int dd) { return uint8_t((s * sa + dd * da + oa / 2) / oa); };
  d = Rgba{ch(c.r, d.r), ch(c.g, d.g), ch(c.b, d.b), uint8_t(oa)};
}

void Image::blit(const Image& src, int dx, int dy) {
  for (int y = 0; y < src.h_; ++y)
    for (int x = 0; x < src.w_; ++x) blend(dx + x, dy + y, src.get(x, y));
}

void Image::copy(const Image& src, int dx, int dy) {
  for (int y = 0; y < src.h_; ++y)
    for (int x = 0; x < src.w_; ++x) set(dx + x, dy + y, src.get(x, y));
}

Image Image::flippedX() const {
  Image out(w_, h_);
  for (int y = 0; y < h_; ++y)
    for (int x = 0; x < w_; ++x) out.set(w_ - 1 - x, y, get(x, y));
  return out;
}

// Parts of the window beyond the source come out transparent.
Image Image::cropped(int x0, int y0, int w, int h) const {
  Image out(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) out.set(x, y, get(x0 + x, y0 + y));
  return out;
}

Image Image::scaled(int factor) const {
  factor = std::max(1, factor);
  Image out(w_ * factor, h_ * factor);
  for (int y = 0; y < out.h_; ++y)
    for (int x = 0; x < out.w_; ++x) out.set(x, y, get(x / factor, y / factor));
  return out;
}

}  // namespace tarvok::gen
