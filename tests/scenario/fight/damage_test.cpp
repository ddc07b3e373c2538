// The hero's contacts, hits and outcomes on the shipped hero: the shield, the time of ignoring
// hits, knock-back, the red flash and the blink, hearts, deadly zones, death and victory with
// their delayed screens, vibration, doors, the pointer toward interactables and his shadow.

#include <cmath>

#include "engine/input/gamepad_device.h"
#include "platform/input.h"
#include "tests/scenario/fight/fight_fixture.h"

namespace tarvok::testing {
namespace {

// Adds a deadly zone that a test can switch on mid-scene. A test loads inactiveZone() with the
// other objects, brings the hero into the state it needs, then calls zoneOn() so that the contact
// starts at a known moment.
class Damage : public Fight {
 protected:
  // A deadly zone around the hero's place, switched off until zoneOn().
  static std::string inactiveZone() {
    // The box is one unit high and centred on 0.3, so it spans -0.2 to 0.8 and covers a hero
    // standing at x 0 on a floor at height 0.
    std::string zone = deadlyZone(-1, 1, 0.3f);
    // Position 1 is just behind the opening brace of the object's text, so this relies on
    // deadlyZone() starting with that brace: the text becomes {"active": false, "name": "Pit", and
    // so on.
    zone.insert(1, R"("active": false, )");
    return R"({"name": "Zones", "children": [)" + zone + "]}";
  }
  // Reaches the switched-off Pit through its parent Zones, which stays active.
  static void zoneOn() { findObject("Zones")->transform().find("Pit")->object().setActive(true); }
};

Material& heroMaterial(PlayerController* h) { return h->mySpriteRenderer->material(); }
// Not the opposite of isRed(): a colour halfway through the fade is neither, so a white result
// shows that the fade has finished. Both compare exactly and ignore alpha.
bool isWhite(Color c) { return c.r == 1 && c.g == 1 && c.b == 1; }
bool isRed(Color c) { return c.r == 1 && c.g == 0 && c.b == 0; }

TEST_F(Damage, TheShieldTakesOneHitThenHitsAreIgnoredForAFifthOfASecond) {
  load({floor("Ground", -10, 10), hero(0)});
  frames(20);
  ASSERT_TRUE(hero()->ActivateShield());
  EXPECT_FALSE(hero()->ActivateShield()) << "one shield at a time";
  frames(30);
  auto* bubble = findObject("Hero/Shield")->getComponent<SpriteRenderer>();
  EXPECT_TRUE(bubble->enabled());
  EXPECT_TRUE(bubble->sprite);

  hero()->TakeDamage(1);
  EXPECT_FALSE(hero()->haveShield);
  EXPECT_TRUE(hero()->immune);
  EXPECT_EQ(lives(), 3) << "the shield takes the hit";
  frames(6);
  hero()->TakeDamage(1);
  EXPECT_EQ(lives(), 3) << "a second hit within 0.2 s is ignored";
  frames(8);
  EXPECT_FALSE(hero()->immune);
  EXPECT_FALSE(hero()->damaged) << "no knock-back state after a shield hit";
  // The bubble pops and is gone: no faded last frame stays drawn.
  frames(30);
  EXPECT_FALSE(bubble->enabled());
  EXPECT_TRUE(hero()->ActivateShield()) << "a new shield after the old one broke";
  frames(2);
  EXPECT_TRUE(bubble->enabled());
  // Takes the second shield off by hand, without a hit. A hit would start the time of ignoring
  // hits again, and the last blow has to meet a hero with neither shield nor immunity.
  hero()->shieldAnimator->setTrigger("End");
  hero()->haveShield = false;
  frames(40);
  hero()->TakeDamage(1);
  EXPECT_EQ(lives(), 2);
}

// One row of the table below: lives before the hit, its size, the lives expected after it, and
// whether he dies of it.
struct HitCase {
  const char* what;
  int before;
  int damage;
  int after;
  bool dies;
};

// Rows load a fresh scene, since a death or a running flash would spill into the next. After the
// hit the test splits: a death is followed to its lose screen, a hurt through flash, knock-back
// and blink.
TEST_F(Damage, AHitHurtsOrKillsAndLivesNeverReadBelowZero) {
  const HitCase cases[] = {
      {"three lives, one hit", 3, 1, 2, false},
      {"two lives, one hit", 2, 1, 1, false},
      {"the last life", 1, 1, 0, true},
      {"a hit larger than the lives left kills too", 2, 3, 0, true},
      {"far larger", 1, 5, 0, true},
  };
  for (const HitCase& c : cases) {
    SCOPED_TRACE(c.what);
    load({floor("Ground", -10, 10), hero(0)});
    frames(20);
    hero()->lives->value = c.before;
    // Empties the list of started sounds, so that the count below holds what the hit itself
    // started.
    sounds();
    const float y0 = heroAt().y;
    hero()->TakeDamage(c.damage);
    EXPECT_EQ(lives(), c.after);
    EXPECT_TRUE(hero()->immune);
    EXPECT_EQ(countStartingWith(sounds(), "sfx/hero_ouch"), 1);
    // Read before a frame runs, while the colour is still full red; isRed() compares exactly and
    // would fail once the fade has begun.
    EXPECT_EQ(isRed(heroMaterial(hero()).color()), !c.dies) << "the red flash, on a hurt only";
    frames(1);
    if (c.dies) {
      EXPECT_TRUE(hero()->paused);
      EXPECT_EQ(flow()->notified, 1);
      EXPECT_TRUE(hero()->isInvoking(&PlayerController::DelayDie));
      frames(10);
      EXPECT_LE(heroAt().y, y0 + 0.01f) << "no knock-back on a death";
      EXPECT_EQ(music(), "music/death");
      EXPECT_EQ(hero()->animator->currentState(), "Die");
      // With the 11 frames already run this makes 107 frames, or 1.78 s after the death; the next
      // 18 bring it to 2.08 s. The two checks thus enclose the 2 s delay from both sides.
      seconds(1.6f);
      EXPECT_EQ(flow()->died, 0);
      seconds(0.3f);
      EXPECT_EQ(flow()->died, 1) << "the lose screen 2 s after the death";
      continue;
    }
    EXPECT_FALSE(hero()->paused);
    EXPECT_EQ(flow()->notified, 0);
    EXPECT_TRUE(hero()->damaged);
    // 13 frames after the hit, 0.217 s: just late enough for the 0.2 s knock-back state to be
    // over, and early enough to find him still in the air.
    frames(12);
    EXPECT_GT(heroAt().y, y0 + 0.2f) << "knocked upward";
    EXPECT_FALSE(hero()->damaged) << "damaged only for 0.2 s";
    EXPECT_EQ(heroMaterial(hero()).getFloat("_FlashAmount"), 0) << "the blink waits for the flash";
    seconds(0.4f);
    EXPECT_TRUE(isWhite(heroMaterial(hero()).color())) << "red back to white in 0.5 s";
    // The blink rises and falls, so a single frame could catch it near zero. The highest value
    // over 12 frames is tested instead.
    float blink = 0;
    for (int i = 0; i < 12; ++i) {
      frames(1);
      blink = std::max(blink, heroMaterial(hero()).getFloat("_FlashAmount"));
    }
    EXPECT_GT(blink, 0.5f) << "the blink runs after the flash";
    // Brings the time since the hit to 67 frames, about 1.12 s. A longer immuneTime in the hero's
    // template would fail the checks that follow.
    seconds(0.3f);
    EXPECT_FALSE(hero()->immune) << "hits count again after immuneTime";
    EXPECT_EQ(heroMaterial(hero()).getFloat("_FlashAmount"), 0) << "the blink stops with the immunity";
  }
}

// He has no enemy near him, so the direction can come from his facing alone.
TEST_F(Damage, KnockBackPushesHimAwayFromHisFacing) {
  for (bool facingRight : {true, false}) {
    SCOPED_TRACE(facingRight ? "facing right" : "facing left");
    load({floor("Ground", -10, 10), hero(0)});
    frames(20);
    if (!facingRight) {
      // One frame of input is enough to turn him. The ten frames after the release let him come to
      // rest, so that x0 is not taken in mid-step.
      hold("Move Horizontal", -1);
      frames(1);
      release("Move Horizontal");
      frames(10);
    }
    const float x0 = heroAt().x;
    hero()->TakeDamage(1);
    frames(3);
    // Multiplying by the facing lets one bound serve both cases: a move of -0.05 when facing right
    // and of +0.05 when facing left both give -0.05, which is backwards.
    EXPECT_LT((heroAt().x - x0) * (facingRight ? 1 : -1), -0.02f);
  }
}

// The blows are loaded inactive on top of the hero and switched on by the test. BlowA and BlowB
// are projectiles; Fist has punch set, which makes it a hit area that outlives its hit.
TEST_F(Damage, TwoBlowsInOnePhysicsTickCountOnceAndABlowRestingOnHimHurtsAgainLater) {
  auto blow = [](const std::string& name, bool stays) {
    return R"({"name": ")" + name + R"(", "layer": "EnemyHit", "active": false, "position": [0, 0.4],
      "components": [{"type": "BoxCollider", "fields": {"isTrigger": true, "size": [0.3, 0.3]}},
                     {"type": "Bullet", "fields": {"enemy": true, "damage": 1, "punch": )" +
           std::string(stays ? "true" : "false") + "}}]}";
  };
  load({floor("Ground", -10, 10), hero(0),
        R"({"name": "Blows", "children": [)" + blow("BlowA", false) + ", " + blow("BlowB", false) + ", " +
            blow("Fist", true) + "]}"});
  frames(20);
  Transform& blows = findObject("Blows")->transform();
  // Both are switched on with no frame between them, so the same physics step meets them. Three
  // frames last 0.05 s, enough for at least two steps of 0.02 s.
  blows.find("BlowA")->object().setActive(true);
  blows.find("BlowB")->object().setActive(true);
  frames(3);
  EXPECT_EQ(lives(), 2) << "the second finds him ignoring hits";
  EXPECT_EQ(blows.find("BlowA"), nullptr) << "a projectile goes on its hit";
  EXPECT_EQ(blows.find("BlowB"), nullptr) << "also the one that found him immune";
  seconds(1.2f);
  ASSERT_FALSE(hero()->immune);
  blows.find("Fist")->object().setActive(true);
  frames(3);
  EXPECT_EQ(lives(), 1);
  ASSERT_NE(findObject("Fist"), nullptr) << "a hit area stays";
  // The fist neither leaves nor re-enters him during this time, so the second loss of a life shows
  // that a lasting contact is tested again, not just its beginning.
  seconds(1.1f);
  EXPECT_EQ(lives(), 0) << "resting on him, it hurts again when his immunity ends";
}

// GetDamage() gives lives here and returns whether the heart was used. At three lives it returns
// false and changes nothing; from 2 lives a heart of 5 gives 3, not 7.
TEST_F(Damage, HeartsHealUpToThreeLives) {
  struct Case {
    int before, life;
    bool taken;
    int after;
  };
  const Case cases[] = {{3, 1, false, 3}, {2, 1, true, 3}, {1, 1, true, 2}, {2, 5, true, 3}};
  load({floor("Ground", -10, 10), hero(0)});
  frames(5);
  for (const Case& c : cases) {
    hero()->lives->value = c.before;
    EXPECT_EQ(hero()->GetDamage(c.life), c.taken) << c.before;
    EXPECT_EQ(lives(), c.after) << c.before;
  }
}

// The zone ends the game without taking lives, so the count still reads 3 after the death. The
// second scene starts the contact while he is stopped and expects it to count once he recovers,
// although he does not enter the zone anew.
TEST_F(Damage, ADeadlyZoneKillsAtOnceInPlayAndDoesNothingWhileHeIsStopped) {
  load({floor("Ground", -10, 10), hero(0), deadlyZone(-1, 1, 0.3f)});
  frames(2);
  EXPECT_TRUE(hero()->paused);
  EXPECT_EQ(lives(), 3) << "whatever his lives";
  EXPECT_EQ(flow()->notified, 1);

  // The zone switched on under a hero stopped for a dialogue.
  load({floor("Ground", -10, 10), hero(0), inactiveZone()});
  frames(20);
  hero()->FullStop();
  zoneOn();
  frames(20);
  EXPECT_EQ(flow()->notified, 0);
  EXPECT_FALSE(hero()->isInvoking(&PlayerController::DelayDie));
  hero()->RecoverFromStop();
  frames(2);
  EXPECT_EQ(flow()->notified, 1) << "in play again, the zone kills";
}

// Two timers overlap: the hit starts an immunity that should end, and the zone then kills him in
// spite of it. If the end of that immunity cleared the flag on a dead hero, the later hit would
// cost a life.
TEST_F(Damage, AHeroWhoDiedStaysDeadWhenTheImmunityOfAnEarlierHitRunsOut) {
  load({floor("Ground", -10, 10), hero(0), inactiveZone()});
  frames(20);
  hero()->TakeDamage(1);
  zoneOn();
  frames(2);
  ASSERT_EQ(flow()->notified, 1);
  // By now the immunity of a plain hit is over, as the table test above shows at 1.12 s, so the
  // flag still being set comes from the death.
  seconds(1.2f);
  EXPECT_TRUE(hero()->immune);
  hero()->TakeDamage(1);
  EXPECT_EQ(lives(), 2);
  seconds(1);
  EXPECT_EQ(flow()->notified, 1);
  EXPECT_EQ(flow()->died, 1) << "one lose screen";
}

// The axis is held left throughout and is not released, so the checks also show that a run in
// progress ends. 230 frames (3.83 s) and 242 frames (4.03 s) enclose the 4 s delay.
TEST_F(Damage, VictoryStopsHimFacingRightAndOpensTheWinScreenFourSecondsLater) {
  load({floor("Ground", -10, 10), hero(0)});
  frames(20);
  hold("Move Horizontal", -1);
  frames(5);
  hero()->Win();
  EXPECT_TRUE(hero()->paused);
  EXPECT_TRUE(hero()->immune);
  EXPECT_FALSE(hero()->mySpriteRenderer->flipX);
  EXPECT_FALSE(hero()->lookingRight) << "only the picture turns";
  frames(2);
  EXPECT_EQ(music(), "music/victory");
  EXPECT_FALSE(hero()->animator->getBool("Run"));
  EXPECT_NEAR(hero()->myRigidbody2D->velocity().x, 0, 1e-4f) << "held input is ignored";
  seconds(3.8f);
  EXPECT_EQ(flow()->won, 0);
  seconds(0.2f);
  EXPECT_EQ(flow()->won, 1);
  EXPECT_EQ(flow()->notified, 0);
}

// Reports that it can rumble and drops the commands, because the test reads the levels from the
// Gamepad and not from the device.
class FakeRumble : public engine::GamepadDevice {
 public:
  bool supportsRumble() const override { return true; }
  void rumble(float, float, float) override {}
};

TEST_F(Damage, HitsAndBlowsShakeTheGamepadWhenThePlayerAllowsIt) {
  load({floor("Ground", -10, 10), hero(0)});
  frame([](engine::InputState& in) {
    in.gamepads[7].name = "Pad";
    in.gamepads[7].device = std::make_shared<FakeRumble>();
  });
  frames(20);
  // The pad sits in slot 7 of the input state yet is the first in the player's list, so that list
  // is not indexed by slot.
  ASSERT_EQ(inputPlayer(0).gamepads().size(), 1u);
  Gamepad* pad = inputPlayer(0).gamepads()[0];
  hero()->TakeDamage(1);
  EXPECT_FLOAT_EQ(pad->vibrationLevel(0), 1.0f);
  EXPECT_FLOAT_EQ(pad->vibrationLevel(1), 1.0f);
  EXPECT_NEAR(pad->vibrationRemaining(0), 0.3f, 0.02f);
  seconds(1.5f);
  attack();  // unarmed: a punch
  EXPECT_FLOAT_EQ(pad->vibrationLevel(0), 0.3f);
  // Lets the punch's vibration run out, so that the zero below cannot be confused with a remainder
  // of it.
  seconds(1);
  hero()->options->vibration = false;
  hero()->TakeDamage(1);
  EXPECT_EQ(pad->vibrationLevel(0), 0) << "vibration switched off in the settings";
}

// The doorway spans x 1.7 to 2.3. The walks are timed to his running speed: 0.6 s from the start
// ends inside it, another 0.6 s beyond it, and 0.55 s back ends inside again. Changing his speed
// means retiming them.
TEST_F(Damage, DoorsAreKeptWhileHeStandsInThemAndEnteredWithUp) {
  load({floor("Ground", -10, 10), hero(0),
        R"({"name": "Door", "position": [2, 0.5], "components": [
            {"type": "BoxCollider", "fields": {"isTrigger": true, "size": [0.6, 1]}}, {"type": "Door"}]})"});
  frames(20);
  EXPECT_FALSE(hero()->door);
  hold("Move Horizontal", 1);
  seconds(0.6f);
  release("Move Horizontal");
  frames(2);
  ASSERT_TRUE(hero()->door);
  hold("Move Horizontal", 1);
  seconds(0.6f);
  release("Move Horizontal");
  frames(2);
  EXPECT_FALSE(hero()->door) << "left behind";
  hold("Move Horizontal", -1);
  seconds(0.55f);
  release("Move Horizontal");
  frames(2);
  ASSERT_TRUE(hero()->door);
  hold("Move Vertical", 1);
  frames(2);
  // Without flow screens the door has nowhere to go; the props' tests follow it to the next scene.
  EXPECT_EQ(hero()->door.get(), findObject("Door")->getComponent<Door>());
  EXPECT_TRUE(hero()->paused);
}

struct PointerCase {
  const char* what;
  std::vector<std::pair<int, float>> records;  // type, x (all at the pointer's height)
  int shown;                                   // the kind pointed at, -1 hidden
  float toward;                                // +1 right, -1 left
};

// The kind decides before the distance: a shield 30 units away wins over a citizen at 5 and a box
// at 4. Distance chooses within the kind, and if that nearest one is within 3 units the pointer
// hides without falling back to another kind.
TEST_F(Damage, ThePointerShowsTheWayToTheKindThatComesFirst) {
  const PointerCase cases[] = {
      {"an empty list hides it", {}, -1, 0},
      {"a heart far away beats a box close by", {{0, 4}, {1, 40}}, 1, 1},
      {"a lone box within 3 units: hidden", {{0, 2}}, -1, 0},
      {"a box just beyond 3 units", {{0, -3.2f}}, 0, -1},
      {"shield before citizen before box", {{0, 4}, {3, -5}, {2, -30}}, 2, -1},
      {"citizen before box", {{0, 4}, {3, -5}}, 3, -1},
      {"the nearer of two hearts", {{1, 9}, {1, -5}}, 1, -1},
      {"a tie keeps the earlier record", {{1, 5}, {1, -5}}, 1, 1},
      {"the nearest heart is within 3: hidden, however far the others", {{1, 2}, {1, 20}, {0, 5}}, -1, 0},
  };
  std::vector<std::string> objects = {floor("Ground", -50, 50), hero(0)};
  // Three bare objects are enough, since no case has more than three records; the cases move them
  // about and share one scene.
  for (int i = 0; i < 3; ++i) objects.push_back(R"({"name": "Thing)" + std::to_string(i) + R"("})");
  load(objects);
  frames(20);
  PlayerController* h = hero();
  // Indexed by record type, so the order must be box 0, heart 1, shield 2, citizen 3.
  const SpriteRef* sprites[] = {&h->boxesSprite, &h->heartSprite, &h->shieldSprite, &h->citizenSprite};
  for (const PointerCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The list is static and holds pointers to transforms, so it outlives the scene. It is emptied
    // before each case and again at the end, or a later test would read objects that are gone.
    PlayerController::elementsNear.clear();
    const Vec3 origin = heroAt() + Vec3(0, 0.3f, 0);
    for (std::size_t i = 0; i < c.records.size(); ++i) {
      Transform& t = findObject("Thing" + std::to_string(i))->transform();
      // Things lie 0.13 below the pointer's origin, yet the pointer must stay level. At 5 units an
      // uncorrected aim would sink by 0.026, far beyond the 0.001 allowed below.
      t.setPosition({origin.x + c.records[i].second, origin.y - 0.13f, 0});
      PlayerController::elementsNear.push_back({&t, c.records[i].first});
    }
    frames(1);
    SceneObject& pointer = h->boxesMarker->object();
    ASSERT_EQ(pointer.activeSelf(), c.shown >= 0);
    // A hidden case has -1 as its kind, which must not reach the sprite table.
    if (c.shown < 0) continue;
    EXPECT_EQ(h->boxesMarkerSprite->sprite, *sprites[c.shown]);
    const Vec3 p = h->boxesMarker->position();
    EXPECT_NEAR(p.x, heroAt().x + c.toward, 1e-3f) << "one unit from him toward the target";
    EXPECT_NEAR(p.y, heroAt().y + 0.3f, 1e-3f);
    EXPECT_NEAR(h->boxesMarker->forward().x, c.toward, 1e-4f);
    EXPECT_NEAR(h->boxesMarker->forward().z, 0, 1e-4f);
  }
  PlayerController::elementsNear.clear();
}

TEST_F(Damage, HisShadowKeepsToTheFloorWhenHeJumpsAndIsGoneOverAGap) {
  load({floor("Ground", -10, 2), floor("Far", 6, 20), hero(0)});
  frames(20);
  Transform& shadow = findObject("Hero/Shadow")->transform();
  auto* renderer = shadow.object().getComponent<SpriteRenderer>();
  const float groundY = shadow.position().y;
  EXPECT_NEAR(groundY, 0.02f, 0.01f);
  jump();
  frames(15);
  ASSERT_GT(heroAt().y, 1);
  EXPECT_NEAR(shadow.position().y, groundY, 1e-3f) << "it stays on the floor";
  EXPECT_LT(shadow.localScale().x, 0.9f) << "and shrinks with the height";
  // Lets him land before he runs, so that the run starts from the floor.
  seconds(1.5f);
  hold("Move Horizontal", 1);
  seconds(0.7f);
  // The gap runs from 2 to 6. Keeping him 0.3 clear of both edges makes sure that neither floor is
  // under him when the shadow is checked.
  ASSERT_GT(heroAt().x, 2.3f);
  ASSERT_LT(heroAt().x, 5.7f);
  EXPECT_FALSE(renderer->enabled()) << "nothing under him to fall on";
}

}  // namespace
}  // namespace tarvok::testing
