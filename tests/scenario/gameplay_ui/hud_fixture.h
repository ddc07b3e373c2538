/*
 * Sets up a small in-memory level for the HUD and dialogue tests and drives it frame by frame.
 * hudContent supplies the content files as text keyed by path, and hudObjects supplies the scene,
 * which names its assets and templates by those paths without .json. HudTest::build hands both to
 * a TestRuntime and looks up the two controllers under test. A test then changes IntVariable
 * assets or input, steps frames of 1/60 s and reads the results back from labels, images and
 * transforms. build must come first, because the runtime and both controller pointers start out
 * null.
 */
#pragma once
// A level's HUD and dialogue box built from small content: hearts with "Explode" and "Recover",
// portraits, labels, the two sliding blocks and a dialogue with three entries.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

#include "engine/content/content_loader.h"
#include "engine/host/runtime.h"
#include "gameplay_ui/gameplay_canvas_controller.h"
#include "gameplay_ui/narrative_handler.h"
#include "tests/support/test_runtime.h"

namespace tarvok::testing {

// Binary mode keeps the PNG bytes unchanged. A file that cannot be opened gives an empty string
// here rather than an error.
inline std::string fixtureArt(const char* name) {
  std::ifstream in(std::filesystem::path(TARVOK_TEST_FIXTURES) / "art" / name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// currentLevel counts from zero, so 2 is Level3, the last entry. bestOfLevel1 becomes Level1's
// maxPoints and is measured against Level2's threshold of 3000: 0 leaves Level2 locked, 5000 opens
// it.
inline std::map<std::string, std::string> hudContent(int currentLevel, int bestOfLevel1) {
  const std::string levels =
      R"({"type": "LevelsInfo", "fields": {"currentLevel": )" + std::to_string(currentLevel) +
      R"(, "levelInfo": [{"name": "Level1", "pointsToUnlockThisLevel": 0, "maxPoints": )" +
      std::to_string(bestOfLevel1) +
      R"(}, {"name": "Level2", "pointsToUnlockThisLevel": 3000}, {"name": "Level3", "pointsToUnlockThisLevel": 6000}]}})";
  // Explode leads only out of Full and Recover only out of Exploded, so a heart's state name tells
  // whether the right trigger reached it.
  return {
      {"art/fixture.json", fixtureArt("fixture.json")},
      {"art/fixture.png", fixtureArt("fixture.png")},
      {"animators/heart.json", R"({"parameters": {"Explode": "trigger", "Recover": "trigger"}, "defaultState": "Full",
          "states": {"Full": {"length": 1}, "Exploded": {"length": 1}},
          "transitions": [{"from": "Full", "to": "Exploded", "when": ["Explode"]},
                          {"from": "Exploded", "to": "Full", "when": ["Recover"]}]})"},
      {"templates/heart.json", R"({"name": "Heart", "components": [
          {"type": "RectTransform", "fields": {"sizeDelta": [40, 40]}}, {"type": "Image"},
          {"type": "Animator", "fields": {"graph": "animators/heart"}}]})"},
      {"assets/lives.json", R"({"type": "IntVariable", "fields": {"value": 3}})"},
      {"assets/maxLives.json", R"({"type": "IntVariable", "fields": {"value": 3}})"},
      {"assets/score.json", R"({"type": "IntVariable", "fields": {"value": 0}})"},
      {"assets/options.json", R"({"type": "Options"})"},
      {"assets/levels.json", levels},
      {"assets/dialog.json", R"({"type": "Material", "fields": {"shader": "tint/dialog"}})"},
      {"assets/talk.json", R"({"type": "NarrativeSecuence", "fields": {"info": [
          {"text": "Line1", "left": true}, {"text": "Line2", "left": false}, {"text": "Line3", "left": true}]}})"},
      {"assets/silence.json", R"({"type": "NarrativeSecuence", "fields": {"info": []}})"},
  };
}

