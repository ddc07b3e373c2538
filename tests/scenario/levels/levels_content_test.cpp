// Every city level as shipped: its scene and map load, every map object becomes its template with
// its fields, and the street's frame holds: no fall is endless, the view cannot be left to the left,
// the backgrounds scroll with parallax and the street ends at the zone before its arena.

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "core/int_variable.h"
#include "core/levels_info.h"
#include "core/names.h"
#include "enemies/block_zone.h"
#include "enemies/boss.h"
#include "enemies/enemy1_controller.h"
#include "enemies/enemy2_controller.h"
#include "enemies/enemy_spawner.h"
#include "engine/content/content_loader.h"
#include "engine/input/input_state.h"
#include "gameplay_ui/gameplay_menu_controller.h"
#include "platform/physics.h"
#include "platform/sprites.h"
#include "player/player_controller.h"
#include "props/take_gun.h"
#include "tests/support/test_runtime.h"

namespace tarvok::testing {
namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

Json mapOf(const std::string& level) {
  std::ifstream in(fs::path(TARVOK_SOURCE_CONTENT) / "maps" / (level + ".tmj"));
  return Json::parse(in);
}

// The map's objects of a layer, and that layer's properties by name.
const Json& layer(const Json& map, const std::string& name) {
  for (const Json& l : map["layers"])
    if (l["name"] == name) return l;
  throw std::runtime_error("no layer " + name);
}
Json layerProperty(const Json& l, const std::string& name) {
  for (const Json& p : l.value("properties", Json::array()))
    if (p["name"] == name) return p["value"];
  return nullptr;
}

std::vector<BoxCollider*> zonesOn(const LayerName& layerName) {
  std::vector<BoxCollider*> out;
  for (BoxCollider* b : findAllComponents<BoxCollider>())
    if (b->object().onLayer(layerName) && b->isTrigger()) out.push_back(b);
  return out;
}
bool insideAny(const std::vector<BoxCollider*>& zones, Vec2 p) {
  return std::any_of(zones.begin(), zones.end(), [&](BoxCollider* z) { return z->overlapsPoint(p); });
}

class CityLevel : public ::testing::TestWithParam<const char*> {
 protected:
  CityLevel() : rt_(TestRuntime::ShippedContent{}) {}
  void SetUp() override {
    ASSERT_FALSE(rt_->loadSceneNow(GetParam()));
    rt_.frames(1);
  }
  TestRuntime rt_;
};

TEST_P(CityLevel, ItsMapObjectsAreTheirTemplatesWithTheirFields) {
  const Json map = mapOf(GetParam());
  const Json& enemies = layer(map, "Enemies");
  const auto walkers = findAllComponents<Enemy1Controller>();
  ASSERT_EQ(walkers.size(), enemies["objects"].size());
  ASSERT_GE(walkers.size(), 20u);
  SceneObject* hero = findObject("Hero");
  ASSERT_TRUE(hero);
  for (Enemy1Controller* e : walkers) {
    EXPECT_EQ(e->playerTransform.get(), &hero->transform()) << "the map names the scene's hero";
    EXPECT_EQ(e->lives, layerProperty(enemies, "Enemy1Controller.lives").get<int>());
    EXPECT_EQ(e->points, layerProperty(enemies, "Enemy1Controller.points").get<int>());
    EXPECT_TRUE(e->object().onLayer(Layers::Enemy)) << "the template's own layer";
  }
  EXPECT_EQ(findAllComponents<TakeGun>().size(), 1u);
  // Ids: map object 1 is "map:1" to the scene.
  EXPECT_TRUE(rt_->activeScene().name() == GetParam());
}

TEST_P(CityLevel, NoFallIsEndlessAndTheStreetEndsAtItsArena) {
  const Json map = mapOf(GetParam());
  const float width = map["width"].get<float>(), height = map["height"].get<float>();
  const auto die = zonesOn(Layers::Die);
  int gaps = 0;
  for (float x = 0.25f; x < width; x += 0.5f) {
    // Under the whole level, and under every gap of the street where a fall ends.
    EXPECT_TRUE(insideAny(die, {x, -0.5f})) << "nothing under x " << x;
    const RaycastHit floor = raycast({x, height}, {0, -1}, height + 1, LayerMask().add(Layers::Floor.id()));
    if (!floor || floor.point.y < 1) {
      ++gaps;
      EXPECT_TRUE(insideAny(die, {x, 1.0f})) << "a gap without a Die zone at x " << x;
    }
  }
  EXPECT_GT(gaps, 8) << "the street has pits";

  // The zone before the arena, on layer Win; the arena behind it is walled in before the map's
  // end, so the camera, held from the zone on, keeps to the art.
  const auto win = zonesOn(Layers::Win);
  ASSERT_EQ(win.size(), 1u);
  const float gate = win[0]->transform().position().x;
  EXPECT_GT(gate, width - 40);
  const RaycastHit wall = raycast({gate, 4}, {1, 0}, width, LayerMask().add(Layers::Floor.id()));
  ASSERT_TRUE(wall);
  EXPECT_LE(wall.point.x + 2 + 2.8125f * 16 / 9, width) << "the camera's furthest view stays on the art";
}

TEST_P(CityLevel, ItsFightsAreWiredToTheHeroTheBossAndTheirSpawners) {
  // The boss between the gate and the wall, charging between the arena's ends, named by the hero.
  const auto bosses = findAllComponents<Boss>();
  ASSERT_EQ(bosses.size(), 1u);
  Boss* boss = bosses[0];
  SceneObject* hero = findObject("Hero");
  ASSERT_TRUE(hero);
  EXPECT_EQ(hero->getComponent<PlayerController>()->boss.get(), boss);
  const float gate = zonesOn(Layers::Win)[0]->transform().position().x;
  ASSERT_TRUE(boss->leftReference && boss->rightReference);
  EXPECT_LT(boss->leftReference->position().x, gate);
  EXPECT_GT(boss->rightReference->position().x, gate);
  EXPECT_NEAR(boss->transform().position().x, boss->rightReference->position().x, 0.01f);
  ASSERT_EQ(boss->spawners.size(), 1u);
  EXPECT_TRUE(boss->narrativeHandler);
  EXPECT_NE(boss->narrativeHandler.get(), hero->getComponent<PlayerController>()->narrativeHandler.get())
      << "the boss's closing dialogue is not its intro";

  // Two arena zones, each with its spawners (one ahead, one behind, and the drones' or throwers')
  // that wait switched off for it.
  const auto zones = findAllComponents<BlockZone>();
  ASSERT_EQ(zones.size(), 2u);
  for (BlockZone* z : zones) {
    EXPECT_GT(z->time, 0);
    // Its box stands on the street, where the hero walks into it (not above him).
    auto* box = z->object().getComponent<BoxCollider>();
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->overlapsPoint({z->transform().position().x, 3.35f})) << z->object().name();
    ASSERT_GE(z->enemySpawners.size(), 2u);
    for (const auto& s : z->enemySpawners) {
      ASSERT_TRUE(s);
      EXPECT_FALSE(s->enabled());
      EXPECT_EQ(s->playerTransform.get(), &hero->transform());
    }
  }
  EXPECT_GE(findAllComponents<Enemy2Controller>().size(), 1u) << "throwers along the street";
}

