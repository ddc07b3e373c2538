#include "props/take_gun.h"

#include "core/audio_manager.h"
#include "player/player_controller.h"

namespace tarvok {

void TakeGun::onTriggerEnter(Collider& other) {
  // Only the hero himself: his blows and feet are children or parts of his object.
  PlayerController* hero = other.object().getComponent<PlayerController>();
  if (!hero) return;
  hero->haveGun = true;
  if (AudioManager* audio = AudioManager::Instance()) audio->PlaySFX(takeGunSound);
  // Gone at once: the hero's other collider entering in the same step finds nothing.
  object().setActive(false);
  destroy(object());
}

}  // namespace tarvok
