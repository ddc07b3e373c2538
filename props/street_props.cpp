#include "props/street_props.h"

#include "player/player_controller.h"

namespace tarvok {

void Drum::onTriggerEnter(Collider& other) {
  // Fire bottles are named so (their instances keep the template's name as a prefix).
  if (other.object().name().find("Coctel") == std::string::npos) return;
  destroy(other.object());
  if (fire) fire->setActive(true);
}

void FarolaLight::onTriggerEnter(Collider&) {
  if (myCollider) myCollider->setEnabled(false);
  if (lightSprite) lightSprite->setActive(false);
}

void AirMachine::onTriggerEnter(Collider& other) {
  if (PlayerController* hero = other.object().getComponent<PlayerController>()) hero->Jump(0, {});
}

void ShowArrow::onTriggerEnter(Collider& other) {
  if (arrow && other.object().getComponent<PlayerController>()) arrow->setActive(true);
}

}  // namespace tarvok
