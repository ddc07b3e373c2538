// The walking enemy from the shipped template: where it stops, how far it chases, how it faces,
// punches and cools down, how it is hurt, dies and scores, and how it is frozen.

#include <cmath>

#include "tests/scenario/fight/fight_fixture.h"

namespace tarvok::testing {
namespace {

using Enemy = Fight;

// The facing as an angle: 180 looks right, toward larger x, and 0 looks left.
float yTurn(const Enemy1Controller* e) { return e->transform().eulerAngles().y; }
// Reads the animator's flag, not the movement, so tests check the position as well.
bool walking(const Enemy1Controller* e) { return e->spriteAnimator->getBool("walking"); }

// from and to bound the x where it may come to rest; the margin allows for physics steps and the
// length of its probes.
struct StopCase {
  const char* what;
  std::vector<std::string> scene;
  float from, to;  // where it ends up
};

// The walker starts at -1 and covers about 1.3 units a second, so it reaches its obstacle well
// within the 3 s. In the first case the hero is 6 units ahead and 3 below, over 6.7 in a straight
// line, so the case needs a chase range that ignores height.
TEST_F(Enemy, ItStopsAtLedgesWallsOtherEnemiesAndFloorsItMustNotWalkOnto) {
  const StopCase cases[] = {
      {"a drop of more than 2 units", {floor("Upper", -10, 2), floor("Lower", 4, 12, -3), hero(5, -3)}, 1.55f, 1.72f},
      {"a wall", {floor("Ground", -10, 10), wall("Wall", 2, 0, 2), hero(4)}, 1.1f, 1.25f},
      {"another enemy", {floor("Ground", -10, 10), enemy("Blocker", 2), hero(4)}, 1.15f, 1.29f},
      {"a floor tagged NoEnemy",
       {floor("Street", -10, 2), floor("Forbidden", 2, 10, 0, "NoEnemy"), hero(4)},
       1.6f,
       1.72f},
  };
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> scene = c.scene;
    scene.push_back(enemy("Walker", -1));
    load(scene);
    // A blocker left free would chase the hero too and leave its place. The other scenes have
    // none, and enemyNamed() then gives null.
    if (Enemy1Controller* blocker = enemyNamed("Blocker")) blocker->Stop();
    seconds(3);
    Enemy1Controller* walker = enemyNamed("Walker");
    const float x = walker->transform().position().x;
    EXPECT_GE(x, c.from);
    EXPECT_LE(x, c.to);
    EXPECT_TRUE(walker->stopCondition);
    EXPECT_FALSE(walking(walker));
    EXPECT_NEAR(yTurn(walker), 180, 1e-3f) << "facing the hero";
  }
}

// Distances of 6.6 and 6.4 enclose the limit of 6.5. The third scene mirrors the chase, because
// probes that work to the right could still hit its own body when turned left.
TEST_F(Enemy, ItsProbesDoNotSeeItsOwnBodyAndItChasesWithinSixAndAHalfUnits) {
  load({floor("Ground", -20, 20), hero(6.6f), enemy("Walker", 0)});
  seconds(1);
  Enemy1Controller* walker = enemyNamed("Walker");
  EXPECT_EQ(walker->transform().position().x, 0) << "6.6 away: it stands";
  EXPECT_NEAR(yTurn(walker), 180, 1e-3f) << "and watches him";
  EXPECT_FALSE(walker->stopCondition) << "on open floor nothing is in its way, its own body least";
  EXPECT_FALSE(walking(walker));

  load({floor("Ground", -20, 20), hero(6.4f), enemy("Walker", 0)});
  seconds(1);
  // Loading replaced the scene, so the earlier pointer belongs to an enemy that is gone.
  walker = enemyNamed("Walker");
  EXPECT_NEAR(walker->transform().position().x, 1.3f, 0.05f) << "6.4 away: it walks at its speed";
  EXPECT_TRUE(walking(walker));

  load({floor("Ground", -20, 20), hero(-4), enemy("Walker", 0)});
  seconds(1);
  walker = enemyNamed("Walker");
  EXPECT_FALSE(walker->stopCondition) << "facing left too";
  EXPECT_NEAR(walker->transform().position().x, -1.3f, 0.05f);
  EXPECT_NEAR(yTurn(walker), 0, 1e-3f);
}

// The ledge's top is at 2 and it reaches from -1 to 1, so he stays on it when moved to 0.3.
// canAtack staying true shows that no punch began, since a punch clears it.
TEST_F(Enemy, AHeroRightAboveItIsWatchedNotPunched) {
  const std::string ledge = R"({"name": "Ledge", "layer": "Floor", "position": [0, 2],
      "components": [{"type": "BoxCollider", "fields": {"size": [2, 0.3], "offset": [0, -0.15]}}]})";
  load({floor("Ground", -10, 10), ledge, hero(0, 2), enemy("Watcher", 0)});
  seconds(0.5f);
  Enemy1Controller* e = enemyNamed("Watcher");
  EXPECT_NEAR(yTurn(e), 0, 1e-3f) << "the same x: it faces left";
  EXPECT_FALSE(walking(e));
  EXPECT_TRUE(e->canAtack) << "no punch at a hero out of reach above";
  EXPECT_EQ(e->transform().position().x, 0);
  hero()->transform().setPosition({0.3f, 2, 0});
  frames(3);
  EXPECT_NEAR(yTurn(e), 180, 1e-3f) << "it turns to him";
  EXPECT_TRUE(e->canAtack);
}

