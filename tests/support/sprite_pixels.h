#pragma once
// Where the window draws an atlas sprite's pixels, for the tests that find a sprite in a
// screenshot.

#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "tests/support/rgba_image.h"

namespace tarvok::testing {

// Calls visit(atlasPixel, shotPixel) for each opaque pixel (alpha 250 or more) of the sprite (its
// "rect" and "pivot" in the atlas's JSON) that lands on the screenshot when the sprite's pivot sits
// at picture point (px, py), top-left origin, drawn at `scale` picture pixels per art pixel and
// mirrored when flip. Each pointer is an r, g, b, a pixel.
template <class Visit>
void forEachDrawnPixel(const RgbaImage& shot, const RgbaImage& atlas, const nlohmann::json& sprite, bool flip, float px,
                       float py, float scale, Visit visit) {
  const int rx = sprite["rect"][0], ry = sprite["rect"][1], rw = sprite["rect"][2], rh = sprite["rect"][3];
  const float pivotX = sprite["pivot"][0].get<float>() * float(rw),
              pivotY = (1 - sprite["pivot"][1].get<float>()) * float(rh);
  for (int v = 0; v < rh; ++v) {
    for (int u = 0; u < rw; ++u) {
      const std::uint8_t* s = atlas.at(rx + u, ry + v);
      if (s[3] < 250) continue;
      const float du = flip ? pivotX - (float(u) + 0.5f) : (float(u) + 0.5f) - pivotX;
      const int x = int(std::floor(px + du * scale)), y = int(std::floor(py + ((float(v) + 0.5f) - pivotY) * scale));
      if (x < 0 || y < 0 || x >= shot.width() || y >= shot.height()) continue;
      visit(s, shot.at(x, y));
    }
  }
}

}  // namespace tarvok::testing
