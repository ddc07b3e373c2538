#pragma once
// A PNG read into RGBA memory with SDL_image, for tests that look at screenshots and atlases.
// Only the programs that link the window backend include it.

#include <SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>

namespace tarvok::testing {

class RgbaImage {
 public:
  RgbaImage() = default;
  RgbaImage(const RgbaImage&) = delete;
  RgbaImage& operator=(const RgbaImage&) = delete;
  ~RgbaImage() {
    if (surface_) SDL_FreeSurface(surface_);
  }
  bool load(const std::filesystem::path& file) {
    SDL_Surface* raw = IMG_Load(file.string().c_str());
    if (!raw) return false;
    if (surface_) SDL_FreeSurface(surface_);
    surface_ = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ABGR8888, 0);
    SDL_FreeSurface(raw);
    return surface_ != nullptr;
  }
  int width() const { return surface_->w; }
  int height() const { return surface_->h; }
  // r, g, b, a of the pixel at x, y from the top left.
  const std::uint8_t* at(int x, int y) const {
    return static_cast<const std::uint8_t*>(surface_->pixels) + y * surface_->pitch + x * 4;
  }

 private:
  SDL_Surface* surface_ = nullptr;
};

// The two OpenGL contexts the window tests draw on, as TARVOK_GL names them.
inline constexpr const char* kGlContexts[] = {"core", "es"};

// Two pictures of one size agree when no channel of any pixel differs by more than tolerance.
inline ::testing::AssertionResult samePicture(const RgbaImage& a, const RgbaImage& b, int tolerance) {
  if (a.width() != b.width() || a.height() != b.height())
    return ::testing::AssertionFailure() << "sizes differ: " << a.width() << "x" << a.height() << " and " << b.width()
                                         << "x" << b.height();
  int worst = 0, wx = 0, wy = 0, over = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      int d = 0;
      for (int c = 0; c < 4; ++c) d = std::max(d, std::abs(int(a.at(x, y)[c]) - int(b.at(x, y)[c])));
      over += d > tolerance;
      if (d > worst) worst = d, wx = x, wy = y;
    }
  }
  if (over == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << over << " pixels differ by more than " << tolerance << "; the most (" << worst
                                       << ") at (" << wx << ", " << wy << ")";
}

}  // namespace tarvok::testing
