#pragma once
// Small fight scenes built from the shipped templates (the hero, the walking enemy, the shot, the
// casing, the gun) on floors written in the test, with a recorder standing in for the flow
// screens. Frames run at 1/60 s; the physics steps every 0.02 s.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "core/audio_manager.h"
#include "enemies/enemy1_controller.h"
#include "engine/audio/audio_system.h"
#include "engine/input/input_state.h"
#include "platform/application.h"
#include "platform/physics.h"
#include "platform/sprites.h"
#include "player/bullet.h"
#include "player/player_controller.h"
#include "props/door.h"
#include "tests/support/test_runtime.h"

namespace tarvok::testing {

// Stands in for the flow screens: counts what the hero tells them.
class FlowRecorder : public Component {
 public:
  int notified = 0, died = 0, won = 0;
  void NotifyDiying() { ++notified; }
  void Die() { ++died; }
  void Win() { ++won; }
  static void describe(TypeBuilder<FlowRecorder>& t) { TARVOK_METHODS(t, NotifyDiying, Die, Win); }
};

// An enemy that refuses hits, as the boss does while it charges.
class Refuser : public Component, public IEnemyInterface {
 public:
  int hits = 0;
  bool TakeDamage(int) override {
    ++hits;
    return false;
  }
  void Stop() override {}
  static void describe(TypeBuilder<Refuser>&) {}
};

inline std::string num(float v) { return std::to_string(v); }

class Fight : public ::testing::Test {
 protected:
  Fight() : rt_(ownFiles(), 1, TestRuntime::gameContent()) {
    types().component<FlowRecorder>("FlowRecorder");
    types().component<Refuser>("Refuser");
    // What a thrown bottle leaves where it breaks on the floor.
    rt_.dir().write(
        "templates/fight_puddle.json",
        R"({"name": "Puddle", "components": [{"type": "SpriteRenderer", "fields": {"sprite": "enemies/fire_puddle_0"}}]})");
  }

  // The level frame's screens look their words up in the game's own table, which is read from
  // the content root.
  static std::map<std::string, std::string> ownFiles() {
    std::ifstream terms(std::string(TARVOK_SOURCE_CONTENT) + "/localization/terms.json");
    return {{"localization/terms.json", std::string(std::istreambuf_iterator<char>(terms), {})}};
  }

  // A floor whose top is at `top` from x0 to x1, 2 units deep.
  static std::string floor(const std::string& name, float x0, float x1, float top = 0, const std::string& tag = "") {
    return R"({"name": ")" + name + R"(", "layer": "Floor")" + (tag.empty() ? "" : R"(, "tag": ")" + tag + "\"") +
           R"(, "position": [)" + num((x0 + x1) / 2) + ", " + num(top) +
           R"(], "components": [{"type": "BoxCollider", "fields": {"size": [)" + num(x1 - x0) +
           R"(, 2], "offset": [0, -1]}}]})";
  }
  static std::string wall(const std::string& name, float x, float bottom, float height) {
    return R"({"name": ")" + name + R"(", "layer": "Floor", "position": [)" + num(x) + ", " + num(bottom) +
           R"(], "components": [{"type": "BoxCollider", "fields": {"size": [0.5, )" + num(height) +
           R"(], "offset": [0, )" + num(height / 2) + "]}}]}";
  }
  static std::string deadlyZone(float x0, float x1, float y) {
    return R"({"name": "Pit", "layer": "Die", "position": [)" + num((x0 + x1) / 2) + ", " + num(y) +
           R"(], "components": [{"type": "BoxCollider", "fields": {"size": [)" + num(x1 - x0) +
           R"(, 1], "isTrigger": true}}]})";
  }
  // The shipped hero standing at x on a floor whose top is `top`; `fields` adds to his controller.
  static std::string hero(float x, float top = 0, const std::string& fields = "") {
    return R"({"template": "templates/hero", "id": "hero", "name": "Hero", "position": [)" + num(x) + ", " + num(top) +
           R"(], "components": [{"type": "PlayerController", "fields": {"menuController": "flow")" + fields + "}}]}";
  }
  // Something on the enemy layer that only stands there.
  static std::string dummy(float x, float top = 0) {
    return R"({"name": "Dummy", "layer": "Enemy", "position": [)" + num(x) + ", " + num(top + 0.39f) +
           R"(], "components": [{"type": "CapsuleCollider", "fields": {"size": [0.36, 0.78]}}]})";
  }
  // The shipped enemy on a floor whose top is `top`, chasing the hero.
  static std::string enemy(const std::string& name, float x, float top = 0, const std::string& fields = "") {
    return R"({"template": "templates/enemy1", "name": ")" + name + R"(", "position": [)" + num(x) + ", " +
           num(top + 0.39f) + R"(], "components": [{"type": "Enemy1Controller", "fields": {"playerTransform": "hero")" +
           fields + "}}]}";
  }

