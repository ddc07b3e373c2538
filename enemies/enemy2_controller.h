#pragma once
// The thrower: stands where it is, turns toward the hero and, when he comes within
// `atackDistance` horizontally, winds up and 0.4 s later throws `objectToLaunch` at him (aimed
// from its own position at his). Flashes red when hit; on death scores its points, shows "+N" and
// goes (or takes `goToDestroy` with it).
//
// It turns by mirroring its sprite, not by rotation: the unmirrored sprite faces left, and the
// launch point's local x is put on the side it faces.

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

class Enemy2Controller : public Component, public IEnemyInterface {
 public:
  Ref<Animator> spriteAnimator;
  Ref<SpriteRenderer> spriteRenderer;
  Ref<Transform> playerTransform;
  float atackDistance = 0;
  float cooldown = 0;
  TemplateRef objectToLaunch;
  Ref<Transform> launchPosition;
  int lives = 3;
  Ref<SpriteRenderer> shadow;
  Ref<SceneObject> goToDestroy;
  std::vector<AudioClipRef> dieSound;
  AudioClipRef heartsSound;
  int points = 0;
  Ref<Label> pointsText;
  IntVariable* score = nullptr;
  std::vector<AudioClipRef> atackSound;
  Ref<Collider> myCollider;
  Ref<PhysicsBody> myRigidbody2D;
  Ref<Transform> myTransform;
  bool canAtack = true;
  bool die = false;
  Tween t;

  static void describe(TypeBuilder<Enemy2Controller>& t);

  bool TakeDamage(int damage) override;
  void Stop() override { die = true; }
  void FlipFromPlayerPosition();
  void Atack();
  void ResetAtack() { canAtack = true; }

  static constexpr float kWindUp = 0.4f;  // seconds from the "atack" trigger to the throw

 protected:
  void onCreate() override;
  void frameTick() override;
  void onTriggerEnter(Collider& other) override;
};

}  // namespace tarvok
