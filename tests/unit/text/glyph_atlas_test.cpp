// The glyph atlas writes its glyphs in place and reports what it wrote: a device that copies
// only the reported rectangles holds the same picture as one that copies it whole.
#include "engine/text/glyph_atlas.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/render/textures.h"

namespace tarvok::testing {
namespace {

// Glyphs of a size and coverage that depend on the character, so that a misplaced copy shows.
class PatternFace final : public engine::FontFace {
 public:
  bool hasGlyph(char32_t) const override { return true; }
  engine::GlyphMetrics metrics(char32_t) const override { return {10}; }
  float ascent() const override { return 10; }
  float descent() const override { return 2; }
  bool render(char32_t c, engine::GlyphBitmap& out) const override {
    if (c == U' ') return false;  // blank: nothing to draw
    out.width = 3 + static_cast<int>(c % 9);
    out.height = 4 + static_cast<int>(c % 7);
    out.left = 0;
    out.top = out.height;
    out.alpha.resize(static_cast<std::size_t>(out.width) * out.height);
    for (std::size_t i = 0; i < out.alpha.size(); ++i) out.alpha[i] = static_cast<std::uint8_t>(c * 31 + i * 7 + 1);
    return true;
  }
};

// What a device keeps: its own copy of the pixels and the version it copied.
struct Mirror {
  std::vector<std::uint8_t> pixels;
  std::uint64_t version = 0;
  std::size_t copiedLast = 0;  // pixels copied by the last sync
  bool reports = true;         // tells the table what it copied, as the window's device does

  void sync(int texture) {
    const engine::TextureSource& s = *engine::textureSource(texture);
    copiedLast = 0;
    const bool inPlace = !pixels.empty() && engine::forEachChangeSince(s, version, [&](const engine::PixelRect& r) {
      for (int y = r.y; y < r.y + r.height; ++y) {
        const std::size_t at = (static_cast<std::size_t>(y) * s.width + r.x) * 4;
        std::memcpy(&pixels[at], &s.pixels[at], static_cast<std::size_t>(r.width) * 4);
      }
      copiedLast += static_cast<std::size_t>(r.area());
    });
    if (!inPlace) {
      pixels = s.pixels;
      copiedLast = static_cast<std::size_t>(s.width) * s.height;
    }
    version = s.version;
    if (reports) engine::textureCopied(texture, version);
  }
};

TEST(GlyphAtlasTest, ADeviceCopyingOnlyTheChangesHoldsTheSamePicture) {
  engine::GlyphAtlas atlas(256);
  const PatternFace face;
  Mirror device, late;  // late syncs only now and then, after many frames of changes
  late.reports = false;
  char32_t next = U'!';
  int frames = 0;
  // Frames that add a few glyphs each (from two faces), until the atlas fills and starts afresh,
  // and on past that.
  while (atlas.restarts() < 2) {
    const int restartsBefore = atlas.restarts();
    for (int i = 0; i < 1 + frames % 4; ++i) {
      const engine::AtlasGlyph g = atlas.glyph(1 + (i & 1), face, next++);
      EXPECT_TRUE(g.drawn);
      EXPECT_EQ(atlas.glyph(1 + (i & 1), face, next - 1).uvMin, g.uvMin) << "kept, not drawn again";
    }
    device.sync(atlas.texture());
    const engine::TextureSource& s = *engine::textureSource(atlas.texture());
    ASSERT_EQ(device.pixels, s.pixels) << "frame " << frames;
    if (frames % 23 == 0) {
      late.sync(atlas.texture());
      ASSERT_EQ(late.pixels, s.pixels) << "frame " << frames;
    }
    if (frames > 0 && atlas.restarts() == restartsBefore) {
      EXPECT_LT(device.copiedLast, s.pixels.size() / 4 / 50) << "a frame's glyphs copy a strip, not the atlas";
    }
    ++frames;
  }
  late.sync(atlas.texture());
  EXPECT_EQ(late.pixels, engine::textureSource(atlas.texture())->pixels);
  EXPECT_FALSE(atlas.glyph(1, face, U' ').drawn);
  // A frame without new glyphs copies nothing.
  device.sync(atlas.texture());
  EXPECT_EQ(device.copiedLast, 0u);
}

TEST(GlyphAtlasTest, ChangesJoinWhenTheyTouchAndStayBoundedWhenTheyDoNot) {
  const int id = engine::createTexture(256, 256, std::vector<std::uint8_t>(256 * 256 * 4, 0));
  const engine::TextureSource& s = *engine::textureSource(id);
  const std::uint64_t start = s.version;
  engine::textureChanged(id, {0, 0, 10, 10});
  engine::textureChanged(id, {10, 0, 10, 12});  // beside it on the shelf: one change
  ASSERT_EQ(s.changes.size(), 1u);
  EXPECT_EQ(s.changes[0].rect.width, 20);
  EXPECT_EQ(s.changes[0].rect.height, 12);
  engine::textureChanged(id, {250, 250, 20, 20});  // clipped to the picture
  EXPECT_EQ(s.changes.back().rect.width, 6);
  engine::textureChanged(id, {300, 0, 5, 5});  // wholly outside: nothing
  for (int i = 0; i < 40; ++i) engine::textureChanged(id, {(i * 97) % 240, (i * 61) % 240, 3, 3});
  EXPECT_LE(s.changes.size(), engine::kMaxTextureChanges);
  // Whoever held the first version still learns of every write, the first one included.
  std::int64_t covered = 0;
  bool first = false;
  EXPECT_TRUE(engine::forEachChangeSince(s, start, [&](const engine::PixelRect& r) {
    covered += r.area();
    first = first || (r.x == 0 && r.y == 0 && r.width >= 20 && r.height >= 12);
  }));
  EXPECT_TRUE(first);
  EXPECT_LT(covered, 256 * 256 * 2);
  // A whole new picture: every older copy is taken again whole.
  engine::updateTexture(id, 256, 256, std::vector<std::uint8_t>(256 * 256 * 4, 1));
  EXPECT_FALSE(engine::forEachChangeSince(s, start, [](const engine::PixelRect&) {}));
  EXPECT_TRUE(engine::forEachChangeSince(s, s.version, [](const engine::PixelRect&) { FAIL(); }));
}

}  // namespace
}  // namespace tarvok::testing
