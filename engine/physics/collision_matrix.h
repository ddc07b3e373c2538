#pragma once
// Which collision layers touch which. Every pair touches unless content/layers.json lists it
// under "ignore": {"layers": ["Default", "Floor", ...], "ignore": [["Enemy", "Enemy"], ...]}.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/registry.h"

namespace tarvok::engine {

class CollisionMatrix {
 public:
  static constexpr int kMaxLayers = 64;

  bool collides(int a, int b) const {
    if (a < 0 || b < 0 || a >= kMaxLayers || b >= kMaxLayers) return true;
    return (rows_[static_cast<std::size_t>(a)] >> b) & 1u;
  }
  void setCollides(int a, int b, bool collide);
  void reset() { rows_.fill(~std::uint64_t{0}); }

  // Reads the "ignore" list of a layers file against the layer names. Throws ContentError (with
  // the JSON pointer) for a malformed list or a name that is not a layer.
  static CollisionMatrix fromJson(const Json& layersFile, const std::vector<std::string>& layerNames);

 private:
  std::array<std::uint64_t, kMaxLayers> rows_ = make();
  static std::array<std::uint64_t, kMaxLayers> make() {
    std::array<std::uint64_t, kMaxLayers> r;
    r.fill(~std::uint64_t{0});
    return r;
  }
};

}  // namespace tarvok::engine
