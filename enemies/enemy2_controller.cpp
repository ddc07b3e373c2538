#include "enemies/enemy2_controller.h"

#include <cmath>
#include <string>

#include "core/names.h"
#include "enemies/launch.h"
#include "platform/application.h"

namespace tarvok {

namespace {

const AudioClipRef& OneOf(const std::vector<AudioClipRef>& clips) {
  return clips[std::size_t(app().random().range(0, static_cast<int>(clips.size())))];
}
}  // namespace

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
  lives -= damage;
  if (lives > 0) {
    if (spriteRenderer) {
      FlashHit(*spriteRenderer, t);
    }
    return true;
  }
  if (die) return true;  // dead already, or frozen
  die = true;
  if (myRigidbody2D) myRigidbody2D->setGravityScale(0);
  if (myCollider) myCollider->setEnabled(false);
  if (spriteAnimator) spriteAnimator->setTrigger("die");
  if (score) score->value += points;
  if (pointsText) {
    pointsText->setText("+" + std::to_string(points));
    pointsText->object().setActive(true);
  }
  if (!dieSound.empty()) PlayEnemySound(OneOf(dieSound));
  if (heartsSound) PlayEnemySound(heartsSound);
  if (shadow) {
    SpriteRenderer* s = shadow.get();
    tweenValue(s->color.a, 0, kEnemyShadowFade, [s](float a) { s->color.a = a; }).bindTo(*s);
  }
  destroy(goToDestroy ? *goToDestroy : object(), kEnemyRemoveAfter);
  return true;
}

void Enemy2Controller::onTriggerEnter(Collider& other) {
  if (other.onLayer(Layers::Die)) TakeDamage(kDeadlyDamage);
}

}  // namespace tarvok
