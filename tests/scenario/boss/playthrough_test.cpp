// TestBoss played from its start to the win screen, with input a player could give: run to the
// arena, read through the intro, keep to the far end from the boss facing him, shoot, jump over his
// charge and his blasts, and read through the closing dialogue.

#include <cmath>
#include <cstdio>

#include "tests/scenario/boss/boss_fixture.h"

namespace tarvok::testing {
namespace {

using Playthrough = BossScene;

// What the scripted player does this frame: the horizontal axis, a jump, a shot, a confirm.
struct Move {
  float axis = 0;
  bool jump = false;
  bool shoot = false;
  bool confirm = false;
};

class Player {
 public:
  Move next(const PlayerController& hero, const Boss* boss, const std::vector<SceneObject*>& blasts, int frame) {
    Move m;
    const float hx = hero.transform().position().x;
    if (!boss || boss->die || !boss->active) {
      // The street, then the dialogues: run right, confirm every lines' end.
      m.axis = hero.paused || (boss && boss->die) ? 0.f : 1.f;
      m.confirm = frame % 20 == 0;
      return m;
    }
    const float bx = boss->transform().position().x;
    // Keep to the far end of the arena, out of the chain's reach.
    const float spot = boss->left ? 13.6f : 7.0f;
    const bool bossToTheRight = bx > hx;
    if (std::fabs(hx - spot) > 0.3f) {
      m.axis = spot > hx ? 1.f : -1.f;
    } else if (hero.lookingRight != bossToTheRight) {
      m.axis = bossToTheRight ? 1.f : -1.f;  // a tap turns him
    }
    // Over a charge that is about to run into him, and over blasts close by.
    const bool charging = boss->inmune && std::fabs(bx - hx) < 2.0f;
    bool blast = false;
    for (SceneObject* o : blasts) blast |= std::fabs(o->transform().position().x - hx) < 1.4f;
    m.jump = (charging || blast) && hero.floor && !hero.jumping;
    m.shoot = m.axis == 0 && hero.lookingRight == bossToTheRight && frame % 10 == 0;
    return m;
  }
};

TEST_F(Playthrough, FromTheStreetToTheWinScreen) {
  Player player;
  bool fought = false, won = false;
  for (int f = 0; f < 60 * 150 && !won; ++f) {
    const Move m = player.next(*hero(), boss(), named("Boss1Blast"), f);
    fought |= boss() && boss()->active;
    frame([&](engine::InputState& in) {
      in.actionAxes["Move Horizontal"] = m.axis;
      engine::InputState::press(in.actionButtons["Jump"], m.jump);
      engine::InputState::press(in.touchButtons["TouchSubmit"], m.shoot);
      engine::InputState::press(in.actionButtons["UISubmit"], m.confirm);
    });
    ASSERT_FALSE(loseScreenUp()) << "the hero lost at frame " << f << " with the boss at "
                                 << (boss() ? boss()->lives : 0);
    won = winScreenUp();
  }
  std::printf("won after %.1f s with %d lives\n", app().timeSinceSceneLoad(), hero()->lives->value);
  EXPECT_TRUE(fought);
  ASSERT_TRUE(won);
  EXPECT_FALSE(findObject("Boss"));
  EXPECT_TRUE(hero()->haveGun) << "he picked the gun up on the way";
  EXPECT_EQ(app().timeScale(), 0) << "the win screen holds the level";
}

}  // namespace
}  // namespace tarvok::testing
