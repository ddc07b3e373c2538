#include "engine/render/batcher.h"

#include <algorithm>
#include <cmath>

namespace tarvok::engine {

void Batcher::begin() {
  items_.clear();
  scratch_.clear();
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
  begin();
}

namespace {

struct UvRect {
  float u0, v0, u1, v1;  // u0,v1 = bottom-left; u1,v0 = top-right (v grows downward in the image)
};

UvRect uvOf(const Sprite& s) {
  return {s.rect.x / s.textureSize.x, s.rect.y / s.textureSize.y, (s.rect.x + s.rect.z) / s.textureSize.x,
          (s.rect.y + s.rect.w) / s.textureSize.y};
}

}  // namespace

void spriteLocalRect(const SpriteQuadParams& p, Vec2& min, Vec2& max) {
  const Vec2 size = p.mode == SpriteDrawMode::Tiled ? p.size : p.sprite->size();
  min = {-p.sprite->pivot.x * size.x, -p.sprite->pivot.y * size.y};
  max = min + size;
}

void appendSpriteQuads(Batcher& batcher, const SpriteQuadParams& p) {
  if (!p.sprite) return;
  const std::uint32_t rgba = packColor(p.color);
  const float fx = p.flipX ? -1.f : 1.f;
  const float fy = p.flipY ? -1.f : 1.f;
  const glm::mat4& m = p.world;
  auto vertex = [&](float x, float y, float u, float v) {
    const float lx = x * fx, ly = y * fy;
    return Vertex{m[0][0] * lx + m[1][0] * ly + m[3][0], m[0][1] * lx + m[1][1] * ly + m[3][1], u, v, rgba};
  };
  const UvRect uv = uvOf(*p.sprite);
  Vec2 min, max;
  spriteLocalRect(p, min, max);
  if (p.mode == SpriteDrawMode::Simple) {
    // Only the opaque part: fully transparent borders would cost fill and change nothing.
    const Sprite& s = *p.sprite;
    const glm::vec4 o = s.opaqueRect;
    if (s.trimmed && (o.z <= 0 || o.w <= 0)) return;
    if (s.trimmed && o != s.rect) {
      const float ppu = s.pixelsPerUnit;
      const float x0 = min.x + (o.x - s.rect.x) / ppu, x1 = x0 + o.z / ppu;
      const float y0 = min.y + ((s.rect.y + s.rect.w) - (o.y + o.w)) / ppu, y1 = y0 + o.w / ppu;
      const float u0 = o.x / s.textureSize.x, u1 = (o.x + o.z) / s.textureSize.x;
      const float vTop = o.y / s.textureSize.y, vBottom = (o.y + o.w) / s.textureSize.y;
      batcher.quad(vertex(x0, y0, u0, vBottom), vertex(x1, y0, u1, vBottom), vertex(x1, y1, u1, vTop),
                   vertex(x0, y1, u0, vTop));
      return;
    }
    batcher.quad(vertex(min.x, min.y, uv.u0, uv.v1), vertex(max.x, min.y, uv.u1, uv.v1),
                 vertex(max.x, max.y, uv.u1, uv.v0), vertex(min.x, max.y, uv.u0, uv.v0));
    return;
  }
  const Vec2 tile = p.sprite->size();
  if (tile.x <= 0 || tile.y <= 0 || p.size.x <= 0 || p.size.y <= 0) return;
  // A drawn size far beyond its tile would flood the frame; such a size is a content mistake.
  constexpr float kMaxTiles = 4096;
  const float cols = std::ceil(p.size.x / tile.x - 1e-4f), rows = std::ceil(p.size.y / tile.y - 1e-4f);
  if (cols * rows > kMaxTiles) return;
  for (float y0 = min.y; y0 < max.y - 1e-5f; y0 += tile.y) {
    const float y1 = std::min(y0 + tile.y, max.y);
    const float fracY = (y1 - y0) / tile.y;
    const float vTop = uv.v1 - (uv.v1 - uv.v0) * fracY;  // the cut tile keeps its bottom part
    for (float x0 = min.x; x0 < max.x - 1e-5f; x0 += tile.x) {
      const float x1 = std::min(x0 + tile.x, max.x);
      const float uRight = uv.u0 + (uv.u1 - uv.u0) * ((x1 - x0) / tile.x);
      batcher.quad(vertex(x0, y0, uv.u0, uv.v1), vertex(x1, y0, uRight, uv.v1), vertex(x1, y1, uRight, vTop),
                   vertex(x0, y1, uv.u0, vTop));
    }
  }
}

}  // namespace tarvok::engine
