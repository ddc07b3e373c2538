/*
 * Draws the level's HUD by polling shared values once per tick: time, score and lives are compared
 * with what was last shown, and a difference starts an animation. onStart builds the row of hearts
 * and sets prevLives, which frameTick then relies on to tell a loss from a gain. The two side
 * panels are moved by a separate pair of calls: StartSecuence sends them away, EndSecuence brings
 * them back through closeSequence. options->savedTime links the two halves, since EndSecuence can
 * move the zero point of the timer that frameTick displays.
 */
#include "gameplay_ui/gameplay_canvas_controller.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "core/audio_manager.h"
#include "platform/application.h"

namespace tarvok {

void GameplayCanvasController::describe(TypeBuilder<GameplayCanvasController>& t) {
  TARVOK_FIELDS(t, background, heart, lives, maxLives);
  TARVOK_STATE(t, hearts, prevLives);
  TARVOK_FIELDS(t, textTime, textPoints, lockImage, pointToUnlock, options, character, tarvokHurt, tarvokSprites,
                leftPart, rightPart, fight, fightGO, fightSound, score, levelsInfo);
  TARVOK_STATE(t, savedScore, launchedNewLevel);
  TARVOK_METHODS(t, SetCharacterImage, HurtImage, StartSecuence);
}

std::string GameplayCanvasController::Padded(int value) { return fmt::format("{:07d}", value); }

// 75.25 gives s = 75, so minutes 1, seconds 15 and millis 250: "01:15:250".
std::string GameplayCanvasController::FormatTime(float time) {
  const int s = static_cast<int>(time);  // toward zero
  const int minutes = s / 60, seconds = s % 60;
  const double millis = std::fmod(static_cast<double>(time) * 1000.0, 1000.0);
  return fmt::format("{:02d}:{:02d}:{:03d}", minutes, seconds, static_cast<int>(std::round(millis)));
}

// Also true without levelsInfo, so a false result lets callers read levelInfo[currentLevel + 1].
// The cast to int matters: an empty list gives -1 here instead of wrapping round.
bool GameplayCanvasController::onLastLevel() const {
  return !levelsInfo || levelsInfo->currentLevel >= static_cast<int>(levelsInfo->levelInfo.size()) - 1;
}

void GameplayCanvasController::onStart() {
  const int n = lives ? std::max(lives->value, 0) : 0;
  hearts.assign(static_cast<std::size_t>(n), Ref<SceneObject>());
  prevLives = lives ? lives->value : 0;
  SetCharacterImage();
  // The last heart first: left to right they run from index n - 1 to index 0, lost first.
  for (int i = n - 1; i >= 0 && heart && background; --i) hearts[i] = instantiate(heart, background->transform());
  // The row grows by one heart's width per heart.
  if (n > 0 && hearts[0]) {
    if (auto* r = hearts[0]->getComponent<RectTransform>(); r && background)
      background->sizeDelta.x += n * r->sizeDelta.x;
  }
  if (pointToUnlock) {
    // The block around the label is hidden when there is no next level or it is already open.
    if (onLastLevel() || !levelsInfo || levelsInfo->IsNextUnclocked()) {
      if (Transform* block = pointToUnlock->transform().parent()) block->object().setActive(false);
    } else {
      pointToUnlock->setText(Padded(levelsInfo->levelInfo[levelsInfo->currentLevel + 1].pointsToUnlockThisLevel));
    }
  }
}

// With a maximum of 5, half is 2.5: 3 lives show sprite 0, 2 show sprite 1, and 0 shows sprite 2.
// Without maxLives the half is 0, so any positive count shows sprite 0.
void GameplayCanvasController::SetCharacterImage() {
  if (!character || tarvokSprites.size() < 3 || !lives) return;
  const int l = lives->value;
  const float m = maxLives ? static_cast<float>(maxLives->value) : 0.f;
  if (l <= 0)
    character->setSprite(tarvokSprites[2]);
  else if (m * 0.5f >= static_cast<float>(l))
    character->setSprite(tarvokSprites[1]);
  else
    character->setSprite(tarvokSprites[0]);
}

void GameplayCanvasController::HurtImage() {
  if (character) character->setSprite(tarvokHurt);
  // A second hit within 0.3 s restarts the delay; otherwise the first hit's pending call would end
  // the hurt sprite early.
  cancelInvoke(&GameplayCanvasController::SetCharacterImage);
  invoke(&GameplayCanvasController::SetCharacterImage, 0.3f);
}

namespace {
// The text between the first and second ':' (the seconds), or nothing when there is none.
std::string secondsField(const std::string& s) {
  const auto a = s.find(':');
  if (a == std::string::npos) return {};
  const auto b = s.find(':', a + 1);
  return s.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1);
}
}  // namespace

