// The downtown boss in the shipped boss scene: the choice of attack, the charge between the arena's
// ends, the blast's direction, the chain's reach and return, refused hits, and the defeat from the
// last hit to the win screen.

#include <cmath>
#include <stdexcept>

#include "tests/scenario/boss/boss_fixture.h"

namespace tarvok::testing {
namespace {

using BossFight = BossScene;

// The scene's boss turns by yaw alone: 0 degrees looks left, 180 looks right.
float facingY(const Boss* b) { return b->transform().localEulerAngles().y; }
// The yaw of a turned boss may read as 180 or as -180, so the sign is dropped before comparing.
// With one degree of tolerance 180 and -179.5 both count as right, while 0 does not.
bool facesRight(const Boss* b) { return std::fabs(std::fabs(facingY(b)) - 180) < 1; }

TEST_F(BossFight, EveryThirdAttackIsAChargeAndTheOthersAreChainsOrBlasts) {
  startFight();
  place("Hero", -10, -1.8f);  // out of reach: nothing stops the boss's cycle
  std::vector<std::string> attacks;
  // sounds() hands over what has played since its last call, so this throws away the sounds of the
  // approach and the intro before counting starts.
  sounds();
  // Nine attacks make three rounds of three. The loop gives up after 2400 frames, 40 s at 60
  // frames a second, and the size check below then fails instead of the test hanging.
  for (int i = 0; i < 60 * 40 && attacks.size() < 9; ++i) {
    frames(1);
    for (const std::string& s : sounds()) {
      if (s == "sfx/boss_charge" || s == "sfx/boss_chain" || s == "sfx/boss_blast") attacks.push_back(s);
    }
  }
  ASSERT_EQ(attacks.size(), 9u);
  int chains = 0, blasts = 0;
  // n counts from 1, so n % 3 == 0 picks attacks 3, 6 and 9; the index into the vector is one
  // less.
  for (std::size_t n = 1; n <= attacks.size(); ++n) {
    SCOPED_TRACE("attack " + std::to_string(n));
    const std::string& a = attacks[n - 1];
    EXPECT_EQ(a == "sfx/boss_charge", n % 3 == 0);
    chains += a == "sfx/boss_chain";
    blasts += a == "sfx/boss_blast";
  }
  // Three of the nine are charges. The other six may come in any order, as long as both kinds
  // occur.
  EXPECT_GT(chains, 0);
  EXPECT_GT(blasts, 0);
}

TEST_F(BossFight, HitsCountOnlyInTheFightAndNotDuringACharge) {
  EXPECT_FALSE(boss()->TakeDamage(1)) << "before the fight";
  EXPECT_EQ(boss()->lives, 20);

  // Set before the fight starts, so that it is in place when the boss picks his first attack and
  // he is already inmune on the frame checked below.
  boss()->pointer = 3;  // the first attack is a charge
  startFight();
  place("Hero", -10, -1.8f);
  frames(1);
  ASSERT_TRUE(boss()->inmune);
  EXPECT_FALSE(boss()->TakeDamage(1));
  EXPECT_EQ(boss()->lives, 20);

  // The first charge runs to the left end and turns him to face right.
  ASSERT_TRUE(until([&] { return !boss()->inmune; }, 4));
  // left names the end he stands at, not the way he looks: after a charge to the left end it is
  // true and he faces right, back into the arena.
  EXPECT_NEAR(boss()->transform().position().x, findObject("ArenaLeftEnd")->transform().position().x, 0.01);
  EXPECT_TRUE(boss()->left);
  EXPECT_TRUE(facesRight(boss()));
  EXPECT_TRUE(boss()->TakeDamage(1)) << "right after the charge hits count again";
  EXPECT_EQ(boss()->lives, 19);
  // Green alone tells the tint: white has full green and red has none.
  EXPECT_EQ(boss()->spriteRenderer->color.g, 0) << "flashed red";

  // The next charge runs back to the right end and ends facing left.
  ASSERT_TRUE(until([&] { return !boss()->atacking; }, 2));
  // Waiting for atacking to clear and then setting pointer makes the very next choice a charge,
  // without going through two other attacks first.
  boss()->pointer = 3;
  frames(1);
  ASSERT_TRUE(boss()->inmune);
  ASSERT_TRUE(until([&] { return !boss()->inmune; }, 4));
  EXPECT_NEAR(boss()->transform().position().x, findObject("ArenaRightEnd")->transform().position().x, 0.01);
  EXPECT_FALSE(boss()->left);
  EXPECT_FALSE(facesRight(boss()));
}

// The fight is not started here. The test sets the side, the yaw and atacking itself and then
// calls StartBlast directly.
TEST_F(BossFight, ABlastFliesTheWayTheBossFaces) {
  struct Case {
    bool left;
    float direction;
  };
  for (const Case c : {Case{false, -1}, Case{true, 1}}) {
    SCOPED_TRACE(c.left ? "at the left end" : "at the right end");
    boss()->left = c.left;
    // The yaw has to agree with left: at the left end he is turned by 180 degrees, and the blast
    // must fly with directionX 1.
    boss()->transform().setLocalEulerAngles({0, c.left ? 180.f : 0.f, 0});
    // StartBlast is called outside the attack cycle, so the flag is raised by hand; if it stayed
    // false, the wait for the pause below would pass at once.
    boss()->atacking = true;
    sounds();
    boss()->StartBlast();
    EXPECT_EQ(countStartingWith(sounds(), "sfx/boss_blast"), 1);
    ASSERT_TRUE(until([&] { return !named("Boss1Blast").empty(); }, 1)) << "EndBlast throws it";
    SceneObject* blast = named("Boss1Blast").back();
    Bullet* bullet = blast->getComponent<Bullet>();
    EXPECT_TRUE(bullet->enemy);
    EXPECT_EQ(bullet->directionX, c.direction);
    // The tolerance leaves room for the distance the blast flies before the test sees it.
    EXPECT_NEAR(blast->transform().position().x, findObject("BlastSpawn")->transform().position().x, 0.2);
    EXPECT_TRUE(until([&] { return !boss()->atacking; }, 1.5f)) << "the pause after it";
    // Both cases share one scene. A blast left over from the first would satisfy the second case's
    // wait before anything was thrown.
    for (SceneObject* o : named("Boss1Blast")) destroy(*o);
    frames(1);
  }
}

TEST_F(BossFight, AChainThrowReachesOutAndComesBack) {
  Boss* b = boss();
  // With these values the throw takes 1 s out and 1 s back over 3 units, and the pause after it
  // ends 3 s after the chain appears. The waits below add up along that line: 1.0, 1.9, 2.05, 2.85
  // and 3.1 s.
  b->chainDistance = 3;
  b->chainTime = 2;
  b->delayAtackTime = 1;
  b->atacking = true;
  b->StartChain();
  ASSERT_TRUE(until([&] { return b->chainGO->activeSelf(); }, 1)) << "MidChain shows the chain";
  const float head0 = b->chainHead->localPosition().x;
  const Vec2 body0 = b->chainBody->size;
  const Vec2 size0 = b->chainBodyCollider->size();
  const Vec2 offset0 = b->chainBodyCollider->offset();
  // The body extends to the right of the head, so head x plus body width is the end at the hand.
  // Head and width change by the same 3 units in opposite directions: a head at 5 with width 1 and
  // a head at 2 with width 4 both give 6.
  const auto handEnd = [&] { return b->chainHead->position().x + Vec2(b->chainBody->size).x; };
  const float hand = handEnd();

  seconds(1.0f);
  EXPECT_NEAR(b->chainHead->localPosition().x, head0 - 3, 0.05);
  EXPECT_LT(b->chainHead->position().x, b->transform().position().x - 3) << "thrown forward, to the left";
  EXPECT_NEAR(Vec2(b->chainBody->size).x, body0.x + 3, 0.05);
  EXPECT_EQ(Vec2(b->chainBody->size).y, body0.y);
  EXPECT_NEAR(b->chainBodyCollider->size().x, size0.x + 3, 0.05);
  // A box grows around its centre, so 3 units more width need a shift of 1.5 to keep the hand's
  // edge in place.
  EXPECT_NEAR(b->chainBodyCollider->offset().x, offset0.x + 1.5, 0.03);
  EXPECT_NEAR(handEnd(), hand, 0.05) << "the body still reaches back to the hand";

  seconds(0.9f);
  EXPECT_TRUE(b->chainGO->activeSelf());
  seconds(0.15f);
  EXPECT_FALSE(b->chainGO->activeSelf()) << "hidden at 2 s";
  EXPECT_NEAR(b->chainHead->localPosition().x, head0, 0.05);
  EXPECT_NEAR(Vec2(b->chainBody->size).x, body0.x, 0.05);
  EXPECT_NEAR(b->chainBodyCollider->size().x, size0.x, 0.05);
  EXPECT_NEAR(b->chainBodyCollider->offset().x, offset0.x, 0.03);
  seconds(0.8f);
  EXPECT_TRUE(b->atacking);
  seconds(0.25f);
  EXPECT_FALSE(b->atacking) << "the next attack may start at 3 s";
}

TEST_F(BossFight, ADefeatDuringAChainStopsItWhereItIsAndHidesIt) {
  Boss* b = boss();
  // Begins the fight without the zone and the intro, since hits are refused until then.
  b->Activate({});
  b->atacking = true;
  b->lives = 1;
  b->StartChain();
  ASSERT_TRUE(until([&] { return b->chainGO->activeSelf(); }, 1));
  seconds(0.5f);
  EXPECT_TRUE(b->TakeDamage(1));
  EXPECT_TRUE(b->die);
  EXPECT_FALSE(b->chainGO->activeSelf());
  EXPECT_FALSE(b->myCollider->enabled());
  EXPECT_EQ(b->spriteAnimator->currentState(), "Idle");
  const float head = b->chainHead->localPosition().x;
  const float width = Vec2(b->chainBody->size).x;
  seconds(1);
  // Compared exactly, without a tolerance: after the defeat nothing may move the chain by even a
  // fraction.
  EXPECT_EQ(b->chainHead->localPosition().x, head);
  EXPECT_EQ(Vec2(b->chainBody->size).x, width);
  EXPECT_FALSE(b->t1 || b->t2 || b->t3 || b->t4);
}

TEST_F(BossFight, ADefeatWhileABlastIsGatheredThrowsNothing) {
  Boss* b = boss();
  b->Activate({});
  b->atacking = true;
  b->lives = 1;
  b->StartBlast();
  seconds(0.1f);
  // Makes sure the hit lands while the blast is still being gathered; otherwise the empty list at
  // the end would prove nothing.
  ASSERT_EQ(b->spriteAnimator->currentState(), "Blast");
  EXPECT_TRUE(b->TakeDamage(1));
  EXPECT_EQ(b->spriteAnimator->currentState(), "Idle");
  seconds(1);
  EXPECT_TRUE(named("Boss1Blast").empty());
}

TEST_F(BossFight, TheLastHitFreezesTheFightAndTheClosingDialogueEndsInTheWin) {
  startFight();
  Boss* b = boss();
  ASSERT_TRUE(until([&] { return !b->inmune; }, 4));
  // Two lives give one ordinary hit, with its sound, and then the lethal one.
  b->lives = 2;
  sounds();
  EXPECT_TRUE(b->TakeDamage(1));
  EXPECT_FALSE(b->die);
  EXPECT_EQ(countStartingWith(sounds(), "sfx/boss_hurt_"), 1);
  EXPECT_TRUE(b->TakeDamage(1));
  EXPECT_FALSE(b->TakeDamage(1)) << "a second blow of the same step does not beat him again";
  EXPECT_TRUE(b->die);
  EXPECT_TRUE(hero()->paused) << "the hero stops where he is";
  EXPECT_EQ(countStartingWith(sounds(), "sfx/boss_hurt_"), 0) << "the lethal hit has no hurt sound";

  // The closing dialogue opens 2 s later in real time, whatever the time scale.
  app().setTimeScale(0.5f);
  // At half speed only 0.95 s of game time pass here. A delay in scaled time would still be far
  // from its end when the next wait, 0.2 s long, runs out.
  seconds(1.9f);
  EXPECT_FALSE(closingDialogue()->boxTransform->object().activeInHierarchy());
  app().setTimeScale(1);
  ASSERT_TRUE(until([&] { return closingDialogue()->pointer == 1; }, 0.2f));
  const double opened = app().realTime();
  EXPECT_EQ(countStartingWith(sounds(), "sfx/boss_hurt_1"), 1) << "the first line's voice, once";

  // Deaf to confirm and cancel for its first second.
  press("UICancel");
  press("UISubmit");
  EXPECT_EQ(closingDialogue()->pointer, 1);
  EXPECT_TRUE(closingDialogue()->boxTransform->object().activeInHierarchy());
  ASSERT_TRUE(until([&] { return closingDialogue()->started; }, 1));
  EXPECT_NEAR(app().realTime() - opened, 1, 0.05);

  press("UICancel");
  EXPECT_EQ(b->spriteAnimator->currentState(), "Die");
  EXPECT_EQ(music(), "music/victory");
  EXPECT_TRUE(hero()->paused) << "the dialogue's end does not release a hero who has won";
  SceneObject* beard = findObject("Beard");
  ASSERT_TRUE(beard);
  // Without a parent it is not destroyed along with the boss, which the two lookups below confirm.
  EXPECT_EQ(beard->transform().parent(), nullptr) << "the beard is left behind in the scene";
  seconds(1);
  EXPECT_FALSE(findObject("Boss")) << "gone 0.9 s after its death";
  EXPECT_TRUE(findObject("Beard"));
  // 3.8 s after the win the screen must still be down, and after 0.3 s more, at 4.1 s, it must be
  // up.
  seconds(2.8f);
  EXPECT_FALSE(winScreenUp());
  seconds(0.3f);
  EXPECT_TRUE(winScreenUp()) << "the win screen 4 s after the win";
  EXPECT_FALSE(loseScreenUp());
}

TEST_F(BossFight, TheDefeatFreezesTheEnemiesTheSpawnersBrought) {
  startFight();
  hero()->lives->value = 99;  // the fight goes on around him while the spawners bring their enemies
  auto* left = findObject("SpawnerLeft")->getComponent<EnemySpawner>();
  auto* top = findObject("SpawnerTop")->getComponent<EnemySpawner>();
  ASSERT_EQ(boss()->spawners.size(), 2u);
  EXPECT_TRUE(left->launched && top->launched) << "the fight's start signal launched them";
  ASSERT_TRUE(until([&] { return left->spawnedTransform && top->spawnedTransform; }, 8));
  seconds(1);
  Enemy1Controller* walker = left->spawnedTransform->object().getComponent<Enemy1Controller>();
  Enemy1Controller* dropped = top->spawnedTransform->object().getComponent<Enemy1Controller>();
  ASSERT_TRUE(walker && dropped);
  EXPECT_FALSE(walker->die);
  ASSERT_TRUE(until([&] { return !boss()->inmune; }, 4));
  boss()->lives = 1;
  hero()->immune = false;
  EXPECT_TRUE(boss()->TakeDamage(1));
  // For these enemies die means held still, not removed: the flag is set, yet the walker's object
  // is still in the scene at the end.
  EXPECT_TRUE(walker->die && dropped->die) << "both frozen";
  const Vec3 at = walker->transform().position();
  seconds(1.5f);
  EXPECT_NEAR(walker->transform().position().x, at.x, 0.01) << "a frozen walker walks no more";
  // A new enemy would replace the transform the spawner holds, so the same address shows that none
  // came.
  EXPECT_EQ(left->spawnedTransform.get(), &walker->transform()) << "and its spawner brings no other";
  EXPECT_TRUE(findObject(walker->object().name())) << "nor does it die";
}

// Ordinary enemies can be held with Stop, but the boss throws, so code that stops enemies in bulk
// has to leave him out.
TEST_F(BossFight, ABossCannotBeFrozen) { EXPECT_THROW(boss()->Stop(), std::logic_error); }

}  // namespace
}  // namespace tarvok::testing