// The punch falls in the first two frames. The check after 0.75 s comes at most 68 frames (1.13 s)
// later and the next after 74 (1.23 s), which encloses the 1.2 s cooldown. Adding frames in
// between shifts both.
TEST_F(Enemy, APunchCoolsDownBeforeItWalksOrTurnsWithinReachAgain) {
  load({floor("Ground", -10, 10), hero(0), enemy("Brute", 0.5f)});
  // Set directly, with no hit behind it; the punch would otherwise knock him back and spoil the
  // distances.
  hero()->immune = true;  // he stays where he is put
  sounds();
  frames(2);
  Enemy1Controller* e = enemyNamed("Brute");
  EXPECT_FALSE(e->canAtack);
  EXPECT_EQ(countStartingWith(sounds(), "sfx/enemy_punch"), 1);
  frames(1);
  EXPECT_EQ(e->spriteAnimator->currentState(), "Atack");
  EXPECT_TRUE(e->isInvoking(&Enemy1Controller::ResetAtack));

  hero()->transform().setPosition({1, 0, 0});  // within reach on its other side
  frames(10);
  EXPECT_NEAR(yTurn(e), 0, 1e-3f) << "within reach it does not even turn while cooling down";
  hero()->transform().setPosition({4, 0, 0});
  frames(10);
  EXPECT_NEAR(yTurn(e), 180, 1e-3f) << "out of reach it turns";
  EXPECT_FLOAT_EQ(e->transform().position().x, 0.5f) << "but does not walk";
  EXPECT_FALSE(walking(e));
  seconds(0.75f);
  EXPECT_FALSE(e->canAtack);
  seconds(0.1f);
  EXPECT_TRUE(e->canAtack) << "1.2 s after the punch";
  frames(10);
  EXPECT_GT(e->transform().position().x, 0.55f);
  EXPECT_TRUE(walking(e));
  // sounds() was emptied at the first count, so zero here means no second punch since then.
  EXPECT_EQ(countStartingWith(sounds(), "sfx/enemy_punch"), 0) << "one punch";
}

// The enemy has to walk the first stretch itself. The second bound is loose because knock-back
// changes the distance, and with it the number of punches that land in 3 s.
TEST_F(Enemy, ItsPunchHurtsTheHeroAgainAfterEachCooldownEvenWhenBothStandStill) {
  load({floor("Ground", -10, 10), hero(0), enemy("Brute", 1.5f)});
  seconds(1.5f);
  EXPECT_EQ(lives(), 2) << "the hit area of its swing reached him";
  seconds(3);
  EXPECT_LE(lives(), 1);
}

