#pragma once
// The street brawler: walks along the floor toward the hero, stops at ledges, walls, other
// enemies and floors tagged "NoEnemy", punches when the hero is within reach, flashes red when
// hit, and on death scores its points, shows "+N" and goes.
//
// Its own position is the middle of its body: the probes start 0.1 below it, above the floor it
// stands on. It faces left unturned and right when turned 180 degrees about y.

#include <vector>

#include "core/int_variable.h"
#include "enemies/enemy_interface.h"
#include "platform/audio.h"
#include "platform/host.h"
#include "platform/physics.h"
#include "platform/registry.h"
#include "platform/sprites.h"
#include "platform/text.h"
#include "platform/tween.h"

namespace tarvok {

class Enemy1Controller : public Component, public IEnemyInterface {
 public:
  Ref<Animator> spriteAnimator;
  Ref<SpriteRenderer> spriteRenderer;
  Ref<Transform> playerTransform;
  float atackDistance = 0;
  float cooldown = 0;
  float collisionDistance = 0.4f;
  float speed = 0;
  int lives = 3;
  Ref<SpriteRenderer> shadow;
  std::vector<AudioClipRef> dieSound;
  std::vector<AudioClipRef> punchSound;
  AudioClipRef heartsSound;
  Ref<CapsuleCollider> myCollider;
  Ref<PhysicsBody> myRigidbody2D;
  Ref<Transform> myTransform;
  bool canAtack = true;
  bool die = false;
  bool stopCondition = false;
  int points = 0;
  Ref<Label> pointsText;
  IntVariable* score = nullptr;
  Tween t;

  static void describe(TypeBuilder<Enemy1Controller>& t);

  bool TakeDamage(int damage) override;
  void Stop() override { die = true; }
  void ResetAtack() { canAtack = true; }
  void FlipFromPlayerPosition();

  // Beyond this horizontal distance from the hero the enemy stands and watches.
  static constexpr float kChaseRange = 6.5f;

 protected:
  void onCreate() override;
  void frameTick() override;
  void physicsTick() override;
  void onTriggerEnter(Collider& other) override;

 private:
  bool facingRight() const;
};

}  // namespace tarvok
