// The flow screens: pause and its sub-screens, the lose and win screens, the new-level popup with
// its time-scale ramps, and the black-faded scene changes.

#include "core/names.h"
#include "gameplay_ui/gameplay_menu_controller.h"
#include "platform/application.h"
#include "platform/store.h"
#include "tests/scenario/gameplay_ui/hud_fixture.h"
#include "touch/touch_controls_visibility.h"

namespace tarvok::testing {
namespace {

// Runs the pause, lose, win and new-level screens on top of the HUD scene, with one
// GameplayMenuController wired by ids to plain test objects. The text below is the tail of a JSON
// array: it opens with a comma and ends with the closing bracket, so start() can join it to the
// HUD's objects. Tests then set the score or call the controller, run frames, and read which
// screens are active, the time scale and the stored best. Frames have to pass while the time scale
// is 0, because fades, typing and ramps run on unscaled time.
const char* kScreens = R"(,
  {"id": "events", "name": "EventSystem", "components": [{"type": "EventSystem"}]},
  {"name": "Flow", "components": [{"type": "Canvas"}, {"type": "RectTransform"}], "children": [
    {"id": "black", "name": "Black", "components": [{"type": "RectTransform"}, {"type": "Image"}]},
    {"id": "pause", "name": "Pause", "active": false, "components": [{"type": "RectTransform"},
      {"type": "Screen", "fields": {"firstSelected": "resume"}}], "children": [
      {"id": "resume", "name": "ResumeButton", "components": [{"type": "RectTransform"}, {"type": "Image"}, {"type": "Button"}]}]},
    {"id": "settings", "name": "Settings", "active": false, "components": [{"type": "RectTransform"}, {"type": "Screen"}]},
    {"id": "controls", "name": "Controls", "active": false, "components": [{"type": "RectTransform"}, {"type": "Screen"}]},
    {"id": "lose", "name": "Lose", "active": false, "components": [{"type": "RectTransform"}, {"type": "Screen"}], "children": [
      {"id": "losePoints", "name": "LosePoints", "components": [{"type": "RectTransform"}, {"type": "Label"}]},
      {"id": "nextPhase", "name": "NextPhase", "active": false, "components": [{"type": "RectTransform"}], "children": [
        {"id": "nextPoints", "name": "NextPoints", "components": [{"type": "RectTransform"}, {"type": "Label"}]}]},
      {"id": "youLose", "name": "YouLose", "active": false, "components": [{"type": "RectTransform"}]},
      {"id": "unlocked", "name": "Unlocked", "active": false, "components": [{"type": "RectTransform"}, {"type": "Label"}]},
      {"id": "loseBg", "name": "LoseBackground", "active": false, "components": [{"type": "RectTransform"}]}]},
    {"id": "win", "name": "Win", "components": [{"type": "RectTransform"}, {"type": "Screen"}], "children": [
      {"id": "winTitle", "name": "WinTitle", "components": [{"type": "RectTransform"}, {"type": "Label", "fields": {"text": "WIN"}}]},
      {"id": "congrats", "name": "Congrats", "components": [{"type": "RectTransform"}, {"type": "Label"}, {"type": "Typewriter"}]}]},
    {"id": "newLevel", "name": "NewLevel", "components": [{"type": "RectTransform"}, {"type": "Screen"}], "children": [
      {"id": "popupText", "name": "PopupText", "components": [{"type": "RectTransform"}, {"type": "Label"}, {"type": "Typewriter"}]},
      {"id": "popupButtons", "name": "PopupButtons", "components": [{"type": "RectTransform"}], "children": [
        {"id": "popupResume", "name": "PopupResume", "components": [{"type": "RectTransform"}, {"type": "Image"}, {"type": "Button"}]}]}]}]},
  {"name": "FlowScreens", "components": [{"type": "GameplayMenuController", "fields": {
    "eventSystem": "events", "blackImage": "black", "pausePanel": "pause", "losePanel": "lose", "winPanel": "win",
    "gameplayCanvas": "hud", "winText": "winTitle", "congratsText": "congrats", "textPoints": "losePoints",
    "textPointsNextPhase": "nextPoints", "levelUnlocked": "unlocked", "loseBackground": "loseBg",
    "nextPhase": "nextPhase", "youLose": "youLose", "score": "assets/score", "options": "assets/options",
    "levelsInfo": "assets/levels", "newLevelPopup": "newLevel", "newLevelText": "popupText",
    "newLevelButtons": "popupButtons", "newLevelPopupResume": "popupResume", "tint": "camera",
    "settingsScreen": "settings", "controlsScreen": "controls"}}]}
])";

