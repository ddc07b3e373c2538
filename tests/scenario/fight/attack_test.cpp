// The hero's attack button on the shipped hero: punch or shot by reach, gun and stance, the
// punch's half second, the four aims with their muzzles and recoil, the forward enemy probe, and
// what projectiles and casings do.

#include <cmath>

#include "player/cartridge.h"
#include "tests/scenario/fight/fight_fixture.h"

namespace tarvok::testing {
namespace {

using Attack = Fight;

// What one press of the attack button led to, as read from the hero's state and the objects in the
// scene.
enum class Blow { Punch, Shot, Nothing };

struct ChoiceCase {
  const char* what;
  bool gun;
  bool enemyInReach;
  bool inTheAir;
  Blow expected;
};

// The eight cases are all combinations of gun, reach and stance. Reach matters only to an armed
// hero on the floor; an unarmed one punches on the floor with or without an enemy, and does
// nothing in the air.
TEST_F(Attack, TheButtonPunchesOrShootsByReachGunAndStance) {
  const ChoiceCase cases[] = {
      {"armed, enemy in reach, on the floor", true, true, false, Blow::Punch},
      {"armed, enemy in reach, in the air", true, true, true, Blow::Shot},
      {"armed, nobody in reach", true, false, false, Blow::Shot},
      {"armed in the air", true, false, true, Blow::Shot},
      {"unarmed, enemy in reach", false, true, false, Blow::Punch},
      {"unarmed, nobody in reach", false, false, false, Blow::Punch},
      {"unarmed in the air", false, false, true, Blow::Nothing},
      {"unarmed in the air by an enemy", false, true, true, Blow::Nothing},
  };
  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case loads a fresh scene, so no shot or running punch from the case before can be taken
    // for this one's result. The dummy at 0.5 is in reach, the one at 4 is not.
    load({floor("Ground", -10, 10), hero(0), dummy(c.enemyInReach ? 0.5f : 4)});
    // Time for the hero to settle on the floor and for the probe to set enemyNear.
    frames(20);
    hero()->haveGun = c.gun;
    EXPECT_EQ(hero()->enemyNear, c.enemyInReach);
    if (c.inTheAir) {
      jump();
      frames(4);
      // Without this check a jump that failed would quietly turn an air case into a floor case.
      ASSERT_TRUE(hero()->jumping);
    }
    sounds();
    pressAttack();
    const auto heard = sounds();
    // A punch is seen by its flag and a shot by the projectile in the scene; with neither, the
    // press did nothing.
    const Blow got = hero()->punching ? Blow::Punch : !named("HeroShot").empty() ? Blow::Shot : Blow::Nothing;
    EXPECT_EQ(got, c.expected);
    // The comparison turns into 1 or 0, so the sound must be heard exactly once for its own blow
    // and not at all for the others.
    EXPECT_EQ(countStartingWith(heard, "sfx/hero_punch"), c.expected == Blow::Punch);
    EXPECT_EQ(countStartingWith(heard, "sfx/hero_shot"), c.expected == Blow::Shot);
    releaseAttack();
  }
}

TEST_F(Attack, APunchHoldsHimForHalfASecondAndShotsFireOnEveryPress) {
  load({floor("Ground", -10, 10), hero(0)});
  frames(20);
  sounds();
  // The run is held through the whole punch, so standing still below can only come from the block
  // and not from a missing input.
  hold("Move Horizontal", 1);
  pressAttack();
  EXPECT_TRUE(hero()->punching);
  EXPECT_TRUE(hero()->movementBlocked);
  releaseAttack();
  // The waits of 6 frames, 0.2 s and 0.15 s make 0.45 s, and the frames spent on the presses carry
  // the hero past the end of the half second.
  frames(6);
  EXPECT_EQ(hero()->animator->currentState(), "Punch");
  EXPECT_TRUE(findObject("Hero/PunchArea")) << "the punch area is on for the blow";
  EXPECT_NEAR(hero()->myRigidbody2D->velocity().x, 0, 1e-4f) << "no running during the punch";
  seconds(0.2f);
  attack();
  EXPECT_EQ(countStartingWith(sounds(), "sfx/hero_punch"), 1) << "a second press within 0.5 s does nothing";
  EXPECT_FALSE(findObject("Hero/PunchArea")) << "off again after the blow";
  seconds(0.15f);
  EXPECT_FALSE(hero()->punching);
  EXPECT_FALSE(hero()->movementBlocked);
  release("Move Horizontal");
  attack();
  // The earlier count emptied the list, so this one sound belongs to the new punch.
  EXPECT_EQ(countStartingWith(sounds(), "sfx/hero_punch"), 1) << "and then it punches again";

  seconds(1);
  hero()->haveGun = true;
  // The presses follow each other without a wait: a shot, unlike a punch, does not hold up the
  // next one.
  for (int i = 0; i < 3; ++i) attack();
  EXPECT_EQ(named("HeroShot").size(), 3u);
  EXPECT_EQ(countStartingWith(sounds(), "sfx/hero_shot"), 3);
}

// One aim with what it must produce. row and column index the hero's muzzle table: rows 0 to 3 are
// left, right, up and down, and columns 0 to 2 are standing, in the air and crouching. Recoil is
// expected only of horizontal shots fired from the floor.
struct AimCase {
  const char* what;
  float vertical;  // "Move Vertical" held
  bool inTheAir;
  bool facingLeft;
  std::size_t row, column;
  Vec2 direction;
  float rotation;  // the shot's turn about z
  bool recoil;
};

TEST_F(Attack, TheShotsAimAndTheirMuzzlesAndRecoil) {
  const AimCase cases[] = {
      {"standing, facing right", 0, false, false, 1, 0, {1, 0}, 0, true},
      {"standing, facing left", 0, false, true, 0, 0, {-1, 0}, 0, true},
      {"crouching: horizontal from the crouch muzzle", -1, false, false, 1, 2, {1, 0}, 0, true},
      {"crouching, facing left", -1, false, true, 0, 2, {-1, 0}, 0, true},
      {"standing, aiming up", 1, false, false, 2, 0, {0, 1}, 90, false},
      {"in the air", 0, true, false, 1, 1, {1, 0}, 0, false},
      {"in the air, up", 1, true, true, 2, 1, {0, 1}, 90, false},
      {"in the air, down", -1, true, false, 3, 1, {0, -1}, 270, false},
  };
  for (const AimCase& c : cases) {
    SCOPED_TRACE(c.what);
    load({floor("Ground", -10, 10), hero(0, 0, R"(, "fireBackForce": 600)")});
    frames(20);
    hero()->haveGun = true;
    if (c.facingLeft) {
      // One frame of input is enough to turn him. The frames after the release let him stop, so
      // that leftover motion is not measured as recoil.
      hold("Move Horizontal", -1);
      frames(1);
      release("Move Horizontal");
      frames(10);
    }
    // Held before the jump and the press, so the aim is already in force when the shot leaves. On
    // the floor -1 makes him crouch and shoot level; in the air the same input aims down.
    hold("Move Vertical", c.vertical);
    frames(2);
    if (c.inTheAir) {
      jump();
      frames(4);
    }
    const float x0 = heroAt().x;
    pressAttack();
    // For the crouching hero facing right this reads row 1, column 2.
    const Vec2 muzzle = hero()->positionGunMatrix[c.row].posY[c.column];
    EXPECT_EQ(hero()->gunTransform->localPosition(), Vec3(muzzle, 0));
    const auto shots = named("HeroShot");
    ASSERT_EQ(shots.size(), 1u);
    const Bullet* shot = shots[0]->getComponent<Bullet>();
    const Vec3 at = shots[0]->transform().position();
    // The offset is added as it stands, also when he faces left: the left row holds its own values
    // and is not mirrored from the right one.
    EXPECT_NEAR(at.x, heroAt().x + muzzle.x, 1e-4f);
    EXPECT_NEAR(at.y, heroAt().y + muzzle.y, 1e-4f);
    EXPECT_EQ(Vec2(shot->directionX, shot->directionY), c.direction);
    // A shot to the left keeps a turn of 0 and is flipped instead. Down reads as 270 because the
    // angle is given as a positive turn, not as -90.
    EXPECT_NEAR(shots[0]->transform().eulerAngles().z, c.rotation, 1e-3f);
    EXPECT_EQ(shots[0]->getComponent<SpriteRenderer>()->flipX, c.direction.x < 0);
    releaseAttack();
    frames(2);
    // Measured along the way he faces, so backward is negative on both sides: facing left and
    // pushed from 0 to 0.2 gives -0.2.
    const float back = (heroAt().x - x0) * (c.facingLeft ? -1.f : 1.f);
    if (c.recoil)
      EXPECT_LT(back, -0.1f) << "pushed backward";
    else
      EXPECT_NEAR(back, 0, 1e-3f) << "no recoil";
    release("Move Vertical");
  }
}

// near is the expected enemyNear for the given thing on the given side.
struct ProbeCase {
  const char* what;
  std::string thing;
  bool facingLeft;
  bool near;
};

// The reach ends somewhere between 0.5 and 0.7 units from the hero. The pair at -0.5 shows that
// the probe turns with him, and the wall that it looks for enemies, not for just any collider.
TEST_F(Attack, TheForwardProbeFindsEnemiesJustInFront) {
  const ProbeCase cases[] = {
      {"an enemy right in front", dummy(0.5f), false, true},
      {"an enemy a little further", dummy(0.7f), false, false},
      {"an enemy behind him", dummy(-0.5f), false, false},
      {"the same enemy once he turns", dummy(-0.5f), true, true},
      {"a wall is no enemy", wall("Wall", 0.4f, 0, 2), false, false},
  };
  for (const ProbeCase& c : cases) {
    SCOPED_TRACE(c.what);
    load({floor("Ground", -10, 10), hero(0), c.thing});
    frames(10);
    if (c.facingLeft) {
      hold("Move Horizontal", -1);
      // A single frame turns him but hardly moves him, so the distance to the dummy stays about
      // 0.5.
      frames(1);
      release("Move Horizontal");
    }
    frames(3);
    EXPECT_EQ(hero()->enemyNear, c.near);
  }
}

TEST_F(Attack, HisPunchHurtsTheEnemyThroughThePunchArea) {
  load({floor("Ground", -10, 10), hero(0), enemy("Brute", 0.55f)});
  enemyNamed("Brute")->Stop();  // it stands and takes the blows
  // Both stand still long enough for their bodies to fall asleep.
  seconds(1);
  // The punch area is switched on beside bodies at rest, and the contact must still be noticed.
  attack();
  seconds(0.15f);
  // The area stays on for several frames, but each punch takes one life: 2 are left here and 1
  // after the next.
  EXPECT_EQ(enemyNamed("Brute")->lives, 2);
  EXPECT_EQ(named("Impact").size(), 1u) << "the blow shows its impact";
  // Together with the wait before it this makes 0.7 s, past the half second in which a second
  // press is ignored.
  seconds(0.55f);
  attack();
  seconds(0.3f);
  EXPECT_EQ(enemyNamed("Brute")->lives, 1) << "one hit a punch";
}

TEST_F(Attack, ShotsGoWhenTheyLeaveTheViewOrAfterEightSecondsOrOnTheFloor) {
  // The view reaches 5 units either side of the camera.
  load({floor("Ground", -10, 80), hero(0)});
  frames(10);
  hero()->haveGun = true;
  attack();
  // The shot must cross the 5 units to the edge of the view between 0.35 and 0.65 s after the
  // attack.
  seconds(0.35f);
  ASSERT_EQ(named("HeroShot").size(), 1u);
  seconds(0.3f);
  EXPECT_TRUE(named("HeroShot").empty()) << "gone once out of view";

  // With 100 passed to load the shot is never in view, so leaving the view cannot end it and only
  // its time limit is left.
  load({floor("Ground", -10, 80), hero(0)}, 100);
  frames(10);
  hero()->haveGun = true;
  attack();
  // The frame taken off stands for time that already passes inside attack(). The two checks then
  // fall at about 7.95 and 8.05 s of the shot's life.
  seconds(7.95f - 1 / 60.f);
  EXPECT_EQ(named("HeroShot").size(), 1u) << "never seen: it lives on";
  seconds(0.1f);
  EXPECT_TRUE(named("HeroShot").empty()) << "8 s after its launch";

  load({floor("Ground", -10, 10), hero(0), wall("Wall", 2, 0, 2)});
  frames(10);
  hero()->haveGun = true;
  attack();
  ASSERT_EQ(named("HeroShot").size(), 1u);
  seconds(0.15f);
  EXPECT_TRUE(named("HeroShot").empty()) << "a wall stops it";
  ASSERT_EQ(named("Impact").size(), 1u);
  // The accepted range, 1.55 to 1.95, leaves out the wall's own position at 2: the impact belongs
  // on the side the shot came from.
  EXPECT_NEAR(named("Impact")[0]->transform().position().x, 1.75f, 0.2f);
  EXPECT_NEAR(named("Impact")[0]->transform().localScale().x, 0.8f, 1e-5f);

  // Lets the wall's impact disappear, so that the single one counted at the end is the floor's.
  seconds(1);
  hold("Move Vertical", -1);
  jump();
  // Ten frames of rising put some height under him, so the shot exists for a moment before it
  // reaches the floor.
  frames(10);
  attack();
  ASSERT_EQ(named("HeroShot").size(), 1u);
  seconds(0.2f);
  EXPECT_TRUE(named("HeroShot").empty()) << "shot down into the floor";
  EXPECT_EQ(named("Impact").size(), 1u);
}

TEST_F(Attack, AProjectileHitsTargetsAndFloorsOnlyAndAHitAreaStaysPut) {
  const std::string projectile = R"({"name": "Bottle", "layer": "PlayerHit", "position": [-3, 0.6], "components": [
      {"type": "SpriteRenderer", "fields": {"sprite": "enemies/bottle_0"}},
      {"type": "PhysicsBody", "fields": {"gravityScale": 0}},
      {"type": "BoxCollider", "fields": {"isTrigger": true, "size": [0.2, 0.2]}},
      {"type": "Bullet", "fields": {"speed": 6, "breakSound": "sfx/glass_crack_1", "enterSound": ["sfx/bullet_hit"],
                                    "impactParticle": "templates/impact"}}]})";
  load({floor("Ground", -10, 10), hero(-8), projectile,
        R"({"name": "Crate", "layer": "Props", "position": [-1, 0.6], "components": [
            {"type": "BoxCollider", "fields": {"isTrigger": true, "size": [0.5, 0.5]}}]})",
        R"({"name": "Boss", "layer": "Enemy", "position": [1.5, 0.6], "components": [
            {"type": "PhysicsBody", "fields": {"gravityScale": 0}},
            {"type": "BoxCollider", "fields": {"size": [0.5, 1]}}, {"type": "Refuser"}]})",
        R"({"name": "Area", "layer": "PlayerHit", "position": [5, 0.6], "components": [
            {"type": "BoxCollider", "fields": {"isTrigger": true, "size": [0.3, 0.3]}},
            {"type": "Bullet", "fields": {"punch": true}}]})"});
  frames(5);
  Bullet* bottle = findObject("Bottle")->getComponent<Bullet>();
  // The first flag sends it to the right, toward the crate and then the boss.
  bottle->Init(true, false, false);
  sounds();
  // At speed 6 the bottle covers 2.7 units, from -3 to -0.3, which is past the crate's far side at
  // -0.75. The next 0.3 s would take it to 1.5, but the boss's near side is at 1.25.
  seconds(0.45f);
  ASSERT_TRUE(findObject("Bottle")) << "what is neither target nor floor does not stop it";
  EXPECT_GT(findObject("Bottle")->transform().position().x, -0.5f);
  EXPECT_EQ(countStartingWith(sounds(), "sfx/glass_crack"), 1) << "but it is heard";
  seconds(0.3f);
  EXPECT_FALSE(findObject("Bottle")) << "a target that refuses the hit still stops it";
  EXPECT_EQ(findObject("Boss")->getComponent<Refuser>()->hits, 1);
  const auto heard = sounds();
  // The enter sound is heard for the target alone, while the break sound was also played at the
  // crate.
  EXPECT_EQ(countStartingWith(heard, "sfx/bullet_hit"), 1);
  EXPECT_EQ(countStartingWith(heard, "sfx/glass_crack"), 1) << "the break sound on every contact";
  EXPECT_TRUE(named("Impact").empty()) << "a refused hit shows no impact";
  const Bullet* area = findObject("Area")->getComponent<Bullet>();
  // Init gives a projectile its direction. This area never had that call, so its direction is zero
  // and it has nothing to move along.
  EXPECT_EQ(Vec2(area->directionX, area->directionY), Vec2(0, 0));
  EXPECT_EQ(findObject("Area")->transform().position(), Vec3(5, 0.6f, 0)) << "a hit area never launched stays";
}

