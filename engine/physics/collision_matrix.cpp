/*
 * Edits the layer matrix and builds one from the "ignore" list of a layers file. fromJson starts
 * with every pair touching, turns each listed pair of names into indices and clears it through
 * setCollides, which keeps the matrix symmetric.
 */
#include "engine/physics/collision_matrix.h"

#include <algorithm>

namespace tarvok::engine {

// Both directions are written so that the order of the layers never matters: for 2 and 5, bit 5 of
// row 2 and bit 2 of row 5 change.
void CollisionMatrix::setCollides(int a, int b, bool collide) {
  if (a < 0 || b < 0 || a >= kMaxLayers || b >= kMaxLayers) return;
  auto set = [&](int row, int col) {
    const std::uint64_t bit = std::uint64_t{1} << col;
    auto& r = rows_[static_cast<std::size_t>(row)];
    r = collide ? (r | bit) : (r & ~bit);
  };
  set(a, b);
  set(b, a);
}

CollisionMatrix CollisionMatrix::fromJson(const Json& file, const std::vector<std::string>& names) {
  CollisionMatrix m;
  if (!file.is_object()) throw ContentError("an object with \"layers\" and \"ignore\"");
  auto it = file.find("ignore");
  if (it == file.end()) return m;
  const Json& list = *it;
  if (!list.is_array()) throw ContentError("an array of layer name pairs").within("ignore");
  for (std::size_t i = 0; i < list.size(); ++i) {
    const Json& pair = list[i];
    // Path parts are added from the inside out: a bad second name in the first pair is reported
    // under ignore, 0, 1.
    const auto where = [&](ContentError e) { return e.within(std::to_string(i)).within("ignore"); };
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string())
      throw where(ContentError("a pair of layer names like [\"Enemy\", \"Enemy\"]"));
    int idx[2];
    for (std::size_t k = 0; k < 2; ++k) {
      const auto name = pair[k].get<std::string>();
      const auto found = std::find(names.begin(), names.end(), name);
      if (found == names.end())
        throw where(ContentError("a layer named in \"layers\", not \"" + name + "\"").within(std::to_string(k)));
      idx[k] = static_cast<int>(found - names.begin());
    }
    m.setCollides(idx[0], idx[1], false);
  }
  return m;
}

}  // namespace tarvok::engine
