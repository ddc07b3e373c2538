#include "engine/text/glyph_atlas.h"

#include "engine/render/textures.h"
#include "platform/log.h"

namespace tarvok::engine {

GlyphAtlas& glyphAtlas() {
  static GlyphAtlas a;
  return a;
}

void GlyphAtlas::clear() {
  glyphs_.clear();
  std::fill(pixels_.begin(), pixels_.end(), 0);
  shelfX_ = shelfY_ = shelfH_ = 0;
  dirty_ = true;
}

const AtlasGlyph& GlyphAtlas::glyph(std::uint32_t faceId, const FontFace& face, char32_t c) {
  const std::uint64_t key = (static_cast<std::uint64_t>(faceId) << 32) | c;
  if (auto it = glyphs_.find(key); it != glyphs_.end()) return it->second;
  if (pixels_.empty()) pixels_.assign(static_cast<std::size_t>(size_) * size_ * 4, 0);
  AtlasGlyph g;
  GlyphBitmap bm;
  if (face.render(c, bm) && bm.width > 0 && bm.height > 0 && bm.width + 2 <= size_ && bm.height + 2 <= size_) {
    if (shelfX_ + bm.width + 1 > size_) {
      shelfX_ = 0;
      shelfY_ += shelfH_ + 1;
      shelfH_ = 0;
    }
    if (shelfY_ + bm.height + 1 > size_) {
      // Full: start again; the glyphs of the coming frames fill it anew.
      logInfo("text", "glyph atlas full ({} glyphs); starting it afresh", glyphs_.size());
      clear();
    }
    const int x0 = shelfX_ + 1, y0 = shelfY_ + 1;
    for (int y = 0; y < bm.height; ++y) {
      for (int x = 0; x < bm.width; ++x) {
        std::uint8_t* p = &pixels_[(static_cast<std::size_t>(y0 + y) * size_ + x0 + x) * 4];
        p[0] = p[1] = p[2] = 255;
        p[3] = bm.alpha[static_cast<std::size_t>(y) * bm.width + x];
      }
    }
    shelfX_ += bm.width + 1;
    shelfH_ = std::max(shelfH_, bm.height);
    const float s = static_cast<float>(size_);
    g = {true, {x0 / s, y0 / s}, {(x0 + bm.width) / s, (y0 + bm.height) / s}, bm.width, bm.height, bm.left, bm.top};
    dirty_ = true;
  }
  return glyphs_.emplace(key, g).first->second;
}

int GlyphAtlas::texture() {
  if (dirty_ || texture_ == 0) {
    if (pixels_.empty()) pixels_.assign(static_cast<std::size_t>(size_) * size_ * 4, 0);
    if (texture_ == 0)
      texture_ = createTexture(size_, size_, pixels_);
    else
      updateTexture(texture_, size_, size_, pixels_);
    dirty_ = false;
  }
  return texture_;
}

}  // namespace tarvok::engine
