#pragma once
// The glyph atlas cache: rendered glyphs packed into one RGBA texture (white, alpha = coverage).
// The glyphs are written straight into the texture table's pixels, and each frame's new glyphs
// are reported as the rectangle they cover, so a device copies only that part.

#include <cstdint>
#include <unordered_map>

#include "engine/render/textures.h"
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
  // A copy: a full atlas starts afresh while a label is still gathering its glyphs.
  AtlasGlyph glyph(std::uint32_t faceId, const FontFace& face, char32_t c);
  // Reports what was written since the last call; returns the texture id.
  int texture();
  std::size_t glyphCount() const { return glyphs_.size(); }
  // Times the atlas filled up and started afresh.
  int restarts() const { return restarts_; }
  void clear();

 private:
  std::uint8_t* pixels();  // the texture's, made on first use
  void flush();            // reports what was written

  int size_;
  std::unordered_map<std::uint64_t, AtlasGlyph> glyphs_;
  int shelfX_ = 0, shelfY_ = 0, shelfH_ = 0;
  int texture_ = 0;
  int restarts_ = 0;
  PixelRect written_;   // since the last report
  GlyphBitmap bitmap_;  // kept for its capacity
};

GlyphAtlas& glyphAtlas();

}  // namespace tarvok::engine
