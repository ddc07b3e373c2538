// The thrower and the drone from the shipped templates: the throw's wind-up, aim and cooldown,
// which way the thrower faces and where its hand is, the bottle's fire on the floor, its death
// with points; the drone's glide behind the hero's back, its bombs on its rate, its one-hit
// destruction and its freeze.

#include <cmath>

#include "enemies/enemy2_controller.h"
#include "enemies/lakitu.h"
#include "enemies/launch.h"
#include "engine/content/content_loader.h"
#include "tests/scenario/fight/fight_fixture.h"

namespace tarvok::testing {
namespace {

// The helpers build scene objects as JSON text for load() and look objects up by name afresh on
// each call, so a lookup reflects the scene as it is at that moment. Times in the tests convert at
// 60 frames a second.
class Ranged : public Fight {
 protected:
  // `top` is the height of the surface it stands on: the template's position is put 0.39 above it,
  // so a floor at 0 gives y 0.39. `fields` is pasted right after the playerTransform value, so it
  // must be empty or begin with a comma, as in `, "cooldown": 10`, or the JSON breaks.
  static std::string thrower(const std::string& name, float x, float top = 0, const std::string& fields = "") {
    return R"({"template": "templates/enemy2", "name": ")" + name + R"(", "position": [)" + num(x) + ", " +
           num(top + 0.39f) + R"(], "components": [{"type": "Enemy2Controller", "fields": {"playerTransform": "hero")" +
           fields + "}}]}";
  }
  // Unlike the thrower's, this y goes into the scene as given. `fields` needs the same leading
  // comma when it isn't empty.
  static std::string drone(const std::string& name, float x, float y, const std::string& fields = "") {
    return R"({"template": "templates/lakitu", "name": ")" + name + R"(", "position": [)" + num(x) + ", " + num(y) +
           R"(], "components": [{"type": "Lakitu", "fields": {"playerTransform": "hero")" + fields + "}}]}";
  }
  // Gives null when no object has that name; the tests use the result without a check wherever the
  // object must still be there.
  static Enemy2Controller* throwerNamed(const std::string& name) {
    SceneObject* o = findObject(name);
    return o ? o->getComponent<Enemy2Controller>() : nullptr;
  }
  static Lakitu* droneNamed(const std::string& name) {
    SceneObject* o = findObject(name);
    return o ? o->getComponent<Lakitu>() : nullptr;
  }
  static Bullet* first(const std::string& prefix) {
    auto all = named(prefix);
    return all.empty() ? nullptr : all.front()->getComponent<Bullet>();
  }
  // Runs frames until something named so exists; the frames it took, or -1.
  int framesUntil(const std::string& prefix, int limit) {
    // A frame runs before each look, so the smallest result is 1, even for something that was
    // there already. The -1 fails both an ASSERT_GT against 0 and a comparison with an expected
    // count.
    for (int i = 1; i <= limit; ++i) {
      frames(1);
      if (!named(prefix).empty()) return i;
    }
    return -1;
  }
};

TEST_F(Ranged, TheThrowerWindsUpThenThrowsAtWhereTheRunningHeroIsAtThatMoment) {
  load({floor("Ground", -20, 20), hero(-6), thrower("Thrower", 0)});
  hero()->immune = true;
  frames(2);
  hold("Move Horizontal", 1);  // he runs in; the throw starts as he comes within 4.5
  Enemy2Controller* e = throwerNamed("Thrower");
  // canAtack turning false marks the start of the throw. He has 120 frames, or 2 s, to come from 6
  // away to within 4.5; the assertion below tells a started throw from a loop that ran out.
  for (int i = 0; i < 120 && e->canAtack; ++i) frames(1);
  ASSERT_FALSE(e->canAtack);
  EXPECT_LT(std::fabs(heroAt().x), 4.5f);
  EXPECT_EQ(e->spriteAnimator->getBool("walking"), false);
  EXPECT_TRUE(e->isInvoking(&Enemy2Controller::Atack));
  // The result is dropped on purpose: reading the sounds also empties the record, so the count
  // below holds only what is played from here on.
  sounds();
  const int took = framesUntil("Bottle", 40);
  EXPECT_NEAR(took, 24, 1) << "0.4 s after the trigger";
  EXPECT_EQ(countStartingWith(sounds(), "sfx/enemy_throw"), 1);
  Bullet* bottle = first("Bottle");
  ASSERT_TRUE(bottle);
  // Both positions are read in the very frame the bottle appears. The hero is still running, so
  // after another frame the expected direction would no longer be the one used for the throw.
  const Vec3 from = e->transform().position();
  const Vec3 to = heroAt();
  const Vec2 d = glm::normalize(Vec2(to.x - from.x, to.y - from.y));
  EXPECT_NEAR(bottle->directionX, d.x, 1e-3f) << "from its own middle to the hero as he is now";
  EXPECT_NEAR(bottle->directionY, d.y, 1e-3f);
  EXPECT_LT(bottle->transform().position().x, from.x) << "out of its hand on his side";
  EXPECT_EQ(e->launchPosition->localPosition().x, -0.25f);
  release("Move Horizontal");
}

TEST_F(Ranged, TheThrowerFacesTheHeroByMirroringAndPutsItsHandOnHisSide) {
  // `hand` is the local x of the launch position. The last row settles the tie: with no difference
  // in x the thrower behaves as if the hero were on its left.
  struct Case {
    const char* what;
    float heroX;
    bool flip;
    float hand;
  } const cases[] = {{"hero to the right", 3, true, 0.25f},
                     {"hero to the left", -3, false, -0.25f},
                     {"hero at the same x", 0, false, -0.25f}};
  // The box is 0.3 high and shifted down by 0.15, so it spans y 2.35 to 2.5 and its top is exactly
  // the object's own y. It reaches from x -0.5 to 0.5, so it is under the hero only in the case at
  // x 0.
  const std::string ledge = R"({"name": "Ledge", "layer": "Floor", "position": [0, 2.5],
      "components": [{"type": "BoxCollider", "fields": {"size": [1, 0.3], "offset": [0, -0.15]}}]})";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // atackDistance goes down to 0 because a hero 3 units off is inside the 4.5 at which a throw
    // otherwise starts, and this case is about facing alone.
    load({floor("Ground", -20, 20), ledge, hero(c.heroX, 2.5f), thrower("Thrower", 0, 0, R"(, "atackDistance": 0)")});
    frames(3);
    Enemy2Controller* e = throwerNamed("Thrower");
    EXPECT_EQ(e->spriteRenderer->flipX, c.flip);
    EXPECT_EQ(e->launchPosition->localPosition().x, c.hand);
    EXPECT_NEAR(e->transform().eulerAngles().y, 0, 1e-3f) << "it turns by its sprite only";
  }
}

