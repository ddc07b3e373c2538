#pragma once
// The boss at the end of a level. It waits until the hero's pre-fight dialogue is over and the
// hero activates it; then it attacks without end: a charge across the arena between two
// reference points (it cannot be hurt while it runs), a blast (one projectile straight ahead) or
// a chain thrown out and pulled back, with a pause after each. Every third attack is a charge;
// the others are a blast or a chain at even odds. Hits flash it red; the last one freezes the
// fight (the enemies its spawners brought and the hero), and two seconds later its closing
// dialogue opens; at the dialogue's end it plays its death, tells the hero he has won and goes.
//
// Unturned it stands at the right end of the arena facing left; Euler (0, 180, 0) faces right.
// Its animations call `EndCharge` (end of the charge wind-up), `EndBlast` (the throw) and
// `MidChain` (the chain leaves the hand).

#include <functional>
#include <memory>
#include <vector>

#include "enemies/enemy_interface.h"
#include "enemies/enemy_spawner.h"
#include "platform/audio.h"
#include "platform/host.h"
#include "platform/physics.h"
#include "platform/registry.h"
#include "platform/sprites.h"
#include "platform/tween.h"

namespace tarvok {

class NarrativeHandler;
class PlayerController;

class Boss : public Component, public IEnemyInterface {
 public:
  // The sizes a chain throw starts from: its tweens animate the x of these and copy the whole
  // value to the body sprite and collider after every update.
  struct ChainTween {
    Ref<Boss> boss;
    Vec2 size{0, 0};
    Vec2 sizeC{0, 0};
    Vec2 offsetC{0, 0};
  };

  Ref<Animator> spriteAnimator;
  Ref<SpriteRenderer> spriteRenderer;
  int lives = 20;
  Ref<SpriteRenderer> shadow;
  AudioClipRef dieSound;
  Ref<ParticleEmitter> beardParticle;
  Ref<NarrativeHandler> narrativeHandler;
  std::vector<Ref<EnemySpawner>> spawners;
  Ref<PlayerController> playerController;
  Ref<Collider> myCollider;
  Ref<PhysicsBody> myRigidbody2D;
  bool die = false;
  bool active = false;
  std::function<void()> myAction;
  bool atacking = false;
  float delayAtackTime = 1;
  Ref<Transform> blastSpawn;
  TemplateRef blastPrefab;
  AudioClipRef blastSound;
  Ref<Transform> chainHead;
  Ref<SpriteRenderer> chainBody;
  Ref<BoxCollider> chainBodyCollider;
  float chainDistance = 0;
  float chainTime = 2;
  AudioClipRef chainSound;
  Ref<SceneObject> chainGO;
  float chargeDistance = 0;
  Ref<Transform> leftReference;
  Ref<Transform> rightReference;
  float chargeTime = 2;
  AudioClipRef chargeSound;
  AudioClipRef laughSound;
  std::vector<AudioClipRef> damageSound;
  bool left = false;
  Ref<Transform> myTransform;
  int pointer = 1;
  Tween t1, t2, t3, t4;
  bool inmune = false;
  Tween t;

  static void describe(TypeBuilder<Boss>& t);

  // The fight begins; `action` runs once the boss is beaten and its closing dialogue is over.
  void Activate(std::function<void()> action);
  bool TakeDamage(int damage) override;
  // A boss is not frozen like the enemies of a spawner: this throws std::logic_error.
  void Stop() override;

  void StartCharge();
  void StartBlast();
  void StartChain();
  // Animation events.
  void EndCharge();
  void EndBlast();
  void MidChain();
  // Delayed calls.
  void EndChain();
  void AtackWait() { atacking = false; }
  // The closing dialogue's end.
  void DieAnimation();

 protected:
  void onCreate() override;
  void frameTick() override;

 private:
  void Defeat();
  void ClosingDialogue();
  void ChainTweens(const std::shared_ptr<ChainTween>& record, float sign);
  void PlaySFX(const AudioClipRef& clip) const;
};

}  // namespace tarvok
