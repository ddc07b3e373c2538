#include "engine/backend/sdl/sdl_fonts.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <memory>

#include "engine/text/font_engine.h"
#include "platform/log.h"

namespace tarvok::engine {

namespace {

struct FontCloser {
  void operator()(TTF_Font* f) const { TTF_CloseFont(f); }
};
struct SurfaceFree {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};

class TtfFace final : public FontFace {
 public:
  explicit TtfFace(TTF_Font* font) : font_(font) {}
  bool hasGlyph(char32_t c) const override { return TTF_GlyphIsProvided32(font_.get(), c) != 0; }
  GlyphMetrics metrics(char32_t c) const override {
    int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
    if (TTF_GlyphMetrics32(font_.get(), c, &minx, &maxx, &miny, &maxy, &advance) != 0) return {};
    return {static_cast<float>(advance)};
  }
  float ascent() const override { return static_cast<float>(TTF_FontAscent(font_.get())); }
  float descent() const override { return static_cast<float>(-TTF_FontDescent(font_.get())); }
  bool render(char32_t c, GlyphBitmap& out) const override {
    std::unique_ptr<SDL_Surface, SurfaceFree> s(
        TTF_RenderGlyph32_Blended(font_.get(), c, SDL_Color{255, 255, 255, 255}));
    if (!s) return false;
    std::unique_ptr<SDL_Surface, SurfaceFree> rgba(SDL_ConvertSurfaceFormat(s.get(), SDL_PIXELFORMAT_ABGR8888, 0));
    if (!rgba) return false;
    out.width = rgba->w;
    out.height = rgba->h;
    // The surface is the glyph's cell: its top row is the font's ascent above the baseline.
    out.left = 0;
    out.top = TTF_FontAscent(font_.get());
    out.alpha.assign(static_cast<std::size_t>(out.width) * out.height, 0);
    SDL_LockSurface(rgba.get());
    for (int y = 0; y < out.height; ++y) {
      const auto* row = static_cast<const std::uint8_t*>(rgba->pixels) + static_cast<std::ptrdiff_t>(y) * rgba->pitch;
      for (int x = 0; x < out.width; ++x) out.alpha[static_cast<std::size_t>(y) * out.width + x] = row[x * 4 + 3];
    }
    SDL_UnlockSurface(rgba.get());
    return true;
  }

 private:
  std::unique_ptr<TTF_Font, FontCloser> font_;
};

class TtfEngine final : public FontEngine {
 public:
  // The face cache is made after the engine slot, so its faces close before this runs.
  ~TtfEngine() override { TTF_Quit(); }
  std::unique_ptr<FontFace> open(const FontFile& file, int pixelSize, std::string& error) override {
    TTF_Font* f = TTF_OpenFontIndex(file.path.c_str(), pixelSize, file.index);
    if (!f) {
      error = TTF_GetError();
      return nullptr;
    }
    TTF_SetFontHinting(f, TTF_HINTING_LIGHT);
    return std::make_unique<TtfFace>(f);
  }
};

}  // namespace

bool useSdlFonts() {
  if (TTF_Init() != 0) {
    logError("text", "SDL2_ttf cannot start ({}); text is measured with fixed advances", TTF_GetError());
    return false;
  }
  setFontEngine(std::make_unique<TtfEngine>());
  return true;
}

}  // namespace tarvok::engine