void GameplayCanvasController::frameTick() {
  // 1. The timer; the label shakes once a displayed second.
  if (textTime) {
    const float t = app().timeSinceSceneLoad() - (options ? options->savedTime : 0.f);
    // The label itself remembers the last second shown, so it has to be read before setText
    // overwrites it.
    const std::string text = FormatTime(t);
    // A label that holds no seconds field yet counts as changed, so the timer shows from the start.
    const std::string shownSeconds = secondsField(textTime->text());
    if (shownSeconds.empty() || secondsField(text) != shownSeconds)
      shakeScale(textTime->transform(), 0.3f, 0.2f, 5, 90, true);
    textTime->setText(text);
  }
  // 2-4. The score and its pulse.
  const int s = score ? score->value : 0;
  if (textPoints) textPoints->setText(Padded(s));
  if (s != savedScore && textPoints) {
    // A pulse still running is dropped, so two sequences never pull at the same scale.
    textSequence.kill();
    textSequence = sequence();
    textSequence.append(tweenScale(textPoints->transform(), 1.2f, 0.2f))
        .append(tweenScale(textPoints->transform(), 1.f, 0.2f));
    // onLastLevel comes first because it guards the levelsInfo access below. The flag keeps the
    // unlock fade from starting again as the score climbs further.
    if (!onLastLevel() && !launchedNewLevel &&
        s >= levelsInfo->levelInfo[levelsInfo->currentLevel + 1].pointsToUnlockThisLevel) {
      launchedNewLevel = true;
      if (lockImage) tweenAlpha(*lockImage, 1, 0.3f);
      if (pointToUnlock) tweenColor(*pointToUnlock, Color{1, 1, 1, 1}, 0.3f);
    }
  }
  savedScore = s;
  // 5-6. Lives: one heart animates per change, the one standing for the new count.
  if (!lives) return;
  const int p = prevLives, l = lives->value, n = static_cast<int>(hearts.size());
  if (p == l || l < 0) return;
  if (p < l) {
    // A gain counts from the old value, a loss from the new one, so both reach the same heart:
    // with 3 hearts, going from 2 to 1 explodes index 1, and going from 1 to 2 recovers index 1.
    // Lives gained beyond the starting row give a negative index and animate nothing.
    const int i = n - 1 - p;
    if (i >= 0 && i < n && hearts[i]) {
      if (auto* a = hearts[i]->getComponent<Animator>()) a->setTrigger("Recover");
    }
    SetCharacterImage();
  } else {
    const int i = n - 1 - l;
    if (i >= 0 && i < n) {
      HurtImage();
      if (hearts[i]) {
        if (auto* a = hearts[i]->getComponent<Animator>()) a->setTrigger("Explode");
      }
    }
  }
  prevLives = l;
}

void GameplayCanvasController::StartSecuence() {
  auto slide = [](Ref<RectTransform> part, float inward, float away) {
    if (!part) return;
    // The panel is tested again on completion, as it may have gone during the first half second.
    tweenAnchorPosX(*part, inward, 0.5f).onComplete([part, away] {
      if (part) tweenAnchorPosX(*part, away, 0.2f);
    });
  };
  slide(leftPart, 70, -1000);
  slide(rightPart, -70, 1000);
}

// Runs action and closes the banner after the shake, or before returning when withShake is false
// or fight is unset.
void GameplayCanvasController::EndSecuence(std::function<void()> action, bool withShake, bool resetTime) {
  object().setActive(true);
  if (fightGO) fightGO->setActive(true);
  if (fightSound) {
    if (AudioManager* audio = AudioManager::Instance()) audio->PlaySFX(fightSound);
    fightSound = AudioClipRef();  // the banner sounds once a scene
  }
  if (textTime) textTime->object().setActive(true);
  if (resetTime && options) options->savedTime = app().timeSinceSceneLoad();
  if (withShake && fight) {
    // The callback uses this, hence the binding of the shake to the HUD's own object.
    shakePosition(fight->transform(), 1, 30, 20, 90, false, true)
        .bindTo(object())
        .onComplete([this, action = std::move(action)] { closeSequence(action); });
  } else {
    closeSequence(action);
  }
}

// An empty action is allowed. It runs while the banner is still active, before the panels start
// back.
void GameplayCanvasController::closeSequence(const std::function<void()>& action) {
  if (action) action();
  if (fightGO) fightGO->setActive(false);
  auto slideBack = [](Ref<RectTransform> part, float inward) {
    if (!part) return;
    // StartSecuence in reverse: 0.2 s to the inward offset, then 0.5 s to rest at 0.
    tweenAnchorPosX(*part, inward, 0.2f).onComplete([part] {
      if (part) tweenAnchorPosX(*part, 0, 0.5f);
    });
  };
  slideBack(leftPart, 70);
  slideBack(rightPart, -70);
}

}  // namespace tarvok
