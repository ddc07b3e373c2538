/*
 * Drives the screens that interrupt a level and the black fades that open and leave it. Each tick
 * compares the score with the next level's threshold, reads the pause button, checks for
 * interrupted play and, while a menu is up, turns touch input into focus moves. Pause, lose and
 * win stop the global time scale, so tweens that must run under them are unscaled. The exits share
 * one fade, whose completion sets the time scale back to 1 before loading. The flags dying,
 * showingNewLevel and leaving_ keep these flows from overlapping.
 */
#include "gameplay_ui/gameplay_menu_controller.h"

#include "core/audio_manager.h"
#include "core/names.h"
#include "gameplay_ui/gameplay_canvas_controller.h"
#include "gameplay_ui/narrative_handler.h"
#include "platform/application.h"
#include "platform/localization.h"
#include "platform/touch.h"

namespace tarvok {

namespace {
constexpr float kFadeTime = 1;
// Seconds rather than an opacity: it is the fade time handed to the tint's SetOn and SetOff.
constexpr float kPauseTint = 0.3f;
}  // namespace

void GameplayMenuController::describe(TypeBuilder<GameplayMenuController>& t) {
  TARVOK_FIELDS(t, eventSystem, blackImage, pausePanel, losePanel, loseMusic, winPanel, winMusic, gameplayCanvas,
                winText, congratsText, textPoints, textPointsNextPhase, levelUnlocked, loseBackground, nextPhase,
                youLose, score, options, levelsInfo, newLevelPopup, newLevelText, newLevelButtons, newLevelPopupResume,
                newLevelSound, newLevelMusic);
  TARVOK_STATE(t, showingNewLevel, alreadyShowed, dying, touchCanMove);
  TARVOK_FIELDS(t, timeToMove, tint, settingsScreen, controlsScreen);
  TARVOK_METHODS(t, ShowPause, Resume, ShowSettings, ShowControls, Restart, GoMenu, NotifyDiying, Die, Win);
}

void GameplayMenuController::onCreate() {
  // A tint assigned in the scene wins; the main camera's component is only the fallback, and the
  // tint may still be null after this.
  if (!tint) {
    if (SceneObject* camera = findWithTag(Tags::MainCamera.name()))
      tint = camera->getComponent<TintImageEffectScript>();
  }
  playerID = 0;
  player = &inputPlayer(playerID);
  // Opaque from creation, so the level is not seen before onStart begins the fade.
  if (blackImage) blackImage->color = Color{0, 0, 0, 1};
  // Opened straight by name (a test run, a designer's `--scene`), the level still records its
  // scores as its own; from the world map this names the level the marker already chose.
  if (levelsInfo) levelsInfo->SelectLevel(app().sceneName());
}

void GameplayMenuController::onStart() {
  if (winPanel) winPanel->object().setActive(false);
  if (newLevelPopup) newLevelPopup->object().setActive(false);
  if (blackImage) {
    // The level fades in. The cover lies over everything, the touch controls included: it lets
    // taps through while it clears and goes once clear, so that no one taps a see-through cover.
    blackImage->raycastTarget = false;
    // The callback holds a Ref because this tween is not bound to the object and may outlast it.
    // If an exit begins within this first second, leaving_ keeps the callback from hiding the
    // cover that the exit is darkening.
    tweenColor(*blackImage, Color{0, 0, 0, 0}, kFadeTime).onComplete([self = Ref<GameplayMenuController>(this)] {
      if (self && self->blackImage && !self->leaving_) self->blackImage->object().setActive(false);
    });
  }
  if (newLevelPopupResume) newLevelPopupResume->onClick.add([this] { popupResume(); });
}

bool GameplayMenuController::onLastLevel() const {
  // Missing level data counts as the last level, so after a false result callers may dereference
  // levelsInfo and index currentLevel + 1. With three levels, index 2 gives 2 >= 2, true. The cast
  // to int matters for an empty list: the bound becomes -1 instead of wrapping to a huge unsigned
  // number.
  return !levelsInfo || levelsInfo->currentLevel >= static_cast<int>(levelsInfo->levelInfo.size()) - 1;
}

bool GameplayMenuController::anyMenuOpen() const {
  for (const Ref<Screen>* s : {&pausePanel, &winPanel, &losePanel, &newLevelPopup, &settingsScreen, &controlsScreen}) {
    if (*s && (*s)->object().activeInHierarchy()) return true;
  }
  return false;
}

bool GameplayMenuController::dialogueRunning() const {
  for (NarrativeHandler* n : findAllComponents<NarrativeHandler>()) {
    // The handler clears started before it raises its points popup, so the popup needs its own
    // test to count as part of the dialogue.
    if (n->started || (n->pointsPopup && n->pointsPopup->activeInHierarchy())) return true;
  }
  return false;
}

bool GameplayMenuController::CanPauseNow() const { return !dying && !showingNewLevel && !leaving_ && !anyMenuOpen(); }

void GameplayMenuController::focus(SceneObject* widget) {
  // The widget becomes both the current selection and the first one, which touchNavigation falls
  // back to when the focus is lost.
  if (!eventSystem) return;
  eventSystem->setFirstSelected(widget);
  eventSystem->setSelected(widget);
}

void GameplayMenuController::frameTick() {
  // onLastLevel must come first, as it guards both the pointer and the + 1 index. alreadyShowed
  // limits the popup to one showing in this controller's lifetime, even though the score stays
  // above the threshold on later ticks.
  if (!onLastLevel() && !levelsInfo->IsNextUnclocked() && score &&
      score->value >= levelsInfo->levelInfo[levelsInfo->currentLevel + 1].pointsToUnlockThisLevel && !alreadyShowed)
    ShowNewLevelPopup();
  // A deliberate press may pause during a dialogue, unlike the interruption below. ShowPause
  // itself refuses while dying or during the new-level flow.
  if (player && player->getButtonDown(Actions::Pause) && pausePanel && !pausePanel->object().activeInHierarchy())
    ShowPause();
  // A lost window focus, a minimised window or the gamepad in use unplugged pauses the level,
  // unless a dialogue or another screen is up.
  if (playInterrupted() && CanPauseNow() && !dialogueRunning()) ShowPause();
  if (!anyMenuOpen()) return;
  touchNavigation();
}

void GameplayMenuController::touchNavigation() {
  TouchRegistry& touch = touchInput();
  const float h = touch.getAxis(TouchNames::Horizontal), v = touch.getAxis(TouchNames::Vertical);
  SceneObject* focused = eventSystem ? eventSystem->currentSelected() : nullptr;
  // With nothing focused, the first stick movement brings back the remembered widget, so there is
  // something to move from.
  if ((h != 0 || v != 0) && !focused && eventSystem) {
    eventSystem->setSelected(eventSystem->firstSelected.get());
    focused = eventSystem->currentSelected();
  }
  // A submit also re-arms movement, so the next step need not wait out the repeat delay.
  if (touch.getButtonDown(TouchNames::Submit) && focused) {
    eventSystem->executeSubmit();
    touchCanMove = true;
  }
  if (touch.getButtonDown(TouchNames::Cancel)) {
    // Cancel goes back one level: from settings or controls to the pause screen, and from there to
    // play. ShowPause closes both sub-screens itself.
    const bool subScreen = (settingsScreen && settingsScreen->object().activeInHierarchy()) ||
                           (controlsScreen && controlsScreen->object().activeInHierarchy());
    if (subScreen)
      ShowPause();
    else if (pausePanel && pausePanel->object().activeInHierarchy())
      Resume();
  }
  // Real time is used because the time scale is 0 under the pause, lose and win screens, where a
  // scaled clock would never re-arm the step.
  const float now = static_cast<float>(app().realTime());
  if (touchCanMove) {
    // The comparisons are strict, so a deflection of exactly the threshold does nothing. Vertical
    // is tested first and wins on a diagonal, giving one step at a time.
    const float t = TouchNames::AxisThreshold;
    std::optional<MoveDirection> dir;
    if (v > t)
      dir = MoveDirection::Up;
    else if (v < -t)
      dir = MoveDirection::Down;
    else if (h < -t)
      dir = MoveDirection::Left;
    else if (h > t)
      dir = MoveDirection::Right;
    if (dir && eventSystem) {
      eventSystem->executeMove(*dir);
      touchCanMove = false;
    }
  } else {
    // A held direction repeats once the summed time exceeds timeToMove. With 0.3 and ticks of
    // 0.125 s the sum runs 0.125, 0.25, 0.375, so the third tick re-arms and the fourth may step.
    moveCounter += now - timeStartup;
    if (moveCounter > timeToMove) {
      moveCounter = 0;
      touchCanMove = true;
    }
  }
  timeStartup = now;
}

void GameplayMenuController::ShowPause() {
  // Also the way back from settings and controls: the pause panel is inactive then, so the guard
  // lets the call through.
  if ((pausePanel && pausePanel->object().activeInHierarchy()) || showingNewLevel || dying) return;
  if (tint) tint->SetOn(kPauseTint);
  if (settingsScreen) settingsScreen->DisableScreen(nullptr);
  if (controlsScreen) controlsScreen->DisableScreen(nullptr);
  if (pausePanel) focus(pausePanel->EnableScreen());
  app().setTimeScale(0);
}

void GameplayMenuController::Resume() {
  if (tint) tint->SetOff(kPauseTint);
  if (pausePanel) pausePanel->DisableScreen(nullptr);
  if (eventSystem) eventSystem->setSelected(nullptr);
  app().setTimeScale(1);
}

void GameplayMenuController::ShowSettings() {
  // Only the panels are swapped; the tint and the stopped time carry over from ShowPause.
  if (pausePanel) pausePanel->DisableScreen(nullptr);
  if (settingsScreen) focus(settingsScreen->EnableScreen());
}

void GameplayMenuController::ShowControls() {
  if (pausePanel) pausePanel->DisableScreen(nullptr);
  if (controlsScreen) focus(controlsScreen->EnableScreen());
}

void GameplayMenuController::fadeToBlackThen(std::function<void()> then) {
  // Set before anything else: it blocks interruption pauses and tells the opening fade not to hide
  // the cover. Nothing in this class clears it again.
  leaving_ = true;
  if (!blackImage) {
    then();
    return;
  }
  // The opening fade deactivated the cover when it finished, so it has to be switched on again.
  blackImage->object().setActive(true);
  blackImage->raycastTarget = true;  // no second tap on the way out
  // Unscaled because exits can start from a screen that stopped time, where a scaled fade would
  // never complete and the scene would never load.
  tweenColor(*blackImage, Color{0, 0, 0, 1}, kFadeTime).setUnscaled().onComplete(std::move(then));
}

void GameplayMenuController::LoadScene(const std::string& sceneName, bool saveTime) {
  // The name is captured by value, since the callback runs after the fade, when the caller's
  // string may be gone.
  fadeToBlackThen([this, sceneName, saveTime] {
    app().setTimeScale(1);
    if (saveTime && options) options->savedTime = app().timeSinceSceneLoad();
    app().loadScene(sceneName);
  });
}

void GameplayMenuController::Restart() {
  fadeToBlackThen([] {
    app().setTimeScale(1);
    app().loadScene(app().sceneBuildIndex());
  });
}

void GameplayMenuController::GoMenu() {
  fadeToBlackThen([] {
    app().setTimeScale(1);
    app().loadScene("Menu");
  });
}

// From here on ShowPause and CanPauseNow refuse, so no pause screen can open between the hero's
// death and the lose screen that Die brings up.
void GameplayMenuController::NotifyDiying() { dying = true; }

void GameplayMenuController::ShowNewLevelPopup() {
  // Stays true until popupResume's ramp has ended, so a pause cannot compete with the time-scale
  // tweens in between.
  showingNewLevel = true;
  alreadyShowed = true;
  if (levelsInfo && score) levelsInfo->MaxPoints(score->value);
  if (tint) tint->SetOnNewLevel(2);
  if (newLevelSound) {
    if (AudioManager* audio = AudioManager::Instance()) audio->PlaySFX(newLevelSound);
  }
  tweenTimeScale(0, 1.5f).from(1.f).setEase(Ease::Linear);
  // Two seconds outlast the 1.5 second slowdown. The delay is unscaled because time is stopping
  // meanwhile, and bound to the object because the callback uses this.
  delayedCall(2,
              [this] {
                // The buttons stay hidden while the text types out; its completion shows them and
                // only then gives Resume the focus.
                if (newLevelButtons) newLevelButtons->setActive(false);
                if (newLevelPopup) newLevelPopup->EnableScreen();
                if (AudioManager* audio = AudioManager::Instance()) audio->ChangeMusic(newLevelMusic, true, 0);
                if (newLevelText) {
                  newLevelText->play(
                      localization().translate("NewLevelPopup"), 30,
                      [this] {
                        if (newLevelButtons) newLevelButtons->setActive(true);
                        if (newLevelPopupResume) focus(&newLevelPopupResume->object());
                      },
                      true);
                }
              })
      .setUnscaled()
      .bindTo(object());
}

void GameplayMenuController::popupResume() {
  if (newLevelPopup) newLevelPopup->object().setActive(false);
  delayedCall(1,
              [this] {
                if (tint) tint->SetOffNewLevel(2);
                // One second after the popup closes, time climbs from 0 to 1 over two seconds.
                // Pausing is allowed again only at the end, otherwise the running ramp would
                // overwrite the pause's zero.
                tweenTimeScale(1, 2).from(0.f).setEase(Ease::Linear).bindTo(object()).onComplete([this] {
                  showingNewLevel = false;
                  app().setTimeScale(1);
                });
              })
      .setUnscaled()
      .bindTo(object());
}

void GameplayMenuController::Die() {
  if (gameplayCanvas) gameplayCanvas->setActive(false);
  // SetOnDie returns false when tinting cannot run, and the plain background then takes the tint's
  // place.
  const bool tinted = tint && tint->SetOnDie(0);
  if (loseBackground) loseBackground->setActive(!tinted);
  const int s = score ? score->value : 0;
  if (textPoints) textPoints->setText(GameplayCanvasController::Padded(s));
  // The unlock test sees the progress as it was before this score is stored.
  const bool unlocked = levelsInfo && levelsInfo->UnlockNext(s);
  if (levelsInfo) levelsInfo->MaxPoints(s);
  // The next level's threshold is shown if this run unlocked it or it is still locked. If it was
  // unlocked earlier, or there is no next level, youLose appears instead.
  const bool showNext = !onLastLevel() && (unlocked || !levelsInfo->IsNextUnclocked());
  if (showNext && textPointsNextPhase)
    textPointsNextPhase->setText(
        GameplayCanvasController::Padded(levelsInfo->levelInfo[levelsInfo->currentLevel + 1].pointsToUnlockThisLevel));
  if (nextPhase) nextPhase->setActive(showNext);
  if (youLose) youLose->setActive(!showNext);
  if (unlocked && levelUnlocked) {
    levelUnlocked->object().setActive(true);
    Transform& t = levelUnlocked->transform();
    levelUnlockedPulse_ = sequence();
    // One cycle lasts 0.2 + 0.2 + 3 = 3.4 seconds and repeats until the sequence is stopped,
    // unscaled because Die stops time below.
    levelUnlockedPulse_.append(tweenScale(t, 1.2f, 0.2f)).append(tweenScale(t, 1.f, 0.2f)).appendInterval(3);
    levelUnlockedPulse_.setLoops(-1).setUnscaled();
  }
  if (losePanel) {
    SceneObject* first = losePanel->EnableScreen();
    if (eventSystem) eventSystem->setFirstSelected(first);
  }
  if (AudioManager* audio = AudioManager::Instance()) audio->ChangeMusic(loseMusic, true, 1);
  if (eventSystem) eventSystem->setSelected(eventSystem->firstSelected.get());
  app().setTimeScale(0);
}

void GameplayMenuController::Win() {
  if (gameplayCanvas) gameplayCanvas->setActive(false);
  if (tint) tint->SetOnEnd(0.3f);
  if (winText) {
    _tweener = &winText->characterTweener();
    int n = 0;  // characters, not bytes
    // UTF-8 continuation bytes have the top bits 10 and are skipped. "Olé" takes four bytes, but
    // the last one, A9, masks to 80, so n is 3.
    for (unsigned char c : winText->text()) n += (c & 0xC0) != 0x80;
    winTitle_ = sequence();
    for (int i = 0; i <= n; ++i) {
      // Starts are spread over half a second whatever the length: with n = 4 neighbours begin 0.1
      // s apart, which makes a wave. The + 1 also keeps an empty title from dividing by zero.
      const float at = 0.5f * static_cast<float>(i) / static_cast<float>(n + 1);
      winTitle_.insert(at, _tweener->punchScale(i, Vec3(0.5f), 2, 3, 1));
      winTitle_.insert(at, _tweener->punchPosition(i, Vec3(0, 20, 0), 2, 3, 1));
    }
    winTitle_.setLoops(-1, LoopType::Incremental).setUnscaled();
  }
  if (AudioManager* audio = AudioManager::Instance()) audio->ChangeMusic(winMusic, true, 0.2f);
  if (winPanel) focus(winPanel->EnableScreen());
  app().setTimeScale(0);
  if (congratsText) congratsText->play(localization().translate("Congrats"), 30, {}, true);
}

}  // namespace tarvok
