#include "engine/backend/sdl/sdl_fonts.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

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

// One opened file serves every size its faces are drawn at. A file is parsed once per open and
// a CJK face's tables take megabytes, so a font per size multiplied them by the label sizes in
// use (about 25 MiB for one level's HUD and screens). A face sets the file to its own size when
// the last use was at another one; the lock keeps a face opened on a worker from resizing the
// file under the main thread.
std::atomic<int> filesOpen{0};

struct OpenFile {
  OpenFile() { ++filesOpen; }
  ~OpenFile() { --filesOpen; }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  std::mutex lock;
  std::unique_ptr<TTF_Font, FontCloser> font;
  int size = 0;  // what the font is set to now
};

class TtfFace final : public FontFace {
 public:
  TtfFace(std::shared_ptr<OpenFile> file, int size) : file_(std::move(file)), size_(size) {
    const std::lock_guard lock(file_->lock);
    TTF_Font* f = font();
    ascent_ = TTF_FontAscent(f);
    descent_ = -TTF_FontDescent(f);
  }
  bool hasGlyph(char32_t c) const override {
    const std::lock_guard lock(file_->lock);
    return TTF_GlyphIsProvided32(file_->font.get(), c) != 0;  // the same at every size
  }
  // Kept per face, so that laying out labels of several sizes does not resize the file (which
  // empties its glyph cache) once the characters are known.
  GlyphMetrics metrics(char32_t c) const override {
    const std::lock_guard lock(file_->lock);
    if (auto it = advances_.find(c); it != advances_.end()) return {it->second};
    int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
    const float a = TTF_GlyphMetrics32(font(), c, &minx, &maxx, &miny, &maxy, &advance) == 0 ? advance : 0.0f;
    advances_.emplace(c, a);
    return {a};
  }
  float ascent() const override { return static_cast<float>(ascent_); }
  float descent() const override { return static_cast<float>(descent_); }
  bool render(char32_t c, GlyphBitmap& out) const override {
    const std::lock_guard lock(file_->lock);
    std::unique_ptr<SDL_Surface, SurfaceFree> s(TTF_RenderGlyph32_Blended(font(), c, SDL_Color{255, 255, 255, 255}));
    if (!s) return false;
    std::unique_ptr<SDL_Surface, SurfaceFree> rgba(SDL_ConvertSurfaceFormat(s.get(), SDL_PIXELFORMAT_ABGR8888, 0));
    if (!rgba) return false;
    out.width = rgba->w;
    out.height = rgba->h;
    // The surface is the glyph's cell: its top row is the font's ascent above the baseline.
    out.left = 0;
    out.top = ascent_;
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
  // The file at this face's size; under the file's lock.
  TTF_Font* font() const {
    if (file_->size != size_) {
      TTF_SetFontSize(file_->font.get(), size_);
      file_->size = size_;
    }
    return file_->font.get();
  }

  std::shared_ptr<OpenFile> file_;
  int size_;
  int ascent_ = 0, descent_ = 0;
  mutable std::unordered_map<char32_t, float> advances_;
};

class TtfEngine final : public FontEngine {
 public:
  // The face cache is made after the engine slot, so its faces close before this runs.
  ~TtfEngine() override { TTF_Quit(); }
  std::unique_ptr<FontFace> open(const FontFile& file, int pixelSize, std::string& error) override {
    std::shared_ptr<OpenFile> opened;
    {
      const std::lock_guard lock(lock_);
      std::weak_ptr<OpenFile>& slot = files_[{file.path, file.index}];
      opened = slot.lock();
      if (!opened) {
        TTF_Font* f = TTF_OpenFontIndex(file.path.c_str(), pixelSize, file.index);
        if (!f) {
          error = TTF_GetError();
          return nullptr;
        }
        TTF_SetFontHinting(f, TTF_HINTING_LIGHT);
        opened = std::make_shared<OpenFile>();
        opened->font.reset(f);
        opened->size = pixelSize;
        slot = opened;
      }
    }
    return std::make_unique<TtfFace>(std::move(opened), pixelSize);
  }

 private:
  std::mutex lock_;
  std::map<std::pair<std::string, int>, std::weak_ptr<OpenFile>> files_;  // by path and face index
};

}  // namespace

int sdlFontFilesOpen() { return filesOpen.load(); }

bool useSdlFonts() {
  if (TTF_Init() != 0) {
    logError("text", "SDL2_ttf cannot start ({}); text is measured with fixed advances", TTF_GetError());
    return false;
  }
  setFontEngine(std::make_unique<TtfEngine>());
  return true;
}

}  // namespace tarvok::engine
