// Frame and physics ticks: only the types that override them are called, in creation order,
// whatever was disabled, re-enabled or destroyed before or during the walk.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/host/runtime.h"
#include "tests/support/test_runtime.h"

namespace tarvok::testing {
namespace {

// What Component::overridesOf finds, for overrides of every access and through a base.
class Plain : public Component {};
class PublicTick : public Component {
 public:
  void frameTick() override {}
};
class PrivatePhysics : public Component {
  void physicsTick() override {}
};
class ProtectedVisibility : public Component {
 protected:
  void onBecameInvisible() override {}
};
class FromPublicTick : public PublicTick {};
class PlainFromPlain final : public Plain {};

static_assert(Component::overridesOf<Plain>() == 0);
static_assert(Component::overridesOf<PublicTick>() == Component::kOverridesFrameTick);
static_assert(Component::overridesOf<PrivatePhysics>() == Component::kOverridesPhysicsTick);
static_assert(Component::overridesOf<ProtectedVisibility>() == Component::kOverridesVisibility);
static_assert(Component::overridesOf<FromPublicTick>() == Component::kOverridesFrameTick);
static_assert(Component::overridesOf<PlainFromPlain>() == 0);

std::vector<std::string>& ticks() {
  static std::vector<std::string> log;
  return log;
}

// Logs its name on every frame and physics tick, and runs `onTick` (once) on its next frame tick.
class Ticker : public Component {
 public:
  std::string name;
  std::function<void()> onTick;

 protected:
  void frameTick() override {
    ticks().push_back(name);
    if (auto f = std::move(onTick)) {
      onTick = nullptr;
      f();
    }
  }
  void physicsTick() override { ticks().push_back(name + ".physics"); }
};

struct Street {
  TestRuntime rt;
  std::vector<Ticker*> tickers;
  explicit Street(int count) {
    rt.loadObjects("[]");
    for (int i = 0; i < count; ++i) {
      auto* t = createObject("T" + std::to_string(i)).addComponent<Ticker>();
      t->name = std::string(1, static_cast<char>('a' + i));
      tickers.push_back(t);
    }
    rt->app().setTimeScale(0);  // frame ticks only
    rt.frames(1);               // the starts
    ticks().clear();
  }
  std::vector<std::string> frame() {
    ticks().clear();
    rt.frames(1);
    return ticks();
  }
  Ticker& operator[](char name) { return *tickers[static_cast<std::size_t>(name - 'a')]; }
};

using Names = std::vector<std::string>;

TEST(TickLists, CalledInCreationOrderAfterDisablingAndEnablingAgain) {
  Street s(4);
  s['b'].setEnabled(false);
  s['d'].object().setActive(false);
  EXPECT_EQ(s.frame(), (Names{"a", "c"}));
  s['d'].object().setActive(true);
  s['b'].setEnabled(true);
  EXPECT_EQ(s.frame(), (Names{"a", "b", "c", "d"}));
}

struct DuringWalkCase {
  const char* name;
  std::function<void(Street&)> act;  // set up on 'b', run during its tick
  Names sameFrame;
  Names nextFrame;
};

class TickListsDuringWalk : public ::testing::TestWithParam<DuringWalkCase> {};

// A change made by a tick counts from the place the walk has reached: what comes later follows
// it this frame, what came earlier next frame, and nothing is called twice.
TEST_P(TickListsDuringWalk, ChangesCountFromThePlaceReached) {
  Street s(4);
  GetParam().act(s);
  EXPECT_EQ(s.frame(), GetParam().sameFrame);
  EXPECT_EQ(s.frame(), GetParam().nextFrame);
}

INSTANTIATE_TEST_SUITE_P(
    Host, TickListsDuringWalk,
    ::testing::Values(DuringWalkCase{"DisablingALaterOne",
                                     [](Street& s) { s['b'].onTick = [&s] { s['d'].setEnabled(false); }; },
                                     {"a", "b", "c"},
                                     {"a", "b", "c"}},
                      DuringWalkCase{"DisablingItself",
                                     [](Street& s) { s['b'].onTick = [&s] { s['b'].setEnabled(false); }; },
                                     {"a", "b", "c", "d"},
                                     {"a", "c", "d"}},
                      DuringWalkCase{"EnablingALaterOne",
                                     [](Street& s) {
                                       s['d'].setEnabled(false);
                                       s['b'].onTick = [&s] { s['d'].setEnabled(true); };
                                     },
                                     {"a", "b", "c", "d"},
                                     {"a", "b", "c", "d"}},
                      DuringWalkCase{"EnablingAnEarlierOne",
                                     [](Street& s) {
                                       s['a'].setEnabled(false);
                                       s['b'].onTick = [&s] { s['a'].setEnabled(true); };
                                     },
                                     {"b", "c", "d"},
                                     {"a", "b", "c", "d"}},
                      DuringWalkCase{"DestroyingALaterOne",
                                     [](Street& s) { s['b'].onTick = [&s] { destroy(s['c'].object()); }; },
                                     {"a", "b", "c", "d"},
                                     {"a", "b", "d"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TickLists, ManyDestroyedAndEnabledAgainKeepTheirOrder) {
  Street s(20);
  // Half of them go (the list drops its holes on the way), then every third of the rest is
  // switched off and on again, so that each comes back into its own place.
  for (int i = 0; i < 20; i += 2) destroy(s.tickers[static_cast<std::size_t>(i)]->object());
  s.frame();
  for (int i = 1; i < 20; i += 6) s.tickers[static_cast<std::size_t>(i)]->setEnabled(false);
  s.frame();
  for (int i = 1; i < 20; i += 6) s.tickers[static_cast<std::size_t>(i)]->setEnabled(true);
  Names expected;
  for (int i = 1; i < 20; i += 2) expected.emplace_back(1, static_cast<char>('a' + i));
  EXPECT_EQ(s.frame(), expected);
}

TEST(TickLists, PhysicsTicksFollowTheSameList) {
  Street s(3);
  s.rt->app().setTimeScale(1);
  s['b'].setEnabled(false);
  ticks().clear();
  s.rt.frames(1, 0.02f);  // one physics step, then the frame
  EXPECT_EQ(ticks(), (Names{"a.physics", "c.physics", "a", "c"}));
}

}  // namespace
}  // namespace tarvok::testing
