#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/host/log_sink.h"
#include "tests/unit/tween/tween_fixture.h"

namespace tarvok::testing {
namespace {

struct Value {
  float v = 0;
  Tween to(float target, float duration) {
    return tween([this] { return v; }, [this](float x) { v = x; }, target, duration).setEase(Ease::Linear);
  }
};

TEST_F(TweenTest, AppendedPartsRunOneAfterAnother) {
  Value x;
  std::vector<std::string> log;
  Sequence s = sequence();
  s.append(x.to(1, 1).onComplete([&] { log.push_back("up"); }))
      .appendCallback([&] { log.push_back("top"); })
      .appendInterval(0.5f)
      .append(x.to(0, 1))
      .onComplete([&] { log.push_back("done"); });
  EXPECT_FLOAT_EQ(s.duration(), 2.5f);
  const std::vector<std::pair<float, float>> expected = {{0.5f, 0.5f}, {1.f, 1.f}, {1.5f, 1.f}, {2.f, 0.5f}};
  float time = 0;
  for (auto [at, value] : expected) {
    step(at - time);
    time = at;
    EXPECT_NEAR(x.v, value, 1e-6f) << at;
  }
  EXPECT_EQ(log, (std::vector<std::string>{"up", "top"}));
  step(0.5f);
  EXPECT_EQ(x.v, 0);
  EXPECT_EQ(log, (std::vector<std::string>{"up", "top", "done"}));
  EXPECT_FALSE(s);
}

TEST_F(TweenTest, InsertedTweensStartAtTheirOffsetsAndReadTheirStartThen) {
  // The letter pulse of a title: one step per letter, inserted at 0.5 × i / (n + 1).
  const int n = 9;
  Sequence s = sequence();
  std::vector<float> startedAt(n + 1, -1);
  float clock = 0;
  for (int i = 0; i <= n; ++i) {
    Sequence letter = sequence();
    letter.append(delayedCall(2, [] {}).onUpdate([&, i] {
      if (startedAt[static_cast<std::size_t>(i)] < 0) startedAt[static_cast<std::size_t>(i)] = clock;
    }));
    s.insert(0.5f * static_cast<float>(i) / (n + 1), letter);
  }
  EXPECT_NEAR(s.duration(), 2.45f, 1e-5f);
  for (int frame = 0; frame < 60; ++frame) {
    clock += 0.01f;
    step(0.01f);
  }
  for (int i = 0; i <= n; ++i) {
    EXPECT_NEAR(startedAt[static_cast<std::size_t>(i)], 0.05f * static_cast<float>(i), 0.0101f) << i;
  }

  // A tween inserted later reads its start value when the sequence reaches it, not before.
  Value x{1};
  Sequence late = sequence();
  late.insert(1, x.to(2, 1));
  step(0.5f);
  x.v = 5;
  step(1);
  EXPECT_NEAR(x.v, 5 - 3 * 0.5f, 1e-5f);
}

TEST_F(TweenTest, SequenceLoopTypes) {
  struct Case {
    const char* name;
    LoopType type;
    std::vector<float> expected;  // every 0.5 s of a sequence: 0 → 1 in 1 s, then 1 → 3 in 1 s
  };
  const Case cases[] = {
      {"restart", LoopType::Restart, {0.5f, 1, 2, 0.5f, 1, 2, 3}},
      {"yoyo", LoopType::Yoyo, {0.5f, 1, 2, 3, 2, 1, 0.5f, 0}},
      {"incremental", LoopType::Incremental, {0.5f, 1, 2, 3.5f, 4, 5, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Value x;
    Sequence s = sequence();
    s.append(x.to(1, 1)).append(x.to(3, 1)).setLoops(2, c.type);
    step(0.5f);
    // The second leg starts where the first ended, so a restart replays exactly.
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      if (i == 3 && c.type != LoopType::Yoyo) step(0.5f);  // skip the loop boundary frame
      EXPECT_NEAR(x.v, c.expected[i], 1e-5f) << i;
      step(0.5f);
    }
    EXPECT_FALSE(s);
  }
}

TEST_F(TweenTest, ARestartingSequenceRewindsAndRunsItsCallbacksEveryLoop) {
  // The unlock badge: grow, shrink, wait; for ever, on unscaled time.
  Value scale{1};
  int pulses = 0;
  Sequence s = sequence();
  s.appendCallback([&] { ++pulses; })
      .append(scale.to(1.2f, 0.2f))
      .append(scale.to(1, 0.2f))
      .appendInterval(3)
      .setLoops(-1)
      .setUnscaled();
  step(0.1f, 1, 0);
  EXPECT_NEAR(scale.v, 1.1f, 1e-5f);  // the shrink waiting for its turn does not write its start
  step(0.2f, 1, 0);
  EXPECT_NEAR(scale.v, 1.1f, 1e-5f);
  step(3.2f, 1, 0);
  EXPECT_EQ(pulses, 2);
  EXPECT_NEAR(scale.v, 1.1f, 1e-5f);
  s.kill();
  step(0.1f);
  EXPECT_FALSE(s);
  EXPECT_EQ(pulses, 2);
}

TEST_F(TweenTest, AYoyoSequenceRunsItsCallbacksAgainOnTheWayBack) {
  std::vector<std::string> log;
  Value x;
  Sequence s = sequence();
  s.appendCallback([&] { log.push_back("start"); })
      .append(x.to(1, 1))
      .appendCallback([&] { log.push_back("middle"); })
      .append(x.to(2, 1))
      .appendCallback([&] { log.push_back("end"); })
      .setLoops(3, LoopType::Yoyo);
  step(0.5f, 12);
  EXPECT_EQ(x.v, 2);
  EXPECT_EQ(log, (std::vector<std::string>{"start", "middle", "end", "middle", "start", "middle", "end"}));
}

TEST_F(TweenTest, NestedSequencesAndKillingASequence) {
  Value a, b;
  Sequence inner = sequence();
  inner.append(b.to(1, 1)).append(b.to(0, 1));
  Sequence outer = sequence();
  outer.append(a.to(1, 1)).append(inner);
  EXPECT_FLOAT_EQ(outer.duration(), 3);
  step(1.5f);
  EXPECT_EQ(a.v, 1);
  EXPECT_NEAR(b.v, 0.5f, 1e-6f);
  bool done = false;
  outer.onComplete([&] { done = true; });
  outer.kill(true);  // jumps to its end
  EXPECT_EQ(b.v, 0);
  EXPECT_TRUE(done);
  EXPECT_FALSE(inner);
  step(1);  // the nested parts are gone with it
  EXPECT_EQ(b.v, 0);
  EXPECT_EQ(activeTweenCount(), 0);
}

TEST_F(TweenTest, SequencesRefuseChangesOnceStartedAndStartedTweens) {
  Value x;
  Tween running = x.to(1, 1);
  step(0.1f);
  Sequence s = sequence();
  s.append(running);  // already running: refused
  s.append(x.to(2, 1));
  step(0.1f);
  s.appendInterval(5);  // started: refused
  EXPECT_FLOAT_EQ(s.duration(), 1);
  EXPECT_TRUE(running);
}

// A sequence killed before its first update (a fade replaced in the frame it began, as a control
// does when pressed twice in one frame) frees its parts once: they are not left behind as
// tweens of their own, and the slots they free serve one tween each afterwards.
TEST_F(TweenTest, ASequenceKilledBeforeItsFirstUpdateFreesItsPartsOnce) {
  engine::LogCapture log;
  Value a;
  for (int i = 0; i < 3; ++i) {
    Sequence s = sequence();
    s.append(a.to(1, 0.5f)).append(a.to(0, 0.5f));
    s.kill();
  }
  step(0.1f);
  EXPECT_EQ(activeTweenCount(), 0);
  // Fresh tweens and sequences each get a slot of their own: none sees another's settings.
  Value x, y, z;
  Tween tx = x.to(1, 1), ty = y.to(1, 2);
  Sequence sz = sequence();
  sz.append(z.to(1, 1)).append(z.to(2, 1));
  step(0.5f);
  EXPECT_NEAR(x.v, 0.5f, 1e-5f);
  EXPECT_NEAR(y.v, 0.25f, 1e-5f);
  EXPECT_NEAR(z.v, 0.5f, 1e-5f);
  step(1.0f);
  EXPECT_FALSE(tx);
  EXPECT_TRUE(ty);
  EXPECT_NEAR(z.v, 1.5f, 1e-5f);
  EXPECT_TRUE(log.lines().empty()) << log.lines().front();
}

TEST_F(TweenTest, AnEmptySequenceCompletesOnTheNextUpdate) {
  int calls = 0;
  Sequence s = sequence();
  s.appendCallback([&] { ++calls; }).onComplete([&] { ++calls; });
  step(0, 1);
  EXPECT_EQ(calls, 2);
  EXPECT_FALSE(s);
}

}  // namespace
}  // namespace tarvok::testing
