// Named delayed calls and timed routines.

#include <gtest/gtest.h>

#include "engine/host/log_sink.h"
#include "tests/support/recorder.h"
#include "tests/support/test_runtime.h"

namespace tarvok::testing {
namespace {

// Schedules calls and routines on one Recorder component and counts what has run after a number of
// simulated seconds. SetUp loads the object and keeps a plain pointer to its component, and
// seconds() advances the runtime in frames of 0.02 s. The last test needs no runtime and checks
// CallbackList alone.
class DelayedCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    registerRecorder();
    // The flag is static and shared with other tests, so TearDown has to turn it back on.
    Recorder::logTicks = false;
    rt.loadObjects(R"([{"name": "A", "components": [{"type": "Recorder"}]}])");
    r = findObject("A")->getComponent<Recorder>();
  }
  void TearDown() override { Recorder::logTicks = true; }
  // Adding 0.5 rounds to the nearest frame; a bare cast would lose one whenever the division lands
  // just under a whole number.
  void seconds(float s) { rt.frames(static_cast<int>(s / 0.02f + 0.5f), 0.02f); }

  TestRuntime rt;
  Recorder* r = nullptr;
};

TEST_F(DelayedCalls, RunAfterTheirDelayInScaledTime) {
  r->invoke("Ping", 0.5f);
  EXPECT_TRUE(r->isInvoking("Ping"));
  // 22 frames stay short of the delay, and the five below bring the total to 0.54 s, past 0.5.
  seconds(0.44f);
  EXPECT_EQ(r->pings, 0);
  seconds(0.1f);
  EXPECT_EQ(r->pings, 1);
  EXPECT_FALSE(r->isInvoking("Ping"));
}

TEST_F(DelayedCalls, FreezeAtTimeScaleZero) {
  r->invoke("Ping", 0.1f);
  rt->app().setTimeScale(0);
  seconds(5);
  EXPECT_EQ(r->pings, 0);
  rt->app().setTimeScale(1);
  seconds(0.12f);
  EXPECT_EQ(r->pings, 1);
}

TEST_F(DelayedCalls, KeepRunningWhileTheComponentIsDisabled) {
  r->invoke("Ping", 0.1f);
  // Delayed calls do not depend on the enabled flag, so the ping still arrives.
  r->setEnabled(false);
  seconds(0.2f);
  EXPECT_EQ(r->pings, 1);
}

TEST_F(DelayedCalls, CancelledByNameOrAll) {
  r->invoke("Ping", 0.1f);
  r->cancelInvoke("Ping");
  seconds(0.2f);
  EXPECT_EQ(r->pings, 0);
  r->invokeRepeating("Ping", 0.1f, 0.1f);
  // Without a name it drops everything pending on the component, repeating calls included.
  r->cancelInvoke();
  seconds(0.3f);
  EXPECT_EQ(r->pings, 0);
  EXPECT_FALSE(r->isInvoking());
}

TEST_F(DelayedCalls, RepeatAtTheirPeriod) {
  // Due at 0.1, 0.35 and 0.6 s. The waits come to 0.12 and then 0.62 s, which gives one ping and
  // then three.
  r->invokeRepeating("Ping", 0.1f, 0.25f);
  seconds(0.11f);
  EXPECT_EQ(r->pings, 1);
  seconds(0.5f);
  EXPECT_EQ(r->pings, 3);
  EXPECT_TRUE(r->isInvoking("Ping"));
}

TEST_F(DelayedCalls, DieWithTheirComponent) {
  r->invoke("Ping", 0.1f);
  destroy(r->object());
  seconds(0.2f);
  // The component is gone by now, so the result is read from the log and not through r.
  EXPECT_TRUE(callLog().empty() || callLog().back() != "r.ping");
}

TEST_F(DelayedCalls, UnknownMethodIsLoggedOnceAndIgnored) {
  engine::LogCapture capture;
  int reported = 0;
  // Replaces the handler that would fail the test, since unknown names are intended here.
  rt->onUnknownMethod = [&](const std::string&) { ++reported; };
  r->invoke("Nope", 0);
  r->invoke("Nope", 0);
  r->invoke(&Recorder::Unregistered, 0);
  // The query counts as an unknown name too: with the three invokes above it makes the four
  // reports expected below.
  EXPECT_FALSE(r->isInvoking(&Recorder::Unregistered));
  seconds(0.1f);
  int lines = 0;
  for (const auto& l : capture.lines()) lines += l.find("Nope") != std::string::npos;
  EXPECT_EQ(lines, 1);
  EXPECT_EQ(reported, 4);  // every unknown name reaches the handler; tests fail on it
}

TEST_F(DelayedCalls, MethodsNamedByMemberPointer) {
  r->invoke(&Recorder::Ping, 0.1f);
  EXPECT_TRUE(r->isInvoking(&Recorder::Ping));
  EXPECT_TRUE(r->isInvoking("Ping"));  // both forms name the same entry
  r->cancelInvoke("Ping");
  EXPECT_FALSE(r->isInvoking(&Recorder::Ping));
  // A delay of 0 pings in the first frame, then at 0.1, 0.2 and 0.3 s, so four pings fit into the
  // wait.
  r->invokeRepeating(&Recorder::Ping, 0, 0.1f);
  seconds(0.35f);
  EXPECT_EQ(r->pings, 4);
  r->cancelInvoke(&Recorder::Ping);
  seconds(0.3f);
  EXPECT_EQ(r->pings, 4);
}

TEST_F(DelayedCalls, RoutinesRunEachFrameUntilDoneOrStopped) {
  int steps = 0;
  // A routine goes on while it returns true: the third run returns false and ends it, although
  // five frames pass.
  r->startRoutine([&] { return ++steps < 3; });
  int other = 0;
  RoutineHandle h = r->startRoutine([&] {
    ++other;
    return true;
  });
  rt.frames(5);
  EXPECT_EQ(steps, 3);
  EXPECT_EQ(other, 5);
  EXPECT_TRUE(h.running());
  h.stop();
  rt.frames(2);
  EXPECT_EQ(other, 5);
  EXPECT_FALSE(h.running());
}

TEST_F(DelayedCalls, RoutinesStopWhenTheirObjectIsDeactivated) {
  int steps = 0;
  RoutineHandle h = r->startRoutine([&] {
    ++steps;
    return true;
  });
  rt.frames(1);
  r->object().setActive(false);
  rt.frames(2);
  EXPECT_EQ(steps, 1);
  // Deactivating the object ends the routine for good instead of pausing it.
  EXPECT_FALSE(h.running());
}

TEST(CallbackList, ChangesDuringInvokeTakeEffectNextTime) {
  CallbackList list;
  std::vector<int> calls;
  // Declared ahead of the first listener, which captures it by reference, because the id is known
  // only after the second add.
  CallbackList::Id second = 0;
  list.add([&] {
    calls.push_back(1);
    // The second listener still runs in the current round. In the next round this removes an id
    // that is already gone, which must be harmless.
    list.remove(second);
    list.add([&] { calls.push_back(3); });
  });
  second = list.add([&] { calls.push_back(2); });
  list.invoke();
  EXPECT_EQ(calls, (std::vector<int>{1, 2}));
  calls.clear();
  list.invoke();
  // The second round adds another copy of the third listener, but that copy has to wait for a
  // round of its own.
  EXPECT_EQ(calls, (std::vector<int>{1, 3}));
}

}  // namespace
}  // namespace tarvok::testing