TEST_F(Ranged, AHeroStraightAboveDrawsAThrowUpward) {
  const std::string ledge = R"({"name": "Ledge", "layer": "Floor", "position": [0, 3],
      "components": [{"type": "BoxCollider", "fields": {"size": [1, 0.3], "offset": [0, -0.15]}}]})";
  // From the thrower at (0, 0.39) to the hero at (0.2, 3) the offset is (0.2, 2.61), which
  // normalizes to about (0.08, 1.0). That is why y is held above 0.9 while x only has to be
  // positive.
  load({floor("Ground", -20, 20), ledge, hero(0.2f, 3), thrower("Thrower", 0)});
  hero()->immune = true;
  ASSERT_GT(framesUntil("Bottle", 40), 0);
  Bullet* bottle = first("Bottle");
  EXPECT_GT(bottle->directionY, 0.9f);
  EXPECT_GT(bottle->directionX, 0) << "he stands a little to its right";
}

TEST_F(Ranged, ALaunchAtAHeroExactlyOnTheLauncherGivesAProjectileThatStaysPut) {
  // At 8 units the hero is out of reach, so the thrower makes no bottle of its own and the one
  // found below comes from the direct call.
  load({floor("Ground", -20, 20), hero(-8), thrower("Thrower", 0)});
  frames(2);
  const Transform& hand = *throwerNamed("Thrower")->launchPosition;
  const Vec3 here = throwerNamed("Thrower")->transform().position();
  // The same point is passed as start and target, so their difference has length 0, and plainly
  // normalizing it would divide by zero. No frame runs before the lookup: the bottle must be
  // findable as soon as the call returns.
  LaunchAt(rt_->content().templ("templates/enemy2_bottle"), hand, here, here);
  Bullet* bottle = first("Bottle");
  ASSERT_TRUE(bottle);
  EXPECT_EQ(bottle->directionX, 0) << "no direction rather than one of NaNs";
  EXPECT_EQ(bottle->directionY, 0);
  EXPECT_TRUE(std::isfinite(bottle->transform().eulerAngles().z));
}

