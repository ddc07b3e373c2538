/*
 * Runs the hero and camera in a test runtime whose assets and objects are JSON text held in
 * memory. The constructor supplies the assets; load() then assembles the objects, loads them and
 * looks up the two controllers that the reading helpers dereference, so it has to come before
 * them. A test writes input, steps frames and reads the outcome from the controllers. Axis values
 * written through input() stay until changed, while button presses go through frame() or press(),
 * because each frame starts by clearing the per-frame input.
 */
#pragma once
// A small street built in code around the hero: a long floor with a seam, a raised ledge, the
// main camera with its controller, and an animator graph whose states show what the hero asked.

#include <gtest/gtest.h>

#include <string>

#include "engine/host/runtime.h"
#include "engine/input/input_state.h"
#include "platform/physics.h"
#include "platform/sprites.h"
#include "player/camera_controller.h"
#include "player/player_controller.h"
#include "tests/support/test_runtime.h"

namespace tarvok::testing {

// States named after what reached them, so a test can read the animator's answer.
inline const char* kHeroGraph = R"({
  "parameters": {"Run": "bool", "Jump": "bool", "Crouch": "bool", "Up": "bool", "Down": "bool", "Hero": "bool",
                 "JumpLoop": "trigger", "JumpDown": "trigger", "ShootCancel": "trigger"},
  "defaultState": "Idle",
  "states": {"Idle": {"length": 1}, "Cancelled": {"length": 1}, "JumpDown": {"length": 1},
             "Rising": {"length": 1}},
  "transitions": [
    {"from": "Idle", "to": "Rising", "when": ["JumpLoop"]},
    {"from": "Idle", "to": "Cancelled", "when": ["ShootCancel"]}
  ]
})";

// GoogleTest constructs a new fixture for each test, so neither the runtime nor held axes carry
// over from one test to the next.
class HeroStreet : public ::testing::Test {
 protected:
  // The starting values differ from what a new game should show: lives begin at 0 against 3 start
  // lives, and the score at 50. A test can therefore tell that the hero's creation wrote them.
  HeroStreet()
      : rt_({{"animators/hero.json", kHeroGraph},
             {"assets/options.json", R"({"type": "Options", "fields": {"vibration": true, "mixer": "assets/mixer"}})"},
             {"assets/mixer.json", R"({"type": "AudioMixer"})"},
             {"assets/startLives.json", R"({"type": "IntVariable", "fields": {"value": 3}})"},
             {"assets/lives.json", R"({"type": "IntVariable", "fields": {"value": 0}})"},
             {"assets/score.json", R"({"type": "IntVariable", "fields": {"value": 50}})"}}) {}

