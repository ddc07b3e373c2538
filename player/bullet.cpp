#include "player/bullet.h"

#include <cmath>

#include "core/audio_manager.h"
#include "core/helpers.h"
#include "core/names.h"
#include "enemies/enemy_interface.h"
#include "platform/application.h"
#include "player/player_controller.h"

namespace tarvok {

namespace {
constexpr float kImpactScale = 0.8f;
constexpr float kDegrees = 180.f / 3.1415927f;
}  // namespace

void Bullet::describe(TypeBuilder<Bullet>& t) {
  TARVOK_FIELDS(t, speed, punch, nonDestroy, damage, enemy, objectToSpawn, impactParticle, breakSound, mySpriteRenderer,
                sprites, enterSound);
  TARVOK_STATE(t, directionX, directionY);
}

void Bullet::onCreate() { myTrasnform = &transform(); }

void Bullet::onEnable() {
  // A body at rest sleeps, and a collider switched on on a sleeping body meets nothing that also
  // sleeps: a punch of a hero standing still would miss an enemy standing still. Waking the body
  // the hit area belongs to lets it meet what rests against it.
  if (PhysicsBody* body = object().getComponentInParent<PhysicsBody>()) body->addForce({0, 0});
}

void Bullet::PlaySFX(const AudioClipRef& clip) const {
  if (AudioManager* audio = AudioManager::Instance()) audio->PlaySFX(clip);
}

void Bullet::PlayEnterSound() const {
  if (enterSound.empty()) return;
  PlaySFX(enterSound[std::size_t(app().random().range(0, static_cast<int>(enterSound.size())))]);
}

void Bullet::Init(bool isRight, bool isUp, bool isDown, std::optional<Vec2> freeDirection) {
  if (!mySpriteRenderer) mySpriteRenderer = getComponent<SpriteRenderer>();
  // One of the first three looks, whatever the list's length (a shorter list is not supported).
  if (!sprites.empty() && mySpriteRenderer) {
    const int i = app().random().range(0, 3);
    if (std::size_t(i) < sprites.size()) mySpriteRenderer->sprite = sprites[std::size_t(i)];
  }
  if (freeDirection) {
    const Vec2 d = *freeDirection;
    directionX = d.x;
    directionY = d.y;
    // Free-flying art faces its own -x.
    transform().setLocalEulerAngles({0, 0, std::atan2(-d.y, -d.x) * kDegrees});
  } else if (isUp) {
    transform().setLocalEulerAngles({0, 0, 90});
    directionY = 1;
  } else if (isDown) {
    transform().setLocalEulerAngles({0, 0, -90});
    directionY = -1;
  } else {
    if (mySpriteRenderer) mySpriteRenderer->flipX = !isRight;
    directionX = isRight ? 1.f : -1.f;
  }
  destroy(object(), kLifetime);
}

void Bullet::frameTick() {
  if (directionX == 0 && directionY == 0) return;  // a hit area, or not launched yet
  const float dt = app().deltaTime();
  const Vec3 p = transform().position();
  transform().setPosition(
      Vector3Helper::With(p, p.x + directionX * speed * dt, p.y + directionY * speed * dt, std::nullopt));
}

void Bullet::ShowImpact(Vec3 position) {
  if (!impactParticle) return;
  if (SceneObject* impact = instantiate(impactParticle, position, transform().rotation()))
    impact->transform().setLocalScale({kImpactScale, kImpactScale, kImpactScale});
}

void Bullet::Contact(Collider& other) {
  bool hit = false;
  if (!enemy) {
    if (IEnemyInterface* target = other.find<IEnemyInterface>()) {
      PlayEnterSound();
      if (target->TakeDamage(damage)) ShowImpact(transform().position());
      hit = true;
    }
  } else if (PlayerController* hero = other.find<PlayerController>()) {
    PlayEnterSound();
    hero->TakeDamage(damage);
    ShowImpact(transform().position());
    hit = true;
  }
  if (other.onLayer(Layers::Floor)) {
    if (objectToSpawn)
      instantiate(objectToSpawn, transform().position());
    else
      ShowImpact(transform().position());
    hit = true;
  }
  if (breakSound) PlaySFX(breakSound);
  if (hit && !nonDestroy && !punch) {
    object().setActive(false);
    destroy(object());
  }
}

void Bullet::onTriggerEnter(Collider& other) { Contact(other); }
void Bullet::onCollisionBegin(const Collision& collision) { Contact(*collision.collider); }

void Bullet::onTriggerStay(Collider& other) {
  // Resting on the hero hurts again each time his time of ignoring hits runs out.
  if (!enemy) return;
  if (PlayerController* hero = other.find<PlayerController>()) hero->TakeDamage(damage);
}

void Bullet::onBecameInvisible() {
  if (!punch) destroy(object());
}

}  // namespace tarvok
