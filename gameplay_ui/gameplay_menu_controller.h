#pragma once
// The screens that interrupt play in a level (pause with its settings and controls, lose, win and
// the new-level popup) and the black-faded scene changes that leave it. The only writer of the
// global time scale.

#include <string>
#include <vector>

#include "core/int_variable.h"
#include "core/levels_info.h"
#include "core/options.h"
#include "frontend/screen.h"
#include "gameplay_ui/tint_image_effect_script.h"
#include "platform/audio.h"
#include "platform/input.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/tween.h"
#include "platform/ui.h"

namespace tarvok {

class GameplayMenuController : public Component {
 public:
  Ref<EventSystem> eventSystem;
  Ref<Image> blackImage;
  Ref<Screen> pausePanel;
  Ref<Screen> losePanel;
  AudioClipRef loseMusic;
  Ref<Screen> winPanel;
  AudioClipRef winMusic;
  Ref<SceneObject> gameplayCanvas;
  Ref<Label> winText;
  CharacterTweener* _tweener = nullptr;
  Ref<Typewriter> congratsText;
  Ref<Label> textPoints;
  Ref<Label> textPointsNextPhase;
  Ref<Label> levelUnlocked;
  Ref<SceneObject> loseBackground;
  Ref<SceneObject> nextPhase;
  Ref<SceneObject> youLose;
  IntVariable* score = nullptr;
  Options* options = nullptr;
  LevelsInfo* levelsInfo = nullptr;
  Ref<Screen> newLevelPopup;
  Ref<Typewriter> newLevelText;
  Ref<SceneObject> newLevelButtons;
  Ref<Button> newLevelPopupResume;
  AudioClipRef newLevelSound;
  AudioClipRef newLevelMusic;
  bool showingNewLevel = false;
  bool alreadyShowed = false;
  bool dying = false;
  int playerID = 0;
  InputPlayer* player = nullptr;
  bool touchCanMove = true;
  float timeToMove = 0.3f;
  float moveCounter = 0;
  float timeStartup = 0;
  Ref<TintImageEffectScript> tint;
  Ref<Screen> settingsScreen;
  Ref<Screen> controlsScreen;

  void ShowPause();
  void Resume();
  void ShowSettings();
  void ShowControls();
  void ShowNewLevelPopup();
  void LoadScene(const std::string& sceneName, bool saveTime);
  void Restart();
  void GoMenu();
  void NotifyDiying();
  void Die();
  void Win();

  // The hero, a dialogue or a screen is up that a lost window focus must not interrupt.
  bool CanPauseNow() const;

  static void describe(TypeBuilder<GameplayMenuController>& t);

 protected:
  void onCreate() override;
  void onStart() override;
  void frameTick() override;

 private:
  bool anyMenuOpen() const;
  bool dialogueRunning() const;
  void focus(SceneObject* widget);
  void touchNavigation();
  void popupResume();
  void fadeToBlackThen(std::function<void()> then);
  bool onLastLevel() const;
  Sequence levelUnlockedPulse_;
  Sequence winTitle_;
  bool leaving_ = false;  // a scene change's fade has begun
};

}  // namespace tarvok
