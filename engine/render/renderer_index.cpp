/*
 * Keeps renderer bounds in a grid of cells, so that a view finds what it overlaps without testing
 * every renderer. Additions, changes and moves only mark records dirty; refresh works out their
 * bounds and relists those whose cells differ, so it has to run before a query. A query carries a
 * stamp that keeps a renderer listed in several cells from being reported twice and lets seenIn
 * ask about it afterwards. updateVisibility runs these steps and compares the result with the set
 * seen last time.
 */
#include "engine/render/renderer_index.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/host/host_access.h"
#include "engine/render/render_access.h"

namespace tarvok::engine {

namespace {
// These are also kept in unculled_, for drawing whatever their bounds. Their visible state still
// comes from the bounds, as for other renderers.
bool drawnUnculled(Renderer& r) { return RenderAccess::asMask(r) || RenderAccess::asEmitter(r); }
}  // namespace

RendererIndex::CellRange RendererIndex::cellsOf(const Bounds2& b) {
  static constexpr float kLimit = 1e9f;  // cells beyond this are not told apart
  CellRange c;
  if (!std::isfinite(b.min.x) || !std::isfinite(b.min.y) || !std::isfinite(b.max.x) || !std::isfinite(b.max.y) ||
      b.max.x < b.min.x || b.max.y < b.min.y) {
    c.x0 = c.y0 = std::numeric_limits<std::int32_t>::min();  // counts as everywhere
    c.x1 = c.y1 = std::numeric_limits<std::int32_t>::max();
    return c;
  }
  // floor rounds down on both sides of zero, so a coordinate just below zero falls in cell -1
  // instead of sharing cell 0. The clamp bounds the value before the cast to an integer.
  auto cell = [](float v) { return static_cast<std::int32_t>(std::floor(std::clamp(v, -kLimit, kLimit) / kCellSize)); };
  c.x0 = cell(b.min.x);
  c.y0 = cell(b.min.y);
  c.x1 = cell(b.max.x);
  c.y1 = cell(b.max.y);
  return c;
}

namespace {
std::int64_t cellCount(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
  return (std::int64_t(x1) - x0 + 1) * (std::int64_t(y1) - y0 + 1);
}
}  // namespace

void RendererIndex::add(Renderer& r) {
  std::uint32_t& id = RenderAccess::indexId(r);
  if (id != kNone) return;
  if (free_.empty()) {
    id = static_cast<std::uint32_t>(records_.size());
    records_.emplace_back();
  } else {
    id = free_.back();
    free_.pop_back();
  }
  Record& rec = records_[id];
  // An id may come from a removed renderer. The fresh record has no bounds yet, so queries do not
  // report it until refresh has run.
  rec = Record{};
  rec.renderer = &r;
  if (drawnUnculled(r)) unculled_.push_back(&r);
  markDirty(id);
}

void RendererIndex::remove(Renderer& r) {
  std::uint32_t& id = RenderAccess::indexId(r);
  if (id == kNone) return;
  // unlist reads the record's cells, so it has to come before the record is reset.
  unlist(id);
  records_[id] = Record{};
  // The id may still be on dirty_. If it is reused before the next refresh it stands there twice;
  // the first pass clears the flag and the second skips it.
  free_.push_back(id);
  id = kNone;
  if (drawnUnculled(r)) std::erase(unculled_, &r);
  // visible_ holds plain pointers that the next updateVisibility follows, so a renderer that
  // leaves must not stay in it.
  std::erase(visible_, &r);
}

void RendererIndex::changed(Renderer& r) {
  const std::uint32_t id = RenderAccess::indexId(r);
  if (id != kNone) markDirty(id);
}

void RendererIndex::markDirty(std::uint32_t id) {
  Record& rec = records_[id];
  if (rec.dirty) return;
  rec.dirty = true;
  dirty_.push_back(id);
}

// Moving a transform moves everything below it, so the walk goes through all descendants and marks
// every renderer on them. It uses an explicit stack, so deep hierarchies cost no recursion.
void RendererIndex::markMoved(Transform& t) {
  walk_.clear();
  walk_.push_back(&t);
  while (!walk_.empty()) {
    Transform* cur = walk_.back();
    walk_.pop_back();
    for (const auto& c : cur->object().components()) {
      if (HostAccess::role(*c) == RenderAccess::kRendererRole) changed(static_cast<Renderer&>(*c));
    }
    for (Transform* child : cur->children()) walk_.push_back(child);
  }
}

void RendererIndex::refresh() {
  // Comes first because it adds to dirty_, which the loop then works through.
  moves_.take([this](Transform& t) { markMoved(t); });
  for (std::uint32_t id : dirty_) {
    Record& rec = records_[id];
    if (!rec.renderer || !rec.dirty) continue;  // gone, or already done
    rec.dirty = false;
    Bounds2 b;
    const bool has = rec.renderer->worldBounds(b);
    ++boundsWorkedOut_;
    const CellRange cells = has ? cellsOf(b) : CellRange{};
    const bool large = has && cellCount(cells.x0, cells.y0, cells.x1, cells.y1) > kMaxCells;
    // A move within the same cells changes only the stored bounds and leaves the lists alone. A
    // large renderer that stays large is not relisted either.
    if (large != rec.large || (!large && !(cells == rec.cells))) {
      unlist(id);
      // Large renderers stand on one separate list instead of in many cells, so their range is
      // kept empty.
      rec.cells = large ? CellRange{} : cells;
      rec.large = large;
      list(id);
    }
    rec.bounds = b;
    rec.hasBounds = has;
  }
  dirty_.clear();
}

void RendererIndex::list(std::uint32_t id) {
  const Record& rec = records_[id];
  if (rec.large) {
    large_.push_back(id);
    return;
  }
  // A renderer without bounds has the empty range and is listed nowhere.
  for (std::int32_t y = rec.cells.y0; !rec.cells.empty() && y <= rec.cells.y1; ++y)
    for (std::int32_t x = rec.cells.x0; x <= rec.cells.x1; ++x) cells_[cellKey(x, y)].push_back(id);
}

void RendererIndex::unlist(std::uint32_t id) {
  Record& rec = records_[id];
  if (rec.large) {
    std::erase(large_, id);
  } else {
    for (std::int32_t y = rec.cells.y0; !rec.cells.empty() && y <= rec.cells.y1; ++y) {
      for (std::int32_t x = rec.cells.x0; x <= rec.cells.x1; ++x) {
        auto it = cells_.find(cellKey(x, y));
        if (it == cells_.end()) continue;
        auto& ids = it->second;
        // The last id fills the gap, which avoids shifting the rest. Order within a cell is lost,
        // but the results are sorted by slot later.
        if (auto at = std::find(ids.begin(), ids.end(), id); at != ids.end()) {
          *at = ids.back();
          ids.pop_back();
        }
      }
    }
  }
  rec.cells = CellRange{};
  rec.large = false;
}

std::uint32_t RendererIndex::nextStamp() {
  if (++stamp_ == 0) {  // wrapped: no record may keep a stamp that comes again
    for (Record& rec : records_) rec.stamp = rec.seen = 0;
    stamp_ = 1;
  }
  return stamp_;
}

void RendererIndex::consider(std::uint32_t id, const Bounds2* views, std::size_t viewCount, std::uint32_t stamp,
                             std::vector<Renderer*>& out) {
  Record& rec = records_[id];
  if (rec.stamp == stamp) return;
  // Set before the overlap test, so a renderer that fails is not tested again from its other cells
  // either.
  rec.stamp = stamp;
  if (!rec.hasBounds) return;
  // All views are tested at once, not just the one whose cell led here. A renderer found through
  // the first view's cells may overlap only the second, and the stamp would block a later try.
  for (std::size_t v = 0; v < viewCount; ++v) {
    if (rec.bounds.overlaps(views[v])) {
      rec.seen = stamp;
      out.push_back(rec.renderer);
      return;
    }
  }
}

void RendererIndex::query(const Bounds2* views, std::size_t viewCount, std::uint32_t stamp,
                          std::vector<Renderer*>& out) {
  for (std::size_t v = 0; v < viewCount; ++v) {
    const CellRange c = cellsOf(views[v]);
    if (cellCount(c.x0, c.y0, c.x1, c.y1) > static_cast<std::int64_t>(cells_.size())) {
      // A view wider than the cells in use: every listed renderer is a candidate.
      for (auto& [key, ids] : cells_)
        for (std::uint32_t id : ids) consider(id, views, viewCount, stamp, out);
      continue;
    }
    for (std::int32_t y = c.y0; y <= c.y1; ++y) {
      for (std::int32_t x = c.x0; x <= c.x1; ++x) {
        auto it = cells_.find(cellKey(x, y));
        if (it == cells_.end()) continue;
        for (std::uint32_t id : it->second) consider(id, views, viewCount, stamp, out);
      }
    }
  }
  // Large renderers are in no cell, so each query tests all of them.
  for (std::uint32_t id : large_) consider(id, views, viewCount, stamp, out);
}

bool RendererIndex::seenIn(const Renderer& r, std::uint32_t stamp) const {
  const std::uint32_t id = RenderAccess::indexId(const_cast<Renderer&>(r));
  return id != kNone && records_[id].seen == stamp;
}

void RendererIndex::updateVisibility(const Bounds2* views, std::size_t viewCount, std::vector<Renderer*>& changes) {
  refresh();
  const std::uint32_t stamp = nextStamp();
  seen_.clear();
  query(views, viewCount, stamp, seen_);
  changes.clear();
  // If A and B were visible and the query now finds B and C, this loop turns A off and the next
  // turns C on. B is left alone, and the changes are A and C.
  for (Renderer* r : visible_) {
    if (records_[RenderAccess::indexId(*r)].seen != stamp) {
      RenderAccess::visible(*r) = false;
      changes.push_back(r);
    }
  }
  for (Renderer* r : seen_) {
    if (!RenderAccess::visible(*r)) {
      RenderAccess::visible(*r) = true;
      changes.push_back(r);
    }
  }
  // The new set becomes the one to compare with next time, and the old buffer is reused by the
  // next query.
  visible_.swap(seen_);
  // In the order of the live list, as a walk over every renderer would find them.
  std::sort(changes.begin(), changes.end(),
            [](Renderer* a, Renderer* b) { return RenderAccess::slot(*a) < RenderAccess::slot(*b); });
}

}  // namespace tarvok::engine
