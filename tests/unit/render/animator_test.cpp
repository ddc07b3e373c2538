// The animator's state machine: parameters and transitions, exit times, playing a state at once,
// and animation events that fire once per pass of their frame, also across a long frame.

#include <gtest/gtest.h>

#include <map>

#include "engine/render/animator_graph.h"

namespace tarvok::engine {
namespace {

// Sprites and clips made up on the spot: a clip "x/<name>" has `frames` frames at 10 fps.
struct FakeContent {
  std::map<std::string, std::shared_ptr<Sprite>> sprites;
  std::shared_ptr<const Sprite> sprite(std::string_view path) {
    auto& s = sprites[std::string(path)];
    if (!s) {
      s = std::make_shared<Sprite>();
      s->name = std::string(path);
    }
    return s;
  }
  std::shared_ptr<const SpriteClip> clip(std::string_view path, int frames, bool loop) {
    auto c = std::make_shared<SpriteClip>();
    c->fps = 10;
    c->loop = loop;
    for (int i = 0; i < frames; ++i) c->frames.push_back(sprite(std::string(path) + "_" + std::to_string(i)));
    return c;
  }
};

std::shared_ptr<AnimatorGraph> graphOf(const char* text) {
  static FakeContent content;
  return parseAnimatorGraph(
      Json::parse(text),
      [](std::string_view p) {
        // "x/loop4" loops over 4 frames; "x/once3" plays 3 frames once.
        const bool loop = p.find("loop") != std::string_view::npos;
        return content.clip(p, p.back() - '0', loop);
      },
      [](std::string_view p) { return content.sprite(p); });
}

// A hero-like graph: idle, run, jump with a falling state played directly, a punch that returns
// by exit time, and death from any state.
constexpr const char* kHero = R"({
  "parameters": {"Run": "bool", "Jump": "bool", "Punch": "trigger", "Die": "trigger", "JumpDown": "trigger"},
  "defaultState": "Idle",
  "states": {
    "Idle": {"clip": "x/loop4"},
    "Run": {"clip": "x/loop4"},
    "Jump": {"clip": "x/once3"},
    "JumpDown": {"clip": "x/loop2"},
    "Punch": {"clip": "x/once3"},
    "Die": {"clip": "x/once3"}
  },
  "transitions": [
    {"from": "Idle", "to": "Run", "when": ["Run"]},
    {"from": "Run", "to": "Idle", "when": ["!Run"]},
    {"from": "Idle", "to": "Jump", "when": ["Jump"]},
    {"from": "Run", "to": "Jump", "when": ["Jump"]},
    {"from": "Jump", "to": "JumpDown", "when": ["JumpDown"]},
    {"from": "JumpDown", "to": "Idle", "when": ["!Jump"]},
    {"from": "Idle", "to": "Punch", "when": ["Punch"]},
    {"from": "Run", "to": "Punch", "when": ["Punch"]},
    {"from": "Punch", "to": "Idle", "exitTime": 1},
    {"from": "*", "to": "Die", "when": ["Die"]}
  ]
})";

struct Step {
  const char* action;  // "bool Name 1", "trigger Name", "reset Name", "play State", "wait S"
};

void apply(AnimatorMachine& m, const std::string& action) {
  std::vector<const AnimationEventSpec*> fired;
  const auto space = action.find(' ');
  const std::string verb = action.substr(0, space), rest = action.substr(space + 1);
  if (verb == "bool") {
    const auto sp = rest.find(' ');
    ASSERT_TRUE(m.setBool(rest.substr(0, sp), rest.substr(sp + 1) == "1")) << action;
  } else if (verb == "trigger") {
    ASSERT_TRUE(m.setTrigger(rest)) << action;
  } else if (verb == "reset") {
    ASSERT_TRUE(m.resetTrigger(rest)) << action;
  } else if (verb == "play") {
    ASSERT_TRUE(m.play(rest)) << action;
  } else {
    // Waiting happens in steps of 1/60 s, as frames do.
    for (int i = 0, n = static_cast<int>(std::stof(rest) * 60 + 0.5f); i < n; ++i) m.advance(1.f / 60, fired);
  }
}

