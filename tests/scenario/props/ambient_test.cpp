// Citizens, pigeons, papers, the air machine, arrow signs, sunshades and effects that remove
// themselves, built from the shipped templates.

#include "platform/text.h"
#include "props/papers_vfx.h"
#include "props/sunshade.h"
#include "tests/scenario/props/props_fixture.h"

namespace tarvok::testing {
namespace {

// Two kinds of check run here: the pure choices (a citizen's look, a paper clip) are called
// directly with boundary values, while behaviour is played out in small scenes given to load() as
// JSON strings. A scene is then stepped with frames(), seconds() or walkTo(), and the components'
// own fields are read to see what happened. Component pointers are fetched again after a load(),
// since they belong to the scene they came from. sounds() hands over what has played since its
// last call, so a bare call before an action throws earlier sounds away.
class Ambient : public Props {};

TEST_F(Ambient, TheFiveLooksSplitTheDrawAtTheirBounds) {
  struct Case {
    int draw;
    const char* state;
    bool male;
  };
  // Both ends of each range are listed: 0 to 100, 101 to 200, 201 to 300, 301 to 400 and 401 to
  // 499. The first range is one wider than the next three and the last is one narrower, so a plain
  // division by 100 would put 100 in the wrong look.
  const Case cases[] = {{0, "Citi1Idle", false},   {100, "Citi1Idle", false}, {101, "Citi2Idle", false},
                        {200, "Citi2Idle", false}, {201, "Citi3Idle", true},  {300, "Citi3Idle", true},
                        {301, "Citi4Idle", false}, {400, "Citi4Idle", false}, {401, "Citi5Idle", true},
                        {499, "Citi5Idle", true}};
  for (const Case& c : cases) {
    // state is a C string, so the characters are compared; EXPECT_EQ would compare the pointers.
    EXPECT_STREQ(Citizen::LookFor(c.draw).state, c.state) << c.draw;
    EXPECT_EQ(Citizen::LookFor(c.draw).male, c.male) << c.draw;
  }
}

TEST_F(Ambient, ACitizenTouchedTwiceIsCapturedOnceAndScoresOnce) {
  // The second citizen, at 8, stays beyond the hero's walk, so the list must drop from two to one
  // and not simply be emptied.
  load({floor("Ground", -10, 10), hero(0), prop("citizen", "Citizen", 2), prop("citizen", "Other", 8)});
  frames(5);
  Citizen* citizen = component<Citizen>("Citizen");
  auto* animator = citizen->getComponent<Animator>();
  EXPECT_EQ(animator->currentState().substr(0, 4), "Citi") << "one of the five looks";
  EXPECT_EQ(recordsOf(3), 2);
  // Starting from 40 tells points that are added from a score that is overwritten.
  hero()->score->value = 40;
  sounds();
  walkTo(3);
  // The list is kept because three counts need it and a second call to sounds() would come back
  // without these entries.
  const std::vector<std::string> played = sounds();
  EXPECT_EQ(countStartingWith(played, "sfx/citizen_capture"), 1);
  EXPECT_EQ(countStartingWith(played, citizen->male ? "sfx/citizen_male" : "sfx/citizen_female"), 1);
  EXPECT_EQ(countStartingWith(played, citizen->male ? "sfx/citizen_female" : "sfx/citizen_male"), 0);
  EXPECT_EQ(recordsOf(3), 1) << "off the list at once";
  EXPECT_FALSE(citizen->getComponent<Collider>()->enabled());
  const int points = citizen->points;
  EXPECT_EQ(hero()->score->value, 40 + points) << "the points come with the animation";
  Label* label = citizen->pointsText.get();
  EXPECT_EQ(label->text(), "+" + std::to_string(points));
  EXPECT_TRUE(label->object().activeSelf());
  // He crosses the citizen's place at 2 once in each direction, giving a second touch two chances
  // to count.
  walkTo(1);
  walkTo(3);
  EXPECT_EQ(countStartingWith(sounds(), "sfx/citizen_capture"), 0) << "captured once";
  EXPECT_EQ(hero()->score->value, 40 + points) << "and scored once";
  EXPECT_FALSE(citizen->getComponent<SpriteRenderer>()->enabled()) << "gone from sight at the end";
  ASSERT_NE(findObject("Citizen"), nullptr);
  // The two walks have already used part of the 2 s, so 1.3 s more is enough. After this the
  // citizen pointer is dead and the check has to go by name.
  seconds(1.3f);
  EXPECT_EQ(findObject("Citizen"), nullptr) << "removed 2 s after it vanished";
}

TEST_F(Ambient, APigeonFleesFromWhatStartlesItAfterItsDelay) {
  struct Case {
    const char* what;
    float intruderX;  // from the pigeon
    bool left;
  };
  // The flight is away from the intruder: one at 1.5 sends the pigeon at 2 to the right. Straight
  // above there is no side to choose, and the tie goes right as well.
  const Case cases[] = {{"from the left", -0.5f, false}, {"from the right", 0.5f, true}, {"from above", 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    load(
        {floor("Ground", -10, 10), hero(-6), prop("pidgeon", "Pigeon", 2), dropped("Intruder", 2 + c.intruderX, 1.5f)});
    // The delay is fixed for the test.
    Pidgeon* pigeon = component<Pidgeon>("Pigeon");
    // Set while the intruder is still falling, so the values are in place before the pigeon is
    // startled.
    pigeon->delayTime = {0.2f, 0.2f};
    pigeon->destroyTime = 1;
    int startled = -1;
    for (int i = 0; i < 120 && startled < 0; ++i) {
      frames(1);
      // The collider going off is the sign that it was startled. The loop stops on that very frame
      // because the delay is measured from it.
      if (!pigeon->myCollider->enabled()) startled = i;
    }
    ASSERT_GE(startled, 0);
    EXPECT_EQ(pigeon->flyToLeft, c.left);
    // The two waits bracket the 0.2 s delay: at 0.18 s the take-off is still pending, at 0.23 s it
    // has happened.
    seconds(0.18f);
    EXPECT_TRUE(pigeon->isInvoking(&Pidgeon::Fly));
    seconds(0.05f);
    EXPECT_FALSE(pigeon->isInvoking(&Pidgeon::Fly)) << "off 0.2 s after it was startled";
    EXPECT_EQ(pigeon->myAnimatior->currentState(), "PidgeonFly");
    // The turn is read from the parent and the movement from the pigeon itself: half a turn about
    // y on the root mirrors the flight below it.
    Transform& root = *pigeon->transform().parent();
    EXPECT_NEAR(root.localEulerAngles().y, c.left ? 180 : 0, 0.01f);
    const float x0 = pigeon->transform().position().x;
    seconds(0.5f);
    EXPECT_EQ(pigeon->transform().position().x < x0, c.left) << "it flies off to its side";
    EXPECT_GT(pigeon->transform().position().y, 0.3f);
    // About 0.03 s had passed since take-off before the last two waits, so this makes roughly 1.08
    // s, just over the destroyTime of 1.
    seconds(0.55f);
    EXPECT_EQ(findObject("Pigeon"), nullptr) << "its root goes destroyTime after take-off";
  }
}

TEST_F(Ambient, PapersBlowAwayFromThePasserOnce) {
  struct Case {
    float d;  // papers' x minus the intruder's
    const char* clip;
  };
  // The papers lift straight up only when the distance is under 0.08 either way; 0.08 itself
  // already belongs to a side. A positive distance means the passer is on the left, so they blow
  // right.
  const Case cases[] = {{0, "PaperCenter"},    {0.079f, "PaperCenter"}, {-0.079f, "PaperCenter"}, {0.08f, "PaperRight"},
                        {-0.08f, "PaperLeft"}, {2, "PaperRight"},       {-2, "PaperLeft"}};
  for (const Case& c : cases) EXPECT_STREQ(PapersVFX::ClipFor(c.d), c.clip) << c.d;

  load({floor("Ground", -10, 10), hero(0), prop("papers", "Papers", 2)});
  frames(5);
  auto* clips = component<ClipPlayer>("Papers");
  EXPECT_FALSE(clips->isPlaying());
  walkTo(3);
  EXPECT_EQ(clips->currentClip(), "PaperRight") << "the hero came from the left";
  // Coming back he passes from the right, which would select PaperLeft if they reacted again.
  walkTo(1);
  EXPECT_EQ(clips->currentClip(), "PaperRight") << "they react once";
}

TEST_F(Ambient, TheAirMachinePutsTheHeroIntoHisJumpAndItsAirLiftsHim) {
  // Dropped into its column of air, onto the machine.
  load({floor("Ground", -10, 10), hero(2.5f, 1), prop("air_machine", "Air", 2.5f)});
  frames(3);
  EXPECT_TRUE(hero()->jumping);
  float top = heroAt().y;
  for (int i = 0; i < 90; ++i) {
    frames(1);
    // The peak is kept because he may be on his way down again when the 90 frames end. He starts
    // at height 1, so the drop alone cannot reach 1.5.
    top = std::max(top, heroAt().y);
  }
  EXPECT_GT(top, 1.5f) << "the column of air carries him up";
}

TEST_F(Ambient, AnArrowSignShowsWhenTheHeroReachesItAndStays) {
  load({floor("Ground", -10, 10), hero(0), prop("show_arrow", "Sign", 2)});
  frames(5);
  auto* sign = component<ShowArrow>("Sign");
  EXPECT_FALSE(sign->arrow->activeSelf());
  walkTo(2.5f);
  EXPECT_TRUE(sign->arrow->activeSelf());
  // This takes him back across the sign and well out of it, so leaving is tested as well as
  // entering.
  walkTo(-2);
  EXPECT_TRUE(sign->arrow->activeSelf());
}

TEST_F(Ambient, AutodestroyRemovesItsObjectAfterItsTime) {
  load({floor("Ground", -10, 10), hero(0),
        R"({"name": "Puff", "components": [{"type": "Autodestroy", "fields": {"time": 0.5}}]})",
        R"({"name": "Default", "components": [{"type": "Autodestroy"}]})"});
  // Puff is checked at 0.45 s and 0.55 s, around its 0.5 s. The later waits bring the total to
  // 2.85 s and 3.05 s, around the default of 3 s.
  seconds(0.45f);
  EXPECT_NE(findObject("Puff"), nullptr);
  seconds(0.1f);
  EXPECT_EQ(findObject("Puff"), nullptr);
  seconds(2.3f);
  EXPECT_NE(findObject("Default"), nullptr);
  seconds(0.2f);
  EXPECT_EQ(findObject("Default"), nullptr) << "3 s unless set";
}

TEST_F(Ambient, ASunshadeBouncesTheHeroLandingOnItAndNotOneWalkingIntoIt) {
  // The shade's top stands 0.65 above the street: he can walk into its side.
  load({floor("Ground", -10, 10), hero(0, 2.5f), prop("sunshade", "Shade", 0), prop("sunshade", "Wall", 4)});
  Sunshade* shade = component<Sunshade>("Shade");
  sounds();
  float vy = 0;
  // Stops at the first upward speed, before gravity has worn the take-off down; the tolerance
  // below covers what one step may change.
  for (int i = 0; i < 60 && vy <= 0; ++i) {
    frames(1);
    vy = hero()->myRigidbody2D->velocity().y;
  }
  EXPECT_NEAR(vy, shade->force / hero()->myRigidbody2D->mass(), 0.25f) << "the impulse is his take-off";
  EXPECT_TRUE(hero()->jumping);
  EXPECT_EQ(countStartingWith(sounds(), "sfx/sunshade_bounce"), 1);
  EXPECT_EQ(shade->myAnimator->currentState(), "Bounce");

  load({floor("Ground", -10, 10), hero(2), prop("sunshade", "Wall", 4), dropped("Crate", 4, 2.5f)});
  Sunshade* wall = component<Sunshade>("Wall");
  bool bounced = false;
  for (int i = 0; i < 60; ++i) {
    frames(1);
    // The state is sampled every frame and remembered, since the bounce may be over before the
    // loop ends.
    bounced = bounced || wall->myAnimator->currentState() == "Bounce";
  }
  EXPECT_TRUE(bounced) << "a crate landing bounces the shade";
  EXPECT_LT(findObject("Crate")->transform().position().y, 1.5f) << "but is not thrown";
  seconds(0.5f);
  // Throws away the crate's bounce, so that the count of zero below speaks of the hero alone.
  sounds();
  // He can't reach 4 with the shade in the way, so the limit ends the push after one second.
  walkTo(4, 1);
  EXPECT_LT(heroAt().x, 3.5f) << "its side stops him";
  EXPECT_FALSE(hero()->jumping);
  EXPECT_EQ(countStartingWith(sounds(), "sfx/sunshade_bounce"), 0);
}

}  // namespace
}  // namespace tarvok::testing
