/*
 * Lets the contact normal decide first, so side touches end early; the animation needs no hero,
 * the jump does.
 */
#include "props/sunshade.h"

#include "player/player_controller.h"
#include "props/prop_contacts.h"

namespace tarvok {

void Sunshade::onCollisionBegin(const Collision& collision) {
  if (!LandedOnTop(collision)) return;
  if (myAnimator) myAnimator->setTrigger("Bounce");
  if (PlayerController* hero = collision.object().getComponent<PlayerController>()) hero->Jump(force, sound);
}

}  // namespace tarvok