struct Case {
  const char* name;
  std::vector<std::string> steps;
  const char* expected;
};

TEST(AnimatorGraph, ParameterChangesReachTheirStates) {
  const Case cases[] = {
      {"starts in the default state", {"wait 0.1"}, "Idle"},
      {"a bool moves to its state", {"bool Run 1", "wait 0.02"}, "Run"},
      {"clearing it comes back", {"bool Run 1", "wait 0.02", "bool Run 0", "wait 0.02"}, "Idle"},
      {"a trigger moves once", {"trigger Punch", "wait 0.02"}, "Punch"},
      {"an exit time returns after the clip", {"trigger Punch", "wait 0.02", "wait 0.35"}, "Idle"},
      {"before its exit time it stays", {"trigger Punch", "wait 0.02", "wait 0.2"}, "Punch"},
      {"a consumed trigger does not fire again", {"trigger Punch", "wait 0.5"}, "Idle"},
      {"a reset trigger does nothing", {"trigger Punch", "reset Punch", "wait 0.1"}, "Idle"},
      {"a trigger waits for a state that uses it", {"bool Jump 1", "wait 0.02", "trigger Punch", "wait 0.1"}, "Jump"},
      {"from any state", {"bool Run 1", "wait 0.02", "trigger Die", "wait 0.02"}, "Die"},
      {"any-state does not re-enter itself", {"trigger Die", "wait 0.02", "trigger Die", "wait 0.5"}, "Die"},
      {"playing a state at once", {"play JumpDown"}, "JumpDown"},
      {"a played state still follows its transitions", {"play JumpDown", "wait 0.02"}, "Idle"},
      {"chained moves take one transition per frame", {"bool Run 1", "bool Jump 1", "wait 0.017"}, "Run"},
  };
  for (const Case& c : cases) {
    AnimatorMachine m(graphOf(kHero));
    for (const auto& s : c.steps) apply(m, s);
    EXPECT_EQ(m.stateName(), c.expected) << c.name;
  }
}

TEST(AnimatorGraph, PlayingAStateStartsItFromItsFirstFrame) {
  AnimatorMachine m(graphOf(kHero));
  apply(m, "wait 0.25");
  ASSERT_EQ((*m.currentFrame())->name, "x/loop4_2");
  apply(m, "play Idle");
  EXPECT_EQ(m.time(), 0);
  EXPECT_EQ((*m.currentFrame())->name, "x/loop4_0");
}

TEST(AnimatorGraph, FramesAdvanceAtTheClipRateAndLoopOrHold) {
  AnimatorMachine looping(graphOf(kHero));
  std::vector<const AnimationEventSpec*> fired;
  looping.advance(0.45f, fired);  // 4.5 frames into a 4-frame loop
  EXPECT_EQ((*looping.currentFrame())->name, "x/loop4_0");
  AnimatorMachine once(graphOf(kHero));
  once.play("Die");
  once.advance(5.f, fired);
  EXPECT_EQ((*once.currentFrame())->name, "x/once3_2");
  EXPECT_TRUE(once.finished());
}

// Events: frame 0 and 2 of a 4-frame loop at 10 fps (0.4 s a pass), and one at the end of a
// one-shot clip.
constexpr const char* kEvents = R"({
  "defaultState": "Loop",
  "parameters": {"Go": "trigger"},
  "states": {
    "Loop": {"clip": "x/loop4", "events": [{"frame": 2, "call": "Second"}, {"frame": 0, "call": "First"}]},
    "Once": {"clip": "x/once3", "events": [{"atEnd": true, "call": "End"}, {"frame": 1, "child": "Area", "active": true}]}
  },
  "transitions": [{"from": "Loop", "to": "Once", "when": ["Go"]}]
})";

