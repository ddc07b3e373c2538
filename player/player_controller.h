#pragma once
// The hero: reads the input player and the touch registry every frame, runs, turns, jumps,
// crouches, aims and enters doors; drops in from above at the start of a level; keeps track of
// the floor under his feet.

#include <vector>

#include "core/int_variable.h"
#include "core/options.h"
#include "platform/audio.h"
#include "platform/callback_list.h"
#include "platform/host.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/registry.h"
#include "platform/sprites.h"
#include "platform/tween.h"

namespace tarvok {

class CameraController;

class PlayerController : public Component {
 public:
  // Muzzle positions by aim and stance.
  struct Position {
    std::vector<Vec2> posY;
    static void describe(RecordBuilder<Position>& r) { TARVOK_FIELDS(r, posY); }
  };
  // An interactable that shows itself to the hero's pointer.
  struct ElementsNear {
    Ref<Transform> transform;
    int type = 0;  // 0 box, 1 heart, 2 shield, 3 citizen
    friend bool operator==(const ElementsNear&, const ElementsNear&) = default;
  };

  TemplateRef bullet;
  Ref<Transform> gunTransform;
  float fireBackForce = 0;
  float speed = 0;
  float jumpForce = 0;
  Vec2 backForce{200, 200};
  float immuneTime = 1;
  float blinkTime = 0;
  float blinkAmount = 0;
  Tween blinkTween;
  bool startAnimHero = false;
  Ref<Collider> movieCollider;
  TemplateRef heroParticle;
  Ref<ParticleEmitter> smokeParticle;
  Ref<ParticleEmitter> smokeParticle2;
  Ref<Transform> smokeParticlePosition;
  Ref<Collider> punchCollider;
  Vec2 crouchOffset{0, 0};
  Vec2 crouchSize{1, 1};
  Vec2 normalOffset{0, 0};
  Vec2 normalSize{1, 1};
  IntVariable* startLives = nullptr;
  IntVariable* lives = nullptr;
  Ref<Animator> animator;
  std::vector<Position> positionGunMatrix;
  Options* options = nullptr;
  IntVariable* score = nullptr;
  Ref<SpriteRenderer> mySpriteRenderer;
  Ref<PhysicsBody> myRigidbody2D;
  Ref<Transform> myTransform;
  Ref<BoxCollider> myCollider;
  bool lookingRight = true;
  bool floor = false;
  bool jumping = false;
  bool crouching = false;
  bool punching = false;
  bool enemyNear = false;
  bool paused = false;
  bool haveGun = false;
  bool movementBlocked = false;
  int inputPlayerID = 0;
  InputPlayer* inputPlayer = nullptr;  // the input system's, valid for the run
  AudioClipRef music;
  AudioClipRef bossMusic;
  AudioClipRef winMusic;
  AudioClipRef dieMusic;
  std::vector<AudioClipRef> shootSound;
  std::vector<AudioClipRef> ouchSound;
  AudioClipRef heroSound;
  AudioClipRef jumpSound;
  std::vector<AudioClipRef> punchSound;
  AudioClipRef fallSound;
  Ref<CameraController> myCamera;
  // Whatever door's area the hero stands in; entering calls its "LoadLevel".
  Ref<Component> door;
  Ref<SceneObject> shadow;
  Ref<Transform> boxesMarker;
  SpriteRef boxesSprite;
  SpriteRef heartSprite;
  SpriteRef shieldSprite;
  SpriteRef citizenSprite;
  CallbackList startSpawners;
  Ref<SceneObject> boxesMarkerGO;
  Ref<SpriteRenderer> boxesMarkerSprite;
  Ref<Animator> shieldAnimator;
  bool haveShield = false;
  static std::vector<ElementsNear> elementsNear;
  Tween t;
  bool immune = false;
  bool damaged = false;

  static void describe(TypeBuilder<PlayerController>& t);

  // Puts the hero into the air; a force of 0 only marks him as airborne.
  void Jump(float jumpFor, const AudioClipRef& sound);
  void ExecuteAnimationHero();
  void NormalGravity();
  void ChangePaused();
  void SmokeParticle();
  void FullStop();
  void RecoverFromStop();
  void DelayJumpDown();

  // The input predicates: the input player first, the touch registry beyond +-0.5.
  bool Left() const;
  bool Right() const;
  bool Up() const;
  bool Down() const;
  bool JumpPressed() const;

 protected:
  void onCreate() override;
  void onStart() override;
  void frameTick() override;
  void onTriggerStay(Collider& other) override;
  void onTriggerExit(Collider& other) override;
  void onApplicationQuit() override;

 private:
  // The frame tick's steps, in order; each returns false when the frame tick ends there.
  void UpdatePointer();
  bool EnterDoor();
  void RunAndFace();
  void JumpStep();
  void CrouchStep();
  void AimStep();
  void FallStep();
  // The attack (a punch or, with the gun, a shot) joins the frame tick here.
  void AttackStep() {}

  bool LandFromIntroDrop(const Collider& other);
  void TouchFloor();
  void Vibrate(float seconds);
  void SetBody(Vec2 offset, Vec2 size);
  void PlaySFX(const AudioClipRef& clip);
};

}  // namespace tarvok
