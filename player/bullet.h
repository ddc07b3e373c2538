#pragma once
// Every projectile and every melee hit area of both sides. `enemy` says whom it hurts: hero-side
// objects hurt enemies through IEnemyInterface, enemy-side objects hurt the hero. A projectile
// flies by setting its position every frame (its collider only reports contacts) and goes on its
// first hit, on leaving the view or 8 s after it was launched; a hit area (`punch`) stays where
// its owner holds it and is switched on and off by the owner's animations.

#include <optional>
#include <vector>

#include "platform/audio.h"
#include "platform/host.h"
#include "platform/physics.h"
#include "platform/registry.h"
#include "platform/sprites.h"

namespace tarvok {

class Bullet : public Component {
 public:
  float speed = 0;
  bool punch = false;
  bool nonDestroy = false;
  int damage = 1;
  bool enemy = false;
  TemplateRef objectToSpawn;
  TemplateRef impactParticle;
  AudioClipRef breakSound;
  Ref<SpriteRenderer> mySpriteRenderer;
  std::vector<SpriteRef> sprites;
  std::vector<AudioClipRef> enterSound;
  Ref<Transform> myTrasnform;
  float directionX = 0;
  float directionY = 0;

  static void describe(TypeBuilder<Bullet>& t);

  // Starts the flight: up, down, or to the side the flag says; a free direction (a unit vector)
  // wins over all three.
  void Init(bool isRight, bool isUp, bool isDown, std::optional<Vec2> freeDirection = std::nullopt);

  static constexpr float kLifetime = 8;  // seconds from Init

 protected:
  void onCreate() override;
  void onEnable() override;
  void frameTick() override;
  void onTriggerEnter(Collider& other) override;
  void onTriggerStay(Collider& other) override;
  void onCollisionBegin(const Collision& collision) override;
  void onBecameInvisible() override;

 private:
  void Contact(Collider& other);
  void ShowImpact(Vec3 position);
  void PlaySFX(const AudioClipRef& clip) const;
  void PlayEnterSound() const;
};

}  // namespace tarvok
