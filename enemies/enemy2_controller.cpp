/*
 * Each frame turns the enemy toward the hero and, once he is near enough sideways and canAtack is
 * set, starts one attack: two delayed calls, Atack for the throw and ResetAtack to permit the
 * next. Height plays no part in the range test. Stop or a fatal hit sets die, which both frameTick
 * and Atack check.
 */
#include "enemies/enemy2_controller.h"

#include <cmath>
#include <string>

#include "core/names.h"
#include "enemies/enemy_damage.h"
#include "enemies/launch.h"
#include "platform/application.h"

namespace tarvok {

namespace {}  // namespace

void Enemy2Controller::describe(TypeBuilder<Enemy2Controller>& t) {
  TARVOK_FIELDS(t, spriteAnimator, spriteRenderer, playerTransform, atackDistance, cooldown, objectToLaunch,
                launchPosition, lives, shadow, goToDestroy, dieSound, heartsSound, points, pointsText, score,
                atackSound);
  TARVOK_STATE(t, canAtack, die);
  TARVOK_METHODS(t, FlipFromPlayerPosition, Atack, ResetAtack);
}

void Enemy2Controller::onCreate() {
  myTransform = &transform();
  myCollider = getComponent<Collider>();
  myRigidbody2D = getComponent<PhysicsBody>();
}

void Enemy2Controller::FlipFromPlayerPosition() {
  if (!playerTransform) return;
  const bool right = playerTransform->position().x > transform().position().x;
  if (spriteRenderer) spriteRenderer->flipX = right;
  if (launchPosition) {
    Vec3 p = launchPosition->localPosition();
    // The absolute value makes this repeatable every frame: a local x of -0.5 becomes 0.5 facing
    // right and -0.5 again facing left.
    p.x = right ? std::fabs(p.x) : -std::fabs(p.x);
    launchPosition->setLocalPosition(p);
  }
}

void Enemy2Controller::frameTick() {
  if (die || !playerTransform) return;
  const float dx = std::fabs(playerTransform->position().x - transform().position().x);
  FlipFromPlayerPosition();
  if (dx < atackDistance && canAtack) {
    canAtack = false;
    if (spriteAnimator) {
      spriteAnimator->setBool("walking", false);
      spriteAnimator->setTrigger("atack");
    }
    invoke(&Enemy2Controller::Atack, kWindUp);
    // Counted from the trigger, not the throw: with a cooldown of 2 the next wind-up can start 1.6
    // s after the throw.
    invoke(&Enemy2Controller::ResetAtack, cooldown);
  }
}

void Enemy2Controller::Atack() {
  if (die) return;  // killed or frozen during the wind-up
  if (!atackSound.empty()) PlayEnemySound(OneOf(atackSound));
  if (launchPosition && playerTransform)
    LaunchAt(objectToLaunch, *launchPosition, transform().position(), playerTransform->position());
}

bool Enemy2Controller::TakeDamage(int damage) {
  return TakeEnemyDamage(*this, damage, goToDestroy ? *goToDestroy : object());
}

void Enemy2Controller::onTriggerEnter(Collider& other) {
  // Takes the ordinary hit path, so a death here scores its points too.
  if (other.onLayer(Layers::Die)) TakeDamage(kDeadlyDamage);
}

}  // namespace tarvok
