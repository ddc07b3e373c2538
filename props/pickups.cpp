#include "props/pickups.h"

#include "core/audio_manager.h"
#include "player/player_controller.h"

namespace tarvok {

void Pickup::onTriggerEnter(Collider& other) {
  // Only the hero himself: his blows are objects of their own.
  PlayerController* hero = other.object().getComponent<PlayerController>();
  if (!hero || !Give(*hero)) return;
  near.remove();
  // Gone at once: the hero's other collider entering in the same step must find nothing, or
  // one heart would give two lives.
  object().setActive(false);
  destroy(object());
  if (AudioManager* audio = AudioManager::Instance()) audio->PlaySFX(sound);
}

bool Heart::Give(PlayerController& hero) { return hero.GetDamage(1); }
bool Shield::Give(PlayerController& hero) { return hero.ActivateShield(); }

}  // namespace tarvok
