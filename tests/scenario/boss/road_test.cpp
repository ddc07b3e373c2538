// The road to the boss in the shipped boss scene: the zone before the arena stops the hero once,
// the intro dialogue follows half a second later, the fight starts when the HUD is back, and the
// hero who dies during the fight loses the level.

#include "tests/scenario/boss/boss_fixture.h"

namespace tarvok::testing {
namespace {

using Road = BossScene;

TEST_F(Road, TheZoneStopsHimOnceAndTheIntroOpensHalfASecondLater) {
  reachZone();
  EXPECT_TRUE(hero()->immune);
  EXPECT_TRUE(findComponent<CameraController>()->blockedCamera);
  EXPECT_FALSE(zone()->getComponent<BoxCollider>()->enabled()) << "the zone fires once";
  EXPECT_TRUE(hero()->isInvoking(&PlayerController::DelayNarrative));
  seconds(0.4f);
  EXPECT_FALSE(introDialogue()->started);
  const float leftPart = hero()->canvasController->leftPart->anchoredPosition().x;
  EXPECT_NE(leftPart, 0) << "the HUD is on its way out";
  seconds(0.15f);
  EXPECT_TRUE(introDialogue()->started);
  EXPECT_FALSE(closingDialogue()->started);

  // Back across the zone after the dialogue: nothing happens again.
  press("UICancel");
  seconds(1.5f);
  ASSERT_TRUE(boss()->active);
  place("Hero", 8, -1.8f);
  hold("Move Horizontal", 1);
  seconds(0.5f);
  release("Move Horizontal");
  EXPECT_FALSE(hero()->paused);
  EXPECT_FALSE(introDialogue()->started);
}

TEST_F(Road, TheFightStartsOnlyWhenTheHudIsBack) {
  int signals = 0;
  hero()->startSpawners.add([&signals] { ++signals; });
  reachZone();
  ASSERT_TRUE(until([&] { return introDialogue()->started; }, 1));
  sounds();
  press("UICancel");
  EXPECT_FALSE(introDialogue()->started);
  EXPECT_FALSE(hero()->paused) << "the dialogue's end releases him";
  seconds(0.9f);
  EXPECT_FALSE(boss()->active) << "the fight banner is still shaking";
  EXPECT_EQ(signals, 0);
  ASSERT_TRUE(until([&] { return boss()->active; }, 0.3f));
  EXPECT_EQ(signals, 1) << "the start signal fires again with the fight";
  EXPECT_FALSE(hero()->immune);
  EXPECT_EQ(countStartingWith(sounds(), "sfx/boss_laugh"), 1);
  EXPECT_NEAR(hero()->options->savedTime, app().timeSinceSceneLoad(), 1.2) << "the level timer restarted";
  seconds(1.1f);
  EXPECT_EQ(music(), "music/boss") << "after its fade";
}

TEST_F(Road, TheHeroDyingDuringTheFightLosesTheLevelAndCannotWinAfterwards) {
  startFight();
  hero()->lives->value = 1;
  hero()->immune = false;
  hero()->TakeDamage(1);
  ASSERT_TRUE(hero()->paused);
  frames(1);
  EXPECT_EQ(music(), "music/death");
  // A shot still in flight beats the boss: the dead hero is not made the winner.
  boss()->lives = 1;
  boss()->inmune = false;
  EXPECT_TRUE(boss()->TakeDamage(1));
  hero()->Win();
  frames(1);
  EXPECT_EQ(music(), "music/death");
  EXPECT_FALSE(hero()->isInvoking(&PlayerController::DelayWin));
  seconds(2.1f);
  EXPECT_TRUE(loseScreenUp());
  EXPECT_FALSE(winScreenUp());
  EXPECT_EQ(closingDialogue()->pointer, 0) << "no closing dialogue over it";
}

}  // namespace
}  // namespace tarvok::testing