  // Loads the objects with an audio service, a camera at x and the flow recorder.
  void load(const std::vector<std::string>& objects, float cameraX = 0) {
    std::string all =
        R"([{"name": "Audio", "components": [{"type": "AudioManager", "fields": {"music": "music", "sfx": "sfx"}}],
          "children": [{"id": "music", "name": "Music", "components": [{"type": "AudioSource"}]},
                       {"id": "sfx", "name": "Sfx", "components": [{"type": "AudioSource"}]}]},
         {"name": "Main Camera", "tag": "MainCamera", "position": [)" +
        num(cameraX) + R"(, 0, -10],
          "components": [{"type": "Camera", "fields": {"orthographicSize": 2.8125}}]},
         {"id": "flow", "name": "Flow", "components": [{"type": "FlowRecorder"}]})";
    for (const std::string& o : objects) all += ", " + o;
    rt_.loadObjects(all + "]");
  }

  PlayerController* hero() const { return findObject("Hero")->getComponent<PlayerController>(); }
  FlowRecorder* flow() const { return findObject("Flow")->getComponent<FlowRecorder>(); }
  static Enemy1Controller* enemyNamed(const std::string& name) {
    SceneObject* o = findObject(name);
    return o ? o->getComponent<Enemy1Controller>() : nullptr;
  }
  Vec3 heroAt() const { return hero()->transform().position(); }
  int lives() const { return hero()->lives->value; }

  template <class F>
  void frame(F&& edit) {
    rt_->input().beginFrame();
    edit(rt_->input());
    rt_->frame(1.0f / 60.0f);
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame([](engine::InputState&) {});
  }
  void seconds(float s) { frames(static_cast<int>(s * 60.0f + 0.5f)); }
  // Holds axes while frames run.
  void hold(const char* action, float value) { rt_->input().actionAxes[action] = value; }
  void release(const char* action) { rt_->input().actionAxes[action] = 0; }
  // One press of the attack button, and its release in the next frame.
  void attack() {
    frame([](engine::InputState& in) { engine::InputState::press(in.touchButtons["TouchSubmit"], true); });
    frame([](engine::InputState& in) { engine::InputState::press(in.touchButtons["TouchSubmit"], false); });
  }
  void pressAttack() {
    frame([](engine::InputState& in) { engine::InputState::press(in.touchButtons["TouchSubmit"], true); });
  }
  void releaseAttack() {
    frame([](engine::InputState& in) { engine::InputState::press(in.touchButtons["TouchSubmit"], false); });
  }
  void jump() {
    frame([](engine::InputState& in) { engine::InputState::press(in.actionButtons["Jump"], true); });
    frame([](engine::InputState& in) { engine::InputState::press(in.actionButtons["Jump"], false); });
  }

  // Objects with components whose name starts with the prefix ("HeroShot" finds every shot).
  static std::vector<SceneObject*> named(const std::string& prefix) {
    std::vector<SceneObject*> out;
    for (Component* c : findComponents([](const Component&) { return true; })) {
      SceneObject& o = c->object();
      if (o.name().rfind(prefix, 0) == 0 && (out.empty() || out.back() != &o)) out.push_back(&o);
    }
    return out;
  }
  // Sound effects started since the last call.
  std::vector<std::string> sounds() {
    std::vector<std::string> out;
    const Json audio = rt_->system<engine::AudioSystem>()->dump();
    for (const auto& e : audio["effectsStarted"]) out.push_back(e.get<std::string>());
    return out;
  }
  static int countStartingWith(const std::vector<std::string>& list, const std::string& prefix) {
    int n = 0;
    for (const auto& s : list) n += s.rfind(prefix, 0) == 0;
    return n;
  }
  static std::string music() {
    AudioManager* audio = AudioManager::Instance();
    return audio && audio->music && audio->music->clip() ? audio->music->clip().path() : "";
  }

  TestRuntime rt_;
};

}  // namespace tarvok::testing
