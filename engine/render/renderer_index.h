#pragma once
// Where the live renderers are: each one's world bounds, worked out again only when it moved
// (its transform or one above it changed) or changed what it covers (its sprite, size, flips,
// its particles), and a grid of cells that lists each renderer under the cells its bounds
// touch. A view then finds the renderers it overlaps by looking at its own cells only, so the
// visibility pass and the drawing cost nothing for what stands still out of sight.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/host/transform_watch.h"
#include "platform/sprites.h"

namespace tarvok::engine {

class RendererIndex {
 public:
  static constexpr float kCellSize = 8;  // world units; a picture is about 10 x 6
  static constexpr int kMaxCells = 64;   // larger renderers are looked at by every query
  static constexpr std::uint32_t kNone = static_cast<std::uint32_t>(-1);

  // A renderer goes live or stops being live (onEnable / onDisable, its destructor).
  void add(Renderer& r);
  void remove(Renderer& r);
  // What it covers changed: its bounds are worked out again at the next refresh.
  void changed(Renderer& r);

  // Works out the bounds of every renderer that moved or changed since the last refresh.
  void refresh();

  // Appends every renderer whose bounds overlap one of the views to `out`, each once, in no
  // order. `stamp` must be new for each query (nextStamp); seenIn tells what it appended.
  std::uint32_t nextStamp();
  void query(const Bounds2* views, std::size_t viewCount, std::uint32_t stamp, std::vector<Renderer*>& out);
  bool seenIn(const Renderer& r, std::uint32_t stamp) const;

  // The visibility pass: refreshes, then sets each renderer's visible flag to whether a view
  // overlaps it. `changes` gets the renderers whose flag flipped, in the live list's order.
  void updateVisibility(const Bounds2* views, std::size_t viewCount, std::vector<Renderer*>& changes);
  // Renderers whose drawing is not culled by bounds (masks, particle emitters), in no order.
  const std::vector<Renderer*>& unculled() const { return unculled_; }

  // Renderers listed; bounds refreshed since the index began (for tests and benchmarks).
  std::size_t size() const { return records_.size() - free_.size(); }
  std::uint64_t boundsWorkedOut() const { return boundsWorkedOut_; }

 private:
  struct CellRange {
    std::int32_t x0 = 0, y0 = 0, x1 = -1, y1 = -1;  // x1 < x0: in no cell
    bool empty() const { return x1 < x0; }
    friend bool operator==(const CellRange&, const CellRange&) = default;
  };
  struct Record {
    Renderer* renderer = nullptr;  // null: a free record
    Bounds2 bounds;
    CellRange cells;
    std::uint32_t stamp = 0;  // the last query that looked at it
    std::uint32_t seen = 0;   // the last query that found it in a view
    bool hasBounds = false;
    bool large = false;  // in large_ instead of cells
    bool dirty = false;
  };
  static std::uint64_t cellKey(std::int32_t x, std::int32_t y) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(x)) << 32) | static_cast<std::uint32_t>(y);
  }
  static CellRange cellsOf(const Bounds2& b);
  void markDirty(std::uint32_t id);
  void markMoved(Transform& t);
  void unlist(std::uint32_t id);
  void list(std::uint32_t id);
  void consider(std::uint32_t id, const Bounds2* views, std::size_t viewCount, std::uint32_t stamp,
                std::vector<Renderer*>& out);

  std::vector<Record> records_;
  std::vector<std::uint32_t> free_;
  std::vector<std::uint32_t> dirty_;
  std::vector<std::uint32_t> large_;
  std::vector<Renderer*> unculled_;
  std::vector<Renderer*> visible_;  // visible after the last visibility pass
  std::vector<Renderer*> seen_;     // kept for its capacity, as the next two
  std::vector<Transform*> walk_;
  // Cells are never dropped, so moving about the world allocates nothing once it has been seen.
  std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> cells_;
  TransformWatch moves_;
  std::uint32_t stamp_ = 0;
  std::uint64_t boundsWorkedOut_ = 0;
};

}  // namespace tarvok::engine