// The HUD's objects; fields of the controller and the dialogue are given by the test.
inline std::string hudObjects(const std::string& hudFields, const std::string& narrativeFields) {
  // Each argument is pasted straight after the last field of its component, so it must be empty or
  // begin with a comma, as in , "startOnAwake": true. Component fields refer to objects by id,
  // while the tests look them up by name. Fight, Box and Popup start inactive, so a test can see
  // them being switched on.
  return R"([
    {"name": "Canvas", "components": [{"type": "Canvas"}, {"type": "RectTransform", "fields": {"sizeDelta": [1280, 720]}}],
     "children": [
      {"id": "left", "name": "Left", "components": [{"type": "RectTransform"}], "children": [
        {"id": "background", "name": "Hearts", "components": [{"type": "RectTransform", "fields": {"sizeDelta": [10, 40]}}]},
        {"id": "character", "name": "Portrait", "components": [{"type": "RectTransform"}, {"type": "Image"}]}]},
      {"id": "right", "name": "Right", "components": [{"type": "RectTransform"}], "children": [
        {"id": "time", "name": "Time", "components": [{"type": "RectTransform"}, {"type": "Label", "fields": {"text": "00:00:000"}}]},
        {"id": "points", "name": "Points", "components": [{"type": "RectTransform"}, {"type": "Label"}]},
        {"id": "unlock", "name": "Unlock", "components": [{"type": "RectTransform"}], "children": [
          {"id": "toUnlock", "name": "ToUnlock", "components": [{"type": "RectTransform"}, {"type": "Label"}]},
          {"id": "lock", "name": "Lock", "components": [{"type": "RectTransform"}, {"type": "Image", "fields": {"color": [1, 1, 1, 0.3]}}]}]}]},
      {"id": "fight", "name": "Fight", "active": false, "components": [{"type": "RectTransform"}]},
      {"id": "hud", "name": "Hud", "components": [{"type": "GameplayCanvasController", "fields": {
        "background": "background", "heart": "templates/heart", "lives": "assets/lives", "maxLives": "assets/maxLives",
        "textTime": "time", "textPoints": "points", "lockImage": "lock", "pointToUnlock": "toUnlock",
        "options": "assets/options", "character": "character", "tarvokHurt": "fixture/arrow",
        "tarvokSprites": ["fixture/red", "fixture/white", "fixture/arrow"], "leftPart": "left", "rightPart": "right",
        "fight": "fight", "fightGO": "fight", "score": "assets/score", "levelsInfo": "assets/levels")" +
         hudFields + R"(}}]},
      {"id": "box", "name": "Box", "active": false, "components": [{"type": "RectTransform"}], "children": [
        {"id": "line", "name": "Line", "components": [{"type": "RectTransform"}, {"type": "Label"}, {"type": "Typewriter"}]},
        {"id": "speaker", "name": "Speaker", "components": [{"type": "RectTransform"}, {"type": "Image"}]},
        {"name": "MarkerFrame", "components": [{"type": "RectTransform"}], "children": [
          {"id": "marker", "name": "Marker", "components": [{"type": "RectTransform"}]}]}]},
      {"id": "popup", "name": "Popup", "active": false, "components": [{"type": "RectTransform"}], "children": [
        {"id": "popupPoints", "name": "PopupPoints", "components": [{"type": "RectTransform"}, {"type": "Label"}]}]}
     ]},
    {"id": "camera", "name": "Camera", "components": [{"type": "TintImageEffectScript", "fields": {"material": "assets/dialog"}}]},
    {"name": "Dialogue", "components": [{"type": "NarrativeHandler", "fields": {
      "boxTransform": "box", "text": "line", "image": "speaker", "button": "marker", "gameplayCanvasController": "hud",
      "tint": "camera", "levelsInfo": "assets/levels", "pointsPopup": "popup", "txtPoints": "popupPoints")" +
         narrativeFields + R"(}}]}
  ])";
}

}  // namespace tarvok::testing

namespace tarvok::testing {

class HudTest : public ::testing::Test {
 protected:
  // May be called again within one test; pointers and references taken from the former scene must
  // then be fetched anew. Because of the closing frame, a test's first check sees the scene after
  // one step, not as it was loaded.
  void build(int currentLevel = 0, int bestOfLevel1 = 0, const std::string& hudFields = "",
             const std::string& narrativeFields = "") {
    // Assignment alone would not do: make_unique would construct the new runtime before the old
    // one was destroyed.
    rt_.reset();  // one runtime at a time
    rt_ = std::make_unique<TestRuntime>(hudContent(currentLevel, bestOfLevel1));
    rt_->loadObjects(hudObjects(hudFields, narrativeFields));
    hud_ = findObject("Hud")->getComponent<GameplayCanvasController>();
    dialogue_ = findObject("Dialogue")->getComponent<NarrativeHandler>();
    frame();
  }
  // The callback writes its input after beginFrame and before the step, so the input belongs to
  // the frame about to run.
  template <class F>
  void frame(F&& before) {
    (*rt_)->input().beginFrame();
    before((*rt_)->input());
    (*rt_)->frame(1.0f / 60.0f);
  }
  void frame() {
    frame([](engine::InputState&) {});
  }
  // Rounds to the nearest whole frame: 0.35 s gives 21.5, cut to 21 frames. The added half keeps a
  // product just below a whole number from losing a frame; times under 1/120 s run none.
  void seconds(float s) {
    for (int i = 0; i < static_cast<int>(s * 60 + 0.5f); ++i) frame();
  }
  // Takes two frames, one with the button down and one with it up, so checks that follow see the
  // state one frame after the press was handled.
  void press(const char* action) {
    frame([&](engine::InputState& in) { engine::InputState::press(in.actionButtons[action], true); });
    frame([&](engine::InputState& in) { engine::InputState::press(in.actionButtons[action], false); });
  }
  // The cast is unchecked, so path must name an IntVariable: assets/lives, assets/maxLives or
  // assets/score.
  IntVariable& asset(const char* path) { return *static_cast<IntVariable*>((*rt_)->content().asset(path)); }
  // Takes the object's name, not its id: PopupPoints, not popupPoints. The object must exist and
  // carry a Label.
  Label& label(const char* name) { return *findObject(name)->getComponent<Label>(); }

  std::unique_ptr<TestRuntime> rt_;
  // Both point into the scene loaded by rt_ and are set again by build.
  GameplayCanvasController* hud_ = nullptr;
  NarrativeHandler* dialogue_ = nullptr;
};

}  // namespace tarvok::testing
