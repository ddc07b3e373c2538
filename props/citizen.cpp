/*
 * Draws a citizen's look at start and turns the hero's touch into a single capture. The look also
 * settles `male`, which later picks the voice list. The trigger handler starts the animation and
 * sounds, while score and removal wait for the animation's calls.
 */
#include "props/citizen.h"

#include "core/audio_manager.h"
#include "platform/application.h"
#include "platform/sprites.h"
#include "player/player_controller.h"

namespace tarvok {

namespace {
constexpr float kRemoveDelay = 2;  // seconds from vanishing to removal
}

void Citizen::describe(TypeBuilder<Citizen>& t) {
  TARVOK_FIELDS(t, commonSound, maleSounds, femaleSounds, points, pointsText, score);
  TARVOK_STATE(t, male);
  TARVOK_METHODS(t, ShowPoints, Destroy);
}

// Upper bounds are inclusive: 100 still gives "Citi1Idle", 101 gives "Citi2Idle", and anything
// above 400 falls through to "Citi5Idle".
Citizen::Look Citizen::LookFor(int a) {
  if (a <= 100) return {"Citi1Idle", false};
  if (a <= 200) return {"Citi2Idle", false};
  if (a <= 300) return {"Citi3Idle", true};
  if (a <= 400) return {"Citi4Idle", false};
  return {"Citi5Idle", true};
}

void Citizen::onStart() {
  Random& random = app().random();
  // Reseeds the application's generator from its own draw, so later draws by other users follow
  // from this seed too.
  random.reseed(static_cast<std::uint64_t>(random.range(0, 10000)));
  const Look look = LookFor(random.range(0, 500));
  male = look.male;
  if (Animator* animator = getComponent<Animator>()) animator->play(look.state);
  near.add(transform(), 3);
}

void Citizen::onTriggerEnter(Collider& other) {
  if (!other.object().getComponent<PlayerController>()) return;
  // Captured once: the collider going off also drops the hero's other collider entering now.
  if (Collider* own = getComponent<Collider>()) {
    if (!own->enabled()) return;
    own->setEnabled(false);
  }
  if (Animator* animator = getComponent<Animator>()) animator->setTrigger("Capture");
  near.remove();
  AudioManager* audio = AudioManager::Instance();
  // The capture is already complete here; without an audio manager it is merely silent.
  if (!audio) return;
  audio->PlaySFX(commonSound);
  const std::vector<AudioClipRef>& voices = male ? maleSounds : femaleSounds;
  if (!voices.empty())
    audio->PlaySFX(voices[static_cast<std::size_t>(app().random().range(0, static_cast<int>(voices.size())))]);
}

void Citizen::ShowPoints() {
  // Adds on every call, label or not; 50 points show as "+50".
  if (score) score->value += points;
  if (pointsText) {
    pointsText->setText("+" + std::to_string(points));
    pointsText->object().setActive(true);
  }
}

void Citizen::Destroy() {
  if (SpriteRenderer* sprite = getComponent<SpriteRenderer>()) sprite->setEnabled(false);
  destroy(object(), kRemoveDelay);
}

}  // namespace tarvok
