/*
 * Checks the easing curves as pure functions of an ease and a time fraction. The tests go from
 * general to particular: both ends of the whole enum, then the symmetry within each family of the
 * table, then single known values. The last one changes the default ease, which is state that
 * outlives the test, and puts it back.
 */
#include <gtest/gtest.h>

#include "platform/tween.h"

namespace tarvok {
namespace {

struct Family {
  const char* name;
  Ease in, out, inOut;
};

const Family kFamilies[] = {
    {"sine", Ease::InSine, Ease::OutSine, Ease::InOutSine},
    {"quad", Ease::InQuad, Ease::OutQuad, Ease::InOutQuad},
    {"cubic", Ease::InCubic, Ease::OutCubic, Ease::InOutCubic},
    {"quart", Ease::InQuart, Ease::OutQuart, Ease::InOutQuart},
    {"quint", Ease::InQuint, Ease::OutQuint, Ease::InOutQuint},
    {"expo", Ease::InExpo, Ease::OutExpo, Ease::InOutExpo},
    {"circ", Ease::InCirc, Ease::OutCirc, Ease::InOutCirc},
    {"back", Ease::InBack, Ease::OutBack, Ease::InOutBack},
    {"elastic", Ease::InElastic, Ease::OutElastic, Ease::InOutElastic},
    {"bounce", Ease::InBounce, Ease::OutBounce, Ease::InOutBounce},
};

TEST(Ease, EveryEaseStartsAtZeroAndEndsExactlyAtOne) {
  // The cast relies on the enum values running from 0 to kEaseCount - 1 without gaps.
  for (int i = 0; i < kEaseCount; ++i) {
    const auto ease = static_cast<Ease>(i);
    SCOPED_TRACE(i);
    EXPECT_EQ(evaluateEase(ease, 0), 0.f);
    EXPECT_EQ(evaluateEase(ease, 1), 1.f);
    // Outside [0, 1] (a long frame past the end) the ends hold.
    EXPECT_EQ(evaluateEase(ease, -0.5f), 0.f);
    EXPECT_EQ(evaluateEase(ease, 1.5f), 1.f);
  }
}

TEST(Ease, InIsOutMirroredAndInOutIsHalfOfEach) {
  for (const Family& f : kFamilies) {
    SCOPED_TRACE(f.name);
    for (float t : {0.1f, 0.25f, 0.4f, 0.6f, 0.9f}) {
      // For quad at t = 0.25, in gives 0.0625 and out at 0.75 gives 0.9375, so both sides are
      // 0.0625.
      EXPECT_NEAR(evaluateEase(f.in, t), 1 - evaluateEase(f.out, 1 - t), 1e-5f) << t;
    }
    EXPECT_NEAR(evaluateEase(f.inOut, 0.5f), 0.5f, 1e-5f);
    // In-out quad at 0.2 gives 2 × 0.04 = 0.08, half of the in curve's 0.16 at 0.4.
    if (f.in != Ease::InBack && f.in != Ease::InElastic) {
      // In-out is the in curve squeezed into the first half (back and elastic use wider constants).
      EXPECT_NEAR(evaluateEase(f.inOut, 0.2f), evaluateEase(f.in, 0.4f) / 2, 1e-5f);
    }
  }
}

TEST(Ease, KnownValues) {
  struct Case {
    Ease ease;
    float t, expected;
  };
  // Bounce first touches the target at 1 / 2.75; at 0.5 it is in the rebound after that, 0.75 +
  // 7.5625 × (0.5 - 1.5 / 2.75)² = 0.765625.
  const Case cases[] = {
      {Ease::Linear, 0.3f, 0.3f},        {Ease::InQuad, 0.5f, 0.25f},        {Ease::OutQuad, 0.5f, 0.75f},
      {Ease::InCubic, 0.5f, 0.125f},     {Ease::OutCubic, 0.5f, 0.875f},     {Ease::InQuart, 0.5f, 0.0625f},
      {Ease::InQuint, 0.5f, 0.03125f},   {Ease::OutSine, 0.5f, 0.70710678f}, {Ease::InExpo, 0.5f, 0.03125f},
      {Ease::OutCirc, 0.5f, 0.8660254f}, {Ease::OutBounce, 1 / 2.75f, 1.f},  {Ease::OutBounce, 0.5f, 0.765625f},
      {Ease::InBack, 0.5f, -0.0876975f}, {Ease::OutElastic, 0.075f, 1.f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(evaluateEase(c.ease, c.t), c.expected, 1e-5f) << static_cast<int>(c.ease) << " at " << c.t;
  }
  // Back overshoots its target before settling; in-back dips below the start first.
  EXPECT_GT(evaluateEase(Ease::OutBack, 0.6f), 1.f);
  EXPECT_LT(evaluateEase(Ease::InBack, 0.2f), 0.f);
}

TEST(Ease, TheLibraryDefaultIsOutQuadAndCanBeChanged) {
  EXPECT_EQ(defaultEase(), Ease::OutQuad);
  setDefaultEase(Ease::Linear);
  EXPECT_EQ(defaultEase(), Ease::Linear);
  // Other tests in the same process may count on OutQuad. A failed EXPECT does not return, so this
  // line still runs after one.
  setDefaultEase(Ease::OutQuad);
}

}  // namespace
}  // namespace tarvok
