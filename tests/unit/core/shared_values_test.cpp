// The shared helpers and values every part of the game uses.

#include <gtest/gtest.h>

#include <cmath>

#include "core/helpers.h"
#include "core/int_variable.h"
#include "engine/content/content_loader.h"
#include "tests/support/test_runtime.h"

namespace tarvok::testing {
namespace {

// Checks the arithmetic helpers by direct calls with fixed numbers, and the scene, asset and layer
// helpers inside a TestRuntime, which can be given its files as text. Scene changes are requested
// first and show only after a frame has run, so each request is followed by rt.frames(1).
TEST(Remap, ATableOfCases) {
  EXPECT_FLOAT_EQ(FloatHelper::Remap(5, 0, 10, 0, 100), 50);
  // A falling output range works too: 5 / 10 * (0 - 100) + 100 = 50. Dividing as integers would
  // turn 5 / 10 into 0 and give 100.
  EXPECT_FLOAT_EQ(IntHelper::Remap(5, 0, 10, 100, 0), 50);
  EXPECT_FLOAT_EQ(FloatHelper::Remap(0, 0, 10, -1, 1), -1);
  EXPECT_FLOAT_EQ(FloatHelper::Remap(15, 0, 10, 0, 1), 1.5f) << "no clamping";
  // The division is (1 - 2) / (2 - 2), which is minus infinity in floating point.
  EXPECT_FALSE(std::isfinite(FloatHelper::Remap(1, 2, 2, 0, 1))) << "a zero span is not guarded";
  // Single precision in the stated order: (0.1 - 0) / (0.3 - 0) * (1 - 0) + 0.
  const float expected = (0.1f - 0.0f) / (0.3f - 0.0f) * (1.0f - 0.0f) + 0.0f;
  // Compares exactly, unlike the tolerant checks above, so a reordered formula that rounds
  // differently is noticed.
  EXPECT_EQ(FloatHelper::Remap(0.1f, 0, 0.3f, 0, 1), expected);
}

TEST(Vector3Helper, WithReplacesOnlyTheGivenComponents) {
  EXPECT_EQ(Vector3Helper::With({1, 2, 3}, std::nullopt, 7.0f, std::nullopt), Vec3(1, 7, 3));
  EXPECT_EQ(Vector3Helper::With({1, 2, 3}), Vec3(1, 2, 3));
  // A given 0 is a value like any other and replaces the 1; only nullopt keeps the old component.
  EXPECT_EQ(Vector3Helper::With({1, 2, 3}, 0.0f, std::nullopt, -1.0f), Vec3(0, 2, -1));
}

TEST(VectorEquality, BelowTheSquareOfOneHundredThousandth) {
  // The squared distance is compared with 1e-10: 0.000009 squared is 8.1e-11 and counts as equal,
  // while 0.0000101 squared is about 1.02e-10 and does not.
  EXPECT_TRUE(vectorsEqual(Vec2(0, 0), Vec2(0.000009f, 0)));
  EXPECT_FALSE(vectorsEqual(Vec2(0, 0), Vec2(0.0000101f, 0)));
  EXPECT_TRUE(vectorsEqual(Vec2(1, 1), Vec2(1, 1)));
}

TEST(SceneHelper, LoadsNeighboursInTheBuildList) {
  TestRuntime rt({{"build.json", R"({"scenes": ["A", "B", "C"]})"},
                  {"scenes/A.json", R"({"objects": []})"},
                  {"scenes/B.json", R"({"objects": []})"},
                  {"scenes/C.json", R"({"objects": []})"}});
  // A false result means the scene was loaded. B is in the middle of the list, so it has a
  // neighbour on both sides.
  ASSERT_FALSE(rt->loadSceneNow("B"));
  SceneHelper::NextScene(rt->activeScene());
  rt.frames(1);
  EXPECT_EQ(rt->app().sceneName(), "C");
  SceneHelper::PreviousScene(rt->activeScene());
  rt.frames(1);
  EXPECT_EQ(rt->app().sceneName(), "B");
  SceneHelper::RestartScene(rt->activeScene());
  rt.frames(1);
  EXPECT_EQ(rt->app().sceneName(), "B");
  ASSERT_FALSE(rt->loadSceneNow("A"));
  SceneHelper::PreviousScene(rt->activeScene());  // index -1: logged, nothing happens
  rt.frames(1);
  EXPECT_EQ(rt->app().sceneName(), "A");
}

TEST(IntVariable, StartsAtZeroAndTakesItsStoredValue) {
  TestRuntime rt({{"assets/lives.json", R"({"type": "IntVariable", "fields": {"value": 3}})"},
                  {"assets/score.json", R"({"type": "IntVariable"})"}});
  EXPECT_EQ(IntVariable().value, 0);
  EXPECT_EQ(dynamic_cast<IntVariable*>(rt->content().asset("assets/lives"))->value, 3);
  // This asset has no fields block, so the value keeps the 0 it was constructed with.
  EXPECT_EQ(dynamic_cast<IntVariable*>(rt->content().asset("assets/score"))->value, 0);
}

TEST(Names, UnknownLayerFindsNothing) {
  TestRuntime rt;
  // Layer 0 is valid, so a known name is recognised by a result that is not negative.
  EXPECT_GE(layerNamed("Floor"), 0);
  EXPECT_EQ(layerNamed("Lava"), -1);
}

}  // namespace
}  // namespace tarvok::testing
