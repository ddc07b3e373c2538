#pragma once
// The shipped boss scene (TestBoss): a short street, the zone before the arena, the arena with
// the downtown boss, both dialogues in the level frame. Helpers bring the hero to the fight and
// read the boss's parts.

#include <filesystem>
#include <string>

#include "enemies/boss.h"
#include "enemies/enemy_spawner.h"
#include "gameplay_ui/gameplay_canvas_controller.h"
#include "gameplay_ui/gameplay_menu_controller.h"
#include "gameplay_ui/narrative_handler.h"
#include "player/camera_controller.h"
#include "tests/scenario/fight/fight_fixture.h"

namespace tarvok::testing {

class BossScene : public Fight {
 protected:
  void SetUp() override {
    const auto error = rt_->loadSceneFileNow(std::filesystem::path(TARVOK_SOURCE_CONTENT) / "scenes/TestBoss.json");
    ASSERT_FALSE(error) << *error;
    frames(2);
  }

  static Boss* boss() {
    SceneObject* o = findObject("Boss");
    return o ? o->getComponent<Boss>() : nullptr;
  }
  static SceneObject* zone() { return findObject("ArenaZone"); }
  NarrativeHandler* introDialogue() const { return hero()->narrativeHandler.get(); }
  static NarrativeHandler* closingDialogue() { return boss()->narrativeHandler.get(); }
  static GameplayMenuController* flowScreens() { return findComponent<GameplayMenuController>(); }
  static bool winScreenUp() {
    GameplayMenuController* m = flowScreens();
    return m && m->winPanel && m->winPanel->object().activeInHierarchy();
  }
  static bool loseScreenUp() {
    GameplayMenuController* m = flowScreens();
    return m && m->losePanel && m->losePanel->object().activeInHierarchy();
  }

  void press(const char* action) {
    frame([action](engine::InputState& in) { engine::InputState::press(in.actionButtons[action], true); });
    frame([action](engine::InputState& in) { engine::InputState::press(in.actionButtons[action], false); });
  }
  void place(const std::string& name, float x, float y) { findObject(name)->transform().setPosition({x, y, 0}); }

  // Runs frames until the condition holds, at most `limit` seconds; false when it never did.
  template <class F>
  bool until(F&& condition, float limit) {
    for (int i = 0; i < static_cast<int>(limit * 60); ++i) {
      if (condition()) return true;
      frames(1);
    }
    return condition();
  }

  // The hero put just before the zone walks into it once the camera has caught up with him; the intro dialogue is
  // cancelled once it runs and the fight starts when the HUD is back.
  void reachZone() {
    place("Hero", 8.5f, -1.8f);
    seconds(2);  // the camera catches up with him
    hold("Move Horizontal", 1);
    ASSERT_TRUE(until([&] { return hero()->paused; }, 2)) << "the zone stops him";
    release("Move Horizontal");
  }
  void startFight() {
    reachZone();
    ASSERT_TRUE(until([&] { return introDialogue()->started; }, 1));
    press("UICancel");
    ASSERT_TRUE(until([&] { return boss()->active; }, 2)) << "the fight starts once the HUD is back";
  }
};

}  // namespace tarvok::testing
