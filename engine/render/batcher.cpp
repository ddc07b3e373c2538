#include "engine/render/batcher.h"

#include <algorithm>
#include <cmath>

namespace tarvok::engine {

void Batcher::begin() {
  items_.clear();
  scratch_.clear();
  images_ = 0;
}

void Batcher::beginItem(int sortingLayer, int order, float depth, const BatchKey& key, int materialSnapshot) {
  items_.push_back(Item{sortingLayer, order, depth, static_cast<std::uint32_t>(items_.size()), key, materialSnapshot,
                        static_cast<std::uint32_t>(scratch_.size()), 0});
}

void Batcher::quad(const Vertex& bl, const Vertex& br, const Vertex& tr, const Vertex& tl) {
  scratch_.push_back(bl);
  scratch_.push_back(br);
  scratch_.push_back(tr);
  scratch_.push_back(tl);
  ++items_.back().quadCount;
}

void Batcher::finish(DrawList& out, DrawPass& pass) {
  sorted_.resize(items_.size());
  for (std::uint32_t i = 0; i < sorted_.size(); ++i) sorted_[i] = i;
  const auto before = [this](std::uint32_t a, std::uint32_t b) {
    const Item& x = items_[a];
    const Item& y = items_[b];
    if (x.layer != y.layer) return x.layer < y.layer;
    if (x.order != y.order) return x.order < y.order;
    if (x.depth != y.depth) return x.depth > y.depth;  // farther (larger z) first
    return x.serial < y.serial;
  };
  // Most frames submit in an order that is already right.
  if (!std::is_sorted(sorted_.begin(), sorted_.end(), before)) std::sort(sorted_.begin(), sorted_.end(), before);
  out.vertices.reserve(out.vertices.size() + scratch_.size());
  DrawRun* run = nullptr;
  BatchKey runKey;
  for (std::uint32_t index : sorted_) {
    const Item& item = items_[index];
    if (item.quadCount == 0) continue;
    const auto firstQuad = static_cast<std::uint32_t>(out.vertices.size() / 4);
    out.vertices.insert(out.vertices.end(), scratch_.begin() + item.firstVertex,
                        scratch_.begin() + item.firstVertex + item.quadCount * 4);
    if (!run || !(runKey == item.key)) {
      pass.runs.push_back(DrawRun{item.key.texture, item.material, item.key.mask, item.key.blend, firstQuad, 0});
      run = &pass.runs.back();
      runKey = item.key;
    }
    run->quadCount += item.quadCount;
    if (item.key.mask != MaskMode::None) out.usesMask = true;
  }
  out.images += images_;
  begin();
}

void spriteLocalRect(const SpriteQuadParams& p, Vec2& min, Vec2& max) {
  const Vec2 size = p.mode == SpriteDrawMode::Tiled ? p.size : p.sprite->size();
  min = {-p.sprite->pivot.x * size.x, -p.sprite->pivot.y * size.y};
  max = min + size;
}

namespace {

// A box of the sprite's pixels: x to the right and y upward from the bottom-left corner of its rect.
struct PixelBox {
  float x0, y0, x1, y1;
  bool empty() const { return x1 <= x0 || y1 <= y0; }
};

PixelBox intersect(const PixelBox& a, const PixelBox& b) {
  return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

// A rectangle of the image (x, y, w, h from its top-left corner) as a box of the sprite's pixels.
PixelBox boxOf(const Sprite& s, const glm::vec4& r) {
  const float x0 = r.x - s.rect.x, y0 = (s.rect.y + s.rect.w) - (r.y + r.w);
  return {x0, y0, x0 + r.z, y0 + r.w};
}

}  // namespace

void appendSpriteQuads(Batcher& batcher, const SpriteQuadParams& p) {
  if (!p.sprite) return;
  const Sprite& s = *p.sprite;
  const std::uint32_t rgba = packColor(p.color);
  const float fx = p.flipX ? -1.f : 1.f;
  const float fy = p.flipY ? -1.f : 1.f;
  const glm::mat4& m = p.world;
  auto vertex = [&](float x, float y, float u, float v) {
    const float lx = x * fx, ly = y * fy;
    return Vertex{m[0][0] * lx + m[1][0] * ly + m[3][0], m[0][1] * lx + m[1][1] * ly + m[3][1], u, v, rgba};
  };
  // Only what shows: fully transparent borders would cost fill and change nothing.
  const bool trimmed = s.trimmed;
  if (trimmed && (s.opaqueRect.z <= 0 || s.opaqueRect.w <= 0)) return;
  const PixelBox shown = trimmed ? boxOf(s, s.opaqueRect) : PixelBox{0, 0, s.rect.z, s.rect.w};
  if (p.part == SpritePart::Solid && !s.hasSolidPieces) return;
  const bool pieces = trimmed && !s.pieces.empty();
  const float ppu = s.pixelsPerUnit;
  // One drawn cell: the sprite's pixels [0, w] x [0, h] over the local box [x0, x1] x [y0, y1]
  // (a whole sprite, or a tile cut to fit). Its edges keep their exact places, so neighbours
  // join without a seam.
  auto cell = [&](float x0, float y0, float x1, float y1, float w, float h) {
    if (p.cull) {
      // Out of sight (the far tiles of a long tiled sprite): nothing to draw.
      Vec2 lo{1e30f, 1e30f}, hi{-1e30f, -1e30f};
      for (const Vec2 c : {Vec2(x0, y0), Vec2(x1, y0), Vec2(x1, y1), Vec2(x0, y1)}) {
        const Vec2 w2{m[0][0] * c.x * fx + m[1][0] * c.y * fy + m[3][0],
                      m[0][1] * c.x * fx + m[1][1] * c.y * fy + m[3][1]};
        lo = glm::min(lo, w2);
        hi = glm::max(hi, w2);
      }
      if (hi.x < p.cull->min.x || lo.x > p.cull->max.x || hi.y < p.cull->min.y || lo.y > p.cull->max.y) return;
    }
    auto lx = [&](float px) { return px <= 0 ? x0 : px >= w ? x1 : x0 + px / ppu; };
    auto ly = [&](float py) { return py <= 0 ? y0 : py >= h ? y1 : y0 + py / ppu; };
    auto quad = [&](const PixelBox& b) {
      if (b.empty()) return;
      const float u0 = (s.rect.x + b.x0) / s.textureSize.x, u1 = (s.rect.x + b.x1) / s.textureSize.x;
      const float vBottom = (s.rect.y + s.rect.w - b.y0) / s.textureSize.y;
      const float vTop = (s.rect.y + s.rect.w - b.y1) / s.textureSize.y;
      batcher.quad(vertex(lx(b.x0), ly(b.y0), u0, vBottom), vertex(lx(b.x1), ly(b.y0), u1, vBottom),
                   vertex(lx(b.x1), ly(b.y1), u1, vTop), vertex(lx(b.x0), ly(b.y1), u0, vTop));
    };
    const PixelBox a = intersect(PixelBox{0, 0, w, h}, shown);
    if (a.empty()) return;
    if (p.part != SpritePart::Rest) batcher.countImage();  // a split sprite counts once
    if (!pieces) {
      if (p.part != SpritePart::Solid) quad(a);
      return;
    }
    for (const Sprite::Piece& piece : s.pieces) {
      if ((p.part == SpritePart::Solid && !piece.solid) || (p.part == SpritePart::Rest && piece.solid)) continue;
      quad(intersect(a, boxOf(s, piece.rect)));
    }
  };
  Vec2 min, max;
  spriteLocalRect(p, min, max);
  if (p.mode == SpriteDrawMode::Simple) {
    cell(min.x, min.y, max.x, max.y, s.rect.z, s.rect.w);
    return;
  }
  const Vec2 tile = s.size();
  if (tile.x <= 0 || tile.y <= 0 || p.size.x <= 0 || p.size.y <= 0) return;
  // A drawn size far beyond its tile would flood the frame; such a size is a content mistake.
  constexpr float kMaxTiles = 4096;
  const float cols = std::ceil(p.size.x / tile.x - 1e-4f), rows = std::ceil(p.size.y / tile.y - 1e-4f);
  if (cols * rows > kMaxTiles) return;
  for (float y0 = min.y; y0 < max.y - 1e-5f; y0 += tile.y) {
    const float y1 = std::min(y0 + tile.y, max.y);
    const float h = y1 - y0 >= tile.y ? s.rect.w : s.rect.w * ((y1 - y0) / tile.y);  // the cut tile keeps its bottom
    for (float x0 = min.x; x0 < max.x - 1e-5f; x0 += tile.x) {
      const float x1 = std::min(x0 + tile.x, max.x);
      const float w = x1 - x0 >= tile.x ? s.rect.z : s.rect.z * ((x1 - x0) / tile.x);  // and its left part
      cell(x0, y0, x1, y1, w, h);
    }
  }
}

}  // namespace tarvok::engine
