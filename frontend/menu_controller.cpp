/*
 * Runs the front end's menu: it opens one screen at a time, moves the focus with it, and covers
 * slow changes with a black image. Start-up fades the cover away and then either plays the intro
 * or goes straight to the levels screen. Later changes come from buttons or the back action
 * through ChangeToScreen, which ends in InternalScreenChange at once or under the cover. Callbacks
 * that wait on a fade or a clip hold a Ref and test it, because the object may be gone when they
 * run. The smaller components poll scene state or react to clicks.
 */
#include "frontend/menu_controller.h"

#include "core/audio_manager.h"
#include "platform/application.h"
#include "platform/game_services.h"
#include "platform/touch.h"

namespace tarvok {

namespace {
constexpr float kFade = 1;
constexpr float kMusicChange = 1;
// The comparisons are strict, so a touch axis at exactly 0.5 does not count as a direction.
constexpr float kTouchDeflection = 0.5f;
}  // namespace

// --- MenuController --------------------------------------------------------------------------

void MenuController::onCreate() {
  // Player 0 is the fallback when there is no input module or its list of ids is empty.
  playerID = inputModule && !inputModule->playerIds.empty() ? inputModule->playerIds.front() : 0;
  player = &inputPlayer(playerID);
  if (blackImage) {
    // Starts fully black and blocking presses, so the menu cannot be clicked until the fade begun
    // in onStart has finished.
    blackImage->color = Color{0, 0, 0, 1};
    blackImage->raycastTarget = true;
  }
  // The menu shows the player's language from its first frame.
  if (options) options->Init();
}

void MenuController::onStart() {
  const bool skipToLevels = options && options->skipToLevels;
  if (skipToLevels) {
    fadeBlack(0, kFade);
    // Forced, so the levels screen opens under the cover that is already black instead of fading
    // to black first.
    ChangeToScreen(levelsScreen.get(), true, true);
    // Playing without an action clears the stored step, so the end of this clip does not open
    // firstScreen over the levels screen.
    if (introAnimation) introAnimation->PlayAnimation();
    return;
  }
  fadeBlack(0, kFade, [self = Ref<MenuController>(this)] {
    if (self) self->LaunchIntro();
  });
  if (AudioManager* audio = AudioManager::Instance()) audio->ChangeMusic(music, true, kMusicChange);
}

void MenuController::LaunchIntro() {
  // Runs when the intro clip reports its end, or immediately if there is no intro. The first
  // screen opens without a music change because onStart has already asked for the menu music.
  auto afterIntro = [self = Ref<MenuController>(this)] {
    if (!self) return;
    gameServices().start();
    self->ChangeToScreen(self->firstScreen.get(), true, false);
  };
  if (introAnimation) {
    introAnimation->PlayAnimation(afterIntro);
  } else {
    afterIntro();
  }
  invoke(&MenuController::Vibrate, 0.73f);
}

// Opens a screen directly when it asks for no black transition, when forced, or when there is no
// cover. Otherwise navigation goes off, the cover takes 1 second to close, the screens swap while
// it is opaque, and navigation returns after another second of clearing. A null screen is ignored.
void MenuController::ChangeToScreen(Screen* newScreen, bool forceInmediate, bool playMusic) {
  if (!newScreen) return;
  if (!newScreen->blackTransitionOnActive || forceInmediate || !blackImage) {
    InternalScreenChange(newScreen, playMusic);
    return;
  }
  setNavigation(false);
  fadeBlack(1, kFade, [self = Ref<MenuController>(this), target = Ref<Screen>(newScreen)] {
    if (!self) return;
    if (target) self->InternalScreenChange(target.get(), true);
    self->fadeBlack(0, kFade, [self] {
      if (self) self->setNavigation(true);
    });
  });
}

void MenuController::InternalScreenChange(Screen* newScreen, bool playMusic) {
  if (!newScreen) return;
  // Read before the old screen closes, because DisableScreen may keep this widget as the one to
  // focus next time.
  SceneObject* focused = eventSystem ? eventSystem->currentSelected() : nullptr;
  // The old screen closes before the new one opens. Closing shows a screen's particles and opening
  // hides them, so if both screens share one particles object it ends up hidden, as the open
  // screen needs.
  if (actualScreen) actualScreen->DisableScreen(focused);
  actualScreen = newScreen;
  if (newScreen->music && playMusic) {
    if (AudioManager* audio = AudioManager::Instance()) audio->ChangeMusic(newScreen->music, true, kMusicChange);
  }
  SceneObject* first = newScreen->EnableScreen();
  if (eventSystem) {
    // Also stored as the first choice, which frameTick falls back to when a direction arrives with
    // nothing focused.
    eventSystem->setFirstSelected(first);
    eventSystem->setSelected(first);
  }
}

void MenuController::Vibrate() {
  if (!player) return;
  for (Gamepad* pad : player->gamepads()) {
    if (!pad->supportsVibration()) continue;
    pad->setVibration(0, 1, 0.4f);
    pad->setVibration(1, 1, 0.4f);
  }
}

void MenuController::Exit() { app().quit(); }

void MenuController::LoadNarrative(const std::string& sceneName) {
  setNavigation(false);
  // The name is captured by value, since the caller's string may no longer exist when the fade
  // ends.
  fadeBlack(1, kFade, [sceneName] { app().loadScene(sceneName); });
}

void MenuController::frameTick() {
  if (!eventSystem) return;
  TouchRegistry& touch = touchInput();
  const bool touchSubmit = touch.getButtonDown("TouchSubmit");
  const bool touchCancel = touch.getButtonDown("TouchCancel");
  // 1. The hero figure answers the touch buttons.
  if (characterAnimator) {
    if (touchSubmit)
      characterAnimator->setTrigger("Shoot");
    else if (touchCancel)
      characterAnimator->setTrigger("Punch");
  }
  // The game services' leaderboards screen holds the input while it is up: its back closes it
  // and leads nowhere else.
  if (gameServices().leaderboardsShown()) {
    // Re-arms touch navigation, so the first direction after the leaderboards close acts at once.
    touchCanMove = true;
    return;
  }
  // 2-3. A direction with nothing focused focuses the first-focus widget.
  auto focusFirst = [&] {
    if (!eventSystem->currentSelected()) eventSystem->setSelected(eventSystem->firstSelected.get());
  };
  if (player && (player->getAxis("UIHorizontal") != 0 || player->getAxis("UIVertical") != 0)) focusFirst();
  if (touch.getAxis("TouchHorizontal") != 0 || touch.getAxis("TouchVertical") != 0) focusFirst();
  // 4. The touch submit presses the focused widget and re-arms touch navigation.
  if (touchSubmit && eventSystem->currentSelected() && eventSystem->sendNavigationEvents) {
    eventSystem->executeSubmit();
    touchCanMove = true;
  }
  // 5. Touch navigation: once at once, then again every timeToMove while held.
  if (touchCanMove) {
    // Stays armed until a direction is really sent. With timeToMove at 0.3 and frames of 0.125 s,
    // a move is followed by counts of 0.125, 0.25 and 0.375; the third passes 0.3 and re-arms, and
    // the next frame moves again.
    if (touchMove()) touchCanMove = false;
  } else {
    moveCounter += app().deltaTime();
    if (moveCounter > timeToMove) {
      moveCounter = 0;
      touchCanMove = true;
    }
  }
  // 6. Back.
  if (!eventSystem || !eventSystem->sendNavigationEvents) return;
  // Navigation is tested after the submit and move steps because either may have started a black
  // transition, and back must not start a second change during it.
  const bool cancel = touchCancel || (player && player->getButtonDown("UICancel"));
  if (cancel && actualScreen && actualScreen->backScreen && !popupShown())
    ChangeToScreen(actualScreen->backScreen.get(), false, true);
}

bool MenuController::touchMove() {
  if (popupShown()) return false;
  const TouchRegistry& touch = touchInput();
  const float v = touch.getAxis("TouchVertical"), h = touch.getAxis("TouchHorizontal");
  MoveDirection dir = MoveDirection::None;
  if (v > kTouchDeflection)
    dir = MoveDirection::Up;
  else if (v < -kTouchDeflection)
    dir = MoveDirection::Down;
  else if (h < -kTouchDeflection)
    dir = MoveDirection::Left;
  else if (h > kTouchDeflection)
    dir = MoveDirection::Right;
  if (dir == MoveDirection::None) return false;
  eventSystem->executeMove(dir);
  return true;
}

void MenuController::onApplicationQuit() {
  // StartLevel on a level marker sets this flag to return to the levels screen; quitting drops it.
  if (options) options->skipToLevels = false;
}

void MenuController::setNavigation(bool on) {
  if (eventSystem) eventSystem->sendNavigationEvents = on;
}

void MenuController::fadeBlack(float alpha, float seconds, std::function<void()> then) {
  if (!blackImage) {
    // With no cover the step runs at once, inside this call, so callers cannot count on a delay.
    if (then) then();
    return;
  }
  Image& cover = *blackImage;
  // Presses are blocked during a fade to clear as well; only its completion at alpha 0 releases
  // them.
  cover.raycastTarget = true;
  tweenAlpha(cover, alpha, seconds).bindTo(*this).onComplete([c = Ref<Image>(&cover), alpha, then = std::move(then)] {
    if (c && alpha <= 0) c->raycastTarget = false;
    if (then) then();
  });
}

void MenuController::describe(TypeBuilder<MenuController>& t) {
  TARVOK_FIELDS(t, eventSystem, inputModule);
  TARVOK_STATE(t, playerID);
  TARVOK_FIELDS(t, firstScreen);
  TARVOK_STATE(t, actualScreen);
  TARVOK_FIELDS(t, levelsScreen, blackImage, introAnimation, music, options, characterAnimator, worldPopup);
  TARVOK_STATE(t, touchCanMove);
  TARVOK_FIELDS(t, timeToMove);
  TARVOK_STATE(t, moveCounter);
  TARVOK_METHODS(t, LaunchIntro, Vibrate, Exit);
}

// --- ScreenButton ----------------------------------------------------------------------------

void ScreenButton::onCreate() {
  if (Button* b = getComponent<Button>()) {
    b->onClick.add([self = Ref<ScreenButton>(this)] {
      if (self) self->Open();
    });
  }
}

void ScreenButton::Open() {
  if (menuController && screen) menuController->ChangeToScreen(screen.get());
}

void ScreenButton::describe(TypeBuilder<ScreenButton>& t) {
  TARVOK_FIELDS(t, menuController, screen);
  TARVOK_METHODS(t, Open);
}

// --- MainPanelButtons ------------------------------------------------------------------------

void MainPanelButtons::onStart() {
  if (!go) return;
  // Matches visible = false, so the first frame that finds a screen open grows the group from
  // nothing.
  go->transform().setLocalScale({0, 0, 0});
  go->setActive(false);
}

bool MainPanelButtons::anyScreenActive() const {
  for (const Ref<SceneObject>* s : {&screen1, &screen2, &screen3, &screen4}) {
    if (*s && (*s)->activeInHierarchy()) return true;
  }
  return false;
}

void MainPanelButtons::frameTick() {
  if (!go) return;
  const bool any = anyScreenActive();
  // Acts only when the answer changes, so the tween is not restarted every frame. The previous
  // tween is killed first, or a pending hide could deactivate the group after it was shown again.
  if (!visible && any) {
    visible = true;
    t.kill();
    go->setActive(true);
    t = tweenScale(go->transform(), 1.f, 0.3f);
  } else if (visible && !any) {
    visible = false;
    t.kill();
    t = tweenScale(go->transform(), 0.f, 0.f).onComplete([g = go] {
      if (g) g->setActive(false);
    });
  }
}

void MainPanelButtons::describe(TypeBuilder<MainPanelButtons>& t) {
  TARVOK_STATE(t, visible);
  TARVOK_FIELDS(t, go, screen1, screen2, screen3, screen4);
}

// --- IntroSounds -----------------------------------------------------------------------------

void IntroSounds::SoundIntro() {
  if (worldPanel && worldPanel->activeInHierarchy()) return;
  if (AudioManager* audio = AudioManager::Instance()) audio->PlaySFX(soundIntro);
}

void IntroSounds::describe(TypeBuilder<IntroSounds>& t) {
  TARVOK_FIELDS(t, soundIntro, worldPanel);
  TARVOK_METHODS(t, SoundIntro);
}

}  // namespace tarvok
