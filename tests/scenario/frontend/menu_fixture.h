#pragma once
// The shipped Menu scene in a headless runtime over the game's own content and generated art,
// with a fresh data folder, and helpers that press keys, actions and touch buttons for one frame.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "core/game_types.h"
#include "core/levels_info.h"
#include "core/options.h"
#include "engine/content/content_loader.h"
#include "engine/host/log_sink.h"
#include "engine/host/runtime.h"
#include "engine/input/input_state.h"
#include "engine/setup.h"
#include "frontend/menu_controller.h"
#include "platform/registry.h"
#include "platform/ui.h"
#include "tests/support/test_runtime.h"

namespace tarvok::testing {

class MenuScene : public ::testing::Test {
 protected:
  MenuScene() {
    engine::setStderrLogLevel(LogLevel::Error);
    registerGameTypes(types());
    engine::RuntimeConfig config;
    config.contentRoot = TARVOK_SOURCE_CONTENT;
    config.extraContentFolders.push_back(TARVOK_GENERATED_CONTENT);
    config.dataDir = dir_.path() / "data";
    rt_ = std::make_unique<engine::Runtime>(config);
    rt_->onUnknownMethod = [](const std::string& message) { ADD_FAILURE() << message; };
    engine::installEngine(*rt_);
  }
  ~MenuScene() override { rt_.reset(); }

  void load() {
    const auto error = rt_->loadSceneNow("Menu");
    ASSERT_FALSE(error) << *error;
    menu_ = findComponent<MenuController>();
    ASSERT_NE(menu_, nullptr);
  }
  Options& options() { return *static_cast<Options*>(rt_->content().asset("assets/options")); }
  LevelsInfo& levels() { return *static_cast<LevelsInfo*>(rt_->content().asset("assets/levels_info")); }

  void frame(const std::function<void(engine::InputState&)>& before = {}, float dt = 1.0f / 60.0f) {
    rt_->input().beginFrame();
    if (before) before(rt_->input());
    rt_->frame(dt);
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  void seconds(float s) { frames(static_cast<int>(s * 60 + 0.5f)); }
  // Presses for one frame and releases in the next.
  void key(const std::string& name) {
    frame([&](engine::InputState& in) { engine::InputState::press(in.keys[name], true); });
    frame([&](engine::InputState& in) { engine::InputState::press(in.keys[name], false); });
  }
  void action(const std::string& name) {
    frame([&](engine::InputState& in) { engine::InputState::press(in.actionButtons[name], true); });
    frame([&](engine::InputState& in) { engine::InputState::press(in.actionButtons[name], false); });
  }
  void touchButton(const std::string& name) {
    frame([&](engine::InputState& in) { engine::InputState::press(in.touchButtons[name], true); });
    frame([&](engine::InputState& in) { engine::InputState::press(in.touchButtons[name], false); });
  }
  // Runs the black fade and the intro until the first screen is open.
  void startToMain() {
    load();
    if (!menu_) return;
    seconds(3.5f);
    ASSERT_EQ(open(), "MainScreen");
  }
  // Opens a screen from the main one with its button and waits out a black change.
  void openFromMain(const std::string& button, float wait) {
    focus("Canvas/MainScreen/" + button);
    key("return");
    seconds(wait);
  }

  std::string open() const { return menu_ && menu_->actualScreen ? menu_->actualScreen->object().name() : "none"; }
  EventSystem& events() const { return *EventSystem::current(); }
  std::string focused() const {
    SceneObject* s = EventSystem::current()->currentSelected();
    return s ? s->path() : "none";
  }
  void focus(const std::string& path) { events().setSelected(findObject(path)); }
  // An object by its path, active or not.
  SceneObject& at(const std::string& path) {
    const std::size_t slash = path.find('/');
    const std::string root = path.substr(0, slash);
    SceneObject* o = nullptr;
    for (SceneObject* r : rt_->activeScene().rootObjects()) {
      if (r->name() != root) continue;
      if (slash == std::string::npos) {
        o = r;
      } else if (Transform* t = r->transform().find(path.substr(slash + 1))) {
        o = &t->object();
      }
      if (o) break;
    }
    if (!o) throw std::runtime_error("no object " + path);
    return *o;
  }
  template <class T>
  T& get(const std::string& path) {
    T* c = at(path).getComponent<T>();
    EXPECT_NE(c, nullptr) << path;
    return *c;
  }

  TempDir dir_;
  std::unique_ptr<engine::Runtime> rt_;
  MenuController* menu_ = nullptr;
};

}  // namespace tarvok::testing