TEST_P(CityLevel, TheViewKeepsTheHeroAndTheBackgroundsScrollSlowerThanTheStreet) {
  SceneObject* camera = findObject("Main Camera");
  ASSERT_TRUE(camera);
  SceneObject* blocker = findObject("Main Camera/LeftBlocker");
  ASSERT_TRUE(blocker);
  EXPECT_LE(blocker->transform().localPosition().x, -2.8125f * 16 / 9);
  EXPECT_TRUE(blocker->getComponent<BoxCollider>());
  EXPECT_FALSE(blocker->getComponent<BoxCollider>()->isTrigger()) << "it stops the hero";
  const auto layers = findAllComponents<Parallax>();
  ASSERT_EQ(layers.size(), 3u);
  float last = 1;
  for (Parallax* p : layers) {
    EXPECT_GT(p->factor.x, 0);
    EXPECT_LT(p->factor.x, last) << "nearer layers scroll faster";
    last = p->factor.x;
  }
}

TEST(CityLevels, TheHeroCannotWalkOutOfThePictureToTheLeft) {
  TestRuntime rt(TestRuntime::ShippedContent{});
  ASSERT_FALSE(rt->loadSceneNow("Level1"));
  // The opening dialogue and its popup closed with the cancel key, the drop, then left for 4 s.
  for (int frame = 1; frame <= 200 + 240; ++frame) {
    engine::InputState& in = rt->input();
    in.beginFrame();
    engine::InputState::press(in.keys["escape"], frame == 50 || frame == 80);
    in.actionAxes["Move Horizontal"] = frame > 200 ? -1.f : 0.f;
    rt->frame(1.0f / 60.0f);
  }
  const float hero = findObject("Hero")->transform().position().x;
  const float viewLeft = findObject("Main Camera")->transform().position().x - 2.8125f * 16 / 9;
  EXPECT_GE(hero - 0.17f, viewLeft + 0.1f) << "he stays in the picture behind the camera that does not go back";
  EXPECT_LT(hero, 5.f) << "he did walk left";
}

