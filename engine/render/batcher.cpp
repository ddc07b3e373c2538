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

namespace {

// The box of an axis-aligned quad whose texture coordinates follow its sides (u along x, v along
// y) and whose corners share one colour: the quads that can be cut without changing a pixel.
bool plainBox(const Vertex* v, float& x0, float& y0, float& x1, float& y1) {
  const Vertex &bl = v[0], &br = v[1], &tr = v[2], &tl = v[3];
  if (bl.x != tl.x || br.x != tr.x || bl.y != br.y || tl.y != tr.y) return false;
  if (bl.u != tl.u || br.u != tr.u || bl.v != br.v || tl.v != tr.v) return false;
  if (bl.rgba != br.rgba || bl.rgba != tr.rgba || bl.rgba != tl.rgba) return false;
  x0 = std::min(bl.x, br.x);
  x1 = std::max(bl.x, br.x);
  y0 = std::min(bl.y, tl.y);
  y1 = std::max(bl.y, tl.y);
  return x1 > x0 && y1 > y0;
}

// Moves the quad's sides to x0..x1, y0..y1 (inside where they were), the texture coordinates
// with them.
void cutTo(Vertex* v, float x0, float y0, float x1, float y1) {
  const float ax = std::min(v[0].x, v[1].x), bx = std::max(v[0].x, v[1].x);
  const float ay = std::min(v[0].y, v[3].y), by = std::max(v[0].y, v[3].y);
  const float uA = v[0].x == ax ? v[0].u : v[1].u, uB = v[0].x == ax ? v[1].u : v[0].u;
  const float vA = v[0].y == ay ? v[0].v : v[3].v, vB = v[0].y == ay ? v[3].v : v[0].v;
  const float u0 = uA + (uB - uA) * ((x0 - ax) / (bx - ax)), u1 = uA + (uB - uA) * ((x1 - ax) / (bx - ax));
  const float v0 = vA + (vB - vA) * ((y0 - ay) / (by - ay)), v1 = vA + (vB - vA) * ((y1 - ay) / (by - ay));
  for (int k = 0; k < 4; ++k) {
    Vertex& c = v[k];
    const bool left = c.x == ax, bottom = c.y == ay;
    c.x = left ? x0 : x1;
    c.u = left ? u0 : u1;
    c.y = bottom ? y0 : y1;
    c.v = bottom ? v0 : v1;
  }
}

// The largest opaque boxes of a frame are enough to find what a backdrop leaves hidden; more only
// cost time.
constexpr std::size_t kMaxCovers = 48;

}  // namespace

void Batcher::leaveOutCovered(float coverArea) {
  covers_.clear();
  for (std::uint32_t rank = 0; rank < sorted_.size(); ++rank) {
    const Item& item = items_[sorted_[rank]];
    if (item.key.blend != BlendMode::Opaque || item.key.mask != MaskMode::None) continue;
    const std::size_t first = covers_.size();
    for (std::uint32_t q = 0; q < item.quadCount; ++q) {
      Cover c{0, 0, 0, 0, rank};
      if (plainBox(&scratch_[item.firstVertex + q * 4], c.x0, c.y0, c.x1, c.y1)) covers_.push_back(c);
    }
    if (covers_.size() == first) continue;
    // Boxes of one item side by side in a row (the tiles of a backdrop) cover as one.
    std::sort(covers_.begin() + std::ptrdiff_t(first), covers_.end(), [](const Cover& a, const Cover& b) {
      return a.y0 != b.y0 ? a.y0 < b.y0 : a.y1 != b.y1 ? a.y1 < b.y1 : a.x0 < b.x0;
    });
    std::size_t kept = first;
    for (std::size_t i = first; i < covers_.size(); ++i) {
      const Cover& c = covers_[i];
      if (kept > first && covers_[kept - 1].y0 == c.y0 && covers_[kept - 1].y1 == c.y1 &&
          covers_[kept - 1].x1 == c.x0) {
        covers_[kept - 1].x1 = c.x1;
      } else {
        covers_[kept++] = covers_[i];
      }
    }
    covers_.resize(kept);
    covers_.erase(std::remove_if(covers_.begin() + std::ptrdiff_t(first), covers_.end(),
                                 [coverArea](const Cover& c) { return (c.x1 - c.x0) * (c.y1 - c.y0) < coverArea; }),
                  covers_.end());
  }
  if (covers_.empty()) return;
  dropped_.assign(scratch_.size() / 4, 0);
  anyDropped_ = true;
  if (covers_.size() > kMaxCovers) {
    const auto area = [](const Cover& c) { return (c.x1 - c.x0) * (c.y1 - c.y0); };
    std::nth_element(covers_.begin(), covers_.begin() + kMaxCovers, covers_.end(),
                     [&](const Cover& a, const Cover& b) { return area(a) > area(b); });
    covers_.resize(kMaxCovers);
  }
  for (std::uint32_t rank = 0; rank < sorted_.size(); ++rank) {
    const Item& item = items_[sorted_[rank]];
    if (item.key.mask != MaskMode::None) continue;
    for (std::uint32_t q = 0; q < item.quadCount; ++q) {
      Vertex* v = &scratch_[item.firstVertex + q * 4];
      float x0, y0, x1, y1;
      if (!plainBox(v, x0, y0, x1, y1)) continue;
      const float ox0 = x0, oy0 = y0, ox1 = x1, oy1 = y1;
      bool gone = false;
      for (const Cover& c : covers_) {
        if (c.rank <= rank || c.x0 >= x1 || c.x1 <= x0 || c.y0 >= y1 || c.y1 <= y0) continue;
        const bool acrossY = c.y0 <= y0 && c.y1 >= y1, acrossX = c.x0 <= x0 && c.x1 >= x1;
        if (acrossX && acrossY) {
          gone = true;
          break;
        }
        // Covered across a whole side: what is left is one box.
        if (acrossY && c.x0 <= x0)
          x0 = c.x1;
        else if (acrossY && c.x1 >= x1)
          x1 = c.x0;
        else if (acrossX && c.y0 <= y0)
          y0 = c.y1;
        else if (acrossX && c.y1 >= y1)
          y1 = c.y0;
      }
      if (gone) {
        dropped_[item.firstVertex / 4 + q] = 1;
        continue;
      }
      const Vertex whole[4] = {v[0], v[1], v[2], v[3]};
      const int pieces = skyline(whole, rank, x0, y0, x1, y1, v);
      if (pieces == 0) {
        dropped_[item.firstVertex / 4 + q] = 1;
      } else if (pieces < 0 && (x0 != ox0 || y0 != oy0 || x1 != ox1 || y1 != oy1)) {
        cutTo(v, x0, y0, x1, y1);
      }
    }
  }
}

