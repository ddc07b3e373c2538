#pragma once
// Turns a frame's sprites into runs: items are sorted by sorting layer, order, then depth
// (farther first), ties in submission order; neighbours that share texture, material, blend and
// mask state become one run.

#include <cstdint>
#include <vector>

#include "engine/render/draw_list.h"
#include "platform/sprites.h"

namespace tarvok::engine {

struct BatchKey {
  int texture = 0;
  const void* material = nullptr;  // identity of the material (null: the default)
  MaskMode mask = MaskMode::None;
  BlendMode blend = BlendMode::Alpha;
  friend bool operator==(const BatchKey&, const BatchKey&) = default;
};

class Batcher {
 public:
  void begin();
  // Starts an item; its quads follow with quad(). Returns the index of the item.
  void beginItem(int sortingLayer, int order, float depth, const BatchKey& key, int materialSnapshot);
  void quad(const Vertex& bl, const Vertex& br, const Vertex& tr, const Vertex& tl);
  // Counts one picture drawn (a sprite, a tile, a glyph), however many quads it takes.
  void countImage() { ++images_; }
  // Sorts and appends the runs to the pass and the vertices to the list. With a coverArea, what
  // an opaque box at least that large (in the pass's units squared) covers is left out of the
  // quads drawn before it (see leaveOutCovered); small boxes hide too little to pay for the search.
  void finish(DrawList& out, DrawPass& pass, float coverArea = 0);
  std::size_t itemCount() const { return items_.size(); }

 private:
  struct Item {
    int layer;
    int order;
    float depth;
    std::uint32_t serial;
    BatchKey key;
    int material;
    std::uint32_t firstVertex;
    std::uint32_t quadCount;
  };
  // An axis-aligned box drawn without blending, and the place in the drawing order of its item.
  struct Cover {
    float x0, y0, x1, y1;
    std::uint32_t rank;
  };
  // Cuts the quads of the sorted items down to what the largest opaque boxes drawn after them
  // leave visible: a quad wholly covered is dropped, one covered across a whole side is
  // shortened to the rest.
  void leaveOutCovered(float coverArea);
  // The pieces of a quad (its corners `whole`, cut to x0..x1, y0..y1 so far) left above the
  // covers that stand on its bottom side: written to v and extra_, how many (0: none shows), or
  // -1 when that is not worth it.
  int skyline(const Vertex* whole, std::uint32_t rank, float x0, float y0, float x1, float y1, Vertex* v);
  // A piece added by skyline, drawn right after the other quads of the item at this rank.
  struct Extra {
    std::uint32_t rank;
    Vertex vertices[4];
  };

  std::vector<Item> items_;
  std::vector<Vertex> scratch_;
  std::vector<Cover> covers_;
  std::vector<std::uint8_t> dropped_;  // per quad of scratch_, when anyDropped_
  bool anyDropped_ = false;
  std::vector<Extra> extra_;  // in drawing order
  std::vector<float> edges_;
  std::vector<Cover> pieces_;
  std::vector<std::uint32_t> sorted_;
  std::uint32_t images_ = 0;
};

// The quads of a sprite drawn with a world matrix. Simple mode: one quad of the sprite's size
// around its pivot, mirrored by the flips. Tiled mode: the sprite repeated across `size` (world
// units, anchored at the pivot), the last row and column cut to fit.
// Which part of a sprite to draw: all it shows, only its solid pieces (Sprite::pieces, drawn
// without blending), or all but those.
enum class SpritePart : std::uint8_t { All, Solid, Rest };
struct SpriteQuadParams {
  const Sprite* sprite = nullptr;
  glm::mat4 world{1};
  Color color{1, 1, 1, 1};
  bool flipX = false;
  bool flipY = false;
  SpriteDrawMode mode = SpriteDrawMode::Simple;
  Vec2 size{1, 1};
  SpritePart part = SpritePart::All;
  // When set, the cells (tiles) of the sprite that lie wholly outside this world box are left out.
  const Bounds2* cull = nullptr;
};
void appendSpriteQuads(Batcher& batcher, const SpriteQuadParams& p);
// The local rectangle a sprite covers (before flips), for bounds.
void spriteLocalRect(const SpriteQuadParams& p, Vec2& min, Vec2& max);

}  // namespace tarvok::engine
