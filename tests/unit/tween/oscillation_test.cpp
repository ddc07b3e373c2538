/*
 * Checks shake and punch motion at two levels. The curve tests call shakeOffset and punchOffset
 * directly with a shape, a duration and a progress from 0 to 1, so no tween system is stepped. The
 * last test plays such shapes as tweens through a getter and a setter, stepping the fixture's
 * system until each handle goes empty.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tests/unit/tween/tween_fixture.h"

namespace tarvok::testing {
namespace {

TEST(ShakeCurve, StaysWithinItsStrengthFadesOutAndIsZeroAtBothEnds) {
  ShakeShape s;
  s.strength = Vec3(30, 30, 0);
  s.vibrato = 20;
  s.randomness = 90;
  EXPECT_EQ(shakeOffset(s, 1, 7, 0), Vec3(0));
  EXPECT_EQ(shakeOffset(s, 1, 7, 1), Vec3(0));
  // A single sample can fall near a crossing through zero, so the largest offset of each window is
  // compared instead.
  float early = 0, late = 0;
  for (int i = 1; i < 100; ++i) {
    const float p = static_cast<float>(i) / 100;
    const Vec3 o = shakeOffset(s, 1, 7, p);
    EXPECT_LE(std::abs(o.x), 30.0001f);
    EXPECT_LE(std::abs(o.y), 30.0001f);
    EXPECT_EQ(o.z, 0);
    if (p < 0.3f) early = std::max(early, glm::length(o));
    if (p > 0.7f) late = std::max(late, glm::length(o));
  }
  EXPECT_GT(early, late);  // fading out
  // Same seed, same shake; another seed, another shake.
  EXPECT_EQ(shakeOffset(s, 1, 7, 0.33f), shakeOffset(s, 1, 7, 0.33f));
  EXPECT_NE(shakeOffset(s, 1, 7, 0.33f), shakeOffset(s, 1, 8, 0.33f));
}

TEST(ShakeCurve, WithoutRandomnessItSwingsBackAndForthOnOneLine) {
  ShakeShape s;
  s.strength = Vec3(1, 1, 0);
  s.vibrato = 10;
  s.randomness = 0;
  s.fadeOut = false;
  // 10 legs: waypoints at k / 10 alternate between +d and -d.
  const Vec3 first = shakeOffset(s, 1, 3, 0.1f);
  EXPECT_NEAR(glm::length(first), 1, 1e-5f);
  for (int k = 2; k < 10; ++k) {
    const Vec3 o = shakeOffset(s, 1, 3, static_cast<float>(k) / 10);
    // Without a fade the length stays the same, so odd waypoints equal the first and even ones its
    // negative.
    EXPECT_NEAR(o.x, k % 2 ? first.x : -first.x, 1e-4f) << k;
    EXPECT_NEAR(o.y, k % 2 ? first.y : -first.y, 1e-4f) << k;
  }
}

TEST(ShakeCurve, SnappingGivesWholeUnitsAndShortShakesHaveTwoLegs) {
  ShakeShape s;
  s.strength = Vec3(10, 10, 10);
  s.snapping = true;
  for (float p : {0.13f, 0.5f, 0.77f}) {
    const Vec3 o = shakeOffset(s, 1, 1, p);
    EXPECT_EQ(o, glm::round(o));
  }
  // 0.3 s at 5 per second rounds to 2 legs: out to half strength (faded) and back.
  ShakeShape small;
  small.strength = Vec3(0.2f);
  small.vibrato = 5;
  // The one turning point is at progress 0.5, where 0.2 × 0.5 = 0.1; Vec2 leaves z out of the
  // length.
  EXPECT_NEAR(glm::length(Vec2(shakeOffset(small, 0.3f, 1, 0.5f))), 0.1f, 1e-5f);
}

TEST(PunchCurve, SwingsOutFirstAndElasticityShapesTheSwingsBack) {
  PunchShape p;
  p.punch = Vec3(0.5f, 0.5f, 0.5f);
  p.vibrato = 3;  // 2 s → 6 half waves
  EXPECT_EQ(punchOffset(p, 2, 0), Vec3(0));
  EXPECT_EQ(punchOffset(p, 2, 1), Vec3(0));
  // Each half wave takes 1/6 of the progress: 0.05 lies in the first, 0.25 in the second, and the
  // curve crosses zero between them at 1/6.
  EXPECT_GT(punchOffset(p, 2, 0.05f).x, 0);
  EXPECT_LT(punchOffset(p, 2, 0.25f).x, 0);  // the second half wave swings past the start
  EXPECT_NEAR(punchOffset(p, 2, 1.f / 6).x, 0, 1e-5f);
  p.elasticity = 0;
  for (int i = 1; i < 100; ++i) EXPECT_GE(punchOffset(p, 2, static_cast<float>(i) / 100).x, 0);
  p.elasticity = 0.5f;
  PunchShape full = p;
  full.elasticity = 1;
  EXPECT_NEAR(punchOffset(p, 2, 0.25f).x, punchOffset(full, 2, 0.25f).x / 2, 1e-6f);
}

TEST_F(TweenTest, ShakesAndPunchesEndExactlyAtTheirStartValue) {
  struct Case {
    const char* name;
    bool isShake;
    float duration;
    float frame;
  };
  // Steps of 0.07 s do not divide 0.3 s, so the fifth one lands past the end, at 0.35 s.
  const Case cases[] = {{"shake", true, 1, 1 / 60.f},
                        {"short shake", true, 0.3f, 0.07f},
                        {"punch", false, 2, 1 / 60.f},
                        {"zero-length punch", false, 0, 1 / 60.f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // 0.3 and -7.1 have no exact float form, so the equality check below would show a rounding
    // error left in the final value.
    const Vec3 start(0.3f, -7.1f, 2);
    Vec3 v = start;
    bool moved = false;
    auto get = [&] { return v; };
    auto set = [&](Vec3 x) {
      moved = moved || x != start;
      v = x;
    };
    Tween t = c.isShake ? shake(get, set, c.duration, ShakeShape{Vec3(1, 1, 0), 20, 90, false, true})
                        : punch(get, set, c.duration, PunchShape{Vec3(0.5f), 3, 1});
    while (t) step(c.frame);
    EXPECT_EQ(v, start);
    // A zero duration must finish without writing any value other than the start.
    EXPECT_EQ(moved, c.duration > 0);
  }
}

}  // namespace
}  // namespace tarvok::testing
