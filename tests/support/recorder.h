/*
 * Records component callbacks as text so that a test can compare their order. Each override passes
 * an event name to say(), which appends label.event, such as "r.start", to the one vector behind
 * callLog(). That log and logTicks are shared by all recorders in the program and nothing here
 * resets them, so entries carry over until a test clears them.
 */
#pragma once
// A component that writes every callback it receives into a shared log, for the host tests.

#include <string>
#include <vector>

#include "core/int_variable.h"
#include "platform/host.h"
#include "platform/registry.h"

namespace tarvok::testing {

inline std::vector<std::string>& callLog() {
  static std::vector<std::string> log;
  return log;
}

class Recorder : public Component {
 public:
  std::string label = "r";
  int pings = 0;
  float speed = 0;
  Ref<SceneObject> target;
  Ref<Recorder> buddy;
  TemplateRef spawn;
  std::vector<Vec2> points;
  IntVariable* counter = nullptr;
  Ref<Component> anyComponent;

  static void describe(TypeBuilder<Recorder>& t) {
    TARVOK_FIELDS(t, label, speed, target, buddy, spawn, points, counter, anyComponent);
    TARVOK_STATE(t, pings);
    TARVOK_METHODS(t, Ping);
  }
  void Ping() {
    ++pings;
    say("ping");
  }
  // Left out of TARVOK_METHODS in describe, unlike Ping.
  void Unregistered() {}
  void say(const std::string& what) { callLog().push_back(label + "." + what); }

 protected:
  void onCreate() override { say("create"); }
  void onEnable() override { say("enable"); }
  void onDisable() override { say("disable"); }
  void onStart() override { say("start"); }
  void frameTick() override {
    if (logTicks) say("tick");
  }
  void onDestroy() override { say("destroy"); }
  void onApplicationQuit() override { say("quit"); }

 public:
  // Set to false, it keeps per-frame entries out of the log for every recorder at once.
  static inline bool logTicks = true;
};

inline void registerRecorder() { types().component<Recorder>("Recorder"); }

}  // namespace tarvok::testing
