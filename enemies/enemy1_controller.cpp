#include "enemies/enemy1_controller.h"

#include <cmath>
#include <string>

#include "core/names.h"
#include "enemies/enemy_damage.h"
#include "enemies/launch.h"
#include "platform/application.h"

namespace tarvok {

namespace {
constexpr Vec2 kFrontProbe{0.15f, 0.1f};  // ahead of and below the body's middle
constexpr Vec2 kLedgeProbe{0.3f, 0.1f};
constexpr float kLedgeDepth = 2;  // a floor further down than this is a drop
}  // namespace

void Enemy1Controller::describe(TypeBuilder<Enemy1Controller>& t) {
  TARVOK_FIELDS(t, spriteAnimator, spriteRenderer, playerTransform, atackDistance, cooldown, collisionDistance, speed,
                lives, shadow, dieSound, punchSound, heartsSound);
  TARVOK_STATE(t, canAtack, die, stopCondition);
  TARVOK_FIELDS(t, points, pointsText, score);
  TARVOK_METHODS(t, ResetAtack, FlipFromPlayerPosition);
}

void Enemy1Controller::onCreate() {
  myTransform = &transform();
  myCollider = getComponent<CapsuleCollider>();
  myRigidbody2D = getComponent<PhysicsBody>();
}

bool Enemy1Controller::facingRight() const { return transform().right().x < 0; }

void Enemy1Controller::FlipFromPlayerPosition() {
  if (!playerTransform) return;
  // Euler (0, 180, 0) faces right, (0, 0, 0) left; worked out once, as this runs every frame.
  static const Quat kRight = quatFromEuler({0, 180, 0});
  static const Quat kLeft = quatFromEuler({0, 0, 0});
  const Quat& q = playerTransform->position().x > transform().position().x ? kRight : kLeft;
  if (transform().localRotation() != q) transform().setLocalRotation(q);
  // The label turns back with it, so that it reads the right way round either way.
  if (pointsText && pointsText->transform().localRotation() != q) pointsText->transform().setLocalRotation(q);
}

void Enemy1Controller::frameTick() {
  if (die || !playerTransform) return;
  const Vec3 hero = playerTransform->position();
  const Vec3 here = transform().position();
  const float dx = std::fabs(hero.x - here.x);
  const float dy = std::fabs(hero.y - here.y);
  if (dx < atackDistance && dy < atackDistance) {
    if (!canAtack) return;
    FlipFromPlayerPosition();
    canAtack = false;
    if (spriteAnimator) {
      spriteAnimator->setBool("walking", false);
      spriteAnimator->setTrigger("atack");
    }
    if (!punchSound.empty()) PlayEnemySound(OneOf(punchSound));
    invoke(&Enemy1Controller::ResetAtack, cooldown);
    return;
  }
  if (dx < atackDistance && dy > atackDistance) {
    // The hero is above or below, within reach sideways: turn to him and wait.
    FlipFromPlayerPosition();
    if (spriteAnimator) spriteAnimator->setBool("walking", false);
    return;
  }
  FlipFromPlayerPosition();
  if (!canAtack) return;
  if (stopCondition || std::fabs(here.x - hero.x) > kChaseRange) {
    if (spriteAnimator) spriteAnimator->setBool("walking", false);
    return;
  }
  const Vec3 target{hero.x, here.y, 0};
  const Vec3 delta = target - here;
  const float distance = glm::length(delta);
  const float step = speed * app().deltaTime();
  transform().setPosition(distance <= step || distance == 0 ? target : here + delta / distance * step);
  if (spriteAnimator) spriteAnimator->setBool("walking", true);
}

void Enemy1Controller::physicsTick() {
  const Vec3 p3 = transform().position();
  const Vec2 here{p3.x, p3.y};
  const float ahead = facingRight() ? 1.f : -1.f;
  const Vec2 direction{ahead, 0};
  // Both probes start inside the enemy's own body, which a ray cast does not report.
  const RaycastHit front = raycast(here + Vec2(ahead * kFrontProbe.x, -kFrontProbe.y), direction, collisionDistance,
                                   LayerMask().add(Layers::Enemy.id()).add(Layers::Floor.id()));
  const RaycastHit ledge = raycast(here + Vec2(ahead * kLedgeProbe.x, -kLedgeProbe.y), Vec2(0, -1), kLedgeDepth,
                                   LayerMask().add(Layers::Floor.id()));
  stopCondition = front || !ledge || ledge.collider->object().compareTag(Tags::NoEnemy);
}

bool Enemy1Controller::TakeDamage(int damage) { return TakeEnemyDamage(*this, damage, object()); }

void Enemy1Controller::onTriggerEnter(Collider& other) {
  if (other.onLayer(Layers::Die)) TakeDamage(kDeadlyDamage);
}

}  // namespace tarvok
