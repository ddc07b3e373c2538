// The hero on the move: both input sources and their thresholds, jumping, crouching, facing,
// walking off a ledge and landing.

#include <cmath>

#include "platform/application.h"
#include "platform/touch.h"
#include "tests/scenario/player/hero_fixture.h"

namespace tarvok::testing {
namespace {

using Movement = HeroStreet;

// Lives, score and camera are checked before any frame runs, so these values come from creation
// alone: 3 copied from startLives, and the score of 50 reset to 0.
TEST_F(Movement, CreationSetsUpLivesScoreAndTheCamera) {
  load();
  EXPECT_EQ(hero_->lives->value, 3);
  EXPECT_EQ(hero_->score->value, 0);
  EXPECT_EQ(hero_->myCamera.get(), camera_);
  settle();
  EXPECT_TRUE(hero_->floor);
  EXPECT_FALSE(hero_->jumping);
  EXPECT_TRUE(hero_->lookingRight);
}

// One row is one frame of input. The sign of expectedVx also decides the expected Run flag, facing
// and sprite flip; what names the row in a failure message.
struct InputCase {
  const char* what;
  float playerAxis;  // "Move Horizontal"
  float touchAxis;   // "TouchHorizontal"
  float expectedVx;  // at speed 3
};

TEST_F(Movement, BothSourcesDriveTheRunAndTheTouchAxisCountsOnlyBeyondAHalf) {
  const InputCase cases[] = {
      {"opposite sources: left wins", -1, 1, -3},
      {"touch at exactly 0.5 does not count", 0, 0.5f, 0},
      {"touch just beyond 0.5 runs at full speed", 0, 0.51f, 3},
      {"touch at exactly -0.5 does not count", 0, -0.5f, 0},
      {"touch just beyond -0.5", 0, -0.51f, -3},
      {"a slight push of the stick runs at full speed", 0.3f, 0, 3},
      {"the player's push wins over the touch's rest", 0.3f, -0.2f, 3},
  };
  load();
  settle();
  for (const InputCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The same hero goes through all rows, so both axes are written each time to replace those of
    // the row before. A row that expects 0 leaves the facing as it was, which is why facing is
    // checked only for moving rows.
    frame([&](engine::InputState& in) {
      in.actionAxes["Move Horizontal"] = c.playerAxis;
      in.touchAxes["TouchHorizontal"] = c.touchAxis;
    });
    EXPECT_FLOAT_EQ(velocity().x, c.expectedVx);
    EXPECT_EQ(hero_->animator->getBool("Run"), c.expectedVx != 0);
    if (c.expectedVx != 0) {
      EXPECT_EQ(hero_->lookingRight, c.expectedVx > 0);
      EXPECT_EQ(hero_->mySpriteRenderer->flipX, c.expectedVx < 0);
    }
  }
}

TEST_F(Movement, TurningKeepsThePunchAreaAndTheDustOnTheirSides) {
  load();
  settle();
  Transform& punch = hero_->punchCollider->transform();
  frame([](engine::InputState& in) { in.actionAxes["Move Horizontal"] = -1; });
  EXPECT_FLOAT_EQ(punch.localPosition().x, -0.3f);
  EXPECT_FLOAT_EQ(hero_->smokeParticlePosition->localPosition().x, 0.2f);
  EXPECT_FLOAT_EQ(hero_->smokeParticle->startRotation3D.y, 3.1415927f);
  // A second frame to the left must change nothing. If the offset were negated on every frame
  // rather than on each turn, 0.2 would be back at -0.2 here.
  frame([](engine::InputState& in) { in.actionAxes["Move Horizontal"] = -1; });
  EXPECT_FLOAT_EQ(hero_->smokeParticlePosition->localPosition().x, 0.2f) << "mirrored once per turn";
  frame([](engine::InputState& in) { in.actionAxes["Move Horizontal"] = 1; });
  EXPECT_FLOAT_EQ(punch.localPosition().x, 0.3f);
  EXPECT_FLOAT_EQ(hero_->smokeParticlePosition->localPosition().x, -0.2f);
  EXPECT_EQ(hero_->smokeParticle->startRotation3D.y, 0);
}

TEST_F(Movement, ReleasingTheDirectionStopsHimAtOnceOnTheGroundAndInTheAir) {
  load();
  settle();
  input().actionAxes["Move Horizontal"] = 1;
  frames(30);
  EXPECT_FLOAT_EQ(velocity().x, 3);
  input().actionAxes["Move Horizontal"] = 0;
  frames(1);
  EXPECT_EQ(velocity().x, 0);
  const float x = heroAt().x;
  frames(10);
  EXPECT_NEAR(heroAt().x, x, 1e-3f) << "no sliding";

  input().actionAxes["Move Horizontal"] = 1;
  // The press and the 5 frames after it take about 0.12 s, so gravity has removed little more than
  // 1 of the initial 6 and he is still rising when the direction is released.
  press("Jump");
  frames(5);
  ASSERT_TRUE(hero_->jumping);
  input().actionAxes["Move Horizontal"] = 0;
  frames(1);
  EXPECT_EQ(velocity().x, 0) << "no inertia in the air either";
  EXPECT_GT(velocity().y, 0);
}

TEST_F(Movement, AJumpRisesFreelyThroughTheFloorItStartsFrom) {
  load();
  settle();
  press("Jump");
  // The feet still overlap the ground in the first steps, but rising faster than 0.1 is no landing.
  EXPECT_TRUE(hero_->jumping);
  EXPECT_TRUE(hero_->animator->getBool("Jump"));
  EXPECT_EQ(state(), "Rising");
  float top = 0;
  // The flight lasts about 2 * 6 / 9.81 = 1.22 s, or some 74 frames. The limit of 120 ends the
  // loop even if he never lands, and the check on jumping below then fails.
  for (int i = 0; i < 120 && hero_->jumping; ++i) {
    frames(1);
    top = std::max(top, heroAt().y);
  }
  // The height is v * v / (2 * g) = 36 / 19.62, about 1.83. The tolerance leaves room for the
  // resting height and for stepping in whole frames.
  EXPECT_NEAR(top, 6 * 6 / (2 * 9.81f), 0.15f) << "an impulse of 6 on a body of mass 1";
  EXPECT_FALSE(hero_->jumping) << "he lands";
  EXPECT_FALSE(hero_->animator->getBool("Jump"));
  EXPECT_TRUE(hero_->floor);
}

TEST_F(Movement, JumpIsRefusedWhileMovementIsBlockedButTheShotPoseStillEnds) {
  load();
  settle();
  // Only the jump itself is held back, not the reading of the button. The graph leaves Idle for
  // Cancelled on ShootCancel and for Rising on JumpLoop, so the state tells which trigger the
  // press set off.
  hero_->movementBlocked = true;
  frame([](engine::InputState& in) {
    in.actionAxes["Move Horizontal"] = 1;
    engine::InputState::press(in.actionButtons["Jump"], true);
  });
  EXPECT_FALSE(hero_->jumping);
  EXPECT_EQ(velocity().x, 0) << "holding a direction while blocked stands still";
  EXPECT_FALSE(hero_->animator->getBool("Run"));
  EXPECT_EQ(state(), "Cancelled") << "ShootCancel fired";
  frames(5);
  EXPECT_NEAR(velocity().y, 0, 0.05f);
}

TEST_F(Movement, TheTouchCancelButtonJumpsToo) {
  load();
  settle();
  frame([](engine::InputState& in) { engine::InputState::press(in.touchButtons["TouchCancel"], true); });
  EXPECT_TRUE(hero_->jumping);
  // One frame of gravity takes about 0.16 from the starting speed of 6, so more than 5 means the
  // full jump impulse was given.
  EXPECT_GT(velocity().y, 5);
}

TEST_F(Movement, CrouchJumpInOneFrameKeepsTheCrouchColliderForThatFrame) {
  load();
  settle();
  // The axis stays at -1 for the whole test. That one held input means crouching on the floor and
  // aiming down once he is in the air.
  input().actionAxes["Move Vertical"] = -1;
  frames(2);
  EXPECT_TRUE(hero_->crouching);
  EXPECT_EQ(hero_->myCollider->size(), Vec2(0.34f, 0.48f));
  frame([](engine::InputState& in) { engine::InputState::press(in.actionButtons["Jump"], true); });
  EXPECT_TRUE(hero_->jumping) << "jumping while crouched is allowed";
  EXPECT_TRUE(hero_->crouching) << "still on the floor in step 6 of the same frame";
  EXPECT_EQ(hero_->myCollider->size(), Vec2(0.34f, 0.48f));
  // Ten frames are enough for the feet to clear the ground. Only then does the collider go back
  // from 0.48 to the standing height of 0.7, together with its offset.
  frames(10);
  EXPECT_FALSE(hero_->floor);
  EXPECT_FALSE(hero_->crouching) << "no crouching in the air";
  EXPECT_EQ(hero_->myCollider->size(), Vec2(0.34f, 0.7f));
  EXPECT_EQ(hero_->myCollider->offset(), Vec2(0, 0.35f));
  EXPECT_TRUE(hero_->animator->getBool("Down")) << "aiming down in the air";
}

TEST_F(Movement, AimUpOnlyStandingUp) {
  load();
  settle();
  input().actionAxes["Move Vertical"] = 1;
  frames(1);
  EXPECT_TRUE(hero_->animator->getBool("Up"));
  EXPECT_FALSE(hero_->animator->getBool("Down"));
  // The up axis is still held from before, so crouch and aim-up are asked for in the same frame
  // and crouching has to win.
  input().touchAxes["TouchVertical"] = -0.6f;  // the player says up, the touch down: both hold
  frames(1);
  EXPECT_TRUE(hero_->crouching);
  EXPECT_FALSE(hero_->animator->getBool("Up")) << "no aiming up while crouching";
}

TEST_F(Movement, InputIsIgnoredWhileTheTimeScaleIsZero) {
  load();
  settle();
  app().setTimeScale(0);
  // The direction stays held through the pause, so the first frame at time scale 1 already moves
  // him at -3. Velocity and facing must not react before that.
  frame([](engine::InputState& in) {
    in.actionAxes["Move Horizontal"] = -1;
    engine::InputState::press(in.actionButtons["Jump"], true);
  });
  frames(5);
  EXPECT_EQ(velocity().x, 0);
  EXPECT_FALSE(hero_->jumping);
  EXPECT_TRUE(hero_->lookingRight);
  app().setTimeScale(1);
  frames(1);
  EXPECT_FLOAT_EQ(velocity().x, -3);
}

TEST_F(Movement, WalkingOffALedgeTurnsIntoAFallAfterAMoment) {
  // Starting at 9.5 puts the edge at x = 10 half a unit away, about 10 frames of running. The
  // guard stops the loop if he never leaves the floor, and the assertion after it reports that.
  load("", "", 9.5f);
  settle();
  input().actionAxes["Move Horizontal"] = 1;
  // Step by step until the feet leave the floor, then 0.05 s more.
  int guard = 0;
  while (hero_->floor && guard++ < 120) frames(1);
  ASSERT_FALSE(hero_->floor);
  EXPECT_FALSE(hero_->jumping) << "not at once";
  // Losing the floor only schedules the fall. Jumping and the JumpDown state follow when the
  // delayed call runs, 0.05 s later.
  EXPECT_TRUE(hero_->isInvoking("DelayJumpDown"));
  frames(4);  // > 0.05 s
  EXPECT_TRUE(hero_->jumping);
  EXPECT_TRUE(hero_->animator->getBool("Jump"));
  EXPECT_EQ(state(), "JumpDown");
  // Falling 1 unit takes about 0.45 s, or 27 frames, so 60 frames include the landing. He keeps
  // running meanwhile, but the lower street reaches to x = 40.
  frames(60);
  EXPECT_FALSE(hero_->jumping) << "he lands on the lower street";
  EXPECT_NEAR(heroAt().y, -1, 0.05f);
}

TEST_F(Movement, CrossingASeamBetweenFloorPiecesIsNoFall) {
  load("", "", 1);
  settle();
  input().actionAxes["Move Horizontal"] = 1;
  bool everJumping = false;
  // Forty frames at 0.05 each take him from 1 to about 3. Both flags are collected on every frame
  // because a false fall at the seam could be over before the loop ends.
  for (int i = 0; i < 40; ++i) {  // across the seam at x = 2
    frames(1);
    everJumping = everJumping || hero_->jumping || state() == "JumpDown";
  }
  ASSERT_GT(heroAt().x, 2.5f);
  EXPECT_FALSE(everJumping);
}

TEST_F(Movement, AKnockedBackHeroIsNotSwitchedToTheFallPose) {
  load("", "", 9.5f);
  settle();
  input().actionAxes["Move Horizontal"] = 1;
  int guard = 0;
  while (hero_->floor && guard++ < 120) frames(1);
  // Set while the delayed fall is still pending. The 6 frames (0.1 s) outlast its 0.05 s, so the
  // call had its chance to switch the pose and did not.
  hero_->damaged = true;
  frames(6);
  EXPECT_FALSE(hero_->jumping);
  EXPECT_NE(state(), "JumpDown");
}

TEST_F(Movement, FullStopThenRecoverLeavesHimFacingRightUntilTheNextInput) {
  load();
  settle();
  input().actionAxes["Move Horizontal"] = -1;
  frames(3);
  input().actionAxes["Move Horizontal"] = 0;
  // The sprite is turned to the right at once, but lookingRight stays false, so the two disagree
  // until the next input. The right axis held during the stop moves him only after
  // RecoverFromStop.
  hero_->FullStop();
  EXPECT_TRUE(hero_->paused);
  EXPECT_TRUE(hero_->immune);
  EXPECT_FALSE(hero_->mySpriteRenderer->flipX);
  EXPECT_FALSE(hero_->lookingRight);
  input().actionAxes["Move Horizontal"] = 1;
  frames(3);
  EXPECT_EQ(velocity().x, 0) << "stopped";
  hero_->RecoverFromStop();
  EXPECT_FALSE(hero_->paused);
  EXPECT_FALSE(hero_->immune);
  frames(1);
  EXPECT_TRUE(hero_->lookingRight);
  EXPECT_FLOAT_EQ(velocity().x, 3);
}

TEST_F(Movement, JumpWithoutForceOnlyMarksHimAirborne) {
  load();
  settle();
  // Without force he does not rise, so the rule that spares a rising hero from landing does not
  // apply, and the feet touching the floor end the jump within a few frames.
  hero_->Jump(0, {});
  EXPECT_TRUE(hero_->jumping);
  EXPECT_NEAR(velocity().y, 0, 0.05f);
  frames(3);
  EXPECT_FALSE(hero_->jumping) << "still on the floor: he lands at once";
}

}  // namespace
}  // namespace tarvok::testing
