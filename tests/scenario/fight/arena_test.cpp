// The shipped test arena: the gun on the way arms the hero, the enemy on the roof keeps to it,
// the far enemy stops at the floor it must not walk onto, the pit kills, and a fight there ends
// with points.

#include <filesystem>

#include "core/names.h"
#include "tests/scenario/fight/fight_fixture.h"

namespace tarvok::testing {
namespace {

class Arena : public Fight {
 protected:
  void SetUp() override {
    const auto error = rt_->loadSceneFileNow(std::filesystem::path(TARVOK_SOURCE_CONTENT) / "scenes/TestArena.json");
    ASSERT_FALSE(error) << *error;
    frames(10);
    // The arena opens with a line of dialogue that holds the hero; the cancel key closes it (and
    // the points popup, when the next level is locked), as a player would.
    for (int i = 0; i < 2; ++i) {
      frame([](engine::InputState& in) { engine::InputState::press(in.actionButtons[Actions::UICancel], true); });
      frame([](engine::InputState& in) { engine::InputState::press(in.actionButtons[Actions::UICancel], false); });
      frames(20);
    }
  }
  void teleport(SceneObject* o, float x, float y) {
    ASSERT_TRUE(o);
    o->transform().setPosition({x, y, 0});
  }
};

TEST_F(Arena, TheGunOnTheWayArmsHim) {
  EXPECT_FALSE(hero()->haveGun);
  sounds();
  hold("Move Horizontal", 1);
  seconds(1.5f);
  EXPECT_TRUE(hero()->haveGun);
  EXPECT_FALSE(findObject("Gun"));
  EXPECT_EQ(countStartingWith(sounds(), "sfx/pickup_gun"), 1);
}

TEST_F(Arena, TheEnemiesKeepToTheRoofAndOffTheForbiddenFloor) {
  teleport(findObject("Hero"), 14.6f, -1.8f);
  teleport(findObject("EnemyFar"), 39, -1.41f);
  seconds(4);
  const float roofX = enemyNamed("EnemyRoof")->transform().position().x;
  EXPECT_GT(roofX, 17.1f) << "it stops at the roof's edge";
  EXPECT_LT(roofX, 17.5f);
  EXPECT_GT(enemyNamed("EnemyRoof")->transform().position().y, 0.3f) << "still up there";

  teleport(findObject("Hero"), 33, -1.8f);
  seconds(4);
  const float farX = enemyNamed("EnemyFar")->transform().position().x;
  EXPECT_GT(farX, 38.1f) << "it stops where the forbidden floor starts";
  EXPECT_LT(farX, 38.45f);
}

TEST_F(Arena, ThePitKillsAndTheLevelFramesLoseScreenFollows) {
  ASSERT_TRUE(hero()->menuController) << "the hero found the flow screens of the level frame";
  ASSERT_TRUE(hero()->canvasController) << "and its HUD";
  teleport(findObject("Hero"), 11.5f, 0);
  for (int i = 0; i < 180 && !hero()->paused; ++i) frames(1);
  ASSERT_TRUE(hero()->paused) << "he fell into the pit";
  EXPECT_EQ(hero()->animator->currentState(), "Die");
  EXPECT_TRUE(hero()->isInvoking(&PlayerController::DelayDie));
  seconds(1.9f);
  EXPECT_EQ(app().timeScale(), 1);
  seconds(0.2f);
  EXPECT_EQ(app().timeScale(), 0) << "the lose screen stops the level 2 s after the death";
}

TEST_F(Arena, ShootingTheFirstEnemyEarnsItsPoints) {
  hold("Move Horizontal", 1);
  seconds(3);
  release("Move Horizontal");
  for (int i = 0; i < 8 && hero()->score->value == 0; ++i) {
    attack();
    seconds(0.3f);
  }
  EXPECT_EQ(hero()->score->value, 100);
  EXPECT_EQ(lives(), 3) << "shot before it came near";
}

}  // namespace
}  // namespace tarvok::testing
