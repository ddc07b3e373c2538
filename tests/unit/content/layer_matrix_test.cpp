// The game's collision layers decide what blows and casings touch: the hero's blows reach
// enemies, props and the floors that stop them; enemy blows reach the hero and the floors; spent
// casings land on floors only; boxes and lamps are reached by the hero's blows only, drums by
// what may carry fire.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>

#include "engine/physics/collision_matrix.h"

namespace tarvok::testing {
namespace {

TEST(LayerMatrix, BlowsAndCasingsTouchOnlyWhatTheyAreFor) {
  std::ifstream in(std::string(TARVOK_SOURCE_CONTENT) + "/layers.json");
  const Json file = Json::parse(in);
  const auto names = file["layers"].get<std::vector<std::string>>();
  const auto matrix = engine::CollisionMatrix::fromJson(file, names);
  auto index = [&](const std::string& n) {
    const auto it = std::find(names.begin(), names.end(), n);
    EXPECT_NE(it, names.end()) << n;
    return static_cast<int>(it - names.begin());
  };
  const std::pair<std::string, std::set<std::string>> expected[] = {
      {"PlayerHit", {"Enemy", "Props", "Floor", "Breakable"}},
      {"EnemyHit", {"Player", "Floor", "Flammable"}},
      {"Casing", {"Floor"}},
      // Boxes and lamps: the hero's blows only. Drums: plain objects, props and enemy throws.
      {"Breakable", {"PlayerHit"}},
      {"Flammable", {"Default", "Props", "EnemyHit"}},
      // Spawners meet only the destroyer areas that remove them.
      {"Spawner", {"Spawner"}},
  };
  for (const auto& [layer, touches] : expected) {
    for (const std::string& other : names) {
      EXPECT_EQ(matrix.collides(index(layer), index(other)), touches.contains(other)) << layer << " and " << other;
    }
  }
  EXPECT_TRUE(matrix.collides(index("Player"), index("Die")));
  EXPECT_TRUE(matrix.collides(index("Enemy"), index("Die")));
  EXPECT_TRUE(matrix.collides(index("Enemy"), index("Floor")));
}

}  // namespace
}  // namespace tarvok::testing