TEST_F(Ranged, AThrowerKilledDuringItsWindUpThrowsNothingAndGoesWithItsPoints) {
  load({floor("Ground", -20, 20), hero(3), thrower("Thrower", 0)});
  frames(2);
  Enemy2Controller* e = throwerNamed("Thrower");
  // The hero stands 3 away, inside the reach, so two frames are enough for the wind-up to begin.
  // Without this check the missing bottle below would prove nothing.
  ASSERT_FALSE(e->canAtack) << "the throw has started";
  sounds();
  EXPECT_TRUE(e->TakeDamage(1));
  EXPECT_EQ(e->spriteRenderer->color, (Color{1, 0, 0, 1}));
  EXPECT_TRUE(e->TakeDamage(1));
  EXPECT_TRUE(e->die);
  EXPECT_EQ(hero()->score->value, 150);
  EXPECT_EQ(e->pointsText->text(), "+150");
  EXPECT_TRUE(e->pointsText->object().activeSelf());
  EXPECT_FALSE(e->myCollider->enabled());
  EXPECT_TRUE(e->TakeDamage(1)) << "a dead thrower still answers";
  EXPECT_EQ(hero()->score->value, 150) << "and scores once";
  // Half a second outlasts the 0.4 s wind-up, so a throw that had survived the death would have
  // shown by now. With the 0.3 s further down the wait comes to 0.8 s, just past the removal.
  seconds(0.5f);
  EXPECT_TRUE(named("Bottle").empty());
  EXPECT_EQ(countStartingWith(sounds(), "sfx/enemy_throw"), 0);
  seconds(0.3f);
  EXPECT_FALSE(findObject("Thrower")) << "gone 0.7 s after its death";
}

TEST_F(Ranged, ItsDeathTakesTheObjectItNamesAndAFrozenThrowerNeitherThrowsNorDies) {
  // The thrower is a child of the very object its goToDestroy refers to, and the reference goes by
  // the id "balcony", not by the name.
  const std::string box = R"({"name": "Balcony", "id": "balcony", "children": [)" +
                          thrower("Thrower", 0, 0, R"(, "goToDestroy": "balcony")") + "]}";
  // The hero starts 8 from one thrower and 11 from the other, so neither has begun a throw when
  // the test acts on them.
  load({floor("Ground", -20, 20), hero(8), box, thrower("Frozen", -3)});
  frames(2);
  throwerNamed("Thrower")->TakeDamage(5);
  seconds(0.8f);
  EXPECT_FALSE(findObject("Balcony"));

  Enemy2Controller* frozen = throwerNamed("Frozen");
  frozen->Stop();
  // He is now 1 unit from the frozen thrower, well within reach, so canAtack staying true for a
  // second shows that no throw was started.
  hero()->transform().setPosition({-2, 0, 0});
  seconds(1);
  EXPECT_TRUE(frozen->canAtack);
  EXPECT_TRUE(frozen->TakeDamage(10));
  EXPECT_EQ(hero()->score->value, 150) << "only the first scored";
  seconds(1);
  EXPECT_TRUE(findObject("Frozen"));
}

TEST_F(Ranged, TheBottleHurtsTheHeroOrLeavesFireWhereItBreaksOnTheFloor) {
  // A cooldown of 10 s is longer than either half of this test runs, so each scene sees a single
  // bottle and a second one can't change the lives or relight the fire.
  load({floor("Ground", -20, 20), hero(-3), thrower("Thrower", 0, 0, R"(, "cooldown": 10)")});
  seconds(2);
  EXPECT_EQ(lives(), 2) << "thrown at his middle-height feet, it reaches him";

  // Loading again gives a fresh hero with 3 lives, so the hit above doesn't carry over into the
  // count below.
  load({floor("Ground", -20, 20), hero(-3), thrower("Thrower", 0, 0, R"(, "cooldown": 10)")});
  ASSERT_GT(framesUntil("Bottle", 40), 0);
  // The move comes only after the bottle exists, because its direction is taken at the throw;
  // moving him earlier would change the aim or call the throw off.
  hero()->transform().setPosition({-15, 0, 0});  // he steps away: it flies on down to the floor
  seconds(2);
  EXPECT_EQ(lives(), 3);
  EXPECT_FALSE(named("BottleFire").empty()) << "fire where it broke";
  seconds(3);
  EXPECT_TRUE(named("BottleFire").empty()) << "and the fire dies down";
}

TEST_F(Ranged, TheDroneGlidesBehindTheHerosBackAtItsHeightAndCrossesWhenHeTurns) {
  // With 100 s between bombs none falls during the test, so only the gliding is at work.
  load({floor("Ground", -30, 30), hero(0), drone("Drone", 0, 2.5f, R"(, "atackRateTime": 100)")});
  frames(2);
  seconds(4);
  Lakitu* d = droneNamed("Drone");
  EXPECT_NEAR(d->transform().position().x, -2.5f, 0.05f) << "behind a hero who looks right";
  EXPECT_EQ(d->transform().position().y, 2.5f);
  hold("Move Horizontal", -1);
  frames(3);
  release("Move Horizontal");
  ASSERT_FALSE(hero()->lookingRight);
  float lastX = d->transform().position().x;
  // Over 300 frames, or 5 s, x may never step back and y must stay exactly 2.5. The loop stops at
  // the first bad frame, so one fault gives one message instead of hundreds.
  for (int i = 0; i < 300; ++i) {
    frames(1);
    if (d->transform().position().x < lastX || d->transform().position().y != 2.5f) {
      ADD_FAILURE() << "it glides across at its height, steadily; frame " << i;
      break;
    }
    lastX = d->transform().position().x;
  }
  // The target is worked out from where the hero is now, since the three frames of turning may
  // also have moved him a little to the left.
  EXPECT_NEAR(lastX, heroAt().x + 2.5f, 0.05f) << "to his other side";
}

