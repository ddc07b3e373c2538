#pragma once
// The world map: PlayerWorld walks the hero figure to the focused level marker,
// ChangeLevelNameOnSelected sits on each marker (its name and record, its lock, starting its level
// or the locked-level popup), LeaderboardsButton opens the leaderboards once signed in.

#include <string>

#include "core/levels_info.h"
#include "core/options.h"
#include "frontend/menu_controller.h"
#include "platform/callback_list.h"
#include "platform/input.h"
#include "platform/registry.h"
#include "platform/sprites.h"
#include "platform/text.h"
#include "platform/tween.h"
#include "platform/ui.h"

namespace tarvok {

class PlayerWorld : public Component {
 public:
  Ref<Transform> playerTransform;
  Ref<EventSystem> eventSystem;
  Ref<Transform> firstButtonTransform;
  bool touchCanMove = true;
  float timeToMove = 0.1f;
  float moveCounter = 0;
  Ref<UIInputModule> inputModule;
  int playerID = 0;
  InputPlayer* player = nullptr;

  static void describe(TypeBuilder<PlayerWorld>& t);

 protected:
  void onCreate() override;
  void onEnable() override;
  void frameTick() override;

 private:
  bool directionHeld() const;
  bool walkPending_ = false;
};

class ChangeLevelNameOnSelected : public Component, public SelectHandler {
 public:
  Ref<Label> levelText;
  Ref<SceneObject> locker;
  int levelIndex = 0;
  LevelsInfo* levelsInfo = nullptr;
  Ref<MenuController> menuController;
  std::string sceneName;
  SpriteRef lockSprite;
  Options* options = nullptr;
  Ref<SceneObject> popup;
  Ref<Label> txtPoints;
  Ref<Label> txtInPhase;
  Ref<Label> txtRecord;
  bool showingPopup = false;
  Tween t;
  InputPlayer* player = nullptr;

  void ShowText();
  void PopupBehaviour();
  void onSelect() override;

  static void describe(TypeBuilder<ChangeLevelNameOnSelected>& t);

 protected:
  void onEnable() override;
  void onDisable() override;
  void onStart() override;
  void frameTick() override;

 private:
  bool unlocked() const;
  void StartLevel();
  void TogglePopup();
  CallbackList::Id clickListener_ = 0;
  CallbackList::Id popupListener_ = 0;  // on the note's own button while this marker shows it
  void dropPopupListener();
};

class LeaderboardsButton : public Component {
 public:
  Ref<SceneObject> savedGO;
  Ref<EventSystem> eventSystem;

  void OpenLeaderboard();
  void OnUserLoginSucceeded();
  bool waitingForSignIn() const { return loginListener_ != 0; }

  static void describe(TypeBuilder<LeaderboardsButton>& t);

 protected:
  void onCreate() override;
  void onStart() override;
  void frameTick() override;
  void onDestroy() override;

 private:
  void stopWaiting();
  CallbackList::Id loginListener_ = 0;
};

// "0001500": a score or threshold with at least seven digits.
std::string SevenDigits(int value);

}  // namespace tarvok
