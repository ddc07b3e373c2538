// The HUD: hearts and portrait by lives, the timer, the score with its pulse, the unlock block and
// the slides around sequences.

#include "platform/application.h"
#include "platform/sprites.h"
#include "tests/scenario/gameplay_ui/hud_fixture.h"

namespace tarvok::testing {
namespace {

// Needs no scene, as both formatters are called on the class. 65.4321 s splits into 1 min, 5 s and
// 432 ms; minutes run past 59 instead of turning into hours. Padded fills up to seven digits and
// keeps longer numbers whole.
TEST(HudFormat, TimeAndScoreFields) {
  struct Case {
    float time;
    const char* shown;
  };
  const Case cases[] = {{0, "00:00:000"}, {65.4321f, "01:05:432"}, {3720.25f, "62:00:250"}, {59.9996f, "00:59:1000"}};
  for (const Case& c : cases) EXPECT_EQ(GameplayCanvasController::FormatTime(c.time), c.shown) << c.time;
  EXPECT_EQ(GameplayCanvasController::Padded(0), "0000000");
  EXPECT_EQ(GameplayCanvasController::Padded(9999999), "9999999");
  EXPECT_EQ(GameplayCanvasController::Padded(12345678), "12345678");
}

TEST_F(HudTest, HeartsAndPortraitFollowTheLives) {
  build();
  // Stops the test on a wrong count, since the steps below index hearts up to 2.
  ASSERT_EQ(hud_->hearts.size(), 3u);
  EXPECT_FLOAT_EQ(findObject("Hearts")->getComponent<RectTransform>()->sizeDelta.x, 10 + 3 * 40);
  auto heartState = [&](int i) { return std::string(hud_->hearts[i]->getComponent<Animator>()->currentState()); };
  auto portrait = [&] { return findObject("Portrait")->getComponent<Image>()->sprite.path(); };
  EXPECT_EQ(portrait(), "fixture/red");
  struct Step {
    int lives;
    // On a loss this is 3 - lives - 1: 2 lives left gives heart 0. On a gain the former count is
    // used: from 1 back to 2 gives 3 - 1 - 1 = 1.
    int heart;             // the heart that animates
    const char* state;     // its state then
    const char* portrait;  // after the hurt picture's 0.3 s
  };
  const Step steps[] = {{2, 0, "Exploded", "fixture/red"},
                        {1, 1, "Exploded", "fixture/white"},
                        {2, 1, "Full", "fixture/red"},  // a life back: the heart of the count it was
                        {0, 2, "Exploded", "fixture/arrow"}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.lives);
    // Read before the asset changes, so that the comparison below tells a loss from a gain.
    const int before = hud_->prevLives;
    asset("assets/lives").value = s.lives;
    frame();
    frame();
    EXPECT_EQ(heartState(s.heart), s.state);
    if (s.lives < before) {
      EXPECT_EQ(portrait(), "fixture/arrow");  // the hurt picture
    }
    // 21 frames on top of the two above outlast the 0.3 s of the hurt picture.
    seconds(0.35f);
    EXPECT_EQ(portrait(), s.portrait);
  }
}

TEST_F(HudTest, TimerStandsStillWhilePausedAndRestartsAtEndOfSequence) {
  build();
  seconds(1.5f);
  // Compares minutes and seconds only; 1.5 s lies far enough from a full second for a frame more
  // or less not to matter.
  EXPECT_EQ(label("Time").text().substr(0, 5), "00:01");
  app().setTimeScale(0);
  seconds(2);
  EXPECT_EQ(label("Time").text().substr(0, 5), "00:01");
  app().setTimeScale(1);
  // The timer already stood past one second, so 00:00 a frame later shows a restart.
  hud_->EndSecuence({}, false, true);
  frame();
  EXPECT_EQ(label("Time").text().substr(0, 5), "00:00");
}

TEST_F(HudTest, ATimeLabelWithoutFieldsStillShowsTheTimer) {
  build();
  label("Time").setText("--");
  frame();
  // Nine characters is the length of 00:00:000.
  EXPECT_EQ(label("Time").text().size(), 9u);
}

TEST_F(HudTest, ScorePulsesAndTheLockLightsOnceAtTheThreshold) {
  build();
  EXPECT_EQ(label("ToUnlock").text(), "0003000");
  EXPECT_TRUE(findObject("Unlock")->activeSelf());
  asset("assets/score").value = 2990;
  frame();
  EXPECT_EQ(label("Points").text(), "0002990");
  // Checked in mid-pulse; after the later half second the scale must be exactly 1 again.
  seconds(0.1f);
  EXPECT_GT(findObject("Points")->transform().localScale().x, 1.01f);  // the pulse
  EXPECT_FALSE(hud_->launchedNewLevel);
  asset("assets/score").value = 3000;
  seconds(0.5f);
  EXPECT_TRUE(hud_->launchedNewLevel);
  // The fixture gives the lock an alpha of 0.3, so 1 shows that it was lit.
  EXPECT_FLOAT_EQ(findObject("Lock")->getComponent<Image>()->color.a, 1);
  EXPECT_FLOAT_EQ(findObject("Points")->transform().localScale().x, 1);
  asset("assets/score").value = 12345678;
  frame();
  EXPECT_EQ(label("Points").text(), "12345678");
}

TEST_F(HudTest, UnlockBlockHiddenWhenTheNextLevelIsOpenOrThisIsTheLast) {
  // Reads hud_ at each call, because the second build replaces the controller. The parent of the
  // points label is the Unlock object.
  auto unlockBlockShown = [&] { return hud_->pointToUnlock->transform().parent()->object().activeSelf(); };
  build(0, 5000);  // level 2 unlocked by the best score of level 1
  EXPECT_FALSE(unlockBlockShown());
  build(2, 0);
  EXPECT_FALSE(unlockBlockShown());
}

TEST_F(HudTest, BlocksSlideAwayAndBackAroundASequence) {
  build();
  auto leftX = [&] { return findObject("Left")->getComponent<RectTransform>()->anchoredPosition().x; };
  hud_->StartSecuence();
  seconds(0.3f);
  EXPECT_GT(leftX(), 1);  // inward first
  seconds(0.6f);
  // 0.9 s after the start the block rests at its far position.
  EXPECT_FLOAT_EQ(leftX(), -1000);
  bool ran = false;
  hud_->EndSecuence([&] { ran = true; }, true, false);
  // The banner is up within the call itself, before another frame runs.
  EXPECT_TRUE(hud_->fightGO->activeSelf());
  seconds(0.5f);
  EXPECT_FALSE(ran);  // the banner shakes first
  seconds(0.6f);
  EXPECT_TRUE(ran);
  EXPECT_FALSE(hud_->fightGO->activeSelf());
  // Brings the total to 1.9 s after EndSecuence, by when the block is back at 0.
  seconds(0.8f);
  EXPECT_FLOAT_EQ(leftX(), 0);
}

}  // namespace
}  // namespace tarvok::testing
