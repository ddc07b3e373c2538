#pragma once
// Fonts: the faces a label uses and where they come from. Fonts are files found through
// fontconfig; a FontEngine (SDL2_ttf in the SDL backend, fonts need no window) opens them.
// Without an engine, faces with fixed advances keep layout working (and say so once).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tarvok::engine {

struct FontFile {
  std::string path;
  int index = 0;  // face inside a collection (.ttc)
  std::string family;
};

struct GlyphMetrics {
  float advance = 0;
};

// A glyph's coverage, white with alpha. Its top-left corner sits at (pen x + left, baseline + top)
// with y up; rows run from the top.
struct GlyphBitmap {
  int width = 0, height = 0;
  int left = 0, top = 0;
  std::vector<std::uint8_t> alpha;
};

class FontFace {
 public:
  virtual ~FontFace() = default;
  virtual bool hasGlyph(char32_t c) const = 0;
  virtual GlyphMetrics metrics(char32_t c) const = 0;
  virtual float ascent() const = 0;   // above the baseline, pixels
  virtual float descent() const = 0;  // below the baseline, pixels, positive
  virtual bool render(char32_t c, GlyphBitmap& out) const = 0;
};

class FontEngine {
 public:
  virtual ~FontEngine() = default;
  // Null (with the reason in error) when the file cannot be opened.
  virtual std::unique_ptr<FontFace> open(const FontFile& file, int pixelSize, std::string& error) = 0;
};

void setFontEngine(std::unique_ptr<FontEngine> engine);
FontEngine* fontEngine();

// fontconfig: the file of a family ("DejaVu Sans", "Noto Sans CJK JP"). When the family is not
// installed, fontconfig's nearest substitute is returned with `exact` false.
bool findFontFile(std::string_view family, FontFile& out, bool& exact);
// Reads fontconfig's configuration and finds the files of every language's families, so that
// the first text drawn does not wait for it. Safe on a worker thread (start-up runs it beside the
// window's creation); findFontFile waits for a look-up under way.
void prepareFontFiles();

// The families a language draws with, in fallback order: its own first.
std::vector<std::string> fontFamiliesFor(std::string_view language);

// The faces of one language at one pixel size, opened once and kept.
struct FontSet {
  std::vector<const FontFace*> faces;
  std::vector<std::uint32_t> faceIds;  // stable ids for the glyph cache
  float ascent = 0, descent = 0;       // the largest of the faces: one baseline for all of them
};
const FontSet& fontSet(std::string_view language, std::string_view preferredFamily, int pixelSize);
// With prefetching on (the game turns it on; tests keep it off), starts opening the faces of such
// a set on workers, so that the first frame that draws it finds them open. fontSet waits for any
// still being opened. Called as labels are made, on the main thread.
void prefetchFonts(bool on);
void prefetchFontSet(std::string_view language, std::string_view preferredFamily, int pixelSize);
// Drops every opened face (tests switch font engines).
void clearFontCache();

}  // namespace tarvok::engine
