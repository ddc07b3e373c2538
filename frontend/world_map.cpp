/*
 * Drives the world map: the figure walks to the focused level marker, each marker shows its level
 * and starts it or explains why it is locked, and a button opens the leaderboards. Markers read
 * their state from the shared levelsInfo, write the focused level back to it, and leave scene
 * loading to MenuController. The figure only follows the focus and never sets it. Listeners are
 * tracked by id, with 0 meaning none, so each component removes its own and adds no duplicates.
 */
#include "frontend/world_map.h"

#include <fmt/format.h>

#include <cmath>

#include "core/helpers.h"
#include "platform/application.h"
#include "platform/game_services.h"
#include "platform/localization.h"
#include "platform/touch.h"

namespace tarvok {

namespace {
std::string tr(std::string_view term) { return localization().translate(term, true); }
}  // namespace

// Pads with zeros to a width of seven: 1250 becomes 0001250. Longer numbers are not cut, and a
// minus sign takes one of the seven places.
std::string SevenDigits(int value) { return fmt::format("{:07d}", value); }

// --- PlayerWorld -----------------------------------------------------------------------------

void PlayerWorld::onCreate() {
  playerID = inputModule && !inputModule->playerIds.empty() ? inputModule->playerIds.front() : 0;
  player = &inputPlayer(playerID);
}

void PlayerWorld::onEnable() {
  // Drops a walk left over from before the map was hidden, so the figure stays at the first
  // button.
  walkPending_ = false;
  if (playerTransform && firstButtonTransform) playerTransform->setPosition(firstButtonTransform->position());
}

bool PlayerWorld::directionHeld() const {
  const TouchRegistry& touch = touchInput();
  const float tv = touch.getAxis("TouchVertical"), th = touch.getAxis("TouchHorizontal");
  const float uv = player ? player->getAxis("UIVertical") : 0, uh = player ? player->getAxis("UIHorizontal") : 0;
  // Touch has to pass 0.5 either way, while any non-zero value on the player's own axes counts.
  return tv > 0.5f || uv > 0 || tv < -0.5f || uv < 0 || th < -0.5f || uh < 0 || th > 0.5f || uh > 0;
}

void PlayerWorld::frameTick() {
  // The walk heads for the widget focused after the UI step of the frame that started it, so it
  // follows the move that same direction made.
  if (walkPending_) {
    walkPending_ = false;
    // An assigned event system wins; otherwise the current one is used.
    EventSystem* events = eventSystem ? eventSystem.get() : EventSystem::current();
    SceneObject* target = events ? events->currentSelected() : nullptr;
    if (playerTransform && target) {
      const Vec3 to = target->transform().position();
      // The figure (the children) faces the way it walks: turned round about y for a walk left.
      const float dx = to.x - playerTransform->position().x;
      // Sideways distances up to 0.5 keep the old facing, so a nearly vertical walk does not flip
      // the figure. A dx of -3 turns the children to 180 degrees, a dx of 3 to 0.
      if (std::abs(dx) > 0.5f) {
        for (Transform* part : playerTransform->children()) part->setLocalEulerAngles({0, dx < 0 ? 180.f : 0.f, 0});
      }
      tweenMove(*playerTransform, to, 0.5f);
    }
  }
  if (touchCanMove) {
    // No walk under the leaderboards screen, which holds the input.
    if (!directionHeld() || gameServices().leaderboardsShown()) return;
    touchCanMove = false;
    // Only marks the walk; the next frame reads the focus and starts the tween. Another walk has
    // to wait until moveCounter has passed timeToMove.
    walkPending_ = true;
  } else {
    moveCounter += app().deltaTime();
    if (moveCounter > timeToMove) {
      moveCounter = 0;
      touchCanMove = true;
    }
  }
}

void PlayerWorld::describe(TypeBuilder<PlayerWorld>& t) {
  TARVOK_FIELDS(t, playerTransform, eventSystem, firstButtonTransform);
  TARVOK_STATE(t, touchCanMove);
  TARVOK_FIELDS(t, timeToMove);
  TARVOK_STATE(t, moveCounter);
  TARVOK_FIELDS(t, inputModule);
  TARVOK_STATE(t, playerID);
}

// --- ChangeLevelNameOnSelected ---------------------------------------------------------------

bool ChangeLevelNameOnSelected::unlocked() const { return levelsInfo && levelsInfo->IsUnlocked(levelIndex); }

void ChangeLevelNameOnSelected::onStart() { player = &inputPlayer(0); }

void ChangeLevelNameOnSelected::onEnable() {
  // The levels data is initialised before the lock state is read from it.
  if (levelsInfo) levelsInfo->Init();
  const bool open = unlocked();
  Button* button = getComponent<Button>();
  if (button) {
    // Removes an earlier listener first, so one click never acts twice. The lock state is captured
    // here, so a level unlocked later changes its click action at the next enable.
    if (clickListener_) button->onClick.remove(clickListener_);
    clickListener_ = button->onClick.add([self = Ref<ChangeLevelNameOnSelected>(this), open] {
      if (!self) return;
      if (open)
        self->StartLevel();
      else
        self->TogglePopup();
    });
  }
  if (!open && lockSprite) {
    if (Image* image = getComponent<Image>()) image->setSprite(lockSprite);
  }
  ShowText();
}

void ChangeLevelNameOnSelected::onDisable() {
  // Only this marker's own listener goes: the button keeps what other components added (its sound).
  if (Button* button = getComponent<Button>(); button && clickListener_) button->onClick.remove(clickListener_);
  clickListener_ = 0;
  dropPopupListener();
}

void ChangeLevelNameOnSelected::dropPopupListener() {
  // The popup's button may also carry other listeners, so only the one with this marker's id is
  // removed.
  if (Button* b = popup ? popup->getComponent<Button>() : nullptr; b && popupListener_)
    b->onClick.remove(popupListener_);
  popupListener_ = 0;
}

void ChangeLevelNameOnSelected::StartLevel() {
  // Set before the scene loads, so that MenuController::onStart sees it when the menu next starts
  // and opens the levels screen instead of the intro.
  if (options) options->skipToLevels = true;
  if (menuController) menuController->LoadNarrative(sceneName);
}

void ChangeLevelNameOnSelected::TogglePopup() {
  showingPopup = !showingPopup;
  PopupBehaviour();
}

void ChangeLevelNameOnSelected::ShowText() {
  if (levelsInfo) levelsInfo->Init();
  if (locker) locker->setActive(!unlocked());
}

void ChangeLevelNameOnSelected::onSelect() {
  // An index outside the list changes neither the current level nor the text.
  if (!levelsInfo || levelIndex < 0 || levelIndex >= static_cast<int>(levelsInfo->levelInfo.size())) return;
  levelsInfo->Init();
  // Follows the focus even when the level is locked; the lock only affects the text below and the
  // click.
  levelsInfo->currentLevel = levelIndex;
  if (!levelText) return;
  const LevelInfo& level = levelsInfo->levelInfo[static_cast<std::size_t>(levelIndex)];
  if (unlocked())
    levelText->setText(fmt::format("{0} - {1} {2}", tr(level.name), level.maxPoints, tr("Points")));
  else
    levelText->setText(tr(level.name) + " - " + tr("Locked"));
}

void ChangeLevelNameOnSelected::frameTick() {
  if (!showingPopup) return;
  // Back closes the note through the touch button or the player's cancel button, and is read only
  // while this marker's note is open.
  const bool cancel = touchInput().getButtonDown("TouchCancel") || (player && player->getButtonDown("UICancel"));
  if (!cancel) return;
  showingPopup = false;
  PopupBehaviour();
}

void ChangeLevelNameOnSelected::PopupBehaviour() {
  if (!popup) return;
  if (showingPopup) {
    // The record comes from the level before, so index 0 has none and leaves the texts as they
    // are. For index 2 the points to unlock come from entry 2, the phase number is 2 and the
    // record comes from entry 1.
    if (levelsInfo && levelIndex >= 1 && levelIndex < static_cast<int>(levelsInfo->levelInfo.size())) {
      const auto& levels = levelsInfo->levelInfo;
      if (txtPoints) txtPoints->setText(SevenDigits(levels[std::size_t(levelIndex)].pointsToUnlockThisLevel));
      if (txtInPhase) txtInPhase->setText(fmt::format("{0} {1}", tr("InPhase"), levelIndex));
      if (txtRecord)
        txtRecord->setText(tr("RecordUntil") + " " + SevenDigits(levels[std::size_t(levelIndex - 1)].maxPoints));
    }
    // A closing tween still running would deactivate the popup when it completes, so it is stopped
    // before the popup is shown.
    t.kill();
    popup->setActive(true);
    t = tweenScale(popup->transform(), 1.f, kPopupTime);
    // A tap on the note closes it too: the menus of a touch screen have no back button of their own.
    if (Button* b = popup->getComponent<Button>(); b && !popupListener_) {
      popupListener_ = b->onClick.add([self = Ref<ChangeLevelNameOnSelected>(this)] {
        if (self && self->showingPopup) self->TogglePopup();
      });
    }
  } else {
    // Removed before the shrink starts, so taps on the shrinking note no longer reach this marker.
    dropPopupListener();
    t.kill();
    // Deactivation waits for the end of the shrink; doing it now would hide the animation.
    t = tweenScale(popup->transform(), 0.f, kPopupTime).onComplete([p = popup] {
      if (p) p->setActive(false);
    });
  }
}

void ChangeLevelNameOnSelected::describe(TypeBuilder<ChangeLevelNameOnSelected>& t) {
  TARVOK_FIELDS(t, levelText, locker, levelIndex, levelsInfo, menuController, sceneName, lockSprite, options, popup,
                txtPoints, txtInPhase, txtRecord);
  TARVOK_STATE(t, showingPopup);
  TARVOK_METHODS(t, ShowText, PopupBehaviour);
}

// --- LeaderboardsButton ----------------------------------------------------------------------

void LeaderboardsButton::onCreate() {
  if (Button* b = getComponent<Button>()) {
    b->onClick.add([self = Ref<LeaderboardsButton>(this)] {
      if (self) self->OpenLeaderboard();
    });
  }
}

void LeaderboardsButton::onStart() { eventSystem = EventSystem::current(); }

void LeaderboardsButton::frameTick() {
  if (!eventSystem) return;
  SceneObject* focused = eventSystem->currentSelected();
  SceneObject* own = &object();
  // Remembers the last focus that was not this button, including no focus at all, and hands it
  // back below. The button can be clicked but does not keep the focus.
  if (focused != own && focused != savedGO.get()) savedGO = focused;
  if (focused == own) eventSystem->setSelected(savedGO.get());
}

void LeaderboardsButton::stopWaiting() {
  if (loginListener_) gameServices().userLoginSucceeded.remove(loginListener_);
  loginListener_ = 0;
}

void LeaderboardsButton::OpenLeaderboard() {
  // Drops an earlier wait, so repeated clicks before the login leave one listener and open the
  // leaderboards once.
  stopWaiting();
  GameServices& services = gameServices();
  if (services.initialized()) {
    services.showLeaderboards();
    return;
  }
  services.start();
  loginListener_ = services.userLoginSucceeded.add([self = Ref<LeaderboardsButton>(this)] {
    if (self) self->OnUserLoginSucceeded();
  });
}

void LeaderboardsButton::OnUserLoginSucceeded() {
  // The wait is for a single login; without this, a later login would open the leaderboards
  // unasked.
  stopWaiting();
  if (gameServices().initialized()) gameServices().showLeaderboards();
}

// The login signal belongs to the game services, not to this object, so a pending listener is
// taken off here.
void LeaderboardsButton::onDestroy() { stopWaiting(); }

void LeaderboardsButton::describe(TypeBuilder<LeaderboardsButton>& t) {
  TARVOK_STATE(t, savedGO, eventSystem);
  TARVOK_METHODS(t, OpenLeaderboard, OnUserLoginSucceeded);
}

}  // namespace tarvok
