/*
 * Plays a list of dialogue entries one at a time. StartSecuence stops the hero, sends the HUD away
 * and shows the box; NextSecuence presents one entry, and frameTick moves on at a submit or ends
 * everything at a cancel. EndSecuence runs the caller's action, then either releases the hero and
 * HUD or first raises a popup with the next level's points, whose closing releases them. The
 * started flag covers the lines only; the popup's own active state marks the phase after them.
 */
#include "gameplay_ui/narrative_handler.h"

#include "core/audio_manager.h"
#include "core/helpers.h"
#include "core/names.h"
#include "platform/localization.h"
#include "platform/touch.h"
#include "platform/tween.h"

namespace tarvok {

namespace {
constexpr float kCharactersPerSecond = 20;
constexpr float kTintTime = 0.3f;
}  // namespace

void NarrativeHandler::describe(TypeBuilder<NarrativeHandler>& t) {
  TARVOK_FIELDS(t, secuence, startOnAwake, boxTransform, text, textTypewriter, textTransform, image, button,
                buttonRectTransform, playerController, gameplayCanvasController, delay, resetTime, tint, levelsInfo,
                pointsPopup, pointsSound, txtPoints);
  TARVOK_STATE(t, started, pointer, textFinished);
}

void NarrativeHandler::onStart() {
  if (text) {
    textTransform = text->getComponent<RectTransform>();
    textTypewriter = text->getComponent<Typewriter>();
  }
  if (button) {
    // It is the button's parent that gets turned with the box, not the button itself.
    if (Transform* parent = button->transform().parent())
      buttonRectTransform = parent->object().getComponent<RectTransform>();
  }
  playerID = 0;
  player = &inputPlayer(playerID);
  if (startOnAwake) StartSecuence({});
}

void NarrativeHandler::StartSecuence(std::function<void()> action) {
  pointer = 0;
  if (tint) tint->SetOn(kTintTime);
  if (playerController) playerController->FullStop();
  if (gameplayCanvasController) gameplayCanvasController->StartSecuence();
  myAction = std::move(action);
  if (text) text->setText("");
  for (Component* c : {static_cast<Component*>(boxTransform.get()), static_cast<Component*>(image.get()),
                       static_cast<Component*>(text.get())}) {
    if (c) c->object().setActive(true);
  }
  // Must precede NextSecuence: with no entries that call ends the dialogue at once and clears the
  // flag, and setting it afterwards would leave it stuck on.
  started = true;
  NextSecuence();
}

void NarrativeHandler::NextSecuence() {
  // The pointer names the next entry to show. With two entries, the first two calls show 0 and 1
  // and the third ends the dialogue; a missing asset counts as zero entries.
  const int count = secuence ? static_cast<int>(secuence->info.size()) : 0;
  if (pointer >= count) {
    started = false;
    EndSecuence();
    return;
  }
  // Cleared before play, whose completion callback sets it; the other order could wipe out a
  // completion.
  textFinished = false;
  const NarrativeSecuence::NarrativeInfo& e = secuence->info[pointer];
  const std::string line = localization().translate(e.text);
  if (textTypewriter) {
    textTypewriter->play(line, kCharactersPerSecond, [self = Ref<NarrativeHandler>(this)] {
      if (self) self->textFinished = true;
    });
  } else {
    if (text) text->setText(line);
    textFinished = true;
  }
  if (e.audio) {
    if (AudioManager* audio = AudioManager::Instance()) audio->PlaySFX(e.audio);
  }
  if (image) image->setSprite(e.image);
  // A speaker on the right mirrors the box, its text, its marker and the portrait.
  const Vec3 turn{0, e.left ? 0.f : 180.f, 0};
  for (Component* c : {static_cast<Component*>(boxTransform.get()), static_cast<Component*>(textTransform.get()),
                       static_cast<Component*>(buttonRectTransform.get()), static_cast<Component*>(image.get())}) {
    if (c) c->transform().setLocalEulerAngles(turn);
  }
  ++pointer;
}

bool NarrativeHandler::pressed(const char* action, const char* touch) const {
  return (player && player->getButtonDown(action)) || touchInput().getButtonDown(touch);
}

void NarrativeHandler::frameTick() {
  const bool submit = pressed(Actions::UISubmit, TouchNames::Submit);
  const bool cancel = pressed(Actions::UICancel, TouchNames::Cancel);
  auto popupReady = [&] {
    if (!pointsPopup || !pointsPopup->activeInHierarchy()) return false;
    const Vec3 s = pointsPopup->transform().localScale();
    // Exact equality holds only at the tween's end value, so presses during the grow, or once the
    // shrink is under way, are ignored.
    return s.x == 1 && s.y == 1 && s.z == 1;  // its grow has finished
  };
  // Tested ahead of started, which is already false when EndSecuence raises the popup.
  if ((submit || cancel) && popupReady()) {
    closePopup();
    return;
  }
  if (!started) return;
  if (submit) {
    if (pointsPopup && pointsPopup->activeInHierarchy()) {
      if (popupReady()) closePopup();
    } else if (textFinished) {
      NextSecuence();
    } else if (textTypewriter) {
      // The first submit completes the line and the next one advances. The flag is set here too,
      // so advancing does not rely on skip reporting completion.
      textTypewriter->skip();
      textFinished = true;
    }
  }
  // started is tested again because the submit above may have ended the dialogue in this same
  // tick, and EndSecuence must not run twice.
  if (cancel && started) {
    started = false;
    EndSecuence();
  }
}

void NarrativeHandler::closePopup() {
  tweenScale(pointsPopup->transform(), 0.f, kPopupTime).bindTo(object()).onComplete([this] {
    if (pointsPopup) pointsPopup->setActive(false);
    release();
  });
}

void NarrativeHandler::release() {
  if (playerController) playerController->RecoverFromStop();
  if (gameplayCanvasController) gameplayCanvasController->EndSecuence({}, false, resetTime);
}

void NarrativeHandler::EndSecuence() {
  if (tint) tint->SetOff(kTintTime);
  if (myAction) {
    // Moved out and cleared before the call, so the action runs once and a new one set from inside
    // it is not erased.
    auto action = std::move(myAction);
    myAction = {};
    action();
  }
  if (boxTransform) boxTransform->object().setActive(false);
  // The range test precedes the + 1 lookup: with five levels, index 3 passes (3 < 4) and index 4
  // does not.
  const bool nextLocked = levelsInfo && levelsInfo->currentLevel < static_cast<int>(levelsInfo->levelInfo.size()) - 1 &&
                          !levelsInfo->IsUnlocked(levelsInfo->currentLevel + 1);
  if (nextLocked && pointsPopup) {
    if (txtPoints)
      txtPoints->setText(GameplayCanvasController::Padded(
          levelsInfo->levelInfo[levelsInfo->currentLevel + 1].pointsToUnlockThisLevel));
    // Zero scale before activation avoids a flash at full size and keeps popupReady false until
    // the grow ends.
    pointsPopup->transform().setLocalScale({0, 0, 0});
    pointsPopup->setActive(true);
    if (pointsSound) {
      if (AudioManager* audio = AudioManager::Instance()) audio->PlaySFX(pointsSound);
    }
    tweenScale(pointsPopup->transform(), 1.f, kPopupTime);
    return;  // the hero stays stopped and the HUD away until the popup is closed
  }
  if (pointsPopup) pointsPopup->setActive(false);
  release();
}

}  // namespace tarvok