std::vector<std::string> run(AnimatorMachine& m, const std::vector<float>& steps) {
  std::vector<std::string> names;
  for (float dt : steps) {
    std::vector<const AnimationEventSpec*> fired;
    m.advance(dt, fired);
    for (const auto* e : fired) names.push_back(e->call.empty() ? "child:" + e->child : e->call);
  }
  return names;
}

TEST(AnimatorGraph, EventsFireOncePerPassInOrder) {
  AnimatorMachine m(graphOf(kEvents));
  // Small frames: each event once per 0.4 s pass, the first at the very start.
  std::vector<float> frames(60, 1.f / 60);  // 1 s: passes at 0, 0.2, 0.4, 0.6, 0.8 and 1.0
  const std::vector<std::string> sixPasses{"First", "Second", "First", "Second", "First", "Second"};
  EXPECT_EQ(run(m, frames), sixPasses);
}

TEST(AnimatorGraph, ALongFrameFiresEveryEventItStepsOver) {
  AnimatorMachine m(graphOf(kEvents));
  // One step of 1 s passes the same instants as sixty small ones.
  EXPECT_EQ(run(m, {1.f}), (std::vector<std::string>{"First", "Second", "First", "Second", "First", "Second"}));
  // Landing exactly on a frame fires it once, not again on the next step.
  AnimatorMachine exact(graphOf(kEvents));
  EXPECT_EQ(run(exact, {0.2f, 0.0f, 0.1f}), (std::vector<std::string>{"First", "Second"}));
}

TEST(AnimatorGraph, EventsOfAOneShotClipFireOnceAndTheEndEventAtTheEnd) {
  AnimatorMachine m(graphOf(kEvents));
  m.setTrigger("Go");
  run(m, {0.01f});
  ASSERT_EQ(m.stateName(), "Once");
  EXPECT_EQ(run(m, {0.15f, 0.2f, 5.f}), (std::vector<std::string>{"child:Area", "End"}));
  EXPECT_TRUE(run(m, {1.f}).empty());
}

TEST(AnimatorGraph, BadGraphsAreRefusedWithThePlace) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"states": {}})", "/states"},
      {R"({"states": {"A": {}, "B": {}}})", ""},
      {R"({"defaultState": "C", "states": {"A": {}}})", "/defaultState"},
      {R"({"states": {"A": {"fps": 0}}})", "/states/A/fps"},
      {R"({"parameters": {"P": "float"}, "states": {"A": {}}})", "/parameters/P"},
      {R"({"states": {"A": {}}, "transitions": [{"from": "A", "to": "Z", "when": []}]})", "/transitions/0/to"},
      {R"({"states": {"A": {}}, "transitions": [{"from": "A", "to": "A", "when": ["Nope"]}]})",
       "/transitions/0/when/0"},
      {R"({"states": {"A": {}}, "transitions": [{"from": "A", "to": "A"}]})", "/transitions/0"},
      {R"({"states": {"A": {"events": [{"frame": 1}]}}})", "/states/A/events/0"},
      {R"({"states": {"A": {"events": [{"frame": -1, "call": "X"}]}}})", "/states/A/events/0/frame"},
      // Out of range: a frame that would wrap round to 0, a rate that would be infinite.
      {R"({"states": {"A": {"events": [{"frame": 4294967296, "call": "X"}]}}})", "/states/A/events/0/frame"},
      {R"({"states": {"A": {"fps": 1e39}}})", "/states/A/fps"},
  };
  for (const auto& [text, pointer] : cases) {
    try {
      graphOf(text);
      ADD_FAILURE() << "accepted: " << text;
    } catch (const ContentError& e) {
      EXPECT_EQ(e.pointer(), pointer) << text << " -> " << e.expected();
    }
  }
}

}  // namespace
}  // namespace tarvok::engine