  // The ground's top is at y = 0 from x = -20 to 10 (a seam at x = 2), then 1 lower to x = 40.
  void load(const std::string& heroFields = "", const std::string& cameraFields = "", float heroX = 0) {
    // The box is 2 high and offset by -1, so its upper edge lies exactly at the object's y.
    // GroundA, from -20 to 2, gets its centre at x = -9, a width of 22 and a collider from y = -2
    // to 0.
    const std::string floor = R"({"name": "%N", "layer": "Floor", "position": [%X, %Y],
        "components": [{"type": "BoxCollider", "fields": {"size": [%W, 2], "offset": [0, -1]}}]})";
    auto piece = [&](const char* name, float x0, float x1, float top) {
      std::string s = floor;
      // Replaces the first occurrence only, so each placeholder may stand once in the template. A
      // key that is not there makes replace throw std::out_of_range.
      auto put = [&](const std::string& key, const std::string& v) { s.replace(s.find(key), key.size(), v); };
      put("%N", name);
      put("%X", std::to_string((x0 + x1) / 2));
      put("%Y", std::to_string(top));
      put("%W", std::to_string(x1 - x0));
      return s;
    };
    std::string objects =
        "[" + piece("GroundA", -20, 2, 0) + ", " + piece("GroundB", 2, 10, 0) + ", " + piece("Low", 10, 40, -1) + ", ";
    objects +=
        R"({"name": "Audio", "components": [{"type": "AudioManager", "fields": {"music": "music", "sfx": "sfx"}}],
        "children": [{"id": "music", "name": "Music", "components": [{"type": "AudioSource"}]},
                     {"id": "sfx", "name": "Sfx", "components": [{"type": "AudioSource"}]}]}, )";
    // The camera starts at the hero's x plus the same 2 units as xDistance, so it has no gap to
    // close at the start. The extra fields of both camera and hero are pasted behind an existing
    // field and must begin with a comma, as in , "dontGoBack": true.
    objects += R"({"id": "camera", "name": "Camera", "tag": "MainCamera", "position": [)" + std::to_string(heroX + 2) +
               R"(, 0, -10], "components": [{"type": "Camera"},
        {"type": "CameraController", "fields": {"playerTransform": "hero", "xDistance": 2, "lerpSpeed": 5)" +
               cameraFields + R"(}}]}, )";
    // He starts 0.05 above the floor and drops onto it while settling. The small trigger box is
    // centred on his feet, reaching 0.06 above and below them, and is narrower than the body box.
    objects += R"({"id": "hero", "name": "Hero", "layer": "Player", "position": [)" + std::to_string(heroX) +
               R"(, 0.05],
        "components": [
          {"type": "SpriteRenderer"},
          {"type": "PhysicsBody", "fields": {"fixedRotation": true}},
          {"type": "BoxCollider", "fields": {"size": [0.34, 0.7], "offset": [0, 0.35], "friction": 0}},
          {"type": "BoxCollider", "fields": {"size": [0.26, 0.12], "isTrigger": true}},
          {"type": "Animator", "fields": {"graph": "animators/hero"}},
          {"type": "PlayerController", "fields": {"speed": 3, "jumpForce": 6, "animator": "hero",
             "normalOffset": [0, 0.35], "normalSize": [0.34, 0.7], "crouchOffset": [0, 0.24], "crouchSize": [0.34, 0.48],
             "punchCollider": "punch", "smokeParticle": "dust",
             "options": "assets/options", "startLives": "assets/startLives", "lives": "assets/lives",
             "score": "assets/score")" +
               heroFields + R"(}}],
        "children": [
          {"id": "punch", "name": "Punch", "position": [0.3, 0.4],
           "components": [{"type": "BoxCollider", "fields": {"isTrigger": true, "size": [0.2, 0.2]}}]},
          {"id": "dust", "name": "Dust", "position": [-0.2, 0], "components": [{"type": "ParticleEmitter"}]}]}])";
    rt_.loadObjects(objects);
    hero_ = findObject("Hero")->getComponent<PlayerController>();
    camera_ = findObject("Camera")->getComponent<CameraController>();
    // A fatal assertion in a helper leaves only load(), not the test that called it.
    ASSERT_NE(hero_, nullptr);
  }

  engine::InputState& input() { return rt_->input(); }
  // One frame; `before` sets this frame's input after the per-frame parts were cleared.
  template <class F>
  void frame(F&& before, float dt = 1.0f / 60.0f) {
    // The order matters: clearing after the callback would wipe a press before the game could read
    // it.
    rt_->input().beginFrame();
    before(rt_->input());
    rt_->frame(dt);
  }
  // The callback is empty, so held axes keep acting while no new button press is made.
  void frames(int n, float dt = 1.0f / 60.0f) {
    for (int i = 0; i < n; ++i) frame([](engine::InputState&) {}, dt);
  }
  // Takes two frames, one with the button going down and one with it going up. Whatever a test
  // reads afterwards is already one frame past the press.
  void press(const char* action) {
    frame([&](engine::InputState& in) { engine::InputState::press(in.actionButtons[action], true); });
    frame([&](engine::InputState& in) { engine::InputState::press(in.actionButtons[action], false); });
  }
  // Lets the hero settle on the floor.
  void settle() { frames(20); }

  Vec2 velocity() const { return hero_->myRigidbody2D->velocity(); }
  Vec3 heroAt() const { return hero_->transform().position(); }
  Vec3 cameraAt() const { return camera_->transform().position(); }
  std::string state() const { return std::string(hero_->animator->currentState()); }

  TestRuntime rt_;
  // Both pointers are null until load() and refer to components that belong to the loaded objects;
  // the fixture does not own them.
  PlayerController* hero_ = nullptr;
  CameraController* camera_ = nullptr;
};

}  // namespace tarvok::testing
