/*
 * Keeps the per-watcher lists of changed transforms. A watcher claims one of eight slots, and that
 * slot's bit in a transform means the transform is already on that watcher's list. The bit is set
 * together with the entry and cleared when the entry is taken or the watcher ends.
 */
#include "engine/host/transform_watch.h"

#include <array>
#include <stdexcept>

#include "engine/host/host_access.h"

namespace tarvok {

namespace detail {
std::uint8_t transformWatchers = 0;
}  // namespace detail

namespace {
std::array<engine::TransformWatch*, 8> gWatchers{};
}  // namespace

void detail::noteTransformChanged(Transform& t) {
  // With transformWatchers 0b0101 and journaled_ 0b0001 this gives 0b0100, so only slot 2 gets a
  // new entry.
  const std::uint8_t missing = static_cast<std::uint8_t>(transformWatchers & ~t.journaled_);
  for (std::size_t i = 0; i < gWatchers.size(); ++i) {
    const auto bit = static_cast<std::uint8_t>(1u << i);
    if (!(missing & bit)) continue;
    gWatchers[i]->changed_.push_back({&t, t.lifeToken()});
    t.journaled_ |= bit;
  }
}

namespace engine {

TransformWatch::TransformWatch() {
  for (std::size_t i = 0; i < gWatchers.size(); ++i) {
    if (gWatchers[i]) continue;
    gWatchers[i] = this;
    bit_ = static_cast<std::uint8_t>(1u << i);
    detail::transformWatchers |= bit_;
    return;
  }
  throw std::logic_error("more than eight watchers of transform changes");
}

TransformWatch::~TransformWatch() {
  // No transform may keep this watcher's bit: the next watcher to take it starts clean.
  for (const Entry& e : changed_) {
    // Expiry is tested first, because the raw pointer may dangle once its object is gone.
    if (!e.life.expired()) release(*e.transform);
  }
  detail::transformWatchers &= static_cast<std::uint8_t>(~bit_);
  for (auto& w : gWatchers) {
    if (w == this) w = nullptr;
  }
}

void TransformWatch::release(Transform& t) { HostAccess::journaled(t) &= static_cast<std::uint8_t>(~bit_); }

}  // namespace engine
}  // namespace tarvok