// The hero stands 8 units away, beyond the chase range, so the enemy stays put while it is hit. It
// starts with three lives and takes them one at a time.
TEST_F(Enemy, HitsFlashItRedAndTheLastOneScoresShowsItsPointsAndRemovesIt) {
  load({floor("Ground", -10, 10), hero(8), enemy("Brute", 0)});
  frames(5);
  Enemy1Controller* e = enemyNamed("Brute");
  SpriteRenderer* sprite = e->spriteRenderer.get();
  EXPECT_TRUE(e->TakeDamage(1));
  EXPECT_EQ(e->lives, 2);
  EXPECT_EQ(sprite->color, (Color{1, 0, 0, 1}));
  // The second hit comes 0.25 s after the first, while the first flash may still run; the colour
  // must jump back to full red and then fade to white from there.
  seconds(0.25f);
  EXPECT_TRUE(e->TakeDamage(1)) << "a second flash restarts cleanly";
  EXPECT_EQ(sprite->color, (Color{1, 0, 0, 1}));
  seconds(0.55f);
  EXPECT_EQ(sprite->color, (Color{1, 1, 1, 1}));
  EXPECT_FALSE(e->die);

  sounds();
  EXPECT_TRUE(e->TakeDamage(1)) << "lives exactly 0 kill";
  EXPECT_TRUE(e->die);
  EXPECT_EQ(hero()->score->value, 100);
  EXPECT_FALSE(e->myCollider->enabled());
  // With its collider off nothing holds the body up, so without this it would drop through the
  // floor while the death animation plays.
  EXPECT_EQ(e->myRigidbody2D->gravityScale(), 0);
  ASSERT_TRUE(e->pointsText->object().activeSelf());
  EXPECT_EQ(e->pointsText->text(), "+100");
  const auto heard = sounds();
  EXPECT_EQ(countStartingWith(heard, "sfx/enemy_die"), 1);
  EXPECT_EQ(countStartingWith(heard, "sfx/enemy_hearts"), 1);
  EXPECT_TRUE(e->TakeDamage(1)) << "a dead enemy still answers";
  EXPECT_EQ(hero()->score->value, 100) << "but scores once";
  frames(2);
  EXPECT_EQ(e->spriteAnimator->currentState(), "Die");
  seconds(0.6f);
  EXPECT_NEAR(e->shadow->color.a, 0, 1e-4f);
  ASSERT_TRUE(findObject("Brute"));
  // 38 frames (0.63 s) after the death it still exists and after 44 (0.73 s) it is gone. The
  // pointer e must not be used from here on, so the check goes by name.
  seconds(0.1f);
  EXPECT_FALSE(findObject("Brute")) << "gone 0.7 s after its death";
}

// The hero is on its right because facing left is a turn of 0, which would leave the label nothing
// to undo. One hit of 3 takes its three lives at once.
TEST_F(Enemy, ItsPointsReadTheRightWayRoundWhicheverWayItFaces) {
  load({floor("Ground", -10, 10), hero(8), enemy("Brute", 0)});
  frames(5);
  Enemy1Controller* e = enemyNamed("Brute");
  ASSERT_NEAR(yTurn(e), 180, 1e-3f);
  e->TakeDamage(3);
  const Quat q = e->pointsText->transform().rotation();
  // A quaternion and its negative are the same rotation, so w may be 1 or -1 for an unturned
  // label.
  EXPECT_NEAR(std::fabs(q.w), 1, 1e-5f) << "the label's own turn undoes its enemy's";
}

// The hero is within punching reach and the enemy is frozen before the first frame, so any punch
// would show. Hits still return true and flash it, but even 10 damage brings no score, points
// label or removal; the last second outlasts the usual 0.7 s.
TEST_F(Enemy, AFrozenEnemyStandsFlashesAndNeverDies) {
  load({floor("Ground", -10, 10), hero(0), enemy("Brute", 0.5f)});
  enemyNamed("Brute")->Stop();
  seconds(1);
  Enemy1Controller* e = enemyNamed("Brute");
  EXPECT_TRUE(e->canAtack) << "no punch";
  EXPECT_EQ(lives(), 3);
  EXPECT_FLOAT_EQ(e->transform().position().x, 0.5f);
  EXPECT_TRUE(e->TakeDamage(1));
  EXPECT_EQ(e->spriteRenderer->color, (Color{1, 0, 0, 1}));
  EXPECT_TRUE(e->TakeDamage(10));
  EXPECT_EQ(hero()->score->value, 0);
  seconds(1);
  EXPECT_TRUE(findObject("Brute")) << "it stays";
  EXPECT_FALSE(e->pointsText->object().activeSelf());
}

TEST_F(Enemy, FallingIntoADeadlyZoneKillsItAndScores) {
  load({floor("Left", -10, 0), floor("Right", 3, 10), deadlyZone(0, 3, -3), hero(-5),
        R"({"template": "templates/enemy1", "name": "Faller", "position": [1.5, 1]})"});
  // Long enough to fall through the gap between the floors to the zone at -3, yet it must end less
  // than 0.7 s after the death, or the enemy would already be removed.
  seconds(1.5f);
  Enemy1Controller* e = enemyNamed("Faller");
  ASSERT_TRUE(e);
  EXPECT_TRUE(e->die);
  EXPECT_EQ(hero()->score->value, 100);
}

}  // namespace
}  // namespace tarvok::testing
