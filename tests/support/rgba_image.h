#pragma once
// A PNG read into RGBA memory with SDL_image, for tests that look at screenshots and atlases.
// Only the programs that link the window backend include it.

#include <SDL_image.h>

#include <cstdint>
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

}  // namespace tarvok::testing
