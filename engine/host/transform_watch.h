#pragma once
// A watcher of transform changes: the list of the transforms whose placement or parent changed
// since its owner last took the list. A transform joins each watcher's list once however often
// it changes (a bit per watcher in the transform), so a system that cares about what moved (the
// drawing system's bounds) looks at those and nothing else. A changed transform moves its
// descendants too: the taker walks them if it cares. At most eight watchers at a time.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/host.h"

namespace tarvok::engine {

class TransformWatch {
 public:
  TransformWatch();
  ~TransformWatch();
  TransformWatch(const TransformWatch&) = delete;
  TransformWatch& operator=(const TransformWatch&) = delete;

  // Calls f(Transform&) on each listed transform that still exists, in the order they first
  // changed, and empties the list. Changes made by f join the next list.
  template <class F>
  void take(F&& f) {
    taking_.swap(changed_);
    for (const Entry& e : taking_) {
      if (e.life.expired()) continue;
      release(*e.transform);
      f(*e.transform);
    }
    taking_.clear();
  }
  std::size_t size() const { return changed_.size(); }

 private:
  friend void tarvok::detail::noteTransformChanged(Transform& t);
  struct Entry {
    Transform* transform;
    std::weak_ptr<const void> life;  // the transform's object's
  };
  void release(Transform& t);
  std::vector<Entry> changed_;
  std::vector<Entry> taking_;  // kept for its capacity
  std::uint8_t bit_ = 0;
};

}  // namespace tarvok::engine