TEST_F(Ranged, TheDroneDropsABombAtTheHeroOnItsRate) {
  // The drone starts at -2.5, already its place behind a hero at 0 who looks right.
  load({floor("Ground", -30, 30), hero(0), drone("Drone", -2.5f, 2.5f, R"(, "atackRateTime": 1.5)")});
  hero()->immune = true;
  sounds();
  // 1.5 s at 60 frames a second is 90 frames; the limit of 120 leaves half a second of slack
  // before the wait gives up.
  const int took = framesUntil("Bomb", 120);
  EXPECT_NEAR(took, 90, 2) << "the first after the rate";
  EXPECT_EQ(countStartingWith(sounds(), "sfx/drone_drop"), 1);
  Bullet* bomb = first("Bomb");
  ASSERT_TRUE(bomb);
  const Vec3 from = droneNamed("Drone")->transform().position();
  const Vec2 dir = glm::normalize(Vec2(heroAt().x - from.x, heroAt().y - from.y));
  EXPECT_NEAR(bomb->directionX, dir.x, 1e-3f);
  EXPECT_NEAR(bomb->directionY, dir.y, 1e-3f);
  // Three more periods of 1.5 s fit in 4.5 s. The first drop isn't among the three sounds, because
  // the check above already emptied the record.
  seconds(4.5f);
  EXPECT_EQ(countStartingWith(sounds(), "sfx/drone_drop"), 3) << "then every 1.5 s";
}

TEST_F(Ranged, OneHitDestroysTheDroneWhichScoresOnceAndGoesAtTheEndOfItsAnimation) {
  load({floor("Ground", -30, 30), hero(0), drone("Drone", -2.5f, 1, R"(, "atackRateTime": 100)")}, 0);
  frames(3);
  Lakitu* d = droneNamed("Drone");
  sounds();
  // He is put straight under the drone and the shot follows almost at once, before the drone has
  // time to glide far from above him.
  hero()->transform().setPosition({-2.5f, 0, 0});
  hero()->haveGun = true;
  hero()->lookingRight = true;
  // A shot straight up from under it.
  hold("Move Vertical", 1);
  // One frame passes with the axis held so that the upward aim is in effect before the attack;
  // releasing it first would lose that aim.
  frames(1);
  attack();
  release("Move Vertical");
  for (int i = 0; i < 60 && !d->die; ++i) frames(1);
  ASSERT_TRUE(d->die) << "a shot of damage 1";
  EXPECT_EQ(hero()->score->value, 200);
  EXPECT_EQ(d->pointsText->text(), "+200");
  EXPECT_EQ(countStartingWith(sounds(), "sfx/drone_die"), 1);
  EXPECT_TRUE(d->TakeDamage(1));
  EXPECT_EQ(hero()->score->value, 200) << "a second hit scores nothing";
  frames(2);
  EXPECT_EQ(d->getComponent<Animator>()->currentState(), "Destroy");
  seconds(0.6f);
  EXPECT_FALSE(findObject("Drone")) << "its animation's end removed it";
}

TEST_F(Ranged, AFrozenDroneHoversAndDropsNothingAndItsAppearanceIsHeardEachTime) {
  // At one bomb every 0.5 s, the 2 s below would hold about four drops, so an empty list really
  // shows the freeze. The distant hero likewise gives an unfrozen drone a reason to leave its
  // place.
  load({floor("Ground", -30, 30), hero(-20), drone("Drone", 0, 2, R"(, "atackRateTime": 0.5)")}, 0);
  frames(2);
  EXPECT_EQ(countStartingWith(sounds(), "sfx/drone_appear"), 1) << "in view from the start";
  droneNamed("Drone")->Stop();
  const Vec3 stopped = droneNamed("Drone")->transform().position();
  seconds(2);
  EXPECT_TRUE(named("Bomb").empty());
  EXPECT_EQ(droneNamed("Drone")->transform().position(), stopped);
  // The camera goes 20 units away and comes back, with two frames at each stop so that leaving the
  // view and entering it are both noticed. The earlier sound was already read, so the count of 1
  // is the new one.
  findObject("Main Camera")->transform().setPosition({20, 0, -10});
  frames(2);
  findObject("Main Camera")->transform().setPosition({0, 0, -10});
  frames(2);
  EXPECT_EQ(countStartingWith(sounds(), "sfx/drone_appear"), 1) << "again in view";
}

}  // namespace
}  // namespace tarvok::testing