// Adds the flow screens to the HUD scene and keeps the controller at hand. Each test calls start()
// itself, since some need another level or record, or more than one scene.
class Flow : public HudTest {
 protected:
  // Builds a fresh runtime and scene, and may be called again within a test. The old runtime is
  // dropped before the new one is made, so the two never exist together. Pointers into the earlier
  // scene are dead afterwards; flow_ is looked up again here. currentLevel counts from 0.
  void start(int currentLevel = 0, int bestOfLevel1 = 0) {
    rt_.reset();
    rt_ = std::make_unique<TestRuntime>(hudContent(currentLevel, bestOfLevel1));
    std::string objects = hudObjects("", "");
    // Cuts the HUD array at its last bracket, so that the appended text can go on with its comma
    // and close the array again. The HUD list must hold at least one object, or that comma would
    // make the JSON invalid.
    objects.erase(objects.rfind(']'));
    objects += kScreens;
    rt_->loadObjects(objects);
    flow_ = findObject("FlowScreens")->getComponent<GameplayMenuController>();
    frame();
  }
  // Reads the screen's own active flag and ignores its parents; an unset reference counts as
  // closed.
  bool open(const Ref<Screen>& s) const { return s && s->object().activeSelf(); }
  void touch(const char* button) {
    frame([&](engine::InputState& in) { engine::InputState::press(in.touchButtons[button], true); });
    frame([&](engine::InputState& in) { engine::InputState::press(in.touchButtons[button], false); });
  }
  GameplayMenuController* flow_ = nullptr;
};

// Walks pause, settings, pause and play with the touch cancel button, then checks that a dying
// player can't pause.
TEST_F(Flow, PauseFreezesTimeAndOnlyTheLevelsStatesAllowIt) {
  start();
  SceneObject& controls = createObject("TouchControls");
  controls.addComponent<TouchControlsVisibility>();
  // Pausing is tried only after the opening fade, when the black image is fully clear.
  seconds(1.2f);  // the level has faded in
  EXPECT_FLOAT_EQ(flow_->blackImage->color.a, 0);
  press(Actions::Pause);
  EXPECT_TRUE(open(flow_->pausePanel));
  EXPECT_FLOAT_EQ(app().timeScale(), 0);
  EXPECT_EQ(EventSystem::current()->currentSelected(), findObject("ResumeButton"));
  EXPECT_TRUE(controls.activeSelf());  // the controls move through the pause screen and resume
  flow_->ShowSettings();
  EXPECT_FALSE(open(flow_->pausePanel));
  EXPECT_TRUE(open(flow_->settingsScreen));
  touch(TouchNames::Cancel);  // back to the pause screen
  EXPECT_TRUE(open(flow_->pausePanel));
  EXPECT_FALSE(open(flow_->settingsScreen));
  touch(TouchNames::Cancel);  // resume
  EXPECT_FALSE(open(flow_->pausePanel));
  EXPECT_TRUE(controls.activeSelf());
  EXPECT_FLOAT_EQ(app().timeScale(), 1);
  // Time is running again at this point, so only the dying state can refuse the pause.
  flow_->NotifyDiying();
  press(Actions::Pause);
  EXPECT_FALSE(open(flow_->pausePanel));
}

// Sends the same lost focus twice: first with the points popup up, where it must not pause, then
// with it closed, where it must.
TEST_F(Flow, LosingTheWindowFocusPausesUnlessADialogueIsUp) {
  start();
  dialogue_ = findObject("Dialogue")->getComponent<NarrativeHandler>();
  dialogue_->StartSecuence({});  // no entries: ends at once into the points popup
  ASSERT_TRUE(dialogue_->pointsPopup->activeSelf());
  frame([](engine::InputState& in) { in.focusLost = true; });
  EXPECT_FALSE(open(flow_->pausePanel));
  seconds(0.5f);
  touch(TouchNames::Submit);  // closes the popup
  seconds(0.5f);
  frame([](engine::InputState& in) { in.focusLost = true; });
  EXPECT_TRUE(open(flow_->pausePanel));
  EXPECT_FLOAT_EQ(app().timeScale(), 0);
}

