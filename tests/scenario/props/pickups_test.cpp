// Boxes and their prizes, glass ceilings, drums and street lamps, built from the shipped templates.

#include "platform/text.h"
#include "player/cartridge.h"
#include "tests/scenario/props/props_fixture.h"

namespace tarvok::testing {
namespace {

// Props are set up in small scenes and then struck, touched or dropped on, by walking the hero, by
// switching on prepared blows or by calling the damage methods directly. Results are read in three
// places: the component's fields, the sounds played and the hero's shared list of nearby elements,
// counted by type with recordsOf(). Things that react to an entry need the hero to leave and come
// back before they react again, so several tests walk him out and in. Objects that may have been
// removed are looked up by name, not through an old pointer.
class Pickups : public Props {};

TEST_F(Pickups, ABoxStruckTwiceInOneTickReleasesOnePrizeByItsHeartRate) {
  struct Case {
    int heartRate;
    std::uint64_t seed;  // reseeds the game's generator just before the blows
  };
  // At rate 0 the draw can't fall below the rate, so the shield must come out. The seeds at 30
  // exercise draws on a mixed rate, with the outcome worked out below and not written into the
  // table.
  const Case cases[] = {{0, 1}, {100, 1}, {30, 7}, {30, 8}, {30, 11}};
  for (const Case& c : cases) {
    SCOPED_TRACE("heartRate " + std::to_string(c.heartRate) + ", seed " + std::to_string(c.seed));
    load({floor("Ground", -10, 10), hero(-4),
          prop("box", "BoxA", 2, 0,
               R"([{"type": "Box", "fields": {"heartRate": )" + std::to_string(c.heartRate) + "}}]"),
          blowAt("BlowA", 2, 0.4f), blowAt("BlowB", 2.1f, 0.35f)});
    frames(5);
    Box* box = component<Box>("BoxA");
    // Of the list's types, 0 stands for boxes, 1 for hearts and 2 for shields in these tests.
    ASSERT_EQ(recordsOf(0), 1) << "the box shows itself to the pointer";
    // Reseeded only after the scene has loaded and settled, so draws made on the way can't shift
    // the sequence. Anything new that draws between here and the break would make the prediction
    // below wrong.
    app().random().reseed(c.seed);
    // A second generator with the same seed foretells the box's draw without using up a number
    // from the game's own.
    Random expected(c.seed);
    const bool heart = expected.range(0, 100) < c.heartRate;
    activate("BlowA");
    // Both blows are switched on before the next frame, so they reach the box in the same tick; a
    // box that did not guard itself would draw or release twice.
    activate("BlowB");
    frames(2);
    EXPECT_TRUE(box->broken);
    EXPECT_EQ(box->animator->currentState(), "Break");
    EXPECT_FALSE(box->getComponent<BoxCollider>()->enabled());
    EXPECT_FALSE(box->childrenCollider->enabled());
    SceneObject& prize = heart ? *box->heart : *box->shield;
    SceneObject& other = heart ? *box->shield : *box->heart;
    EXPECT_TRUE(prize.activeSelf());
    // Being detached is what lets the prize outlive the box, which is removed with its animation
    // further down.
    EXPECT_EQ(prize.transform().parent(), nullptr) << "out at the scene root";
    EXPECT_NEAR(prize.transform().position().x, 2, 1e-4f) << "where it lay in the box";
    EXPECT_FALSE(other.activeSelf()) << "one prize only";
    EXPECT_EQ(recordsOf(0), 1) << "still listed while it breaks";
    seconds(0.7f);
    EXPECT_EQ(findObject("BoxA"), nullptr) << "the end of \"Break\" removes it";
    EXPECT_EQ(recordsOf(0), 0);
    EXPECT_EQ(recordsOf(heart ? 1 : 2), 1) << "the prize shows itself once out";
    // After the box has gone only the list is consulted, as the references into the box may no
    // longer be valid.
    EXPECT_EQ(recordsOf(heart ? 2 : 1), 0);
  }
}

TEST_F(Pickups, AHeartIsTakenOnlyByAHeroWhoCanUseItAndGivesOneLife) {
  load({floor("Ground", -10, 10), hero(0), prop("heart", "HeartA", 1.5f, 0.3f), prop("heart", "HeartB", 6, 0.3f)});
  frames(5);
  ASSERT_EQ(recordsOf(1), 2);
  sounds();
  // With three lives the touch must leave the heart lying there, and silently: the sound count
  // further down covers this visit too.
  walkTo(1.5f);
  frames(10);
  EXPECT_NE(findObject("HeartA"), nullptr) << "at three lives he leaves it";
  EXPECT_EQ(recordsOf(1), 2);
  // He is still standing in the heart when he comes to need it, which shows that staying inside is
  // not enough.
  hero()->lives->value = 2;
  frames(10);
  EXPECT_NE(findObject("HeartA"), nullptr) << "only a new entry counts";
  walkTo(3.5f);
  walkTo(1.5f);
  frames(2);
  EXPECT_EQ(findObject("HeartA"), nullptr);
  EXPECT_EQ(lives(), 3);
  EXPECT_EQ(recordsOf(1), 1);
  EXPECT_EQ(countStartingWith(sounds(), "sfx/pickup_heart"), 1);
  // Put right onto it, both of his colliders enter in one step: one heart is still one life.
  hero()->lives->value = 1;
  hero()->transform().setPosition({6, 0.15f, 0});
  frames(3);
  EXPECT_EQ(findObject("HeartB"), nullptr);
  EXPECT_EQ(lives(), 2);
  EXPECT_EQ(recordsOf(1), 0);
}

TEST_F(Pickups, AShieldTouchedWhileShieldedStays) {
  load({floor("Ground", -10, 10), hero(0), prop("shield", "ShieldA", 1.5f, 0.3f)});
  frames(5);
  // Raised directly, so that the first touch finds him already shielded.
  ASSERT_TRUE(hero()->ActivateShield());
  walkTo(1.5f);
  frames(5);
  EXPECT_NE(findObject("ShieldA"), nullptr);
  EXPECT_EQ(recordsOf(2), 1);
  hero()->TakeDamage(1);  // the shield takes it
  ASSERT_FALSE(hero()->haveShield);
  // As with hearts, losing the shield while inside the pickup changes nothing until he enters it
  // afresh.
  walkTo(3.5f);
  walkTo(1.5f);
  frames(2);
  EXPECT_EQ(findObject("ShieldA"), nullptr);
  EXPECT_TRUE(hero()->haveShield);
  EXPECT_EQ(recordsOf(2), 0);
}

TEST_F(Pickups, AGlassCracksInStagesAndTheLastHitShattersIt) {
  // The hero stands far off at -5, so the direct calls below are the only hits.
  load({floor("Ground", -10, 10), hero(-5), prop("glass_ceiling", "Glass", 3, 3)});
  frames(5);
  GlassCeiling* glass = component<GlassCeiling>("Glass");
  // Four looks serve three hits: index 0 is the whole pane, and hit n shows states[n], up to the
  // shattered states[3].
  ASSERT_EQ(glass->states.size(), 4u);
  sounds();
  for (int hit = 1; hit <= 3; ++hit) {
    SCOPED_TRACE("hit " + std::to_string(hit));
    glass->TakeDamage();
    frames(1);
    // Collected once per hit, so a crack from the previous round can't be counted in this one.
    const std::vector<std::string> played = sounds();
    EXPECT_EQ(glass->pointer, hit);
    EXPECT_EQ(glass->mySpriteRenderer->sprite, glass->states[std::size_t(hit)]);
    const bool shattered = hit == 3;
    EXPECT_EQ(countStartingWith(played, "sfx/glass_crack"), shattered ? 0 : 1);
    EXPECT_EQ(countStartingWith(played, "sfx/glass_shatter"), shattered ? 1 : 0);
    EXPECT_EQ(glass->myBoxCollider2D->enabled(), !shattered);
    EXPECT_EQ(glass->particles->particleCount() > 0, shattered);
  }
  // A hit after the end (through a trigger left behind) keeps the shattered look.
  glass->TakeDamage();
  // The index must stop at the last look: a fourth step would read past the end of the four
  // states.
  EXPECT_EQ(glass->mySpriteRenderer->sprite, glass->states[3]);
  EXPECT_EQ(countStartingWith(sounds(), "sfx/glass_crack"), 1);
}

TEST_F(Pickups, TheHeroLandingOnGlassCountsFromAboveOnlyAndHeFallsWhenItShatters) {
  // A pane over a drop, a pane at knee height to walk into and one overhead to jump against.
  load({floor("Left", -10, -1), floor("Right", 1, 20), floor("Drop", -10, 10, -3), hero(0, 1.5f),
        prop("glass_ceiling", "Pane", 0, -0.15f), prop("glass_ceiling", "Knee", 6, 0.3f),
        prop("glass_ceiling", "Overhead", 3.5f, 1.45f)});
  // The pane bridges the gap between the floors ending at -1 and starting at 1, so once it breaks
  // nothing holds him above the floor at -3.
  GlassCeiling* pane = component<GlassCeiling>("Pane");
  seconds(1);
  EXPECT_EQ(pane->pointer, 1) << "dropped onto it";
  EXPECT_NEAR(heroAt().y, 0, 0.05f) << "it carries him";
  // The drop at the start was the first hit, so two jumps bring the count to three. Each wait has
  // to cover the whole jump and the landing.
  for (int landing = 2; landing <= 3; ++landing) {
    jump();
    seconds(1.3f);
    EXPECT_EQ(pane->pointer, landing);
  }
  seconds(1);
  EXPECT_NEAR(heroAt().y, -3, 0.05f) << "shattered, it lets him through to the floor below";

  // A fresh scene puts him right under the overhead pane at 2.5, with the knee-high one further
  // along at 6.
  load({floor("Ground", -10, 10), hero(2.5f), prop("glass_ceiling", "Knee", 6, 0.3f),
        prop("glass_ceiling", "Overhead", 2.5f, 1.45f)});
  frames(10);
  jump();
  seconds(1.2f);
  EXPECT_EQ(component<GlassCeiling>("Overhead")->pointer, 0) << "struck from below";
  // The pane bars the way to 6, so the short limit decides when he stops pushing.
  walkTo(6, 1.5f);
  frames(10);
  EXPECT_LT(heroAt().x, 5) << "the pane stops him";
  EXPECT_EQ(component<GlassCeiling>("Knee")->pointer, 0) << "walked into from the side";
}

TEST_F(Pickups, AShotCrossingTheGlassIsOneHitAndACasingOnItKeepsItsBody) {
  load({floor("Ground", -10, 10), hero(-5), prop("glass_ceiling", "Glass", 3, 2)});
  frames(5);
  // The shot starts below the pane at height 2, while the casing is let go above it and to one
  // side, so the two meet the glass separately.
  SceneObject* shot = instantiate(hero()->bullet, {3, 1, 0});
  ASSERT_NE(shot, nullptr);
  shot->getComponent<Bullet>()->Init(true, true, false);
  SceneObject* casing = instantiate(hero()->cartridgeSpawner->cartridge.front(), {3.6f, 2.6f, 0});
  ASSERT_NE(casing, nullptr);
  seconds(0.5f);
  GlassCeiling* glass = component<GlassCeiling>("Glass");
  // Exactly one: the shot is not counted again on its way through, and the casing's landing adds
  // nothing.
  EXPECT_EQ(glass->pointer, 1);
  EXPECT_FALSE(casing->getComponent<Cartridge>()->destroyCollider) << "landed on the glass";
  // With the shot's hit these two make three, which switches off the pane's collider under the
  // resting casing.
  glass->TakeDamage();
  glass->TakeDamage();
  ASSERT_FALSE(glass->myBoxCollider2D->enabled());
  seconds(0.5f);
  EXPECT_LT(casing->transform().position().y, 1) << "it falls with the glass";
}

TEST_F(Pickups, ADrumCatchesFireFromWhatIsNamedCoctelOnly) {
  struct Case {
    const char* name;
    bool lights;
  };
  // The name has to contain Coctel with that capital, wherever it stands: a prefix or a (Clone)
  // suffix does no harm, but coctel in small letters does not match.
  const Case cases[] = {
      {"Coctel", true}, {"EnemyCoctel(Clone)", true}, {"Coctel(Clone)", true}, {"coctel", false}, {"Bottle", false}};
  std::vector<std::string> objects = {floor("Ground", -10, 20), hero(-8)};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // Drums stand 2 apart, at 0, 2, 4, 6 and 8, so a bottle can only land on its own.
    const float x = float(i) * 2;
    objects.push_back(prop("drum", "Drum" + std::to_string(i), x));
    objects.push_back(dropped(cases[i].name, x, 2.5f));
  }
  // A second bottle for the first drum, later.
  objects.push_back(dropped("SecondCoctel", 0, 6));
  load(objects);
  // Long enough for the bottles dropped from 2.5 to land, but not for the one from 6, which must
  // find the first drum already burning.
  seconds(0.9f);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    Drum* drum = component<Drum>("Drum" + std::to_string(i));
    EXPECT_EQ(drum->fire->activeSelf(), cases[i].lights);
    // Both sides are truth values: the bottle must be gone exactly when the drum is lit.
    EXPECT_EQ(findObject(cases[i].name) == nullptr, cases[i].lights) << "a bottle that lights it goes";
  }
  EXPECT_GT(findObject("Bottle")->transform().position().y, 0.5f) << "anything else rests on the drum";
  ASSERT_NE(findObject("SecondCoctel"), nullptr);
  seconds(1);
  EXPECT_EQ(findObject("SecondCoctel"), nullptr) << "the second bottle goes too";
  EXPECT_TRUE(component<Drum>("Drum0")->fire->activeSelf()) << "and the fire burns on";
}

TEST_F(Pickups, ALampGoesDarkOnTheFirstBlowAndTheHeroWalkingByLeavesItLit) {
  // The blow waits at height 2.15, level with the lamp and well above the street where the hero
  // walks.
  load({floor("Ground", -10, 10), hero(0), prop("farola", "Lamp", 2), blowAt("Blow", 2.2f, 2.15f)});
  frames(5);
  FarolaLight* lamp = component<FarolaLight>("Lamp");
  // The walk from 0 to 4 takes him past the lamp at 2 before any blow is switched on.
  walkTo(4);
  EXPECT_TRUE(lamp->lightSprite->activeSelf());
  activate("Blow");
  frames(2);
  EXPECT_FALSE(lamp->lightSprite->activeSelf());
  // With its collider off, the broken lamp can't be struck a second time.
  EXPECT_FALSE(lamp->myCollider->enabled());
}

}  // namespace
}  // namespace tarvok::testing
