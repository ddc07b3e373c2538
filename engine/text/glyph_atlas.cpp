/*
 * Packs rendered glyphs into one square RGBA texture, left to right on shelves, and remembers
 * where each went. glyph renders on the first request and returns the stored place afterwards.
 * Pixels change in memory at once, while written_ collects the changed rectangle until flush
 * reports it; texture flushes before giving out the id.
 */
#include "engine/text/glyph_atlas.h"

#include <algorithm>
#include <vector>

#include "platform/log.h"

namespace tarvok::engine {

GlyphAtlas& glyphAtlas() {
  static GlyphAtlas a;
  return a;
}

std::uint8_t* GlyphAtlas::pixels() {
  if (texture_ == 0)
    texture_ = createTexture(size_, size_, std::vector<std::uint8_t>(std::size_t(size_) * size_ * 4, 0));
  return texturePixels(texture_);
}

void GlyphAtlas::clear() {
  glyphs_.clear();
  if (texture_ != 0) {
    std::fill_n(pixels(), std::size_t(size_) * size_ * 4, std::uint8_t{0});
    written_ = {0, 0, size_, size_};
  }
  shelfX_ = shelfY_ = shelfH_ = 0;
}

AtlasGlyph GlyphAtlas::glyph(std::uint32_t faceId, const FontFace& face, char32_t c) {
  const std::uint64_t key = (static_cast<std::uint64_t>(faceId) << 32) | c;
  if (auto it = glyphs_.find(key); it != glyphs_.end()) return it->second;
  AtlasGlyph g;
  GlyphBitmap& bm = bitmap_;
  // The two spare texels leave a gap on either side, so an accepted glyph fits an empty atlas. One
  // that fails here is cached too, as a default AtlasGlyph, and is not rendered again until clear.
  if (face.render(c, bm) && bm.width > 0 && bm.height > 0 && bm.width + 2 <= size_ && bm.height + 2 <= size_) {
    // With size_ 256, shelfX_ 240 and width 20 the right edge would be 261, so a new shelf starts.
    if (shelfX_ + bm.width + 1 > size_) {
      flush();  // the shelf's part on its own: joined with the next shelf's it would span both
      shelfX_ = 0;
      shelfY_ += shelfH_ + 1;
      shelfH_ = 0;
    }
    if (shelfY_ + bm.height + 1 > size_) {
      // Full: start again; the glyphs of the coming frames fill it anew.
      logInfo("text", "glyph atlas full ({} glyphs); starting it afresh", glyphs_.size());
      // Places handed out before this now refer to wiped pixels.
      clear();
      ++restarts_;
    }
    std::uint8_t* atlas = pixels();
    const int x0 = shelfX_ + 1, y0 = shelfY_ + 1;
    for (int y = 0; y < bm.height; ++y) {
      std::uint8_t* p = atlas + (static_cast<std::size_t>(y0 + y) * size_ + x0) * 4;
      const std::uint8_t* a = bm.alpha.data() + static_cast<std::size_t>(y) * bm.width;
      for (int x = 0; x < bm.width; ++x, p += 4) {
        p[0] = p[1] = p[2] = 255;
        p[3] = a[x];
      }
    }
    written_ = written_.joined({x0, y0, bm.width, bm.height});
    shelfX_ += bm.width + 1;
    shelfH_ = std::max(shelfH_, bm.height);
    const float s = static_cast<float>(size_);
    g = {true, {x0 / s, y0 / s}, {(x0 + bm.width) / s, (y0 + bm.height) / s}, bm.width, bm.height, bm.left, bm.top};
  }
  return glyphs_.emplace(key, g).first->second;
}

void GlyphAtlas::flush() {
  if (written_.empty()) return;
  textureChanged(texture_, written_);
  written_ = {};
}

int GlyphAtlas::texture() {
  pixels();
  flush();
  return texture_;
}

}  // namespace tarvok::engine