// The order shows in the first case. With a best of 0 and a score of 3500 the unlocked label
// appears, yet the record is already 3500 afterwards. Had it been stored first, the next level
// would have counted as unlocked before and the label would have stayed hidden.
TEST_F(Flow, LoseAsksUnlockBeforeStoringAndShowsWhatIsLeft) {
  start();
  asset("assets/score").value = 3500;  // reaches level 2 for the first time
  flow_->alreadyShowed = true;         // (the popup is its own test)
  flow_->Die();
  EXPECT_TRUE(open(flow_->losePanel));
  EXPECT_FLOAT_EQ(app().timeScale(), 0);
  EXPECT_FALSE(flow_->gameplayCanvas->activeSelf());
  EXPECT_EQ(label("LosePoints").text(), "0003500");
  EXPECT_TRUE(flow_->nextPhase->activeSelf());
  EXPECT_FALSE(flow_->youLose->activeSelf());
  EXPECT_TRUE(flow_->levelUnlocked->object().activeSelf());
  EXPECT_FALSE(flow_->loseBackground->activeSelf());  // the die tint runs
  EXPECT_EQ(flow_->levelsInfo->levelInfo[0].maxPoints, 3500);
  EXPECT_TRUE(flow_->levelsInfo->IsNextUnclocked());
  // Dying again with the unlock already stored: nothing is left to unlock.
  start(0, 3500);
  // The scene now starts with a best of 3500, so the next level is open before the player dies.
  asset("assets/score").value = 100;
  flow_->Die();
  EXPECT_FALSE(flow_->nextPhase->activeSelf());
  EXPECT_TRUE(flow_->youLose->activeSelf());
  EXPECT_FALSE(flow_->levelUnlocked->object().activeSelf());
  EXPECT_EQ(flow_->levelsInfo->levelInfo[0].maxPoints, 3500);  // a lower score keeps the best
  // On the last level: never the next phase.
  start(2, 0);
  // Level index 2 is the last, so there is no next level whose points could be shown.
  flow_->Die();
  EXPECT_TRUE(flow_->youLose->activeSelf());
}

TEST_F(Flow, NewLevelPopupOnceWithItsRampsOnUnscaledTime) {
  start();
  // Exactly the points that level 2 asks for, so reaching the limit is enough.
  asset("assets/score").value = 3000;
  frame();
  EXPECT_TRUE(flow_->showingNewLevel);
  EXPECT_EQ(flow_->levelsInfo->levelInfo[0].maxPoints, 3000);  // stored at once
  seconds(0.75f);
  EXPECT_NEAR(app().timeScale(), 0.5f, 0.05f);
  seconds(1);
  EXPECT_FLOAT_EQ(app().timeScale(), 0);
  press(Actions::Pause);  // refused during the popup
  EXPECT_FALSE(open(flow_->pausePanel));
  seconds(0.5f);
  EXPECT_TRUE(open(flow_->newLevelPopup));
  seconds(10);  // the text types on unscaled time; then the buttons show
  EXPECT_TRUE(flow_->newLevelButtons->activeSelf());
  // Fires the button's event directly, so the test depends on neither focus nor pointer.
  flow_->newLevelPopupResume->onClick.invoke();
  EXPECT_FALSE(open(flow_->newLevelPopup));
  seconds(0.9f);
  EXPECT_FLOAT_EQ(app().timeScale(), 0);  // frozen for a second
  seconds(1.1f);
  EXPECT_NEAR(app().timeScale(), 0.5f, 0.05f);
  seconds(1.2f);
  EXPECT_FLOAT_EQ(app().timeScale(), 1);
  EXPECT_FALSE(flow_->showingNewLevel);
  // Still above the limit, with the popup already closed, so only the memory of having shown it
  // can hold it back.
  asset("assets/score").value = 3100;
  frame();
  EXPECT_FALSE(flow_->showingNewLevel);  // once a scene
}

// Unlike losing, winning leaves the record alone: with a score of 2000 the best stays 0.
TEST_F(Flow, WinFreezesAndStoresNothingSceneChangesFadeOnUnscaledTime) {
  start();
  asset("assets/score").value = 2000;
  flow_->Win();
  EXPECT_TRUE(open(flow_->winPanel));
  EXPECT_FLOAT_EQ(app().timeScale(), 0);
  EXPECT_EQ(flow_->levelsInfo->levelInfo[0].maxPoints, 0);
  seconds(2);
  // The congratulations have begun to type although the time scale is 0.
  EXPECT_FALSE(label("Congrats").text().empty());
  const std::string scene = app().sceneName();
  flow_->Restart();
  seconds(0.5f);
  EXPECT_GT(flow_->blackImage->color.a, 0.2f);  // fading while the time scale is 0
  seconds(0.6f);
  // About 1.1 s after Restart the freeze is lifted; otherwise the win screen's 0 would carry over
  // into the new scene.
  EXPECT_FLOAT_EQ(app().timeScale(), 1);
}

}  // namespace
}  // namespace tarvok::testing