TEST_P(CityLevel, OpenedByNameItIsTheCurrentLevelAndALossRecordsIntoIt) {
  // As `tarvok --scene LevelN` opens it, with no world map before it to choose the level.
  auto* info = dynamic_cast<LevelsInfo*>(rt_->content().asset("assets/levels_info"));
  ASSERT_TRUE(info);
  const std::string level = GetParam();
  const int index = level.back() - '1';
  EXPECT_EQ(info->currentLevel, index);
  auto* score = dynamic_cast<IntVariable*>(rt_->content().asset("assets/score"));
  ASSERT_TRUE(score);
  score->value = 1234;
  auto flows = findAllComponents<GameplayMenuController>();
  ASSERT_EQ(flows.size(), 1u);
  flows[0]->Die();
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(info->levelInfo[std::size_t(i)].maxPoints, i == index ? 1234 : 0) << "the record of level " << i + 1;
}

TEST(CityLevels, ASceneThatIsNoLevelLeavesTheCurrentLevelAsItWas) {
  TestRuntime rt(TestRuntime::ShippedContent{});
  auto* info = dynamic_cast<LevelsInfo*>(rt->content().asset("assets/levels_info"));
  ASSERT_TRUE(info);
  ASSERT_FALSE(rt->loadSceneNow("Level3"));
  ASSERT_FALSE(rt->loadSceneNow("TestStreet"));
  EXPECT_EQ(info->currentLevel, 2);
  EXPECT_FALSE(info->SelectLevel("level3")) << "names are matched exactly";
  EXPECT_EQ(info->currentLevel, 2);
}

INSTANTIATE_TEST_SUITE_P(Shipped, CityLevel, ::testing::Values("Level1", "Level2", "Level3"));

TEST(CityLevels, TheProgressNamesEveryLevelAndTheBuildListHoldsThem) {
  TestRuntime rt(TestRuntime::ShippedContent{});
  const auto& build = rt->content().buildList();
  auto* info = dynamic_cast<LevelsInfo*>(rt->content().asset("assets/levels_info"));
  ASSERT_TRUE(info);
  ASSERT_EQ(info->levelInfo.size(), 3u);
  for (const LevelInfo& level : info->levelInfo)
    EXPECT_NE(std::find(build.begin(), build.end(), level.name), build.end()) << level.name;
}

}  // namespace
}  // namespace tarvok::testing
