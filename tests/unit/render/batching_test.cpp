// Turning sprites into runs: sorting, run breaks, masks, the quads of flipped and tiled sprites,
// the solid parts of sprites drawn without blending, and what opaque quads leave hidden.

#include <gtest/gtest.h>

#include "engine/render/atlas.h"
#include "engine/render/batcher.h"
#include "engine/render/render_system.h"

namespace tarvok::engine {
namespace {

Sprite square(int texture, float pixels = 16) {
  Sprite s;
  s.texture = texture;
  s.textureSize = {64, 32};
  s.rect = {0, 0, pixels, pixels};
  s.pixelsPerUnit = 16;
  return s;
}

struct Item {
  int layer, order;
  float depth;
  int texture;
  int material;
  MaskMode mask = MaskMode::None;
};

DrawList build(const std::vector<Item>& items) {
  Batcher b;
  DrawList out;
  b.begin();
  static int materials[4];
  for (const Item& i : items) {
    b.beginItem(i.layer, i.order, i.depth, BatchKey{i.texture, i.material ? &materials[i.material] : nullptr, i.mask},
                i.material);
    Sprite s = square(i.texture);
    SpriteQuadParams p;
    p.sprite = &s;
    // Each quad's x says which item it came from, to read the drawing order back.
    p.world = glm::translate(glm::mat4(1), Vec3(float(&i - items.data()) * 10, 0, 0));
    appendSpriteQuads(b, p);
  }
  b.finish(out, out.world);
  return out;
}

std::vector<int> drawOrder(const DrawList& l) {
  std::vector<int> order;
  for (std::size_t q = 0; q < l.vertices.size() / 4; ++q)
    order.push_back(int((l.vertices[q * 4].x + 0.5f) / 10 + 0.5f));
  return order;
}

TEST(Batching, OneTextureAndMaterialIsOneRunWhateverTheCount) {
  std::vector<Item> items;
  for (int i = 0; i < 1000; ++i) items.push_back({0, i % 7, float(i % 3), 1, 0});
  const DrawList l = build(items);
  ASSERT_EQ(l.world.runs.size(), 1u);
  EXPECT_EQ(l.world.runs[0].quadCount, 1000u);
  EXPECT_EQ(l.vertices.size(), 4000u);
}

TEST(Batching, SortsByLayerThenOrderThenFartherFirstThenSubmission) {
  const DrawList l = build({
      {1, 0, 0, 1, 0},  // 0: upper layer
      {0, 5, 0, 1, 0},  // 1: high order
      {0, 0, 0, 1, 0},  // 2: nearer
      {0, 0, 3, 1, 0},  // 3: farther
      {0, 0, 0, 1, 0},  // 4: same as 2, submitted later
  });
  EXPECT_EQ(drawOrder(l), (std::vector<int>{3, 2, 4, 1, 0}));
}

TEST(Batching, RunsBreakWhereTextureMaterialOrMaskChange) {
  const DrawList l = build({
      {0, 0, 0, 1, 0},
      {0, 1, 0, 1, 0},                    // joins
      {0, 2, 0, 2, 0},                    // other texture
      {0, 3, 0, 2, 1},                    // other material
      {0, 4, 0, 2, 1, MaskMode::Inside},  // other mask state
      {0, 5, 0, 2, 1, MaskMode::Inside},  // joins
  });
  ASSERT_EQ(l.world.runs.size(), 4u);
  EXPECT_EQ(l.world.runs[0].quadCount, 2u);
  EXPECT_EQ(l.world.runs[3].quadCount, 2u);
  EXPECT_EQ(l.world.runs[3].mask, MaskMode::Inside);
  EXPECT_TRUE(l.usesMask);
}

struct Corner {
  float x, y, u, v;
};

std::vector<Corner> quadsOf(const SpriteQuadParams& p) {
  Batcher b;
  DrawList out;
  b.begin();
  b.beginItem(0, 0, 0, {}, 0);
  appendSpriteQuads(b, p);
  b.finish(out, out.world);
  std::vector<Corner> c;
  for (const Vertex& v : out.vertices) c.push_back({v.x, v.y, v.u, v.v});
  return c;
}

TEST(Batching, SimpleSpritesSitOnTheirPivotAndFlipAboutIt) {
  Sprite s = square(1);
  s.pivot = {0.25f, 0};  // a 1x1 unit sprite, pivot near its left foot
  SpriteQuadParams p;
  p.sprite = &s;
  auto q = quadsOf(p);
  ASSERT_EQ(q.size(), 4u);
  EXPECT_FLOAT_EQ(q[0].x, -0.25f);  // bottom-left corner
  EXPECT_FLOAT_EQ(q[0].y, 0);
  EXPECT_FLOAT_EQ(q[2].x, 0.75f);  // top-right corner
  EXPECT_FLOAT_EQ(q[2].y, 1);
  EXPECT_FLOAT_EQ(q[0].u, 0);
  EXPECT_FLOAT_EQ(q[0].v, 0.5f);  // image rows run downward: the bottom edge is v = 16/32
  p.flipX = true;
  q = quadsOf(p);
  EXPECT_FLOAT_EQ(q[0].x, 0.25f);  // the left texel column now lands on the right
  EXPECT_FLOAT_EQ(q[2].x, -0.75f);
  EXPECT_FLOAT_EQ(q[0].u, 0);
  // A turn of 180 about y mirrors the same way.
  p.flipX = false;
  p.world = glm::mat4_cast(quatFromEuler({0, 180, 0}));
  q = quadsOf(p);
  EXPECT_NEAR(q[0].x, 0.25f, 1e-5f);
}

TEST(Batching, TrimmedSpritesDrawOnlyTheirOpaquePartInPlace) {
  Sprite s = square(1);  // 16x16 pixels at (0, 0), one unit, pivot in the middle
  s.trimmed = true;
  s.opaqueRect = {4, 0, 8, 4};  // the top band of the image, columns 4..11
  SpriteQuadParams p;
  p.sprite = &s;
  auto q = quadsOf(p);
  ASSERT_EQ(q.size(), 4u);
  EXPECT_FLOAT_EQ(q[0].x, -0.25f);
  EXPECT_FLOAT_EQ(q[0].y, 0.25f);  // the top quarter of the sprite
  EXPECT_FLOAT_EQ(q[2].x, 0.25f);
  EXPECT_FLOAT_EQ(q[2].y, 0.5f);
  EXPECT_FLOAT_EQ(q[0].u, 4.f / 64);
  EXPECT_FLOAT_EQ(q[0].v, 4.f / 32);
  EXPECT_FLOAT_EQ(q[2].v, 0);
  s.opaqueRect = {0, 0, 0, 0};  // nothing to see
  EXPECT_TRUE(quadsOf(p).empty());
}

TEST(Batching, TiledSpritesRepeatAcrossTheirSizeAndCutTheLastTile) {
  Sprite s = square(1, 16);  // one unit
  SpriteQuadParams p;
  p.sprite = &s;
  p.mode = SpriteDrawMode::Tiled;
  p.size = {2.5f, 1};
  auto q = quadsOf(p);
  ASSERT_EQ(q.size(), 12u);  // three tiles
  EXPECT_FLOAT_EQ(q[0].x, -1.25f);
  EXPECT_FLOAT_EQ(q[8 + 2].x, 1.25f);           // the last tile ends at the drawn size
  EXPECT_FLOAT_EQ(q[8 + 2].u, 0.5f * 16 / 64);  // and shows half the texture width
  p.size = {0, 1};
  EXPECT_TRUE(quadsOf(p).empty());
}

TEST(Batching, NineSliceKeepsBordersAndStretchesTheMiddle) {
  Sprite s = square(1);  // 16x16 pixels
  s.border = {4, 4, 4, 4};
  Batcher b;
  DrawList out;
  b.begin();
  UiDraw ui(b, [](const Material*) { return 0; });
  ui.slicedSprite(s, {0, 0}, {100, 40}, {1, 1, 1, 1});
  b.finish(out, out.ui);
  ASSERT_EQ(out.vertices.size(), 36u);             // nine quads
  EXPECT_FLOAT_EQ(out.vertices[0 * 4 + 2].x, 4);   // bottom-left corner piece: 4 pixels wide
  EXPECT_FLOAT_EQ(out.vertices[1 * 4 + 2].x, 96);  // the middle stretches
  EXPECT_FLOAT_EQ(out.vertices[1 * 4 + 2].u, 12.f / 64);
  // Too small for its borders: they shrink together and nothing turns inside out.
  out.clear();
  b.begin();
  ui.slicedSprite(s, {0, 0}, {4, 4}, {1, 1, 1, 1});
  b.finish(out, out.ui);
  for (std::size_t q = 0; q < out.vertices.size() / 4; ++q) EXPECT_LE(out.vertices[q * 4].x, out.vertices[q * 4 + 2].x);
  EXPECT_FLOAT_EQ(out.vertices.front().x, 0);
  EXPECT_FLOAT_EQ(out.vertices.back().y, 4);
}

// An RGBA image of the given alpha rows (one character per pixel: '.' 0, '+' 128, '#' 255).
struct AlphaImage {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;
  explicit AlphaImage(const std::vector<std::string>& rows) : width(int(rows[0].size())), height(int(rows.size())) {
    for (const std::string& row : rows)
      for (char c : row) pixels.insert(pixels.end(), {9, 9, 9, std::uint8_t(c == '#' ? 255 : c == '+' ? 128 : 0)});
  }
  SpriteCoverage measure() const {
    SpriteCoverage c{glm::vec4(0, 0, width, height), {}, {}};
    measureCoverage(pixels.data(), width, height, width * 4, c);
    return c;
  }
};

// Rows of `width` pixels: each band is a count of rows and the row's pattern, repeated across.
std::vector<std::string> rowsOf(int width, const std::vector<std::pair<int, std::string>>& bands) {
  std::vector<std::string> rows;
  for (const auto& [count, pattern] : bands) {
    std::string row;
    while (int(row.size()) < width) row += pattern;
    rows.insert(rows.end(), std::size_t(count), row.substr(0, std::size_t(width)));
  }
  return rows;
}

TEST(SolidParts, PiecesLeaveOutClearCellsAndKeepSolidOnesAPixelFromTheRest) {
  using P = Sprite::Piece;
  const std::string gap = std::string(32, '#') + std::string(64, '.') + std::string(32, '#');
  struct Case {
    const char* what;
    int width;
    std::vector<std::pair<int, std::string>> bands;  // top to bottom
    glm::vec4 opaque;
    std::vector<P> pieces;
  };
  const Case cases[] = {
      {"fully opaque: one solid piece", 64, {{64, "#"}}, {0, 0, 64, 64}, {P{{0, 0, 64, 64}, true}}},
      {"a skyline: clear sky, a soft row, then solid below a cell's margin",
       64,
       {{20, "."}, {1, "+"}, {43, "#"}},
       {0, 20, 64, 44},
       {P{{0, 20, 64, 16}, false}, P{{0, 36, 64, 28}, true}}},
      {"a clear gap between two walls is left out, its edges drawn blended",
       128,
       {{32, gap}},
       {0, 0, 128, 32},
       {P{{0, 0, 16, 32}, true}, P{{16, 0, 32, 32}, false}, P{{80, 0, 32, 32}, false}, P{{112, 0, 16, 32}, true}}},
      {"all soft: drawn whole", 64, {{64, "+"}}, {0, 0, 64, 64}, {}},
      {"too small for pieces", 24, {{24, "#"}}, {0, 0, 24, 24}, {}},
      {"nothing to see", 64, {{64, "."}}, {0, 0, 0, 0}, {}},
  };
  for (const Case& c : cases) {
    const SpriteCoverage got = AlphaImage(rowsOf(c.width, c.bands)).measure();
    EXPECT_EQ(got.opaque.z > 0, c.opaque.z > 0) << c.what;
    if (c.opaque.z > 0) {
      EXPECT_EQ(got.opaque, c.opaque) << c.what;
    }
    ASSERT_EQ(got.pieces.size(), c.pieces.size()) << c.what;
    for (std::size_t i = 0; i < c.pieces.size(); ++i) {
      EXPECT_EQ(got.pieces[i].rect, c.pieces[i].rect) << c.what << ", piece " << i;
      EXPECT_EQ(got.pieces[i].solid, c.pieces[i].solid) << c.what << ", piece " << i;
    }
  }
}

// The pixel area a list of quads covers (each quad from its bottom-left and top-right corners).
float areaOf(const std::vector<Corner>& q) {
  float area = 0;
  for (std::size_t i = 0; i + 3 < q.size(); i += 4) area += std::fabs((q[i + 2].x - q[i].x) * (q[i + 2].y - q[i].y));
  return area;
}

TEST(SolidParts, SolidAndRestTogetherDrawExactlyWhatTheWholeSpriteDraws) {
  // 32x32 pixels, two units: the top 8 rows soft, the rest solid.
  Sprite s = square(1, 32);
  s.textureSize = {64, 64};
  s.trimmed = true;
  s.opaqueRect = {0, 0, 32, 32};
  s.pieces = {{{0, 0, 32, 9}, false}, {{0, 9, 32, 23}, true}};
  s.hasSolidPieces = true;
  for (SpriteDrawMode mode : {SpriteDrawMode::Simple, SpriteDrawMode::Tiled}) {
    SpriteQuadParams p;
    p.sprite = &s;
    p.mode = mode;
    p.size = {5, 1.5f};  // tiled: two and a half tiles across, the top row cut off
    p.part = SpritePart::All;
    const auto all = quadsOf(p);
    p.part = SpritePart::Solid;
    const auto solid = quadsOf(p);
    p.part = SpritePart::Rest;
    const auto rest = quadsOf(p);
    ASSERT_FALSE(solid.empty());
    EXPECT_NEAR(areaOf(solid) + areaOf(rest), areaOf(all), 1e-4f);
    // The solid quads read only solid texels, and join the rest on the same edges.
    for (const Corner& c : solid) {
      EXPECT_GE(c.v * 64, 9 - 1e-3f);
      EXPECT_LE(c.v * 64, 32 + 1e-3f);
    }
    for (std::size_t i = 0; i < solid.size(); i += 4) {
      bool joined = false;
      for (std::size_t j = 0; j < rest.size(); j += 4) joined = joined || rest[j].y == solid[i + 3].y;
      if (mode == SpriteDrawMode::Simple) {
        EXPECT_TRUE(joined) << "the soft band sits right on the solid part";
      }
    }
  }
  // Without pieces there is nothing to draw unblended, and the rest is the whole sprite.
  s.pieces.clear();
  s.hasSolidPieces = false;
  SpriteQuadParams p;
  p.sprite = &s;
  p.part = SpritePart::Solid;
  EXPECT_TRUE(quadsOf(p).empty());
  p.part = SpritePart::Rest;
  EXPECT_EQ(quadsOf(p).size(), 4u);
}

TEST(SolidParts, TilesOutOfSightAreLeftOut) {
  Sprite s = square(1, 16);  // one unit
  SpriteQuadParams p;
  p.sprite = &s;
  p.mode = SpriteDrawMode::Tiled;
  p.size = {10, 1};  // from -5 to 5
  const Bounds2 view{{-5, -1}, {-3.5f, 1}};
  p.cull = &view;
  const auto q = quadsOf(p);
  ASSERT_EQ(q.size(), 8u);  // the two tiles the view touches
  EXPECT_FLOAT_EQ(q[0].x, -5);
  EXPECT_FLOAT_EQ(q[4 + 2].x, -3);
}

TEST(SolidParts, ASplitSpriteCountsAsOnePicture) {
  Sprite s = square(1, 32);
  s.trimmed = true;
  s.opaqueRect = {0, 0, 32, 32};
  s.pieces = {{{0, 0, 32, 9}, false}, {{0, 9, 32, 23}, true}};
  s.hasSolidPieces = true;
  Batcher b;
  DrawList out;
  b.begin();
  SpriteQuadParams p;
  p.sprite = &s;
  b.beginItem(0, 0, 0, BatchKey{1, nullptr, MaskMode::None, BlendMode::Opaque}, 0);
  p.part = SpritePart::Solid;
  appendSpriteQuads(b, p);
  b.beginItem(0, 0, 0, BatchKey{1, nullptr, MaskMode::None, BlendMode::Alpha}, 0);
  p.part = SpritePart::Rest;
  appendSpriteQuads(b, p);
  b.finish(out, out.world);
  EXPECT_EQ(out.images, 1u);
  ASSERT_EQ(out.world.runs.size(), 2u);  // drawn unblended first, then the soft band over it
  EXPECT_EQ(out.world.runs[0].blend, BlendMode::Opaque);
  EXPECT_EQ(out.world.runs[1].blend, BlendMode::Alpha);
}

// What the picture shows at a point: the quads drawn there from the last opaque one on, each with
// its texture and the texture coordinates at the point.
struct Layer {
  int texture;
  float u, v;
};
std::vector<Layer> seenAt(const DrawList& l, float x, float y) {
  std::vector<Layer> seen;
  for (const DrawRun& run : l.world.runs) {
    for (std::uint32_t q = run.firstQuad; q < run.firstQuad + run.quadCount; ++q) {
      const Vertex* v = &l.vertices[q * 4];
      const float x0 = std::min(v[0].x, v[1].x), x1 = std::max(v[0].x, v[1].x);
      const float y0 = std::min(v[0].y, v[3].y), y1 = std::max(v[0].y, v[3].y);
      if (x < x0 || x >= x1 || y < y0 || y >= y1) continue;
      const float fx = (x - v[0].x) / (v[1].x - v[0].x), fy = (y - v[0].y) / (v[3].y - v[0].y);
      if (run.blend == BlendMode::Opaque) seen.clear();
      seen.push_back({run.texture, v[0].u + (v[1].u - v[0].u) * fx, v[0].v + (v[3].v - v[0].v) * fy});
    }
  }
  return seen;
}

struct Box {
  int order;
  BlendMode blend;
  float x0, y0, x1, y1;
  MaskMode mask = MaskMode::None;
};

// Each box one item of its own texture (its order), its texture coordinates running over [0, 1].
DrawList drawBoxes(const std::vector<Box>& boxes, float coverArea) {
  Batcher b;
  DrawList out;
  b.begin();
  for (const Box& x : boxes) {
    b.beginItem(0, x.order, 0, BatchKey{x.order, nullptr, x.mask, x.blend}, 0);
    b.quad({x.x0, x.y0, 0, 1, 0xffffffffu}, {x.x1, x.y0, 1, 1, 0xffffffffu}, {x.x1, x.y1, 1, 0, 0xffffffffu},
           {x.x0, x.y1, 0, 0, 0xffffffffu});
  }
  b.finish(out, out.world, coverArea);
  return out;
}

TEST(HiddenParts, LeavingOutWhatOpaqueBoxesCoverChangesNothingSeen) {
  // Backdrops of random boxes: a sky, rows of opaque buildings standing on the ground, blended
  // things between them, on a grid of whole units so that edges meet.
  std::uint32_t seed = 7;
  const auto next = [&seed](int n) {
    seed = seed * 1664525u + 1013904223u;
    return int((seed >> 8) % std::uint32_t(n));
  };
  float leftOut = 0;
  for (int scene = 0; scene < 40; ++scene) {
    std::vector<Box> boxes{{0, BlendMode::Opaque, 0, 0, 32, 18}};
    for (int i = 1; i < 30; ++i) {
      const bool opaque = next(3) != 0;
      const float x0 = float(next(32)), w = float(1 + next(12)), y0 = next(2) ? 0.f : float(next(18));
      boxes.push_back({i, opaque ? BlendMode::Opaque : BlendMode::Alpha, x0, y0, x0 + w, y0 + float(1 + next(14)),
                       next(12) == 0 ? MaskMode::Inside : MaskMode::None});
    }
    const DrawList all = drawBoxes(boxes, 0), cut = drawBoxes(boxes, 1);
    const auto area = [](const DrawList& l) {
      float a = 0;
      for (std::size_t q = 0; q < l.vertices.size(); q += 4)
        a += std::fabs((l.vertices[q + 2].x - l.vertices[q].x) * (l.vertices[q + 2].y - l.vertices[q].y));
      return a;
    };
    leftOut += area(all) - area(cut);
    for (float y = 0.25f; y < 18; y += 0.5f) {
      for (float x = 0.25f; x < 32; x += 0.5f) {
        const auto a = seenAt(all, x, y), c = seenAt(cut, x, y);
        ASSERT_EQ(a.size(), c.size()) << "scene " << scene << " at " << x << ", " << y;
        for (std::size_t i = 0; i < a.size(); ++i) {
          ASSERT_EQ(a[i].texture, c[i].texture) << "scene " << scene << " at " << x << ", " << y;
          ASSERT_NEAR(a[i].u, c[i].u, 1e-5f);
          ASSERT_NEAR(a[i].v, c[i].v, 1e-5f);
        }
      }
    }
  }
  EXPECT_GT(leftOut, 40 * 32 * 18 * 0.2f) << "the scenes leave a good part out, or they test nothing";
}

TEST(HiddenParts, CoveredQuadsAreDroppedOrCutAndOthersKeptWhole) {
  using B = BlendMode;
  const float sky = 32 * 18;
  struct Case {
    const char* what;
    std::vector<Box> boxes;  // the first one is the sky, 32 x 18
    float skyArea;           // what is left of it
    std::size_t skyPieces;
  };
  const Case cases[] = {
      {"covered whole", {{0, B::Alpha, 0, 0, 32, 18}, {1, B::Opaque, -1, -1, 40, 20}}, 0, 0},
      {"covered across its height on the left",
       {{0, B::Alpha, 0, 0, 32, 18}, {1, B::Opaque, -1, -1, 8, 20}},
       24 * 18,
       1},
      {"two buildings on the ground leave a skyline: four pieces, each from the top it stands on",
       {{0, B::Opaque, 0, 0, 32, 18}, {1, B::Opaque, 4, -2, 12, 14}, {2, B::Opaque, 12, 0, 20, 10}},
       sky - 8 * 14 - 8 * 10,
       4},
      {"a box floating in the middle leaves it whole",
       {{0, B::Opaque, 0, 0, 32, 18}, {1, B::Opaque, 8, 4, 24, 14}},
       sky,
       1},
      {"a blended box covers nothing", {{0, B::Opaque, 0, 0, 32, 18}, {1, B::Alpha, -1, -1, 40, 20}}, sky, 1},
      {"a box drawn before covers nothing", {{1, B::Opaque, 0, 0, 32, 18}, {0, B::Opaque, -1, -1, 40, 20}}, sky, 1},
      {"a masked box covers nothing",
       {{0, B::Opaque, 0, 0, 32, 18}, {1, B::Opaque, -1, -1, 40, 20, MaskMode::Inside}},
       sky,
       1},
  };
  for (const Case& c : cases) {
    const DrawList l = drawBoxes(c.boxes, 1);
    float area = 0;
    std::size_t pieces = 0;
    for (const DrawRun& run : l.world.runs) {
      if (run.texture != c.boxes[0].order) continue;
      for (std::uint32_t q = run.firstQuad; q < run.firstQuad + run.quadCount; ++q, ++pieces) {
        const Vertex* v = &l.vertices[q * 4];
        area += std::fabs((v[2].x - v[0].x) * (v[2].y - v[0].y));
      }
    }
    EXPECT_FLOAT_EQ(area, c.skyArea) << c.what;
    EXPECT_EQ(pieces, c.skyPieces) << c.what;
  }
  // Boxes smaller than the area asked for hide nothing: the sky stays one quad.
  const DrawList small = drawBoxes({{0, B::Opaque, 0, 0, 32, 18}, {1, B::Opaque, -1, -1, 40, 20}}, 42 * 22);
  EXPECT_EQ(small.vertices.size(), 8u);
}

}  // namespace
}  // namespace tarvok::engine
