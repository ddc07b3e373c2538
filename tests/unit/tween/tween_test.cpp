#include <gtest/gtest.h>

#include <vector>

#include "tests/unit/tween/tween_fixture.h"

namespace tarvok::testing {
namespace {

// A float reached through a getter and a setter, counting how often each is used.
struct Value {
  float v = 0;
  int reads = 0;
  int writes = 0;
  Tween to(float target, float duration) {
    return tween(
        [this] {
          ++reads;
          return v;
        },
        [this](float x) {
          ++writes;
          v = x;
        },
        target, duration);
  }
};

TEST_F(TweenTest, RunsFromTheCurrentValueToTheTargetAndEndsExactlyOnIt) {
  Value x{0.1f};
  int completions = 0;
  Tween t = x.to(0.7f, 1).setEase(Ease::Linear).onComplete([&] { ++completions; });
  EXPECT_TRUE(t.active());
  step(0.25f);
  EXPECT_NEAR(x.v, 0.25f, 1e-6f);
  step(0.5f);
  EXPECT_NEAR(x.v, 0.55f, 1e-6f);
  step(0.3f);  // past the end
  EXPECT_EQ(x.v, 0.7f);
  EXPECT_EQ(completions, 1);
  EXPECT_FALSE(t.active());
  EXPECT_FALSE(t);
  step(0.1f);
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(x.reads, 1);  // the start value is read once
}

TEST_F(TweenTest, TheDefaultEaseIsUsedWhenNoneIsGiven) {
  Value x;
  x.to(1, 1);
  step(0.5f);
  EXPECT_NEAR(x.v, evaluateEase(Ease::OutQuad, 0.5f), 1e-6f);
}

TEST_F(TweenTest, ZeroDurationCompletesOnTheNextUpdate) {
  for (float timeScale : {1.f, 0.f}) {
    Value x{2};
    bool done = false;
    Tween t = x.to(5, 0).onComplete([&] { done = true; });
    EXPECT_EQ(x.v, 2);  // nothing happens before the update
    step(1 / 60.f, 1, timeScale);
    EXPECT_EQ(x.v, 5) << timeScale;
    EXPECT_TRUE(done);
    EXPECT_FALSE(t);
  }
}

TEST_F(TweenTest, ScaledTweensFreezeAtTimeScaleZeroWhileUnscaledOnesRun) {
  Value scaled, unscaled;
  scaled.to(1, 1).setEase(Ease::Linear);
  unscaled.to(1, 1).setEase(Ease::Linear).setUnscaled();
  step(0.25f, 2, 0);
  EXPECT_EQ(scaled.v, 0);
  EXPECT_NEAR(unscaled.v, 0.5f, 1e-6f);
  step(0.25f, 1, 0.5f);  // half speed
  EXPECT_NEAR(scaled.v, 0.125f, 1e-6f);
  EXPECT_NEAR(unscaled.v, 0.75f, 1e-6f);
}

TEST_F(TweenTest, LoopsTable) {
  struct Case {
    const char* name;
    int loops;
    LoopType type;
    std::vector<float> expected;  // after each update of 0.5 s (duration 1, from 0 to 1, linear)
    bool completes;
  };
  const Case cases[] = {
      {"restart", 3, LoopType::Restart, {0.5f, 0.f, 0.5f, 0.f, 0.5f, 1.f}, true},
      {"yoyo", 2, LoopType::Yoyo, {0.5f, 1.f, 0.5f, 0.f}, true},
      {"yoyo odd", 3, LoopType::Yoyo, {0.5f, 1.f, 0.5f, 0.f, 0.5f, 1.f}, true},
      {"incremental", 3, LoopType::Incremental, {0.5f, 1.f, 1.5f, 2.f, 2.5f, 3.f}, true},
      {"endless incremental", -1, LoopType::Incremental, {0.5f, 1.f, 1.5f, 2.f, 2.5f, 3.f, 3.5f, 4.f}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Value x;
    bool done = false;
    Tween t = x.to(1, 1).setEase(Ease::Linear).setLoops(c.loops, c.type).onComplete([&] { done = true; });
    for (float e : c.expected) {
      EXPECT_FALSE(done);
      step(0.5f);
      EXPECT_NEAR(x.v, e, 1e-5f);
    }
    EXPECT_EQ(done, c.completes);
    EXPECT_EQ(t.active(), !c.completes);
    t.kill();
  }
}

TEST_F(TweenTest, YoyoWithAHundredLoopsEndsBackAtTheStartAndRunsEachLegBackwards) {
  Value x{0};
  bool done = false;
  x.to(0.8f, 0.1f).setEase(Ease::InQuad).setLoops(100, LoopType::Yoyo).setDelay(0.5f).onComplete([&] { done = true; });
  step(0.5f);  // the delay
  EXPECT_EQ(x.v, 0);
  step(0.1f + 0.025f);  // into the second leg: the way back mirrors the way out
  EXPECT_NEAR(x.v, 0.8f * evaluateEase(Ease::InQuad, 0.75f), 1e-5f);
  step(0.1f, 98);
  EXPECT_FALSE(done);
  step(0.1f);
  EXPECT_TRUE(done);
  EXPECT_EQ(x.v, 0.f);  // an even number of legs ends where it began, exactly
}

TEST_F(TweenTest, ADelayedStartReadsTheStartValueOnlyWhenTheDelayEnds) {
  Value x{1};
  x.to(2, 1).setDelay(0.5f).setEase(Ease::Linear);
  step(0.25f);
  EXPECT_EQ(x.reads, 0);
  EXPECT_EQ(x.writes, 0);
  x.v = 1.5f;  // changed during the delay
  step(0.5f);  // 0.25 s into the tween
  EXPECT_EQ(x.reads, 1);
  EXPECT_NEAR(x.v, 1.5f + 0.5f * 0.25f, 1e-6f);
}

TEST_F(TweenTest, AGivenStartValueIsUsedInsteadOfTheCurrentOne) {
  float blink = 7;
  tweenValue(0.f, 1.f, 1, [&](float v) { blink = v; }).setEase(Ease::Linear);
  step(0.25f);
  EXPECT_NEAR(blink, 0.25f, 1e-6f);
  Value x{5};
  x.to(1, 1).from(3.f).setEase(Ease::Linear);
  x.to(1, 1).from(Vec2(1, 1));  // of another type: ignored, a warning
  step(0.5f);
  EXPECT_EQ(x.reads, 1);  // only the second tween read
}

TEST_F(TweenTest, RelativeTargetsAreChangesFromTheStart) {
  Value x{2};
  x.to(3, 1).setRelative().setEase(Ease::Linear);
  step(1);
  EXPECT_EQ(x.v, 5);
}

TEST_F(TweenTest, VectorAndColourTweensMoveEveryComponent) {
  Vec3 p(1, 2, 3);
  Color c{1, 0, 0, 1};
  tween([&] { return p; }, [&](Vec3 v) { p = v; }, Vec3(3, 2, -1), 1).setEase(Ease::Linear);
  tween([&] { return c; }, [&](Color v) { c = v; }, Color{1, 1, 1, 0}, 1).setEase(Ease::Linear);
  step(0.5f);
  EXPECT_NEAR(p.x, 2, 1e-6f);
  EXPECT_NEAR(p.z, 1, 1e-6f);
  EXPECT_NEAR(c.g, 0.5f, 1e-6f);
  EXPECT_NEAR(c.a, 0.5f, 1e-6f);
  step(0.5f);
  EXPECT_EQ(p, Vec3(3, 2, -1));
  EXPECT_EQ(c, (Color{1, 1, 1, 0}));
}

TEST_F(TweenTest, KillingWithAndWithoutCompleting) {
  Value a, b;
  int doneA = 0, doneB = 0;
  Tween ta = a.to(1, 1).onComplete([&] { ++doneA; });
  Tween tb = b.to(1, 1).onComplete([&] { ++doneB; });
  step(0.5f);
  const float left = a.v;
  ta.kill();
  tb.kill(true);
  EXPECT_FALSE(ta);
  EXPECT_FALSE(tb);
  EXPECT_EQ(b.v, 1);
  EXPECT_EQ(doneB, 1);
  step(0.5f);
  EXPECT_EQ(a.v, left);
  EXPECT_EQ(doneA, 0);
  EXPECT_EQ(doneB, 1);
  ta.kill(true);  // a dead handle does nothing
  EXPECT_EQ(doneA, 0);
  // An endless tween killed with completion ends at the end of its current loop.
  Value c;
  Tween tc = c.to(1, 1).setLoops(-1, LoopType::Incremental);
  step(1.5f);
  tc.kill(true);
  EXPECT_EQ(c.v, 2);
}

TEST_F(TweenTest, KillingFromInsideCallbacksIsSafe) {
  Value a, b, c;
  Tween ta, tb, tc;
  int updatesA = 0;
  ta = a.to(1, 1).onUpdate([&] {
    ++updatesA;
    ta.kill();  // itself
    tc.kill();  // one later in the update order
  });
  tb = b.to(1, 0).onComplete([&] {
    tb.kill(true);  // itself again, while completing
    ta.kill(true);
  });
  tc = c.to(1, 1);
  step(0.1f);
  step(0.1f);
  EXPECT_EQ(updatesA, 1);
  EXPECT_EQ(c.writes, 0);
  EXPECT_EQ(b.v, 1);
  EXPECT_FALSE(ta || tb || tc);
  EXPECT_EQ(activeTweenCount(), 0);
}

TEST_F(TweenTest, ACompletionMayStartNewTweensWhichMoveFromTheNextUpdate) {
  Value x;
  int chained = 0;
  Tween second;
  x.to(1, 0.5f).setEase(Ease::Linear).onComplete([&] {
    second = x.to(0, 0.5f).setEase(Ease::Linear).onComplete([&] { ++chained; });
    killAllTweens();  // even this, from inside an update
    second = x.to(0, 0.5f).setEase(Ease::Linear).onComplete([&] { ++chained; });
  });
  step(0.5f);
  EXPECT_EQ(x.v, 1);
  EXPECT_TRUE(second);
  step(0.25f);
  EXPECT_NEAR(x.v, 0.5f, 1e-6f);
  step(0.25f);
  EXPECT_EQ(x.v, 0);
  EXPECT_EQ(chained, 1);
}

TEST_F(TweenTest, TwoTweensOnOneValueBothWriteAndTheLastToFinishLeavesItsTarget) {
  Value x;
  x.to(10, 1);
  x.to(-4, 0.5f);
  step(0.25f);
  EXPECT_EQ(x.writes, 2);
  step(0.25f);  // the short one ends; the long one still writes after it
  EXPECT_EQ(x.writes, 4);
  step(0.5f);
  EXPECT_EQ(x.v, 10);
  x.to(10, 0.5f);
  x.to(3, 1);  // now the later one finishes last
  step(0.5f, 3);
  EXPECT_EQ(x.v, 3);
}

TEST_F(TweenTest, BoundTweensDieSilentlyWithTheirOwner) {
  struct Owner : Tracked {};
  auto owner = std::make_unique<Owner>();
  Value x;
  int calls = 0;
  Tween t = x.to(1, 1).bindTo(*owner).onUpdate([&] { ++calls; }).onComplete([&] { ++calls; });
  step(0.25f);
  EXPECT_EQ(calls, 1);
  owner.reset();
  const int writes = x.writes;
  step(0.25f);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(x.writes, writes);
  EXPECT_FALSE(t);
}

TEST_F(TweenTest, DelayedCallsRunOnceAndCanBeCancelled) {
  int scaled = 0, unscaled = 0, cancelled = 0;
  delayedCall(0.5f, [&] { ++scaled; });
  delayedCall(0.5f, [&] { ++unscaled; }).setUnscaled();
  Tween c = delayedCall(0.5f, [&] { ++cancelled; });
  step(0.3f, 2, 0);  // paused
  EXPECT_EQ(scaled, 0);
  EXPECT_EQ(unscaled, 1);
  c.kill();
  step(0.3f, 2);
  EXPECT_EQ(scaled, 1);
  EXPECT_EQ(unscaled, 1);
  EXPECT_EQ(cancelled, 0);
}

TEST_F(TweenTest, EmptyHandlesAndAMissingSystemAreHarmless) {
  Tween empty;
  EXPECT_FALSE(empty);
  empty.setEase(Ease::InBack).setLoops(3).onComplete([] {}).kill(true);
  EXPECT_EQ(empty.duration(), 0);
  Value x;
  Tween t = x.to(1, 1);
  {
    engine::TweenSystem other;  // a newer system: handles of the old one read as empty
    EXPECT_FALSE(t);
  }
  EXPECT_FALSE(x.to(1, 1));  // no system at all now
}

}  // namespace
}  // namespace tarvok::testing