int Batcher::skyline(const Vertex* whole, std::uint32_t rank, float x0, float y0, float x1, float y1, Vertex* v) {
  // The boxes standing on the quad's bottom side (a row of buildings in front of the sky) cover
  // a skyline: above each stretch between their sides, the quad shows from the highest top on.
  // Worth it only when they cover a good part of the quad and leave it in a few pieces.
  edges_.clear();
  float coveredArea = 0;
  for (const Cover& c : covers_) {
    if (c.rank <= rank || c.y0 > y0 || c.y1 <= y0 || c.x0 >= x1 || c.x1 <= x0) continue;
    edges_.push_back(std::max(c.x0, x0));
    edges_.push_back(std::min(c.x1, x1));
    coveredArea += (std::min(c.x1, x1) - std::max(c.x0, x0)) * (std::min(c.y1, y1) - y0);
  }
  constexpr std::size_t kMostPieces = 24;
  if (edges_.size() < 2 || coveredArea < 0.25f * (x1 - x0) * (y1 - y0) || edges_.size() > 2 * kMostPieces) return -1;
  edges_.push_back(x0);
  edges_.push_back(x1);
  std::sort(edges_.begin(), edges_.end());
  edges_.erase(std::unique(edges_.begin(), edges_.end()), edges_.end());
  // Each stretch's bottom: the highest cover top over the whole stretch (covers overlap freely).
  pieces_.clear();
  for (std::size_t i = 0; i + 1 < edges_.size(); ++i) {
    const float a = edges_[i], b = edges_[i + 1];
    float bottom = y0;
    for (const Cover& c : covers_) {
      if (c.rank <= rank || c.y0 > y0 || c.y1 <= y0 || c.x0 > a || c.x1 < b) continue;
      bottom = std::max(bottom, c.y1);
    }
    if (bottom >= y1) continue;
    if (!pieces_.empty() && pieces_.back().x1 == a && pieces_.back().y0 == bottom) {
      pieces_.back().x1 = b;
    } else {
      pieces_.push_back(Cover{a, bottom, b, y1, rank});
    }
  }
  for (std::size_t i = 0; i < pieces_.size(); ++i) {
    Vertex* out = v;
    if (i > 0) {
      extra_.push_back(Extra{rank, {}});
      out = extra_.back().vertices;
    }
    std::copy(whole, whole + 4, out);
    cutTo(out, pieces_[i].x0, pieces_[i].y0, pieces_[i].x1, pieces_[i].y1);
  }
  return static_cast<int>(pieces_.size());
}

void Batcher::finish(DrawList& out, DrawPass& pass, float coverArea) {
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
  anyDropped_ = false;
  extra_.clear();
  if (coverArea > 0) leaveOutCovered(coverArea);
  std::size_t nextExtra = 0;
  out.vertices.reserve(out.vertices.size() + scratch_.size());
  DrawRun* run = nullptr;
  BatchKey runKey;
  for (std::uint32_t rank = 0; rank < sorted_.size(); ++rank) {
    const Item& item = items_[sorted_[rank]];
    const auto firstQuad = static_cast<std::uint32_t>(out.vertices.size() / 4);
    std::uint32_t shown = 0;
    const auto from = scratch_.begin() + item.firstVertex;
    if (!anyDropped_) {
      out.vertices.insert(out.vertices.end(), from, from + item.quadCount * 4);
      shown = item.quadCount;
    } else {
      for (std::uint32_t q = 0; q < item.quadCount; ++q) {
        if (dropped_[item.firstVertex / 4 + q]) continue;
        out.vertices.insert(out.vertices.end(), from + q * 4, from + q * 4 + 4);
        ++shown;
      }
    }
    for (; nextExtra < extra_.size() && extra_[nextExtra].rank == rank; ++nextExtra, ++shown)
      out.vertices.insert(out.vertices.end(), extra_[nextExtra].vertices, extra_[nextExtra].vertices + 4);
    if (shown == 0) continue;
    if (!run || !(runKey == item.key)) {
      pass.runs.push_back(DrawRun{item.key.texture, item.material, item.key.mask, item.key.blend, firstQuad, 0});
      run = &pass.runs.back();
      runKey = item.key;
    }
    run->quadCount += shown;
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
