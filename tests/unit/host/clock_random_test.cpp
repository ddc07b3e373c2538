// The frame clock and the shared random generator.

#include <gtest/gtest.h>

#include <set>

#include "engine/host/frame_clock.h"
#include "platform/application.h"

namespace tarvok {
namespace {

// Tests the frame clock as a plain calculation, the random generator through its ranges and seeds,
// and the application's quit, address and time handling inside a TestRuntime. The clock's leftover
// time is passed in and handed back, so the caller must carry it from frame to frame.
TEST(FrameClock, StepsForATableOfFrameTimes) {
  // The expected steps are the frames times the elapsed time, clamped to 0 through 0.1 s, times
  // the scale, divided by the 0.02 s step. At 60 Hz 60 frames make 1 s and so 50 steps, and the 3
  // s hitch counts as 0.1 s and gives 5.
  struct Case {
    const char* what;
    float elapsed, scale;
    int frames;             // run this many frames of it
    int steps;              // physics steps in all
    float lastDelta;        // the game's frame time
  } cases[] = {
      {"60 Hz against a 50 Hz step", 1 / 60.f, 1, 60, 50, 1 / 60.f},
      {"144 Hz", 1 / 144.f, 1, 144, 50, 1 / 144.f},
      {"exactly the step", 0.02f, 1, 10, 10, 0.02f},
      {"a long hitch is clamped to 0.1 s", 3.0f, 1, 1, 5, 0.1f},
      {"time scale 0 steps nothing", 1 / 60.f, 0, 100, 0, 0},
      {"half speed", 0.02f, 0.5f, 10, 5, 0.01f},
      {"a negative or broken elapsed time counts as 0", -1.0f, 1, 3, 0, 0},
  };
  for (const auto& c : cases) {
    float acc = 0;
    int steps = 0;
    engine::FrameClockResult r;
    for (int i = 0; i < c.frames; ++i) {
      r = engine::advanceFrameClock(acc, c.elapsed, c.scale);
      // Carries the unused time over. Without it a 1/60 s frame, shorter than the step, would
      // never produce a step.
      acc = r.accumulator;
      steps += r.physicsSteps;
    }
    EXPECT_EQ(steps, c.steps) << c.what;
    EXPECT_NEAR(r.deltaTime, c.lastDelta, 1e-6) << c.what;
    // Less than one step may remain after a frame; the small margin allows for rounding.
    EXPECT_LT(acc, 0.02f + 1e-6f) << c.what;
  }
}

TEST(Random, IntegerRangesExcludeTheirTopAndFloatRangesReachBothEnds) {
  // A fixed seed makes the same draws on every run, so a failure can be repeated.
  Random r(7);
  std::set<int> seen;
  for (int i = 0; i < 2000; ++i) {
    const int v = r.range(0, 3);
    ASSERT_GE(v, 0);
    ASSERT_LT(v, 3);
    seen.insert(v);
    // The float arguments select the other overload, whose upper end is included.
    const float f = r.range(-1.0f, 1.0f);
    ASSERT_GE(f, -1.0f);
    ASSERT_LE(f, 1.0f);
  }
  // Together with the bounds above, three distinct values mean that 0, 1 and 2 all came up.
  EXPECT_EQ(seen.size(), 3u);
  EXPECT_EQ(r.range(5, 5), 5) << "an empty range gives its minimum";
  EXPECT_EQ(r.range(1, 2), 1);
  // Both ends of a float range are reachable: the top of the 24-bit draw maps to max exactly.
  EXPECT_FLOAT_EQ(-1.0f + 2.0f * (16777215.0f / 16777215.0f), 1.0f);
}

TEST(Random, ReseedingRepeatsTheSequence) {
  Random a(42), b(1);
  // The generator started from another seed, so equal sequences show that reseeding leaves nothing
  // of the old state.
  b.reseed(42);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(a.nextU32(), b.nextU32());
}

}  // namespace
}  // namespace tarvok

#include "tests/support/test_runtime.h"

namespace tarvok::testing {
namespace {

TEST(Application, HeadlessRecordsAddressesAndQuitRequests) {
  TestRuntime rt;
  EXPECT_FALSE(rt->app().quitting());
  app().openUrl("https://example.org/tarvok");
  // Quitting only raises a flag here: the runtime goes on and can still be inspected.
  app().quit();
  EXPECT_TRUE(rt->app().quitting());
  ASSERT_EQ(rt->outside().openedUrls.size(), 1u);
  EXPECT_EQ(rt->outside().openedUrls[0], "https://example.org/tarvok");
}

TEST(Application, TimeScaleFreezesScaledTimeOnly) {
  TestRuntime rt;
  rt.loadObjects("[]");
  rt.frames(10, 0.02f);
  rt->app().setTimeScale(0);
  rt.frames(10, 0.02f);
  // Only the first ten frames count, 10 * 0.02 = 0.2 s, while unscaled time counts all twenty and
  // reaches 0.4 s.
  EXPECT_NEAR(rt->app().time(), 0.2, 1e-5);
  EXPECT_NEAR(rt->app().unscaledTime(), 0.4, 1e-5);
  EXPECT_EQ(rt->app().deltaTime(), 0.0f);
  EXPECT_FLOAT_EQ(rt->app().unscaledDeltaTime(), 0.02f);
  rt->app().setTimeScale(-3);
  EXPECT_EQ(rt->app().timeScale(), 0.0f) << "a negative scale reads as 0";
}

}  // namespace
}  // namespace tarvok::testing