TEST_F(Attack, AnEnemyProjectileLeavesItsObjectWhereItBreaksOnTheFloor) {
  load({floor("Ground", -10, 10), hero(-8),
        R"({"name": "Bottle", "layer": "EnemyHit", "position": [4, 2], "components": [
            {"type": "PhysicsBody", "fields": {"gravityScale": 0}},
            {"type": "BoxCollider", "fields": {"isTrigger": true, "size": [0.2, 0.2]}},
            {"type": "Bullet", "fields": {"speed": 5, "enemy": true, "objectToSpawn": "templates/fight_puddle",
                                          "impactParticle": "templates/impact"}}]})",
        R"({"name": "Thrown", "layer": "EnemyHit", "position": [-3, 1], "components": [
            {"type": "BoxCollider", "fields": {"isTrigger": true, "size": [0.2, 0.2]}}, {"type": "Bullet"}]})"});
  frames(5);
  // The last flag sends it straight down. At speed 5 it needs about 0.4 s for the 2 units to the
  // floor, well within the 0.6 s waited.
  findObject("Bottle")->getComponent<Bullet>()->Init(false, false, true);
  seconds(0.6f);
  EXPECT_FALSE(findObject("Bottle"));
  ASSERT_EQ(named("Puddle").size(), 1u);
  EXPECT_NEAR(named("Puddle")[0]->transform().position().x, 4, 1e-4f);
  EXPECT_NEAR(named("Puddle")[0]->transform().position().y, 0, 0.15f);
  // The puddle must not hang on the bottle, which is gone by now.
  EXPECT_EQ(named("Puddle")[0]->transform().parent(), nullptr);
  EXPECT_TRUE(named("Impact").empty()) << "the spawned object instead of the impact";

  // A free direction (a unit vector toward the hero): the art's -x leads.
  Bullet* thrown = findObject("Thrown")->getComponent<Bullet>();
  // The given vector is used instead of the flags. Its length is 1, as 0.36 + 0.64 = 1. No frame
  // runs afterwards, so the checks read just what Init has set.
  thrown->Init(false, false, false, Vec2(0.6f, -0.8f));
  EXPECT_FLOAT_EQ(thrown->directionX, 0.6f);
  EXPECT_FLOAT_EQ(thrown->directionY, -0.8f);
  // The right axis must point opposite to the flight, (-0.6, 0.8) for (0.6, -0.8), because the
  // picture's front is on its -x side.
  const Vec3 right = thrown->transform().right();
  EXPECT_NEAR(right.x, -0.6f, 1e-5f);
  EXPECT_NEAR(right.y, 0.8f, 1e-5f);
}

