// The camera: following with a lead, refusing to go back, blocking, and shakes with their damper,
// their return while blocked, their pause at time scale 0 and their replacement.

#include <algorithm>
#include <cmath>

#include "platform/application.h"
#include "tests/scenario/player/hero_fixture.h"

namespace tarvok::testing {
namespace {

using CameraTest = HeroStreet;

// The 120 idle frames (2 s) let the smoothed follow close its remaining gap; checked sooner, x
// would still trail the 2-unit lead by more than 0.01.
TEST_F(CameraTest, FollowsWithTheLeadAndHoldsItsHeight) {
  load();
  settle();
  input().actionAxes["Move Horizontal"] = 1;
  frames(60);
  input().actionAxes["Move Horizontal"] = 0;
  frames(120);
  EXPECT_NEAR(cameraAt().x, heroAt().x + 2, 0.01f);
  EXPECT_EQ(cameraAt().y, 0);
  EXPECT_EQ(cameraAt().z, -10);
}

// At speed 3 the hero covers 0.05 a frame: 40 frames left take him from 0 to about -2, 30 frames
// right to about -0.5, and 50 more to about 2. Only that last stretch puts his lead point beyond
// the camera's start.
TEST_F(CameraTest, DontGoBackStaysWhileTheHeroWalksLeftAndFollowsOnceHeIsAheadAgain) {
  load("", R"(, "dontGoBack": true)");
  settle();
  const float start = cameraAt().x;
  input().actionAxes["Move Horizontal"] = -1;
  frames(40);
  EXPECT_EQ(cameraAt().x, start);
  input().actionAxes["Move Horizontal"] = 1;
  frames(30);
  EXPECT_EQ(cameraAt().x, start) << "he is still behind the point where the camera stands";
  frames(50);
  EXPECT_GT(cameraAt().x, start);
}

TEST_F(CameraTest, ABlockedCameraDoesNotFollow) {
  load();
  settle();
  camera_->BlockCamera(true);
  const Vec3 start = cameraAt();
  input().actionAxes["Move Horizontal"] = 1;
  frames(30);
  EXPECT_EQ(cameraAt(), start);
}

TEST_F(CameraTest, AShakeWhileBlockedJittersWithinItsDamperAndReturnsExactly) {
  load();
  settle();
  camera_->BlockCamera(true);
  const Vec3 start = cameraAt();
  camera_->Shake(0.1f, 0.4f);
  float elapsed = 0, biggest = 0;
  const float dt = 1.0f / 60.0f;
  while (camera_->shaking && elapsed < 1) {
    frames(1);
    elapsed += dt;
    if (!camera_->shaking) break;
    const float p = elapsed / 0.4f;
    // The damper stays 1 for the first three quarters and then falls linearly to 0. At elapsed
    // 0.35, p is 0.875 and 4 * p - 3 is 0.5, so y may stray by 0.05 at most.
    const float damper = 1 - std::clamp(4 * p - 3, 0.f, 1.f);
    // x is added up frame by frame, y is set around the resting height.
    EXPECT_LE(std::fabs(cameraAt().y), 0.1f * damper + 1e-5f) << "at " << elapsed;
    biggest = std::max(biggest, std::fabs(cameraAt().y));
  }
  EXPECT_GT(biggest, 0.02f) << "it did shake";
  EXPECT_NEAR(elapsed, 0.4f + dt, 2 * dt);
  EXPECT_EQ(cameraAt(), start);
}

TEST_F(CameraTest, AShotsTinyShakeMakesOneStillStepAndEnds) {
  load();
  settle();
  camera_->BlockCamera(true);
  const Vec3 start = cameraAt();
  // The duration of 0.005 s is shorter than one frame of 1/60 s, so the first step already lies
  // past the end. The flag clears one frame later, which is why two single frames are checked.
  camera_->Shake(0.005f, 0.005f);
  frames(1);
  EXPECT_TRUE(camera_->shaking);
  EXPECT_EQ(cameraAt(), start) << "the damper is 0 past the end: x unchanged, height exactly at rest";
  frames(1);
  EXPECT_FALSE(camera_->shaking);
}

TEST_F(CameraTest, AShakeWaitsWhileTheTimeScaleIsZero) {
  load();
  settle();
  camera_->BlockCamera(true);
  camera_->Shake(0.1f, 0.1f);
  frames(2);
  // Two frames have used about 0.033 s of the 0.1 s. Thirty more would end the shake if its clock
  // ran on; after the pause, ten frames (0.167 s) cover what is left.
  app().setTimeScale(0);
  const Vec3 held = cameraAt();
  frames(30);
  EXPECT_TRUE(camera_->shaking);
  EXPECT_EQ(cameraAt(), held);
  app().setTimeScale(1);
  frames(10);
  EXPECT_FALSE(camera_->shaking);
}

TEST_F(CameraTest, OfTwoShakesInARowOnlyTheSecondRunsToItsEnd) {
  load();
  settle();
  camera_->BlockCamera(true);
  camera_->Shake(0.1f, 0.4f);
  frames(3);
  camera_->Shake(0.05f, 0.1f);
  // Read after Shake but before the next frame, so this is the place the first shake had moved the
  // camera to. The later 30 frames run beyond the first shake's 0.4 s, where a surviving one would
  // have shown itself.
  const Vec3 secondStart = cameraAt();
  frames(8);
  EXPECT_FALSE(camera_->shaking);
  EXPECT_EQ(cameraAt(), secondStart) << "the second restores its own start, the shaken place";
  frames(30);
  EXPECT_EQ(cameraAt(), secondStart) << "the first never comes back";
}

TEST_F(CameraTest, AFollowingCameraComesBackToItsHeightAfterAShake) {
  load();
  settle();
  camera_->Shake(0.1f, 0.2f);
  frames(15);
  EXPECT_FALSE(camera_->shaking);
  frames(120);
  EXPECT_NEAR(cameraAt().y, 0, 1e-3f);
}

TEST_F(CameraTest, ACameraRestingAboveZeroShakesAroundItsOwnHeight) {
  load();
  // The height is set before settling so that the controller takes 1.5 as its resting height. The
  // assertion on savedY guards this, since the bounds in the loop mean nothing around another
  // height.
  camera_->transform().setPosition({2, 1.5f, -10});
  settle();
  ASSERT_EQ(camera_->savedY, 1.5f);
  camera_->Shake(0.1f, 0.4f);
  for (int i = 0; i < 20; ++i) {
    frames(1);
    EXPECT_NEAR(cameraAt().y, 1.5f, 0.1f + 1e-4f);
  }
}

}  // namespace
}  // namespace tarvok::testing
