#pragma once
// The glyph atlas cache: rendered glyphs packed into one RGBA texture (white, alpha = coverage),
// uploaded through the drawing module's texture table when it changed.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/text/font_engine.h"
#include "platform/math.h"

namespace tarvok::engine {

struct AtlasGlyph {
  bool drawn = false;             // false: nothing to draw (blank or unrenderable)
  Vec2 uvMin{0, 0}, uvMax{0, 0};  // uv of the top-left and bottom-right corners
  int width = 0, height = 0, left = 0, top = 0;
};

class GlyphAtlas {
 public:
  explicit GlyphAtlas(int size = 1024) : size_(size) {}
  const AtlasGlyph& glyph(std::uint32_t faceId, const FontFace& face, char32_t c);
  // Uploads when changed; returns the texture id (0 until the first upload).
  int texture();
  std::size_t glyphCount() const { return glyphs_.size(); }
  void clear();

 private:
  int size_;
  std::vector<std::uint8_t> pixels_;
  std::unordered_map<std::uint64_t, AtlasGlyph> glyphs_;
  int shelfX_ = 0, shelfY_ = 0, shelfH_ = 0;
  int texture_ = 0;
  bool dirty_ = false;
};

GlyphAtlas& glyphAtlas();

}  // namespace tarvok::engine
