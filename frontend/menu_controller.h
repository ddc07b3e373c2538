#pragma once
// The front end's conductor: which screen is open, the focus, each screen's music, the black
// cover over screen changes and level loads, the title intro, touch navigation from the touch
// registry, the back action and quitting. MainPanelButtons shows a button group while one of four
// screens is open; IntroSounds plays the intro's sound; ScreenButton lets a button open a screen.

#include <functional>
#include <string>

#include "core/options.h"
#include "frontend/screen.h"
#include "platform/audio.h"
#include "platform/input.h"
#include "platform/registry.h"
#include "platform/sprites.h"
#include "platform/tween.h"
#include "platform/ui.h"

namespace tarvok {

class MenuController : public Component {
 public:
  Ref<EventSystem> eventSystem;
  Ref<UIInputModule> inputModule;
  int playerID = 0;
  InputPlayer* player = nullptr;
  Ref<Screen> firstScreen;
  Ref<Screen> actualScreen;
  Ref<Screen> levelsScreen;
  Ref<Image> blackImage;
  Ref<AnimationEvent> introAnimation;
  AudioClipRef music;
  Options* options = nullptr;
  Ref<Animator> characterAnimator;
  Ref<SceneObject> worldPopup;
  bool touchCanMove = true;
  float timeToMove = 0.3f;
  float moveCounter = 0;

  void ChangeToScreen(Screen* newScreen) { ChangeToScreen(newScreen, false, true); }
  void ChangeToScreen(Screen* newScreen, bool forceInmediate, bool playMusic);
  void InternalScreenChange(Screen* newScreen, bool playMusic);
  void LaunchIntro();
  void Vibrate();
  void Exit();
  // Fades to black and then loads the scene; navigation stays off until the new scene.
  void LoadNarrative(const std::string& sceneName);

  static void describe(TypeBuilder<MenuController>& t);

 protected:
  void onCreate() override;
  void onStart() override;
  void frameTick() override;
  void onApplicationQuit() override;

 private:
  bool popupShown() const { return worldPopup && worldPopup->activeInHierarchy(); }
  void setNavigation(bool on);
  // Fades the cover, then runs `then`; the cover takes pointer presses while it is not clear.
  void fadeBlack(float alpha, float seconds, std::function<void()> then = {});
  bool touchMove();
};

// Opens `screen` through the menu controller on every click of the button on this object.
class ScreenButton : public Component {
 public:
  Ref<MenuController> menuController;
  Ref<Screen> screen;
  void Open();
  static void describe(TypeBuilder<ScreenButton>& t);

 protected:
  void onCreate() override;
};

class MainPanelButtons : public Component {
 public:
  bool visible = false;
  Ref<SceneObject> go;
  Ref<SceneObject> screen1, screen2, screen3, screen4;
  Tween t;
  static void describe(TypeBuilder<MainPanelButtons>& t);

 protected:
  void onStart() override;
  void frameTick() override;

 private:
  bool anyScreenActive() const;
};

class IntroSounds : public Component {
 public:
  AudioClipRef soundIntro;
  Ref<SceneObject> worldPanel;
  void SoundIntro();
  static void describe(TypeBuilder<IntroSounds>& t);
};

}  // namespace tarvok