TEST_F(Attack, ACasingFliesBackwardTumblesAndComesToRest) {
  for (bool facingRight : {true, false}) {
    SCOPED_TRACE(facingRight ? "facing right" : "facing left");
    load({floor("Ground", -10, 10), hero(0), R"({"name": "Casings"})"});
    frames(10);
    if (!facingRight) {
      hold("Move Horizontal", -1);
      frames(1);
      release("Move Horizontal");
      frames(5);
    }
    hero()->haveGun = true;
    // Each pass loads a new scene, so the collector has to be looked up and handed to the spawner
    // again.
    Transform& collector = findObject("Casings")->transform();
    hero()->cartridgeSpawner->cartridgeCollector = &collector;
    attack();
    auto casings = named("Casing");
    ASSERT_EQ(casings.size(), 1u);
    SceneObject& casing = *casings[0];
    frames(2);
    const Vec2 v = casing.getComponent<PhysicsBody>()->velocity();
    // The factor folds both sides into one check: facing right the speed must be below -0.5,
    // facing left above 0.5.
    EXPECT_LT(v.x * (facingRight ? 1 : -1), -0.5f) << "out backward";
    EXPECT_GT(v.y, 0.5f) << "and up";
    EXPECT_NE(casing.getComponent<PhysicsBody>()->angularVelocity(), 0) << "tumbling";
    seconds(3);
    EXPECT_FALSE(casing.getComponent<PhysicsBody>()) << "at rest it keeps no physics";
    EXPECT_FALSE(casing.getComponent<Collider>());
    EXPECT_FALSE(casing.getComponent<Cartridge>()->launched);
    // The casing moves under the collector once it has settled and stays in the scene as a plain
    // picture without body or collider.
    EXPECT_EQ(casing.transform().parent(), &collector);
    EXPECT_NEAR(casing.transform().position().y, 0, 0.1f) << "lying on the floor";
  }
}

TEST_F(Attack, ACasingToldToKeepItsPhysicsNeverSettles) {
  load({floor("Ground", -10, 10), hero(0)});
  frames(10);
  hero()->haveGun = true;
  attack();
  SceneObject& casing = *named("Casing")[0];
  // Has to come while the casing is still flying, since settling removes the body and the
  // collider. The wait is the same 3 s in which the casing of the test above came to rest.
  casing.getComponent<Cartridge>()->ChangeDestroyCollider(false);
  seconds(3);
  EXPECT_TRUE(casing.getComponent<PhysicsBody>());
  EXPECT_TRUE(casing.getComponent<Collider>());
  EXPECT_EQ(casing.transform().parent(), nullptr);
}

}  // namespace
}  // namespace tarvok::testing
