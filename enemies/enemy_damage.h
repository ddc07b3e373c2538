#pragma once
// A hit on a walker or a thrower (Enemy1Controller, Enemy2Controller), which die alike: a blow
// that leaves lives flashes the sprite red; the last one stops the body falling and colliding,
// plays "die", scores the points and shows "+N", plays a death sound and the hearts sound, fades
// the shadow out and removes what goes with the enemy kEnemyRemoveAfter seconds later.

#include <string>

#include "core/int_variable.h"
#include "enemies/launch.h"
#include "platform/host.h"
#include "platform/physics.h"
#include "platform/sprites.h"
#include "platform/text.h"

namespace tarvok {

// Always true: every blow on a walker or thrower counts, also on a corpse or a frozen one.
template <class Enemy>
bool TakeEnemyDamage(Enemy& enemy, int damage, SceneObject& remove) {
  enemy.lives -= damage;
  if (enemy.lives > 0) {
    if (enemy.spriteRenderer) FlashHit(*enemy.spriteRenderer, enemy.t);
    return true;
  }
  // Dead already, or stopped: a corpse is not killed twice and a frozen enemy cannot die.
  if (enemy.die) return true;
  enemy.die = true;
  if (enemy.myRigidbody2D) enemy.myRigidbody2D->setGravityScale(0);
  if (enemy.myCollider) enemy.myCollider->setEnabled(false);
  if (enemy.spriteAnimator) enemy.spriteAnimator->setTrigger("die");
  if (enemy.score) enemy.score->value += enemy.points;
  if (enemy.pointsText) {
    enemy.pointsText->setText("+" + std::to_string(enemy.points));
    enemy.pointsText->object().setActive(true);
  }
  if (!enemy.dieSound.empty()) PlayEnemySound(OneOf(enemy.dieSound));
  if (enemy.heartsSound) PlayEnemySound(enemy.heartsSound);
  if (enemy.shadow) FadeOut(*enemy.shadow, kEnemyShadowFade);
  destroy(remove, kEnemyRemoveAfter);
  return true;
}

}  // namespace tarvok
