// The tween system inside a running runtime: the shortcuts, bound targets and the time scale.
#include <gtest/gtest.h>

#include "engine/tween/tween_system.h"
#include "platform/application.h"
#include "platform/audio.h"
#include "platform/host.h"
#include "tests/support/test_runtime.h"

namespace tarvok::testing {
namespace {

class Flasher : public Component {
 public:
  int updates = 0;
  int completions = 0;
  Tween flash() {
    return tweenValue(0.f, 1.f, 1, [this](float) { ++updates; }).bindTo(*this).onComplete([this] { ++completions; });
  }
};

class TweenRuntimeTest : public ::testing::Test {
 protected:
  TestRuntime rt;
  Application& app() { return rt->app(); }
};

TEST_F(TweenRuntimeTest, TheSystemIsInstalledAndRunsInTheAnimateStage) {
  ASSERT_NE(rt->system<engine::TweenSystem>(), nullptr);
  SceneObject& o = createObject("Box");
  tweenMoveX(o.transform(), 3, 0.5f).setEase(Ease::Linear);
  tweenLocalMoveY(o.transform(), -2, 0.5f).setEase(Ease::Linear);
  rt.frames(15, 1 / 60.f);
  EXPECT_NEAR(o.transform().position().x, 1.5f, 1e-4f);
  EXPECT_NEAR(o.transform().localPosition().y, -1, 1e-4f);
  rt.frames(20, 1 / 60.f);
  EXPECT_EQ(o.transform().position(), Vec3(3, -2, 0));
  EXPECT_EQ(activeTweenCount(), 0);
}

TEST_F(TweenRuntimeTest, ATweenOfADestroyedObjectOrComponentDiesWithoutCallingBack) {
  SceneObject& o = createObject("Enemy");
  auto* flasher = o.addComponent<Flasher>();
  Tween move = tweenScale(o.transform(), 2.f, 1);
  Tween flash = flasher->flash();
  rt.frames(3);
  EXPECT_EQ(flasher->updates, 3);
  destroy(o);
  rt.frames(1);  // destroyed at the end of this frame
  rt.frames(5);
  EXPECT_FALSE(move);
  EXPECT_FALSE(flash);
  EXPECT_EQ(activeTweenCount(), 0);
}

TEST_F(TweenRuntimeTest, AnIncrementalRotationKeepsTurningWhilePaused) {
  // The menu background: towards 180 degrees about z every 2 s, for ever, on unscaled time.
  SceneObject& o = createObject("Background");
  tweenLocalRotate(o.transform(), Vec3(0, 0, 180), 2)
      .setLoops(-1, LoopType::Incremental)
      .setEase(Ease::Linear)
      .setUnscaled();
  app().setTimeScale(0);
  rt.frames(60, 0.05f);  // 3 s
  EXPECT_NEAR(o.transform().localEulerAngles().z, 270, 1e-2f);
  rt.frames(40, 0.05f);  // 5 s: two and a half turns of 180
  EXPECT_NEAR(o.transform().localEulerAngles().z, 90, 1e-2f);
  EXPECT_EQ(activeTweenCount(), 1);
  // Hours later it still turns smoothly: the angle does not lose precision as the loops add up.
  for (int i = 0; i < 3; ++i) rt.frames(1, 3600.5f);  // whole turns and 45 degrees each
  EXPECT_NEAR(o.transform().localEulerAngles().z, 90 + 3 * 45, 1e-2f);
}

TEST_F(TweenRuntimeTest, RotationsTakeTheShortWayRound) {
  SceneObject& o = createObject("Pointer");
  o.transform().setLocalEulerAngles(Vec3(0, 0, 350));
  tweenLocalRotate(o.transform(), Vec3(0, 0, 10), 1).setEase(Ease::Linear);
  rt.frames(30, 1 / 60.f);
  EXPECT_NEAR(o.transform().localEulerAngles().z, 0, 1e-2f);
}

TEST_F(TweenRuntimeTest, TheTimeScaleTweenRunsOnUnscaledTime) {
  // Play slows to a stop, then comes back.
  Tween down = tweenTimeScale(0, 1.5f).setUnscaled(false).setEase(Ease::Linear);  // still unscaled
  SceneObject& o = createObject("Hero");
  tweenMoveX(o.transform(), 10, 100).setEase(Ease::Linear);
  rt.frames(45, 1 / 60.f);
  EXPECT_NEAR(app().timeScale(), 0.5f, 1e-4f);
  bool back = false;
  down.onComplete([&] { tweenTimeScale(1, 2).setEase(Ease::Linear).onComplete([&] { back = true; }); });
  rt.frames(45, 1 / 60.f);
  EXPECT_EQ(app().timeScale(), 0);
  const float x = o.transform().position().x;
  rt.frames(60, 1 / 60.f);
  EXPECT_NEAR(app().timeScale(), 0.5f, 0.01f);
  EXPECT_GT(o.transform().position().x, x);  // scaled time moves again as the scale rises
  rt.frames(61, 1 / 60.f);
  EXPECT_TRUE(back);
  EXPECT_EQ(app().timeScale(), 1);
}

TEST_F(TweenRuntimeTest, AMusicFadeRunsWhilePausedAndTheLaterCompletionWins) {
  // Two overlapping fades of one source: both run, each completion applies its own step.
  SceneObject& o = createObject("AudioManager");
  auto* music = o.addComponent<AudioSource>();
  music->setVolume(0.7f);
  std::vector<int> steps;
  tweenVolume(*music, 0, 1).setUnscaled().onComplete([&] { steps.push_back(1); });
  rt.frames(30, 1 / 60.f);
  tweenVolume(*music, 0, 0).setUnscaled().onComplete([&] { steps.push_back(2); });
  app().setTimeScale(0);
  rt.frames(1, 1 / 60.f);
  EXPECT_EQ(steps, std::vector<int>{2});
  rt.frames(30, 1 / 60.f);
  EXPECT_EQ(steps, (std::vector<int>{2, 1}));
  EXPECT_EQ(music->volume(), 0);
}

TEST_F(TweenRuntimeTest, ShakesAndPunchesOfTransformsEndWhereTheyStarted) {
  SceneObject& label = createObject("Time");
  SceneObject& banner = createObject("Fight");
  label.transform().setLocalScale(Vec3(1));
  banner.transform().setPosition(Vec3(4, 5, 0));
  SceneObject& letter = createObject("Letter");
  Tween a = shakeScale(label.transform(), 0.3f, 0.2f, 5, 90);
  Tween b = shakePosition(banner.transform(), 1, 30, 20, 90, false, true);
  Tween c = punchScale(letter.transform(), Vec3(0.5f), 2, 3, 1);
  Tween d = shakeRotation(letter.transform(), 0.5f, 15);
  rt.frames(10);
  EXPECT_NE(banner.transform().position(), Vec3(4, 5, 0));
  EXPECT_EQ(banner.transform().position().z, 0);
  rt.frames(120);
  EXPECT_FALSE(a || b || c || d);
  EXPECT_EQ(label.transform().localScale(), Vec3(1));
  EXPECT_EQ(banner.transform().position(), Vec3(4, 5, 0));
  EXPECT_EQ(letter.transform().localScale(), Vec3(1));
  EXPECT_NEAR(glm::length(letter.transform().localEulerAngles() - Vec3(0)), 0, 1e-3f);
}

}  // namespace
}  // namespace tarvok::testing
